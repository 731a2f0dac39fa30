#pragma once
// A small blocking HTTP/HTTPS client on libcurl for the translation engines: one object per
// call (the engines create and free one around every request), so calls on several threads
// at once are safe. What outlives a call is only the open connection it used: the client's
// libcurl handle goes back to a process-wide pool with it, and a later call to the same
// server (same scheme, host, port, proxy and TLS settings) sends its request on it instead
// of opening a new one. Each call still sets its own URL, headers, time-outs and callbacks.
// A kept connection that turns out closed when a request goes out on it: a GET, or a POST
// found closed before it went out, is sent on a new connection within the same try; a POST
// that went out (head and body together, in one write where they fit) is not (the server
// may have acted on it) and fails as a connection reset after sending does, left to the
// retry policy below.
//
// Waiting: each handle drives its transfer on a libcurl multi handle of its own and waits on
// the transfer's sockets itself, telling libcurl which socket is ready (so libcurl reads
// without polling again). Once the request is out and only the reply is due, the socket is
// looked at without sleeping for a short bound (50 us; PDFT_HTTP_SPIN_US sets it, 0 turns it
// off) before the thread sleeps: a local engine that answers at once is then heard without
// the sleep and wake-up of the thread. A thread whose last two looks found nothing looks
// again only every 16th transfer until one finds its reply, so a remote engine that takes
// milliseconds costs about 3 us of CPU a request. Plain-HTTP URLs that no proxy serves go
// to libcurl as origin and request target (the same request line; the long URL of a
// paragraph is not taken apart and printed back).
//
// Retries: a request answered with 429, 500, 502, 503 or 504, or whose transfer stalled or
// was reset after it went out, is sent again up to the thread's retry policy
// (RequestContext.h), after the wait the reply's Retry-After asks for (at most 60 s) or
// 1 s, 2 s, 4 s ... with jitter. Other statuses (400, 401, 403, 404 ...) come back at once.
// When the tries are used up the last reply (or failure) is the result, as without
// retries. A cancel (the thread's flag or CancelAllRequests) ends a wait and aborts a
// transfer at once: EHttpError of kind hekCancelled. Every try and wait is counted in the
// thread's TRequestStats.
//
// Bounds every request has: TLS peer and host verification on; only http and https; no
// redirects followed; a stall time-out (the transfer is aborted when no byte arrives for
// StallTimeout seconds; language models may think for minutes before they answer, so the
// default is generous; libcurl averages the speed over a few seconds, so after an upload the
// abort comes up to about five seconds later) and a cap on the reply size (a larger reply is an error, never a
// memory exhaustion). Both bounds are process-wide settings so that tests can shorten them.

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pdft {

// A transfer that did not produce a complete HTTP reply. Kind tells a failure to reach or
// hear the server (refused, unresolved, reset, timed out) from a request the user
// cancelled and from anything else (a malformed reply, one larger than the cap, a TLS
// failure, a bad URL). Retryable: the transfer broke off after the request went out.
class EHttpError : public std::runtime_error {
public:
  enum TKind { hekSocket, hekProtocol, hekCancelled };
  EHttpError(TKind AKind, const std::string& AMessage, bool ARetryable = false)
      : std::runtime_error(AMessage), FKind(AKind), FRetryable(ARetryable) {}
  TKind Kind() const { return FKind; }
  bool IsSocketError() const { return FKind == hekSocket; }
  bool Retryable() const { return FRetryable; }

private:
  TKind FKind;
  bool FRetryable;
};

struct THttpResponse {
  int StatusCode = 0;
  std::string ReasonPhrase;  // from the status line, or the standard phrase when the server sent none
  std::string Body;
  bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// Header name and value, sent in this order.
using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // 0 leaves libcurl's own connect time-out.
  void SetConnectTimeout(std::chrono::milliseconds ATimeout) { FConnectTimeout = ATimeout; }

  // Any status is returned as a response; throws EHttpError when no complete reply came.
  THttpResponse Get(const std::string& AUrl, const THttpHeaders& AHeaders = {});
  THttpResponse Post(const std::string& AUrl, const THttpHeaders& AHeaders, const std::string& ABody);

  // Closes the connections kept open for later requests (the handles idle in the
  // process-wide pool). Calls running now keep theirs until they end.
  static void CloseIdleConnections();

  // Process-wide bounds (atomic; read at the start of each request).
  static void SetStallTimeout(std::chrono::seconds ATimeout);
  static std::chrono::seconds StallTimeout();
  static void SetMaxReplyBytes(size_t ABytes);
  static size_t MaxReplyBytes();
  static constexpr std::chrono::seconds DefaultStallTimeout{300};
  static constexpr size_t DefaultMaxReplyBytes = 64u * 1024u * 1024u;

private:
  struct TAttempt {
    THttpResponse Response;
    std::string RetryAfter;
  };
  TAttempt PerformOnce(bool APost, const std::string& AUrl, const THttpHeaders& AHeaders, const std::string* ABody);
  THttpResponse Perform(bool APost, const std::string& AUrl, const THttpHeaders& AHeaders, const std::string* ABody);

  void* FCurl = nullptr;  // the pooled libcurl handles, kept out of this header
  std::chrono::milliseconds FConnectTimeout{0};
};

// The standard reason phrase of a status code ("Forbidden" for 403), "" when unknown.
std::string StandardReasonPhrase(int AStatusCode);

// Form encoding of one name or value: ASCII letters, digits and "-._~" stay, a blank
// becomes "+", every other byte "%XX".
std::string FormUrlEncode(const std::string& AText);

}  // namespace pdft
