/*
 * Registers a "version" command that writes the application title to standard output and returns
 * 0.
 */
#include <iostream>

#include "cli/CliCommand.h"
#include "core/common/Version.h"

namespace {
int RunVersion(const std::vector<std::string>& AArgs) {
  pdft::cli::TCliArgs args(AArgs, {});
  std::cout << pdft::AppTitle() << "\n";
  return 0;
}
}  // namespace

PDFT_CLI_COMMAND("version", "version", RunVersion);
