// fields FILE [--password PW]: every form widget as JSON.
// fill FILE --set NAME=VALUE [--set ...] -o OUT.pdf [--password PW]: fills fields and
// saves a copy whose appearances show the new values.
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "core/pdf/PdfDocument.h"

namespace {

using nlohmann::json;

int RunFields(const std::vector<std::string>& AArgs) {
  pdft::cli::TCliArgs args(AArgs, {"--password"});
  if (args.Positionals().size() != 1) throw pdft::cli::ECliUsage("expected one FILE");
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  json list = json::array();
  for (const auto& f : doc.GetFormFields()) {
    // Pages are counted from 1 in the output, while PageIndex starts at 0. The rectangle is an
    // array in the order left, bottom, right, top.
    json item{{"name", f.Name},
              {"type", pdft::FormFieldTypeName(f.Type)},
              {"value", f.Value},
              {"page", f.PageIndex + 1},
              {"rect", {f.Rect.Left, f.Rect.Bottom, f.Rect.Right, f.Rect.Top}},
              {"readOnly", f.ReadOnly}};
    // These three keys are written only when they hold something, so a reader of the JSON must
    // treat them as optional.
    if (!f.OnState.empty()) item["onState"] = f.OnState;
    if (f.MaxLength > 0) item["maxLength"] = f.MaxLength;
    if (!f.Options.empty()) item["options"] = f.Options;
    list.push_back(std::move(item));
  }
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // default handler would throw and lose the whole list over one bad name or value.
  std::cout << list.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

int RunFill(const std::vector<std::string>& AArgs) {
  // --set may repeat, so it is taken out before the ordinary parsing.
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> rest;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if (AArgs[i] == "--set") {
      if (i + 1 >= AArgs.size()) throw pdft::cli::ECliUsage("--set needs NAME=VALUE");
      // The argument after --set is consumed whatever it looks like, so it never reaches the
      // ordinary parser as an option or a file name.
      const std::string& kv = AArgs[++i];
      size_t eq = kv.find('=');
      // Only the first '=' separates: "Total=a=b" sets Total to "a=b", and "Total=" sets it to an
      // empty value. "=x" has no name and is refused.
      if (eq == std::string::npos || eq == 0) throw pdft::cli::ECliUsage("--set needs NAME=VALUE");
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      rest.push_back(AArgs[i] == "-o" ? "--output" : AArgs[i]);
    }
  }
  pdft::cli::TCliArgs args(rest, {"--password", "--output"});
  if (args.Positionals().size() != 1) throw pdft::cli::ECliUsage("expected one FILE");
  if (args.ValueOr("--output", "").empty()) throw pdft::cli::ECliUsage("expected -o OUT.pdf");
  if (sets.empty()) throw pdft::cli::ECliUsage("expected at least one --set NAME=VALUE");
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  // Every value is checked before anything is written: a refused value leaves no file.
  int failures = 0;
  // The loop goes on after a refusal, so one run names every field that could not be filled.
  // Values are applied in the order of the command line.
  for (const auto& [name, value] : sets) {
    pdft::TPdfFormSetResult r = doc.SetFormFieldValue(name, value);
    if (r != pdft::TPdfFormSetResult::fsrOk) {
      std::cerr << pdft::FormSetResultMessage(r, name) << "\n";
      ++failures;
    }
  }
  // Values accepted before a refusal have changed only the document in memory, which is dropped
  // here without being saved.
  if (failures) {
    std::cerr << "값을 채우지 못한 필드가 있어 저장하지 않았습니다.\n";
    return 1;
  }
  // The dereference is covered by the earlier check that --output is present and not empty.
  doc.SaveToFile(*args.Value("--output"));
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("fields", "fields FILE [--password PW]", RunFields);
PDFT_CLI_COMMAND("fill", "fill FILE --set NAME=VALUE [--set NAME=VALUE...] -o OUT.pdf [--password PW]", RunFill);
