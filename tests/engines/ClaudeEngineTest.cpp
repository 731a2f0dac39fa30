// The Claude engine against a local server speaking the messages API.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "core/engines/ClaudeTranslator.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;
using nlohmann::json;

namespace {

struct TClaudeServer {
  TLocalServer Server;
  TClaudeServer() {
    Server.Post("/v1/messages", [](const httplib::Request& Req, httplib::Response& Res) {
      std::string Text = json::parse(Req.body)["messages"][0]["content"][0]["text"];
      auto Has = [&](const char* K) { return Text.find(K) != std::string::npos; };
      if (Has("#401")) {
        Res.status = 401;
        Res.set_content(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", "application/json");
      } else if (Has("#nomessage")) {
        Res.status = 500;
        Res.set_content(R"({"type":"error","error":{"type":"api_error"}})", "application/json");
      } else if (Has("#500")) {
        Res.status = 500;
      } else if (Has("#notjson")) {
        Res.set_content("upstream connect error", "text/plain");
      } else if (Has("#emptycontent")) {
        Res.set_content(R"({"content":[]})", "application/json");
      } else if (Has("#neither")) {
        Res.set_content(R"({"id":"msg"})", "application/json");
      } else if (Has("#badutf8")) {
        Res.set_content("{\"content\":[{\"type\":\"text\",\"text\":\"\xF8\x88\x80\x80\x80\"}]}", "application/json");
      } else {
        Res.set_content(json({{"content", {{{"type", "text"}, {"text", "번역: " + Text.substr(Text.size() - 2)}}}}}).dump(), "application/json");
      }
    });
    Server.Start();
  }
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E;
    E.Anthropic = Server.BaseUrl() + "v1/messages";
    return E;
  }
};

}  // namespace

TEST(ClaudeEngine, RequestOnTheWire) {
  TClaudeServer S;
  std::string Error;
  EXPECT_EQ(CallClaude("sk-ant-secret", "prompt Hi", "claude-sonnet-4-20250514", Error, S.Endpoints()), "번역: Hi");
  EXPECT_EQ(Error, "");
  auto Req = S.Server.LastRequest();
  EXPECT_EQ(Req.Path, "/v1/messages");
  EXPECT_EQ(Req.Header("Content-Type"), "application/json");
  EXPECT_EQ(Req.Header("x-api-key"), "sk-ant-secret");
  EXPECT_EQ(Req.Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(Req.Body,
            R"({"model":"claude-sonnet-4-20250514","max_tokens":10000,"messages":[{"role":"user","content":[{"type":"text","text":"prompt Hi"}]}]})");
}

TEST(ClaudeEngine, TranslationPromptAndBlankText) {
  TClaudeServer S;
  TClaudeTranslator T("k", S.Endpoints().Anthropic);
  EXPECT_EQ(T.CreateTranslationPrompt("Hi", "English", "Korean"), BatchTranslationPrompt("Korean") + "\r\nHi");
  std::string Error;
  EXPECT_EQ(TranslateClaude("k", "Hi", "English", "Korean", "m", Error, S.Endpoints()), "번역: Hi");
  EXPECT_EQ(json::parse(S.Server.LastRequest().Body)["messages"][0]["content"][0]["text"],
            BatchTranslationPrompt("Korean") + "\r\nHi");
  EXPECT_EQ(T.TranslateText(" \r\n", "English", "Korean", "m"), "");
  EXPECT_EQ(CallClaude("k", "  ", "m", Error, S.Endpoints()), "");
  EXPECT_EQ(S.Server.RequestCount(), 1u);
}

TEST(ClaudeEngine, FailureTable) {
  TClaudeServer S;
  const std::string Unreadable = "Claude 응답을 읽을 수 없습니다.";
  struct TCase {
    std::string Text, Message;
  };
  const TCase Cases[] = {
      {"#401", "Claude API Error: invalid x-api-key"},
      {"#nomessage", "Claude API Error: Unknown error"},
      {"#500", Unreadable},
      {"#notjson", Unreadable},
      {"#badutf8", Unreadable},
      {"#emptycontent", ""},
      {"#neither", ""},
  };
  for (const auto& C : Cases) {
    std::string Error;
    EXPECT_EQ(TranslateClaude("sk-ant-secret", C.Text, "English", "Korean", "m", Error, S.Endpoints()), "") << C.Text;
    EXPECT_EQ(Error, C.Message) << C.Text;
    std::string Error2;
    EXPECT_EQ(CallClaude("sk-ant-secret", C.Text, "m", Error2, S.Endpoints()), "") << C.Text;
    EXPECT_EQ(Error2, C.Message) << C.Text;
  }
}

TEST(ClaudeEngine, RefusedConnection) {
  TEngineEndpoints E;
  E.Anthropic = RefusedBaseUrl() + "v1/messages";
  std::string Error;
  EXPECT_EQ(TranslateClaude("k", "Hi", "English", "Korean", "m", Error, E), "");
  EXPECT_EQ(Error, "HTTP 요청 실패: 서버로부터 번역 결과를 받아오는 데 실패했습니다.");
}

TEST(ClaudeEngine, SendHTTPRequestSplitsHeaderLinesAtFirstColon) {
  TLocalServer Server;
  Server.Post("/echo", [](const httplib::Request& Req, httplib::Response& Res) {
    Res.status = 418;
    Res.set_content(Req.get_header_value("X-Odd"), "text/plain");
  });
  Server.Start();
  EXPECT_EQ(SendHTTPRequest(Server.BaseUrl() + "echo", "{}", {"X-Odd: a: b"}), "a: b");
}
