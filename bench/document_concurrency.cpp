// Document translation with K pages in flight against an engine that waits L ms before
// each reply: wall time for K = 1, 4, 8 against N*L/K (counter "ideal_s"), for the batch
// engine (ChatGPT, one request per page, L = 500 ms) and a per-block engine (Google on the
// rule path, one request per block, up to K blocks of a page at once; L = 100 ms so that
// K = 1 stays within minutes).
// BM_SecondRunFromCache: 100 pages, no two alike, translated once, then again from the
// cache (the time is that of the second run); BM_HundredPagesAtK8 reports the process's peak RSS.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/engines/TranslationCache.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/DocumentJob.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"

namespace {

using namespace pdft;
namespace fs = std::filesystem;

// Answers the chat and the Google wire formats after a fixed wait.
class TWaitingServer {
public:
  explicit TWaitingServer(int AWaitMs) : FWaitMs(AWaitMs) {
    FServer.Server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    FServer.Post("/v1/chat/completions", [this](const httplib::Request& Req, httplib::Response& Res) {
      Wait();
      const auto body = nlohmann::json::parse(Req.body);
      const std::string t = test::FakeHangulTransform(body["messages"].back()["content"].get<std::string>());
      Res.set_content(nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", t}}}}}}}.dump(),
                      "application/json");
    });
    FServer.Get("/translate_a/single", [this](const httplib::Request& Req, httplib::Response& Res) {
      Wait();
      const std::string t = test::FakeHangulTransform(Req.get_param_value("q"));
      nlohmann::json sentences = nlohmann::json::array({nlohmann::json::array({t, "", nullptr, nullptr, 10})});
      Res.set_content(nlohmann::json::array({sentences, nullptr, "en"}).dump(), "application/json");
    });
    FServer.Start();
  }
  TEngineEndpoints Endpoints() const { return test::AllEndpointsAt(FServer.BaseUrl()); }
  int Requests() const { return FRequests; }

private:
  void Wait() {
    ++FRequests;
    std::this_thread::sleep_for(std::chrono::milliseconds(FWaitMs));
  }
  int FWaitMs;
  std::atomic<int> FRequests{0};
  test::TLocalServer FServer;
};

std::string PaperFile(int APages) {
  test::TTestPdf pdf = test::MakePaperPage();
  pdf.SetPageCount(APages);
  const std::string file =
      (fs::temp_directory_path() / ("pdft_bench_doc_" + std::to_string(APages) + ".pdf")).string();
  pdf.Save(file);
  return file;
}

// APages paper pages, each with a heading of its own, so that no two pages send the same text.
std::string DistinctPaperFile(int APages) {
  TPdfDocument doc;
  doc.NewDocument();
  for (int i = 1; i <= APages; ++i) {
    test::TTestPdf pdf = test::MakePaperPage();
    pdf.Text(72, 770, 12, "Chapter " + std::to_string(i) + " of the benchmark paper");
    const std::string bytes = pdf.Build();
    TPdfDocument page;
    page.LoadFromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    doc.ImportPagesByIndex(page, {0});
  }
  const std::string file =
      (fs::temp_directory_path() / ("pdft_bench_distinct_" + std::to_string(APages) + ".pdf")).string();
  doc.SaveToFile(file);
  return file;
}

TDocumentJobSummary Translate(const std::string& AFile, int APages, int AK, bool APerBlock, const TWaitingServer& AServer,
                              bool ACache) {
  TPdfDocument source, target;
  source.LoadFromFile(AFile);
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = APerBlock ? TTranslationEngine::teGoogle : TTranslationEngine::teOpenAI;
  s.Option.EngineInfo.APIKey = "key";
  s.Option.EngineInfo.Model = "m";
  s.Option.LanguagePair = APerBlock ? TLanguagePair{"en", "ko"} : TLanguagePair{"English", "Korean"};
  s.Option.Endpoints = AServer.Endpoints();
  s.Option.Endpoints.Cache = ACache;
  s.Option.Endpoints.BlockRequests = AK;  // as the command-line tool sets it
  s.FontFile = FindFallbackFontFile("ko");
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  TDocumentTranslationJob job(source, target);
  job.SetRange(1, APages);
  job.SetConcurrency(AK);
  job.SetSettings(s);
  return job.Run();
}

// Args: engine (0 batch, 1 per block), K.
void BM_TwelvePages(benchmark::State& AState) {
  const bool perBlock = AState.range(0) == 1;
  const int k = static_cast<int>(AState.range(1));
  const int waitMs = perBlock ? 100 : 500;
  const std::string file = PaperFile(12);
  int requests = 0;
  for (auto _ : AState) {
    TWaitingServer server(waitMs);
    const TDocumentJobSummary summary = Translate(file, 12, k, perBlock, server, false);
    if (summary.PagesAppended != 12) AState.SkipWithError("pages missing");
    requests = server.Requests();
  }
  AState.counters["requests"] = requests;
  // Sequential time N*L per request chain, divided by K.
  AState.counters["ideal_s"] = requests * waitMs / 1000.0 / k;
}

void BM_SecondRunFromCache(benchmark::State& AState) {
  const fs::path dir = fs::temp_directory_path() / "pdft_bench_cache";
  fs::remove_all(dir);
  TTranslationCache::Instance().Reopen(dir / "translations.sqlite");
  const std::string file = DistinctPaperFile(100);
  TWaitingServer server(0);
  Translate(file, 100, 8, false, server, true);
  const int first = server.Requests();
  for (auto _ : AState) Translate(file, 100, 8, false, server, true);
  AState.counters["first_run_requests"] = first;
  AState.counters["second_run_requests"] = server.Requests() - first;
  fs::remove_all(dir);
}

void BM_HundredPagesAtK8(benchmark::State& AState) {
  const std::string file = PaperFile(100);
  for (auto _ : AState) {
    TWaitingServer server(20);
    Translate(file, 100, 8, false, server, false);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  AState.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
}

BENCHMARK(BM_TwelvePages)
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SecondRunFromCache)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HundredPagesAtK8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
