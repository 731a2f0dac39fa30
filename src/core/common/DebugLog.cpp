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
// Under GMutex: the second the last stamp was written for, and that stamp; when the file
// was last flushed.
std::time_t GStampSecond = -1;
char GStamp[32] = {0};
std::chrono::steady_clock::time_point GFlushed;

// A file's lines reach the disk at least once a second (and when the log is closed), not
// one write per line.
constexpr auto FlushInterval = std::chrono::seconds(1);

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
    const std::string Text = OneLine(ALine);
    const std::time_t T = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::lock_guard<std::mutex> Lock(GMutex);
    if (!GEnabled) return;
    if (T != GStampSecond) {
      std::tm Tm{};
      gmtime_r(&T, &Tm);
      std::strftime(GStamp, sizeof(GStamp), "%Y-%m-%d %H:%M:%S", &Tm);
      GStampSecond = T;
    }
    // stderr is unbuffered: each line goes out at once.
    FILE* F = GFile ? GFile : stderr;
    std::fputs(GStamp, F);
    std::fputc(' ', F);
    std::fwrite(Text.data(), 1, Text.size(), F);
    std::fputc('\n', F);
    const auto Now = std::chrono::steady_clock::now();
    if (GFile && Now - GFlushed >= FlushInterval) {
      std::fflush(GFile);
      GFlushed = Now;
    }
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
