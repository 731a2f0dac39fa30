// pdf-translator-cli translate: the document translation without the window. Every page of
// the range is composed by its own TPageCreator at 100 % (96 pixels per inch) and written to
// the output as soon as it is done (TPdfStreamWriter; with --dual after or beside its source
// page), without the source's security handler. Nothing is lost silently: each
// progress line says how many blocks kept their source text and why, the last line sums
// up, and the exit status tells a clean run (0) from one with failures (3) and from one
// that wrote nothing (1). SIGINT / SIGTERM stop the run: the pages in progress end at once
// (their requests and their PDF work) and what was composed is saved (130 / 143). An output
// that cannot be written is said in one line, and nothing is left at its path.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CmdTranslate.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cli/CliCommand.h"
#include "core/common/AtomicFile.h"
#include "core/engines/RequestContext.h"
#include "core/engines/TranslationCache.h"
#include "core/layout/OnnxModel.h"
#include "core/layout/OnnxRuntime.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfStreamWriter.h"
#include "core/pipeline/DocumentJob.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TranslationReport.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"
#include "core/tools/ToolFiles.h"

namespace pdft::cli {

namespace {

std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

std::string Trim(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= 0x20) --e;
  return S.substr(b, e - b);
}

std::optional<int> ToInt(const std::string& AText) {
  const std::string t = Trim(AText);
  int value = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return value;
}

// An engine by its stored name ("Google", "DeepL Pro", "ChatGPT", ...), its list position,
// or a plain word ("deepl", "openai"), without regard to case.
std::optional<TEngineSelection> EngineByName(const std::string& AName) {
  const std::string n = Lower(Trim(AName));
  if (n == "default") return TEngineSelection::Default();
  for (int i = 0; i <= static_cast<int>(TTranslationEngine::teCustom); ++i) {
    const auto engine = static_cast<TTranslationEngine>(i);
    if (Lower(std::string(EngineName(engine))) == n) return TEngineSelection::Of(engine);
  }
  static const std::pair<const char*, TTranslationEngine> aliases[] = {
      {"google", TTranslationEngine::teGoogle},     {"deepl", TTranslationEngine::teDeepL},
      {"openai", TTranslationEngine::teOpenAI},     {"gpt", TTranslationEngine::teOpenAI},
      {"gemini", TTranslationEngine::teGemini},     {"claude", TTranslationEngine::teClaude},
      {"ollama", TTranslationEngine::teOllama},     {"deepseek", TTranslationEngine::teDeepseek},
      {"custom", TTranslationEngine::teCustom}};
  for (const auto& [alias, engine] : aliases)
    if (n == alias) return TEngineSelection::Of(engine);
  return std::nullopt;
}

// A language row by code ("ko"), English name ("Korean") or Korean name ("한국어").
int LanguageRow(const std::string& AName) {
  const std::string t = Trim(AName);
  int row = FindLanguageByCode(Lower(t));
  if (row < 0) row = FindLanguageByName(t);
  if (row < 0)
    for (size_t i = 0; i < Languages.size(); ++i)
      if (Lower(Languages[i].English) == Lower(t)) row = static_cast<int>(i);
  if (row < 0) throw ECliUsage("unknown language \"" + AName + "\"");
  return row;
}

}  // namespace

TLayoutModel::~TLayoutModel() {
  Model.reset();  // the session before the runtime it was made with
  Runtime.reset();
}

