// pdf-translator-cli layout: the layout of one page as JSON, by the rule analyzer (blocks
// in page points) or by the layout model (detections in view pixels at 96 pixels per inch).

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "cli/CmdTranslate.h"
#include "core/pipeline/LayoutModelPage.h"
#include "core/layout/DocLayout.h"
#include "core/layout/OnnxModel.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/Translator.h"
#include "core/settings/AppPaths.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace {

using namespace pdft;
using namespace pdft::cli;

const char* const UsageText = "layout FILE --page N [--method rule|ai] [--model PATH] [--config DIR] [--password PW]";

// Changes ASCII letters only and leaves all other bytes alone, so the result does not depend on
// the locale. It lets "--method AI" and "--method Rule" pass.
std::string Lower(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// Both methods work on the same page frame and fill the same kind of JSON array, but with
// different keys and units. A page where nothing is found gives an empty array and status 0.
int RunLayout(const std::vector<std::string>& AArgs) {
  TCliArgs args(AArgs, {"--page", "--method", "--model", "--config", "--password"});
  if (args.Positionals().size() != 1) throw ECliUsage("one input file is needed");
  // Without --page the first page is taken. The range can be checked only once the document is
  // loaded, so a number outside it is a message and status 1, not a usage error.
  const int page = args.IntValue("--page").value_or(1);
  const std::string method = Lower(args.ValueOr("--method", "rule"));
  if (method != "rule" && method != "ai") throw ECliUsage("--method is rule or ai");

  TAppPaths paths;
  if (auto dir = args.Value("--config")) paths.SetConfigDirOverride(*dir);
  const TSettingsFiles settings(paths);

  TPdfPageFrame frame;
  // Detections are given in pixels of this view, so the resolution fixes their scale: at 96 a page
  // 612 points wide is 816 pixels wide.
  frame.SetPixelsPerInch(96);
  frame.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  if (page < 1 || page > frame.PageCount()) {
    std::cerr << "페이지 번호가 범위를 벗어났습니다. (1 ~ " << frame.PageCount() << ")\n";
    return 1;
  }
  // The rule analyzer and the model both receive the frame, not a page number, so the page has to
  // be selected before either runs.
  frame.SetPageNumber(page);

  nlohmann::json out = nlohmann::json::array();
  if (method == "rule") {
    TPDFLayoutAnalyzer analyzer(frame);
    analyzer.AnalyzePage();
    // Kinds and alignments are written as words; a value not tested for below comes out as "text"
    // or "left".
    for (const TPDFLayoutBlock& b : analyzer.Blocks()) {
      out.push_back({{"bounds",
                      {{"left", b.Bounds.Left}, {"top", b.Bounds.Top}, {"right", b.Bounds.Right},
                       {"bottom", b.Bounds.Bottom}}},
                     {"fontSize", b.FontSize},
                     {"kind", b.Kind == TLayoutBlockKind::lbkFormula      ? "formula"
                              : b.Kind == TLayoutBlockKind::lbkLineNumber ? "line number"
                                                                          : "text"},
                     {"alignment", b.Alignment == TTextAlignment::taCenter  ? "center"
                                   : b.Alignment == TTextAlignment::taRight ? "right"
                                                                            : "left"},
                     {"text", b.Text}});
    }
  } else {
    // A path given with --model wins over the model file of the settings folder.
    const std::filesystem::path modelFile =
        args.Value("--model") ? std::filesystem::path(*args.Value("--model")) : paths.LayoutModelFile();
    // The model's threads as the translation uses them ("LayoutThreads").
    const int threads = ReadLayoutThreads(settings.ConfigIni());
    // The loader is handed stderr for its messages, so a null model ends the command without a
    // further line.
    std::unique_ptr<TLayoutModel> model = LoadLayoutModel(modelFile, std::cerr, threads);
    if (!model) return 1;
    const TYOLOResponse response = AnalyzePageLayout(model->Model.get(), frame, LayoutInputSize, LayoutConfidence);
    // Only a failure that carries a message stops the command. Without one, whatever detections
    // the response holds are written, possibly none.
    if (!response.Success && !response.Message.empty()) {
      std::cerr << response.Message << "\n";
      return 1;
    }
    // The text of each detection is looked up in the same frame that was analysed, so its
    // coordinates need no conversion beyond rounding to a pixel rectangle.
    for (const TYOLODetection& d : response.Detections) {
      out.push_back({{"className", d.ClassName},
                     {"classId", d.ClassID},
                     {"confidence", d.Confidence},
                     {"x1", d.X1},
                     {"y1", d.Y1},
                     {"x2", d.X2},
                     {"y2", d.Y2},
                     {"text", frame.TextInRectangle(RoundRect(d.X1, d.Y1, d.X2, d.Y2))}});
    }
  }
  // Page text may hold bytes that are not valid UTF-8; replacing them keeps dump() from throwing.
  std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("layout", UsageText, RunLayout);
