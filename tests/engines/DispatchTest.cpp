// The engine dispatch: required settings, blank text, line breaks, the worker-pool engine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "core/engines/TranslationEngine.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Checks what TranslateText does around the engines: it passes blank text through, demands the
// settings an engine needs, and hands the reply or the failure back. Option() builds a profile
// whose endpoints all refuse connections, and a test then redirects just the endpoint it needs to
// a local server. Failures surface differently by engine, as an exception, an empty result or the
// source text, and the tests pin down which. The last tests run several threads at once and send
// one text through every engine.
TTranslationOption Option(TTranslationEngine AEngine, std::string AKey = "", std::string AModel = "",
                          std::string AServer = "") {
  TTranslationOption O;
  O.EngineInfo.Engine = AEngine;
  O.EngineInfo.APIKey = std::move(AKey);
  O.EngineInfo.Model = std::move(AModel);
  O.EngineInfo.Server = std::move(AServer);
  O.LanguagePair = {"en", "ko"};
  // Nothing may leave the machine: every hosted service points at a refused local port.
  O.Endpoints = AllEndpointsAt(RefusedBaseUrl());
  return O;
}

// Returns the text of the EEngineSetting that TranslateText throws. If the settings pass, the
// marker string comes back instead, so a missing exception shows up as a plain mismatch in the
// table. Other exception types are not caught here.
std::string MessageOf(const TTranslationOption& AOption, const std::string& AText = "Hello") {
  std::string Error;
  try {
    TranslateText(AOption, AText, Error);
  } catch (const EEngineSetting& E) {
    return E.what();
  }
  return "(no exception)";
}

const std::string NeedKey = "환경 설정에서 API 키를 먼저 설정해 주세요.";
const std::string NeedModel = "환경 설정에서 번역 모델을 먼저 설정해 주세요.";

}  // namespace

TEST(Dispatch, BlankTextReturnedUnchangedWithoutRequest) {
  TFakeGoogle Google;
  for (auto Engine : {TTranslationEngine::teGoogle, TTranslationEngine::teOpenAI, TTranslationEngine::teOllama}) {
    auto O = Option(Engine);  // settings missing on purpose: the check must not even run
    O.Endpoints.Google = Google.BaseUrl();
    std::string Error = "kept";
    // The blank text comes back as it was, not emptied, and Error keeps its old value.
    EXPECT_EQ(TranslateText(O, " \r\n\t \n", Error), " \r\n\t \n");
    EXPECT_EQ(Error, "kept");
  }
  EXPECT_EQ(Google.Server().RequestCount(), 0u);
}

TEST(Dispatch, RequiredSettingsTable) {
  using E = TTranslationEngine;
  struct TCase {
    TTranslationOption O;
    std::string Message;
  };
  // Pins the order of checks as well as the messages. For teOpenAI an empty key wins over an empty
  // model, and only "sk-x" without a model reaches NeedModel. teOllama and teCustom have key and
  // model filled in, so what stops them is the missing server address.
  const TCase Cases[] = {
      {Option(E::teDeepL), NeedKey},
      {Option(E::teOpenAI), NeedKey},  // the model is not looked at before the key
      {Option(E::teOpenAI, "", "gpt"), NeedKey},
      {Option(E::teOpenAI, "sk-x"), NeedModel},
      {Option(E::teGemini), NeedKey},
      {Option(E::teClaude), NeedKey},
      {Option(E::teDeepseek), NeedKey},
      {Option(E::teOllama, "key-is-set", "m"), "환경 설정에서 Ollama URL를 먼저 설정해 주세요."},
      {Option(E::teCustom, "key-is-set", "m"), "환경 설정에서 서버 URL를 먼저 설정해 주세요."},
  };
  for (const auto& C : Cases) EXPECT_EQ(MessageOf(C.O), C.Message) << static_cast<int>(C.O.EngineInfo.Engine);
}

TEST(Dispatch, MissingSettingIsARuntimeErrorAndClearsMessage) {
  std::string Error = "old";
  // Expects the base class on purpose: callers that catch only std::runtime_error must also see a
  // missing setting.
  EXPECT_THROW(TranslateText(Option(TTranslationEngine::teDeepL), "Hi", Error), std::runtime_error);
  EXPECT_EQ(Error, "");
}

