/*
 * Builds the Korean prompts and sends them to the request function of the agent's engine. Each
 * single-text command first has a prompt function fill the user text and the system text, then
 * hands both to Call, which picks the engine and turns exceptions into an error message.
 * SummarizePDF chains several such calls. FErrorMessage is the state they share: Call clears it at
 * the start, so it has to be read before the next request.
 */
#include "core/assistant/LLMAgent.h"

#include <exception>

#include "core/engines/ChatEngines.h"
#include "core/settings/EngineProfile.h"

namespace pdft {

namespace {

using TE = TTranslationEngine;

// Lines of a prompt are separated by one CR; an empty line is two CRs in a row.
const char* const CR = "\r";

// CR goes between the lines but not after the last one, so callers add their own before appending
// text. An empty string in the list becomes an empty line.
std::string Lines(std::initializer_list<const char*> ALines) {
  std::string Out;
  bool First = true;
  for (const char* Line : ALines) {
    if (!First) Out += CR;
    Out += Line;
    First = false;
  }
  return Out;
}

// The three instruction prompts share their form: a heading line, three numbered lines,
// an empty line and "텍스트:", then the text. For OpenAI the heading goes to the system
// text and the numbered lines start the user text.
std::string InstructionPrompt(TE AEngine, const char* AHeading, std::initializer_list<const char*> ANumbered,
                              const std::string& AText, std::string& ASystem) {
  std::string Body = Lines(ANumbered) + CR + CR + "텍스트:" + CR + AText;
  if (AEngine == TE::teOpenAI) {
    ASystem = AHeading;
    return Body;
  }
  // Call passes the system text on for OpenAI and DeepSeek only, so the other engines would lose a
  // heading put there. DeepSeek also gets its heading in the user text, with the system text
  // empty.
  ASystem.clear();
  return std::string(AHeading) + CR + Body;
}

}  // namespace

std::string ExplainPrompt(TE AEngine, const std::string& AText, std::string& ASystem) {
  return InstructionPrompt(AEngine, "아래 텍스트에 대해 자세히 설명해줘.",
                           {"1.주요 개념, 의도, 배경까지 분석해줘.", "2.요약 결과는 한국어로 작성해줘.",
                            "3.결과물의 형식은 markdown 형식으로 작성해줘."},
                           AText, ASystem);
}

std::string SummarizePrompt(TE AEngine, const std::string& AText, std::string& ASystem) {
  return InstructionPrompt(AEngine, "아래 텍스트를 요약해줘.",
                           {"1.주요 내용과 핵심 포인트를 중심으로 정리해줘.", "2.요약 결과는 한국어로 작성해줘.",
                            "3.결과물의 형식은 markdown 형식으로 작성해줘."},
                           AText, ASystem);
}

std::string SummarizeAndExplainPrompt(TE AEngine, const std::string& AText, std::string& ASystem) {
  return InstructionPrompt(AEngine,
                           "아래 텍스트를 요약한 다음 각각의 주요 내용과 핵심 포인트에 대해 알기 쉽게 설명해줘.",
                           {"1.주요 내용과 핵심 포인트를 중심으로 정리해줘.", "2.요약 결과는 한국어로 작성해줘.",
                            "3.요약 결과의 형식은 markdown 형식으로 작성해줘."},
                           AText, ASystem);
}

std::string AskPrompt(TE AEngine, const std::string& AQuestion, const std::string& AContext,
                      std::string& ASystem) {
  // Cleared before the early return, so a question without context carries no leftover system
  // text, even for OpenAI.
  ASystem.clear();
  if (AContext.empty()) return AQuestion;
  const char* Heading = "아래 텍스트를 읽고 내 질문에 답해 줘.";
  if (AEngine == TE::teOpenAI) {
    ASystem = Heading;
    return std::string("텍스트: ") + AContext + CR + CR + "질문: " + AQuestion;
  }
  return std::string(Heading) + CR + AContext + CR + CR + "질문: " + AQuestion;
}

// ABlockID is printed as given, so the first block of SummarizePDF reads as number 0. The OpenAI
// form moves the main instruction into the system text and asks for 400 characters; the other form
// keeps it as the first numbered line and asks for 1000.
std::string SummarizeBlockPrompt(TE AEngine, const std::string& AText, int ABlockID, std::string& ASystem) {
  const std::string Heading = "다음은 문서의 일부(" + std::to_string(ABlockID) + "번째 블록)이다.";
  if (AEngine == TE::teOpenAI) {
    ASystem = Heading + CR + "핵심 내용, 주제, 결론 중심으로 간결히 요약하라.";
    return Lines({"1.불필요한 세부사항이나 반복 설명은 생략하라.", "2.요약은 400자 이내의 문단으로 작성하라.", "",
                  "텍스트:"}) +
           CR + AText;
  }
  ASystem.clear();
  return Heading + CR +
         Lines({"1.핵심 내용, 주제, 결론 중심으로 간결히 요약하라.", "2.불필요한 세부사항이나 반복 설명은 생략하라.",
                "3.요약은 1000자 이내의 문단으로 작성하라.", "", "텍스트:"}) +
         CR + AText;
}

// Every block ends with a CR and one more follows, so the blocks "a" and "b" are followed by an
// empty line before the closing marker.
std::string SummarizeOverallPrompt(const std::vector<std::string>& ABlocks) {
  std::string Joined;
  for (const std::string& Block : ABlocks) {
    Joined += Block;
    Joined += CR;
  }
  return Lines({"다음은 문서의 블록별 요약이다.", "이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 요약하라.",
                "<블록 요약들>"}) +
         CR + Joined + CR + "<블록 요약 끝>";
}

TLLMAgent::TLLMAgent(TTranslationEngine AEngine, const TIniFile& AConfig)
    : TLLMAgent(ReadEngineInfo(AConfig, AEngine), ReadEngineEndpoints(AConfig)) {
  // A value outside the enumeration reads as Google's profile; the agent keeps the engine.
  FEngine = AEngine;
}

TLLMAgent::TLLMAgent(const TEngineInfo& AInfo, const TEngineEndpoints& AEndpoints)
    : FAPIKey(AInfo.APIKey), FEngine(AInfo.Engine), FModel(AInfo.Model), FServer(AInfo.Server),
      FEndpoints(AEndpoints) {
  // Google and DeepL keep nothing: the assistant never sends to them.
  if (FEngine == TE::teGoogle || FEngine == TE::teDeepL) {
    FAPIKey.clear();
    FModel.clear();
    FServer.clear();
  }
}

std::string TLLMAgent::Call(const std::string& APrompt, const std::string& ASystem) {
  std::string Result;
  // A message left from an earlier request would make the check at the end discard a good answer.
  FErrorMessage.clear();
  try {
    switch (FEngine) {
      case TE::teOpenAI:
        Result = CallOpenAI(FAPIKey, ASystem, APrompt, FModel, FErrorMessage, FEndpoints);
        break;
      case TE::teDeepseek:
        Result = CallDeepseek(FAPIKey, ASystem, APrompt, FModel, FErrorMessage, FEndpoints);
        break;
      case TE::teGemini:
        Result = CallGemini(FAPIKey, APrompt, FModel, FErrorMessage, FEndpoints);
        break;
      case TE::teClaude:
        Result = CallClaude(FAPIKey, APrompt, FModel, FErrorMessage, FEndpoints);
        break;
      case TE::teOllama:
        Result = CallOllama(FServer, APrompt, FModel, FErrorMessage);
        break;
      case TE::teCustom:
        Result = CallCustomAPI(FServer, FAPIKey, APrompt, FModel, FErrorMessage);
        break;
      // Google, DeepL and unknown values send nothing and leave both the result and the message
      // empty.
      default:
        break;
    }
  } catch (const std::exception& E) {
    // The request functions leave their message before raising; one that raised without
    // one would otherwise look like an empty answer.
    Result.clear();
    if (FErrorMessage.empty()) FErrorMessage = E.what();
  } catch (...) {
    Result.clear();
    if (FErrorMessage.empty()) FErrorMessage = "작업 요청 중 에러가 발생했습니다.";
  }
  // A failure never comes with a partial answer.
  if (!FErrorMessage.empty()) Result.clear();
  return Result;
}

std::string TLLMAgent::Explain(const std::string& AText) {
  std::string System;
  std::string Prompt = ExplainPrompt(FEngine, AText, System);
  return Call(Prompt, System);
}

std::string TLLMAgent::Summarize(const std::string& AText) {
  std::string System;
  std::string Prompt = SummarizePrompt(FEngine, AText, System);
  return Call(Prompt, System);
}

std::string TLLMAgent::SummarizeAndExplain(const std::string& AText) {
  std::string System;
  std::string Prompt = SummarizeAndExplainPrompt(FEngine, AText, System);
  return Call(Prompt, System);
}

std::string TLLMAgent::Ask(const std::string& AQuestion, const std::string& AContext) {
  std::string System;
  std::string Prompt = AskPrompt(FEngine, AQuestion, AContext, System);
  return Call(Prompt, System);
}

std::string TLLMAgent::SummarizeBlock(const std::string& AText, int ABlockID) {
  std::string System;
  std::string Prompt = SummarizeBlockPrompt(FEngine, AText, ABlockID, System);
  return Call(Prompt, System);
}

std::string TLLMAgent::SummarizeOverall(const std::vector<std::string>& ABlocks) {
  // The system text is empty for every engine, so OpenAI also gets these instructions in the user
  // text.
  return Call(SummarizeOverallPrompt(ABlocks), "");
}

// With 25 pages the chunks hold 10, 10 and 5 pages, and Total is 4: three block requests and the
// overall one. Page texts are joined with nothing between them. An empty page list still makes the
// overall request, with no summaries in it.
std::string TLLMAgent::SummarizePDF(const std::vector<std::string>& APages) {
  std::vector<std::string> Chunks;
  for (size_t I = 0; I < APages.size(); I += PagesPerBlock) {
    std::string Chunk;
    for (size_t J = I; J < APages.size() && J < I + PagesPerBlock; ++J) Chunk += APages[J];
    Chunks.push_back(std::move(Chunk));
  }
  const int Total = static_cast<int>(Chunks.size()) + 1;
  // Without a callback the work goes on. A cancel stores its message here because no request runs
  // afterwards to set one, and callers tell it from an empty answer by that message.
  auto GoOn = [&](int ADone) {
    if (!OnProgress || OnProgress(ADone, Total)) return true;
    FErrorMessage = CancelledMessage;
    return false;
  };
  std::vector<std::string> Summaries;
  for (size_t I = 0; I < Chunks.size(); ++I) {
    if (!GoOn(static_cast<int>(I))) return {};
    Summaries.push_back(SummarizeBlock(Chunks[I], static_cast<int>(I)));
    // Checked right after each block, since the next Call would clear the message and a failed
    // block would enter the overall summary as empty text.
    if (!FErrorMessage.empty()) return {};
  }
  // Total - 1 is the number of chunks, all summarised by now, so the last report for 25 pages is 3
  // of 4.
  if (!GoOn(Total - 1)) return {};
  return SummarizeOverall(Summaries);
}

}  // namespace pdft
