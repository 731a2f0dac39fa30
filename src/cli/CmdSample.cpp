// sample -o FILE: writes a small 3-page PDF with headings, paragraphs and an outline.
#include <iostream>

#include "cli/CliCommand.h"
#include "core/pdf/PdfSampleBuilder.h"

namespace {

int RunSample(const std::vector<std::string>& AArgs) {
  // "-o" is the short form of "--output".
  std::vector<std::string> argv = AArgs;
  for (auto& a : argv)
    if (a == "-o") a = "--output";
  pdft::cli::TCliArgs args(argv, {"--output"});
  auto out = args.Value("--output");
  if (!out || out->empty() || !args.Positionals().empty()) throw pdft::cli::ECliUsage("-o FILE is required");
  pdft::TPdfSampleBuilder::Demo().SaveToFile(*out);
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("sample", "sample -o FILE", RunSample);
