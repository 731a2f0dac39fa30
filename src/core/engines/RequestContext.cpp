/*
 * Keeps the state an engine request consults: the calling thread's settings in GContext, and the
 * process-wide default policy, stop flag and count of 429 replies. A TRequestScope overwrites
 * parts of GContext and puts the old values back when destroyed; CurrentRetryPolicy fills what is
 * still unset from the default. For a retry, ParseRetryAfter and RetryWait turn a reply's header
 * into a bounded wait, and WaitUnlessCancelled sleeps it in slices while watching both the
 * thread's flag and the process-wide one.
 */
#include "core/engines/RequestContext.h"

#include "core/engines/RequestGate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace pdft {

namespace {

// The pointers are borrowed: the counters and the flag must outlive the scope that installed them.
// A negative policy field means unset.
struct TThreadContext {
  TRetryPolicy Policy;
  TRequestStats* Stats = nullptr;
  const std::atomic<bool>* Cancel = nullptr;
};

thread_local TThreadContext GContext;

std::atomic<bool> GCancelAll{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

std::mutex GDefaultLock;
// Read and written under GDefaultLock. Its fields are never negative, since SetDefaultRetryPolicy
// clamps them.
TRetryPolicy GDefault{2, 60000};

constexpr std::chrono::milliseconds MaxRetryAfter{60000};

std::string Lower(std::string S) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be.
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

int MonthIndex(const std::string& AName) {
  static const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only three letters are compared, so "Nov" and "NOVEMBER" both give 10; an unknown name gives
  // -1, which ParseHttpDate rejects.
  const std::string N = Lower(AName.substr(0, 3));
  for (int I = 0; I < 12; ++I)
    if (N == Months[I]) return I;
  return -1;
}

bool ReadInt(const std::string& AText, int& AValue) {
  // At most four digits, so atoi cannot overflow; signs and blanks are refused by the loop.
  if (AText.empty() || AText.size() > 4) return false;
  for (char C : AText)
    if (C < '0' || C > '9') return false;
  AValue = std::atoi(AText.c_str());
  return true;
}

bool ReadClock(const std::string& AText, int& AH, int& AM, int& AS) {
  if (AText.size() != 8 || AText[2] != ':' || AText[5] != ':') return false;
  // A second of 60 is let through for leap seconds.
  return ReadInt(AText.substr(0, 2), AH) && ReadInt(AText.substr(3, 2), AM) && ReadInt(AText.substr(6, 2), AS) &&
         AH < 24 && AM < 60 && AS <= 60;
}

// The three date forms of HTTP: "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94
// 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Seconds since the epoch, or nullopt.
std::optional<std::time_t> ParseHttpDate(const std::string& AText) {
  std::vector<std::string> Words;
  std::string Word;
  for (char C : AText) {
    if (C == ' ' || C == ',' || C == '\t') {
      // Runs of separators make no empty words, so the two blanks in "Nov  6" do no harm. The
      // three forms then differ by word count: 6, 4 and 5.
      if (!Word.empty()) Words.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Words.push_back(Word);
  int Day = 0, Year = 0, H = 0, M = 0, S = 0, Month = -1;
  if (Words.size() == 6 && Lower(Words[5]) == "gmt") {
    Month = MonthIndex(Words[2]);
    if (!ReadInt(Words[1], Day) || !ReadInt(Words[3], Year) || !ReadClock(Words[4], H, M, S)) return std::nullopt;
  } else if (Words.size() == 4 && Lower(Words[3]) == "gmt") {
    const std::string& D = Words[1];  // "06-Nov-94"
    const size_t A = D.find('-'), B = D.rfind('-');
    // Fewer than two dashes means there is no month between them to cut out.
    if (A == std::string::npos || B == A) return std::nullopt;
    Month = MonthIndex(D.substr(A + 1, B - A - 1));
    if (!ReadInt(D.substr(0, A), Day) || !ReadInt(D.substr(B + 1), Year) || !ReadClock(Words[2], H, M, S))
      return std::nullopt;
    // Two-digit years pivot at 70: 94 becomes 1994, 26 becomes 2026.
    if (Year < 100) Year += Year < 70 ? 2000 : 1900;
  } else if (Words.size() == 5) {
    Month = MonthIndex(Words[1]);
    if (!ReadInt(Words[2], Day) || !ReadClock(Words[3], H, M, S) || !ReadInt(Words[4], Year)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (Month < 0 || Day < 1 || Day > 31 || Year < 1970) return std::nullopt;
  std::tm T{};
  T.tm_year = Year - 1900;
  T.tm_mon = Month;
  T.tm_mday = Day;
  T.tm_hour = H;
  T.tm_min = M;
  T.tm_sec = S;
  // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
  return ::timegm(&T);
}

}  // namespace

// The old values are saved before the body changes anything. Policy fields are taken one by one,
// so a scope may set the retries and inherit the wait limit.
TRequestScope::TRequestScope(const TRetryPolicy* APolicy, TRequestStats* AStats, const std::atomic<bool>* ACancel)
    : FOldPolicy(GContext.Policy), FOldStats(GContext.Stats), FOldCancel(GContext.Cancel) {
  if (APolicy) {
    if (APolicy->Retries >= 0) GContext.Policy.Retries = APolicy->Retries;
    if (APolicy->WaitLimitMs >= 0) GContext.Policy.WaitLimitMs = APolicy->WaitLimitMs;
  }
  if (AStats) GContext.Stats = AStats;
  if (ACancel) GContext.Cancel = ACancel;
}

// Restoring is right only if scopes end in reverse order on the thread that made them, as local
// variables do.
TRequestScope::~TRequestScope() {
  GContext.Policy = FOldPolicy;
  GContext.Stats = FOldStats;
  GContext.Cancel = FOldCancel;
}

TRetryPolicy CurrentRetryPolicy() {
  TRetryPolicy P = GContext.Policy;
  const TRetryPolicy D = DefaultRetryPolicy();
  if (P.Retries < 0) P.Retries = D.Retries;
  if (P.WaitLimitMs < 0) P.WaitLimitMs = D.WaitLimitMs;
  return P;
}

TRequestStats* CurrentRequestStats() { return GContext.Stats; }

bool RequestCancelled() {
  // The process-wide flag stops every thread; the second applies only where a scope installed one.
  return GCancelAll.load(std::memory_order_relaxed) || (GContext.Cancel && GContext.Cancel->load());
}

void SetDefaultRetryPolicy(const TRetryPolicy& APolicy) {
  std::lock_guard<std::mutex> Lock(GDefaultLock);
  // Clamping to 0 keeps the default from being unset itself, which CurrentRetryPolicy relies on.
  GDefault.Retries = std::max(0, APolicy.Retries);
  GDefault.WaitLimitMs = std::max(0, APolicy.WaitLimitMs);
}

TRetryPolicy DefaultRetryPolicy() {
  // Copying under the lock keeps both fields from the same SetDefaultRetryPolicy call.
  std::lock_guard<std::mutex> Lock(GDefaultLock);
  return GDefault;
}

// Relaxed order is enough, as no other data is published through the flag.
void CancelAllRequests() { GCancelAll.store(true, std::memory_order_relaxed); }
void ResetCancelAllRequests() { GCancelAll.store(false); }
bool AllRequestsCancelled() { return GCancelAll.load(); }

namespace {
std::atomic<int> GRateLimited{0};
}
int RateLimitedReplies() { return GRateLimited.load(); }
void CountRateLimitedReply() {
  // Two effects: the process total grows, and the gate whose place this thread holds, if any, may
  // lower its limit.
  ++GRateLimited;
  NoteRateLimitedReplyOnThread();
}

bool WaitUnlessCancelled(std::chrono::milliseconds ADuration) {
  using TClock = std::chrono::steady_clock;
  const auto End = TClock::now() + ADuration;
  // Short slices: a cancel is seen within a few milliseconds, from any thread or a signal.
  while (true) {
    // Tested before the time, so a cancelled request gets false even for a wait of zero.
    if (RequestCancelled()) return false;
    const auto Now = TClock::now();
    if (Now >= End) return true;
    // The last slice is cut to the time left, so the wait is not stretched to a full 10 ms step.
    std::this_thread::sleep_for(std::min<TClock::duration>(End - Now, std::chrono::milliseconds(10)));
  }
}

bool IsRetryableStatus(int AStatusCode) {
  return AStatusCode == 429 || AStatusCode == 500 || AStatusCode == 502 || AStatusCode == 503 ||
         AStatusCode == 504;
}

std::optional<std::chrono::milliseconds> ParseRetryAfter(const std::string& AValue,
                                                         std::chrono::system_clock::time_point ANow) {
  size_t B = 0, E = AValue.size();
  while (B < E && std::isspace(static_cast<unsigned char>(AValue[B]))) ++B;
  while (E > B && std::isspace(static_cast<unsigned char>(AValue[E - 1]))) --E;
  const std::string V = AValue.substr(B, E - B);
  if (V.empty()) return std::nullopt;
  bool Numeric = true, Dot = false;
  for (char C : V) {
    // One dot is allowed: "2.5" is numeric, while the second dot of "1.2.3" sends the value to the
    // date parser, which refuses it.
    if (C == '.' && !Dot) {
      Dot = true;
    } else if (C < '0' || C > '9') {
      Numeric = false;
      break;
    }
  }
  if (Numeric && V != ".") {
    const double Seconds = std::strtod(V.c_str(), nullptr);
    // A very long run of digits overflows to infinity in strtod and counts as unreadable.
    if (!std::isfinite(Seconds)) return std::nullopt;
    // Capped before scaling so the cast cannot overflow; "2.5" gives 2500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::min(Seconds, 1e6) * 1000.0));
  }
  const auto When = ParseHttpDate(V);
  if (!When) return std::nullopt;
  const auto At = std::chrono::system_clock::from_time_t(*When);
  if (At <= ANow) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(At - ANow);
}

std::chrono::milliseconds RetryWait(int ARetry, const std::optional<std::chrono::milliseconds>& ARetryAfter,
                                    int AWaitLimitMs, double AJitter) {
  std::chrono::milliseconds Wait;
  if (ARetryAfter) {
    Wait = std::min(*ARetryAfter, MaxRetryAfter);
  } else {
    // The shift is ARetry - 1, held to 0..16 so it stays defined for any ARetry. Retry 3 shifts by
    // 2, giving a base of 4000 ms.
    const int Shift = std::clamp(ARetry - 1, 0, 16);
    const double Base = 1000.0 * static_cast<double>(1 << Shift);
    // Jitter only lengthens the wait: 0.5 on a base of 4000 ms gives 4500 ms.
    Wait = std::chrono::milliseconds(static_cast<long long>(Base * (1.0 + 0.25 * std::clamp(AJitter, 0.0, 1.0))));
  }
  // Applied last, so the limit also shortens a wait the server asked for; a limit of 0 or less
  // means no wait.
  return std::min(Wait, std::chrono::milliseconds(std::max(0, AWaitLimitMs)));
}

}  // namespace pdft
