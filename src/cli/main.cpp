// pdf-translator-cli: the translator's document, text and engine functions without a window.
#include <cstdio>
#include <exception>
#include <iostream>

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
    std::cerr << "pdf-translator-cli " << it->first << ": " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "pdf-translator-cli " << it->first << ": unexpected failure\n";
    return 1;
  }
}
