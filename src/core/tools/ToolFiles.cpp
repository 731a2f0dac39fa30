#include "core/tools/ToolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace pdft {

namespace fs = std::filesystem;

std::string ToolFileName(const std::string& APath) { return fs::path(APath).filename().string(); }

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
  if (dot == std::string::npos || dot <= start) return APath + AExtension;
  return APath.substr(0, dot) + AExtension;
}

void CheckOutputFile(const std::string& APath) {
  if (APath.empty()) throw ETool("저장할 파일 이름이 없습니다.");
  std::error_code ec;
  if (fs::is_directory(APath, ec)) throw ETool("저장할 파일 이름이 폴더입니다: " + APath);
  fs::path folder = fs::path(APath).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) throw ETool("저장할 폴더가 없습니다: " + folder.string());
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw ETool("폴더에 쓸 수 없습니다: " + folder.string());
}

bool SameFile(const std::string& A, const std::string& B) {
  std::error_code ec;
  if (fs::exists(A, ec) && fs::exists(B, ec)) return fs::equivalent(A, B, ec);
  return fs::weakly_canonical(fs::absolute(A, ec), ec) == fs::weakly_canonical(fs::absolute(B, ec), ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& APath) {
  std::error_code ec;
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
  fs::path target(APath);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw ETool("파일을 저장할 수 없습니다: " + APath + " (" + std::strerror(errno) + ")");
  bool ok = true;
  int err = 0;
  size_t done = 0;
  while (ok && done < ASize) {
    const ssize_t n = ::write(fd, AData + done, ASize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      err = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  // New files get the usual mode (the temporary file was made 0600).
  if (ok) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    const mode_t mode = ::stat(APath.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask);
    ::fchmod(fd, mode);
  }
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(name.data(), APath.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(name.data());
    throw ETool("파일을 저장할 수 없습니다: " + APath + " (" + std::strerror(err) + ")");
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
