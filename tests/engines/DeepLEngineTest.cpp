// The DeepL engine against a local server speaking its wire format.
#include <gtest/gtest.h>

#include "core/engines/DeepLEngine.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Checks how TranslateDeepL builds its request, picks a host and turns failures into messages. Two
// local servers stand in for the paid and the free host and share one handler, so only their
// request counts show which was called. The handler reads the form field "text" and uses it as a
// switch: a known word selects a failure, and other text gets a fixed Korean reply. Tests pass
// Endpoints() to the engine, then compare the returned text, the Error argument and the captured
// request.
struct TDeepLServers {
  TLocalServer Pro, Free;
  TDeepLServers() {
    for (auto* S : {&Pro, &Free})
      S->Post("/v2/translate", [](const httplib::Request& Req, httplib::Response& Res) {
        const std::string Text = Req.get_param_value("text");
        if (Text == "403") Res.status = 403;
        else if (Text == "401") Res.status = 401;
        else if (Text == "429") Res.status = 429;
        else if (Text == "500") Res.status = 500;
        else if (Text == "notjson") Res.set_content("<html>oops</html>", "text/html");
        else if (Text == "notranslations") Res.set_content(R"({"other":[]})", "application/json");
        else if (Text == "empty") Res.set_content(R"({"translations":[]})", "application/json");
        else if (Text == "notext") Res.set_content(R"({"translations":[{"detected_source_language":"EN"}]})", "application/json");
        else if (Text == "badutf8") Res.set_content("{\"translations\":[{\"text\":\"\xC3\x28\"}]}", "application/json");
        else Res.set_content(R"({"translations":[{"detected_source_language":"EN","text":"안녕 \"세계\""}]})", "application/json");
      });
    Pro.Start();
    Free.Start();
  }
  TEngineEndpoints Endpoints() const {
    TEngineEndpoints E;
    E.DeepLPro = Pro.BaseUrl();
    E.DeepLFree = Free.BaseUrl();
    return E;
  }
};

const std::string ReceiveFailed = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";

}  // namespace

TEST(DeepLEngine, RequestOnTheWire) {
  TDeepLServers S;
  // Starts with a stale message to prove that a successful call clears it.
  std::string Error = "old";
  EXPECT_EQ(TranslateDeepL("Hello & good-bye=100%\r\n한", "secret-key", "EN", "KO", Error, true, S.Endpoints()),
            "안녕 \"세계\"");
  EXPECT_EQ(Error, "");
  ASSERT_EQ(S.Pro.RequestCount(), 1u);
  EXPECT_EQ(S.Free.RequestCount(), 0u);
  auto Req = S.Pro.LastRequest();
  EXPECT_EQ(Req.Method, "POST");
  EXPECT_EQ(Req.Path, "/v2/translate");
  EXPECT_EQ(Req.Header("Authorization"), "DeepL-Auth-Key secret-key");
  EXPECT_EQ(Req.Header("Content-Type"), "application/x-www-form-urlencoded");
  // Form encoding of the whole body: a space becomes +, & becomes %26, = becomes %3D, % becomes
  // %25, CR LF becomes %0D%0A, and 한 becomes its three UTF-8 bytes. An unescaped & or = would
  // split the text into further fields.
  EXPECT_EQ(Req.Body,
            "text=Hello+%26+good-bye%3D100%25%0D%0A%ED%95%9C&source_lang=EN&target_lang=KO&split_sentences=1");
}

TEST(DeepLEngine, FreeHostWhenNotPro) {
  TDeepLServers S;
  std::string Error;
  EXPECT_EQ(TranslateDeepL("Hello", "k", "EN", "KO", Error, false, S.Endpoints()), "안녕 \"세계\"");
  EXPECT_EQ(S.Free.RequestCount(), 1u);
  EXPECT_EQ(S.Pro.RequestCount(), 0u);
}

TEST(DeepLEngine, BlankTextMakesNoRequest) {
  TDeepLServers S;
  std::string Error = "kept";
  EXPECT_EQ(TranslateDeepL(" \r\n", "k", "EN", "KO", Error, true, S.Endpoints()), "");
  // Blank text returns before Error is touched, unlike a successful call, which empties it.
  EXPECT_EQ(Error, "kept");
  EXPECT_EQ(S.Pro.RequestCount(), 0u);
}

TEST(DeepLEngine, FailureTable) {
  TDeepLServers S;
  struct TCase {
    std::string Text, Message;
  };
  // The cases with a bare status expect the HTTP reason phrase alone. A reply that parses but
  // lacks a part expects the general sentence, a "\r" and the missing item. In "badutf8" the byte
  // C3 must be followed by a continuation byte, and 28 is not one, so it counts as invalid JSON.
  const TCase Cases[] = {
      {"403", "Forbidden"},
      {"401", "Unauthorized"},
      {"429", "Too Many Requests"},
      {"500", "Internal Server Error"},
      {"notjson", "DeepL 응답을 읽을 수 없습니다 (올바른 JSON이 아닙니다)."},
      {"badutf8", "DeepL 응답을 읽을 수 없습니다 (올바른 JSON이 아닙니다)."},
      {"notranslations", ReceiveFailed + "\r" + "응답에 translations 항목이 없습니다."},
      {"empty", ReceiveFailed + "\r" + "응답의 translations 항목이 비어 있습니다."},
      {"notext", ReceiveFailed + "\r" + "응답에 text 항목이 없습니다."},
  };
  for (const auto& C : Cases) {
    std::string Error;
    EXPECT_EQ(TranslateDeepL(C.Text, "secret-key", "EN", "KO", Error, true, S.Endpoints()), "") << C.Text;
    EXPECT_EQ(Error, C.Message) << C.Text;
    // The key must not leak into a message that may be shown to the user.
    EXPECT_EQ(Error.find("secret-key"), std::string::npos);
  }
}

TEST(DeepLEngine, RefusedConnection) {
  TEngineEndpoints E;
  E.DeepLPro = RefusedBaseUrl();
  std::string Error;
  EXPECT_EQ(TranslateDeepL("Hello", "secret-key", "EN", "KO", Error, true, E), "");
  // rfind with position 0 is a starts-with test. The detail after "\r" comes from the network
  // layer, so only its presence is checked.
  ASSERT_EQ(Error.rfind(ReceiveFailed + "\r", 0), 0u) << Error;
  EXPECT_GT(Error.size(), ReceiveFailed.size() + 1);
  EXPECT_EQ(Error.find("secret-key"), std::string::npos);
}
