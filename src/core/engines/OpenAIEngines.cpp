// The three OpenAI-compatible engines: OpenAI, DeepSeek and the custom endpoint.
#include "core/engines/ChatCompletionClient.h"
#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"

namespace pdft {

namespace {

// Runs one completion. On success writes AResult (the content, or "" for no choice) and
// returns true; on failure leaves AResult as it was and sets AErrorMessage.
bool RunChat(TChatCompletionClient& AClient, const std::string& AModel, const std::vector<TChatMessage>& AMessages,
             std::string& AResult, std::string& AErrorMessage) {
  // No std::exception leaves this function: it becomes one of two fixed messages, and the details
  // of the exception are dropped. AErrorMessage is written only on failure, so a caller that tests
  // it afterwards has to pass it in empty.
  try {
    auto Content = AClient.CreateChatCompletion(AModel, AMessages);
    // Assigned only once the request has returned, which is what lets callers preload AResult with
    // a fallback value.
    AResult = Content ? *Content : std::string();
    return true;
  } catch (const EHttpError& E) {
    // A socket error gets its own text, about receiving the result; other HTTP errors share the
    // general text with the handler below.
    AErrorMessage = E.IsSocketError() ? "서버로부터 결과를 받아오는 데 실패했습니다." : "작업 요청 중 에러가 발생했습니다.";
  } catch (const std::exception&) {
    AErrorMessage = "작업 요청 중 에러가 발생했습니다.";
  }
  return false;
}

bool SystemAndUser(const std::string& ABaseUrl, const std::string& AAPIKey, const std::string& ASystem,
                   const std::string& APrompt, const std::string& AModel, std::string& AResult,
                   std::string& AErrorMessage) {
  TChatCompletionClient Client(ABaseUrl, AAPIKey);
  // The system message goes ahead of the user message, the order in which the model reads the
  // conversation.
  return RunChat(Client, AModel, {{"system", ASystem}, {"user", APrompt}}, AResult, AErrorMessage);
}

bool UserOnlyCustom(const std::string& AURL, const std::string& AAPIKey, const std::string& APrompt,
                    const std::string& AModel, std::string& AResult, std::string& AErrorMessage) {
  TCustomAIClient Client(TCustomAIConfig(AURL), AAPIKey);
  // The custom endpoint gets a single user message, so instructions have to be part of APrompt.
  return RunChat(Client, AModel, {{"user", APrompt}}, AResult, AErrorMessage);
}

}  // namespace

std::string CallOpenAI(const std::string& AAPIKey, const std::string& ASystem, const std::string& APrompt,
                       const std::string& AModel, std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  // The success flag is not passed on: a failure and a reply without a choice both return "", and
  // only AErrorMessage tells them apart.
  std::string Result;
  SystemAndUser(AEndpoints.OpenAI, AAPIKey, ASystem, APrompt, AModel, Result, AErrorMessage);
  return Result;
}

std::string CallDeepseek(const std::string& AAPIKey, const std::string& ASystem, const std::string& APrompt,
                         const std::string& AModel, std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  // As in CallOpenAI, the result starts empty and stays so when the request fails.
  std::string Result;
  SystemAndUser(AEndpoints.DeepSeek, AAPIKey, ASystem, APrompt, AModel, Result, AErrorMessage);
  return Result;
}

std::string CallCustomAPI(const std::string& AURL, const std::string& AAPIKey, const std::string& APrompt,
                          const std::string& AModel, std::string& AErrorMessage) {
  // Unlike the two calls above, this one has no system text to send; the prompt travels alone.
  std::string Result;
  UserOnlyCustom(AURL, AAPIKey, APrompt, AModel, Result, AErrorMessage);
  return Result;
}

// The translation functions start from the source text, so a failed request hands it back.

std::string TranslateOpenAI(const std::string& AQuestion, const std::string& AAPIKey, const std::string& AModel,
                            const std::string& ASourceLang, const std::string& ATargetLang,
                            std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  // The preloaded source text survives only a failure. A request that succeeds without a choice
  // overwrites it with "".
  std::string Result = AQuestion;
  // The instructions travel as the system message and the source text as the user message,
  // unwrapped. The batch prompt is built from the target language alone.
  SystemAndUser(AEndpoints.OpenAI, AAPIKey, BatchTranslationPrompt(ATargetLang), AQuestion, AModel, Result,
                AErrorMessage);
  return Result;
}

std::string TranslateDeepseek(const std::string& AQuestion, const std::string& AAPIKey, const std::string& AModel,
                              const std::string& ASourceLang, const std::string& ATargetLang,
                              std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  std::string Result = AQuestion;
  // The prompt here names both languages, unlike the batch prompt of TranslateOpenAI.
  SystemAndUser(AEndpoints.DeepSeek, AAPIKey, DeepseekTranslationPrompt(ASourceLang, ATargetLang), AQuestion, AModel,
                Result, AErrorMessage);
  return Result;
}

std::string TranslateCustomAPI(const std::string& AURL, const std::string& AAPIKey, const std::string& AText,
                               const std::string& AModel, const std::string& ASourceLang,
                               const std::string& ATargetLang, std::string& AErrorMessage) {
  // Kept apart from the prompt built below, so a failure returns the bare text and not the text
  // wrapped in instructions.
  std::string Result = AText;
  // With no system message available, the source text is embedded in the prompt next to the
  // instructions.
  UserOnlyCustom(AURL, AAPIKey, SingleTextTranslationPrompt(ASourceLang, ATargetLang, AText), AModel, Result,
                 AErrorMessage);
  return Result;
}

}  // namespace pdft
