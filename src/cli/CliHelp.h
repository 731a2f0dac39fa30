#pragma once
// The tool's own documentation: the overview printed by --help, each command's --help and
// the manual page (man(7) markup), all built from the registered commands, so a command
// that registers itself is listed everywhere at once. A command without an entry in the
// description table is still listed with its usage line.

#include <ostream>
#include <string>

#include "cli/CliCommand.h"

namespace pdft::cli {

// "pdf-translator-cli 1.7b" and the application title.
void PrintCliVersion(std::ostream& AOut);
// The overview: usage, every command with its one-line summary, the general options and
// the exit codes.
void PrintCliHelp(std::ostream& AOut);
// One command: its usage, its description and its options.
void PrintCommandHelp(std::ostream& AOut, const TCliCommand& ACommand);
// The manual page pdf-translator-cli(1).
void WriteCliManPage(std::ostream& AOut);

}  // namespace pdft::cli
