// pdf-translator-cli: the translator's document, text and engine functions without a window.
#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/CliCommand.h"

using namespace pdft::cli;

static void PrintUsage(std::ostream& out) {
  out << "usage: pdf-translator-cli COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& [name, cmd] : CliCommands()) out << "  " << cmd.Usage << "\n";
}

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    PrintUsage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  auto& commands = CliCommands();
  auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    std::cerr << "pdf-translator-cli: unknown command \"" << argv[1] << "\"\n";
    PrintUsage(std::cerr);
    return 2;
  }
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
