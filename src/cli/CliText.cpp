/*
 * Reads a whole text file into a string, reporting every failure it detects with the same message,
 * and folds a message of several lines into one for the terminal.
 */
#include "cli/CliText.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pdft::cli {

std::string ReadTextFile(const std::string& APath) {
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(APath, Ec))
    throw std::runtime_error("cannot read text file \"" + APath + "\"");
  std::ifstream In(APath, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read text file \"" + APath + "\"");
  std::ostringstream Out;
  // Inserting an empty buffer would set the fail bit on Out, so an empty file skips the copy and
  // gives an empty string.
  if (In.peek() != std::char_traits<char>::eof()) Out << In.rdbuf();
  if (In.bad()) throw std::runtime_error("cannot read text file \"" + APath + "\"");
  return Out.str();
}

std::string OneLine(const std::string& AMessage) {
  std::string Out;
  for (size_t I = 0; I < AMessage.size(); ++I) {
    char C = AMessage[I];
    if (C == '\r' || C == '\n') {
      if (C == '\r' && I + 1 < AMessage.size() && AMessage[I + 1] == '\n') ++I;
      // A run of breaks adds one blank at most and none at the start: "a\r\n\r\nb" becomes "a b".
      if (!Out.empty() && Out.back() != ' ') Out += ' ';
      continue;
    }
    Out += C;
  }
  while (!Out.empty() && Out.back() == ' ') Out.pop_back();
  return Out;
}

}  // namespace pdft::cli
