// Long documents: peak memory, total time (save included) and output size of a whole
// document run against a local engine that answers at once (Google's wire format on the
// rule path, a Korean stand-in translation of about the real length).
//
// BM_GeneratedPaper/N: a generated paper of N pages (two columns, a figure picture of its
// own on every page, a logo picture shared by all pages, a vector chart, a ruled table, a
// display formula, and every 50th page a table turned by 90 degrees), N = 100, 300, 1000.
// BM_GeneratedPaperInMemory/N: the same, into a document saved at the end (the window's way).
// BM_PdfTeXManual: the pdfTeX manual the system carries under /usr/share/doc.
//
// Each run is made in a child process of its own (the engine in another), so its peak RSS
// is its own. Counters:
// peak_rss_mb (the child's), run_peak_rss_mb (the same before the save), pdf_peak_mb (the
// most the PDF library held at once), held_mb (what it holds when the last page is in),
// total_s (open, translate, save), save_s (the save, or completing the streamed file), src_kb, out_kb,
// out_minus_src_kb, pages. Set PDFT_BENCH_KEEP to a folder to keep the outputs there (to
// compare the page texts of two builds).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/common/AtomicFile.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfStreamWriter.h"
#include "core/pipeline/DocumentJob.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"
#include "support/PdfObjects.h"

