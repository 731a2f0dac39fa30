/*
 * Turns one text and its option into a translation, from the cache when possible and otherwise
 * from the engine chosen in the option. TranslateText returns blank text at once, then checks the
 * settings, looks in the cache, and calls Dispatch on a miss; with the cache off it goes straight
 * to Dispatch, which makes the same checks itself. A missing setting is thrown, while a failure
 * reported by an engine travels in AErrorMessage and keeps the reply out of the cache. The two
 * engine classes differ in what they do with that message: one drops it, the other throws it.
 */
#include "core/engines/TranslationEngine.h"

#include <algorithm>
#include <cstdint>

#include "core/engines/ChatEngines.h"
#include "core/engines/DeepLEngine.h"
#include "core/engines/EngineUtils.h"
#include "core/engines/GoogleEngine.h"
#include "core/engines/RequestContext.h"
#include "core/engines/RequestGate.h"
#include "core/engines/TranslationCache.h"
#include "core/settings/EngineProfile.h"

namespace pdft {

namespace {

// Used by both CheckSettings and Dispatch, so the user reads the same message with the cache on or
// off.
const char* const NeedKey = "환경 설정에서 API 키를 먼저 설정해 주세요.";
const char* const NeedModel = "환경 설정에서 번역 모델을 먼저 설정해 주세요.";
const char* const NeedOllamaUrl = "환경 설정에서 Ollama URL를 먼저 설정해 주세요.";
const char* const NeedServerUrl = "환경 설정에서 서버 URL를 먼저 설정해 주세요.";

void Require(const std::string& AValue, const char* AMessage) {
  if (AValue.empty()) throw EEngineSetting(AMessage);
}

// What besides the text decides the reply: the engine, the model it is asked for (chat
// engines only), the address the request goes to and the language pair.
TCacheKey CacheKeyOf(const TTranslationOption& AOption) {
  const TEngineInfo& E = AOption.EngineInfo;
  const TEngineEndpoints& H = AOption.Endpoints;
  TCacheKey key;
  key.Engine = std::string(EngineName(E.Engine));
  // The API key is not part of the cache key, so entries stay valid when the user changes it.
  key.Source = AOption.LanguagePair.Source;
  key.Target = AOption.LanguagePair.Target;
  switch (E.Engine) {
    case TTranslationEngine::teGoogle: key.Host = H.Google; break;
    case TTranslationEngine::teDeepL: key.Host = E.DeepLPro ? H.DeepLPro : H.DeepLFree; break;
    case TTranslationEngine::teOpenAI: key.Host = H.OpenAI; break;
    case TTranslationEngine::teGemini: key.Host = H.Gemini; break;
    case TTranslationEngine::teClaude: key.Host = H.Anthropic; break;
    case TTranslationEngine::teDeepseek: key.Host = H.DeepSeek; break;
    case TTranslationEngine::teOllama:
    case TTranslationEngine::teCustom: key.Host = E.Server; break;
  }
  // For Google and DeepL the model stays empty, so a leftover model name in the profile does not
  // split their entries.
  if (E.Engine != TTranslationEngine::teGoogle && E.Engine != TTranslationEngine::teDeepL) key.Model = E.Model;
  return key;
}

// The settings the engine needs before a request may go out (the same checks, in the same
// order, as the dispatch makes).
void CheckSettings(const TEngineInfo& E) {
  switch (E.Engine) {
    case TTranslationEngine::teGoogle: break;
    case TTranslationEngine::teOpenAI:
      // The order decides the message: with both key and model empty, the user is told about the
      // key.
      Require(E.APIKey, NeedKey);
      Require(E.Model, NeedModel);
      break;
    case TTranslationEngine::teDeepL:
    case TTranslationEngine::teGemini:
    case TTranslationEngine::teClaude:
    case TTranslationEngine::teDeepseek: Require(E.APIKey, NeedKey); break;
    case TTranslationEngine::teOllama: Require(E.Server, NeedOllamaUrl); break;
    case TTranslationEngine::teCustom: Require(E.Server, NeedServerUrl); break;
  }
}

// Declared early because TranslateText calls it; the definition is in the second unnamed namespace
// below, which is the same namespace within this source.
std::string Dispatch(const TTranslationOption& AOption, const std::string& AText, std::string& AErrorMessage);

}  // namespace

std::string TranslateText(const TTranslationOption& AOption, const std::string& AText, std::string& AErrorMessage) {
  // Only blanks and control characters: nothing to translate.
  if (std::all_of(AText.begin(), AText.end(), [](char C) { return static_cast<unsigned char>(C) <= 0x20; })) return AText;
  // The test before storing relies on this: an old message left by the caller would keep a good
  // reply out of the cache.
  AErrorMessage.clear();
  if (!AOption.Endpoints.Cache || !TranslationCacheAllowed()) return Dispatch(AOption, AText, AErrorMessage);
  // A missing setting is said even when a reply is at hand.
  CheckSettings(AOption.EngineInfo);
  const TCacheKey key = CacheKeyOf(AOption);
  TTranslationCache& cache = TTranslationCache::Instance();
  // A hit returns before Dispatch, so it takes no request slot and sends nothing.
  if (std::optional<std::string> hit = cache.Find(key, AText)) {
    if (TRequestStats* stats = CurrentRequestStats()) ++stats->CacheHits;
    return *hit;
  }
  // The cache lock is not held during the request. Two threads missing the same text may both send
  // it, and the later Store replaces the earlier row.
  std::string result = Dispatch(AOption, AText, AErrorMessage);
  // Only a reply without a failure is kept.
  if (AErrorMessage.empty() && !engines::TrimControl(result).empty()) {
    // The limit is set first so that Store trims against the current value. Zero or a negative
    // setting becomes 1 MB, and the cast comes before the multiplication so that 4096 MB gives
    // 4294967296 instead of overflowing an int.
    cache.SetSizeLimit(static_cast<int64_t>(std::max(1, AOption.Endpoints.CacheSizeMB)) * 1024 * 1024);
    cache.Store(key, AText, result);
  }
  return result;
}

namespace {

std::string Dispatch(const TTranslationOption& AOption, const std::string& AText, std::string& AErrorMessage) {
  const TEngineInfo& E = AOption.EngineInfo;
  const std::string& Source = AOption.LanguagePair.Source;
  const std::string& Target = AOption.LanguagePair.Target;
  const TEngineEndpoints& Hosts = AOption.Endpoints;
  // The option's retry policy for every request of this call, within the run's bound.
  TRequestScope Scope(&Hosts.Retry, nullptr, nullptr);
  // Scope and Slot live until the function returns or throws, so the whole engine call runs inside
  // them.
  TRequestSlot Slot(Hosts.Gate.get());
  // The engine functions take their arguments in different orders, for example text before key for
  // OpenAI but key before text for Gemini. These are all strings, so the compiler does not notice
  // a swap.
  switch (E.Engine) {
    case TTranslationEngine::teGoogle:
      return GoogleTranslate(AText, Source, Target, AErrorMessage, Hosts);
    case TTranslationEngine::teDeepL:
      Require(E.APIKey, NeedKey);
      return TranslateDeepL(AText, E.APIKey, Source, Target, AErrorMessage, E.DeepLPro, Hosts);
    case TTranslationEngine::teOpenAI:
      Require(E.APIKey, NeedKey);
      Require(E.Model, NeedModel);
      return TranslateOpenAI(AText, E.APIKey, E.Model, Source, Target, AErrorMessage, Hosts);
    case TTranslationEngine::teGemini:
      Require(E.APIKey, NeedKey);
      return TranslateGemini(E.APIKey, AText, Source, Target, E.Model, AErrorMessage, Hosts);
    case TTranslationEngine::teClaude:
      Require(E.APIKey, NeedKey);
      return TranslateClaude(E.APIKey, AText, Source, Target, E.Model, AErrorMessage, Hosts);
    case TTranslationEngine::teOllama:
      Require(E.Server, NeedOllamaUrl);
      return TranslateOllama(E.Server, AText, Source, Target, E.Model, AErrorMessage);
    case TTranslationEngine::teDeepseek:
      Require(E.APIKey, NeedKey);
      return TranslateDeepseek(AText, E.APIKey, E.Model, Source, Target, AErrorMessage, Hosts);
    case TTranslationEngine::teCustom:
      Require(E.Server, NeedServerUrl);
      // The key and model are passed without a check, so a custom server may be used with both
      // empty.
      return TranslateCustomAPI(E.Server, E.APIKey, AText, E.Model, Source, Target, AErrorMessage);
  }
  // A value outside the enumeration: nothing to call, the text stays as it is.
  return AText;
}

}  // namespace

std::string TPageTranslationEngine::Translate(const std::string& ASourceText, TTranslationOption AOption) {
  // Copied field by field: a field added to the profile or the option reaches the pool's engine
  // only when it is added here too. TReportingTranslationEngine passes its option on whole.
  TTranslationOption Own;
  Own.EngineInfo.Engine = AOption.EngineInfo.Engine;
  Own.EngineInfo.Server = AOption.EngineInfo.Server;
  Own.EngineInfo.APIKey = AOption.EngineInfo.APIKey;
  Own.EngineInfo.Model = AOption.EngineInfo.Model;
  Own.EngineInfo.Glossary = AOption.EngineInfo.Glossary;
  Own.EngineInfo.DeepLPro = AOption.EngineInfo.DeepLPro;
  Own.LanguagePair = AOption.LanguagePair;
  Own.Endpoints = AOption.Endpoints;
  std::string ErrorMessage;  // discarded: the pool sees only the result or an exception
  return TranslateText(Own, ASourceText, ErrorMessage);
}

ITranslationEnginePtr CreateTranslationEngine() { return std::make_shared<TPageTranslationEngine>(); }

std::string TReportingTranslationEngine::Translate(const std::string& ASourceText, TTranslationOption AOption) {
  std::string ErrorMessage;
  std::string Result = TranslateText(AOption, ASourceText, ErrorMessage);
  // Decided by the message, not the result, since a failed call may still return text. A missing
  // setting has already left TranslateText as its own exception.
  if (!ErrorMessage.empty()) throw ETranslationEngine(ErrorMessage);
  return Result;
}

ITranslationEnginePtr CreateReportingTranslationEngine() { return std::make_shared<TReportingTranslationEngine>(); }

}  // namespace pdft
