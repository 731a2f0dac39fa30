// pdf-translator-cli: the translator's document, text and engine functions without a window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "cli/CliCommand.h"
#include "cli/CliHelp.h"

using namespace pdft::cli;

static void PrintUsage(std::ostream& out) {
  out << "usage: pdf-translator-cli COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& [name, cmd] : CliCommands()) out << "  " << cmd.Usage << "\n";
}

// A "--help" or "-h" among the command's arguments, before a "--".
static bool AsksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// The document layer's failures keep their own texts (the window matches them); the tool
// says them in Korean first, the document layer's text after it in brackets.
static std::string FailureLine(const std::string& AWhat) {
  static const struct {
    const char* Prefix;
    const char* Korean;
  } known[] = {
      {"File not found or can't be opened", "파일이 없거나 열 수 없습니다"},
      {"File is not a PDF document or is corrupted", "PDF 문서가 아니거나 손상된 파일입니다"},
      {"Password required oder invalid password", "암호가 걸린 문서입니다. 암호가 없거나 틀렸습니다 (--password)"},
      {"Security schema is not support", "지원하지 않는 암호화 방식입니다"},
      {"Page does not exist or data error", "페이지가 없거나 데이터가 손상되었습니다"},
      {"Cannot write the file", "파일을 쓸 수 없습니다"},
  };
  for (const auto& k : known)
    if (AWhat.rfind(k.Prefix, 0) == 0) return std::string(k.Korean) + " (" + AWhat + ")";
  return AWhat;
}

// Prints what a documentation option asks for; false when the output cannot be written.
template <typename F>
static int PrintOrFail(F APrint) {
  APrint(std::cout);
  std::cout.flush();
  if (std::cout) return 0;
  std::cerr << "pdf-translator-cli: cannot write the output\n";
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(std::cerr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") return PrintOrFail(PrintCliHelp);
  if (first == "--version") return PrintOrFail(PrintCliVersion);
  // The build writes the manual page with this; it is not a user command.
  if (first == "--man-page") return PrintOrFail(WriteCliManPage);
  auto& commands = CliCommands();
  auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    std::cerr << "pdf-translator-cli: unknown command \"" << argv[1] << "\"\n";
    PrintUsage(std::cerr);
    return 2;
  }
  if (AsksForHelp(argc, argv)) return PrintOrFail([&](std::ostream& out) { PrintCommandHelp(out, it->second); });
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return it->second.Run(args);
  } catch (const ECliUsage& e) {
    std::cerr << "pdf-translator-cli " << it->first << ": " << e.what() << "\nusage: " << it->second.Usage << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pdf-translator-cli " << it->first << ": " << FailureLine(e.what()) << "\n";
    return 1;
  } catch (...) {
    std::cerr << "pdf-translator-cli " << it->first << ": unexpected failure\n";
    return 1;
  }
}