namespace {

using namespace pdft;
namespace fs = std::filesystem;

// --- the generated paper ----------------------------------------------------------------

std::string Deflate(const std::string& AData) {
  uLongf len = compressBound(static_cast<uLong>(AData.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(AData.data()),
            static_cast<uLong>(AData.size()), 6);
  out.resize(len);
  return out;
}

std::string Escape(const std::string& S) { return test::TTestPdf::Escape(S); }

// The content of page APage (1-based): a two-column body with a figure picture, a chart,
// a table and a formula; every 50th page carries a turned table instead of the chart.
std::string PageContent(int APage) {
  std::ostringstream c;
  const double size = 9, leading = 11;
  auto text = [&](double x, double y, double fs, const std::string& s, const char* font) {
    c << "BT /" << font << " " << fs << " Tf " << x << " " << y << " Td (" << Escape(s) << ") Tj ET\n";
  };
  auto paragraph = [&](double x, double& y, int seed, int lines) {
    for (const std::string& l : test::FillerLines(seed, lines)) {
      text(x, y, size, l, "F1");
      y -= leading;
    }
    y -= 6;
  };
  // Running head with the shared logo, page number at the foot.
  c << "q 18 0 0 18 54 752 cm /Logo Do Q\n";
  text(80, 757, 8, "Layout Preserving Translation of Long Documents", "F3");
  text(300, 30, 9, std::to_string(APage), "F1");
  const double left = 54, right = 315;
  double y = 730;
  text(left, y, 10.5, std::to_string(APage) + " SECTION " + test::FillerWords(APage, 2), "F2");
  y -= 16;
  paragraph(left, y, APage * 11 + 1, 12);
  if (APage % 50 == 0) {
    // A wide table set sideways: rows run up the page.
    const double x0 = left + 20, y0 = y - 330;
    c << "q 0.6 w " << x0 << " " << y0 << " 200 320 re S Q\n";
    for (int r = 0; r < 14; ++r) {
      const double rx = x0 + 14 + r * 13.5;
      for (int col = 0; col < 6; ++col) {
        const std::string cell = col == 0 ? "Row " + std::to_string(r + 1) : std::to_string((APage * 7 + r * 13 + col * 31) % 997);
        c << "BT /F1 7.5 Tf 0 1 -1 0 " << rx << " " << y0 + 8 + col * 52 << " Tm (" << Escape(cell) << ") Tj ET\n";
      }
      if (r == 0) c << "q 0.4 w " << rx + 3 << " " << y0 << " m " << rx + 3 << " " << y0 + 320 << " l S Q\n";
    }
    y = y0 - 14;
    text(left, y, 8.5, "Table " + std::to_string(APage) + ": Measurements, set sideways.", "F1");
    y -= 18;
  } else {
    // Vector chart with a caption.
    const double fy = y - 100;
    c << "q 0.8 w " << left + 10 << " " << fy << " 220 92 re S Q\n";
    for (int i = 0; i < 6; ++i)
      c << "q " << 0.3 + i * 0.08 << " g " << left + 35 + i * 30 << " " << fy + 10 << " 18 " << 12 + ((APage + i) % 7) * 10
        << " re f Q\n";
    text(left + 150, fy + 82, 7, "pages/s", "F1");
    y = fy - 14;
    text(left, y, 8.5, "Figure " + std::to_string(APage) + ": Throughput of the stages.", "F1");
    y -= 20;
  }
  paragraph(left, y, APage * 11 + 2, std::max(3, static_cast<int>((y - 60) / leading) - 2));

  y = 730;
  paragraph(right, y, APage * 11 + 3, 10);
  c << "q 160 0 0 96 " << right + 40 << " " << y - 100 << " cm /Fig Do Q\n";
  y -= 114;
  text(right, y, 8.5, "Figure " + std::to_string(APage) + "b: A rendered page.", "F1");
  y -= 22;
  // Ruled table.
  text(right, y, 8.5, "Table " + std::to_string(APage) + "b: Speed of the stages.", "F1");
  y -= 8;
  const double top = y;
  c << "q 0.8 w " << right << " " << top << " m " << right + 240 << " " << top << " l S Q\n";
  for (int r = 0; r < 5; ++r) {
    const double ry = top - 12 - r * 13;
    for (int col = 0; col < 3; ++col) {
      const std::string cell = r == 0 ? (col == 0 ? "Stage" : col == 1 ? "Time" : "Share")
                                      : (col == 0 ? test::FillerWords(APage + r, 1) : std::to_string((APage * 3 + r * 17 + col) % 90) + (col == 1 ? " ms" : ""));
      text(right + 6 + col * 80, ry, 8, cell, r == 0 ? "F2" : "F1");
    }
  }
  const double bottom = top - 12 - 4 * 13 - 5;
  c << "q 0.8 w " << right << " " << bottom << " m " << right + 240 << " " << bottom << " l S Q\n";
  y = bottom - 26;
  // A display formula: italic letters, a fraction bar, a number.
  text(right + 60, y + 7, 9, "a + b", "F3");
  c << "q 0.5 w " << right + 58 << " " << y + 4 << " m " << right + 88 << " " << y + 4 << " l S Q\n";
  text(right + 64, y - 6, 9, "2c", "F3");
  text(right + 40, y, 9, "x =", "F3");
  text(right + 100, y, 9, "+ e^(i pi)", "F3");
  text(right + 215, y, 9, "(" + std::to_string(APage) + ")", "F1");
  y -= 24;
  paragraph(right, y, APage * 11 + 4, std::max(3, static_cast<int>((y - 60) / leading) - 2));
  return c.str();
}

// A picture of 96 x 64 RGB pixels, different on every page.
std::string FigurePixels(int APage) {
  std::string p;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      p += static_cast<char>((x * 3 + APage * 7) & 0xFF);
      p += static_cast<char>((y * 4 + APage * 3) & 0xFF);
      p += static_cast<char>(((x / 12 + y / 8 + APage) % 2) ? 210 : 50);
    }
  return p;
}

void WriteGeneratedPaper(const std::string& AFile, int APages) {
  std::vector<std::string> objects;  // object i + 1
  // 1 catalog, 2 pages, 3-5 fonts, 6 logo; then per page: page, content, figure.
  const int first = 7;
  std::string kids;
  for (int i = 0; i < APages; ++i) kids += std::to_string(first + 3 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>");
  std::string logo;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) logo += static_cast<char>(((x - 16) * (x - 16) + (y - 16) * (y - 16) < 200) ? 30 : 230);
  const std::string logoZ = Deflate(logo);
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                    std::to_string(logoZ.size()) + " >>\nstream\n" + logoZ + "\nendstream");
  for (int i = 0; i < APages; ++i) {
    const int pageNum = first + 3 * i;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 "
                      "0 R /F3 5 0 R >> /XObject << /Logo 6 0 R /Fig " +
                      std::to_string(pageNum + 2) + " 0 R >> >> /Contents " + std::to_string(pageNum + 1) + " 0 R >>");
    const std::string content = Deflate(PageContent(i + 1));
    objects.push_back("<< /Filter /FlateDecode /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    const std::string fig = Deflate(FigurePixels(i + 1));
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 96 /Height 64 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                      std::to_string(fig.size()) + " >>\nstream\n" + fig + "\nendstream");
  }
  std::string out = test::JoinPdfObjects(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  std::ofstream(AFile, std::ios::binary) << out;
}

