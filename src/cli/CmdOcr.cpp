// pdf-translator-cli ocr / ocr-image: recognition without the window. "ocr" writes every
// page of a range, recognised, onto a new page of a new document (visible text, or with
// --searchable the page's picture under invisible words); "ocr-image" prints the text of
// an image file.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/CliCommand.h"
#include "cli/CmdTranslate.h"
#include "core/ocr/OcrPageWriter.h"
#include "core/ocr/OcrPaths.h"
#include "core/ocr/OcrSetup.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"
#include "core/tools/ToolFiles.h"

namespace {

using namespace pdft;
using namespace pdft::cli;

// What both commands need from the settings and options. FontFile matters to "ocr" alone, which
// writes text into a PDF; "ocr-image" ignores it.
struct TOcrCli {
  TOcrSetup Setup;
  std::filesystem::path FontFile;
};

// Command line options win over the settings. Nothing is reported here: missing language data is
// left to MakeEngine and a missing font to RunOcr.
TOcrCli ReadSetup(const TCliArgs& AArgs) {
  TAppPaths paths;
  if (auto dir = AArgs.Value("--config")) paths.SetConfigDirOverride(*dir);
  TSettingsFiles files(paths);
  const TIniFile& config = files.ConfigIni();
  TOcrCli s;
  s.Setup = ReadOcrSetup(config, paths);
  if (auto lang = AArgs.Value("--lang")) {
    s.Setup.Language = *lang;
    // The data folder is searched again for the new language, because the one read from the
    // settings was found for the configured language.
    s.Setup.DataPath = FindTessdataDir(paths.TessdataDir(), *lang);
  }
  std::filesystem::path font = GetFontName(config, paths.FontsDir());
  if (!std::filesystem::exists(font)) {
    // When the configured font file does not exist, the language decides the replacement:
    // "kor+eng" contains "kor" and asks for a Korean font, "eng" for an English one.
    const bool korean = s.Setup.Language.find("kor") != std::string::npos;
    font = ResolvePdfFontFile(paths.FontsDir().string(), config.Read(cfg::PdfFont), korean ? "ko" : "en");
  }
  s.FontFile = font;
  return s;
}

// The engine with its language data, or null after one line on stderr.
std::unique_ptr<TTesseractOCR5> MakeEngine(const TOcrSetup& ASetup) {
  std::unique_ptr<TTesseractOCR5> engine;
  try {
    engine = std::make_unique<TTesseractOCR5>(ASetup.LibraryDir);
  } catch (const std::exception& e) {
    std::cerr << "OCR 엔진을 로딩하는데 실패했습니다. " << e.what() << "\n";
    return nullptr;
  }
  // An empty data path means that no folder was found. It is tested first, so Initialize is not
  // called without one, and both cases end in the same message.
  if (ASetup.DataPath.empty() || !engine->Initialize(ASetup.DataPath, ASetup.Language)) {
    std::cerr << MissingTessdataMessage(ASetup.Language) << "\n";
    return nullptr;
  }
  return engine;
}

// Drops each CR, so CR LF becomes a plain LF on stdout.
std::string WithoutCr(const std::string& AText) {
  std::string s;
  s.reserve(AText.size());
  for (char c : AText)
    if (c != '\r') s += c;
  return s;
}

int RunOcrImage(const std::vector<std::string>& AArgs) {
  TCliArgs args(AArgs, {"--lang", "--config"});
  if (args.Positionals().size() != 1) throw ECliUsage("one image file is needed");
  const TOcrCli setup = ReadSetup(args);
  auto engine = MakeEngine(setup.Setup);
  if (!engine) return 1;
  const std::string& file = args.Positionals()[0];
  if (!engine->SetImage(file)) {
    std::cerr << "이미지를 읽을 수 없습니다: " << file << "\n";
    return 1;
  }
  engine->SetPageSegMode(PSM_AUTO);
  const std::string text = engine->RecognizeAsText(true);
  // An image without text is not a failure: a note goes to stderr, stdout stays empty and the
  // status is 0.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::cerr << "OCR 결과 텍스트가 없습니다.\n";
    return 0;
  }
  std::cout << WithoutCr(text);
  std::cout.flush();
  // Tested after the flush, since a write error may show only when the buffer is really written
  // out.
  if (!std::cout) throw std::runtime_error("the text cannot be written");
  return 0;
}

