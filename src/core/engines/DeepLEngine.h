#pragma once
// The DeepL engine: a form POST to "<DeepL Pro or Free endpoint>v2/translate" with the key in
// the Authorization header. Every call makes its own HTTP client; safe on several threads.

#include <string>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// Returns the translation, "" on failure with AErrorMessage set (the reason phrase for a
// status other than 200; "서버로부터 번역 결과를 받아오는 데 실패했습니다." + CR + the cause when
// the server cannot be reached or the reply lacks the translation). A blank text makes no
// request. APro selects the Pro endpoint. Never throws.
std::string TranslateDeepL(const std::string& AText, const std::string& AAPIKey, const std::string& ASourceLang,
                           const std::string& ATargetLang, std::string& AErrorMessage, bool APro,
                           const TEngineEndpoints& AEndpoints = {});

}  // namespace pdft