// Written by a child process: the memory the writing takes is never part of the bench
// process, whose pages the runs' children (forked from it) would count as theirs.
void WriteGeneratedPaperApart(const std::string& AFile, int APages) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    WriteGeneratedPaper(AFile, APages);
    ::_exit(0);
  }
  ::waitpid(pid, nullptr, 0);
}

// --- one run in a child process ---------------------------------------------------------

struct TRunFigures {
  bool Ok = false;
  int Pages = 0;
  double PeakRssMb = 0;
  double TotalS = 0;
  double SaveS = 0;
  double SourceKb = 0;
  double OutputKb = 0;
  double PdfPeakMb = 0;   // the most the PDF library held at once
  double RunPeakMb = 0;   // peak RSS when the last page was appended (before the save)
  double HeldMb = 0;      // what the PDF library holds then (the translation, the source)
};

double PeakRssMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The engine runs in a process of its own, so its threads' memory is not the run's.
class TEngineProcess {
public:
  TEngineProcess() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(fds[0]);
      test::TLocalServer server;
      server.Server().new_task_queue = [] { return new httplib::ThreadPool(16); };
      server.Get("/translate_a/single", [](const httplib::Request& Req, httplib::Response& Res) {
        const std::string t = test::HalfHangulTransform(Req.get_param_value("q"));
        nlohmann::json sentences = nlohmann::json::array({nlohmann::json::array({t, "", nullptr, nullptr, 10})});
        Res.set_content(nlohmann::json::array({sentences, nullptr, "en"}).dump(), "application/json");
      });
      server.Start();
      const std::string url = server.BaseUrl();
      [[maybe_unused]] ssize_t n = ::write(fds[1], url.c_str(), url.size() + 1);
      ::close(fds[1]);
      for (;;) ::pause();  // until the bench ends it
    }
    ::close(fds[1]);
    char buf[256] = {0};
    size_t got = 0;
    while (got < sizeof buf - 1) {
      const ssize_t n = ::read(fds[0], buf + got, sizeof buf - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (std::memchr(buf, 0, got)) break;
    }
    ::close(fds[0]);
    FUrl = buf;
  }
  ~TEngineProcess() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  const std::string& BaseUrl() const { return FUrl; }

private:
  pid_t FPid = -1;
  std::string FUrl;
};

// AStreamed: as the command line does it, every finished page written to the output at
// once (TPdfStreamWriter); otherwise as the window does, into a document saved at the end.
TRunFigures TranslateHere(const std::string& AFile, int AK, const std::string& AEngine, const std::string& AOutput,
                          bool AStreamed) {
  using clock = std::chrono::steady_clock;
  TRunFigures f;
  const auto start = clock::now();
  TPdfDocument source, target;
  source.LoadFromFile(AFile);
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  s.Option.LanguagePair = TLanguagePair{"en", "ko"};
  s.Option.Endpoints = test::AllEndpointsAt(AEngine);
  s.Option.Endpoints.Cache = false;
  s.Option.Endpoints.BlockRequests = AK;
  s.FontFile = FindFallbackFontFile("ko");
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  TDocumentJobSummary summary;
  std::vector<int> pages;
  const auto ran = [&] {
    for (const TPageTranslationReport& r : summary.Reports)
      if (!r.Composed) std::fprintf(stderr, "page %d: %s\n", r.PageNumber, r.PageMessage.c_str());
    for (const TPageTranslationReport& r : summary.Reports)
      if (r.Composed) pages.push_back(r.PageNumber - 1);
    f.RunPeakMb = PeakRssMb();
    f.HeldMb = PdfMemoryInUse() / 1048576.0;
  };
  auto saveStart = clock::now();
  if (AStreamed) {
    WriteFileAtomically(AOutput, [&](int AFd) {
      TPdfStreamWriter writer(AFd, AOutput);
      TDocumentTranslationJob job(source, writer);
      job.SetRange(1, source.PageCount());
      job.SetConcurrency(AK);
      job.SetSettings(s);
      summary = job.Run();
      ran();
      saveStart = clock::now();
      FinishStreamedTranslation(source, writer, pages);
    });
  } else {
    TDocumentTranslationJob job(source, target);
    job.SetRange(1, source.PageCount());
    job.SetConcurrency(AK);
    job.SetSettings(s);
    summary = job.Run();
    ran();
    saveStart = clock::now();
    SaveTranslatedDocument(source, target, pages, TDualLayout::dlTranslationOnly, AOutput);
  }
  const auto end = clock::now();
  f.Ok = summary.PagesAppended == source.PageCount();
  f.Pages = summary.PagesAppended;
  f.PeakRssMb = PeakRssMb();
  f.PdfPeakMb = PdfMemoryPeak() / 1048576.0;
  f.TotalS = std::chrono::duration<double>(end - start).count();
  f.SaveS = std::chrono::duration<double>(end - saveStart).count();
  f.SourceKb = fs::file_size(AFile) / 1024.0;
  f.OutputKb = fs::file_size(AOutput) / 1024.0;
  return f;
}

