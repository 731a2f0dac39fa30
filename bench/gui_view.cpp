// The page view and the main window with a long document: opening a 1,000-page file
// until its first page is painted, changing pages, scrolling a zoomed page, and the
// memory held after paging through the whole document. Runs offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/PdfFixture.h"
#include "app/UserDialogs.h"

namespace {

QTemporaryDir& Scratch() {
  static QTemporaryDir dir;
  return dir;
}

// A 1,000-page document with a few lines of text on every page, made once.
const QString& LongDocument() {
  static const QString path = [] {
    pdft::test::TPdfFixture f;
    for (int i = 1; i <= 1000; ++i)
      f.AddPage({"Page " + std::to_string(i) + " of the long document",
                 "The quick brown fox jumps over the lazy dog, again and again.",
                 "Every page carries a few lines so that its text layer is real."});
    const QString p = Scratch().filePath(QStringLiteral("long.pdf"));
    f.Save(p);
    return p;
  }();
  return path;
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<pdft::TfrmMain> MakeWindow() {
  pdft::TMainWindowOptions options;
  options.AppFolder = Scratch().path();
  options.CurrentFolder = Scratch().path();
  options.FirstShowActions = false;
  auto w = std::make_unique<pdft::TfrmMain>(options);
  w->resize(1126, 732);
  w->show();
  QCoreApplication::processEvents();
  return w;
}

// OpenPDF (both source views load the file) until the first page is on screen.
void BM_OpenLongDocumentUntilFirstPagePainted(benchmark::State& AState) {
  const QString file = LongDocument();
  auto w = MakeWindow();
  for (auto _ : AState) {
    w->OpenPDF(file);
    w->PdfViewC->viewport()->repaint();
    benchmark::DoNotOptimize(w->PdfViewC->RenderCount());
  }
  AState.counters["pages"] = w->PdfViewC->PageCount();
}
BENCHMARK(BM_OpenLongDocumentUntilFirstPagePainted)->Unit(benchmark::kMillisecond);

// One page forward in the window (the beside-translation view follows) and its paint.
void BM_PageChangeInWindow(benchmark::State& AState) {
  auto w = MakeWindow();
  w->OpenPDF(LongDocument());
  for (auto _ : AState) {
    if (w->PdfViewC->PageNumber() == w->PdfViewC->PageCount()) w->FirstPage();
    w->NextPage();
    w->PdfViewC->viewport()->repaint();
  }
}
BENCHMARK(BM_PageChangeInWindow)->Unit(benchmark::kMillisecond);

// Scrolling a page at 200 %: repaints come from the cached rendering.
void BM_ScrollZoomedPage(benchmark::State& AState) {
  pdft::TPdfControl view;
  view.resize(800, 600);
  view.show();
  QCoreApplication::processEvents();
  view.LoadFromFile(LongDocument());
  view.SetScaleMode(pdft::TPdfControlScaleMode::smZoom);
  view.SetZoomPercentage(200);
  view.viewport()->repaint();
  const int before = view.RenderCount();
  int step = 25;
  for (auto _ : AState) {
    if (!view.ScrollContent(0, step)) step = -step;
    view.viewport()->repaint();
  }
  AState.counters["renders"] = view.RenderCount() - before;
}
BENCHMARK(BM_ScrollZoomedPage)->Unit(benchmark::kMicrosecond);

// Paging through all 1,000 pages; the resident memory before and after.
void BM_PageThroughWholeDocument(benchmark::State& AState) {
  pdft::TPdfControl view;
  view.resize(800, 1000);
  view.show();
  QCoreApplication::processEvents();
  view.LoadFromFile(LongDocument());
  view.viewport()->repaint();
  // Resident memory with the first page shown, before any paging.
  const double before = ResidentMegabytes();
  double after = 0, peak = 0, at50 = 0;
  for (auto _ : AState) {
    view.SetPageIndex(0);
    for (int i = 1; i < view.PageCount(); ++i) {
      view.GotoNextPage();
      view.viewport()->repaint();
      if (i % 50 == 0) peak = std::max(peak, ResidentMegabytes());
      if (i == 50 && at50 == 0) at50 = ResidentMegabytes();
    }
    after = ResidentMegabytes();
  }
  AState.counters["rss_before_MB"] = before;
  AState.counters["rss_page50_MB"] = at50;
  AState.counters["rss_peak_MB"] = peak;
  AState.counters["rss_after_MB"] = after;
  AState.counters["cached_pages"] = view.CachedPageCount();
  AState.counters["renders"] = view.RenderCount();
}
BENCHMARK(BM_PageThroughWholeDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
    qputenv("XDG_CONFIG_HOME", Scratch().filePath(QStringLiteral("config")).toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