TTranslateSetup ReadTranslateSetup(const TCliArgs& AArgs) {
  TAppPaths paths;
  if (auto dir = AArgs.Value("--config")) paths.SetConfigDirOverride(*dir);
  TSettingsFiles files(paths);
  const TIniFile& config = files.ConfigIni();

  TTranslateSetup setup;
  TEngineSelection selection;
  if (auto name = AArgs.Value("--engine")) {
    auto found = EngineByName(*name);
    if (!found) throw ECliUsage("unknown engine \"" + *name + "\"");
    selection = *found;
  } else {
    const std::string stored = config.Read(cfg::Engine);
    selection = stored == "Default" ? TEngineSelection::Default() : TEngineSelection::Of(EngineFromName(stored));
  }
  int sourceRow = ReadSourceLanguageRow(config);
  int targetRow = ReadTargetLanguageRow(config);
  if (auto s = AArgs.Value("--source")) sourceRow = LanguageRow(*s);
  if (auto t = AArgs.Value("--target")) targetRow = LanguageRow(*t);
  setup.Option = BuildTranslationOption(config, selection, sourceRow, targetRow);
  setup.LanguageScale = LanguageScale(targetRow);
  setup.TargetLangCode = TargetLangCode(targetRow);

  std::filesystem::path font = GetFontName(config, paths.FontsDir());
  if (!std::filesystem::exists(font))
    font = ResolvePdfFontFile(paths.FontsDir().string(), config.Read(cfg::PdfFont), setup.TargetLangCode);
  setup.FontFile = font;
  if (config.Read(cfg::FixedPDFFontSize)) setup.FixedFontSize = config.Read(cfg::PDFFontSize);
  setup.Figure = config.Read(cfg::Figure);
  setup.Table = config.Read(cfg::Table);
  setup.NoFormImage = config.Read(cfg::NoFormImage);

  setup.Ocr = ReadOcrSetup(config, paths);
  setup.LayoutMethod = config.Read(cfg::LayoutMethod);
  if (auto layout = AArgs.Value("--layout")) {
    const std::string l = Lower(*layout);
    if (l == "ai")
      setup.LayoutMethod = "AI";
    else if (l == "rule")
      setup.LayoutMethod = "RULE";
    else
      throw ECliUsage("--layout is ai or rule");
  }
  setup.LayoutIsAI = Lower(setup.LayoutMethod) == "ai";
  setup.LayoutThreads = ReadLayoutThreads(config);
  setup.Concurrency = std::clamp(static_cast<int>(config.Read(cfg::Concurrency)), 1, MaxConcurrency);
  if (auto jobs = AArgs.Value("--jobs")) {
    const std::optional<int> k = ToInt(*jobs);
    if (!k || *k < 1 || *k > MaxConcurrency) throw ECliUsage("--jobs is a number from 1 to 16");
    setup.Concurrency = *k;
  }
  setup.ModelFile = AArgs.Value("--model") ? std::filesystem::path(*AArgs.Value("--model")) : paths.LayoutModelFile();
  // Nothing chosen anywhere (no option, no stored method) and no layout model installed:
  // the rules, rather than a run in which every page fails for want of the model.
  if (setup.LayoutIsAI && !AArgs.Value("--layout") && !AArgs.Value("--model") &&
      !config.ValueExists(cfg::LayoutMethod.Section, cfg::LayoutMethod.Name) &&
      !std::filesystem::exists(setup.ModelFile)) {
    setup.LayoutMethod = "RULE";
    setup.LayoutIsAI = false;
    setup.LayoutFallback = true;
  }
  return setup;
}

std::unique_ptr<TLayoutModel> LoadLayoutModel(const std::filesystem::path& AFile, std::ostream& AErr, int AThreads) {
  if (!std::filesystem::exists(AFile)) {
    AErr << "레이아웃 모델이 없습니다. (" << AFile.string() << ")\n";
    return nullptr;
  }
  try {
    auto model = std::make_unique<TLayoutModel>();
    model->Runtime = std::make_unique<TOnnxRuntime>();
    model->Model = std::make_unique<TOnnxModel>(model->Runtime.get(), AFile.string(), AThreads);
    return model;
  } catch (const std::exception& e) {
    AErr << "Layout 모델 구동 실패: " << e.what() << "\n";
    return nullptr;
  }
}

void ConfigureCreator(TPageCreator& ACreator, const TTranslateSetup& ASetup, TPdfPageFrame& ASource,
                      const TLayoutModel* AModel) {
  ACreator.SetTranslationEngine(ASetup.Option.EngineInfo.Engine);
  ACreator.SetEngineInfo(ASetup.Option.EngineInfo);
  ACreator.SetEndpoints(ASetup.Option.Endpoints);
  ACreator.SetLanguagePair(ASetup.Option.LanguagePair);
  ACreator.SetFontName(ASetup.FontFile.string());
  ACreator.SetLanguageScale(ASetup.LanguageScale);
  float left = 0, bottom = 0, right = 0, top = 0;
  ASource.GetCropBox(left, bottom, right, top);
  ACreator.SetShiftX(-left);
  ACreator.SetShiftY(-bottom);
  ACreator.SetYOLOMode(AModel ? AModel->Model.get() : nullptr);
  ACreator.SetLayoutMethod(ASetup.LayoutMethod);
  ACreator.SetPDFFontSize(ASetup.FixedFontSize);
  ACreator.SetFigure(ASetup.Figure);
  ACreator.SetTable(ASetup.Table);
  ACreator.SetNoFormImage(ASetup.NoFormImage);
  ACreator.SetScannedPageOcr(ASetup.Ocr);
}

