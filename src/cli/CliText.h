#pragma once
// Text helpers of the commands that send texts to engines.

#include <string>

namespace pdft::cli {

// The whole file as bytes. A missing file, a folder or a read error throws
// std::runtime_error (exit 1, one line), not a usage error.
std::string ReadTextFile(const std::string& APath);

// Engine messages may hold CR or CR LF between their parts (the Google rate message, the
// Ollama hints); a bare CR would make a terminal overwrite the first part with the next,
// so the parts are printed on one line, separated by blanks.
std::string OneLine(const std::string& AMessage);

}  // namespace pdft::cli
