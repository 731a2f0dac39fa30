#pragma once
// TEchoGoogle: a lean HTTP/1.1 server on 127.0.0.1 speaking the Google web translation wire
// format, for benchmarks that measure the program against "an engine that answers at once".
// It answers GET /translate_a/single exactly as TFakeGoogle does (same reply bytes), but
// with the least work a server can do: one thread per connection blocked in recv, the
// request head read into one buffer, the reply (head and body) sent in one write, nothing
// captured (only counted). Connections stay open for further requests (HTTP/1.1), as the
// hosted service keeps them. A reply delay stands for a remote engine: each reply goes out
// that long after its request was read. Tests that look at requests use TFakeGoogle instead.
//
//   pdft::test::TEchoGoogle Google;          // started on construction
//   Option.Endpoints = Google.Endpoints();

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/LocalServer.h"

namespace pdft::test {

class TEchoGoogle {
public:
  using TTransform = TFakeGoogle::TTransform;

  // Without a transform every text comes back as it was sent.
  explicit TEchoGoogle(TTransform ATransform = {}, std::chrono::microseconds AReplyDelay = {})
      : FTransform(std::move(ATransform)), FReplyDelay(AReplyDelay) {
    if (!FTransform) FTransform = [](const std::string& T, const std::string&) { return T; };
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) throw std::runtime_error("socket failed");
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 || ::listen(FListen, 64) != 0) {
      ::close(FListen);
      throw std::runtime_error("bind/listen failed");
    }
    socklen_t Len = sizeof(Addr);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
  }
  ~TEchoGoogle() {
    FStop = true;
    FAcceptThread.join();
    {
      // Wakes every connection thread out of its recv.
      std::lock_guard<std::mutex> Lock(FLock);
      for (int Fd : FConnections) ::shutdown(Fd, SHUT_RDWR);
    }
    for (std::thread& T : FThreads) T.join();
    ::close(FListen);
  }
  TEchoGoogle(const TEchoGoogle&) = delete;
  TEchoGoogle& operator=(const TEchoGoogle&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }
  // Endpoints with the Google engine pointed here and every other hosted service at a
  // refused local port.
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E = AllEndpointsAt(RefusedBaseUrl());
    E.Google = BaseUrl();
    return E;
  }
  size_t RequestCount() const { return FRequests.load(); }

private:
  void AcceptLoop() {
    while (!FStop) {
      pollfd P{FListen, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0) continue;
      const int Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (Fd < 0) continue;
      const int One = 1;
      ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
      std::lock_guard<std::mutex> Lock(FLock);
      FConnections.push_back(Fd);
      FThreads.emplace_back([this, Fd] { Serve(Fd); });
    }
  }

  // The value of a query key (decoded), "" when absent.
  static std::string QueryValue(std::string_view AQuery, std::string_view AKey) {
    size_t Start = 0;
    while (Start <= AQuery.size()) {
      size_t Amp = AQuery.find('&', Start);
      if (Amp == std::string_view::npos) Amp = AQuery.size();
      const std::string_view Item = AQuery.substr(Start, Amp - Start);
      if (Item.size() > AKey.size() && Item.substr(0, AKey.size()) == AKey && Item[AKey.size()] == '=')
        return TCapturedRequest::DecodeQueryComponent(std::string(Item.substr(AKey.size() + 1)));
      Start = Amp + 1;
    }
    return {};
  }

  std::string Answer(std::string_view AHead) const {
    // "GET /translate_a/single?client=gtx&... HTTP/1.1"
    const size_t Sp1 = AHead.find(' '), Sp2 = AHead.find(' ', Sp1 + 1);
    std::string Body, Status = "200 OK";
    if (Sp1 == std::string_view::npos || Sp2 == std::string_view::npos) {
      Status = "400 Bad Request";
    } else {
      const std::string_view Method = AHead.substr(0, Sp1), Target = AHead.substr(Sp1 + 1, Sp2 - Sp1 - 1);
      const size_t Q = Target.find('?');
      const std::string_view Path = Target.substr(0, Q), Query = Q == std::string_view::npos ? "" : Target.substr(Q + 1);
      if (Method != "GET" || Path != "/translate_a/single")
        Status = "404 Not Found";
      else
        Body = TFakeGoogle::Reply(FTransform, QueryValue(Query, "q"), QueryValue(Query, "sl"), QueryValue(Query, "tl"));
    }
    std::string Reply = "HTTP/1.1 " + Status + "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                        std::to_string(Body.size()) + "\r\n\r\n";
    Reply += Body;
    return Reply;
  }

  void Serve(int AFd) {
    std::string In;
    char Buffer[16384];
    for (;;) {
      const size_t End = In.find("\r\n\r\n");
      if (End == std::string::npos) {
        const ssize_t N = ::recv(AFd, Buffer, sizeof(Buffer), 0);
        if (N <= 0) break;
        In.append(Buffer, static_cast<size_t>(N));
        continue;
      }
      // GET requests carry no body; anything else is answered and its connection closed.
      const std::string_view Head(In.data(), End);
      const bool Close = Head.find("Content-Length:") != std::string_view::npos ||
                         Head.find("Transfer-Encoding:") != std::string_view::npos;
      const std::string Reply = Answer(Head);
      if (FReplyDelay.count() > 0) std::this_thread::sleep_for(FReplyDelay);
      ++FRequests;
      In.erase(0, End + 4);
      size_t Sent = 0;
      while (Sent < Reply.size()) {
        const ssize_t N = ::send(AFd, Reply.data() + Sent, Reply.size() - Sent, MSG_NOSIGNAL);
        if (N <= 0) break;
        Sent += static_cast<size_t>(N);
      }
      if (Close || Sent < Reply.size()) break;
    }
    std::lock_guard<std::mutex> Lock(FLock);
    ::shutdown(AFd, SHUT_RDWR);
    ::close(AFd);
    for (int& Fd : FConnections)
      if (Fd == AFd) Fd = -1;
  }

  TTransform FTransform;
  std::chrono::microseconds FReplyDelay;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<size_t> FRequests{0};
  std::mutex FLock;
  std::vector<int> FConnections;  // open connections (-1: closed), under FLock
  std::vector<std::thread> FThreads;
  std::thread FAcceptThread;
};

}  // namespace pdft::test
