#include "core/engines/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

#include "core/engines/RequestContext.h"

namespace pdft {

namespace {

std::atomic<long long> GStallTimeoutSeconds{THttpClient::DefaultStallTimeout.count()};
std::atomic<size_t> GMaxReplyBytes{THttpClient::DefaultMaxReplyBytes};

// curl_global_init is not thread-safe itself; run it once, before the first handle.
void GlobalInitOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
  std::string Body;
  size_t MaxBytes = 0;
  bool TooLarge = false;
  int StatusCode = 0;
  std::string ReasonPhrase;
  std::string RetryAfter;  // the Retry-After header of the last reply, "" when none
};

size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* T = static_cast<TTransfer*>(AUser);
  size_t N = ASize * ACount;
  if (T->Body.size() + N > T->MaxBytes) {
    T->TooLarge = true;
    return 0;  // makes libcurl abort with CURLE_WRITE_ERROR
  }
  T->Body.append(AData, N);
  return N;
}

// Picks the reason phrase from the last status line (a "100 Continue" comes first).
size_t ReadHeader(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* T = static_cast<TTransfer*>(AUser);
  size_t N = ASize * ACount;
  std::string Line(AData, N);
  if (Line.rfind("HTTP/", 0) == 0) {
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n')) Line.pop_back();
    // "HTTP/1.1 403 Forbidden": version, code, optional phrase.
    size_t Sp1 = Line.find(' ');
    T->ReasonPhrase.clear();
    T->StatusCode = 0;
    if (Sp1 != std::string::npos) {
      size_t Sp2 = Line.find(' ', Sp1 + 1);
      try {
        T->StatusCode = std::stoi(Line.substr(Sp1 + 1, Sp2 == std::string::npos ? std::string::npos : Sp2 - Sp1 - 1));
      } catch (...) {
        T->StatusCode = 0;
      }
      if (Sp2 != std::string::npos) T->ReasonPhrase = Line.substr(Sp2 + 1);
    }
    T->RetryAfter.clear();
  } else if (Line.size() > 12 && curl_strnequal(Line.c_str(), "Retry-After:", 12)) {
    std::string Value = Line.substr(12);
    while (!Value.empty() && (Value.back() == '\r' || Value.back() == '\n')) Value.pop_back();
    T->RetryAfter = Value;
  }
  return N;
}

// Aborts the transfer as soon as the request is cancelled.
int TransferProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return RequestCancelled() ? 1 : 0; }

// A transfer that broke off after the request went out (a reset connection, a reply that
// stopped coming) may well succeed when tried again; one that never reached the server
// (refused, unresolved, not connected in time) is not tried again.
bool IsPassingTransportFailure(CURLcode ACode, bool ARequestSent) {
  switch (ACode) {
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      return ARequestSent;
    default:
      return false;
  }
}

double Jitter() {
  thread_local std::mt19937 Gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(Gen);
}

