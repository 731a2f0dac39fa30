// The Gemini engine against a local server speaking generateContent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "core/engines/EngineErrors.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;
using nlohmann::json;

namespace {

// Checks the request that CallGemini and TranslateGemini send and how they read good, broken and
// missing replies. The local server parses the prompt out of the request body and looks for a
// marker such as "#500" in it; the marker picks the reply, and without one a normal answer is
// sent. The tests separate two kinds of failure: some return an empty string, with or without a
// message, while an unreadable reply raises ETranslationEngine.
struct TGeminiServer {
  TLocalServer Server;
  TGeminiServer() {
    Server.Post(R"(/v1beta/models/(.+))", [](const httplib::Request& Req, httplib::Response& Res) {
      std::string Text = json::parse(Req.body)["contents"][0]["parts"][0]["text"];
      // Searches the whole prompt instead of comparing it, because TranslateGemini puts its
      // instructions in front of the text that holds the marker.
      auto Has = [&](const char* K) { return Text.find(K) != std::string::npos; };
      if (Has("#keyinvalid")) {
        Res.status = 400;
        Res.set_content(R"({"error":{"code":400,"message":"API key not valid","status":"INVALID_ARGUMENT"}})", "application/json");
      } else if (Has("#errornomessage")) {
        Res.status = 500;
        Res.set_content(R"({"error":{"code":500}})", "application/json");
      } else if (Has("#500")) {
        Res.status = 500;
      } else if (Has("#notjson")) {
        Res.set_content("<html>bad gateway</html>", "text/html");
      } else if (Has("#array")) {
        Res.set_content("[1,2]", "application/json");
      } else if (Has("#nocandidates")) {
        Res.set_content(R"({"promptFeedback":{"blockReason":"SAFETY"}})", "application/json");
      } else if (Has("#noparts")) {
        Res.set_content(R"({"candidates":[{"content":{"parts":[]}}]})", "application/json");
      } else if (Has("#badutf8")) {
        // ED A0 80 would encode the surrogate D800, which UTF-8 forbids, so the JSON parser must
        // reject it.
        Res.set_content("{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"\xED\xA0\x80\"}]}}]}", "application/json");
      } else {
        // The padding around the answer is deliberate: the wire test expects "번역 결과" without it,
        // which proves that the engine trims the reply.
        Res.set_content(json({{"candidates", {{{"content", {{"parts", {{{"text", "\r\n  번역 결과 \n"}}}}, {"role", "model"}}}}}}}).dump(),
                        "application/json");
      }
    });
    Server.Start();
  }
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E;
    E.Gemini = Server.BaseUrl();
    return E;
  }
};

}  // namespace

TEST(GeminiEngine, RequestOnTheWire) {
  TGeminiServer S;
  std::string Error;
  EXPECT_EQ(CallGemini("AIza-secret", "prompt 100%", "gemini-2.5-flash", Error, S.Endpoints()), "번역 결과");
  EXPECT_EQ(Error, "");
  auto Req = S.Server.LastRequest();
  EXPECT_EQ(Req.Path, "/v1beta/models/gemini-2.5-flash:generateContent");
  EXPECT_EQ(Req.RawQuery, "");  // the key is not in the URL
  EXPECT_EQ(Req.Header("x-goog-api-key"), "AIza-secret");
  EXPECT_EQ(Req.Header("Content-Type"), "application/json");
  EXPECT_EQ(Req.Body, R"({"contents":[{"parts":[{"text":"prompt 100%"}]}]})");
}

TEST(GeminiEngine, TranslationPrompt) {
  TGeminiServer S;
  std::string Error;
  TranslateGemini("k", "<p id=\"1\">Hi</p>", "English", "Korean", "m", Error, S.Endpoints());
  auto Body = json::parse(S.Server.LastRequest().Body);
  // The prompt names only the target language; the text follows after one "\r\n" with its tags and
  // quotes intact.
  EXPECT_EQ(Body["contents"][0]["parts"][0]["text"], BatchTranslationPrompt("Korean") + "\r\n<p id=\"1\">Hi</p>");
}

TEST(GeminiEngine, ModelIsOnePathSegment) {
  TGeminiServer S;
  std::string Error;
  CallGemini("k", "p", "a/b?c", Error, S.Endpoints());
  // A raw / would add a path segment and a raw ? would start the query, so both are escaped: a/b?c
  // becomes a%2Fb%3Fc.
  EXPECT_EQ(S.Server.LastRequest().Target, "/v1beta/models/a%2Fb%3Fc:generateContent");
}

TEST(GeminiEngine, FailureTable) {
  TGeminiServer S;
  struct TCase {
    std::string Text, Message;
  };
  // An error object supplies its own message, or "Unknown error" if it has none. A well-formed
  // reply without candidates or parts gives an empty result and an empty message, so the caller
  // cannot tell it from an empty translation.
  const TCase Cases[] = {
      {"#keyinvalid", "API key not valid"},
      {"#errornomessage", "Unknown error"},
      {"#nocandidates", ""},
      {"#noparts", ""},
  };
  for (const auto& C : Cases) {
    std::string Error;
    EXPECT_EQ(TranslateGemini("AIza-secret", C.Text, "English", "Korean", "m", Error, S.Endpoints()), "") << C.Text;
    EXPECT_EQ(Error, C.Message) << C.Text;
  }
}

TEST(GeminiEngine, ReplyThatIsNotAJsonObjectRaises) {
  TGeminiServer S;
  // "#500" has no body and so fails as unreadable JSON, whereas the status 500 case above carries
  // an error object and does not raise. "#array" is valid JSON but not an object.
  for (std::string Text : {"#500", "#notjson", "#array", "#badutf8"}) {
    std::string Error;
    EXPECT_THROW(CallGemini("k", Text, "m", Error, S.Endpoints()), ETranslationEngine) << Text;
    // The message is set before the exception leaves, so it can be read after the catch.
    EXPECT_EQ(Error, "Gemini 응답을 읽을 수 없습니다.") << Text;
  }
}

TEST(GeminiEngine, RefusedConnection) {
  TEngineEndpoints E;
  E.Gemini = RefusedBaseUrl();
  std::string Error;
  // No connection does not raise, unlike an unreadable reply.
  EXPECT_EQ(CallGemini("k", "p", "m", Error, E), "");
  EXPECT_EQ(Error, "서버로부터 결과를 받아오는 데 실패했습니다.");
}
