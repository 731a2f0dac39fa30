// Calls to the same server go out on the connection the call before kept open; every call
// still carries only its own headers. A kept connection the server has dropped costs a GET
// nothing, and never makes a POST whose body went out arrive twice.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engines/HttpClient.h"
#include "core/engines/RequestContext.h"
#include "core/engines/TranslationEngine.h"
#include "support/FaultyServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

std::string TrimBlanksForTest(std::string AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == '\r')) AText.pop_back();
  return AText;
}

TEST(ConnectionReuse, OneConnectionCarriesEveryEngineCallWithItsOwnKey) {
  TFaultyServer server([](int) { return TFault::None; });
  server.Server().KeepConnections(100);
  TFaultyServer other([](int) { return TFault::None; });
  other.Server().KeepConnections(100);
  struct TCall {
    TTranslationEngine Engine;
    const char* Key;
    bool Other;
  } calls[] = {
      {TTranslationEngine::teGoogle, "", false},   {TTranslationEngine::teDeepL, "key-one", false},
      {TTranslationEngine::teDeepL, "key-two", false}, {TTranslationEngine::teDeepL, "key-three", true},
      {TTranslationEngine::teGoogle, "", false},   {TTranslationEngine::teDeepseek, "key-four", false},
  };
  for (const TCall& c : calls) {
    TTranslationOption option;
    option.EngineInfo.Engine = c.Engine;
    option.EngineInfo.APIKey = c.Key;
    option.LanguagePair = c.Engine == TTranslationEngine::teDeepL ? TLanguagePair{"EN", "KO"}
                          : c.Engine == TTranslationEngine::teGoogle ? TLanguagePair{"en", "ko"}
                                                                     : TLanguagePair{"English", "Korean"};
    option.Endpoints = (c.Other ? other : server).Endpoints();
    option.Endpoints.Cache = false;
    std::string error;
    // Google's reply keeps the line break the sentence split put after the sentence.
    EXPECT_EQ(TrimBlanksForTest(TranslateText(option, "hello", error)), FakeHangulTransform("hello")) << c.Key;
    EXPECT_EQ(error, "") << c.Key;
  }
  const auto requests = server.Server().Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(server.Server().ConnectionCount(), 1u);
  EXPECT_EQ(other.Server().ConnectionCount(), 1u);
  const char* expected[] = {"", "DeepL-Auth-Key key-one", "DeepL-Auth-Key key-two", "", "Bearer key-four"};
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].Header("Authorization"), expected[i]) << i;
  EXPECT_EQ(other.Server().LastRequest().Header("Authorization"), "DeepL-Auth-Key key-three");
}

// Serves connections one after another, each by a script: answer a request and keep the
// connection, answer it and close the connection, or read it whole and close without a
// reply (as a server does that drops an idle connection while a request is on its way).
class TScriptedServer {
public:
  enum TStep { Answer, AnswerThenClose, ReadThenClose };

