// Page recognition: one dense A4 page of English text (the test's scanned page, filled to
// 40 lines) recognised from the page view's rendering at 100 % (96 pixels per inch) and at
// 300 DPI, with one engine, and with four engines on four threads at once (one page each).

#include <benchmark/benchmark.h>

#include <thread>

#include "core/ocr/OcrPaths.h"
#include "core/ocr/TesseractOCR.h"
#include "ocr/OcrFixture.h"

namespace {

using namespace pdft;

const test::TScannedPage& DensePage() {
  static const test::TScannedPage page = [] {
    std::vector<test::TScanLine> lines;
    double y = 740;
    for (int i = 0; i < 40; ++i) {
      lines.push_back({60, y, 11, test::EnglishLines()[i % test::EnglishLines().size()].Text});
      y -= 16.5;
    }
    return test::MakeScannedPage(lines, test::EnglishFont);
  }();
  return page;
}

TBitmap PageAt(int ADpi) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(DensePage().Pdf);
  frame.DocumentChanged();
  frame.SetPageNumber(1);
  const int w = static_cast<int>(612.0 * ADpi / 72 + 0.5), h = static_cast<int>(792.0 * ADpi / 72 + 0.5);
  return frame.RenderPage(0, 0, w, h);
}

void Recognise(TTesseractOCR5& AEngine, const TBitmap& APage, int ADpi) {
  AEngine.SetImage(APage);
  AEngine.SetSourceResolution(ADpi);
  AEngine.SetPageSegMode(PSM_AUTO);
  AEngine.Recognize(false, true);
}

void BM_OcrPage(benchmark::State& AState) {
  const int dpi = static_cast<int>(AState.range(0));
  const int engines = static_cast<int>(AState.range(1));
  const TBitmap page = PageAt(dpi);
  std::vector<std::unique_ptr<TTesseractOCR5>> pool;
  for (int i = 0; i < engines; ++i) {
    pool.push_back(std::make_unique<TTesseractOCR5>(""));
    pool.back()->Initialize(FindTessdataDir({}, "eng"), "eng");
  }
  double cer = 0;
  for (auto _ : AState) {
    std::vector<std::thread> threads;
    for (int i = 0; i < engines; ++i) threads.emplace_back([&, i] { Recognise(*pool[i], page, dpi); });
    for (auto& t : threads) t.join();
    cer = test::CharacterErrorRate(DensePage().Text, pool[0]->UTF8Text());
  }
  AState.counters["pages_per_s"] = benchmark::Counter(engines, benchmark::Counter::kIsIterationInvariantRate);
  AState.counters["cer"] = cer;
}
BENCHMARK(BM_OcrPage)->Args({96, 1})->Args({300, 1})->Args({96, 4})->Args({300, 4})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
