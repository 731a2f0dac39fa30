// The document assistant against local servers speaking each chat service's wire format:
// the prompts as they arrive, the chunked summary's requests, and the failure paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/assistant/LLMAgent.h"
#include "core/settings/IniFile.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;
using nlohmann::json;
using TE = TTranslationEngine;
namespace fs = std::filesystem;

namespace {

// What one request carried, read back from the service's own body format.
struct TSent {
  std::string Path;
  std::string System;  // OpenAI and DeepSeek only
  std::string Prompt;
  // Tells an empty system message from none at all; System is "" in both cases.
  bool HasSystem = false;
};

// Chooses the body layout by the request path, and a path not listed is read as Gemini's. The JSON
// conversions throw when a field is not a string, so a body of the wrong shape fails the test.
TSent ReadSent(const TCapturedRequest& AReq) {
  TSent S;
  S.Path = AReq.Path;
  json B = json::parse(AReq.Body);
  if (AReq.Path == "/v1/chat/completions") {
    S.HasSystem = true;
    // In this format the system message comes first and the prompt second.
    S.System = B["messages"][0]["content"];
    S.Prompt = B["messages"][1]["content"];
  } else if (AReq.Path == "/custom/chat" || AReq.Path == "/api/chat") {
    // A second message here would mean that a system message was sent to a service that should get
    // none.
    EXPECT_EQ(B["messages"].size(), 1u);
    S.Prompt = B["messages"][0]["content"];
  } else if (AReq.Path == "/v1/messages") {
    S.Prompt = B["messages"][0]["content"][0]["text"];
  } else {
    S.Prompt = B["contents"][0]["parts"][0]["text"];
  }
  return S;
}

// Answers every engine's request with "답<n>" (n counting from 1), or with a failure when
// the prompt holds "#fail".
class TChatServices {
public:
  // One handler serves all routes and shapes its reply by path. It holds a pointer to this object,
  // so the object has to stay where it is while the server runs.
  TChatServices() {
    auto Answer = [this](const httplib::Request& Req, httplib::Response& Res) {
      // Failed requests count too, so after a failure and its repeats the next answer carries a
      // higher number.
      const std::string Text = "답" + std::to_string(++FCount);
      const bool Fail = Req.body.find("#fail") != std::string::npos;
      const std::string& P = Req.path;
      if (P == "/v1/chat/completions" || P == "/custom/chat") {
        // These two routes fail with a bare status 500, which makes the agent try again. The other
        // routes fail with a normal status and an error object in the body, so the agent has to
        // find the error in the JSON.
        if (Fail) Res.status = 500;
        else Res.set_content(json({{"choices", {{{"message", {{"content", Text}}}}}}}).dump(), "application/json");
      } else if (P == "/v1/messages") {
        Res.set_content(Fail ? json({{"error", {{"message", "overloaded"}}}}).dump()
                             : json({{"content", {{{"type", "text"}, {"text", Text}}}}}).dump(),
                        "application/json");
      } else if (P == "/api/chat") {
        Res.set_content(Fail ? json({{"error", "model not found"}}).dump()
                             : json({{"message", {{"role", "assistant"}, {"content", Text}}}}).dump(),
                        "application/json");
      } else {
        Res.set_content(Fail ? json({{"error", {{"message", "API key not valid"}}}}).dump()
                             : json({{"candidates", {{{"content", {{"parts", {{{"text", Text}}}}}}}}}}).dump(),
                        "application/json");
      }
    };
    FServer.Post("/v1/chat/completions", Answer);
    FServer.Post("/v1/messages", Answer);
    FServer.Post("/api/chat", Answer);
    FServer.Post("/custom/chat", Answer);
    // The model name is part of Gemini's path, so the route has to be a pattern.
    FServer.Post(R"(/v1beta/models/.*)", Answer);
    FServer.Start();
  }

