// Writing a dense translated page (wrapped Hangul and Latin paragraphs in blocks) and
// saving the document with its font subset.

#include <benchmark/benchmark.h>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"

namespace {

using namespace pdft;

// Hangul followed by Latin, so one string exercises both scripts; the trailing space separates the
// copies when WriteDensePage joins two.
const char* Paragraph =
    "번역된 페이지는 원래 페이지의 배치를 그대로 유지하며, 각 블록의 사각형 안에 맞는 가장 큰 글꼴 "
    "크기로 텍스트가 기록된다. The layout of the source page is kept (figures, tables, formulas). ";

TFontInfo Info() {
  TFontInfo info;
  info.FontSize = 10;
  info.FillA = info.StrokeA = 255;
  return info;
}

// Starts from a new document on each call, so a reused frame doesn't pile up pages between
// iterations.
void WriteDensePage(TPdfPageFrame& AFrame) {
  AFrame.Document().NewDocument();
  AFrame.Document().NewPage(595, 842);
  // The document was replaced through Document(), so the frame is notified before text is added.
  AFrame.DocumentChanged();
  // 16 blocks of two paragraphs each, 4 x 4 over the page.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 2; ++col) {
      // Columns start at x = 40 and 305; tops run from 800 down to 135 (row 7), whose box ends at
      // 47. Boxes are 250 by 88, leaving gaps of 15 and 7 points.
      double left = 40 + col * 265, top = 800 - row * 95;
      AFrame.AddTextInRect(Info(), TPdfRect{left, top, left + 250, top - 88}, std::string(Paragraph) + Paragraph);
    }
}

void BM_WriteDensePage(benchmark::State& AState) {
  TPdfPageFrame frame;
  // Font loading stays outside the timed loop.
  frame.LoadFont(FindFallbackFontFile("ko"));
  for (auto _ : AState) {
    WriteDensePage(frame);
    benchmark::DoNotOptimize(frame.GetObjectCount());
  }
}
BENCHMARK(BM_WriteDensePage)->Unit(benchmark::kMillisecond);

void BM_WriteAndSaveDensePage(benchmark::State& AState) {
  TPdfPageFrame frame;
  frame.LoadFont(FindFallbackFontFile("ko"));
  size_t bytes = 0;
  for (auto _ : AState) {
    WriteDensePage(frame);
    // Serialising is timed along with writing; the counter keeps the last iteration's size.
    bytes = frame.Document().SaveToBytes().size();
  }
  AState.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteAndSaveDensePage)->Unit(benchmark::kMillisecond);

// Loading the saved dense page and reading its objects (about 130 text lines).
void BM_LoadAndReadObjects(benchmark::State& AState) {
  TPdfPageFrame writer;
  writer.LoadFont(FindFallbackFontFile("ko"));
  WriteDensePage(writer);
  std::vector<uint8_t> bytes = writer.Document().SaveToBytes();
  int count = 0;
  for (auto _ : AState) {
    // A fresh frame per iteration puts its construction and destruction in the measured time.
    TPdfPageFrame frame;
    frame.Document().LoadFromBytes(bytes);
    frame.DocumentChanged();
    count = frame.GetObjectCount();
  }
  AState.counters["objects"] = count;
}
BENCHMARK(BM_LoadAndReadObjects)->Unit(benchmark::kMillisecond);

void BM_MeasureText(benchmark::State& AState) {
  auto font = TPdfFont::LoadFromFile(FindFallbackFontFile("ko"));
  // Building the view scans for the terminator, so that small cost is timed too.
  for (auto _ : AState) benchmark::DoNotOptimize(font->TextWidth(std::string_view(Paragraph), 10));
}
BENCHMARK(BM_MeasureText);

}  // namespace

BENCHMARK_MAIN();
