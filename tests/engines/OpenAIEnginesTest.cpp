// The OpenAI-compatible engines (OpenAI, DeepSeek, custom endpoint) against a local server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;
using nlohmann::json;

namespace {

// Checks what the chat engines send and how they report failures, using one handler for all
// routes. The handler reads the last message of the request and either serves the failure named in
// it or echoes the text behind "답: ", so a test can see both directions of the exchange.
// TChatServer binds the handler to the OpenAI-style path and to a custom one, and its Endpoints()
// points the OpenAI and DeepSeek engines at it. The custom engine takes its full URL as an
// argument instead.
const std::string Reached = "서버로부터 결과를 받아오는 데 실패했습니다.";
// Expected when the server answered with something unusable and also when the URL is empty; a
// refused connection gives the other message.
const std::string Failed = "작업 요청 중 에러가 발생했습니다.";

// Answers by the content of the last message: a keyword picks the failure to serve.
void Serve(const httplib::Request& Req, httplib::Response& Res) {
  // The source text is in the last message in both request shapes: system plus user, or the custom
  // engine's single user message.
  std::string Last = json::parse(Req.body)["messages"].back()["content"];
  // A substring search, because the custom engine's translation wraps the text in a longer prompt:
  // "#401" arrives inside quotes at its end.
  auto Has = [&](const char* K) { return Last.find(K) != std::string::npos; };
  if (Has("#401")) Res.status = 401;
  else if (Has("#403")) Res.status = 403;
  else if (Has("#429")) Res.status = 429;
  else if (Has("#500")) Res.status = 500;
  else if (Has("#notjson")) Res.set_content("not json at all", "text/plain");
  else if (Has("#nochoices")) Res.set_content(R"({"id":"x"})", "application/json");
  else if (Has("#empty")) Res.set_content(R"({"choices":[]})", "application/json");
  else if (Has("#nomessage")) Res.set_content(R"({"choices":[{"index":0}]})", "application/json");
  else if (Has("#badutf8")) Res.set_content("{\"choices\":[{\"message\":{\"content\":\"\xE0\x80\x80\"}}]}", "application/json");
  else Res.set_content(json({{"choices", {{{"message", {{"role", "assistant"}, {"content", "답: " + Last}}}}}}}).dump(), "application/json");
}

struct TChatServer {
  TLocalServer Server;
  TChatServer() {
    // Both routes share the handler, so the same keyword gives the same failure whichever engine
    // asks.
    Server.Post("/v1/chat/completions", Serve);
    Server.Post("/custom/endpoint", Serve);
    Server.Start();
  }
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E;
    E.OpenAI = Server.BaseUrl() + "v1/";
    E.DeepSeek = Server.BaseUrl() + "v1/";
    return E;
  }
};

}  // namespace

TEST(OpenAIEngines, OpenAIRequestOnTheWire) {
  TChatServer S;
  std::string Error;
  // The "100%" and "%s" must come through untouched, which shows that the texts are not used as
  // format strings.
  EXPECT_EQ(CallOpenAI("sk-secret", "sys 100%", "hello %s", "gpt-5-nano", Error, S.Endpoints()), "답: hello %s");
  EXPECT_EQ(Error, "");
  auto Req = S.Server.LastRequest();
  EXPECT_EQ(Req.Path, "/v1/chat/completions");
  EXPECT_EQ(Req.Header("Content-Type"), "application/json");
  EXPECT_EQ(Req.Header("Accept"), "application/json");
  EXPECT_EQ(Req.Header("Authorization"), "Bearer sk-secret");
  // exactly model and messages, in this order
  EXPECT_EQ(Req.Body, R"({"model":"gpt-5-nano","messages":[{"role":"system","content":"sys 100%"},{"role":"user","content":"hello %s"}]})");
}

TEST(OpenAIEngines, EmptySystemAndPromptAreStillSent) {
  TChatServer S;
  std::string Error;
  CallDeepseek("k", "", "", "deepseek-chat", Error, S.Endpoints());
  EXPECT_EQ(S.Server.LastRequest().Body,
            R"({"model":"deepseek-chat","messages":[{"role":"system","content":""},{"role":"user","content":""}]})");
}

TEST(OpenAIEngines, TranslationPromptsOnTheWire) {
  TChatServer S;
  std::string Error;
  EXPECT_EQ(TranslateOpenAI("<p id=\"0\">Hi</p>\r\n", "k", "m", "English", "Korean", Error, S.Endpoints()),
            "답: <p id=\"0\">Hi</p>\r\n");
  auto Body = json::parse(S.Server.LastRequest().Body);
  // Text made of <p id> tags gets the batch prompt, which names just the target language. The
  // plain "Hi" further down gets the short prompt with both languages.
  EXPECT_EQ(Body["messages"][0]["content"], BatchTranslationPrompt("Korean"));
  EXPECT_EQ(Body["messages"][1]["content"], "<p id=\"0\">Hi</p>\r\n");

  TranslateDeepseek("Hi", "k", "m", "English", "Korean", Error, S.Endpoints());
  Body = json::parse(S.Server.LastRequest().Body);
  EXPECT_EQ(Body["messages"][0]["content"], "Translate the following English text into Korean. \r\r");
  EXPECT_EQ(Body["messages"][1]["content"], "Hi");

  // An empty API key must leave the Authorization header out altogether, not send an empty one.
  TranslateCustomAPI(S.Server.BaseUrl() + "custom/endpoint", "", "50% off", "m", "English", "Korean", Error);
  auto Req = S.Server.LastRequest();
  EXPECT_EQ(Req.Path, "/custom/endpoint");
  EXPECT_FALSE(Req.HasHeader("Authorization"));
  Body = json::parse(Req.Body);
  // Stops the test here if the count is wrong, since the lines below index the first message.
  ASSERT_EQ(Body["messages"].size(), 1u);
  EXPECT_EQ(Body["messages"][0]["role"], "user");
  EXPECT_EQ(Body["messages"][0]["content"],
            "Translate the following text from English to Korean. Only provide the translation without any additional "
            "explanation or commentary.\r\nText to translate: \"50% off\"");
}