bool IsSocketFailure(CURLcode ACode) {
  switch (ACode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

// One socket libcurl wants watched during a transfer, and what for (CURL_POLL_IN, _OUT,
// _INOUT).
struct TWatched {
  curl_socket_t Fd;
  int What;
};

// An easy handle with a multi handle of its own that drives its transfers. The multi
// handle holds the connection cache, so the open connection stays with the pair between
// calls. The multi handle tells through callbacks which sockets to watch and when its
// next time-out is due; this file's transfer loop waits on them itself (see RunTransfer).
struct TPooledHandle {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  std::vector<TWatched> Sockets;
  bool TimerSet = false;
  std::chrono::steady_clock::time_point TimerDue;
};

int WatchSocket(CURL*, curl_socket_t AFd, int AWhat, void* AUser, void*) {
  auto* H = static_cast<TPooledHandle*>(AUser);
  auto& S = H->Sockets;
  S.erase(std::remove_if(S.begin(), S.end(), [AFd](const TWatched& W) { return W.Fd == AFd; }), S.end());
  if (AWhat != CURL_POLL_REMOVE) S.push_back({AFd, AWhat});
  return 0;
}

int SetTimer(CURLM*, long AMs, void* AUser) {
  auto* H = static_cast<TPooledHandle*>(AUser);
  H->TimerSet = AMs >= 0;
  if (H->TimerSet) H->TimerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  return 0;
}

void FreeHandle(TPooledHandle* AHandle) {
  if (!AHandle) return;
  if (AHandle->Multi) curl_multi_cleanup(AHandle->Multi);
  if (AHandle->Easy) curl_easy_cleanup(AHandle->Easy);
  delete AHandle;
}

// Handles kept between calls together with the connections they hold open, so that the
// next request to the same server skips the TCP (and TLS) set-up. A handle serves one
// call at a time; every call sets all its options afresh (curl_easy_reset keeps only the
// open connections and the caches). libcurl reuses a kept connection only for the same
// scheme, host, port, proxy and TLS settings; keys and other headers belong to each request.
// All handles share one DNS cache and one TLS session cache, so a new connection to a host
// seen before resumes its TLS session. The most recently used handle goes out first (it is
// the one most likely to hold a live connection); handles idle longer than IdleLimit are
// closed.
class THandlePool {
public:
  static constexpr auto IdleLimit = std::chrono::seconds(30);
  static constexpr size_t MaxIdle = 16;

  THandlePool() {
    FShare = curl_share_init();
    if (!FShare) return;
    curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(FShare, CURLSHOPT_USERDATA, this);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  TPooledHandle* Take() {
    std::vector<TPooledHandle*> Stale;
    TPooledHandle* Handle = nullptr;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      TakeStale(Stale);
      if (!FIdle.empty()) {
        Handle = FIdle.back().Handle;
        FIdle.pop_back();
      }
    }
    for (TPooledHandle* H : Stale) FreeHandle(H);
    if (Handle) return Handle;
    Handle = new TPooledHandle;
    Handle->Easy = curl_easy_init();
    Handle->Multi = curl_multi_init();
    if (!Handle->Easy || !Handle->Multi) {
      FreeHandle(Handle);
      return nullptr;
    }
    if (FShare) curl_easy_setopt(Handle->Easy, CURLOPT_SHARE, FShare);
    curl_multi_setopt(Handle->Multi, CURLMOPT_SOCKETFUNCTION, WatchSocket);
    curl_multi_setopt(Handle->Multi, CURLMOPT_SOCKETDATA, Handle);
    curl_multi_setopt(Handle->Multi, CURLMOPT_TIMERFUNCTION, SetTimer);
    curl_multi_setopt(Handle->Multi, CURLMOPT_TIMERDATA, Handle);
    return Handle;
  }

  // AHandle comes back with its options reset (every transfer resets them when it ends).
  void Give(TPooledHandle* AHandle) {
    if (!AHandle) return;
    std::vector<TPooledHandle*> Stale;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      TakeStale(Stale);
      if (FIdle.size() < MaxIdle) {
        FIdle.push_back({AHandle, std::chrono::steady_clock::now()});
        AHandle = nullptr;
      }
    }
    for (TPooledHandle* H : Stale) FreeHandle(H);
    FreeHandle(AHandle);
  }

  void CloseIdle() {
    std::vector<TIdle> All;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      All.swap(FIdle);
    }
    for (const TIdle& I : All) FreeHandle(I.Handle);
  }

private:
  struct TIdle {
    TPooledHandle* Handle;
    std::chrono::steady_clock::time_point Since;
  };

  // Under FLock: moves the handles idle too long (the oldest are first) to AStale.
  void TakeStale(std::vector<TPooledHandle*>& AStale) {
    const auto Limit = std::chrono::steady_clock::now() - IdleLimit;
    size_t N = 0;
    while (N < FIdle.size() && FIdle[N].Since < Limit) AStale.push_back(FIdle[N++].Handle);
    FIdle.erase(FIdle.begin(), FIdle.begin() + static_cast<std::ptrdiff_t>(N));
  }

  static void LockShare(CURL*, curl_lock_data AData, curl_lock_access, void* AUser) {
    static_cast<THandlePool*>(AUser)->ShareLock(AData).lock();
  }
  static void UnlockShare(CURL*, curl_lock_data AData, void* AUser) {
    static_cast<THandlePool*>(AUser)->ShareLock(AData).unlock();
  }
  std::mutex& ShareLock(curl_lock_data AData) {
    const size_t I = static_cast<size_t>(AData);
    return FShareLocks[I < FShareLocks.size() ? I : 0];
  }

  std::mutex FLock;
  std::vector<TIdle> FIdle;  // the most recently given back last
  CURLSH* FShare = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> FShareLocks;
};

// Lives until the process ends (handles may be given back from threads that outlive any
// static destructor's turn).
THandlePool& Pool() {
  static THandlePool* P = new THandlePool;
  return *P;
}

