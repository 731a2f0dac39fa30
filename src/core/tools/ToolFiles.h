#pragma once
// File handling shared by the document tools: the one-line failure they raise, checks of
// an output path, whole-file reads, and writes that never leave a partial file behind.
// Any thread; the functions throw only ETool (and std::bad_alloc).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdft {

// A tool could not do its work; the message is one Korean line for the user.
class ETool : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Progress of a tool over its items: ADone of ATotal finished.
using TToolProgress = std::function<void(int ADone, int ATotal)>;

// The file name without its folder ("/a/b.pdf" -> "b.pdf").
std::string ToolFileName(const std::string& APath);
// The file name without its folder and without the part from its last "." on; a name
// without a dot (or with its only dot in front) stays whole ("/a/b.c.pdf" -> "b.c").
std::string ToolBaseName(const std::string& APath);
// APath with its extension (from the last "." of the file name) replaced by AExtension
// (".pdf"); appended when the name has none.
std::string ReplaceExtension(const std::string& APath, const std::string& AExtension);

// Throws ETool when APath cannot be a new output file: empty, an existing folder, or in a
// folder that does not exist or cannot be written.
void CheckOutputFile(const std::string& APath);
// True when both paths name the same file (also when one of them does not exist yet and
// their absolute forms are equal).
bool SameFile(const std::string& A, const std::string& B);
// Throws ETool ("결과 파일이 입력 파일과 같습니다. …") when AOutput names AInput: a tool
// never writes its result over the file it reads.
void CheckNotTheInput(const std::string& AInput, const std::string& AOutput);

// The whole file. Throws ETool ("... 파일을 읽을 수 없습니다.") when it cannot be read or is a folder.
std::vector<uint8_t> ReadFileBytes(const std::string& APath);
// Writes the bytes to a temporary file beside APath and renames it over APath, so APath
// either keeps its old content or holds all of the new. Throws ETool on failure (the
// temporary file is removed).
void WriteFileAtomically(const std::string& APath, const std::vector<uint8_t>& ABytes);
void WriteFileAtomically(const std::string& APath, const std::string& ABytes);

}  // namespace pdft
