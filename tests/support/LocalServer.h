#pragma once
// Header-only HTTP servers on 127.0.0.1 for tests that talk to the translation engines.
// Nothing here reaches outside the machine.
//
//   pdft::test::TLocalServer Server;
//   Server.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& Res) {
//     Res.set_content(R"({"choices":[{"message":{"content":"ok"}}]})", "application/json");
//   });
//   Server.Start();                       // random free port, serves on its own thread
//   Option.Endpoints.OpenAI = Server.BaseUrl() + "v1/";
//   ...
//   auto Req = Server.LastRequest();      // what arrived on the wire
//
// Also here: AllEndpointsAt (every hosted service on one local server), TFakeGoogle (answers the Google web translation wire format with a
// deterministic transformation, so pipeline tests get a "translation" at once),
// TSilentServer (accepts connections and never answers) and UnusedLocalPort (a port
// where nothing listens, for refused connections).
//
// Thread rule: handlers run on the server's worker threads; the request log is locked,
// so Requests()/LastRequest() may be called from the test thread at any time.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"
#include "core/settings/TranslationTypes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pdft::test {

// One request as it arrived.
struct TCapturedRequest {
  std::string Method;
  std::string Path;    // decoded path, without the query
  std::string Target;  // raw request target, path and query exactly as sent
  std::string RawQuery;  // the part after "?", still encoded ("" when none)
  std::vector<std::pair<std::string, std::string>> QueryItems;  // raw (encoded) key/value, in order
  httplib::Headers Headers;
  std::string Body;
  int RemotePort = 0;  // the client's port: requests with the same port came on one connection

  // First header value of that name (case-insensitive), "" when absent.
  std::string Header(const std::string& AName) const {
    auto It = Headers.find(AName);
    return It == Headers.end() ? std::string() : It->second;
  }
  bool HasHeader(const std::string& AName) const { return Headers.find(AName) != Headers.end(); }
  // Query keys in the order sent.
  std::vector<std::string> QueryKeys() const {
    std::vector<std::string> Keys;
    for (const auto& Item : QueryItems) Keys.push_back(Item.first);
    return Keys;
  }
  // Raw (still encoded) value of the first query item with that key, "" when absent.
  std::string RawQueryValue(const std::string& AKey) const {
    for (const auto& Item : QueryItems)
      if (Item.first == AKey) return Item.second;
    return {};
  }
  // Decoded value ("+" as blank, %XX as the byte).
  std::string QueryValue(const std::string& AKey) const { return DecodeQueryComponent(RawQueryValue(AKey)); }