TRunFigures TranslateInChild(const std::string& AFile, int AK, const std::string& AName, bool AStreamed = true) {
  const char* keep = std::getenv("PDFT_BENCH_KEEP");
  const std::string output = keep && *keep ? (fs::path(keep) / (AName + ".pdf")).string()
                                           : (fs::temp_directory_path() / ("pdft_bench_mem_out_" + AName + ".pdf")).string();
  TEngineProcess engine;
  if (engine.BaseUrl().empty()) return {};
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    TRunFigures f;
    try {
      f = TranslateHere(AFile, AK, engine.BaseUrl(), output, AStreamed);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", AName.c_str(), e.what());
      f.Ok = false;
    }
    [[maybe_unused]] ssize_t n = ::write(fds[1], &f, sizeof f);
    ::_exit(0);
  }
  ::close(fds[1]);
  TRunFigures f;
  if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!keep || !*keep) fs::remove(output);
  return f;
}

void Report(benchmark::State& AState, const TRunFigures& f) {
  if (!f.Ok) AState.SkipWithError("pages missing or the run failed");
  AState.counters["pages"] = f.Pages;
  AState.counters["peak_rss_mb"] = f.PeakRssMb;
  AState.counters["run_peak_rss_mb"] = f.RunPeakMb;
  AState.counters["pdf_peak_mb"] = f.PdfPeakMb;
  AState.counters["held_mb"] = f.HeldMb;
  AState.counters["total_s"] = f.TotalS;
  AState.counters["save_s"] = f.SaveS;
  AState.counters["src_kb"] = f.SourceKb;
  AState.counters["out_kb"] = f.OutputKb;
  AState.counters["out_minus_src_kb"] = f.OutputKb - f.SourceKb;
}

void BM_GeneratedPaper(benchmark::State& AState) {
  const int pages = static_cast<int>(AState.range(0));
  const std::string file = (fs::temp_directory_path() / ("pdft_bench_mem_" + std::to_string(pages) + ".pdf")).string();
  WriteGeneratedPaperApart(file, pages);
  TRunFigures f;
  for (auto _ : AState) f = TranslateInChild(file, 4, "generated_" + std::to_string(pages));
  Report(AState, f);
  fs::remove(file);
}

// The same paper translated into a document saved at the end (the window's way).
void BM_GeneratedPaperInMemory(benchmark::State& AState) {
  const int pages = static_cast<int>(AState.range(0));
  const std::string file = (fs::temp_directory_path() / ("pdft_bench_mem_" + std::to_string(pages) + ".pdf")).string();
  WriteGeneratedPaperApart(file, pages);
  TRunFigures f;
  for (auto _ : AState) f = TranslateInChild(file, 4, "generated_in_memory_" + std::to_string(pages), false);
  Report(AState, f);
  fs::remove(file);
}

void BM_PdfTeXManual(benchmark::State& AState) {
  const std::string file = "/usr/share/doc/texlive-doc/pdftex/manual/pdftex-a.pdf";
  if (!fs::exists(file)) {
    AState.SkipWithError("no pdfTeX manual installed");
    return;
  }
  TRunFigures f;
  for (auto _ : AState) f = TranslateInChild(file, 4, "pdftex-a");
  Report(AState, f);
}

BENCHMARK(BM_GeneratedPaper)->Arg(100)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_GeneratedPaperInMemory)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PdfTeXManual)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
