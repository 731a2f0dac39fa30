// The request line a server (or a proxy) reads is the one the URL asks for: a plain-HTTP
// request through a proxy names the whole URL, one to this machine goes direct even with a
// proxy in the environment, and a path with dot segments arrives resolved.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engines/HttpClient.h"
#include "core/engines/RequestContext.h"
#include "settings/SettingsTestSupport.h"
#include "support/LocalServer.h"

using namespace pdft;

namespace {

// Reads one request head per connection, keeps its first line, answers "ok" and closes.
class TLineServer {
public:
  TLineServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Bound to loopback, with the port left at 0 by the empty initializer, so the system picks a
    // free one and getsockname reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(FListen, 8) != 0)
      throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof(addr);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    // Started last, when the socket is already listening and the port is known. Connections are
    // handled one after another on this thread.
    FThread = std::thread([this] {
      for (;;) {
        const int fd = ::accept(FListen, nullptr, nullptr);
        // The way out of the loop: once the destructor shuts the listening socket down, accept
        // fails.
        if (fd < 0) return;
        std::string head;
        char buffer[4096];
        // A head may arrive in several pieces, so reading goes on until the blank line that ends
        // it. A client that closes early ends the loop too, and what came so far is used.
        while (head.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
          if (n <= 0) break;
          head.append(buffer, static_cast<size_t>(n));
        }
        {
          // The line is stored before the reply is sent, so a client that has its answer is sure
          // to find its line in Lines().
          std::lock_guard<std::mutex> lock(FLock);
          FLines.push_back(head.substr(0, head.find("\r\n")));
        }
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~TLineServer() {
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    // The thread uses the members, so it has to end before they are destroyed.
    FThread.join();
  }
  int Port() const { return FPort; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  // Returns a copy made under the lock, which the caller can read while the thread goes on adding
  // lines.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLines;
  }

private:
  int FListen = -1;
  int FPort = 0;
  // Mutable so that the const Lines() can lock it.
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
  std::thread FThread;
};

TEST(RequestLine, ProxiedDirectAndResolvedTargets) {
  TLineServer server;
  // Plays both parts: it is the proxy in the first case and the target in the others.
  const std::string direct = server.Origin();
  struct TCase {
    const char* Name;
    std::string Proxy;  // http_proxy, "" for none
    std::string Url;
    std::string Line;
  } cases[] = {
      {"through the proxy, the whole URL", direct, "http://engine.invalid:8080/translate_a/single?q=a+b%20c",
       "GET http://engine.invalid:8080/translate_a/single?q=a+b%20c HTTP/1.1"},
      {"this machine, never proxied", "http://127.0.0.1:1", direct + "/translate_a/single?client=gtx&q=x",
       "GET /translate_a/single?client=gtx&q=x HTTP/1.1"},
      {"no proxy", "", direct + "/v1/chat/completions", "GET /v1/chat/completions HTTP/1.1"},
      {"a query without a path", "", direct + "?q=1", "GET /?q=1 HTTP/1.1"},
      {"dot segments resolved", "", direct + "/api/../v2/./translate?q=1", "GET /v2/translate?q=1 HTTP/1.1"},
  };
  // No second tries, so each case leaves exactly one line.
  const TRetryPolicy noRetries{0, 0};
  TRequestScope scope(&noRetries, nullptr, nullptr);
  for (const TCase& c : cases) {
    const size_t before = server.Lines().size();
    {
      // Set before the client is made and held until its request is done. In the second case the
      // proxy is port 1, not this server, so a request sent there would leave no line here.
      const test::TScopedEnv proxy("http_proxy", c.Proxy.empty() ? std::nullopt : std::optional<std::string>(c.Proxy));
      THttpClient client;
      const THttpResponse reply = client.Get(c.Url);
      EXPECT_EQ(reply.Body, "ok") << c.Name;
    }
    // Drops kept connections so that the next case opens its own under its own proxy setting.
    THttpClient::CloseIdleConnections();
    const auto lines = server.Lines();
    // Must hold before lines.back() is read, which needs a non-empty list; it also proves that one
    // request made one connection.
    ASSERT_EQ(lines.size(), before + 1) << c.Name;
    EXPECT_EQ(lines.back(), c.Line) << c.Name;
  }
}

}  // namespace