bool IsPageRangeText(const std::string& AText) {
  const std::string t = Trim(AText);
  const auto number = [](const std::string& APart) {
    const std::string p = Trim(APart);
    return !p.empty() && p.find_first_not_of("0123456789") == std::string::npos && ToInt(p).has_value();
  };
  const size_t dash = t.find('-');
  if (dash == std::string::npos) return number(t);
  const std::string first = t.substr(0, dash), last = t.substr(dash + 1);
  return (Trim(first).empty() || number(first)) && (Trim(last).empty() || number(last));
}

TPageRange ParsePageRange(const std::optional<std::string>& AText, int APageCount, int ACurrentPage) {
  TPageRange range{1, APageCount};
  if (!AText) return range;
  const std::string& s = *AText;
  const size_t dash = s.find('-');
  if (dash == std::string::npos) {
    const int n = ToInt(s).value_or(ACurrentPage);
    range = {n, n};
  } else {
    range.First = ToInt(s.substr(0, dash)).value_or(1);
    range.Last = ToInt(s.substr(dash + 1)).value_or(APageCount);
  }
  if (range.Last > APageCount) range.Last = APageCount;
  return range;
}

std::vector<std::string> NormalizeOutputOption(const std::vector<std::string>& AArgs) {
  std::vector<std::string> out;
  for (const std::string& a : AArgs) out.push_back(a == "-o" ? "--output" : a);
  return out;
}

std::string ReportPathProblem(const std::string& AReport, const std::string& ASource, const std::string& AOutput) {
  if (SameFile(AReport, ASource)) return "보고서 파일이 원본 파일과 같습니다. 다른 이름을 지정하세요: " + AReport;
  if (SameFile(AReport, AOutput)) return "보고서 파일이 출력 파일과 같습니다. 다른 이름을 지정하세요: " + AReport;
  std::error_code ec;
  const std::filesystem::path report(AReport);
  const std::filesystem::path folder = report.has_parent_path() ? report.parent_path() : std::filesystem::path(".");
  std::string reason;
  if (std::filesystem::is_directory(report, ec))
    reason = std::strerror(EISDIR);
  else if (!std::filesystem::is_directory(folder, ec))
    reason = std::strerror(std::filesystem::exists(folder, ec) ? ENOTDIR : ENOENT);
  else if (::access(folder.c_str(), W_OK) != 0)
    reason = std::strerror(errno);
  if (reason.empty()) return {};
  return "보고서를 저장할 수 없습니다: " + AReport + " (" + reason + ")";
}

}  // namespace pdft::cli

