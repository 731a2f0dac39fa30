// Cost of the layout detector: the letterbox of a letter page rendered at 96 pixels per
// inch, and one inference of a network of a real layout model's cost (random weights,
// generated at start) with 1 and 4 intra-op threads.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/layout/DocLayout.h"
#include "core/layout/OnnxModel.h"
#include "core/layout/YoloDetector.h"

using namespace pdft;

namespace {

// Set by main before any benchmark runs; Model() reads it when it first loads a session.
std::string GModelPath;

TOnnxRuntime& Runtime() {
  static TOnnxRuntime rt;
  return rt;
}

// One session per intra-op thread count, loaded from GModelPath on first request and kept for
// later calls. Benchmarks asking for 4 threads therefore share one loaded model.
TOnnxModel& Model(int AThreads) {
  static std::map<int, std::unique_ptr<TOnnxModel>> models;
  auto& m = models[AThreads];
  if (!m) m = std::make_unique<TOnnxModel>(&Runtime(), GModelPath, AThreads);
  return *m;
}

// A letter page at 96 pixels per inch with text-like grey stripes.
TBitmap LetterPage() {
  // Letter size at 96 pixels per inch: 8.5 x 96 = 816 wide, 11 x 96 = 1056 high.
  TBitmap page(816, 1056);
  // Each 20-pixel step draws a 10-row line and leaves 10 rows untouched. Across it, 7-pixel
  // columns run two dark, one white: x = 98 gives 14 % 3 = 2, dark; x = 105 gives 15 % 3 = 0,
  // white.
  for (int y = 100; y < 1000; y += 20)
    for (int x = 96; x < 720; ++x)
      for (int k = 0; k < 10; ++k) page.SetPixel(x, y + k, (x / 7) % 3 ? 0xFF202020 : 0xFFFFFFFF);
  return page;
}

void BM_BitmapToYoloInput(benchmark::State& AState) {
  const TBitmap page = LetterPage();
  TYoloDetector det(&Model(1), "images", "output0", 1024, 1024, TYoloOutputLayout::yolChannelsFirst);
  TOrtFloatArray input;
  float scale, padX, padY;
  for (auto _ : AState) {
    det.BitmapToYoloInput(page, input, scale, padX, padY);
    benchmark::DoNotOptimize(input.data());
  }
}
BENCHMARK(BM_BitmapToYoloInput)->Unit(benchmark::kMillisecond);

void BM_Inference(benchmark::State& AState) {
  const int threads = static_cast<int>(AState.range(0));
  TOnnxModel& model = Model(threads);
  // The element count must match the shape {1, 3, 1024, 1024} passed with it.
  const TOrtFloatArray input(3 * 1024 * 1024, 0.5f);
  model.RunFloat("images", input, {1, 3, 1024, 1024}, "output0");  // warm-up: first-run allocations
  for (auto _ : AState) benchmark::DoNotOptimize(model.RunFloat("images", input, {1, 3, 1024, 1024}, "output0"));
}
// Wall time, because work done on intra-op threads would be missing from the calling thread's CPU
// time.
BENCHMARK(BM_Inference)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyzeImageStream(benchmark::State& AState) {
  const TBitmap page = LetterPage();
  TOnnxModel& model = Model(static_cast<int>(AState.range(0)));
  // Untimed first call, so that loading and first-run costs stay out of the loop.
  AnalyzeImageStream(&model, page);
  for (auto _ : AState) benchmark::DoNotOptimize(AnalyzeImageStream(&model, page));
}
BENCHMARK(BM_AnalyzeImageStream)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The process id keeps simultaneous runs from overwriting each other's model.
  GModelPath = (std::filesystem::temp_directory_path() / ("pdft-bench-layout-" + std::to_string(getpid()) + ".onnx"))
                   .string();
  const std::string cmd =
      std::string("/usr/bin/python3 '") + PDFT_SOURCE_DIR + "/bench/layout_conv_model.py' '" + GModelPath + "'";
  if (std::system(cmd.c_str()) != 0) {
    fprintf(stderr, "could not generate the benchmark model\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removed only after the run, since sessions are loaded from this path during the benchmarks.
  std::filesystem::remove(GModelPath);
  return 0;
}
