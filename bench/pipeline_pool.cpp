// Throughput of the translation worker pool for network-bound jobs: each job's engine
// call blocks for a fixed time, as a request to a translation service does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "core/pipeline/TranslationWorkerPool.h"

using namespace pdft;

namespace {

class TSleepingEngine : public ITranslationEngine {
public:
  explicit TSleepingEngine(int AMicroseconds) : FMicroseconds(AMicroseconds) {}
  std::string Translate(const std::string& ASourceText, TTranslationOption) override {
    std::this_thread::sleep_for(std::chrono::microseconds(FMicroseconds));
    return ASourceText;
  }

private:
  int FMicroseconds;
};

// Args: workers, jobs, microseconds per engine call.
void BM_PoolPages(benchmark::State& AState) {
  const int workers = static_cast<int>(AState.range(0));
  const int jobs = static_cast<int>(AState.range(1));
  const int micros = static_cast<int>(AState.range(2));
  for (auto _ : AState) {
    TTranslationWorkerPool pool(workers, [micros] { return std::make_shared<TSleepingEngine>(micros); }, {});
    pool.Start();
    for (int i = 0; i < jobs; ++i) pool.Submit(i, i, "page text");
    int collected = 0;
    TTranslationResult result;
    while (collected < jobs) {
      if (pool.GetResult(result))
        ++collected;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  AState.SetItemsProcessed(AState.iterations() * jobs);
}

}  // namespace

BENCHMARK(BM_PoolPages)
    ->Args({1, 32, 2000})
    ->Args({4, 32, 2000})
    ->Args({16, 32, 2000})
    ->Args({32, 32, 2000})
    ->Args({4, 256, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
