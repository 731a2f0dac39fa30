#pragma once
// A local server that speaks the wire formats of Google, DeepL, the OpenAI-compatible
// chat engines and Ollama at once, "translates" with FakeHangulTransform, and fails the
// requests a plan picks: a status (401, 500, 429 with Retry-After: 1), a page batch that
// drops its last paragraph, an empty reply.
//
//   pdft::test::TFaultyServer Server([](int N) { return N % 2 ? TFault::Status500 : TFault::None; });
//   Option.Endpoints = Server.Endpoints();   // every hosted service here
//   Option.EngineInfo.Server = Server.BaseUrl();  // Ollama, or Server.ChatUrl() for the custom endpoint
//
// Thread rule: as TLocalServer; the plan is called on the server's threads, one request at
// a time, with the 0-based number of the request.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "support/LocalServer.h"

namespace pdft::test {

enum class TFault { None, Status401, Status500, RateLimit, DropLastParagraph, EmptyReply };

class TFaultyServer {
public:
  using TPlan = std::function<TFault(int ARequest)>;

  explicit TFaultyServer(TPlan APlan) : FPlan(std::move(APlan)) {
    FServer.Get("/translate_a/single", [this](const httplib::Request& Req, httplib::Response& Res) {
      Answer(Res, Req.get_param_value("q"), [](const std::string& T) {
        nlohmann::json Sentences = nlohmann::json::array({nlohmann::json::array({T, "", nullptr, nullptr, 10})});
        return nlohmann::json::array({Sentences, nullptr, "en"}).dump();
      });
    });
    FServer.Post("/v2/translate", [this](const httplib::Request& Req, httplib::Response& Res) {
      Answer(Res, Req.get_param_value("text"),
             [](const std::string& T) { return nlohmann::json{{"translations", {{{"text", T}}}}}.dump(); });
    });
    FServer.Post("/v1/chat/completions", [this](const httplib::Request& Req, httplib::Response& Res) {
      const auto Body = nlohmann::json::parse(Req.body);
      Answer(Res, Body["messages"].back()["content"].get<std::string>(), [](const std::string& T) {
        return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", T}}}}}}}.dump();
      });
    });
    FServer.Post("/api/chat", [this](const httplib::Request& Req, httplib::Response& Res) {
      // The single-text prompt ends with: Text to translate: "<text>"
      std::string Prompt = nlohmann::json::parse(Req.body)["messages"][0]["content"].get<std::string>();
      const std::string Mark = "Text to translate: \"";
      const size_t At = Prompt.find(Mark);
      std::string Text = At == std::string::npos ? Prompt : Prompt.substr(At + Mark.size());
      if (!Text.empty() && Text.back() == '"') Text.pop_back();
      Answer(Res, Text,
             [](const std::string& T) { return nlohmann::json{{"message", {{"role", "assistant"}, {"content", T}}}}.dump(); });
    });
    FServer.Start();
  }

  // A plan that decides by the text sent instead (used when set).
  void SetTextPlan(std::function<TFault(const std::string& AText)> APlan) {
    std::lock_guard<std::mutex> Lock(FLock);
    FTextPlan = std::move(APlan);
  }

  std::string BaseUrl() const { return FServer.BaseUrl(); }
  std::string ChatUrl() const { return FServer.BaseUrl() + "v1/chat/completions"; }
  TEngineEndpoints Endpoints() const { return AllEndpointsAt(FServer.BaseUrl()); }
  TLocalServer& Server() { return FServer; }
  int Requests() const { return FCount.load(); }

private:
  template <class F>
  void Answer(httplib::Response& Res, const std::string& AText, F AFormat) {
    TFault Fault;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      Fault = FTextPlan ? FTextPlan(AText) : FPlan ? FPlan(FCount.load()) : TFault::None;
      ++FCount;
    }
    switch (Fault) {
      case TFault::Status401:
        Res.status = 401;
        Res.set_content(R"({"error":{"message":"invalid key"}})", "application/json");
        return;
      case TFault::Status500:
        Res.status = 500;
        Res.set_content(R"({"error":"server fault"})", "application/json");
        return;
      case TFault::RateLimit:
        Res.status = 429;
        Res.set_header("Retry-After", "1");
        Res.set_content(R"({"error":"rate limited"})", "application/json");
        return;
      case TFault::EmptyReply:
        Res.set_content(AFormat(std::string()), "application/json");
        return;
      case TFault::DropLastParagraph: {
        std::string T = FakeHangulTransform(AText);
        const size_t Last = T.rfind("<p");
        if (Last != std::string::npos && Last > 0) T = T.substr(0, Last);
        Res.set_content(AFormat(T), "application/json");
        return;
      }
      case TFault::None:
        break;
    }
    Res.set_content(AFormat(FakeHangulTransform(AText)), "application/json");
  }

  TPlan FPlan;
  std::function<TFault(const std::string&)> FTextPlan;
  std::mutex FLock;
  std::atomic<int> FCount{0};
  TLocalServer FServer;
};

}  // namespace pdft::test