TEST(OpenAIEngines, BatchPromptIsExact) {
  EXPECT_EQ(BatchTranslationPrompt("Korean"),
            "너는 전문 번역기야. 입력되는 HTML <p> 태그 내부의 텍스트만 자연스러운 Korean 언어로 번역해 줘. 주의: "
            "<p id=\"...\"> 태그의 구조와 id 숫자는 절대로 변경하거나 누락해서는 안 돼. 오직 태그 안의 텍스트만 "
            "번역하고, 부연 설명 없이 HTML 결과만 반환해.");
}

TEST(OpenAIEngines, FailureTable) {
  TChatServer S;
  struct TCase {
    std::string Text, Result, Message;
  };
  // The translation function hands the source text back when the request fails.
  const TCase Cases[] = {
      {"#401", "#401", Failed},           {"#403", "#403", Failed},
      {"#429", "#429", Failed},           {"#500", "#500", Failed},
      {"#notjson", "#notjson", Failed},   {"#nochoices", "#nochoices", Failed},
      {"#nomessage", "#nomessage", Failed}, {"#badutf8", "#badutf8", Failed},
      {"#empty", "", ""},
  };
  // Nine texts go through three engines. "#empty" is the odd one: an empty choices array counts as
  // a success with no text, so the result is "" and so is the error, and the source is not handed
  // back.
  for (const auto& C : Cases) {
    // 0 is OpenAI, 1 is DeepSeek and 2 is the custom endpoint, whose function takes its arguments
    // in another order.
    for (int Engine = 0; Engine < 3; ++Engine) {
      std::string Error;
      std::string Out =
          Engine == 0   ? TranslateOpenAI(C.Text, "sk-secret", "m", "English", "Korean", Error, S.Endpoints())
          : Engine == 1 ? TranslateDeepseek(C.Text, "sk-secret", "m", "English", "Korean", Error, S.Endpoints())
                        : TranslateCustomAPI(S.Server.BaseUrl() + "custom/endpoint", "sk-secret", C.Text, "m",
                                             "English", "Korean", Error);
      // For "#401" the translation returns "#401" itself with the message set, so a caller has to
      // look at Error to tell a failure from a translation.
      EXPECT_EQ(Out, C.Result) << C.Text << " engine " << Engine;
      EXPECT_EQ(Error, C.Message) << C.Text << " engine " << Engine;
      // The request function itself returns "" on any failure.
      std::string Error2;
      std::string Call = Engine == 0 ? CallOpenAI("sk-secret", "", C.Text, "m", Error2, S.Endpoints())
                                     : CallCustomAPI(S.Server.BaseUrl() + "custom/endpoint", "k", C.Text, "m", Error2);
      EXPECT_EQ(Call, "") << C.Text;
      EXPECT_EQ(Error2, C.Message) << C.Text;
    }
  }
}

TEST(OpenAIEngines, RefusedConnectionAndEmptyUrl) {
  TEngineEndpoints E;
  E.OpenAI = RefusedBaseUrl() + "v1/";
  std::string Error;
  EXPECT_EQ(TranslateOpenAI("src", "k", "m", "English", "Korean", Error, E), "src");
  EXPECT_EQ(Error, Reached);
  // Cleared between calls so that a message left by the previous one cannot satisfy the next
  // check.
  Error.clear();
  // With no URL there is no server to reach, yet the source text still comes back, as it does for
  // a refused connection.
  EXPECT_EQ(TranslateCustomAPI("", "k", "src", "m", "English", "Korean", Error), "src");
  EXPECT_EQ(Error, Failed);
  Error.clear();
  EXPECT_EQ(CallCustomAPI("", "k", "p", "m", Error), "");
  EXPECT_EQ(Error, Failed);
}

TEST(OpenAIEngines, BaseUrlWithoutTrailingSlash) {
  TChatServer S;
  TEngineEndpoints E;
  // The base lacks its last slash here, while Endpoints() supplies one; both must lead to the same
  // path.
  E.OpenAI = S.Server.BaseUrl() + "v1";
  std::string Error;
  EXPECT_EQ(CallOpenAI("k", "s", "p", "m", Error, E), "답: p");
  EXPECT_EQ(S.Server.LastRequest().Path, "/v1/chat/completions");
}

TEST(OpenAIEngines, InvalidUtf8InTextIsSentReplaced) {
  TChatServer S;
  std::string Error;
  // The literal is split because "b" is a hex digit and would be read as part of the \xFF escape.
  // The byte 0xFF cannot occur in UTF-8 and arrives as U+FFFD, the three bytes EF BF BD, while its
  // neighbours are kept.
  EXPECT_EQ(CallOpenAI("k", "s", "a\xFF" "b", "m", Error, S.Endpoints()), "답: a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Error, "");
}
