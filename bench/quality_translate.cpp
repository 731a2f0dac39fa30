// Translating the pages of a real producer's paper (the LibreOffice fixture of the quality
// tests: two columns, figures, a table, a formula line, footnotes) from English into
// Korean with the rule layout and a local stand-in for the Google web translation service:
// the time per page of the whole composition, and the saved size per page.
//
// Needs LibreOffice (soffice) for the fixture; the benchmark is skipped without it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "quality/QualityPaper.h"
#include "quality/QualityProcess.h"
#include "support/LocalServer.h"

namespace {

using namespace pdft;
namespace fs = std::filesystem;

// A scratch folder removed when the program ends.
struct TScratch {
  fs::path Dir = fs::temp_directory_path() / ("pdft_bench_quality_" + std::to_string(::getpid()));
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

// The fixture paper as a PDF, made once per run; empty when LibreOffice is missing or fails.
const std::string& PaperPdf() {
  static TScratch scratch;
  static const std::string path = [] {
    const std::string soffice = quality::FindProgram("soffice");
    if (soffice.empty()) return std::string();
    const fs::path dir = scratch.Dir;
    fs::create_directories(dir / "home");
    {
      std::ofstream f(dir / "paper.fodt", std::ios::binary);
      f << quality::MakePaperFodt();
    }
    const quality::TProcessResult r = quality::RunProcess(
        {soffice, "-env:UserInstallation=file://" + (dir / "lo_profile").string(), "--headless", "--norestore",
         "--convert-to", "pdf", "--outdir", dir.string(), (dir / "paper.fodt").string()},
        dir, std::chrono::seconds(120), {{"HOME", (dir / "home").string()}});
    const fs::path pdf = dir / "paper.pdf";
    return r.Code == 0 && fs::exists(pdf) ? pdf.string() : std::string();
  }();
  return path;
}

void BM_TranslatePaperPages(benchmark::State& AState) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) {
    AState.SkipWithError("no Korean font");
    return;
  }
  if (PaperPdf().empty()) {
    AState.SkipWithError("LibreOffice could not make the fixture paper");
    return;
  }
  test::TFakeGoogle google;
  TPdfPageFrame source;
  source.SetPixelsPerInch(96);
  source.LoadFromFile(PaperPdf());
  const int pages = source.PageCount();
  size_t bytes = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    TPdfPageFrame target;
    target.SetPixelsPerInch(96);
    target.Document().NewDocument();
    target.DocumentChanged();
    target.LoadFont(font);
    AState.ResumeTiming();
    for (int page = 1; page <= pages; ++page) {
      source.SetPageNumber(page);
      TPageCreator creator(source, target);
      creator.SetPageNumber(page);
      creator.SetLayoutMethod("RULE");
      creator.SetLanguagePair({"en", "ko"});
      creator.SetEndpoints(google.Endpoints());
      creator.SetFontName(font);
      if (!creator.Execute()) {
        AState.SkipWithError(creator.Message().c_str());
        return;
      }
    }
    bytes = target.Document().SaveToBytes().size();
  }
  AState.SetItemsProcessed(AState.iterations() * pages);
  AState.counters["pages"] = pages;
  AState.counters["time_per_page"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["bytes_per_page"] = static_cast<double>(bytes) / pages;
}
BENCHMARK(BM_TranslatePaperPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
