// The Gemini engine: generateContent with the key in the "x-goog-api-key" header.
#include <nlohmann/json.hpp>

#include <chrono>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "core/engines/EngineErrors.h"
#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"

namespace pdft {

// Failures leave in two ways: a failed request returns "" with AErrorMessage set, while a reply
// that is not a JSON object raises ETranslationEngine. When text is found, AErrorMessage keeps its
// earlier value.
std::string CallGemini(const std::string& AAPIKey, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  std::string Result;
  // The key goes in a header, not the query, so it never shows in a URL or its error text.
  std::string Url = engines::JoinUrl(AEndpoints.Gemini, "v1beta/models/") + engines::EncodePathSegment(AModel) +
                    ":generateContent";
  // Gives {"contents":[{"parts":[{"text":APrompt}]}]}. The lists are spelled with json::array
  // because a braced list of string-led pairs would otherwise be taken for an object.
  nlohmann::json Body = {{"contents", nlohmann::json::array({{{"parts", nlohmann::json::array({{{"text", APrompt}}})}}})}};

  THttpResponse Reply;
  try {
    THttpClient Client;
    Client.SetConnectTimeout(std::chrono::milliseconds(9000));
    Reply = Client.Post(Url, {{"Content-Type", "application/json"}, {"x-goog-api-key", AAPIKey}},
                        Body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const EHttpError& E) {
    // The library's own error text is replaced by one of two fixed messages, so no request detail
    // reaches the user.
    AErrorMessage = E.IsSocketError() ? "서버로부터 결과를 받아오는 데 실패했습니다." : "요청 중 에러가 발생했습니다.";
    return {};
  } catch (const std::exception&) {
    AErrorMessage = "요청 중 에러가 발생했습니다.";
    return {};
  }

  // Any status: error replies carry their message in the body.
  nlohmann::json Json;
  try {
    Json = engines::ParseReplyJson(Reply.Body);
  } catch (const nlohmann::json::exception&) {
    // Null is not an object, so a parse failure and valid JSON of the wrong kind share the one
    // error below.
    Json = nullptr;
  }
  if (!Json.is_object()) {
    // Set before the throw, so the message is in both the exception and the caller's variable.
    AErrorMessage = "Gemini 응답을 읽을 수 없습니다.";
    throw ETranslationEngine(AErrorMessage);
  }
  // Walks to the first part of the first candidate, testing each level before going deeper. A
  // candidate without content or text leaves Result empty and raises nothing.
  if (Json.contains("candidates") && Json["candidates"].is_array() && !Json["candidates"].empty()) {
    const auto& First = Json["candidates"][0];
    if (First.is_object() && First.contains("content") && First["content"].is_object() &&
        First["content"].contains("parts") && First["content"]["parts"].is_array() &&
        !First["content"]["parts"].empty()) {
      const auto& Part = First["content"]["parts"][0];
      if (Part.is_object() && Part.contains("text") && Part["text"].is_string())
        Result = engines::TrimBlanksAndLineBreaks(Part["text"].get<std::string>());
    }
  }
  // Text wins over an error entry. With neither, the result is "" and no message is set.
  if (Result.empty() && Json.contains("error")) {
    const auto& Error = Json["error"];
    if (Error.is_object() && Error.contains("message") && Error["message"].is_string())
      AErrorMessage = Error["message"].get<std::string>();
    else
      AErrorMessage = "Unknown error";
  }
  return Result;
}

std::string TranslateGemini(const std::string& AAPIKey, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage,
                            const TEngineEndpoints& AEndpoints) {
  // The source text is not tested for blanks: the instruction makes the prompt non-blank, so a
  // request goes out even for an empty text. ASourceLang is not used.
  return CallGemini(AAPIKey, BatchTranslationPrompt(ATargetLang) + "\r\n" + ASourceText, AModel, AErrorMessage,
                    AEndpoints);
}

}  // namespace pdft
