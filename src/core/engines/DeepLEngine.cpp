/*
 * Sends one text to DeepL as a form POST and turns every outcome into a return value plus an error
 * message. The inner handlers deal with an unreachable server and with JSON that lacks the
 * translation, putting the general failure text before the cause. Whatever else is thrown, such as
 * a reply that is not JSON, falls to the outer handler, which passes on the bare message.
 * ReadTranslation picks the path by the exception type it throws.
 */
#include "core/engines/DeepLEngine.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"

namespace pdft {

namespace {

const char* const ReceiveFailed = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";

// A reply that parsed as JSON but does not hold the translation where it should.
struct EDeepLReply : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadTranslation(const std::string& ABody) {
  nlohmann::json Reply;
  try {
    Reply = engines::ParseReplyJson(ABody);
  } catch (const nlohmann::json::exception&) {
    // Not an EDeepLReply on purpose of routing: this type skips the inner handler, so the message
    // arrives without the ReceiveFailed prefix.
    throw std::runtime_error("DeepL 응답을 읽을 수 없습니다 (올바른 JSON이 아닙니다).");
  }
  // The tests run from the outside in, since contains and the type test are needed before an
  // element may be read.
  if (!Reply.is_object() || !Reply.contains("translations") || !Reply["translations"].is_array())
    throw EDeepLReply("응답에 translations 항목이 없습니다.");
  const auto& List = Reply["translations"];
  if (List.empty() || !List[0].is_object()) throw EDeepLReply("응답의 translations 항목이 비어 있습니다.");
  if (!List[0].contains("text") || !List[0]["text"].is_string()) throw EDeepLReply("응답에 text 항목이 없습니다.");
  return List[0]["text"].get<std::string>();
}

}  // namespace

std::string TranslateDeepL(const std::string& AText, const std::string& AAPIKey, const std::string& ASourceLang,
                           const std::string& ATargetLang, std::string& AErrorMessage, bool APro,
                           const TEngineEndpoints& AEndpoints) {
  // Returns before the clear, so for a blank text AErrorMessage keeps whatever the caller had in
  // it.
  if (engines::TrimControl(AText).empty()) return {};
  AErrorMessage.clear();
  std::string Url = engines::JoinUrl(APro ? AEndpoints.DeepLPro : AEndpoints.DeepLFree, "v2/translate");
  // Each value is form-encoded, so an "&" or "=" inside the text cannot begin another field.
  std::string Body = "text=" + FormUrlEncode(AText) + "&source_lang=" + FormUrlEncode(ASourceLang) +
                     "&target_lang=" + FormUrlEncode(ATargetLang) + "&split_sentences=1";
  try {
    THttpClient Client;
    Client.SetConnectTimeout(std::chrono::milliseconds(9000));
    THttpResponse Reply;
    try {
      Reply = Client.Post(Url,
                          {{"Content-Type", "application/x-www-form-urlencoded"},
                           {"Authorization", "DeepL-Auth-Key " + AAPIKey}},
                          Body);
    } catch (const EHttpError& E) {
      if (E.IsSocketError()) {
        AErrorMessage = std::string(ReceiveFailed) + "\r" + E.what();
        return {};
      }
      // Goes on to the outer catch, which reports E.what() alone.
      throw;
    }
    if (Reply.StatusCode != 200) {
      // HTTP/2 status lines carry no phrase; an unknown code still must not read as success.
      AErrorMessage = Reply.ReasonPhrase.empty() ? "HTTP " + std::to_string(Reply.StatusCode) : Reply.ReasonPhrase;
      return {};
    }
    try {
      return ReadTranslation(Reply.Body);
    } catch (const EDeepLReply& E) {
      AErrorMessage = std::string(ReceiveFailed) + "\r" + E.what();
      return {};
    }
  } catch (const std::exception& E) {
    AErrorMessage = E.what();
    return {};
  }
}

}  // namespace pdft
