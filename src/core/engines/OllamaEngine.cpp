// The Ollama engine: a local server's /api/chat without streaming.
#include <nlohmann/json.hpp>

#include "core/engines/ChatEngines.h"
#include "core/engines/ChatPrompts.h"
#include "core/engines/EngineErrors.h"
#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"

namespace pdft {

namespace {

// A failure found in a reply that was read (reported as "API 호출 오류: ...").
struct EOllamaReply : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failure to talk to the server or to read its reply as JSON ("HTTP 오류: ...").
struct EOllamaTransport : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The kind of exception thrown here picks the prefix of the final message in CallOllama:
// EOllamaTransport for a body that is not JSON, EOllamaReply for JSON without usable text.
// "message" is looked at before "error", so a reply that carries both is judged by its message
// alone.
std::string ReadContent(const std::string& ABody) {
  // This must come before parsing: an empty body is not valid JSON and would otherwise be reported
  // as a transport failure.
  if (engines::TrimControl(ABody).empty()) throw EOllamaReply("응답값이 없습니다.");
  nlohmann::json Json;
  try {
    Json = engines::ParseReplyJson(ABody);
  } catch (const nlohmann::json::exception&) {
    throw EOllamaTransport("응답을 JSON으로 읽을 수 없습니다.");
  }
  if (Json.is_null()) throw EOllamaReply("응답값이 없습니다.");
  if (Json.is_object() && Json.contains("message")) {
    const auto& Message = Json["message"];
    // An empty string counts as content and is returned as it is; a missing, null or non-string
    // content ends in the throw below.
    if (Message.is_object() && Message.contains("content") && Message["content"].is_string())
      return Message["content"].get<std::string>();
    throw EOllamaReply("응답에 content 필드가 없습니다.");
  }
  if (Json.is_object() && Json.contains("error")) {
    const auto& Error = Json["error"];
    // An error given as an object or number, not as text, is reported as "Unknown error".
    throw EOllamaReply("Ollama API 오류: " + (Error.is_string() ? Error.get<std::string>() : std::string("Unknown error")));
  }
  throw EOllamaReply("응답에 message 필드가 없습니다.");
}

}  // namespace

std::string CallOllama(const std::string& AURL, const std::string& APrompt, const std::string& AModel,
                       std::string& AErrorMessage) {
  // Cleared first, so after a successful call the message is empty whatever the caller passed in.
  AErrorMessage.clear();
  std::string Failure;
  try {
    nlohmann::ordered_json Message;
    Message["role"] = "user";
    Message["content"] = APrompt;
    nlohmann::ordered_json Body;
    Body["model"] = AModel;
    Body["messages"] = nlohmann::ordered_json::array({Message});
    // With streaming on, the server would send a sequence of JSON objects, while ReadContent
    // parses the body as one document.
    Body["stream"] = false;
    THttpResponse Reply;
    try {
      THttpClient Client;  // no connect time-out of its own; the stall bound still applies
      // The base URL may end in a slash or not. The replace handler makes dump put U+FFFD in place
      // of invalid UTF-8 in the prompt; the default handler would throw.
      Reply = Client.Post(engines::StripOneTrailingSlash(AURL) + "/api/chat", {{"Content-Type", "application/json"}},
                          Body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const EHttpError& E) {
      throw EOllamaTransport(E.what());
    }
    return ReadContent(Reply.Body);
  } catch (const EOllamaTransport& E) {
    // EOllamaTransport is caught ahead of std::exception, its base, or this hint to check the
    // server would never be shown.
    Failure = std::string("HTTP 오류: ") + E.what() + "\r\n" + "Ollama 서버가 실행 중인지 확인해주세요.";
  } catch (const std::exception& E) {
    Failure = std::string("API 호출 오류: ") + E.what();
  }
  // The caller gets the same text twice, in AErrorMessage and in the exception, so a failed call
  // never returns a string.
  AErrorMessage = Failure;
  throw ETranslationEngine(Failure);
}

std::string TranslateOllama(const std::string& AURL, const std::string& ASourceText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& AModel, std::string& AErrorMessage) {
  return CallOllama(AURL, SingleTextTranslationPrompt(ASourceLang, ATargetLang, ASourceText), AModel, AErrorMessage);
}

}  // namespace pdft
