// search FILE --page N [--match-case] [--whole-word] [--password PW] TEXT: the rectangles
// of every hit as a JSON array of [left, top, right, bottom] in page points.
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "core/pdf/PdfDocument.h"

namespace {

int RunSearch(const std::vector<std::string>& AArgs) {
  pdft::cli::TCliArgs args(AArgs, {"--page", "--password"}, {"--match-case", "--whole-word"});
  if (args.Positionals().size() != 2) throw pdft::cli::ECliUsage("expected FILE and TEXT");
  auto pageNo = args.IntValue("--page");
  if (!pageNo) throw pdft::cli::ECliUsage("--page is required");
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  if (*pageNo < 1 || *pageNo > doc.PageCount())
    throw std::runtime_error(pdft::cli::PageNotInDocument(*pageNo, doc.PageCount()));
  pdft::TPdfPage& page = doc.Pages(*pageNo - 1);
  nlohmann::json out = nlohmann::json::array();
  if (page.BeginFind(args.Positionals()[1], args.Has("--match-case"), args.Has("--whole-word"))) {
    int at = 0, count = 0;
    while (page.FindNext(at, count)) {
      int n = page.GetTextRectCount(at, count);
      for (int i = 0; i < n; ++i) {
        pdft::TPdfRect r = page.GetTextRect(i);
        out.push_back({r.Left, r.Top, r.Right, r.Bottom});
      }
    }
    page.EndFind();
  }
  std::cout << out.dump() << "\n";
  // A full disk or a closed pipe must not look like success.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("search", "search FILE --page N [--match-case] [--whole-word] [--password PW] TEXT", RunSearch);
