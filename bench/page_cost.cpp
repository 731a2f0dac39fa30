// The cost of a page in a document run on the rule layout, against an engine that answers
// at once (a local echo of the Google web translation service), next to MuPDF's own text
// extraction of the same page (fz_new_stext_page_from_page, in this process).
//
// Documents: the papers under tests/data/papers (a rotated table of about 400 cells, shaded
// figures and placed pictures, a conference paper), the pdfTeX manuals of the system (those
// installed) and any files named in PDFT_BENCH_PAGE_DOCS (separated by ':').
//
// One page is in flight at a time, its blocks asked up to four at once as the command-line
// tool does by default, within the run's bound of one request in flight per page in flight
// (so here one after another). Every page of a document is translated five times (a fresh output document each run, the
// source page closed after its turn so nothing of it is reused); per page the median of the
// runs. Counters per document: pages, median_ms / worst_ms (of the per-page medians),
// stext_median_ms (MuPDF's extraction), ratio (median_ms / stext_median_ms),
// requests_per_page / engine_ms_per_page / us_per_request (the engine round trips, means),
// mutool_ms_per_page (`mutool draw -F stext` of the whole document run as a program, median of
// the runs, divided by the pages; the measure the per-page target was first stated against;
// 0 when mutool is not installed), ratio_mutool (median_ms / mutool_ms_per_page),
// pages_over_100ms, save_ms (completing the output file; PDFT_BENCH_IN_MEMORY: the final save
// of the whole document), source_kb / output_kb.
// PDFT_BENCH_PAGE_LIST set: every page's median is printed too.
// BM_RotatedTablePage: the rotated table page alone, its output size against the size of
// that page copied into a document of its own (size_ratio).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/AtomicFile.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfStreamWriter.h"
#include "core/pipeline/DocumentJob.h"
#include "support/LocalServer.h"
#include "support/LocalServerEcho.h"

namespace {

using namespace pdft;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int Runs = 5;

double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

double MsSince(TClock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

std::string FontFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  return fs::exists(nanum) ? nanum : FindFallbackFontFile("ko");
}

// The echo engine: every text comes back as it was sent, at once, on connections kept open
// as the hosted service keeps them. A lean server of its own (TEchoGoogle: one write per
// reply, nothing captured), so that the page time holds as little server work as it can;
// PDFT_BENCH_HTTPLIB_ECHO set: the tests' cpp-httplib fake instead.
TEngineEndpoints EngineEndpoints() {
  static const TEngineEndpoints endpoints = [] {
    const auto echo = [](const std::string& AText, const std::string&) { return AText; };
    if (std::getenv("PDFT_BENCH_HTTPLIB_ECHO")) {
      static test::TFakeGoogle google{echo};
      google.Server().KeepConnections(1000000).CaptureRequests(false);
      return google.Endpoints();
    }
    static test::TEchoGoogle google{echo};
    return google.Endpoints();
  }();
  return endpoints;
}

TPageJobSettings Settings() {
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  s.Option.LanguagePair = {"en", "ko"};
  s.Option.Endpoints = EngineEndpoints();
  s.Option.Endpoints.Cache = false;
  // As the command-line tool asks a per-block engine by default (Concurrency 4): up to four
  // block requests of the page at once, as far as the run's request bound lets them out.
  s.Option.Endpoints.BlockRequests = 4;
  s.FontFile = FontFile();
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  return s;
}

// Milliseconds of MuPDF's text extraction per page (median of the runs), the document
// opened once.
std::vector<double> StextMilliseconds(const std::string& AFile) {
  std::vector<std::vector<double>> runs;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return {};
  fz_document* doc = nullptr;
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, AFile.c_str());
    const int pages = fz_count_pages(ctx, doc);
    runs.assign(static_cast<size_t>(pages), {});
    for (int r = 0; r < Runs; ++r)
      for (int i = 0; i < pages; ++i) {
        const auto start = TClock::now();
        fz_page* page = fz_load_page(ctx, doc, i);
        fz_stext_options opts{};
        fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, &opts);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
        runs[static_cast<size_t>(i)].push_back(MsSince(start));
      }
  }
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  fz_catch(ctx) { runs.clear(); }
  fz_drop_context(ctx);
  std::vector<double> out;
  for (const auto& r : runs) out.push_back(Median(r));
  return out;
}

