// Whole documents through the page composer and the save of the translated file, with an
// engine that answers at once (a local stand-in for the Google web translation service):
// the time per page (rule layout, translation, composition, and the save with outline,
// links and information carried) and the output's size against the source's. The source
// size is that of the source cut to the pages translated, so both files hold the same
// pages; images are copied as the source's own objects, so the translation should not be
// much larger than its source.
//
// Inputs: the generated paper page, the conference paper of the tests, and the pdfTeX
// manual and sample of the system's TeX documentation (first pages), when installed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"
#include "support/LocalServerEcho.h"

namespace {

using namespace pdft;
namespace fs = std::filesystem;

std::string FontFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  return fs::exists(nanum) ? nanum : FindFallbackFontFile("ko");
}

// The lean echo (one write per reply, connections kept): the page time holds as little
// server work as it can.
test::TEchoGoogle& Google() {
  static test::TEchoGoogle google{
      [](const std::string& AText, const std::string&) { return test::HalfHangulTransform(AText); }};
  return google;
}

void BM_TranslateDocument(benchmark::State& AState, const std::string& AFile, int AMaxPages) {
  const std::string font = FontFile();
  if (font.empty() || !fs::exists(AFile)) {
    AState.SkipWithError("input or Korean font missing");
    return;
  }
  TPdfPageFrame source;
  source.LoadFromFile(AFile);
  const int pages = std::min(source.PageCount(), AMaxPages);
  std::vector<int> range;
  for (int i = 0; i < pages; ++i) range.push_back(i);
  // The source cut to the pages translated.
  TPdfDocument cut;
  cut.NewDocument();
  cut.ImportPagesByIndex(source.Document(), range);
  const double sourceBytes = static_cast<double>(cut.SaveToBytes().size());

  TEngineEndpoints endpoints;
  endpoints.Google = Google().BaseUrl();
  const std::string out = (fs::temp_directory_path() / ("pdft_bench_doc_" + fs::path(AFile).stem().string() + ".pdf")).string();
  // The whole document once: every page composed into one translated document, saved with
  // the source's structure. Answers the pages composed.
  auto translate = [&]() {
    TPdfPageFrame target;
    target.Document().NewDocument();
    target.DocumentChanged();
    target.LoadFont(font);
    std::vector<int> sourcePages;
    for (int p : range) {
      source.SetPageNumber(p + 1);
      TPageCreator creator(source, target);
      creator.SetPageNumber(p + 1);
      creator.SetLayoutMethod("RULE");
      creator.SetLanguagePair({"en", "ko"});
      creator.SetEndpoints(endpoints);
      float left = 0, bottom = 0, right = 0, top = 0;
      source.GetCropBox(left, bottom, right, top);
      creator.SetShiftX(-left);
      creator.SetShiftY(-bottom);
      if (creator.Execute()) sourcePages.push_back(p);
    }
    SaveTranslatedDocument(source.Document(), target.Document(), sourcePages, TDualLayout::dlTranslationOnly, out);
    return static_cast<int>(sourcePages.size());
  };
  // One untimed round first: what a process does once (loading the faces, fontconfig's
  // lists, the engine's connection) is not a cost per page.
  translate();
  double seconds = 0;
  int composed = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    composed = translate();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double outputBytes = static_cast<double>(fs::file_size(out));
  // PDFT_BENCH_KEEP names a folder that keeps the translated files, to look at them.
  if (const char* keep = std::getenv("PDFT_BENCH_KEEP"); keep && *keep) {
    std::error_code ec;
    fs::copy_file(out, fs::path(keep) / fs::path(out).filename(), fs::copy_options::overwrite_existing, ec);
  }
  fs::remove(out);
  AState.counters["pages"] = composed;
  AState.counters["ms_per_page"] = 1000.0 * seconds / (static_cast<double>(AState.iterations()) * std::max(pages, 1));
  AState.counters["source_bytes"] = sourceBytes;
  AState.counters["output_bytes"] = outputBytes;
  AState.counters["size_ratio"] = sourceBytes > 0 ? outputBytes / sourceBytes : 0;
}

const int Registered = [] {
  const std::string paper = (fs::temp_directory_path() / "pdft_bench_doc_paper_page.pdf").string();
  test::MakePaperPage().Save(paper);
  const struct {
    const char* Name;
    std::string File;
    int Pages;
  } inputs[] = {
      {"paper_page", paper, 1},
      {"conference", std::string(PDFT_SOURCE_DIR) + "/tests/data/papers/conference.pdf", 10},
      {"pdftex_manual", "/usr/share/doc/texlive-doc/pdftex/manual/pdftex-a.pdf", 10},
      {"pdftex_sample", "/usr/share/doc/texlive-doc/pdftex/samplepdftex/samplepdf.pdf", 11},
  };
  for (const auto& in : inputs)
    benchmark::RegisterBenchmark((std::string("BM_TranslateDocument/") + in.Name).c_str(), BM_TranslateDocument,
                                 in.File, in.Pages)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