  // Builds an agent whose requests all end at this server. Ollama gets a server address without a
  // path and the custom engine a complete URL, both through Info.Server; the remaining engines are
  // reached through the endpoint table.
  TLLMAgent Agent(TE AEngine) {
    TEngineInfo Info;
    Info.Engine = AEngine;
    Info.APIKey = "key";
    Info.Model = "model-1";
    if (AEngine == TE::teOllama) Info.Server = "http://" + FServer.Host();
    if (AEngine == TE::teCustom) Info.Server = FServer.BaseUrl() + "custom/chat";
    return TLLMAgent(Info, AllEndpointsAt(FServer.BaseUrl()));
  }
  // Parses the captured requests in order of arrival, so an index matches the number in the reply:
  // Sent()[0] was answered with "답1".
  std::vector<TSent> Sent() const {
    std::vector<TSent> Out;
    for (const auto& R : FServer.Requests()) Out.push_back(ReadSent(R));
    return Out;
  }
  TLocalServer& Server() { return FServer; }

private:
  // Atomic because the handler runs on the server's threads. Declared before FServer, it is
  // destroyed after it and outlives the handler that uses it.
  std::atomic<int> FCount{0};
  TLocalServer FServer;
};

// Google and DeepL are left out because the agent sends nothing for them.
const TE ChatEngines[] = {TE::teOpenAI, TE::teGemini, TE::teClaude, TE::teOllama, TE::teDeepseek, TE::teCustom};

// OpenAI and DeepSeek share a path, so the path alone does not tell them apart; the system message
// does.
const char* PathOf(TE AEngine) {
  switch (AEngine) {
    case TE::teOpenAI:
    case TE::teDeepseek: return "/v1/chat/completions";
    case TE::teGemini: return "/v1beta/models/model-1:generateContent";
    case TE::teClaude: return "/v1/messages";
    case TE::teOllama: return "/api/chat";
    default: return "/custom/chat";
  }
}

// One agent operation with the exact texts expected on the wire. OpenAI has its own pair because
// there the opening instruction moves into the system message and the remaining lines form the
// prompt.
struct TPromptCase {
  const char* Name;
  std::function<std::string(TLLMAgent&)> Run;
  std::string Prompt;        // every engine but OpenAI
  std::string OpenAISystem;  // OpenAI
  std::string OpenAIPrompt;
};

// The prompts as literal texts: CR between lines, two CRs for the empty line.
std::vector<TPromptCase> PromptCases() {
  // Sequences such as %s and %d in the sample texts must arrive as written, which shows that they
  // are not formatted. OpenAI's block prompt is more than a split of the common one: its list is
  // numbered anew and asks for 400 characters instead of 1000. The question without context and
  // the overall summary leave OpenAI's system message empty.
  return {
      {"Explain", [](TLLMAgent& A) { return A.Explain("T 100%s"); },
       "아래 텍스트에 대해 자세히 설명해줘.\r1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\rT 100%s",
       "아래 텍스트에 대해 자세히 설명해줘.",
       "1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\rT 100%s"},
      {"Summarize", [](TLLMAgent& A) { return A.Summarize("본문"); },
       "아래 텍스트를 요약해줘.\r1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\r본문",
       "아래 텍스트를 요약해줘.",
       "1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\r본문"},
      {"SummarizeAndExplain", [](TLLMAgent& A) { return A.SummarizeAndExplain("X"); },
       "아래 텍스트를 요약한 다음 각각의 주요 내용과 핵심 포인트에 대해 알기 쉽게 설명해줘.\r"
       "1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.요약 결과의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\rX",
       "아래 텍스트를 요약한 다음 각각의 주요 내용과 핵심 포인트에 대해 알기 쉽게 설명해줘.",
       "1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
       "3.요약 결과의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\rX"},
      {"AskWithContext", [](TLLMAgent& A) { return A.Ask("왜?", "문맥 %d"); },
       "아래 텍스트를 읽고 내 질문에 답해 줘.\r문맥 %d\r\r질문: 왜?", "아래 텍스트를 읽고 내 질문에 답해 줘.",
       "텍스트: 문맥 %d\r\r질문: 왜?"},
      {"AskWithoutContext", [](TLLMAgent& A) { return A.Ask("질문만", ""); }, "질문만", "", "질문만"},
      {"SummarizeBlock", [](TLLMAgent& A) { return A.SummarizeBlock("블록", 7); },
       "다음은 문서의 일부(7번째 블록)이다.\r1.핵심 내용, 주제, 결론 중심으로 간결히 요약하라.\r"
       "2.불필요한 세부사항이나 반복 설명은 생략하라.\r3.요약은 1000자 이내의 문단으로 작성하라.\r\r텍스트:\r블록",
       "다음은 문서의 일부(7번째 블록)이다.\r핵심 내용, 주제, 결론 중심으로 간결히 요약하라.",
       "1.불필요한 세부사항이나 반복 설명은 생략하라.\r2.요약은 400자 이내의 문단으로 작성하라.\r\r텍스트:\r블록"},
      {"SummarizeOverall", [](TLLMAgent& A) { return A.SummarizeOverall({"가", "나"}); },
       "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 요약하라.\r"
       "<블록 요약들>\r가\r나\r\r<블록 요약 끝>",
       "",
       "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 요약하라.\r"
       "<블록 요약들>\r가\r나\r\r<블록 요약 끝>"},
  };
}

}  // namespace

