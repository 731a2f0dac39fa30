#include "core/layout/OnnxRuntime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <onnxruntime_c_api.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

// Under AddressSanitizer the library stays mapped after dlclose, so the leak checker can
// still name its frames (and its own allocations are told apart from ours).
#if defined(__SANITIZE_ADDRESS__)
#define PDFT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDFT_ASAN 1
#endif
#endif
#ifdef PDFT_ASAN
constexpr int KOrtDlopenExtra = RTLD_NODELETE;
#else
constexpr int KOrtDlopenExtra = 0;
#endif

namespace pdft {

namespace {

// The API table version this binding is written against; every entry it calls exists
// from this version on, so newer libraries serve it unchanged.
constexpr uint32_t OrtApiVersionUsed = 8;
constexpr const char* LogId = "pdft-onnx";

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

// Candidates for a bare file name, in search order; the last one is the bare name itself,
// which the system loader resolves (LD_LIBRARY_PATH, the cache, the default folders).
std::vector<std::string> LibraryCandidates(const std::string& AName) {
  std::vector<std::string> out;
  if (AName.find('/') != std::string::npos) {
    out.push_back(AName);
    return out;
  }
  std::string exeDir = ExecutableFolder();
  if (!exeDir.empty()) out.push_back(exeDir + "/" + AName);
#ifdef PDFT_ORT_LIBDIR
  out.push_back(std::string(PDFT_ORT_LIBDIR) + "/" + AName);
#endif
  out.push_back(AName);
  return out;
}

}  // namespace

std::string TOnnxRuntime::DefaultLibraryName() { return "libonnxruntime.so.1"; }

TOnnxRuntime::TOnnxRuntime(const std::string& ADllName) {
  try {
    LoadRuntime(ADllName);
    if (!FApi->CreateEnv) throw EOnnxRuntime("CreateEnv function pointer is nil");
    if (!FApi->CreateCpuMemoryInfo) throw EOnnxRuntime("CreateCpuMemoryInfo function pointer is nil");
    Check(FApi->CreateEnv(ORT_LOGGING_LEVEL_WARNING, LogId, &FEnv));
    Check(FApi->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &FMemoryInfo));
  } catch (...) {
    Release();
    throw;
  }
}

TOnnxRuntime::~TOnnxRuntime() { Release(); }

void TOnnxRuntime::Release() noexcept {
  if (FApi && FMemoryInfo && FApi->ReleaseMemoryInfo) FApi->ReleaseMemoryInfo(FMemoryInfo);
  FMemoryInfo = nullptr;
  if (FApi && FEnv && FApi->ReleaseEnv) FApi->ReleaseEnv(FEnv);
  FEnv = nullptr;
  FApi = nullptr;
  if (FLib) dlclose(FLib);
  FLib = nullptr;
}

void TOnnxRuntime::LoadRuntime(const std::string& ADllName) {
  const std::string name = ADllName.empty() ? DefaultLibraryName() : ADllName;
  for (const std::string& candidate : LibraryCandidates(name)) {
    // Paths we built ourselves are tried only when the file is there, so a missing copy
    // beside the program falls through quietly to the next place.
    if (candidate != name && access(candidate.c_str(), F_OK) != 0) continue;
    FLib = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | KOrtDlopenExtra);
    if (FLib) break;
  }
  if (!FLib) throw EOnnxRuntime("ONNX Runtime library load failed: " + name);

  using TGetApiBase = const OrtApiBase* (*)();
  auto getApiBase = reinterpret_cast<TGetApiBase>(dlsym(FLib, "OrtGetApiBase"));
  if (!getApiBase) throw EOnnxRuntime("OrtGetApiBase not found");
  const OrtApiBase* base = getApiBase();
  if (!base) throw EOnnxRuntime("OrtGetApiBase returned nil");
  FApi = base->GetApi ? base->GetApi(OrtApiVersionUsed) : nullptr;
  if (!FApi) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "ONNX Runtime API version %d is not supported", static_cast<int>(OrtApiVersionUsed));
    throw EOnnxRuntime(msg);
  }
}

void TOnnxRuntime::Check(OrtStatus* AStatus) const {
  if (!AStatus) return;
  std::string msg = "ONNX Runtime error";
  if (FApi && FApi->GetErrorMessage) {
    const char* text = FApi->GetErrorMessage(AStatus);
    if (text) msg = text;
  }
  if (FApi && FApi->ReleaseStatus) FApi->ReleaseStatus(AStatus);
  throw EOnnxRuntime(msg);
}

void TOnnxRuntime::ReleaseValue(OrtValue* AValue) const noexcept {
  if (AValue && FApi && FApi->ReleaseValue) FApi->ReleaseValue(AValue);
}

}  // namespace pdft
