// text FILE --page N [--password PW]: the page's text layer as it is (CR LF between
// lines, code 2 for a hyphen that ends a line).
#include <iostream>
#include <stdexcept>

#include "cli/CliCommand.h"
#include "core/pdf/PdfDocument.h"

namespace {

int RunText(const std::vector<std::string>& AArgs) {
  pdft::cli::TCliArgs args(AArgs, {"--page", "--password"});
  if (args.Positionals().size() != 1) throw pdft::cli::ECliUsage("expected one FILE");
  auto pageNo = args.IntValue("--page");
  if (!pageNo) throw pdft::cli::ECliUsage("--page is required");
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  if (*pageNo < 1 || *pageNo > doc.PageCount())
    throw std::runtime_error(pdft::cli::PageNotInDocument(*pageNo, doc.PageCount()));
  pdft::TPdfPage& page = doc.Pages(*pageNo - 1);
  std::cout << page.ReadText(0, page.CharCount()) << "\n";
  // A full disk or a closed pipe must not look like success.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("text", "text FILE --page N [--password PW]", RunText);