TEST(LLMAgent, EveryOperationsPromptOnTheWireForEveryEngine) {
  for (TE Engine : ChatEngines) {
    for (const TPromptCase& C : PromptCases()) {
      SCOPED_TRACE(std::string(C.Name) + " engine " + std::to_string(static_cast<int>(Engine)));
      // A new server per case restarts the numbering, which is why each answer is "답1".
      TChatServices S;
      TLLMAgent Agent = S.Agent(Engine);
      EXPECT_EQ(C.Run(Agent), "답1");
      EXPECT_EQ(Agent.ErrorMessage(), "");
      auto Sent = S.Sent();
      // Stops here on a wrong count, as the lines below index the first request.
      ASSERT_EQ(Sent.size(), 1u);
      EXPECT_EQ(Sent[0].Path, PathOf(Engine));
      if (Engine == TE::teOpenAI) {
        EXPECT_EQ(Sent[0].System, C.OpenAISystem);
        EXPECT_EQ(Sent[0].Prompt, C.OpenAIPrompt);
      } else {
        // DeepSeek sends an empty system message; the others have none.
        EXPECT_EQ(Sent[0].HasSystem, Engine == TE::teDeepseek);
        EXPECT_EQ(Sent[0].System, "");
        EXPECT_EQ(Sent[0].Prompt, C.Prompt);
      }
    }
  }
}