  explicit TScriptedServer(std::vector<std::vector<TStep>> AScripts) : FScripts(std::move(AScripts)) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(FListen, 8) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof(addr);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TScriptedServer() {
    THttpClient::CloseIdleConnections();
    FStop = true;
    FThread.join();
    ::close(FListen);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/t"; }
  int Connections() const { return FConnections; }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> lock(FLock);
    return FBodies;
  }
  // Waits until the server has closed AConnections connections.
  void WaitClosed(int AConnections) {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait_for(lock, std::chrono::seconds(5), [&] { return FClosed >= AConnections; });
  }

private:
  bool Readable(int AFd) {
    for (int waited = 0; waited < 5000 && !FStop; waited += 20) {
      pollfd p{AFd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  // One request, head and body; false when the client closed or nothing came.
  bool ReadRequest(int AFd, std::string& ABuffer) {
    size_t head = std::string::npos;
    while ((head = ABuffer.find("\r\n\r\n")) == std::string::npos) {
      char chunk[4096];
      if (!Readable(AFd)) return false;
      const ssize_t n = ::recv(AFd, chunk, sizeof(chunk), 0);
      if (n <= 0) return false;
      ABuffer.append(chunk, static_cast<size_t>(n));
    }
    size_t length = 0;
    const size_t at = ABuffer.find("Content-Length: ");
    if (at != std::string::npos && at < head) length = std::stoul(ABuffer.substr(at + 16));
    while (ABuffer.size() < head + 4 + length) {
      char chunk[4096];
      if (!Readable(AFd)) return false;
      const ssize_t n = ::recv(AFd, chunk, sizeof(chunk), 0);
      if (n <= 0) return false;
      ABuffer.append(chunk, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      FBodies.push_back(ABuffer.substr(head + 4, length));
    }
    ABuffer.erase(0, head + 4 + length);
    return true;
  }
  void Serve() {
    for (size_t script = 0; !FStop;) {
      pollfd p{FListen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0) continue;
      ++FConnections;
      const std::vector<TStep> steps = script < FScripts.size() ? FScripts[script++] : std::vector<TStep>{Answer};
      std::string buffer;
      for (TStep step : steps) {
        if (!ReadRequest(fd, buffer) || step == ReadThenClose) break;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (step == AnswerThenClose) break;
      }
      // A connection whose script is done stays open until the client closes it.
      if (steps.back() == Answer) {
        while (Readable(fd) && ReadRequest(fd, buffer)) {
        }
      }
      ::close(fd);
      {
        std::lock_guard<std::mutex> lock(FLock);
        ++FClosed;
      }
      FChanged.notify_all();
    }
  }

  std::vector<std::vector<TStep>> FScripts;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::mutex FLock;
  std::condition_variable FChanged;
  int FClosed = 0;
  std::vector<std::string> FBodies;
  std::thread FThread;
};

TEST(ConnectionReuse, ADroppedConnectionIsSentAgainOnlyWhereNothingCanArriveTwice) {
  using S = TScriptedServer;
  struct TCase {
    const char* Name;
    bool Post;
    std::vector<std::vector<S::TStep>> Scripts;
    bool SecondSucceeds;
    int Connections;
    int Arrivals;  // requests the server read
  } cases[] = {
      // Closed while idle: seen before the next request goes out, which takes a new one.
      {"get, closed idle", false, {{S::AnswerThenClose}}, true, 2, 2},
      {"post, closed idle", true, {{S::AnswerThenClose}}, true, 2, 2},
      // Closed with the request read: a GET goes again on a new connection; a POST fails
      // as a reset after sending does, and arrives once.
      {"get, closed under the request", false, {{S::Answer, S::ReadThenClose}}, true, 2, 3},
      {"post, closed under the request", true, {{S::Answer, S::ReadThenClose}}, false, 1, 2},
  };
  const TRetryPolicy noRetries{0, 0};
  for (const TCase& c : cases) {
    TScriptedServer server(c.Scripts);
    TRequestStats stats;
    TRequestScope scope(&noRetries, &stats, nullptr);
    const auto call = [&](const std::string& ABody) {
      THttpClient client;
      return c.Post ? client.Post(server.Url(), {{"Content-Type", "text/plain"}}, ABody) : client.Get(server.Url());
    };
    EXPECT_EQ(call("first").Body, "ok") << c.Name;
    if (c.Scripts[0].back() == S::AnswerThenClose) server.WaitClosed(1);
    try {
      EXPECT_EQ(call("second").Body, "ok") << c.Name;
      EXPECT_TRUE(c.SecondSucceeds) << c.Name;
    } catch (const EHttpError& e) {
      EXPECT_FALSE(c.SecondSucceeds) << c.Name << ": " << e.what();
      EXPECT_TRUE(e.IsSocketError()) << c.Name;
      EXPECT_TRUE(e.Retryable()) << c.Name;
      EXPECT_STREQ(e.what(), "서버가 응답 없이 연결을 닫았습니다.") << c.Name;
    }
    EXPECT_EQ(stats.Requests, 2) << c.Name;
    if (c.SecondSucceeds) EXPECT_EQ(server.Connections(), c.Connections) << c.Name;
    const auto bodies = server.Bodies();
    EXPECT_EQ(static_cast<int>(bodies.size()), c.Arrivals) << c.Name;
    if (c.Post && bodies.size() >= 2) {
      EXPECT_EQ(bodies[0], "first") << c.Name;
      EXPECT_EQ(bodies[1], "second") << c.Name;
    }
  }
}

}  // namespace
