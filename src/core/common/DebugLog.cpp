#include "core/common/DebugLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace pdft {

namespace {

std::atomic<bool> GEnabled{false};
std::mutex GMutex;
FILE* GFile = nullptr;  // nullptr while enabled means stderr

std::string OneLine(const std::string& AText) {
  std::string Out;
  Out.reserve(AText.size());
  for (char C : AText) {
    if (C == '\r')
      Out += "\\r";
    else if (C == '\n')
      Out += "\\n";
    else
      Out += C;
  }
  return Out;
}

}  // namespace

void DebugLog(const std::string& ALine) {
  if (!GEnabled.load(std::memory_order_relaxed)) return;
  try {
    auto Now = std::chrono::system_clock::now();
    std::time_t T = std::chrono::system_clock::to_time_t(Now);
    std::tm Tm{};
    gmtime_r(&T, &Tm);
    char Stamp[32];
    std::strftime(Stamp, sizeof(Stamp), "%Y-%m-%d %H:%M:%S", &Tm);
    std::string Line = std::string(Stamp) + " " + OneLine(ALine) + "\n";
    std::lock_guard<std::mutex> Lock(GMutex);
    if (!GEnabled) return;
    FILE* F = GFile ? GFile : stderr;
    std::fwrite(Line.data(), 1, Line.size(), F);
    std::fflush(F);
  } catch (...) {
    // The log must never break the operation it describes.
  }
}

bool EnableDebugLog(const std::string& APath) {
  std::lock_guard<std::mutex> Lock(GMutex);
  if (GFile) {
    std::fclose(GFile);
    GFile = nullptr;
  }
  if (!APath.empty()) {
    GFile = std::fopen(APath.c_str(), "a");
    if (!GFile) {
      GEnabled = false;
      return false;
    }
  }
  GEnabled = true;
  return true;
}

void DisableDebugLog() {
  std::lock_guard<std::mutex> Lock(GMutex);
  GEnabled = false;
  if (GFile) {
    std::fclose(GFile);
    GFile = nullptr;
  }
}

bool DebugLogEnabled() { return GEnabled.load(); }

}  // namespace pdft
