// The Ollama engine against a local server speaking /api/chat.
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

// Stands in for an Ollama server so that the engine can be driven over real HTTP, from the JSON it
// sends to the text or exception it gives back. The test's prompt travels to the handler as the
// first message, and a keyword in it selects the reply. Raised turns the resulting exception into
// a string that a table can compare. Each test builds its own server, which is listening by the
// time the constructor returns, so Url() can be used at once.
struct TOllamaServer {
  TLocalServer Server;
  TOllamaServer() {
    Server.Post("/api/chat", [](const httplib::Request& Req, httplib::Response& Res) {
      std::string Text = json::parse(Req.body)["messages"][0]["content"];
      auto Has = [&](const char* K) { return Text.find(K) != std::string::npos; };
      if (Has("#notfound")) {
        Res.status = 404;
        Res.set_content(R"({"error":"model not found"})", "application/json");
      } else if (Has("#errornotstring")) {
        Res.set_content(R"({"error":{"code":1}})", "application/json");
      } else if (Has("#empty")) {
        Res.set_content("", "application/json");
      } else if (Has("#null")) {
        Res.set_content("null", "application/json");
      } else if (Has("#notjson")) {
        Res.set_content("404 page not found", "text/plain");
      } else if (Has("#nocontent")) {
        Res.set_content(R"({"message":{"role":"assistant"}})", "application/json");
      } else if (Has("#neither")) {
        Res.set_content(R"({"done":true})", "application/json");
      } else if (Has("#badutf8")) {
        // The lone byte 0x80 is a continuation byte with no lead byte, so the body has the right
        // JSON shape but is not valid UTF-8. The table expects the same message as for a body that
        // is no JSON at all.
        Res.set_content("{\"message\":{\"content\":\"\x80\"}}", "application/json");
      } else {
        Res.set_content(R"({"model":"gemma3:4b","message":{"role":"assistant","content":"안녕하세요"},"done":true})", "application/json");
      }
    });
    Server.Start();
  }
  std::string Url() const { return "http://" + Server.Host(); }
};

// AError is passed through so that the caller can compare it with the exception's text. A call
// that returns normally yields "(no exception)", which matches no expected message and so fails
// the comparison; an exception of another type is not caught here.
std::string Raised(const std::string& AUrl, const std::string& APrompt, std::string& AError) {
  try {
    CallOllama(AUrl, APrompt, "gemma3:4b", AError);
  } catch (const ETranslationEngine& E) {
    return E.what();
  }
  return "(no exception)";
}

const std::string CheckServer = "Ollama 서버가 실행 중인지 확인해주세요.";

}  // namespace

TEST(OllamaEngine, RequestOnTheWire) {
  TOllamaServer S;
  // Starts non-empty so that the check below proves a successful call clears an old message.
  std::string Error = "old";
  EXPECT_EQ(CallOllama(S.Url(), "prompt 100%", "gemma3:4b", Error), "안녕하세요");
  EXPECT_EQ(Error, "");
  auto Req = S.Server.LastRequest();
  EXPECT_EQ(Req.Path, "/api/chat");
  EXPECT_EQ(Req.Header("Content-Type"), "application/json");
  // Compared as raw text, not as parsed JSON, so the key order, the missing blanks and
  // "stream":false are all pinned.
  EXPECT_EQ(Req.Body, R"({"model":"gemma3:4b","messages":[{"role":"user","content":"prompt 100%"}],"stream":false})");
  // a trailing slash on the server URL does not double the path's slash
  CallOllama(S.Url() + "/", "p", "m", Error);
  EXPECT_EQ(S.Server.LastRequest().Target, "/api/chat");
}

TEST(OllamaEngine, TranslationPrompt) {
  TOllamaServer S;
  std::string Error;
  EXPECT_EQ(TranslateOllama(S.Url(), "Hi", "English", "Korean", "m", Error), "안녕하세요");
  EXPECT_EQ(json::parse(S.Server.LastRequest().Body)["messages"][0]["content"],
            SingleTextTranslationPrompt("English", "Korean", "Hi"));
}

TEST(OllamaEngine, FailureTableRaisesWithMessage) {
  TOllamaServer S;
  struct TCase {
    std::string Text, Message;
  };
  const std::string Api = "API 호출 오류: ";
  const TCase Cases[] = {
      {"#notfound", Api + "Ollama API 오류: model not found"},
      {"#errornotstring", Api + "Ollama API 오류: Unknown error"},
      {"#empty", Api + "응답값이 없습니다."},
      {"#null", Api + "응답값이 없습니다."},
      {"#nocontent", Api + "응답에 content 필드가 없습니다."},
      {"#neither", Api + "응답에 message 필드가 없습니다."},
      {"#notjson", "HTTP 오류: 응답을 JSON으로 읽을 수 없습니다.\r\n" + CheckServer},
      {"#badutf8", "HTTP 오류: 응답을 JSON으로 읽을 수 없습니다.\r\n" + CheckServer},
  };
  // An error that is an object instead of a string falls back to "Unknown error". The two
  // unreadable bodies are reported as HTTP errors with the hint to check the server, the other
  // cases as API errors.
  for (const auto& C : Cases) {
    std::string Error;
    EXPECT_EQ(Raised(S.Url(), C.Text, Error), C.Message) << C.Text;
    EXPECT_EQ(Error, C.Message) << C.Text;
  }
}

TEST(OllamaEngine, ServerNotRunning) {
  std::string Error;
  std::string Message = Raised("http://127.0.0.1:" + std::to_string(UnusedLocalPort()), "p", Error);
  // rfind with position 0 can match at the start only, so this is a prefix test. The text between
  // prefix and closing hint is left open.
  EXPECT_EQ(Message.rfind("HTTP 오류: ", 0), 0u) << Message;
  EXPECT_EQ(Message.substr(Message.size() - CheckServer.size()), CheckServer);
  EXPECT_EQ(Error, Message);
}