TEST(LLMAgent, SummarizePdfSendsChunksOfTenThenTheOverallSummary) {
  // One engine that carries the block heading in the prompt and one that carries it in the system
  // message.
  for (TE Engine : {TE::teOllama, TE::teOpenAI}) {
    TChatServices S;
    TLLMAgent Agent = S.Agent(Engine);
    std::vector<std::string> Pages;
    for (int I = 1; I <= 25; ++I) Pages.push_back("[p" + std::to_string(I) + "]");
    std::vector<std::pair<int, int>> Progress;
    // Called with the requests done so far and the total; returning true lets the summary go on.
    Agent.OnProgress = [&](int ADone, int ATotal) {
      Progress.emplace_back(ADone, ATotal);
      return true;
    };
    // The result is the reply to the fourth request; the three block summaries serve as its input
    // and are not returned.
    EXPECT_EQ(Agent.SummarizePDF(Pages), "답4");
    EXPECT_EQ(Agent.ErrorMessage(), "");
    auto Sent = S.Sent();
    ASSERT_EQ(Sent.size(), 4u);
    auto Chunk = [](int AFirst, int ALast) {
      std::string C;
      for (int I = AFirst; I <= ALast; ++I) C += "[p" + std::to_string(I) + "]";
      return C;
    };
    const std::pair<int, int> Ranges[] = {{1, 10}, {11, 20}, {21, 25}};
    for (int B = 0; B < 3; ++B) {
      // The block number starts at 0 in a whole-document summary, although SummarizeBlock passes
      // on whatever number it is given.
      const std::string Id = "다음은 문서의 일부(" + std::to_string(B) + "번째 블록)이다.";
      const std::string& Head = Engine == TE::teOpenAI ? Sent[B].System : Sent[B].Prompt;
      EXPECT_EQ(Head.rfind(Id, 0), 0u) << Head;
      // Comparing the end of the prompt together with its heading proves that the chunk holds
      // exactly its own pages, in order and with nothing between them: one page too many on either
      // side would break the match.
      const std::string Tail = "텍스트:\r" + Chunk(Ranges[B].first, Ranges[B].second);
      ASSERT_GE(Sent[B].Prompt.size(), Tail.size());
      EXPECT_EQ(Sent[B].Prompt.substr(Sent[B].Prompt.size() - Tail.size()), Tail);
    }
    // The block summaries go in by order of their chunks, each ended by a CR, with one more CR
    // before the closing mark.
    EXPECT_NE(Sent[3].Prompt.find("<블록 요약들>\r답1\r답2\r답3\r\r<블록 요약 끝>"), std::string::npos)
        << Sent[3].Prompt;
    EXPECT_EQ(Sent[3].System, "");
    // Progress is reported before each request, the overall one included, so it starts at 0 of 4
    // and ends at 3 of 4. A caller waiting for 4 of 4 would wait in vain.
    EXPECT_EQ(Progress, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
  }
}

TEST(LLMAgent, SummarizePdfOfTwentyPagesIsTwoChunksAndOneOverall) {
  TChatServices S;
  TLLMAgent Agent = S.Agent(TE::teDeepseek);
  // 20 is a multiple of the chunk size and must not produce an empty third chunk: two blocks and
  // the overall summary make three requests.
  EXPECT_EQ(Agent.SummarizePDF(std::vector<std::string>(20, "p")), "답3");
  auto Sent = S.Sent();
  ASSERT_EQ(Sent.size(), 3u);
  EXPECT_EQ(Sent[1].Prompt.substr(Sent[1].Prompt.size() - 10), std::string(10, 'p'));
  EXPECT_EQ(Sent[2].Prompt.rfind("다음은 문서의 블록별 요약이다.", 0), 0u);
}

TEST(LLMAgent, FailedChunkStopsTheSummaryWithoutOverallRequest) {
  TChatServices S;
  TLLMAgent Agent = S.Agent(TE::teCustom);
  std::vector<std::string> Pages(25, "p");
  // Index 13 lies in the second chunk, which holds indexes 10 to 19, so one chunk succeeds before
  // the failure.
  Pages[13] = "#fail";
  EXPECT_EQ(Agent.SummarizePDF(Pages), "");
  EXPECT_EQ(Agent.ErrorMessage(), "작업 요청 중 에러가 발생했습니다.");
  // The first chunk, then the failing one tried three times (500 is a passing failure).
  EXPECT_EQ(S.Server().RequestCount(), 4u);
}

TEST(LLMAgent, CancelledSummaryStopsBeforeTheNextRequest) {
  TChatServices S;
  TLLMAgent Agent = S.Agent(TE::teOllama);
  // The callback refuses once two requests are done. 30 pages would take four, so the third chunk
  // and the overall summary are not sent.
  Agent.OnProgress = [](int ADone, int) { return ADone < 2; };
  EXPECT_EQ(Agent.SummarizePDF(std::vector<std::string>(30, "p")), "");
  EXPECT_EQ(Agent.ErrorMessage(), TLLMAgent::CancelledMessage);
  EXPECT_EQ(S.Server().RequestCount(), 2u);
}

TEST(LLMAgent, EngineFailuresLeaveTheEnginesMessageAndNoAnswer) {
  // The wording depends on the engine: a failed status gives a general message, while an error
  // object in the body passes the service's own text on, for Claude and Ollama behind a prefix.
  struct TCase {
    TE Engine;
    std::string Message;
  } Cases[] = {
      {TE::teOpenAI, "작업 요청 중 에러가 발생했습니다."},
      {TE::teDeepseek, "작업 요청 중 에러가 발생했습니다."},
      {TE::teCustom, "작업 요청 중 에러가 발생했습니다."},
      {TE::teGemini, "API key not valid"},
      {TE::teClaude, "Claude API Error: overloaded"},
      // Ollama raises; the agent keeps the message the request function left.
      {TE::teOllama, "API 호출 오류: Ollama API 오류: model not found"},
  };
  for (const auto& C : Cases) {
    TChatServices S;
    TLLMAgent Agent = S.Agent(C.Engine);
    EXPECT_EQ(Agent.Summarize("#fail"), "");
    EXPECT_EQ(Agent.ErrorMessage(), C.Message);
    // The next request clears the message (a failure answered with 500 was tried again).
    const std::string Next = "답" + std::to_string(S.Server().RequestCount() + 1);
    EXPECT_EQ(Agent.Summarize("ok"), Next);
    EXPECT_EQ(Agent.ErrorMessage(), "");
  }
}

// Connection failures and unreadable replies must come back as an empty answer with a message; an
// exception leaving the agent would fail the test.
TEST(LLMAgent, UnreachableServersAndRaisingRepliesNeverEscape) {
  TEngineInfo Info;
  Info.Model = "m";
  Info.APIKey = "k";
  const std::string Refused = RefusedBaseUrl();
  for (TE Engine : ChatEngines) {
    Info.Engine = Engine;
    // Ollama's address is given without a trailing slash, so the last character of the base URL is
    // dropped; the custom engine needs a full URL with a path.
    Info.Server = Engine == TE::teOllama ? Refused.substr(0, Refused.size() - 1) : Refused + "chat";
    TLLMAgent Agent(Info, AllEndpointsAt(Refused));
    EXPECT_EQ(Agent.Explain("x"), "");
    EXPECT_FALSE(Agent.ErrorMessage().empty()) << static_cast<int>(Engine);
  }
  // A Gemini reply that is not a JSON object raises in the request function.
  TLocalServer Server;
  Server.Post(R"(/v1beta/models/.*)", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("<html>busy</html>", "text/html");
  });
  Server.Start();
  Info.Engine = TE::teGemini;
  TLLMAgent Agent(Info, AllEndpointsAt(Server.BaseUrl()));
  EXPECT_EQ(Agent.Ask("q", ""), "");
  EXPECT_FALSE(Agent.ErrorMessage().empty());
}

