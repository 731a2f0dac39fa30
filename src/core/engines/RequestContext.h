#pragma once
// What an engine request needs to know beyond its URL and body, without being passed
// through every engine function: how often a refused request is tried again, where its
// counts go, and whether the user asked to stop. The HTTP client reads it for the calling
// thread; callers install it with a TRequestScope around their engine calls (the dispatch
// installs the option's retry policy, the page translator its counters and cancel flag).
//
// Scopes nest: a scope that gives no policy, counters or flag keeps the outer one's.
// Everything is per thread, so requests on several threads never share counters.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// What the requests of one piece of work cost.
struct TRequestStats {
  int Requests = 0;               // HTTP requests sent (every try counts)
  int Retries = 0;                // tries after a refusal
  double RetryWaitSeconds = 0;    // time spent waiting between tries
  int CacheHits = 0;              // translations served from the cache, without a request
};

class TRequestScope {
public:
  // Null (or an unset policy) keeps what the enclosing scope of this thread has.
  TRequestScope(const TRetryPolicy* APolicy, TRequestStats* AStats, const std::atomic<bool>* ACancel);
  ~TRequestScope();
  TRequestScope(const TRequestScope&) = delete;
  TRequestScope& operator=(const TRequestScope&) = delete;

private:
  TRetryPolicy FOldPolicy;
  TRequestStats* FOldStats;
  const std::atomic<bool>* FOldCancel;
};

// The thread's policy with its unset fields taken from the process-wide default.
TRetryPolicy CurrentRetryPolicy();
// The thread's counters; null when nobody counts.
TRequestStats* CurrentRequestStats();
// True when the thread's cancel flag or the process-wide one is set.
bool RequestCancelled();

// The process-wide default policy (2 retries, waits of at most 60 s), used where no scope
// says otherwise. Tests shorten the waits here.
void SetDefaultRetryPolicy(const TRetryPolicy& APolicy);
TRetryPolicy DefaultRetryPolicy();

// Stops every request of the process: waits end, transfers are aborted, new requests fail
// at once. Async-signal-safe (one lock-free atomic store), for SIGINT and SIGTERM.
void CancelAllRequests();
void ResetCancelAllRequests();
bool AllRequestsCancelled();

// How many replies of the process so far said 429 (too many requests); a document run
// watches it to send fewer requests at once.
int RateLimitedReplies();
void CountRateLimitedReply();

// Waits ADuration, returning early (false) when the request is cancelled.
bool WaitUnlessCancelled(std::chrono::milliseconds ADuration);

// Whether a reply with this status is worth another try: 429, 500, 502, 503, 504.
bool IsRetryableStatus(int AStatusCode);
// The wait a Retry-After value asks for: delta seconds ("1", "2.5") or an HTTP date
// ("Wed, 21 Oct 2026 07:28:00 GMT", also the two obsolete forms) measured from ANow.
// Nullopt for a value that is neither; a date in the past gives 0.
std::optional<std::chrono::milliseconds> ParseRetryAfter(const std::string& AValue,
                                                         std::chrono::system_clock::time_point ANow);
// The wait before retry number ARetry (1 for the first): Retry-After when the reply
// carried one (at most 60 s), else 1 s, 2 s, 4 s ... with up to 25 % jitter; never above
// AWaitLimitMs. AJitter in [0, 1) picks the jitter (tests pass a fixed value).
std::chrono::milliseconds RetryWait(int ARetry, const std::optional<std::chrono::milliseconds>& ARetryAfter,
                                    int AWaitLimitMs, double AJitter);

}  // namespace pdft
