// Cost of the settings store: a read (one stat of the file, then a look-up), a write
// (the whole file through a temporary file, fsync and rename), a batch of writes, and
// reading a protected key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsFiles.h"

using namespace pdft;

namespace {

struct TBenchDir {
  std::filesystem::path Path;
  TBenchDir() {
    std::string T = (std::filesystem::temp_directory_path() / "pdft-bench-XXXXXX").string();
    Path = ::mkdtemp(T.data());
  }
  ~TBenchDir() {
    std::error_code Ec;
    std::filesystem::remove_all(Path, Ec);
  }
};

// A Config.ini of the usual size: every key of the tables written once.
void Fill(TIniFile& AIni) {
  AIni.BeginUpdate();
  for (int I = 0; I < 60; ++I) AIni.WriteString(I % 2 ? "General" : "Tranlation", "Key" + std::to_string(I), "value");
  AIni.EndUpdate();
}

void BM_ReadString(benchmark::State& AState) {
  TBenchDir Dir;
  TIniFile Ini(Dir.Path / "Config.ini");
  Fill(Ini);
  for (auto _ : AState) benchmark::DoNotOptimize(Ini.ReadString("General", "Key59", ""));
}
BENCHMARK(BM_ReadString);

void BM_GetEngineInfo(benchmark::State& AState) {
  TBenchDir Dir;
  TIniFile Ini(Dir.Path / "Config.ini");
  Fill(Ini);
  for (auto _ : AState)
    benchmark::DoNotOptimize(BuildTranslationOption(Ini, TEngineSelection::Of(TTranslationEngine::teOllama), 1, 0));
}
BENCHMARK(BM_GetEngineInfo);

void BM_WriteString(benchmark::State& AState) {
  TBenchDir Dir;
  TIniFile Ini(Dir.Path / "Config.ini");
  Fill(Ini);
  int N = 0;
  for (auto _ : AState) Ini.WriteInteger("General", "ZoomIndex", ++N);
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMicrosecond);

void BM_WriteConfigBatch(benchmark::State& AState) {
  TBenchDir Dir;
  TIniFile Ini(Dir.Path / "Config.ini");
  Fill(Ini);
  int N = 0;
  for (auto _ : AState) {
    Ini.BeginUpdate();
    for (int I = 0; I < 15; ++I) Ini.WriteInteger("General", "K" + std::to_string(I), ++N);
    Ini.EndUpdate();
  }
}
BENCHMARK(BM_WriteConfigBatch)->Unit(benchmark::kMicrosecond);

void BM_ReadProtectedKey(benchmark::State& AState) {
  TBenchDir Dir;
  ::setenv("XDG_CONFIG_HOME", (Dir.Path / "home").c_str(), 1);
  TAppPaths Paths(Dir.Path / "app");
  Paths.SetConfigDirOverride(Dir.Path / "cfg");
  TSettingsFiles Files(Paths);
  Files.ConfigIni().Write(cfg::OpenAIAPIKey, "sk-0123456789abcdef0123456789abcdef");
  for (auto _ : AState) benchmark::DoNotOptimize(Files.ConfigIni().Read(cfg::OpenAIAPIKey));
}
BENCHMARK(BM_ReadProtectedKey);

}  // namespace

BENCHMARK_MAIN();
