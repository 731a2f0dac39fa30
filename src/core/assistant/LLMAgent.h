#pragma once
// TLLMAgent: the document assistant. It turns the side panel's commands (an explanation,
// a summary, a summary with explanations, a question, and the chunked summary of a long
// page range) into Korean prompts for one of the six chat-model engines and returns the
// model's answer, usually Markdown.
//
// Every request goes through the engines' request functions (core/engines/ChatEngines.h).
// Requests never raise out of the agent: a failure is an empty result and a non-empty
// ErrorMessage(), with the engine's own message. An agent made for Google or DeepL sends
// nothing and returns empty results with an empty message.
//
//   TLLMAgent Agent(TTranslationEngine::teClaude, Settings.ConfigIni());
//   std::string Answer = Agent.Summarize(Text);
//   if (!Agent.ErrorMessage().empty()) ShowWarning(Agent.ErrorMessage());
//
// Thread rule: one agent belongs to one thread at a time; the calls block that thread for
// the duration of their requests (the window runs them on a worker thread). Several
// agents may work at once.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/TranslationTypes.h"

namespace pdft {

class TIniFile;

class TLLMAgent {
public:
  // Reads the engine's key, model and server from AConfig (the engine profile of
  // Config.ini) and the hosted services' base URLs from its "Endpoints" section.
  TLLMAgent(TTranslationEngine AEngine, const TIniFile& AConfig);
  // The same from values already read.
  TLLMAgent(const TEngineInfo& AInfo, const TEngineEndpoints& AEndpoints = {});

  // One request: APrompt as the user text; ASystem is sent only by OpenAI and DeepSeek.
  std::string Call(const std::string& APrompt, const std::string& ASystem);

  std::string Explain(const std::string& AText);
  std::string Summarize(const std::string& AText);
  std::string SummarizeAndExplain(const std::string& AText);
  // AContext is the text the question is about; an empty context sends the question alone.
  std::string Ask(const std::string& AQuestion, const std::string& AContext);

  // The chunked document summary: the page texts in chunks of ten pages, each chunk
  // summarised (SummarizeBlock, blocks numbered from 0), then the chunk summaries
  // summarised together (SummarizeOverall). Stops at the first failed chunk with an
  // empty result.
  std::string SummarizeBlock(const std::string& AText, int ABlockID);
  std::string SummarizeOverall(const std::vector<std::string>& ABlocks);
  std::string SummarizePDF(const std::vector<std::string>& APages);

  // Told before each request of SummarizePDF: ADone requests made so far of ATotal
  // (chunks plus the overall summary). Returning false stops the summary before that
  // request, with an empty result and the message CancelledMessage. Called on the
  // agent's thread.
  std::function<bool(int ADone, int ATotal)> OnProgress;
  static constexpr const char* CancelledMessage = "요약을 취소했습니다.";
  // Pages per chunk of SummarizePDF.
  static constexpr int PagesPerBlock = 10;

  TTranslationEngine Engine() const { return FEngine; }
  void SetEngine(TTranslationEngine AValue) { FEngine = AValue; }
  const std::string& APIKey() const { return FAPIKey; }
  void SetAPIKey(const std::string& AValue) { FAPIKey = AValue; }
  const std::string& Model() const { return FModel; }
  void SetModel(const std::string& AValue) { FModel = AValue; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(const std::string& AValue) { FErrorMessage = AValue; }
  const std::string& Server() const { return FServer; }
  const TEngineEndpoints& Endpoints() const { return FEndpoints; }

private:
  std::string FAPIKey;
  TTranslationEngine FEngine = TTranslationEngine::teGoogle;
  std::string FModel;
  std::string FErrorMessage;
  std::string FServer;
  TEngineEndpoints FEndpoints;
};

// The prompts, for tests and tools: AEngine decides the OpenAI form. ASystem receives
// the system text (empty for every engine but OpenAI).
std::string ExplainPrompt(TTranslationEngine AEngine, const std::string& AText, std::string& ASystem);
std::string SummarizePrompt(TTranslationEngine AEngine, const std::string& AText, std::string& ASystem);
std::string SummarizeAndExplainPrompt(TTranslationEngine AEngine, const std::string& AText, std::string& ASystem);
std::string AskPrompt(TTranslationEngine AEngine, const std::string& AQuestion, const std::string& AContext,
                      std::string& ASystem);
std::string SummarizeBlockPrompt(TTranslationEngine AEngine, const std::string& AText, int ABlockID,
                                 std::string& ASystem);
std::string SummarizeOverallPrompt(const std::vector<std::string>& ABlocks);

}  // namespace pdft
