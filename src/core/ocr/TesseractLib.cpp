#include "core/ocr/TesseractLib.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/ocr/TesseractApi.h"

namespace pdft {

std::string TesseractLibName = "libtesseract.so.5";
std::string LeptonicaLibName = "liblept.so.5";

namespace {

std::mutex& LoadLock() {
  static std::mutex m;
  return m;
}

void* GTessHandle = nullptr;
void* GLeptHandle = nullptr;
ocrapi::TTessApi GTess;
ocrapi::TLeptApi GLept;
void (*GSetThreads)(int) = nullptr;
void (*GSetDynamic)(int) = nullptr;

// The named folder first (a file name only, never a path from elsewhere), then the
// system loader's own search.
void* OpenLibrary(const std::string& ADllPath, const std::string& AName) {
  void* h = nullptr;
  if (!ADllPath.empty()) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::path(ADllPath) / AName;
    if (std::filesystem::is_regular_file(p, ec)) h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!h) h = dlopen(AName.c_str(), RTLD_NOW | RTLD_LOCAL);
  return h;
}

template <class T>
void Bind(void* AHandle, T& AFunc, const char* AName, const char* APrefix) {
  AFunc = reinterpret_cast<T>(dlsym(AHandle, AName));
  if (!AFunc) throw std::runtime_error(std::string(APrefix) + AName);
}

}  // namespace

bool InitTesseractLib(const std::string& ADllPath) {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (GTessHandle) return false;
  void* h = OpenLibrary(ADllPath, TesseractLibName);
  if (!h) return false;
  ocrapi::TTessApi api;
  try {
#define PDFT_TESS_FN(N) Bind(h, api.N, #N, "Error while loading Tesseract function: ");
#include "core/ocr/TesseractFunctions.inc"
#undef PDFT_TESS_FN
  } catch (...) {
    dlclose(h);
    throw;
  }
  GTess = api;
  GTessHandle = h;
  // The OpenMP runtime the library uses (already in the process when another library
  // brought it, so its environment was read before this).
  GSetThreads = reinterpret_cast<void (*)(int)>(dlsym(h, "omp_set_num_threads"));
  GSetDynamic = reinterpret_cast<void (*)(int)>(dlsym(h, "omp_set_dynamic"));
  return true;
}

void UseOneOcrThread() {
  // The library's OpenMP teams make one page barely faster and several engines on their own
  // threads (one per page) many times slower, worst on a loaded machine where the team's
  // threads spin: one thread per recognition where the library leaves the count open, and
  // fewer than it asks for where the machine is busy. The settings belong to the calling
  // thread. (OMP_THREAD_LIMIT=1 in the environment of the process caps it altogether.)
  if (GSetThreads) GSetThreads(1);
  if (GSetDynamic) GSetDynamic(1);
}

bool InitLeptonicaLib(const std::string& ADllPath) {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (GLeptHandle) return false;
  void* h = OpenLibrary(ADllPath, LeptonicaLibName);
  if (!h) return false;
  ocrapi::TLeptApi api;
  try {
#define PDFT_LEPT_FN(N) Bind(h, api.N, #N, "Error while loading Leptonica function: ");
    PDFT_LEPT_FUNCTIONS(PDFT_LEPT_FN)
#undef PDFT_LEPT_FN
  } catch (...) {
    dlclose(h);
    throw;
  }
  api.setMsgSeverity = reinterpret_cast<decltype(api.setMsgSeverity)>(dlsym(h, "setMsgSeverity"));
  // The library's own complaints about unreadable images go nowhere; callers report them.
  if (api.setMsgSeverity) api.setMsgSeverity(L_SEVERITY_NONE);
  GLept = api;
  GLeptHandle = h;
  return true;
}

void FreeTesseractLib() {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (!GTessHandle) return;
  dlclose(GTessHandle);
  GTessHandle = nullptr;
  GTess = {};
  GSetThreads = nullptr;
  GSetDynamic = nullptr;
}

void FreeLeptonicaLib() {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (!GLeptHandle) return;
  dlclose(GLeptHandle);
  GLeptHandle = nullptr;
  GLept = {};
}

bool TesseractLibLoaded() {
  std::lock_guard<std::mutex> lock(LoadLock());
  return GTessHandle != nullptr;
}

bool LeptonicaLibLoaded() {
  std::lock_guard<std::mutex> lock(LoadLock());
  return GLeptHandle != nullptr;
}

std::string TesseractVersion() {
  std::lock_guard<std::mutex> lock(LoadLock());
  if (!GTessHandle || !GTess.TessVersion) return {};
  const char* v = GTess.TessVersion();
  return v ? v : "";
}

namespace ocrapi {
const TTessApi& Tess() { return GTess; }
const TLeptApi& Lept() { return GLept; }
}  // namespace ocrapi

}  // namespace pdft
