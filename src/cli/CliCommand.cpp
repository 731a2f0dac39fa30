/*
 * Splits a sub-command's arguments into values, switches and positionals, and holds the map of
 * commands that can be run. The constructor parses everything and throws ECliUsage on bad input;
 * the accessors look up what it stored, and IntValue, which also converts, can still throw.
 * TCliRegistrar objects fill the map behind CliCommands().
 */
#include "cli/CliCommand.h"

#include <algorithm>
#include <charconv>

namespace pdft::cli {

TCliArgs::TCliArgs(const std::vector<std::string>& AArgs, const std::vector<std::string>& AValueOptions,
                   const std::vector<std::string>& AFlags) {
  auto contains = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  bool onlyPositionals = false;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& a = AArgs[i];
    // An argument under three characters ("-o", "-", "--") cannot be a long option; the bare "--"
    // is dropped and ends option parsing.
    if (onlyPositionals || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--") { onlyPositionals = true; continue; }
      FPositionals.push_back(a);
      continue;
    }
    std::string name = a, inlineValue;
    bool hasInline = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      inlineValue = a.substr(eq + 1);
      hasInline = true;
    }
    if (contains(AValueOptions, name)) {
      if (hasInline) {
        FValues[name] = inlineValue;
      } else {
        if (i + 1 >= AArgs.size()) throw ECliUsage("option " + name + " needs a value");
        // Takes the next argument even when it starts with "--"; a repeated option keeps its last
        // value.
        FValues[name] = AArgs[++i];
      }
    } else if (contains(AFlags, name) && !hasInline) {
      FFlags.push_back(name);
    } else {
      throw ECliUsage("unknown option " + name);
    }
  }
}

bool TCliArgs::Has(const std::string& AName) const {
  return FValues.count(AName) || std::find(FFlags.begin(), FFlags.end(), AName) != FFlags.end();
}

std::optional<std::string> TCliArgs::Value(const std::string& AName) const {
  auto it = FValues.find(AName);
  if (it == FValues.end()) return std::nullopt;
  return it->second;
}

std::string TCliArgs::ValueOr(const std::string& AName, const std::string& ADefault) const {
  auto v = Value(AName);
  return v ? *v : ADefault;
}

std::optional<int> TCliArgs::IntValue(const std::string& AName) const {
  auto v = Value(AName);
  if (!v) return std::nullopt;
  int result = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), result);
  // The whole text must be consumed: "12x", "" and "+5" are refused, "-3" passes.
  if (ec != std::errc() || p != v->data() + v->size())
    throw ECliUsage("option " + AName + " needs a whole number, not \"" + *v + "\"");
  return result;
}

std::string PageNotInDocument(int APage, int APageCount) {
  return "요청한 페이지(" + std::to_string(APage) + ")가 문서에 없습니다. 문서는 " + std::to_string(APageCount) +
         "쪽입니다.";
}

std::map<std::string, TCliCommand>& CliCommands() {
  // Local to the function so that it exists before a registrar in another source file uses it
  // during static initialisation.
  static std::map<std::string, TCliCommand> commands;
  return commands;
}

TCliRegistrar::TCliRegistrar(std::string AName, std::string AUsage, TCliRun ARun) {
  // Copied first because AName is moved from below; a second registration under the same name
  // replaces the first.
  std::string key = AName;
  CliCommands()[key] = TCliCommand{std::move(AName), std::move(AUsage), std::move(ARun)};
}

}  // namespace pdft::cli
