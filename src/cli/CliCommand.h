#pragma once
// Sub-commands of pdf-translator-cli. Each command lives in its own Cmd*.cpp file and
// registers itself with PDFT_CLI_COMMAND, so adding one never touches main.cpp.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdft::cli {

// Parsed arguments of one sub-command: "--name value" options, "--flag" switches and
// positional arguments, in the order given. Options must be declared to be told from
// positionals; anything else starting with "--" is an error.
class TCliArgs {
public:
  // AValueOptions: options that take a value ("--page"); AFlags: switches ("--match-case").
  // Throws ECliUsage on an unknown option or a missing value.
  TCliArgs(const std::vector<std::string>& AArgs, const std::vector<std::string>& AValueOptions,
           const std::vector<std::string>& AFlags = {});

  bool Has(const std::string& AName) const;
  std::optional<std::string> Value(const std::string& AName) const;
  std::string ValueOr(const std::string& AName, const std::string& ADefault) const;
  // An integer option; throws ECliUsage when present but not a whole number.
  std::optional<int> IntValue(const std::string& AName) const;
  const std::vector<std::string>& Positionals() const { return FPositionals; }

private:
  std::map<std::string, std::string> FValues;
  std::vector<std::string> FFlags;
  std::vector<std::string> FPositionals;
};

// A usage error: main prints the message and the command's usage, exit code 2.
struct ECliUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command returns the process exit code. Any other exception that escapes is printed
// by main as one line on stderr with exit code 1.
using TCliRun = std::function<int(const std::vector<std::string>& AArgs)>;

struct TCliCommand {
  std::string Name;
  std::string Usage;
  TCliRun Run;
};

std::map<std::string, TCliCommand>& CliCommands();

// The one line for a --page the document does not have:
// "요청한 페이지(N)가 문서에 없습니다. 문서는 M쪽입니다."
std::string PageNotInDocument(int APage, int APageCount);

struct TCliRegistrar {
  TCliRegistrar(std::string AName, std::string AUsage, TCliRun ARun);
};

}  // namespace pdft::cli

#define PDFT_CLI_CONCAT2(a, b) a##b
#define PDFT_CLI_CONCAT(a, b) PDFT_CLI_CONCAT2(a, b)
#define PDFT_CLI_COMMAND(NAME, USAGE, FUNC) \
  static ::pdft::cli::TCliRegistrar PDFT_CLI_CONCAT(cliRegistrar_, __LINE__)(NAME, USAGE, FUNC)
