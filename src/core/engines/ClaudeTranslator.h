#pragma once
// The Claude engine's translator object: one per call, holding the key and the messages URL.
// Not shared between threads.

#include <string>
#include <vector>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// Plain POST of AData to AURL with "Name: value" header lines (each split at its first
// colon), connect time-out 9000 ms; returns the body of a reply of any status. Throws
// std::runtime_error("HTTP 요청 실패: ...") when no reply came.
std::string SendHTTPRequest(const std::string& AURL, const std::string& AData, const std::vector<std::string>& AHeaders);

class TClaudeTranslator {
public:
  // ABaseURL: the full messages URL ("https://api.anthropic.com/v1/messages").
  TClaudeTranslator(std::string AAPIKey, std::string ABaseURL = TEngineEndpoints().Anthropic);

  // The batch prompt with ATargetLang, CR LF, then AText.
  std::string CreateTranslationPrompt(const std::string& AText, const std::string& ASourceLang,
                                      const std::string& ATargetLang) const;
  // "" for a blank text, else Call of the translation prompt. Throws as Call does.
  std::string TranslateText(const std::string& AText, const std::string& ASourceLang, const std::string& ATargetLang,
                            const std::string& AModel);
  // One request; "" for a blank prompt. Throws std::runtime_error for a failed request
  // ("HTTP 요청 실패: ..."), an error reply ("Claude API Error: ...") or an unreadable reply.
  std::string Call(const std::string& APrompt, const std::string& AModel);

private:
  std::string FAPIKey;
  std::string FBaseURL;
};

}  // namespace pdft