  static std::string DecodeQueryComponent(const std::string& AText) {
    std::string Out;
    for (size_t I = 0; I < AText.size(); ++I) {
      char C = AText[I];
      if (C == '+') {
        Out += ' ';
      } else if (C == '%' && I + 2 < AText.size() && std::isxdigit(static_cast<unsigned char>(AText[I + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(AText[I + 2]))) {
        Out += static_cast<char>(std::stoi(AText.substr(I + 1, 2), nullptr, 16));
        I += 2;
      } else {
        Out += C;
      }
    }
    return Out;
  }
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline int UnusedLocalPort() {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (Fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Addr.sin_port = 0;
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0) {
    ::close(Fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t Len = sizeof(Addr);
  ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len);
  int Port = ntohs(Addr.sin_port);
  ::close(Fd);
  return Port;
}

// "http://127.0.0.1:<port>/" of a port where nothing listens.
inline std::string RefusedBaseUrl() { return "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/"; }

// Every hosted service's base URL on one local server ("http://127.0.0.1:<port>/"): the
// paths the engines append are then the services' own ("/translate_a/single",
// "/v2/translate", "/v1/chat/completions", "/v1beta/models/<model>:generateContent",
// "/v1/messages").
inline TEngineEndpoints AllEndpointsAt(const std::string& ABase) {
  TEngineEndpoints E;
  E.Google = ABase;
  E.DeepLPro = ABase;
  E.DeepLFree = ABase;
  E.OpenAI = ABase + "v1/";
  E.DeepSeek = ABase + "v1/";
  E.Gemini = ABase;
  E.Anthropic = ABase + "v1/messages";
  return E;
}

class TLocalServer {
public:
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TLocalServer() {
    // One request per connection: Stop never waits for an idle keep-alive connection.
    FServer.set_keep_alive_max_count(1);
    // A reply's head and body go out in two writes: on a kept connection the second would
    // otherwise wait for the client's delayed acknowledgement (40 ms). Set on the listening
    // socket, so before Start.
    FServer.set_tcp_nodelay(true);
    // Routed requests are captured by the handler wrappers below (the body is read only
    // after pre-routing); requests nobody handles are captured by the error handler,
    // which runs before the error reply is written.
    FServer.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      CapturedOnThisThread() = false;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    FServer.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& Req, httplib::Response&) {
          if (!CapturedOnThisThread()) Capture(Req);
          return httplib::Server::HandlerResponse::Unhandled;
        }));
  }
  ~TLocalServer() { Stop(); }
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  // Handler registration; call before or after Start.
  // The request is captured before the handler runs, so a test sees it as soon as the
  // client call returns.
  TLocalServer& Get(const std::string& APattern, THandler AHandler) {
    FServer.Get(APattern, Wrap(std::move(AHandler)));
    return *this;
  }
  TLocalServer& Post(const std::string& APattern, THandler AHandler) {
    FServer.Post(APattern, Wrap(std::move(AHandler)));
    return *this;
  }
  // Lets a connection carry up to AMaxRequests requests, as a hosted service does (by
  // default every reply closes its connection). Stop then first closes the connections the
  // engines' HTTP client keeps open, so it never waits for an idle one.
  TLocalServer& KeepConnections(size_t AMaxRequests) {
    FServer.set_keep_alive_max_count(AMaxRequests);
    FKeepsConnections = AMaxRequests > 1;
    return *this;
  }
  // Whether arriving requests are kept for Requests()/LastRequest() (on by default). A
  // benchmark that never reads them turns it off: RequestCount() still counts them.
  TLocalServer& CaptureRequests(bool AOn) {
    FCaptures = AOn;
    return *this;
  }
  // Connections the requests so far came on.
  size_t ConnectionCount() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    std::vector<int> Ports;
    for (const TCapturedRequest& R : FRequests)
      if (std::find(Ports.begin(), Ports.end(), R.RemotePort) == Ports.end()) Ports.push_back(R.RemotePort);
    return Ports.size();
  }

  // The underlying server, for anything else (error handlers, payload limits, ...).
  httplib::Server& Server() { return FServer; }

  // Binds a free port on 127.0.0.1 and serves on a thread. Throws when binding fails.
  void Start() {
    if (FThread.joinable()) return;
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) throw std::runtime_error("TLocalServer: cannot bind 127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!FThread.joinable()) return;
    if (FKeepsConnections) THttpClient::CloseIdleConnections();
    FServer.stop();
    FThread.join();
  }

  int Port() const { return FPort; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
  // "http://127.0.0.1:<port>/" (with the trailing slash the endpoint settings use).
  std::string BaseUrl() const { return "http://" + Host() + "/"; }

  std::vector<TCapturedRequest> Requests() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FRequests;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FRequests.size() + FUncaptured;
  }
  // Throws std::runtime_error when nothing arrived yet.
  TCapturedRequest LastRequest() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    if (FRequests.empty()) throw std::runtime_error("TLocalServer: no request received");
    return FRequests.back();
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> Lock(FMutex);
    FRequests.clear();
    FUncaptured = 0;
  }

