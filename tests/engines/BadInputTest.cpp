// Replies that could hurt: many megabytes, a server that never answers, replies that are not
// UTF-8. Each gives the engine's message; nothing crashes or hangs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "core/engines/ChatEngines.h"
#include "core/engines/DeepLEngine.h"
#include "core/engines/EngineErrors.h"
#include "core/engines/GoogleEngine.h"
#include "core/engines/HttpClient.h"
#include "core/engines/RequestContext.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Sets the process-wide bounds for one test and restores them.
// A stalled transfer is tried again like any passing failure; here one try is enough.
struct TScopedBounds {
  std::chrono::seconds OldStall = THttpClient::StallTimeout();
  size_t OldMax = THttpClient::MaxReplyBytes();
  TRetryPolicy OldRetry = DefaultRetryPolicy();
  TScopedBounds(std::chrono::seconds AStall, size_t AMax) {
    THttpClient::SetStallTimeout(AStall);
    THttpClient::SetMaxReplyBytes(AMax);
    SetDefaultRetryPolicy(TRetryPolicy{0, 0});
  }
  ~TScopedBounds() {
    THttpClient::SetStallTimeout(OldStall);
    THttpClient::SetMaxReplyBytes(OldMax);
    SetDefaultRetryPolicy(OldRetry);
  }
};

TEngineEndpoints AllAt(const std::string& ABase) { return AllEndpointsAt(ABase); }

std::string StripSlash(const std::string& A) { return A.back() == '/' ? A.substr(0, A.size() - 1) : A; }

// Every engine's failure message for one server, keyed by engine.
struct TOutcome {
  std::string Google, DeepL, OpenAI, Gemini, Claude, Ollama;
};

// The six calls run at once, each on its own thread (they share nothing), which also keeps
// the silent-server test as short as one stall.
TOutcome RunAll(const std::string& ABase) {
  TOutcome O;
  auto E = AllAt(ABase);
  std::vector<std::thread> Calls;
  Calls.emplace_back([&] { EXPECT_EQ(GoogleTranslate("Hello", "en", "ko", O.Google, E), ""); });
  Calls.emplace_back([&] { EXPECT_EQ(TranslateDeepL("Hello", "key-123", "EN", "KO", O.DeepL, true, E), ""); });
  Calls.emplace_back(
      [&] { EXPECT_EQ(TranslateOpenAI("Hello", "key-123", "m", "English", "Korean", O.OpenAI, E), "Hello"); });
  Calls.emplace_back([&] {
    try {
      EXPECT_EQ(CallGemini("key-123", "Hello", "m", O.Gemini, E), "");
    } catch (const ETranslationEngine&) {
    }
  });
  Calls.emplace_back([&] { EXPECT_EQ(CallClaude("key-123", "Hello", "m", O.Claude, E), ""); });
  Calls.emplace_back(
      [&] { EXPECT_THROW(CallOllama(StripSlash(ABase), "Hello", "m", O.Ollama), ETranslationEngine); });
  for (auto& T : Calls) T.join();
  for (const auto* M : {&O.Google, &O.DeepL, &O.OpenAI, &O.Gemini, &O.Claude, &O.Ollama}) {
    EXPECT_FALSE(M->empty());
    EXPECT_EQ(M->find("key-123"), std::string::npos) << *M;
  }
  return O;
}

}  // namespace

TEST(BadInput, ReplyOfManyMegabytesUnderTheCapIsRead) {
  TLocalServer Server;
  std::string Big(8 * 1024 * 1024, 'x');
  Server.Get("/translate_a/single", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json::array({nlohmann::json::array({nlohmann::json::array({Big, "x"})})}).dump(), "application/json");
  });
  Server.Start();
  std::string Error;
  TEngineEndpoints E;
  E.Google = Server.BaseUrl();
  EXPECT_EQ(GoogleTranslate("Hello", "en", "ko", Error, E).size(), Big.size());
  EXPECT_EQ(Error, "");
}

TEST(BadInput, ReplyOverTheCapGivesEachEnginesMessage) {
  TScopedBounds Bounds(THttpClient::StallTimeout(), 1024 * 1024);
  TLocalServer Server;
  std::string Huge(3 * 1024 * 1024, ' ');
  auto Serve = [&](const httplib::Request&, httplib::Response& Res) { Res.set_content(Huge, "application/json"); };
  Server.Get("/translate_a/single", Serve);
  for (const char* P : {"/v2/translate", "/v1/chat/completions", R"(/v1beta/models/(.+))", "/v1/messages", "/api/chat"})
    Server.Post(P, Serve);
  Server.Start();
  TOutcome O = RunAll(Server.BaseUrl());
  const std::string TooLarge = "응답이 너무 큽니다 (최대 1 MB).";
  EXPECT_EQ(O.Google, "Google 번역 요청 실패: 번역 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.DeepL, TooLarge);
  EXPECT_EQ(O.OpenAI, "작업 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.Gemini, "요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.Claude, "HTTP 요청 실패: " + TooLarge);
  EXPECT_EQ(O.Ollama, "HTTP 오류: " + TooLarge + "\r\nOllama 서버가 실행 중인지 확인해주세요.");
}

TEST(BadInput, DefaultCapStopsAReplyLargerThan64MB) {
  TLocalServer Server;
  const size_t Size = THttpClient::DefaultMaxReplyBytes + 1024 * 1024;
  Server.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content_provider(Size, "application/json", [](size_t AOffset, size_t ALength, httplib::DataSink& ASink) {
      static const std::string Chunk(64 * 1024, ' ');
      ASink.write(Chunk.data(), std::min(ALength, Chunk.size()));
      return true;
    });
  });
  Server.Start();
  std::string Error;
  EXPECT_EQ(TranslateOpenAI("src", "k", "m", "English", "Korean", Error, AllAt(Server.BaseUrl())), "src");
  EXPECT_EQ(Error, "작업 요청 중 에러가 발생했습니다.");
}