// A POST goes out whole, head and body in one write where it fits (libcurl sends the body
// from the caller's string). libcurl sends a request again by itself on a new connection
// when a kept connection died before any byte of the reply came (the server had closed it
// while the request was on its way). For a POST that is refused here once the request was
// about to go out (libcurl's pre-request hook ran): the server might have acted on it. No
// new connection is opened for it and the call fails as a connection reset after sending
// does: the thread's retry policy, not libcurl, decides whether to send it again. A kept
// connection libcurl finds closed before the request goes out costs nothing: the request
// takes a new connection.
struct TUpload {
  bool Post = false;
  int Prepared = 0;  // times the request was about to go out on a connection
  bool Refused = false;
};

int RequestPrepared(void* AUser, char*, char*, int, int) {
  ++static_cast<TUpload*>(AUser)->Prepared;
  return CURL_PREREQFUNC_OK;
}

// Every new connection: kept open across calls now, so a program this process starts (an
// office suite converting a file) must not inherit it. For a POST it is also the hook
// that refuses a second connection for a request that may have gone out already.
int SocketOpened(void* AUser, curl_socket_t ASocket, curlsocktype) {
  const int Flags = ::fcntl(ASocket, F_GETFD);
  if (Flags >= 0) ::fcntl(ASocket, F_SETFD, Flags | FD_CLOEXEC);
  auto* U = static_cast<TUpload*>(AUser);
  if (!U->Post || U->Prepared == 0) return CURL_SOCKOPT_OK;
  U->Refused = true;
  return CURL_SOCKOPT_ERROR;
}

// How long a transfer waiting for its reply looks at the socket without going to sleep.
// A server on this machine that answers at once (a local engine) answers within it, and
// the reply is taken without the thread being put to sleep and woken again (tens of
// microseconds each on an idle machine whose cores wake slowly). A thread whose last two
// looks saw no reply within the bound looks only on every 16th transfer, until a reply
// comes within it again: an engine that takes milliseconds costs one bound in 16 requests.
std::chrono::nanoseconds SpinBound() {
  static const std::chrono::nanoseconds Bound = [] {
    const char* Env = std::getenv("PDFT_HTTP_SPIN_US");
    return std::chrono::nanoseconds(Env ? std::atol(Env) * 1000 : 50000);
  }();
  return Bound;
}
thread_local int GSlowReplies = 0;
thread_local unsigned GSpinProbe = 0;

bool ShouldSpin() { return GSlowReplies < 2 || (++GSpinProbe & 15u) == 0; }

// A pending cancel is seen within this many milliseconds of waiting.
constexpr int CancelCheckMs = 50;

// The events of one watched socket as libcurl reads them after its own poll.
int SelectMask(int AWhat, short ARevents) {
  int Mask = 0;
  if ((AWhat & CURL_POLL_IN) && (ARevents & (POLLIN | POLLRDNORM | POLLERR | POLLHUP))) Mask |= CURL_CSELECT_IN;
  if ((AWhat & CURL_POLL_OUT) && (ARevents & (POLLOUT | POLLWRNORM))) Mask |= CURL_CSELECT_OUT;
  if ((ARevents & POLLNVAL) || ((AWhat & CURL_POLL_OUT) && (ARevents & (POLLERR | POLLHUP)))) Mask |= CURL_CSELECT_ERR;
  return Mask;
}

// Looks at AFd until it has something to read, for at most SpinBound(); false when nothing came.
bool SpinForReply(pollfd& AFd) {
  const auto Bound = SpinBound();
  if (Bound.count() <= 0) return false;
  const auto Start = std::chrono::steady_clock::now();
  do {
    if (::poll(&AFd, 1, 0) > 0) return true;
  } while (std::chrono::steady_clock::now() - Start < Bound);
  return false;
}