private:
  static bool& CapturedOnThisThread() {
    thread_local bool Captured = false;
    return Captured;
  }
  THandler Wrap(THandler AHandler) {
    return [this, AHandler = std::move(AHandler)](const httplib::Request& Req, httplib::Response& Res) {
      Capture(Req);
      CapturedOnThisThread() = true;
      AHandler(Req, Res);
    };
  }
  void Capture(const httplib::Request& AReq) {
    if (!FCaptures) {
      std::lock_guard<std::mutex> Lock(FMutex);
      ++FUncaptured;
      return;
    }
    TCapturedRequest R;
    R.Method = AReq.method;
    R.Path = AReq.path;
    R.Target = AReq.target;
    R.Headers = AReq.headers;
    R.Body = AReq.body;
    R.RemotePort = AReq.remote_port;
    auto Q = AReq.target.find('?');
    if (Q != std::string::npos) {
      R.RawQuery = AReq.target.substr(Q + 1);
      size_t Start = 0;
      while (Start <= R.RawQuery.size()) {
        size_t Amp = R.RawQuery.find('&', Start);
        std::string Item = R.RawQuery.substr(Start, Amp == std::string::npos ? std::string::npos : Amp - Start);
        if (!Item.empty()) {
          auto Eq = Item.find('=');
          if (Eq == std::string::npos)
            R.QueryItems.emplace_back(Item, "");
          else
            R.QueryItems.emplace_back(Item.substr(0, Eq), Item.substr(Eq + 1));
        }
        if (Amp == std::string::npos) break;
        Start = Amp + 1;
      }
    }
    std::lock_guard<std::mutex> Lock(FMutex);
    FRequests.push_back(std::move(R));
  }

  httplib::Server FServer;
  std::thread FThread;
  int FPort = 0;
  bool FKeepsConnections = false;
  std::atomic<bool> FCaptures{true};
  mutable std::mutex FMutex;
  std::vector<TCapturedRequest> FRequests;
  size_t FUncaptured = 0;  // requests counted while capture was off
};

// Maps ASCII letters outside markup tags and character references to Hangul syllables
// (a -> 가, b -> 각, ...; upper case to a second run), keeping tags such as <p id="3">,
// references such as &lt; and everything else unchanged. Deterministic, so tests can
// predict the "translation" of any text.
inline std::string FakeHangulTransform(const std::string& AText) {
  std::string Out;
  bool InTag = false;
  for (size_t I = 0; I < AText.size(); ++I) {
    char C = AText[I];
    if (C == '&' && !InTag) {
      size_t J = I + 1;
      while (J < AText.size() && J - I <= 10 && std::isalnum(static_cast<unsigned char>(AText[J]))) ++J;
      if (J < AText.size() && J > I + 1 && AText[J] == ';') {
        Out.append(AText, I, J - I + 1);
        I = J;
        continue;
      }
    }
    if (C == '<') InTag = true;
    bool Lower = C >= 'a' && C <= 'z', Upper = C >= 'A' && C <= 'Z';
    if (!InTag && (Lower || Upper)) {
      unsigned Code = 0xAC00 + (Lower ? (C - 'a') : (26 + C - 'A'));
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += C;
    }
    if (C == '>') InTag = false;
  }
  return Out;
}

// A stand-in for the Google web translation service: GET /translate_a/single with the
// query keys client, dt, sl, tl and q; answers in the service's array format, one sentence
// array per line of q (each carrying its own line break), so the engine's concatenation is
// Transform(q) with q's line breaks. Requests are captured like any TLocalServer's.
//
//   pdft::test::TFakeGoogle Google;          // started on construction
//   Option.Endpoints.Google = Google.BaseUrl();
class TFakeGoogle {
public:
  using TTransform = std::function<std::string(const std::string& AText, const std::string& ATarget)>;

  explicit TFakeGoogle(TTransform ATransform = {}) : FTransform(std::move(ATransform)) {
    if (!FTransform) FTransform = [](const std::string& T, const std::string&) { return FakeHangulTransform(T); };
    FServer.Get("/translate_a/single", [this](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content(Reply(Req.get_param_value("q"), Req.get_param_value("sl"), Req.get_param_value("tl")),
                      "application/json; charset=UTF-8");
    });
    FServer.Start();
  }

