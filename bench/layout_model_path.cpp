// The model path with a stand-in of the document layout model's size and cost, generated
// at start by layout_standin_model.py (random weights, about 18.5 M parameters and
// 150 GFLOPs at 1024 x 1024, the real model's input and output names and shapes):
// - BM_Inference/threads: one model call as the page pipeline makes it (letterbox
//   included), with 1 and 4 intra-op threads.
// - BM_SessionMemory/arena/pattern/runs_at_once/bound/return: a fresh process loads the
//   model with 4 threads and the given memory arena and memory pattern options, and
//   `runs_at_once` threads call it three times each, through the model's bound of `bound`
//   runs at a time (0: none), with or without handing freed memory back to the system
//   (TOnnxModelOptions::ReturnFreedMemory); counters: the process's peak RSS and wall time
//   per inference. The first row is the library's defaults, the last the program's.
// - BM_TranslateLayoutAI/jobs: the command-line `translate --layout ai` on pdfTeX manuals
//   against a local engine that answers at once, with the settings' "LayoutThreads" = 4;
//   counters: ms per page (the whole run less a one-page run, over the further pages) and
//   the process's peak RSS.
// - BM_ModelInput/direct/zoom: the page handed to the model drawn at the model's input
//   size (direct = 1) or drawn at 96 pixels per inch times the view's zoom and scaled by
//   the letterbox (0), on the same manual pages; counters: ms per page and, for the direct drawing, the mean and the
//   largest absolute difference of its input tensor from the scaled one's at 100 %, and for the
//   stand-in's regions found both ways the largest shift of a box edge in view pixels and
//   the number of regions whose text differs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/layout/DocLayout.h"
#include "core/layout/OnnxModel.h"
#include "core/layout/YoloDetector.h"
#include "core/pipeline/LayoutModelPage.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/Translator.h"
#include "support/LocalServer.h"

using namespace pdft;
namespace fs = std::filesystem;

namespace {

fs::path GDir;
std::string GModelPath;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point AFrom) { return std::chrono::duration<double>(TClock::now() - AFrom).count(); }

// pdfTeX manuals of the TeX Live documentation, where installed.
std::vector<std::string> Manuals() {
  std::vector<std::string> out;
  for (const char* f : {"/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf",
                        "/usr/share/doc/texlive-doc/latex/ifplatform/ifplatform.pdf"})
    if (fs::exists(f)) out.push_back(f);
  return out;
}