// Runs the transfer the easy handle is set up for on the handle's own multi handle and
// waits on its sockets here: libcurl is told which socket is ready (it then reads without
// looking again), and the only poll a quick reply costs is the look before sleeping.
// CURLE_ABORTED_BY_CALLBACK when the request was cancelled meanwhile.
CURLcode RunTransfer(TPooledHandle& AHandle) {
  CURLM* M = AHandle.Multi;
  AHandle.Sockets.clear();
  AHandle.TimerSet = false;
  if (curl_multi_add_handle(M, AHandle.Easy) != CURLM_OK) return CURLE_FAILED_INIT;
  struct TAttached {
    TPooledHandle& Handle;
    ~TAttached() {
      curl_multi_remove_handle(Handle.Multi, Handle.Easy);
      Handle.Sockets.clear();
    }
  } Attached{AHandle};
  int Running = 1;
  CURLMcode MC = curl_multi_socket_action(M, CURL_SOCKET_TIMEOUT, 0, &Running);
  bool Spun = false;
  std::vector<pollfd> Fds;
  std::vector<TWatched> Watched;
  while (MC == CURLM_OK && Running > 0) {
    if (RequestCancelled()) return CURLE_ABORTED_BY_CALLBACK;
    const auto Now = std::chrono::steady_clock::now();
    if (AHandle.TimerSet && AHandle.TimerDue <= Now) {
      AHandle.TimerSet = false;
      MC = curl_multi_socket_action(M, CURL_SOCKET_TIMEOUT, 0, &Running);
      continue;
    }
    int WaitMs = CancelCheckMs;
    if (AHandle.TimerSet) {
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(AHandle.TimerDue - Now).count();
      WaitMs = static_cast<int>(std::min<long long>(WaitMs, Left));
    }
    Watched = AHandle.Sockets;
    Fds.clear();
    for (const TWatched& W : Watched)
      Fds.push_back({W.Fd, static_cast<short>(((W.What & CURL_POLL_IN) ? POLLIN : 0) | ((W.What & CURL_POLL_OUT) ? POLLOUT : 0)), 0});
    int Ready = 0;
    if (!Spun && Fds.size() == 1 && Watched[0].What == CURL_POLL_IN) {
      Spun = true;
      if (ShouldSpin()) {
        if (SpinForReply(Fds[0])) {
          Ready = 1;
          GSlowReplies = 0;
        } else if (GSlowReplies < 2) {
          ++GSlowReplies;
        }
      }
    }
    if (!Ready) Ready = ::poll(Fds.data(), Fds.size(), WaitMs);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      return CURLE_RECV_ERROR;
    }
    if (Ready == 0) {
      if (AHandle.TimerSet && AHandle.TimerDue <= std::chrono::steady_clock::now()) {
        AHandle.TimerSet = false;
        MC = curl_multi_socket_action(M, CURL_SOCKET_TIMEOUT, 0, &Running);
      }
      continue;
    }
    for (size_t I = 0; I < Fds.size() && MC == CURLM_OK; ++I) {
      if (!Fds[I].revents) continue;
      MC = curl_multi_socket_action(M, Fds[I].fd, SelectMask(Watched[I].What, Fds[I].revents), &Running);
    }
  }
  if (MC != CURLM_OK) return CURLE_FAILED_INIT;
  int Left = 0;
  while (CURLMsg* Msg = curl_multi_info_read(M, &Left))
    if (Msg->msg == CURLMSG_DONE && Msg->easy_handle == AHandle.Easy) return Msg->data.result;
  return CURLE_FAILED_INIT;
}

// A plain-HTTP URL cut into its origin ("http://host:port/") and its request target
// ("/path?query"), for libcurl to send the target as it is instead of taking a long URL
// apart and printing it back character by character (some microseconds a request for the
// query of a paragraph). Only where that is the same request: the target holds nothing
// but characters a URL carries as they are, no dot segments (libcurl would resolve them),
// no fragment, and no proxy is asked for it (a request to a proxy names the whole URL).
// False: the URL goes to libcurl whole.
bool SplitRequestTarget(const std::string& AUrl, std::string& AOrigin, std::string& ATarget) {
  static constexpr std::string_view Scheme = "http://";
  if (AUrl.compare(0, Scheme.size(), Scheme) != 0) return false;
  const size_t End = AUrl.find_first_of("/?#", Scheme.size());
  if (End == std::string::npos || End == Scheme.size() || AUrl[End] == '#') return false;
  const std::string_view Authority(AUrl.data() + Scheme.size(), End - Scheme.size());
  if (Authority.find('@') != std::string_view::npos) return false;
  const std::string_view Rest(AUrl.data() + End, AUrl.size() - End);
  for (unsigned char C : Rest) {
    const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                       std::strchr("-._~!$&'()*+,;=:@/?%", C) != nullptr;
    if (!Plain || C == 0) return false;
  }
  const std::string_view Path = Rest.substr(0, Rest.find('?'));
  for (size_t I = 0; I < Path.size(); ++I) {
    if (Path[I] != '/') continue;
    const std::string_view Segment = Path.substr(I + 1, Path.find('/', I + 1) - I - 1);
    if (Segment == "." || Segment == "..") return false;
  }
  // The loopback names are never proxied (see LocalNoProxyList); anything else only
  // when the environment names no proxy libcurl would use for http.
  std::string_view Host = Authority.substr(0, Authority.front() == '[' ? Authority.find(']') + 1 : Authority.find(':'));
  const bool Loopback = Host == "127.0.0.1" || Host == "localhost" || Host == "[::1]";
  if (!Loopback)
    for (const char* Name : {"http_proxy", "all_proxy", "ALL_PROXY"})
      if (const char* Env = std::getenv(Name); Env && *Env) return false;
  AOrigin.assign(AUrl, 0, End);
  AOrigin += '/';
  if (Rest.front() == '?') ATarget = "/";
  else ATarget.clear();
  ATarget += Rest;
  return true;
}