// Milliseconds per page of `mutool draw -F stext` run as a program on the whole document
// (median of the runs, output thrown away); 0 when mutool cannot be started.
double MutoolMillisecondsPerPage(const std::string& AFile, int APages) {
  if (APages <= 0) return 0;
  std::vector<double> runs;
  for (int r = 0; r < Runs; ++r) {
    const char* argv[] = {"mutool", "draw", "-q", "-F", "stext", "-o", "/dev/null", AFile.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = TClock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "mutool", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    runs.push_back(MsSince(start));
  }
  return Median(runs) / APages;
}

struct TRunFigures {
  std::vector<double> PageMs;  // per page, in page order
  double EngineMs = 0;         // the engine calls of every page (request round trips)
  int Requests = 0;
  double SaveMs = 0;
  size_t OutputBytes = 0;
  int Appended = 0;
};

// One document run with one page in flight; a page's time runs from the end of the page
// before (or the start) to the moment it was written to the output (as the command line
// does it: TPdfStreamWriter; with PDFT_BENCH_IN_MEMORY set, appended to a document saved at
// the end, as the window does).
TRunFigures TranslateOnce(const std::string& AFile) {
  TPdfDocument source, target;
  source.LoadFromFile(AFile);
  target.NewDocument();
  const bool inMemory = std::getenv("PDFT_BENCH_IN_MEMORY") != nullptr;
  TRunFigures figures;
  auto last = TClock::now();
  const auto run = [&](TDocumentTranslationJob& AJob) {
    AJob.SetRange(1, source.PageCount());
    AJob.SetConcurrency(1);
    AJob.SetSettings(Settings());
    AJob.OnPage = [&](const TDocumentPageOutcome& AOutcome) {
      figures.PageMs.push_back(MsSince(last));
      figures.EngineMs += AOutcome.Result.Report.EngineSeconds * 1000;
      figures.Requests += AOutcome.Result.Report.Requests;
      // Nothing of the source page is kept for the next run: its layer, lists and objects go.
      if (AOutcome.PageNumber >= 1 && AOutcome.PageNumber <= source.PageCount())
        source.Pages(AOutcome.PageNumber - 1).Close();
      last = TClock::now();
    };
    figures.Appended = AJob.Run().PagesAppended;
  };
  if (inMemory) {
    TDocumentTranslationJob job(source, target);
    run(job);
    const auto saveStart = TClock::now();
    figures.OutputBytes = target.SaveToBytes().size();
    figures.SaveMs = MsSince(saveStart);
    return figures;
  }
  const fs::path out = fs::temp_directory_path() / ("pdft_bench_page_cost_" + std::to_string(::getpid()) + ".pdf");
  WriteFileAtomically(out, [&](int AFd) {
    TPdfStreamWriter writer(AFd, out.string());
    TDocumentTranslationJob job(source, writer);
    run(job);
    const auto saveStart = TClock::now();
    writer.Finish(nullptr);
    figures.SaveMs = MsSince(saveStart);
  });
  figures.OutputBytes = fs::file_size(out);
  fs::remove(out);
  return figures;
}

void BM_PageCost(benchmark::State& AState, const std::string& AFile) {
  if (!fs::exists(AFile)) {
    AState.SkipWithError("document not installed");
    return;
  }
  if (Settings().FontFile.empty()) {
    AState.SkipWithError("no Korean font");
    return;
  }
  std::vector<std::vector<double>> perPage;
  double engineMs = 0, requests = 0;
  double saveMs = 0;
  size_t outputBytes = 0;
  for (auto _ : AState) {
    for (int r = 0; r < Runs; ++r) {
      const TRunFigures f = TranslateOnce(AFile);
      if (perPage.empty()) perPage.resize(f.PageMs.size());
      for (size_t i = 0; i < f.PageMs.size() && i < perPage.size(); ++i) perPage[i].push_back(f.PageMs[i]);
      saveMs = f.SaveMs;
      engineMs += f.EngineMs;
      requests += f.Requests;
      outputBytes = f.OutputBytes;
      if (f.Appended != static_cast<int>(f.PageMs.size())) AState.SkipWithError("pages missing");
    }
  }
  std::vector<double> medians;
  for (const auto& p : perPage) medians.push_back(Median(p));
  // PDFT_BENCH_PAGE_LIST set: each page's median on the error stream, to find the slow ones.
  if (std::getenv("PDFT_BENCH_PAGE_LIST"))
    for (size_t i = 0; i < medians.size(); ++i)
      std::fprintf(stderr, "%s page %zu: %.1f ms\n", fs::path(AFile).filename().c_str(), i + 1, medians[i]);
  const std::vector<double> stext = StextMilliseconds(AFile);
  const double median = Median(medians);
  const double stextMedian = Median(stext);
  const double mutoolPerPage = MutoolMillisecondsPerPage(AFile, static_cast<int>(medians.size()));
  AState.counters["pages"] = static_cast<double>(medians.size());
  AState.counters["median_ms"] = median;
  AState.counters["worst_ms"] = medians.empty() ? 0 : *std::max_element(medians.begin(), medians.end());
  AState.counters["stext_median_ms"] = stextMedian;
  AState.counters["ratio"] = stextMedian > 0 ? median / stextMedian : 0;
  AState.counters["mutool_ms_per_page"] = mutoolPerPage;
  AState.counters["ratio_mutool"] = mutoolPerPage > 0 ? median / mutoolPerPage : 0;
  AState.counters["pages_over_100ms"] =
      static_cast<double>(std::count_if(medians.begin(), medians.end(), [](double AMs) { return AMs > 100; }));
  AState.counters["save_ms"] = saveMs;
  // The engine's share: requests per page and the time a request round trip takes.
  const double pageRuns = static_cast<double>(Runs) * static_cast<double>(medians.size());
  AState.counters["requests_per_page"] = pageRuns > 0 ? requests / pageRuns : 0;
  AState.counters["engine_ms_per_page"] = pageRuns > 0 ? engineMs / pageRuns : 0;
  AState.counters["us_per_request"] = requests > 0 ? engineMs * 1000 / requests : 0;
  AState.counters["source_kb"] = static_cast<double>(fs::file_size(AFile)) / 1024.0;
  AState.counters["output_kb"] = static_cast<double>(outputBytes) / 1024.0;
}

// The page of the rotated table copied into a document of its own, translated alone.
void BM_RotatedTablePage(benchmark::State& AState) {
  const std::string paper = std::string(PDFT_SOURCE_DIR) + "/tests/data/papers/rotated-table.pdf";
  const std::string file = (fs::temp_directory_path() / "pdft_bench_rotated_page.pdf").string();
  {
    TPdfDocument source, page;
    source.LoadFromFile(paper);
    page.NewDocument();
    page.ImportPagesByIndex(source, {1});
    page.SaveToFile(file);
  }
  TRunFigures f;
  for (auto _ : AState) f = TranslateOnce(file);
  const double sourceBytes = static_cast<double>(fs::file_size(file));
  AState.counters["page_ms"] = f.PageMs.empty() ? 0 : f.PageMs[0];
  AState.counters["source_kb"] = sourceBytes / 1024.0;
  AState.counters["output_kb"] = static_cast<double>(f.OutputBytes) / 1024.0;
  AState.counters["size_ratio"] = sourceBytes > 0 ? static_cast<double>(f.OutputBytes) / sourceBytes : 0;
}
BENCHMARK(BM_RotatedTablePage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> Documents() {
  const std::string papers = std::string(PDFT_SOURCE_DIR) + "/tests/data/papers/";
  std::vector<std::string> docs = {
      papers + "rotated-table.pdf",
      papers + "shaded-figures.pdf",
      papers + "conference.pdf",
      "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf",
      "/usr/share/doc/texlive-doc/dvipdfm/dvipdfm.pdf",
      "/usr/share/doc/texlive-doc/etex/base/etex_man.pdf",
      "/usr/share/doc/fonts-lmodern/lm-info.pdf",
      "/usr/share/doc/texlive-doc/fonts/amsfonts/amsfonts.pdf",
      "/usr/share/doc/preview-latex-style/preview.pdf",
  };
  if (const char* extra = std::getenv("PDFT_BENCH_PAGE_DOCS")) {
    std::string list = extra;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = std::min(list.find(':', start), list.size());
      if (end > start) docs.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return docs;
}

const bool Registered = [] {
  for (const std::string& doc : Documents())
    benchmark::RegisterBenchmark(("BM_PageCost/" + fs::path(doc).stem().string()).c_str(),
                                 [doc](benchmark::State& AState) { BM_PageCost(AState, doc); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
