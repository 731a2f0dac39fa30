#pragma once
// The Google web translation engine (no key): the text is cut into sentences, one per line,
// and sent as a GET to "<Google endpoint>translate_a/single". Every call makes its own HTTP
// client; safe on several threads at once.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// The server refused the request for rate reasons (status 429).
class ETooManyRequest : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// GET of AUrl (connect time-out 9000 ms, the engine's User-Agent); the body split into lines
// at CR LF, CR or LF. Only status 200 succeeds. Throws ETooManyRequest("429 Too Many
// Requests") for 429, std::runtime_error with the socket error's message when the server
// cannot be reached or heard, and std::runtime_error("번역 요청 중 에러가 발생했습니다.") for
// any other failure (another status, a malformed or oversized reply, a body that is not UTF-8).
std::vector<std::string> DownloadText(const std::string& AUrl);

// The request URL for a text (query keys client, dt, sl, tl, q in this order).
std::string GoogleTranslateUrl(const std::string& ABaseUrl, const std::string& AText, const std::string& ASourceLang,
                               const std::string& ATargetLang);

// Encoding of the q value: ASCII letters, digits and !$'()*-.@_ stay, a blank becomes "+",
// every other byte "%XX".
std::string GoogleEncode(const std::string& AText);

// Reads the translated sentences out of the service's reply (the first string of each
// sentence array), JSON escapes decoded. Never throws.
std::string ParseGoogleReply(const std::string& AReply);

// One request. Clears both out-parameters; returns true with ATranslatedText set when a
// reply was read; a reply with no translated sentence for a text with words fails with
// "응답에 번역문이 없습니다.". "missing language parameter" for an empty language (no request); false
// without a message for an empty text. Never throws.
bool AskGoogleTranslate(const std::string& AOriginalText, const std::string& ASourceLang,
                        const std::string& ATargetLang, std::string& ATranslatedText, std::string& AErrorMessage,
                        const TEngineEndpoints& AEndpoints = {});

// Sentence-splits AText, asks the service and returns the translation ("" on failure, with
// AErrorMessage set). Writes one debug log line per call. Never throws for a service failure.
std::string GoogleTranslate(const std::string& AText, const std::string& ASourceLang, const std::string& ATargetLang,
                            std::string& AErrorMessage, const TEngineEndpoints& AEndpoints = {});

}  // namespace pdft