// For these engines the answer and the error message are both empty, so a caller cannot learn from
// ErrorMessage that nothing was sent.
TEST(LLMAgent, GoogleAndDeepLSendNothing) {
  TChatServices S;
  for (TE Engine : {TE::teGoogle, TE::teDeepL}) {
    TLLMAgent Agent = S.Agent(Engine);
    EXPECT_EQ(Agent.Explain("x"), "");
    EXPECT_EQ(Agent.SummarizePDF({"a", "b"}), "");
    EXPECT_EQ(Agent.ErrorMessage(), "");
  }
  EXPECT_EQ(S.Server().RequestCount(), 0u);
}

TEST(LLMAgent, SettingsComeFromTheEngineProfile) {
  const fs::path Dir = fs::path(PDFT_BINARY_DIR) / "llm_agent_test";
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // TIniFile opens it.
  std::ofstream(Dir / "Config.ini", std::ios::binary)
      << "[Tranlation]\nOpenAIAPIKey=sk-1\nGemini=g-2\nGeminiModel=gem-x\nClaude=c-3\nDeepseek=d-4\n"
         "OllamaModel=llama9\n[CustomAPI]\nURL=http://127.0.0.1:9/v1/chat\nAPIKey=u-5\nModel=cm\n"
         "[Endpoints]\nOpenAI=http://127.0.0.1:7/v1/\n";
  TIniFile Ini(Dir / "Config.ini");
  // Keys missing from the file show the defaults: OpenAI, Claude and DeepSeek get a built-in model
  // name and Ollama a local address, while GeminiModel and OllamaModel replace theirs. Ollama has
  // no key, and Google gets no settings at all.
  struct TCase {
    TE Engine;
    std::string Key, Model, Server;
  } Cases[] = {
      {TE::teOpenAI, "sk-1", "gpt-5-nano", ""},
      {TE::teGemini, "g-2", "gem-x", ""},
      {TE::teClaude, "c-3", "claude-sonnet-4-20250514", ""},
      {TE::teOllama, "", "llama9", "http://127.0.0.1:11434"},
      {TE::teDeepseek, "d-4", "deepseek-chat", ""},
      {TE::teCustom, "u-5", "cm", "http://127.0.0.1:9/v1/chat"},
      {TE::teGoogle, "", "", ""},
  };
  for (const auto& C : Cases) {
    TLLMAgent Agent(C.Engine, Ini);
    EXPECT_EQ(Agent.Engine(), C.Engine);
    EXPECT_EQ(Agent.APIKey(), C.Key);
    EXPECT_EQ(Agent.Model(), C.Model);
    EXPECT_EQ(Agent.Server(), C.Server);
    EXPECT_EQ(Agent.ErrorMessage(), "");
    // The endpoint table is read whichever engine is chosen, so the OpenAI entry is there even for
    // Google.
    EXPECT_EQ(Agent.Endpoints().OpenAI, "http://127.0.0.1:7/v1/");
  }
}
