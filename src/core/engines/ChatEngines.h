#pragma once
// The six chat-model engines. Each has a request function that sends one prompt and returns
// the model's reply (the document assistant calls these directly) and a translation function
// that wraps a text in the translation prompt (the dispatch calls these).
//
// Every call makes its own HTTP client and JSON objects; all functions may run on several
// threads at once. Hosted services are reached at the base URLs of AEndpoints (the defaults
// are the public HTTPS hosts); Ollama and the custom endpoint at the URL given.
// Keys travel only in request headers; no message or log line ever contains one.

#include <string>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// --- request functions ---------------------------------------------------------------------
// All clear nothing on entry unless stated; on failure they leave the engine's message in
// AErrorMessage and return "".

// OpenAI chat completions at "<OpenAI endpoint>chat/completions": a "system" message with
// ASystem, then a "user" message with APrompt. Failures: "서버로부터 결과를 받아오는 데
// 실패했습니다." (server not reachable) or "작업 요청 중 에러가 발생했습니다." (status outside 2xx,
// unreadable reply). An empty choices array gives "" with no message. Never throws.
std::string CallOpenAI(const std::string& AAPIKey, const std::string& ASystem, const std::string& APrompt,
                       const std::string& AModel, std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});
// The same at "<DeepSeek endpoint>chat/completions".
std::string CallDeepseek(const std::string& AAPIKey, const std::string& ASystem, const std::string& APrompt,
                         const std::string& AModel, std::string& AErrorMessage,
                         const TEngineEndpoints& AEndpoints = {});
// The same with one "user" message, posted to AURL itself (the full endpoint URL); an empty
// URL is a failure. The Authorization header is sent only when AAPIKey is not empty.
std::string CallCustomAPI(const std::string& AURL, const std::string& AAPIKey, const std::string& APrompt,
                          const std::string& AModel, std::string& AErrorMessage);
// Gemini generateContent; the reply text trimmed. Failures: "서버로부터 결과를 받아오는 데
// 실패했습니다." / "요청 중 에러가 발생했습니다." when the request fails, the service's error
// message (or "Unknown error") for an error reply. Throws ETranslationEngine (message also
// left in AErrorMessage) for a reply that is not a JSON object.
std::string CallGemini(const std::string& AAPIKey, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});
// Claude messages. Failures: "HTTP 요청 실패: ..." or "Claude API Error: ...". Never throws.
std::string CallClaude(const std::string& AAPIKey, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});
// Ollama chat at "<AURL>/api/chat" with stream false. Clears AErrorMessage first. Always
// throws ETranslationEngine on failure, with the same message left in AErrorMessage:
// "HTTP 오류: ...\r\nOllama 서버가 실행 중인지 확인해주세요." or "API 호출 오류: ...".
std::string CallOllama(const std::string& AURL, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage);

// --- translation functions (argument order as the dispatch passes them) --------------------

// Return the source text when the request fails, "" when the reply holds no choice.
std::string TranslateOpenAI(const std::string& AQuestion, const std::string& AAPIKey, const std::string& AModel,
                            const std::string& ASourceLang, const std::string& ATargetLang,
                            std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});
std::string TranslateDeepseek(const std::string& AQuestion, const std::string& AAPIKey, const std::string& AModel,
                              const std::string& ASourceLang, const std::string& ATargetLang,
                              std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});
std::string TranslateCustomAPI(const std::string& AURL, const std::string& AAPIKey, const std::string& AText,
                               const std::string& AModel, const std::string& ASourceLang,
                               const std::string& ATargetLang, std::string& AErrorMessage);
// Return "" on failure. TranslateGemini throws as CallGemini does.
std::string TranslateGemini(const std::string& AAPIKey, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage,
                            const TEngineEndpoints& AEndpoints = {});
std::string TranslateClaude(const std::string& AAPIKey, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage,
                            const TEngineEndpoints& AEndpoints = {});
// Throws as CallOllama does.
std::string TranslateOllama(const std::string& AURL, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage);

}  // namespace pdft