// The user's no_proxy list plus the loopback names.
std::string LocalNoProxyList() {
  std::string List;
  if (const char* Env = std::getenv("no_proxy"); Env && *Env)
    List = Env;
  else if (const char* Env2 = std::getenv("NO_PROXY"); Env2 && *Env2)
    List = Env2;
  if (List == "*") return List;
  if (!List.empty()) List += ",";
  return List + "127.0.0.1,localhost,::1";
}

}  // namespace

THttpClient::THttpClient() {
  GlobalInitOnce();
  FCurl = Pool().Take();
}

THttpClient::~THttpClient() { Pool().Give(static_cast<TPooledHandle*>(FCurl)); }

void THttpClient::CloseIdleConnections() { Pool().CloseIdle(); }

void THttpClient::SetStallTimeout(std::chrono::seconds ATimeout) { GStallTimeoutSeconds = ATimeout.count(); }
std::chrono::seconds THttpClient::StallTimeout() { return std::chrono::seconds(GStallTimeoutSeconds.load()); }
void THttpClient::SetMaxReplyBytes(size_t ABytes) { GMaxReplyBytes = ABytes; }
size_t THttpClient::MaxReplyBytes() { return GMaxReplyBytes.load(); }

THttpResponse THttpClient::Get(const std::string& AUrl, const THttpHeaders& AHeaders) {
  return Perform(false, AUrl, AHeaders, nullptr);
}

THttpResponse THttpClient::Post(const std::string& AUrl, const THttpHeaders& AHeaders, const std::string& ABody) {
  return Perform(true, AUrl, AHeaders, &ABody);
}

THttpResponse THttpClient::Perform(bool APost, const std::string& AUrl, const THttpHeaders& AHeaders,
                                   const std::string* ABody) {
  const TRetryPolicy Policy = CurrentRetryPolicy();
  TRequestStats* Stats = CurrentRequestStats();
  for (int Try = 0;; ++Try) {
    if (RequestCancelled()) throw EHttpError(EHttpError::hekCancelled, "요청이 취소되었습니다.");
    const bool Last = Try >= Policy.Retries;
    std::optional<std::chrono::milliseconds> RetryAfter;
    if (Stats) ++Stats->Requests;
    try {
      TAttempt A = PerformOnce(APost, AUrl, AHeaders, ABody);
      if (A.Response.StatusCode == 429) CountRateLimitedReply();
      if (Last || !IsRetryableStatus(A.Response.StatusCode)) return std::move(A.Response);
      RetryAfter = ParseRetryAfter(A.RetryAfter, std::chrono::system_clock::now());
    } catch (const EHttpError& E) {
      if (Last || !E.Retryable()) throw;
    }
    const auto Wait = RetryWait(Try + 1, RetryAfter, Policy.WaitLimitMs, Jitter());
    const auto Started = std::chrono::steady_clock::now();
    const bool Waited = WaitUnlessCancelled(Wait);
    if (Stats) {
      Stats->RetryWaitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
      if (Waited) ++Stats->Retries;
    }
    if (!Waited) throw EHttpError(EHttpError::hekCancelled, "요청이 취소되었습니다.");
  }
}