  // The reply body the fake sends for a text: [[[translation, line, null, null, 10], ...],
  // null, source], compact, as nlohmann::json writes it (invalid UTF-8 replaced by U+FFFD).
  std::string Reply(const std::string& AText, const std::string& ASource, const std::string& ATarget) const {
    return Reply(FTransform, AText, ASource, ATarget);
  }
  static std::string Reply(const TTransform& ATransform, const std::string& AText, const std::string& ASource,
                           const std::string& ATarget) {
    std::vector<std::pair<std::string, std::string>> Sentences;
    size_t Start = 0;
    while (Start < AText.size()) {
      size_t Nl = AText.find('\n', Start);
      size_t End = Nl == std::string::npos ? AText.size() : Nl + 1;
      std::string Line = AText.substr(Start, End - Start);
      std::string Translation = ATransform(Line, ATarget);
      Sentences.emplace_back(std::move(Translation), std::move(Line));
      Start = End;
    }
    bool Valid = pdft::engines::IsValidUtf8(ASource);
    for (const auto& [T, L] : Sentences) Valid = Valid && pdft::engines::IsValidUtf8(T) && pdft::engines::IsValidUtf8(L);
    if (!Valid) {
      // The replacement of broken sequences is nlohmann's own.
      nlohmann::json Array = nlohmann::json::array();
      for (const auto& [T, L] : Sentences) Array.push_back({T, L, nullptr, nullptr, 10});
      return nlohmann::json::array({Array, nullptr, ASource})
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string Out = "[[";
    for (size_t K = 0; K < Sentences.size(); ++K) {
      Out += K ? ",[" : "[";
      AppendJsonString(Out, Sentences[K].first);
      Out += ',';
      AppendJsonString(Out, Sentences[K].second);
      Out += ",null,null,10]";
    }
    Out += "],null,";
    AppendJsonString(Out, ASource);
    Out += ']';
    return Out;
  }

  // The translation the Google engine gets back for a text it sent.
  std::string Expected(const std::string& ASentText, const std::string& ATarget = "ko") const {
    return FTransform(ASentText, ATarget);
  }

  TLocalServer& Server() { return FServer; }
  std::string BaseUrl() const { return FServer.BaseUrl(); }
  // Endpoints with the Google engine pointed here and every other hosted service at a
  // refused local port, so nothing leaves the machine.
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E = AllEndpointsAt(RefusedBaseUrl());
    E.Google = BaseUrl();
    return E;
  }

private:
  // A JSON string of valid UTF-8, escaped as nlohmann::json escapes it.
  static void AppendJsonString(std::string& AOut, const std::string& AText) {
    static const char* const Hex = "0123456789abcdef";
    AOut += '"';
    for (char C : AText) {
      const unsigned char U = static_cast<unsigned char>(C);
      switch (C) {
        case '"': AOut += "\\\""; break;
        case '\\': AOut += "\\\\"; break;
        case '\b': AOut += "\\b"; break;
        case '\f': AOut += "\\f"; break;
        case '\n': AOut += "\\n"; break;
        case '\r': AOut += "\\r"; break;
        case '\t': AOut += "\\t"; break;
        default:
          if (U < 0x20) {
            AOut += "\\u00";
            AOut += Hex[U >> 4];
            AOut += Hex[U & 15];
          } else {
            AOut += C;
          }
      }
    }
    AOut += '"';
  }

  TTransform FTransform;
  TLocalServer FServer;
};

// Accepts connections on 127.0.0.1 and never sends a byte, until destroyed: exercises
// the engines' stall time-out.
class TSilentServer {
public:
  TSilentServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FListen < 0) throw std::runtime_error("socket failed");
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 || ::listen(FListen, 16) != 0) {
      ::close(FListen);
      throw std::runtime_error("bind/listen failed");
    }
    socklen_t Len = sizeof(Addr);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd P{FListen, POLLIN, 0};
        if (::poll(&P, 1, 50) > 0) {
          int Fd = ::accept(FListen, nullptr, nullptr);
          if (Fd >= 0) {
            FAccepted++;
            FClients.push_back(Fd);  // keep it open, say nothing
          }
        }
      }
    });
  }
  ~TSilentServer() {
    FStop = true;
    FThread.join();
    for (int Fd : FClients) ::close(Fd);
    ::close(FListen);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;

  int Port() const { return FPort; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }
  int Accepted() const { return FAccepted; }

private:
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FAccepted{0};
  std::vector<int> FClients;  // touched by the accept thread only until join
  std::thread FThread;
};

}  // namespace pdft::test
