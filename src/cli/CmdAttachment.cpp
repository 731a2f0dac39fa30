// attachment FILE NAME -o OUT [--password PW]: writes one embedded file's bytes to OUT.
// The attachment's name only selects it; the bytes go to OUT and nowhere else, whatever
// the name contains.
#include "core/common/AtomicFile.h"
#include <fstream>
#include <iostream>

#include "cli/CliCommand.h"
#include "core/pdf/PdfDocument.h"
#include "core/tools/ToolFiles.h"

namespace {

int RunAttachment(const std::vector<std::string>& AArgs) {
  // "-o" is the short form of "--output".
  std::vector<std::string> argv = AArgs;
  for (auto& a : argv)
    if (a == "-o") a = "--output";
  pdft::cli::TCliArgs args(argv, {"--output", "--password"});
  if (args.Positionals().size() != 2) throw pdft::cli::ECliUsage("expected FILE and NAME");
  auto out = args.Value("--output");
  if (!out || out->empty()) throw pdft::cli::ECliUsage("-o OUT is required");
  pdft::CheckNotTheInput(args.Positionals()[0], *out);
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  const std::string& name = args.Positionals()[1];
  int index = doc.Attachments().IndexOf(name);
  if (index < 0) throw std::runtime_error("첨부 파일이 없습니다: " + name);
  std::vector<uint8_t> bytes = doc.Attachments().Items(index).GetContentAsBytes();
  try {
    pdft::WriteFileAtomically(*out, bytes.data(), bytes.size());
  } catch (const pdft::EAtomicWrite&) {
    throw std::runtime_error("파일을 쓸 수 없습니다: " + *out);
  }
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("attachment", "attachment FILE NAME -o OUT [--password PW]", RunAttachment);