TEST(BadInput, SilentServerIsBoundedByTheStallTimeout) {
  TScopedBounds Bounds(std::chrono::seconds(1), THttpClient::MaxReplyBytes());
  TSilentServer Silent;
  TOutcome O = RunAll(Silent.BaseUrl());
  EXPECT_EQ(O.Google.rfind("Google 번역 요청 실패: ", 0), 0u) << O.Google;
  EXPECT_EQ(O.DeepL.rfind("서버로부터 번역 결과를 받아오는 데 실패했습니다.\r", 0), 0u) << O.DeepL;
  EXPECT_EQ(O.OpenAI, "서버로부터 결과를 받아오는 데 실패했습니다.");
  EXPECT_EQ(O.Gemini, "서버로부터 결과를 받아오는 데 실패했습니다.");
  EXPECT_EQ(O.Claude, "HTTP 요청 실패: 서버로부터 번역 결과를 받아오는 데 실패했습니다.");
  EXPECT_EQ(O.Ollama.rfind("HTTP 오류: ", 0), 0u) << O.Ollama;
  EXPECT_GE(Silent.Accepted(), 6);
}

TEST(BadInput, InvalidUtf8RepliesGiveEachEnginesMessage) {
  TLocalServer Server;
  const std::string Bad = "\xC0\xAF\xFF";
  Server.Get("/translate_a/single", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("[[[\"" + Bad + "\",\"x\"]]]", "application/json");
  });
  Server.Post("/v2/translate", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"translations\":[{\"text\":\"" + Bad + "\"}]}", "application/json");
  });
  Server.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"choices\":[{\"message\":{\"content\":\"" + Bad + "\"}}]}", "application/json");
  });
  Server.Post(R"(/v1beta/models/(.+))", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"" + Bad + "\"}]}}]}", "application/json");
  });
  Server.Post("/v1/messages", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"content\":[{\"text\":\"" + Bad + "\"}]}", "application/json");
  });
  Server.Post("/api/chat", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"message\":{\"content\":\"" + Bad + "\"}}", "application/json");
  });
  Server.Start();
  TOutcome O = RunAll(Server.BaseUrl());
  EXPECT_EQ(O.Google, "Google 번역 요청 실패: 번역 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.DeepL, "DeepL 응답을 읽을 수 없습니다 (올바른 JSON이 아닙니다).");
  EXPECT_EQ(O.OpenAI, "작업 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.Gemini, "Gemini 응답을 읽을 수 없습니다.");
  EXPECT_EQ(O.Claude, "Claude 응답을 읽을 수 없습니다.");
  EXPECT_EQ(O.Ollama, "HTTP 오류: 응답을 JSON으로 읽을 수 없습니다.\r\nOllama 서버가 실행 중인지 확인해주세요.");
}

// 4 MB of "[" would take the JSON reader hundreds of megabytes: replies nested deeper
// than the reader's bound are unreadable, with each engine's message, and a reply nested
// within it is still read.
TEST(BadInput, DeeplyNestedRepliesGiveEachEnginesMessage) {
  const std::string Deep(4 << 20, '[');
  TLocalServer Server;
  for (const char* Path : {"/v2/translate", "/v1/chat/completions", R"(/v1beta/models/(.+))", "/v1/messages", "/api/chat"})
    Server.Post(Path, [&](const httplib::Request&, httplib::Response& Res) { Res.set_content(Deep, "application/json"); });
  Server.Start();  // Google's reader keeps no tree (it scans); it is not asked here
  TOutcome O = RunAll(Server.BaseUrl());
  EXPECT_EQ(O.DeepL, "DeepL 응답을 읽을 수 없습니다 (올바른 JSON이 아닙니다).");
  EXPECT_EQ(O.OpenAI, "작업 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(O.Gemini, "Gemini 응답을 읽을 수 없습니다.");
  EXPECT_EQ(O.Claude, "Claude 응답을 읽을 수 없습니다.");
  EXPECT_EQ(O.Ollama, "HTTP 오류: 응답을 JSON으로 읽을 수 없습니다.\r\nOllama 서버가 실행 중인지 확인해주세요.");

  std::string Nested = "{\"choices\":[{\"message\":{\"content\":\"ok\"}}],\"x\":";
  Nested += std::string(400, '[') + std::string(400, ']') + "}";
  TLocalServer Within;
  Within.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(Nested, "application/json");
  });
  Within.Start();
  std::string Error;
  EXPECT_EQ(TranslateOpenAI("src", "k", "m", "English", "Korean", Error, AllAt(Within.BaseUrl())), "ok");
  EXPECT_EQ(Error, "");
}

TEST(BadInput, HttpClientReportsStatusAndReason) {
  TLocalServer Server;
  Server.Get("/teapot", [](const httplib::Request&, httplib::Response& Res) { Res.status = 403; });
  Server.Start();
  THttpClient Client;
  auto R = Client.Get(Server.BaseUrl() + "teapot");
  EXPECT_EQ(R.StatusCode, 403);
  EXPECT_EQ(R.ReasonPhrase, "Forbidden");
  EXPECT_FALSE(R.IsSuccess());
  try {
    THttpClient().Get("ftp://127.0.0.1/x");
    ADD_FAILURE() << "ftp accepted";
  } catch (const EHttpError& E) {
    EXPECT_FALSE(E.IsSocketError());
  }
}