THttpClient::TAttempt THttpClient::PerformOnce(bool APost, const std::string& AUrl, const THttpHeaders& AHeaders,
                                               const std::string* ABody) {
  auto* Handle = static_cast<TPooledHandle*>(FCurl);
  if (!Handle) throw EHttpError(EHttpError::hekProtocol, "HTTP 클라이언트를 만들 수 없습니다.");
  CURL* C = Handle->Easy;
  // C holds no option here: it is new, or the transfer before reset them when it ended.

  TTransfer T;
  T.MaxBytes = MaxReplyBytes();
  char ErrorBuffer[CURL_ERROR_SIZE] = {0};

  // However this frame is left, the handle keeps none of its options (error buffer, header
  // list, body, callbacks' data): neither a retry nor the next call that takes the handle
  // from the pool sees them.
  struct TFrameOptions {
    CURL* Handle;
    curl_slist* Headers = nullptr;
    ~TFrameOptions() {
      curl_easy_reset(Handle);
      curl_slist_free_all(Headers);
    }
  } Frame{C};
  curl_slist*& Headers = Frame.Headers;
  for (const auto& [Name, Value] : AHeaders) {
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string Line = Value.empty() ? Name + ";" : Name + ": " + Value;
    Headers = curl_slist_append(Headers, Line.c_str());
  }
  // No "Expect: 100-continue" round trip on larger bodies.
  Headers = curl_slist_append(Headers, "Expect:");

  std::string Origin, Target;
  if (SplitRequestTarget(AUrl, Origin, Target)) {
    curl_easy_setopt(C, CURLOPT_URL, Origin.c_str());
    curl_easy_setopt(C, CURLOPT_REQUEST_TARGET, Target.c_str());
  } else {
    curl_easy_setopt(C, CURLOPT_URL, AUrl.c_str());
  }
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);  // required with several threads
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &T);
  curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(C, CURLOPT_HEADERDATA, &T);
  curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, TransferProgress);
  curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
  // Proxies from the environment are honoured, but never for the local machine (an Ollama
  // server, a local endpoint): those are always reached directly.
  std::string NoProxy = LocalNoProxyList();
  curl_easy_setopt(C, CURLOPT_NOPROXY, NoProxy.c_str());
  if (FConnectTimeout.count() > 0) curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeout.count()));
  long Stall = static_cast<long>(GStallTimeoutSeconds.load());
  if (Stall > 0) {
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, Stall);
  }
  // Kept connections idle longer than this are not used again (servers close idle
  // connections after a while; the older one is, the likelier it is closing right now).
  curl_easy_setopt(C, CURLOPT_MAXAGE_CONN, 30L);
  TUpload Upload;
  curl_easy_setopt(C, CURLOPT_SOCKOPTFUNCTION, SocketOpened);
  curl_easy_setopt(C, CURLOPT_SOCKOPTDATA, &Upload);
  if (APost) {
    curl_easy_setopt(C, CURLOPT_POST, 1L);
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, ABody->data());
    Upload.Post = true;
    curl_easy_setopt(C, CURLOPT_PREREQFUNCTION, RequestPrepared);
    curl_easy_setopt(C, CURLOPT_PREREQDATA, &Upload);
  } else {
    curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
  }

  CURLcode Code = RunTransfer(*Handle);
  long Status = 0;
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  long RequestBytes = 0;
  curl_easy_getinfo(C, CURLINFO_REQUEST_SIZE, &RequestBytes);

  if (Code != CURLE_OK) {
    if (Upload.Refused)
      throw EHttpError(EHttpError::hekSocket, "서버가 응답 없이 연결을 닫았습니다.", true);
    if (T.TooLarge)
      throw EHttpError(EHttpError::hekProtocol,
                       "응답이 너무 큽니다 (최대 " + std::to_string(T.MaxBytes / (1024 * 1024)) + " MB).");
    if (Code == CURLE_ABORTED_BY_CALLBACK) throw EHttpError(EHttpError::hekCancelled, "요청이 취소되었습니다.");
    std::string Message = ErrorBuffer[0] ? std::string(ErrorBuffer) : std::string(curl_easy_strerror(Code));
    throw EHttpError(IsSocketFailure(Code) ? EHttpError::hekSocket : EHttpError::hekProtocol, Message,
                     IsPassingTransportFailure(Code, RequestBytes > 0));
  }

  THttpResponse R;
  R.StatusCode = static_cast<int>(Status);
  R.ReasonPhrase = T.StatusCode == R.StatusCode ? T.ReasonPhrase : std::string();
  if (R.ReasonPhrase.empty()) R.ReasonPhrase = StandardReasonPhrase(R.StatusCode);
  R.Body = std::move(T.Body);
  return TAttempt{std::move(R), std::move(T.RetryAfter)};
}

std::string StandardReasonPhrase(int AStatusCode) {
  switch (AStatusCode) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 456: return "Quota Exceeded";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

std::string FormUrlEncode(const std::string& AText) {
  static const char* Hex = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(AText.size() * 3);
  for (unsigned char C : AText) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.' ||
        C == '_' || C == '~') {
      Out += static_cast<char>(C);
    } else if (C == ' ') {
      Out += '+';
    } else {
      Out += '%';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    }
  }
  return Out;
}

}  // namespace pdft
