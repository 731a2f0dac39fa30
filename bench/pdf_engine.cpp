// Benchmarks of the PDF engine: load plus render of a text page at 96 and 300 DPI,
// building a page's text layer (alone, and with the page's objects), and a search across a
// whole document.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfSampleBuilder.h"

using namespace pdft;

namespace {

// A full A4 page of body text: a heading and 56 lines of 10-point Times.
std::vector<uint8_t> TextDocument(int APages) {
  static const char* words[] = {"translation", "layout", "the", "page", "keeps", "every", "block", "of",
                                "text", "with", "its", "own", "font", "size", "and", "position"};
  TPdfSampleBuilder b;
  unsigned seed = 7;
  for (int p = 0; p < APages; ++p) {
    TPdfSamplePage page;
    page.Width = 595;
    page.Height = 842;
    page.Texts.push_back({56, 790, 18, "Chapter " + std::to_string(p + 1), "Helvetica-Bold"});
    for (int l = 0; l < 56; ++l) {
      std::string line;
      while (line.size() < 95) {
        seed = seed * 1103515245u + 12345u;
        line += std::string(words[(seed >> 16) % 16]) + " ";
      }
      page.Texts.push_back({56, 760 - 12.5 * l, 10, line, "Times-Roman"});
    }
    b.Pages.push_back(page);
  }
  return b.Build();
}

const std::vector<uint8_t>& OnePage() {
  static const std::vector<uint8_t> bytes = TextDocument(1);
  return bytes;
}

void LoadAndRender(benchmark::State& AState, int ADpi) {
  int w = static_cast<int>(std::lround(595 * ADpi / 72.0)), h = static_cast<int>(std::lround(842 * ADpi / 72.0));
  TBitmap bmp(w, h);
  for (auto _ : AState) {
    TPdfDocument doc;
    doc.LoadFromBytes(OnePage());
    doc.Pages(0).Draw(bmp, 0, 0, w, h);
    benchmark::DoNotOptimize(bmp.Bits());
  }
  AState.counters["pixels"] = static_cast<double>(w) * h;
}

void RenderWarm(benchmark::State& AState, int ADpi) {
  int w = static_cast<int>(std::lround(595 * ADpi / 72.0)), h = static_cast<int>(std::lround(842 * ADpi / 72.0));
  TBitmap bmp(w, h);
  TPdfDocument doc;
  doc.LoadFromBytes(OnePage());
  doc.Pages(0).Draw(bmp, 0, 0, w, h);
  for (auto _ : AState) {
    doc.Pages(0).Draw(bmp, 0, 0, w, h);
    benchmark::DoNotOptimize(bmp.Bits());
  }
}

void BM_LoadAndRender96(benchmark::State& s) { LoadAndRender(s, 96); }
void BM_LoadAndRender300(benchmark::State& s) { LoadAndRender(s, 300); }
void BM_RenderWarm96(benchmark::State& s) { RenderWarm(s, 96); }
void BM_RenderWarm300(benchmark::State& s) { RenderWarm(s, 300); }

void BM_TextLayer(benchmark::State& AState) {
  TPdfDocument doc;
  doc.LoadFromBytes(OnePage());
  TPdfPage& page = doc.Pages(0);
  int chars = 0;
  for (auto _ : AState) {
    page.ApplyChanges();  // drops the cached text layer
    chars = page.CharCount();
    benchmark::DoNotOptimize(chars);
  }
  AState.counters["chars"] = chars;
}

void BM_SearchDocument(benchmark::State& AState) {
  static const std::vector<uint8_t> bytes = TextDocument(20);
  TPdfDocument doc;
  doc.LoadFromBytes(bytes);
  int hits = 0;
  for (auto _ : AState) {
    hits = 0;
    for (int i = 0; i < doc.PageCount(); ++i) {
      TPdfPage& page = doc.Pages(i);
      page.Close();  // every iteration builds the text layers again
      if (!page.BeginFind("the page", false, true)) continue;
      int at, n;
      while (page.FindNext(at, n)) ++hits;
      page.EndFind();
    }
    benchmark::DoNotOptimize(hits);
  }
  AState.counters["pages"] = doc.PageCount();
  AState.counters["hits"] = hits;
}

// A page's text layer and its objects, as a document run reads them: each on its own
// (arg 0) or both from one pass over the content (arg 1). The pages of the pdfTeX manual
// on the e-TeX extensions when installed, else 20 generated text pages; every page is
// closed after its turn, so each iteration reads all contents again.
void BM_TextAndObjects(benchmark::State& AState) {
  static const std::vector<uint8_t> generated = TextDocument(20);
  const char* manual = "/usr/share/doc/texlive-doc/etex/base/etex_man.pdf";
  TPdfDocument doc;
  if (std::ifstream(manual).good()) doc.LoadFromFile(manual);
  else doc.LoadFromBytes(generated);
  doc.SetReadObjectsWithText(AState.range(0) != 0);
  size_t objects = 0;
  for (auto _ : AState) {
    objects = 0;
    for (int i = 0; i < doc.PageCount(); ++i) {
      TPdfPage& page = doc.Pages(i);
      benchmark::DoNotOptimize(page.CharCount());
      objects += ReadPageObjects(page).size();
      page.Close();
    }
  }
  AState.counters["pages"] = doc.PageCount();
  AState.counters["objects"] = static_cast<double>(objects);
  AState.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(doc.PageCount()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TextAndObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndRender96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndRender300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWarm96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWarm300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDocument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