TEST(Dispatch, CustomWithoutKeyAndEmptyModelStillSends) {
  TLocalServer Server;
  Server.Post("/chat", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(R"({"choices":[{"message":{"content":"번역"}}]})", "application/json");
  });
  Server.Start();
  std::string Error;
  // For teCustom the server setting is the full address of the request, here ending in "chat", and
  // nothing is appended to it. Key and model may both be empty.
  EXPECT_EQ(TranslateText(Option(TTranslationEngine::teCustom, "", "", Server.BaseUrl() + "chat"), "Hi", Error), "번역");
  EXPECT_EQ(Error, "");
  // With an empty key the header is left out altogether instead of being sent without a value.
  EXPECT_FALSE(Server.LastRequest().HasHeader("Authorization"));
}

TEST(Dispatch, LineBreaksOfTheResultStay) {
  TLocalServer Server;
  Server.Post("/api/chat", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(R"({"message":{"role":"assistant","content":"one\r\ntwo\nthree"}})", "application/json");
  });
  Server.Start();
  std::string Error;
  // The Ollama setting is only the host root; the engine adds /api/chat itself.
  auto O = Option(TTranslationEngine::teOllama, "", "gemma", "http://" + Server.Host());
  EXPECT_EQ(TranslateText(O, "a\r\nb\nc", Error), "one\r\ntwo\nthree");
  TFakeGoogle Google;
  auto G = Option(TTranslationEngine::teGoogle);
  G.Endpoints.Google = Google.BaseUrl();
  std::string Out = TranslateText(G, "Line one\r\nLine two\nthree", Error);
  // The Google path appends one "\r\n" to the text but leaves the mixed breaks inside it alone, so
  // "\r\n" and "\n" both arrive as written.
  EXPECT_EQ(Google.Server().LastRequest().QueryValue("q"), "Line one\r\nLine two\nthree\r\n");
  EXPECT_EQ(Out, Google.Expected("Line one\r\nLine two\nthree\r\n"));
  EXPECT_NE(TranslateText(G, "a\r\nb", Error).find("\r\n"), std::string::npos);
}

TEST(Dispatch, OpenAICompatibleFailureReturnsSourceText) {
  TLocalServer Server;
  Server.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& Res) { Res.status = 401; });
  Server.Start();
  auto O = Option(TTranslationEngine::teOpenAI, "wrong", "gpt-5-nano");
  O.Endpoints.OpenAI = Server.BaseUrl() + "v1/";
  std::string Error;
  // A failed OpenAI call hands back the source text, so a non-empty result is no proof of success;
  // Error has to be checked too.
  EXPECT_EQ(TranslateText(O, "Source text", Error), "Source text");
  EXPECT_EQ(Error, "작업 요청 중 에러가 발생했습니다.");
}

// The page engine's Translate has no Error argument. Missing settings still throw, but a service
// failure can be seen only in the result, which is empty for Google.
TEST(Dispatch, PageEngineCopiesProfileAndThrowsSettings) {
  TFakeGoogle Google;
  ITranslationEnginePtr Engine = CreateTranslationEngine();
  ASSERT_TRUE(Engine);
  auto O = Option(TTranslationEngine::teGoogle);
  O.Endpoints.Google = Google.BaseUrl();
  EXPECT_EQ(Engine->Translate("abc", O), Google.Expected("abc\r\n"));
  EXPECT_EQ(Google.Server().LastRequest().QueryValue("sl"), "en");
  EXPECT_THROW(Engine->Translate("abc", Option(TTranslationEngine::teClaude)), EEngineSetting);
  // A service failure: the message is dropped, the failure result comes back.
  EXPECT_EQ(Engine->Translate("abc", Option(TTranslationEngine::teGoogle)), "");
}

// This engine reports a refused connection twice: it throws ETranslationEngine, and Error is
// already filled when the exception arrives.
TEST(Dispatch, OllamaFailureRaisesAndLeavesMessage) {
  auto O = Option(TTranslationEngine::teOllama, "", "m", "http://127.0.0.1:" + std::to_string(UnusedLocalPort()));
  std::string Error;
  EXPECT_THROW(TranslateText(O, "Hi", Error), ETranslationEngine);
  EXPECT_EQ(Error.rfind("HTTP 오류: ", 0), 0u) << Error;
}