// Runs AWork in a child process and returns the doubles it reports and the child's peak
// RSS in MiB (last element). The model is never loaded in the benchmark's own process,
// so every measurement starts from a clean process.
template <typename TWork>
std::vector<double> InChild(size_t ACount, TWork&& AWork) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<double> values = AWork();
    values.resize(ACount);
    const ssize_t n = ::write(fds[1], values.data(), ACount * sizeof(double));
    ::_exit(n == static_cast<ssize_t>(ACount * sizeof(double)) ? 0 : 1);
  }
  ::close(fds[1]);
  std::vector<double> values(ACount);
  const ssize_t n = ::read(fds[0], values.data(), ACount * sizeof(double));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (n != static_cast<ssize_t>(ACount * sizeof(double)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  values.push_back(usage.ru_maxrss / 1024.0);
  return values;
}

TBitmap LetterPage() {
  TBitmap page(816, 1056);
  for (int y = 100; y < 1000; y += 20)
    for (int x = 96; x < 720; ++x)
      for (int k = 0; k < 10; ++k) page.SetPixel(x, y + k, (x / 7) % 3 ? 0xFF202020 : 0xFFFFFFFF);
  return page;
}

void BM_Inference(benchmark::State& AState) {
  const int threads = static_cast<int>(AState.range(0));
  std::vector<double> r;
  for (auto _ : AState)
    r = InChild(1, [&] {
      TOnnxRuntime runtime;
      TOnnxModelOptions o;
      o.IntraOpThreads = threads;
      TOnnxModel model(&runtime, GModelPath, o);
      const TBitmap page = LetterPage();
      AnalyzeImageStream(&model, page);  // first-run allocations
      const int runs = 5;
      const auto t0 = TClock::now();
      for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(AnalyzeImageStream(&model, page));
      return std::vector<double>{Seconds(t0) * 1000 / runs};
    });
  if (r.size() != 2) return AState.SkipWithError("the measuring process failed");
  AState.counters["ms_per_call"] = r[0];
  AState.counters["peak_rss_mib"] = r[1];
}
BENCHMARK(BM_Inference)->ArgNames({"threads"})->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SessionMemory(benchmark::State& AState) {
  TOnnxModelOptions o;
  o.IntraOpThreads = 4;
  o.CpuMemArena = AState.range(0) != 0;
  o.MemPattern = AState.range(1) != 0;
  const int atOnce = static_cast<int>(AState.range(2));
  o.MaxConcurrentRuns = static_cast<int>(AState.range(3));
  o.ReturnFreedMemory = AState.range(4) != 0;
  std::vector<double> r;
  for (auto _ : AState)
    r = InChild(1, [&] {
      TOnnxRuntime runtime;
      TOnnxModel model(&runtime, GModelPath, o);
      const TOrtFloatArray input(3 * 1024 * 1024, 0.5f);
      const int each = 3;
      const auto t0 = TClock::now();
      std::vector<std::thread> callers;
      for (int k = 0; k < atOnce; ++k)
        callers.emplace_back([&] {
          for (int i = 0; i < each; ++i) model.RunFloat("images", input, {1, 3, 1024, 1024}, "output0");
        });
      for (std::thread& t : callers) t.join();
      return std::vector<double>{Seconds(t0) * 1000 / (each * atOnce)};
    });
  if (r.size() != 2) return AState.SkipWithError("the measuring process failed");
  AState.counters["ms_per_inference"] = r[0];
  AState.counters["peak_rss_mib"] = r[1];
}
BENCHMARK(BM_SessionMemory)
    ->ArgNames({"arena", "pattern", "runs_at_once", "bound", "return"})
    ->Args({1, 1, 1, 0, 0})
    ->Args({0, 1, 1, 0, 0})
    ->Args({1, 0, 1, 0, 0})
    ->Args({0, 0, 1, 0, 0})
    ->Args({0, 0, 1, 0, 1})
    ->Args({1, 0, 1, 0, 1})
    ->Args({1, 1, 4, 0, 0})
    ->Args({1, 0, 4, 0, 1})
    ->Args({1, 0, 4, 2, 1})
    ->Args({1, 0, 4, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One run of the command-line tool; returns {seconds, peak RSS MiB}, empty on failure.
std::vector<double> RunCli(const std::vector<std::string>& AArgs) {
  const auto t0 = TClock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string home = (GDir / "home").string();
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
    std::vector<char*> argv;
    static std::string exe = PDFT_CLI_PATH;
    argv.push_back(exe.data());
    std::vector<std::string> args = AArgs;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // 3: pages written with blocks kept in the source language, still a full run.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return {};
  return {Seconds(t0), usage.ru_maxrss / 1024.0};
}

void BM_TranslateLayoutAI(benchmark::State& AState) {
  const std::vector<std::string> manuals = Manuals();
  if (manuals.empty()) return AState.SkipWithError("no pdfTeX manuals under /usr/share/doc");
  const std::string jobs = std::to_string(AState.range(0));
  test::TFakeGoogle google;
  const fs::path config = GDir / "config";
  fs::create_directories(config);
  std::ofstream(config / "Config.ini") << "[General]\nLayoutThreads=4\n"
                                       << "[Tranlation]\nEngine=Google\nLayoutMethod=AI\nSourceLang=영어\n"
                                       << "TargetLang=한국어\n[Endpoints]\nGoogle=" << google.BaseUrl() << "\n";
  double pages = 0, seconds = 0, rss = 0;
  for (auto _ : AState) {
    for (const std::string& file : manuals) {
      TPdfPageFrame probe;
      probe.LoadFromFile(file);
      const int n = probe.PageCount();
      const std::string out = (GDir / "out.pdf").string();
      const std::vector<std::string> common = {"--config", config.string(), "--model", GModelPath, "--layout", "ai",
                                               "--no-cache", "--jobs", jobs, "-o", out};
      std::vector<std::string> one = {"translate", file, "--pages", "1"};
      one.insert(one.end(), common.begin(), common.end());
      std::vector<std::string> all = {"translate", file};
      all.insert(all.end(), common.begin(), common.end());
      const std::vector<double> a = RunCli(one), b = RunCli(all);
      if (a.size() != 2 || b.size() != 2) return AState.SkipWithError("translate failed");
      pages += n - 1;
      seconds += b[0] - a[0];
      rss = std::max(rss, b[1]);
    }
  }
  AState.counters["ms_per_page"] = pages > 0 ? seconds * 1000 / pages : 0;
  AState.counters["peak_rss_mib"] = rss;
}
BENCHMARK(BM_TranslateLayoutAI)->ArgNames({"jobs"})->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The detector's letterbox; the letterbox never calls the model, which only has to exist
// for the detector to be made, so a placeholder address stands in for it.
void Letterbox(const TBitmap& APage, TOrtFloatArray& AInput) {
  alignas(TOnnxModel) static unsigned char placeholder[sizeof(TOnnxModel)];
  TYoloDetector det(reinterpret_cast<const TOnnxModel*>(placeholder), "images", "output0", LayoutInputSize, LayoutInputSize, TYoloOutputLayout::yolChannelsFirst);
  float scale, padX, padY;
  det.BitmapToYoloInput(APage, AInput, scale, padX, padY);
}

void BM_ModelInput(benchmark::State& AState) {
  const bool direct = AState.range(0) != 0;
  const int zoom = static_cast<int>(AState.range(1));
  const std::vector<std::string> manuals = Manuals();
  if (manuals.empty()) return AState.SkipWithError("no pdfTeX manuals under /usr/share/doc");
  double pages = 0, meanDiff = 0, maxDiff = 0;
  TOrtFloatArray a, b;
  const auto t0 = TClock::now();
  for (auto _ : AState) {
    for (const std::string& file : manuals) {
      TPdfPageFrame frame;
      frame.SetPixelsPerInch(96);
      frame.SetZoomPercentage(zoom);
      frame.LoadFromFile(file);
      for (int p = 1; p <= frame.PageCount(); ++p) {
        frame.SetPageNumber(p);
        double sx, sy;
        if (direct)
          Letterbox(RenderPageForModel(frame, LayoutInputSize, sx, sy), a);
        else
          Letterbox(frame.RenderPage(), a);
        benchmark::DoNotOptimize(a.data());
        ++pages;
      }
    }
  }
  const double ms = Seconds(t0) * 1000;
  if (direct && zoom == 100) {
    // The two inputs of every page, compared outside the timing.
    size_t n = 0;
    double sum = 0;
    for (const std::string& file : manuals) {
      TPdfPageFrame frame;
      frame.SetPixelsPerInch(96);
      frame.LoadFromFile(file);
      for (int p = 1; p <= frame.PageCount(); ++p) {
        frame.SetPageNumber(p);
        double sx, sy;
        Letterbox(RenderPageForModel(frame, LayoutInputSize, sx, sy), a);
        Letterbox(frame.RenderPage(), b);
        for (size_t i = 0; i < a.size(); ++i) {
          const double d = std::fabs(a[i] - b[i]);
          sum += d;
          maxDiff = std::max(maxDiff, d);
        }
        n += a.size();
      }
    }
    meanDiff = n ? sum / n : 0;
    AState.counters["mean_abs_diff"] = meanDiff;
    AState.counters["max_abs_diff"] = maxDiff;
    // The stand-in's regions found both ways and brought back to view pixels: how far the
    // boxes lie apart and how many of their texts differ.
    const std::vector<double> r = InChild(3, [&] {
      TOnnxRuntime runtime;
      TOnnxModelOptions o;
      o.IntraOpThreads = 4;
      TOnnxModel model(&runtime, GModelPath, o);
      double boxes = 0, far = 0, texts = 0;
      for (const std::string& file : manuals) {
        TPdfPageFrame frame;
        frame.SetPixelsPerInch(96);
        frame.LoadFromFile(file);
        for (int p = 1; p <= frame.PageCount(); ++p) {
          frame.SetPageNumber(p);
          const TYOLOResponse scaled = AnalyzeImageStream(&model, frame.RenderPage());
          const TYOLOResponse drawn = AnalyzePageLayout(&model, frame);
          if (scaled.Detections.size() != drawn.Detections.size()) {
            texts += 1000;
            continue;
          }
          for (size_t i = 0; i < drawn.Detections.size(); ++i) {
            const TYOLODetection &a = scaled.Detections[i], &b = drawn.Detections[i];
            far = std::max({far, std::fabs(a.X1 - b.X1), std::fabs(a.Y1 - b.Y1), std::fabs(a.X2 - b.X2),
                            std::fabs(a.Y2 - b.Y2)});
            if (frame.TextInRectangle(RoundRect(a.X1, a.Y1, a.X2, a.Y2)) !=
                frame.TextInRectangle(RoundRect(b.X1, b.Y1, b.X2, b.Y2)))
              ++texts;
            ++boxes;
          }
        }
      }
      return std::vector<double>{boxes, far, texts};
    });
    if (r.size() == 4) {
      AState.counters["regions"] = r[0];
      AState.counters["region_max_shift_px"] = r[1];
      AState.counters["region_texts_differing"] = r[2];
    }
  }
  AState.counters["pages"] = pages / AState.iterations();
  AState.counters["ms_per_page"] = pages > 0 ? ms / pages : 0;
}
BENCHMARK(BM_ModelInput)
    ->ArgNames({"direct", "zoom"})
    ->ArgsProduct({{0, 1}, {100, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  GDir = fs::temp_directory_path() / ("pdft-bench-model-path-" + std::to_string(getpid()));
  fs::create_directories(GDir / "home");
  GModelPath = (GDir / "standin.onnx").string();
  const std::string cmd = std::string("/usr/bin/python3 '") + PDFT_SOURCE_DIR + "/bench/layout_standin_model.py' '" +
                          GModelPath + "'";
  if (std::system(cmd.c_str()) != 0) {
    fprintf(stderr, "could not generate the stand-in model\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(GDir, ec);
  return 0;
}
