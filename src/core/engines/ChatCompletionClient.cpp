/*
 * Turns a model name and a list of messages into one JSON POST and picks the first choice's text
 * out of the reply. The reply is checked step by step, from status to JSON to choices to message
 * content, and the first check that fails throws EChatCompletion. Errors thrown by the HTTP client
 * itself pass through unchanged.
 */
#include "core/engines/ChatCompletionClient.h"

#include <nlohmann/json.hpp>

#include "core/engines/EngineUtils.h"

namespace pdft {

TChatCompletionClient::TChatCompletionClient(std::string ABaseUrl, std::string AAccessToken)
    : FBaseUrl(std::move(ABaseUrl)), FAccessToken(std::move(AAccessToken)) {}

std::string TChatCompletionClient::EndpointUrl() const {
  // A base ending in "/v1/" and one ending in "/v1" both give "/v1/chat/completions".
  // CreateChatCompletion calls this virtually, so a derived client can post elsewhere.
  return engines::StripOneTrailingSlash(FBaseUrl) + "/chat/completions";
}

std::optional<std::string> TChatCompletionClient::CreateChatCompletion(const std::string& AModel,
                                                                      const std::vector<TChatMessage>& AMessages) {
  if (FBaseUrl.empty()) throw EChatCompletion("empty base URL");
  // The ordered type keeps insertion order, so "model" is sent before "messages".
  nlohmann::ordered_json Body;
  Body["model"] = AModel;
  Body["messages"] = nlohmann::ordered_json::array();
  for (const auto& M : AMessages) {
    nlohmann::ordered_json Item;
    Item["role"] = M.Role;
    Item["content"] = M.Content;
    Body["messages"].push_back(std::move(Item));
  }
  THttpHeaders Headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  if (!FAccessToken.empty()) Headers.emplace_back("Authorization", "Bearer " + FAccessToken);

  THttpClient Client;
  // Bytes that are not UTF-8 in the text are sent as U+FFFD rather than failing the request.
  THttpResponse Reply =
      Client.Post(EndpointUrl(), Headers, Body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  if (!Reply.IsSuccess()) throw EChatCompletion("status " + std::to_string(Reply.StatusCode));

  nlohmann::json Json;
  try {
    Json = engines::ParseReplyJson(Reply.Body);
  } catch (const nlohmann::json::exception&) {
    throw EChatCompletion("reply is not JSON");
  }
  if (!Json.is_object() || !Json.contains("choices") || !Json["choices"].is_array())
    throw EChatCompletion("reply without choices");
  const auto& Choices = Json["choices"];
  // An empty array is a valid answer without text, unlike a malformed choice, which throws below;
  // callers must handle nullopt apart from an empty string.
  if (Choices.empty()) return std::nullopt;
  const auto& First = Choices[0];
  if (!First.is_object() || !First.contains("message") || !First["message"].is_object() ||
      !First["message"].contains("content") || !First["message"]["content"].is_string())
    throw EChatCompletion("choice without message content");
  return First["message"]["content"].get<std::string>();
}

}  // namespace pdft
