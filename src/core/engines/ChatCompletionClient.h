#pragma once
// A client of the OpenAI-compatible chat-completions wire format (OpenAI, DeepSeek and any
// compatible endpoint): POST of {"model", "messages"} with JSON Content-Type and Accept and,
// when a key is set, "Authorization: Bearer <key>"; the reply's choices[0].message.content.
// One object per call; not shared between threads.

#include <optional>
#include <string>
#include <vector>

#include "core/engines/HttpClient.h"

namespace pdft {

struct TChatMessage {
  std::string Role;  // "system", "user" or "assistant"
  std::string Content;
};

// The server answered, but not with a usable chat completion (status outside 2xx, a body
// that is not the expected JSON).
class EChatCompletion : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TChatCompletionClient {
public:
  // ABaseUrl: the API base ("https://api.openai.com/v1/"); requests go to it with one
  // trailing "/" removed, followed by "/chat/completions".
  TChatCompletionClient(std::string ABaseUrl, std::string AAccessToken);
  virtual ~TChatCompletionClient() = default;

  // The URL requests are posted to.
  virtual std::string EndpointUrl() const;

  // The first choice's content; std::nullopt when the reply's choices array is empty.
  // Throws EHttpError when no reply came, EChatCompletion for a bad status or reply (also
  // for an empty base URL).
  std::optional<std::string> CreateChatCompletion(const std::string& AModel, const std::vector<TChatMessage>& AMessages);

protected:
  std::string FBaseUrl;
  std::string FAccessToken;
};

// Configuration of the custom endpoint's client: the base URL is the full endpoint URL.
struct TCustomAIConfig {
  explicit TCustomAIConfig(std::string ABaseURL) : BaseURL(std::move(ABaseURL)) {}
  std::string BaseURL;
};

// The custom endpoint's client: posts to the configured URL itself.
class TCustomAIClient : public TChatCompletionClient {
public:
  TCustomAIClient(const TCustomAIConfig& AConfig, std::string AAccessToken)
      : TChatCompletionClient(AConfig.BaseURL, std::move(AAccessToken)) {}
  std::string EndpointUrl() const override { return FBaseUrl; }
};

}  // namespace pdft