// Options, range, font and engine are checked first, in that order, so a mistake ends the command
// before any page is recognised. The pages are then built up in a document in memory and saved
// once at the end, so a run that stops on the way has not started writing the output.
int RunOcr(const std::vector<std::string>& AArgs) {
  TCliArgs args(NormalizeOutputOption(AArgs), {"--pages", "--lang", "--config", "--password", "--dpi", "--output"},
                {"--searchable"});
  if (args.Positionals().size() != 1) throw ECliUsage("one input file is needed");
  const auto output = args.Value("--output");
  if (!output || output->empty()) throw ECliUsage("-o OUT.pdf is needed");
  // The recognised copy never replaces the scan it was read from.
  CheckNotTheInput(args.Positionals()[0], *output);
  const int dpi = args.IntValue("--dpi").value_or(300);
  if (dpi < 50 || dpi > 1200) throw ECliUsage("--dpi must be between 50 and 1200");
  const TOcrCli setup = ReadSetup(args);
  // Either the option or the setting is enough to keep the page picture; no option switches the
  // setting off for one run.
  const bool searchable = args.Has("--searchable") || setup.Setup.KeepImage;

  TPdfPageFrame source;
  source.SetPixelsPerInch(96);
  source.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  const int pageCount = source.PageCount();
  if (pageCount <= 0) {
    std::cerr << "페이지가 없는 문서입니다.\n";
    return 1;
  }
  TPageRange range = ParsePageRange(args.Value("--pages"), pageCount, source.PageNumber());
  // A first page above the last: that page alone.
  if (range.First > range.Last) range.Last = range.First;
  if (range.First < 1) range.First = 1;
  if (range.First > pageCount) {
    std::cerr << "페이지 범위가 문서에 없습니다. (1 ~ " << pageCount << ")\n";
    return 1;
  }
  // ReadSetup may hand over a replacement font path without checking it, so the file is tested
  // here, before the engine is loaded.
  if (setup.FontFile.empty() || !std::filesystem::exists(setup.FontFile)) {
    std::cerr << "글꼴 파일을 찾을 수 없습니다.\n";
    return 1;
  }
  auto engine = MakeEngine(setup.Setup);
  if (!engine) return 1;

  TPdfPageFrame target;
  target.SetPixelsPerInch(96);
  // The target starts as a new, empty document, and the frame is told of the change before it is
  // used. The font is loaded once, after the document exists, and serves all pages.
  target.Document().NewDocument();
  target.DocumentChanged();
  target.LoadFont(setup.FontFile.string());
  float left = 0, bottom = 0, right = 0, top = 0;
  // Both ends count, so pages 3 to 5 make 3, and page 3 is reported as [1/3].
  const int total = range.Last - range.First + 1;
  for (int page = range.First; page <= range.Last; ++page) {
    const auto started = std::chrono::steady_clock::now();
    source.SetPageNumber(page);
    // The picture may be rendered at another resolution than the one asked for; RenderPageForOcr
    // reports the real one here, and the engine must be given that value, not dpi.
    int used = dpi;
    const TBitmap image = RenderPageForOcr(source, dpi, used);
    int pieces = 0, words = 0;
    bool recognised = false;
    // A picture the engine does not take does not stop the run: the writer still gets the page,
    // with an empty layout, so the pages of the copy keep matching the range.
    if (engine->SetImage(image)) {
      // Tesseract applies the source resolution to the image it currently holds, so this has to
      // follow SetImage and come before Recognize.
      engine->SetSourceResolution(used);
      engine->SetPageSegMode(PSM_AUTO);
      engine->Recognize(false, true);
      recognised = true;
      words = static_cast<int>(engine->PageLayout().Words().size());
    }
    source.GetCropBox(left, bottom, right, top);
    TOcrPageWriter writer(source, target);
    // Word positions come in pixels of this picture, so the writer needs its size to place them on
    // the page.
    writer.SetImageSize(image.Width(), image.Height());
    // Moves the crop box's lower left corner to the origin of the new page: a crop box starting at
    // (20, 30) gives a shift of (-20, -30).
    writer.SetShift(-left, -bottom);
    writer.SetSearchable(searchable);
    // A layout without a result behind it, standing for a page with no words. Using it avoids
    // asking the engine for the layout of a page it never took.
    const TTesseractPageLayout none(nullptr);
    pieces = writer.Write(recognised ? engine->PageLayout() : none);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "[" << (page - range.First + 1) << "/" << total << "] 페이지 " << page << ": ";
    if (!recognised)
      std::cerr << "페이지를 OCR 엔진에 넘기지 못했습니다";
    else if (words == 0)
      std::cerr << "OCR 결과 텍스트가 없습니다";
    else
      std::cerr << words << "개 단어 (" << pieces << "개 텍스트)";
    std::cerr << " (" << static_cast<long long>(ms) << " ms)\n";
  }
  target.Document().SaveToFile(*output, TPdfDocumentSaveOption::dsoRemoveSecurity);
  std::cerr << total << "쪽을 " << *output << "에 저장했습니다.\n";
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("ocr-image", "ocr-image IMAGE [--lang L] [--config DIR]", RunOcrImage);
PDFT_CLI_COMMAND("ocr",
                 "ocr FILE [--pages R] [--lang kor+eng] [--searchable] [--dpi N] [--config DIR] [--password PW] "
                 "-o OUT.pdf",
                 RunOcr);
