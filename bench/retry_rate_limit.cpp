// A 7-page paper translated against a server that answers every second request with
// 429 and "Retry-After: 1" (retries on, the program's own waits): how long the run takes,
// and that nothing is lost. Arg 0: the batch engine (one request per page); arg 1: a
// per-block engine (Google on the rule path, one request per block).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/FaultyServer.h"

namespace {

using namespace pdft;

void BM_SevenPagesUnderRateLimit(benchmark::State& AState) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) {
    AState.SkipWithError("no Korean font");
    return;
  }
  const bool perBlock = AState.range(0) == 1;
  test::TTestPdf pdf = test::MakePaperPage();
  pdf.SetPageCount(7);
  const std::string source = (std::filesystem::temp_directory_path() / "pdft_bench_ratelimit.pdf").string();
  pdf.Save(source);
  int requests = 0, retries = 0, kept = 0, blocks = 0;
  for (auto _ : AState) {
    test::TFaultyServer server([](int n) { return n % 2 ? test::TFault::RateLimit : test::TFault::None; });
    TEngineEndpoints hosts = server.Endpoints();
    hosts.Retry = {2, 60000};
    TPdfPageFrame sourceFrame;
    sourceFrame.LoadFromFile(source);
    TPdfPageFrame target;
    target.Document().NewDocument();
    target.DocumentChanged();
    target.LoadFont(font);
    requests = retries = kept = blocks = 0;
    for (int page = 1; page <= 7; ++page) {
      TPageCreator creator(sourceFrame, target);
      creator.SetPageNumber(page);
      creator.SetLayoutMethod("RULE");
      TEngineInfo info;
      info.APIKey = "key";
      info.Model = "m";
      creator.SetEngineInfo(info);
      creator.SetTranslationEngine(perBlock ? TTranslationEngine::teGoogle : TTranslationEngine::teOpenAI);
      creator.SetLanguagePair(perBlock ? TLanguagePair{"en", "ko"} : TLanguagePair{"English", "Korean"});
      creator.SetEndpoints(hosts);
      creator.Execute();
      requests += creator.Report().Requests;
      retries += creator.Report().Retries;
      kept += creator.Report().BlocksKeptSource;
      blocks += creator.Report().BlocksFound;
    }
  }
  AState.counters["requests"] = requests;
  AState.counters["retries"] = retries;
  AState.counters["blocks"] = blocks;
  AState.counters["kept_source"] = kept;
}

BENCHMARK(BM_SevenPagesUnderRateLimit)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
