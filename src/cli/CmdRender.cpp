// render FILE --page N --dpi D -o OUT.png [--password PW]
#include <cmath>
#include <iostream>

#include "cli/CliCommand.h"
#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPng.h"
#include "core/tools/ToolFiles.h"

namespace {

int RunRender(const std::vector<std::string>& AArgs) {
  // "-o" is the short form of "--output".
  std::vector<std::string> argv = AArgs;
  // The parser is told only the long name, so the short form is replaced before parsing.
  for (auto& a : argv)
    if (a == "-o") a = "--output";
  pdft::cli::TCliArgs args(argv, {"--page", "--dpi", "--output", "--password"});
  if (args.Positionals().size() != 1) throw pdft::cli::ECliUsage("expected one FILE");
  auto pageNo = args.IntValue("--page");
  if (!pageNo) throw pdft::cli::ECliUsage("--page is required");
  int dpi = args.IntValue("--dpi").value_or(96);
  if (dpi < 1 || dpi > 2400) throw pdft::cli::ECliUsage("--dpi must be between 1 and 2400");
  auto out = args.Value("--output");
  if (!out || out->empty()) throw pdft::cli::ECliUsage("-o OUT.png is required");
  pdft::CheckNotTheInput(args.Positionals()[0], *out);
  pdft::TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  // Tested before Pages() is called, which counts from 0 while --page counts from 1.
  if (*pageNo < 1 || *pageNo > doc.PageCount())
    throw std::runtime_error(pdft::cli::PageNotInDocument(*pageNo, doc.PageCount()));
  pdft::TPdfPage& page = doc.Pages(*pageNo - 1);
  // Page sizes are in points, 72 to the inch: 612 x 792 points at 96 dpi give 816 x 1056 pixels.
  // The lower bound of 1 keeps a tiny page at a low dpi from having no pixels.
  double w = std::max(1.0, std::round(page.Width() * dpi / 72.0));
  double h = std::max(1.0, std::round(page.Height() * dpi / 72.0));
  // The product is formed in double, where it cannot overflow as int would. The same page at 2400
  // dpi would need 20400 x 26400, about 539 million pixels, and is refused before the bitmap is
  // allocated.
  if (w * h > 400e6)
    throw std::runtime_error("그림이 너무 큽니다 (" + std::to_string(static_cast<long long>(w)) + " x " +
                             std::to_string(static_cast<long long>(h)) + " 픽셀). --dpi를 낮추세요.");
  // Filled with opaque white first, because a PDF page usually does not paint its own background.
  pdft::TBitmap bmp(static_cast<int>(w), static_cast<int>(h), 0xFFFFFFFF);
  page.Draw(bmp, 0, 0, bmp.Width(), bmp.Height(), pdft::TPdfPageRotation::prNormal,
            {pdft::TPdfPageRenderOptionType::proAnnotations});
  pdft::SaveBitmapPng(bmp, *out);
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("render", "render FILE --page N --dpi D -o OUT.png [--password PW]", RunRender);
