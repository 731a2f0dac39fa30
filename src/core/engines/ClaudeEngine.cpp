// The Claude engine.
#include <nlohmann/json.hpp>

#include <chrono>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "core/engines/ClaudeTranslator.h"
#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"

namespace pdft {

// The status code is dropped here, so an HTTP error reply comes back as an ordinary body.
// TClaudeTranslator::Call relies on that to read the service's own error message out of the JSON.
std::string SendHTTPRequest(const std::string& AURL, const std::string& AData, const std::vector<std::string>& AHeaders) {
  THttpHeaders Headers;
  for (const auto& Line : AHeaders) {
    // Only the first colon splits, so "x-api-key: a:b" gives the name "x-api-key" and the value
    // "a:b". A line without a colon becomes a header with an empty value.
    auto Colon = Line.find(':');
    if (Colon == std::string::npos) {
      Headers.emplace_back(Line, "");
      continue;
    }
    std::string Value = Line.substr(Colon + 1);
    if (!Value.empty() && Value.front() == ' ') Value.erase(0, 1);
    Headers.emplace_back(Line.substr(0, Colon), Value);
  }
  try {
    THttpClient Client;
    Client.SetConnectTimeout(std::chrono::milliseconds(9000));
    return Client.Post(AURL, Headers, AData).Body;
  } catch (const EHttpError& E) {
    // A socket error gets a fixed text in place of the library's wording; other HTTP errors keep
    // theirs after the prefix.
    if (E.IsSocketError()) throw std::runtime_error("HTTP 요청 실패: 서버로부터 번역 결과를 받아오는 데 실패했습니다.");
    throw std::runtime_error(std::string("HTTP 요청 실패: ") + E.what());
  }
}

TClaudeTranslator::TClaudeTranslator(std::string AAPIKey, std::string ABaseURL)
    : FAPIKey(std::move(AAPIKey)), FBaseURL(std::move(ABaseURL)) {}

std::string TClaudeTranslator::CreateTranslationPrompt(const std::string& AText, const std::string& ASourceLang,
                                                       const std::string& ATargetLang) const {
  // ASourceLang has no part in the prompt; the model is told only the target language.
  return BatchTranslationPrompt(ATargetLang) + "\r\n" + AText;
}

std::string TClaudeTranslator::TranslateText(const std::string& AText, const std::string& ASourceLang,
                                             const std::string& ATargetLang, const std::string& AModel) {
  // The blank test has to come before the prompt is built: the instruction text makes every prompt
  // non-blank, so the same test in Call would let a blank text through to a request.
  if (engines::TrimControl(AText).empty()) return {};
  return Call(CreateTranslationPrompt(AText, ASourceLang, ATargetLang), AModel);
}

std::string TClaudeTranslator::Call(const std::string& APrompt, const std::string& AModel) {
  if (engines::TrimControl(APrompt).empty()) return {};
  // ordered_json keeps the keys in the order they are set, so the body goes out as model,
  // max_tokens, messages.
  nlohmann::ordered_json Text;
  Text["type"] = "text";
  Text["text"] = APrompt;
  nlohmann::ordered_json Message;
  Message["role"] = "user";
  Message["content"] = nlohmann::ordered_json::array({Text});
  nlohmann::ordered_json Body;
  Body["model"] = AModel;
  // Upper limit on the length of the answer, in tokens; the model stops writing when it gets
  // there.
  Body["max_tokens"] = 10000;
  Body["messages"] = nlohmann::ordered_json::array({Message});

  // The replace handler turns invalid UTF-8 in the prompt into U+FFFD; with the default handler
  // dump would throw on it.
  std::string Reply = SendHTTPRequest(FBaseURL,
                                      Body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                                      {"Content-Type: application/json", "x-api-key: " + FAPIKey,
                                       "anthropic-version: 2023-06-01"});
  nlohmann::json Json;
  try {
    Json = engines::ParseReplyJson(Reply);
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error("Claude 응답을 읽을 수 없습니다.");
  }
  // Valid JSON such as [] or "x" passes the parser. Without this test contains would be false for
  // both keys, and the call would end as an empty result with no error.
  if (!Json.is_object()) throw std::runtime_error("Claude 응답을 읽을 수 없습니다.");
  if (Json.contains("content")) {
    const auto& Content = Json["content"];
    if (!Content.is_array()) throw std::runtime_error("Claude 응답을 읽을 수 없습니다.");
    // An empty content array counts as an empty answer, not as an unreadable reply. Otherwise the
    // first block alone is read, and it must hold a text string.
    if (Content.empty()) return {};
    const auto& First = Content[0];
    if (!First.is_object() || !First.contains("text") || !First["text"].is_string())
      throw std::runtime_error("Claude 응답을 읽을 수 없습니다.");
    return First["text"].get<std::string>();
  }
  // Reached only without a "content" key. An error object lacking a string message still raises,
  // as "Unknown error"; a reply with neither key gives "".
  if (Json.contains("error")) {
    const auto& Error = Json["error"];
    std::string Message = (Error.is_object() && Error.contains("message") && Error["message"].is_string())
                              ? Error["message"].get<std::string>()
                              : std::string("Unknown error");
    throw std::runtime_error("Claude API Error: " + Message);
  }
  return {};
}

// Turns the translator's exceptions into an empty result plus AErrorMessage. On success
// AErrorMessage is not touched, so a caller that tells failure from an empty answer by it must
// clear it beforehand.
std::string TranslateClaude(const std::string& AAPIKey, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage,
                            const TEngineEndpoints& AEndpoints) {
  std::string Result = ASourceText;
  try {
    TClaudeTranslator Translator(AAPIKey, AEndpoints.Anthropic);
    Result = Translator.TranslateText(ASourceText, ASourceLang, ATargetLang, AModel);
  } catch (const std::exception& E) {
    AErrorMessage = E.what();
    Result.clear();
  }
  return Result;
}

std::string CallClaude(const std::string& AAPIKey, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  std::string Result;
  try {
    TClaudeTranslator Translator(AAPIKey, AEndpoints.Anthropic);
    Result = Translator.Call(APrompt, AModel);
  } catch (const std::exception& E) {
    AErrorMessage = E.what();
    Result.clear();
  }
  return Result;
}

}  // namespace pdft