TEST(Dispatch, SeveralThreadsAtOnce) {
  TFakeGoogle Google;
  auto O = Option(TTranslationEngine::teGoogle);
  O.Endpoints.Google = Google.BaseUrl();
  std::vector<std::thread> Threads;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> Results(8);
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([&, I] {
      std::string Error;
      Results[I] = TranslateText(O, "text " + std::to_string(I), Error);
    });
  // All threads must be joined before Results is read and before the objects they refer to go out
  // of scope.
  for (auto& T : Threads) T.join();
  for (int I = 0; I < 8; ++I) EXPECT_EQ(Results[I], Google.Expected("text " + std::to_string(I) + "\r\n")) << I;
}

// Every engine, one local server answering each wire format: a text with percent signs
// reaches the service as written and the reply comes back through the dispatch.
TEST(Dispatch, EveryEngineCarriesPercentSignsUnformatted) {
  TLocalServer Server;
  const std::string Reply = "번역됨 100%";
  Server.Get("/translate_a/single", [&](const httplib::Request&, httplib::Response& Res) {
    // The nested json::array calls force the shape [[[Reply,"x"]]]. With plain braces,
    // nlohmann::json would read a pair that starts with a string as an object member.
    Res.set_content(nlohmann::json::array({nlohmann::json::array({nlohmann::json::array({Reply, "x"})})}).dump(), "application/json");
  });
  Server.Post("/v2/translate", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json({{"translations", {{{"text", Reply}}}}}).dump(), "application/json");
  });
  // One handler for both chat routes, since they share the choices/message/content reply.
  auto Chat = [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json({{"choices", {{{"message", {{"content", Reply}}}}}}}).dump(), "application/json");
  };
  Server.Post("/v1/chat/completions", Chat);
  Server.Post("/custom", Chat);
  Server.Post(R"(/v1beta/models/(.+))", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json({{"candidates", {{{"content", {{"parts", {{{"text", Reply}}}}}}}}}}).dump(), "application/json");
  });
  Server.Post("/v1/messages", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json({{"content", {{{"type", "text"}, {"text", Reply}}}}}).dump(), "application/json");
  });
  Server.Post("/api/chat", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(nlohmann::json({{"message", {{"content", Reply}}}}).dump(), "application/json");
  });
  Server.Start();
  using E = TTranslationEngine;
  // Every % here would be consumed or altered if the text were ever used as a format string; the %
  // in Reply tests the way back.
  const std::string Text = "100% %s %d %%";
  for (E Engine : {E::teGoogle, E::teDeepL, E::teOpenAI, E::teGemini, E::teClaude, E::teOllama, E::teDeepseek, E::teCustom}) {
    // Key and model are always filled so that no settings check stops the loop. Ollama needs the
    // bare host, while teCustom posts straight to the /custom route.
    auto O = Option(Engine, "key", "model", Engine == E::teOllama ? "http://" + Server.Host() : Server.BaseUrl() + "custom");
    O.Endpoints = AllEndpointsAt(Server.BaseUrl());
    std::string Error;
    EXPECT_EQ(TranslateText(O, Text, Error), Reply) << static_cast<int>(Engine);
    EXPECT_EQ(Error, "") << static_cast<int>(Engine);
    auto Req = Server.LastRequest();
    // A GET carries the text in the query, and QueryValue decodes it. The other requests carry it
    // in the body.
    std::string Sent = Req.Method == "GET" ? Req.QueryValue("q") : Req.Body;
    // DeepL's body is form-encoded, so "100% %s %d %%" must appear as 100%25+%25s+%25d+%25%25. The
    // JSON bodies need no escape for %, so there the text is searched for as it stands.
    if (Engine == E::teDeepL)
      EXPECT_NE(Sent.find("text=100%25+%25s+%25d+%25%25"), std::string::npos) << Sent;
    else
      EXPECT_NE(Sent.find(Text), std::string::npos) << static_cast<int>(Engine) << " " << Sent;
  }
}
