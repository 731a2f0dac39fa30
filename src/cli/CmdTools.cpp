// The document tools: merge, images-to-pdf, text-to-pdf, word-to-pdf, extract-text and
// page-images. Every failure is one line on stderr and exit status 1.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/CliCommand.h"
#include "cli/CmdTranslate.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/settings/AppPaths.h"
#include "core/settings/SettingsFiles.h"
#include "core/tools/DocumentExport.h"
#include "core/tools/PdfMerge.h"
#include "core/tools/TextToPdf.h"
#include "core/tools/ToolFiles.h"
#include "core/tools/WordToPdf.h"

namespace {

using namespace pdft;
using namespace pdft::cli;

// OUT.pdf IN... with at least AMinInputs inputs.
void SplitOutputAndInputs(const TCliArgs& AArgs, std::string& AOutput, std::vector<std::string>& AInputs) {
  const auto& p = AArgs.Positionals();
  // Refuses a lone name, since it would be the output with nothing to put in it. For "merge
  // out.pdf a.pdf b.pdf" the output is out.pdf and the inputs are a.pdf and b.pdf, kept in the
  // order given.
  if (p.size() < 2) throw ECliUsage("expected OUT.pdf and at least one input");
  AOutput = p[0];
  AInputs.assign(p.begin() + 1, p.end());
}

int RunMerge(const std::vector<std::string>& AArgs) {
  TCliArgs args(AArgs, {});
  std::string out;
  std::vector<std::string> inputs;
  SplitOutputAndInputs(args, out, inputs);
  MergePdfFilesTo(inputs, out);
  return 0;
}

int RunImagesToPdf(const std::vector<std::string>& AArgs) {
  TCliArgs args(AArgs, {});
  std::string out;
  std::vector<std::string> inputs;
  SplitOutputAndInputs(args, out, inputs);
  ImagesToPdfTo(inputs, out);
  return 0;
}

int RunTextToPdf(const std::vector<std::string>& AArgs) {
  // "-o" is rewritten before parsing because only the long spelling is declared in the option
  // list.
  TCliArgs args(NormalizeOutputOption(AArgs), {"--output", "--config"});
  if (args.Positionals().size() != 1) throw ECliUsage("expected one FILE.txt");
  const std::string input = args.Positionals()[0];
  TAppPaths paths;
  // The override goes in before the settings files are opened from these paths, so --config
  // decides which settings the font is chosen from.
  if (auto dir = args.Value("--config")) paths.SetConfigDirOverride(*dir);
  TSettingsFiles files(paths);
  const std::string font = PageFontFile(files.ConfigIni(), paths.FontsDir());
  std::string error;
  const std::string name = TextToPDF(input, font, &error, args.ValueOr("--output", ""));
  std::error_code ec;
  // Success needs both an empty error text and a real file at the returned name. With the
  // error_code overload a path that cannot be examined counts as no file instead of throwing a
  // filesystem error.
  if (!error.empty() || !std::filesystem::is_regular_file(name, ec))
    throw std::runtime_error("텍스트 파일을 PDF 파일로 변환하는데 실패했습니다." + (error.empty() ? "" : " " + error));
  std::cout << name << "\n";
  return 0;
}

int RunWordToPdf(const std::vector<std::string>& AArgs) {
  TCliArgs args(NormalizeOutputOption(AArgs), {"--output", "--time-limit"});
  if (args.Positionals().size() != 1) throw ECliUsage("expected one FILE.docx");
  TWordToPdfOptions options;
  if (auto limit = args.IntValue("--time-limit")) {
    // Zero and negative limits are usage errors; without the option the default in
    // TWordToPdfOptions stands.
    if (*limit < 1) throw ECliUsage("--time-limit is a number of seconds above 0");
    options.TimeLimitMs = *limit * 1000;
  }
  int code = 0;
  const std::string result = MSWordToPDF(args.Positionals()[0], code, args.ValueOr("--output", ""), options);
  // The returned string has two roles: with a negative code it is the detail added to the error
  // message, otherwise it is what gets printed as the result.
  if (code < 0) throw std::runtime_error("MS Word 파일을 PDF 파일로 변환하는데 실패했습니다. " + result);
  std::cout << result << "\n";
  return 0;
}

// --pages of the tool commands; a value that is not a range is refused rather than read
// as page 1.
TPageRange ToolPageRange(const std::optional<std::string>& AText, int APageCount) {
  if (AText && !IsPageRangeText(*AText))
    throw std::runtime_error("페이지 범위를 읽을 수 없습니다: " + *AText + " (N, FIRST-LAST, FIRST- 또는 -LAST)");
  // In a 10-page document "3-" gives 3 to 10, "-4" gives 1 to 4, "5-99" is cut to 5 to 10, and no
  // --pages gives 1 to 10. "0", "12" and "7-4" pass the text check as well, so callers must still
  // test the bounds they get back.
  return ParsePageRange(AText, APageCount, 1);
}

int RunExtractText(const std::vector<std::string>& AArgs) {
  TCliArgs args(NormalizeOutputOption(AArgs), {"--pages", "--output", "--password"});
  if (args.Positionals().size() != 1) throw ECliUsage("expected one FILE");
  // Comes before the document is opened; its result is not used, so it can refuse only by
  // throwing.
  if (auto out = args.Value("--output")) CheckNotTheInput(args.Positionals()[0], *out);
  TPdfDocument doc;
  doc.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  const TPageRange range = ToolPageRange(args.Value("--pages"), doc.PageCount());
  // Catches "0-3" (First is 0), "7-4", a start past the end ("12" of 10 pages becomes 12 to 10)
  // and a document with no pages (1 to 0).
  if (range.First < 1 || range.First > range.Last)
    throw std::runtime_error("페이지 범위에 해당하는 페이지가 없습니다 (문서는 " + std::to_string(doc.PageCount()) +
                             "쪽입니다).");
  const std::vector<std::string> lines = ExtractDocumentText(doc, range.First, range.Last);
  if (auto out = args.Value("--output")) {
    WriteTextLines(lines, *out);
    return 0;
  }
  for (const std::string& l : lines) std::cout << l << "\n";
  // Buffered lines may fail only when they are flushed, so the stream is tested after the flush
  // and not after the loop.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

int RunPageImages(const std::vector<std::string>& AArgs) {
  TCliArgs args(AArgs, {"--pages", "--dpi", "--out-dir", "--password"});
  if (args.Positionals().size() != 1) throw ECliUsage("expected one FILE");
  const int dpi = args.IntValue("--dpi").value_or(96);
  // Pixel count grows with the square of the resolution: at 2400 a page 8 inches wide is 19200
  // pixels across.
  if (dpi < 1 || dpi > 2400) throw ECliUsage("--dpi must be between 1 and 2400");
  auto dir = args.Value("--out-dir");
  if (!dir || dir->empty()) throw ECliUsage("--out-dir DIR is required");
  std::error_code ec;
  // The folder must already exist, as nothing here creates it, and this is settled before the PDF
  // is loaded.
  if (!std::filesystem::is_directory(*dir, ec)) throw std::runtime_error("폴더가 없습니다: " + *dir);
  const std::string file = args.Positionals()[0];
  TPdfDocument doc;
  doc.LoadFromFile(file, args.ValueOr("--password", ""));
  const TPageRange range = ToolPageRange(args.Value("--pages"), doc.PageCount());
  if (range.First < 1 || range.First > range.Last)
    throw std::runtime_error("페이지 범위에 해당하는 페이지가 없습니다 (문서는 " + std::to_string(doc.PageCount()) +
                             "쪽입니다).");
  const std::string base = ToolBaseName(file);
  for (int n = range.First; n <= range.Last; ++n) {
    const std::string name = PageImageFileName(*dir, base, n);
    // Page numbers count from 1 but Pages() from 0, hence n - 1. Each image is saved and its name
    // printed before the next page is rendered, so an exception midway leaves the earlier images
    // in the folder.
    SavePageImage(RenderPageAtDpi(doc.Pages(n - 1), dpi), name);
    std::cout << name << "\n";
  }
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("merge", "merge OUT.pdf IN1.pdf IN2.pdf...", RunMerge);
PDFT_CLI_COMMAND("images-to-pdf", "images-to-pdf OUT.pdf IMG...", RunImagesToPdf);
PDFT_CLI_COMMAND("text-to-pdf", "text-to-pdf FILE.txt [-o OUT.pdf] [--config DIR]", RunTextToPdf);
PDFT_CLI_COMMAND("word-to-pdf", "word-to-pdf FILE.docx [-o OUT.pdf] [--time-limit SECONDS]", RunWordToPdf);
PDFT_CLI_COMMAND("extract-text", "extract-text FILE [--pages R] [-o OUT.txt] [--password PW]", RunExtractText);
PDFT_CLI_COMMAND("page-images", "page-images FILE --pages R --dpi D --out-dir DIR [--password PW]", RunPageImages);