namespace {

using namespace pdft;
using namespace pdft::cli;

const char* const UsageText =
    "translate FILE [--password PW] [--pages RANGE] [--config DIR] [--engine NAME] [--source LANG] "
    "[--target LANG] [--layout ai|rule] [--model PATH] [--jobs K] [--no-cache] [--report FILE.json] "
    "[--dual alternate|side-by-side] -o OUT.pdf";

// The signal that asked the run to stop (0: none). Set by the handler, read by the loop.
volatile std::sig_atomic_t GStopSignal = 0;
std::atomic<bool> GStopFlag{false};
// Handed to the pages in flight: ends their requests and their PDF work (a page slow to
// interpret stops too).
const std::shared_ptr<std::atomic<bool>> GAbortFlag = std::make_shared<std::atomic<bool>>(false);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void StopTranslation(int ASignal) {
  // A second signal ends the program at once. The output is written atomically, so it is
  // never left half written; its temporary file goes too.
  if (GStopSignal != 0) {
    RemoveUnfinishedTemporaryFiles();
    std::signal(ASignal, SIG_DFL);
    std::raise(ASignal);
    return;
  }
  GStopSignal = ASignal;
  GStopFlag = true;
  GAbortFlag->store(true);
  CancelAllRequests();
}

// SIGINT and SIGTERM stop the run for as long as this lives.
struct TStopSignals {
  void (*OldInt)(int);
  void (*OldTerm)(int);
  TStopSignals() {
    GStopSignal = 0;
    GStopFlag = false;
    GAbortFlag->store(false);
    ResetCancelAllRequests();
    OldInt = std::signal(SIGINT, StopTranslation);
    OldTerm = std::signal(SIGTERM, StopTranslation);
  }
  ~TStopSignals() {
    std::signal(SIGINT, OldInt);
    std::signal(SIGTERM, OldTerm);
  }
};

std::string Join(const std::vector<int>& APages) {
  std::string out;
  for (int p : APages) out += (out.empty() ? "" : ", ") + std::to_string(p);
  return out;
}

// Pages as runs: "3, 5-9, 12".
std::string JoinRuns(const std::vector<int>& APages) {
  std::string out;
  for (size_t i = 0; i < APages.size();) {
    size_t j = i;
    while (j + 1 < APages.size() && APages[j + 1] == APages[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + std::to_string(APages[i]);
    if (j > i) out += "-" + std::to_string(APages[j]);
    i = j + 1;
  }
  return out;
}

// Writes the report; false (and one line said) when it cannot be written.
bool WriteReport(const std::optional<std::string>& AFile, const std::vector<TPageTranslationReport>& APages,
                 const TRunStop& AStop) {
  if (!AFile) return true;
  try {
    WriteFileAtomically(*AFile, ReportsToJson(APages, AStop));
    return true;
  } catch (const EAtomicWrite& e) {
    std::cerr << "보고서를 저장할 수 없습니다: " << *AFile << " (" << (e.Reason().empty() ? e.what() : e.Reason())
              << ")\n";
    return false;
  }
}

int RunTranslate(const std::vector<std::string>& AArgs) {
  TCliArgs args(NormalizeOutputOption(AArgs),
                {"--password", "--pages", "--config", "--engine", "--source", "--target", "--layout", "--model",
                 "--output", "--report", "--jobs", "--dual"},
                {"--help", "--no-cache"});
  if (args.Has("--help")) {
    std::cout << "usage: " << UsageText << "\n";
    return 0;
  }
  if (args.Positionals().size() != 1) throw ECliUsage("one input file is needed");
  const std::optional<std::string> output = args.Value("--output");
  if (!output || output->empty()) throw ECliUsage("-o OUT.pdf is needed");
  // The translation never replaces its own source.
  {
    std::error_code ec;
    if (std::filesystem::equivalent(args.Positionals()[0], *output, ec) && !ec) {
      std::cerr << "출력 파일이 원본 파일과 같습니다. 다른 이름을 지정하세요: " << *output << "\n";
      return 1;
    }
  }
  const std::optional<std::string> reportFile = args.Value("--report");
  if (reportFile && reportFile->empty()) throw ECliUsage("--report needs a file name");
  // The report never replaces the source or the translation, and a report that cannot be
  // written is said before any request, not after the whole run.
  if (reportFile) {
    if (const std::string refused = ReportPathProblem(*reportFile, args.Positionals()[0], *output); !refused.empty()) {
      std::cerr << refused << "\n";
      return 1;
    }
  }

  const std::optional<TDualLayout> dual = ParseDualLayout(args.ValueOr("--dual", ""));
  if (!dual) throw ECliUsage("--dual takes alternate or side-by-side");

  TTranslateSetup setup = ReadTranslateSetup(args);
  if (args.Has("--no-cache")) setup.Option.Endpoints.Cache = false;
  // Engines asked block by block send up to K block requests of a page at once as well.
  setup.Option.Endpoints.BlockRequests = setup.Concurrency;

  TPdfPageFrame source;
  source.SetPixelsPerInch(96);
  source.LoadFromFile(args.Positionals()[0], args.ValueOr("--password", ""));
  const int pageCount = source.PageCount();
  if (pageCount <= 0) {
    std::cerr << "페이지가 없는 문서입니다. 파일이 손상되었거나 잘렸을 수 있습니다.\n";
    return 1;
  }
  // A range the tool cannot read, or one that begins before page 1, would otherwise fall back
  // to page 1 without a word: refuse it before any request.
  if (const auto pages = args.Value("--pages"); pages && !IsPageRangeText(*pages)) {
    std::cerr << "페이지 범위를 읽을 수 없습니다: " << *pages << " (N, FIRST-LAST, FIRST- 또는 -LAST)\n";
    return 1;
  }
  const TPageRange range = ParsePageRange(args.Value("--pages"), pageCount, source.PageNumber());
  if (range.First < 1) {
    std::cerr << "요청한 페이지 범위(" << args.ValueOr("--pages", "") << ")가 문서에 없습니다. 문서는 " << pageCount
              << "쪽입니다.\n";
    return 1;
  }

  if (setup.FontFile.empty() || !std::filesystem::exists(setup.FontFile)) {
    std::cerr << "글꼴 파일을 찾을 수 없습니다.\n";
    return 1;
  }
  if (setup.LayoutFallback)
    std::cerr << "레이아웃 모델이 없어 규칙 기반 레이아웃 분석을 사용합니다. (" << setup.ModelFile.string() << ")\n";
  std::unique_ptr<TLayoutModel> model;
  if (setup.LayoutIsAI) {
    // Without its model every page would fail the same way: one line, before any page.
    model = LoadLayoutModel(setup.ModelFile, std::cerr, setup.LayoutThreads);
    if (!model) return 1;
  }

  TPageJobSettings settings;
  settings.Option = setup.Option;
  settings.FontFile = setup.FontFile.string();
  settings.LanguageScale = setup.LanguageScale;
  settings.ShiftFromCropBox = true;
  settings.YoloModel = model ? model->Model.get() : nullptr;
  settings.LayoutMethod = setup.LayoutMethod;
  settings.PDFFontSize = setup.FixedFontSize;
  settings.Figure = setup.Figure;
  settings.Table = setup.Table;
  settings.NoFormImage = setup.NoFormImage;
  settings.Ocr = setup.Ocr;

  TStopSignals signals;
  const int total = range.Last >= range.First ? range.Last - range.First + 1 : 0;
  const auto configure = [&](TDocumentTranslationJob& AJob) {
    AJob.SetRange(range.First, range.Last);
    AJob.SetConcurrency(setup.Concurrency);
    AJob.SetSettings(settings);
    AJob.SetGeometry(CaptureGeometry(source, 0));
    AJob.SetStopFlag(&GStopFlag);
    AJob.SetAbortFlag(GAbortFlag);
    // One line per page, in page order.
    AJob.OnPage = [&](const TDocumentPageOutcome& AOutcome) {
      if (const std::string warning = TTranslationCache::Instance().TakeWarning(); !warning.empty())
        std::cerr << warning << "\n";
      const TPageTranslationReport& report = AOutcome.Result.Report;
      std::cerr << "[" << AOutcome.Position << "/" << total << "] 페이지 " << AOutcome.PageNumber;
      if (AOutcome.CutShort) {
        std::cerr << ": 중단되어 저장하지 않습니다.\n";
        return;
      }
      const std::string& message = AOutcome.Result.Message;
      if (AOutcome.Appended && report.BlocksKeptSource > 0)
        std::cerr << ": " << report.BlocksFound << "개 블록 중 " << report.BlocksKeptSource << "개 원문 유지 ("
                  << OneLine(report.FirstReason()) << ")";
      else if (AOutcome.Appended)
        std::cerr << ": " << AOutcome.Result.Rects.size() << "개 블록 번역";
      else
        std::cerr << ": 실패" << (message.empty() ? "" : " - " + OneLine(message));
      // Text the layout model found no region for was made into blocks of its own.
      if (AOutcome.Appended && report.BlocksOutsideRegions > 0)
        std::cerr << ", 레이아웃 모델이 찾지 못한 텍스트 " << report.BlocksOutsideRegions << "개 블록 포함";
      std::cerr << " (" << static_cast<long long>(AOutcome.Milliseconds) << " ms";
      if (report.Retries > 0) std::cerr << ", 재시도 " << report.Retries << "회";
      std::cerr << ")\n";
    };
  };
  TDocumentJobSummary summary;
  std::vector<TPageTranslationReport> reports;
  std::vector<int> sourcePages;
  TRunStop stop;
  bool reportsTaken = false;
  // The pages' reports, kept once the run ends: a page cut short by the stop is not saved
  // and not reported as missing; it is one of the pages not done, with those never reached.
  const auto takeReports = [&] {
    for (TPageTranslationReport& r : summary.Reports)
      if (!(GStopSignal != 0 && r.Cancelled && !r.Composed)) reports.push_back(std::move(r));
    for (const TPageTranslationReport& r : reports)
      if (r.Composed) sourcePages.push_back(r.PageNumber - 1);
    reportsTaken = true;
    stop.Stopped = GStopSignal != 0;
    if (stop.Stopped) {
      std::vector<bool> reported(static_cast<size_t>(std::max(range.Last - range.First + 1, 0)), false);
      for (const TPageTranslationReport& r : reports)
        if (r.PageNumber >= range.First && r.PageNumber <= range.Last) reported[r.PageNumber - range.First] = true;
      for (int p = range.First; p <= range.Last; ++p)
        if (!reported[p - range.First]) stop.PagesNotDone.push_back(p);
    }
  };
  // Each finished page goes to the file at once (a temporary file beside the output,
  // renamed over it once complete), so memory stays flat however long the document.
  struct TNothingWritten {};
  try {
    WriteFileAtomically(*output, [&](int AFd) {
      TPdfStreamWriter writer(AFd, *output);
      TDocumentTranslationJob job(source.Document(), writer);
      configure(job);
      job.SetDualLayout(*dual);
      summary = job.Run();
      takeReports();
      if (summary.PagesAppended == 0) throw TNothingWritten{};
      // The source's outline, links, information and page labels go with the translation.
      FinishStreamedTranslation(source.Document(), writer, sourcePages, *dual);
    });
  } catch (const TNothingWritten&) {
  } catch (const EAtomicWrite& e) {
    std::cerr << "파일을 저장할 수 없습니다: " << *output << " (" << (e.Reason().empty() ? e.what() : e.Reason())
              << ")\n";
    if (reportsTaken) WriteReport(reportFile, reports, stop);
    return 1;
  }
  // Once the translation is in place: a report that cannot be written loses nothing of it.
  const bool reportWritten = !reportsTaken || WriteReport(reportFile, reports, stop);
  const int written = summary.PagesAppended;
  const int stopSignal = GStopSignal;
  const int stopCode = stopSignal == SIGTERM ? 143 : stopSignal != 0 ? 130 : 0;
  if (written == 0) {
    // Nothing of the range is in the document: say which range and how many pages there are.
    if (!stopSignal && range.First <= pageCount && range.First > range.Last)
      std::cerr << "페이지 범위의 첫 페이지(" << range.First << ")가 마지막 페이지(" << range.Last
                << ")보다 뒤입니다: " << args.ValueOr("--pages", "") << "\n";
    else if (!stopSignal && (range.First < 1 || range.First > range.Last))
      std::cerr << "요청한 페이지 범위(" << args.ValueOr("--pages", "") << ")가 문서에 없습니다. 문서는 " << pageCount
                << "쪽입니다.\n";
    std::cerr << (stopSignal ? "중단되었습니다. 저장한 페이지가 없습니다.\n" : "번역된 페이지가 없습니다.\n");
    return stopSignal ? stopCode : 1;
  }

  const TTranslationReportTotals totals = SumReports(reports);
  std::vector<int> withKept, missing;
  for (const TPageTranslationReport& r : reports) {
    if (!r.Composed)
      missing.push_back(r.PageNumber);
    else if (r.BlocksKeptSource > 0)
      withKept.push_back(r.PageNumber);
  }
  // A stopped run says how much of the range it did and which pages it never translated.
  std::string line = (stopSignal ? "중단되어 " + std::to_string(total) + "쪽 중 " : "") + std::to_string(written) +
                     "쪽을 " + *output + "에 저장했습니다.";
  if (!stop.PagesNotDone.empty()) line += " 번역하지 않은 페이지: " + JoinRuns(stop.PagesNotDone) + ".";
  if (totals.BlocksKeptSource > 0)
    line += " " + std::to_string(totals.BlocksFound) + "개 블록 중 " + std::to_string(totals.BlocksKeptSource) +
            "개는 실패로 원문 그대로입니다 (페이지 " + Join(withKept) + ").";
  if (!missing.empty()) line += " 만들지 못한 페이지: " + Join(missing) + ".";
  if (totals.Retries > 0) line += " 재시도 " + std::to_string(totals.Retries) + "회.";
  if (totals.CacheHits > 0) line += " 캐시에서 가져온 번역 " + std::to_string(totals.CacheHits) + "개 (요청 없음).";
  std::cerr << line << "\n";
  if (stopSignal) return stopCode;
  return totals.BlocksKeptSource > 0 || !missing.empty() || !reportWritten ? 3 : 0;
}

}  // namespace

PDFT_CLI_COMMAND("translate", UsageText, RunTranslate);
