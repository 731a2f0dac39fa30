// The page pipeline per page with an engine that answers at once (a local stand-in for
// the Google web translation service): rule layout, block extraction and translation,
// composition of the translated page and saving, on a dense two-column paper page.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"
#include "support/LocalServerEcho.h"

namespace {

using namespace pdft;

std::string FontFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  return std::filesystem::exists(nanum) ? nanum : FindFallbackFontFile("ko");
}

void BM_TranslatePaperPage(benchmark::State& AState) {
  const std::string font = FontFile();
  if (font.empty()) {
    AState.SkipWithError("no Korean font");
    return;
  }
  test::TEchoGoogle google{[](const std::string& AText, const std::string&) {
    return test::HalfHangulTransform(AText);
  }};
  const std::string source = (std::filesystem::temp_directory_path() / "pdft_bench_paper.pdf").string();
  test::MakePaperPage().Save(source);
  TPdfPageFrame sourceFrame;
  sourceFrame.LoadFromFile(source);
  TEngineEndpoints endpoints;
  endpoints.Google = google.BaseUrl();
  size_t bytes = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    TPdfPageFrame target;
    target.Document().NewDocument();
    target.DocumentChanged();
    target.LoadFont(font);
    AState.ResumeTiming();

    TPageCreator creator(sourceFrame, target);
    creator.SetPageNumber(1);
    creator.SetLayoutMethod("RULE");
    creator.SetLanguagePair({"en", "ko"});
    creator.SetEndpoints(endpoints);
    if (!creator.Execute()) {
      AState.SkipWithError(creator.Message().c_str());
      break;
    }
    bytes = target.Document().SaveToBytes().size();
    benchmark::DoNotOptimize(bytes);
  }
  AState.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TranslatePaperPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
