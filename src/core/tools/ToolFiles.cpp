/*
 * File helpers shared by the tools: splitting names, checking targets, reading whole files and
 * replacing them in one step. Failures of these checks, reads and writes are reported as ETool
 * with a message for the user. Both public writers go through WriteAtomically, which checks the
 * target before it hands over the bytes.
 */
#include "core/tools/ToolFiles.h"

#include "core/common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace pdft {

namespace fs = std::filesystem;

std::string ToolFileName(const std::string& APath) { return fs::path(APath).filename().string(); }

// Cuts at the last dot only: "a.tar.gz" gives "a.tar". A leading dot is part of the name, so
// ".notes" stays whole.
std::string ToolBaseName(const std::string& APath) {
  const std::string name = ToolFileName(APath);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string ReplaceExtension(const std::string& APath, const std::string& AExtension) {
  const size_t slash = APath.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = APath.rfind('.');
  // A dot in a folder name or at the start of the file name is no extension: "/a.b/notes" gets the
  // new one appended.
  if (dot == std::string::npos || dot <= start) return APath + AExtension;
  return APath.substr(0, dot) + AExtension;
}

void CheckOutputFile(const std::string& APath) {
  if (APath.empty()) throw ETool("저장할 파일 이름이 없습니다.");
  std::error_code ec;
  if (fs::is_directory(APath, ec)) throw ETool("저장할 파일 이름이 폴더입니다: " + APath);
  fs::path folder = fs::path(APath).parent_path();
  // A bare file name has no parent path and means the current folder.
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) throw ETool("저장할 폴더가 없습니다: " + folder.string());
  // Creating a file needs both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw ETool("폴더에 쓸 수 없습니다: " + folder.string());
}

bool SameFile(const std::string& A, const std::string& B) {
  std::error_code ec;
  // When both exist, the file system decides, so symbolic and hard links to one file count as the
  // same. Otherwise the normalised absolute paths are compared, which matches "out.pdf" with
  // "./out.pdf".
  if (fs::exists(A, ec) && fs::exists(B, ec)) return fs::equivalent(A, B, ec);
  return fs::weakly_canonical(fs::absolute(A, ec), ec) == fs::weakly_canonical(fs::absolute(B, ec), ec);
}

void CheckNotTheInput(const std::string& AInput, const std::string& AOutput) {
  if (SameFile(AInput, AOutput)) throw ETool("결과 파일이 입력 파일과 같습니다. 다른 이름을 지정하세요: " + AOutput);
}

std::vector<uint8_t> ReadFileBytes(const std::string& APath) {
  std::error_code ec;
  // Tested first because opening a folder as a stream can succeed on Linux and fail only at the
  // first read.
  if (!fs::is_regular_file(APath, ec)) throw ETool(ToolFileName(APath) + " 파일을 읽을 수 없습니다.");
  std::ifstream in(APath, std::ios::binary);
  if (!in) throw ETool(ToolFileName(APath) + " 파일을 읽을 수 없습니다.");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ETool(ToolFileName(APath) + " 파일을 읽을 수 없습니다.");
  return bytes;
}

namespace {

void WriteAtomically(const std::string& APath, const char* AData, size_t ASize) {
  CheckOutputFile(APath);
  try {
    WriteFileAtomically(fs::path(APath), AData, ASize);
  } catch (const EAtomicWrite& e) {
    // Translates the exception of the lower layer, so callers of the tools need to catch ETool
    // alone for a failed write.
    throw ETool("파일을 저장할 수 없습니다: " + APath + " (" + e.Reason() + ")");
  }
}

}  // namespace

void WriteFileAtomically(const std::string& APath, const std::vector<uint8_t>& ABytes) {
  WriteAtomically(APath, reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
}

void WriteFileAtomically(const std::string& APath, const std::string& ABytes) {
  WriteAtomically(APath, ABytes.data(), ABytes.size());
}

}  // namespace pdft
