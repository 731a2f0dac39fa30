#pragma once
// The records that carry an engine profile and a language pair from the settings to
// the engines, and the table of the 19 offered languages. Plain values: copy freely,
// share between threads.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace pdft {

class TRequestGate;

// Stored as a 32-bit value; the ordinal is the position in the toolbar's engine list.
enum class TTranslationEngine : int32_t {
  teGoogle = 0,
  teDeepL = 1,
  teOpenAI = 2,
  teGemini = 3,
  teClaude = 4,
  teOllama = 5,
  teDeepseek = 6,
  teCustom = 7,
};

struct TEngineInfo {
  std::string Server;  // Ollama base URL, custom endpoint URL or the default engine's server
  std::string APIKey;  // secret: never log or show it
  std::string Model;
  bool Glossary = false;
  bool DeepLPro = false;
  TTranslationEngine Engine = TTranslationEngine::teGoogle;
};

struct TLanguagePair {
  std::string Source;
  std::string Target;
};

// How a request that failed for a passing reason is tried again. A negative value takes
// the process-wide default (2 retries, waits of at most 60 s; see RequestContext.h).
struct TRetryPolicy {
  int Retries = -1;      // further tries after the first; 0 turns retrying off
  int WaitLimitMs = -1;  // the longest wait between two tries
};

// Base URLs of the hosted services (section "Endpoints" of Config.ini), so that tests and
// proxies can point the engines elsewhere. Ollama and the custom endpoint are not here:
// their URLs are part of the engine profile.
struct TEngineEndpoints {
  std::string Google = "https://translate.googleapis.com/";
  std::string DeepLPro = "https://api.deepl.com/";
  std::string DeepLFree = "https://api-free.deepl.com/";
  std::string OpenAI = "https://api.openai.com/v1/";
  std::string DeepSeek = "https://api.deepseek.com/v1/";
  std::string Gemini = "https://generativelanguage.googleapis.com/";
  std::string Anthropic = "https://api.anthropic.com/v1/messages";
  // How the services are asked again after a refusal ("Tranlation"/"Retries"); travels
  // with the hosts so that every caller that reaches an engine carries it.
  TRetryPolicy Retry;
  // Whether replies are taken from and kept in the translation cache ("Tranlation"/"Cache").
  bool Cache = true;
  // The size the cache may reach, in MB ("Tranlation"/"CacheSizeMB").
  int CacheSizeMB = 256;
  // Blocks of one page whose requests may be in flight at once when an engine is asked
  // block by block (a document run sets its page count; 1 asks one block after another).
  int BlockRequests = 1;
  // The bound a document run puts on all its engine requests in flight at once (see
  // RequestGate.h); none when null.
  std::shared_ptr<TRequestGate> Gate;
};

struct TTranslationOption {
  TEngineInfo EngineInfo;
  TLanguagePair LanguagePair;
  TEngineEndpoints Endpoints;  // where the hosted services are reached
};

struct TTranslationLanguage {
  const char* Name;     // Korean name shown in the lists
  const char* Google;   // language code
  const char* English;  // English name
};

inline constexpr std::array<TTranslationLanguage, 19> Languages{{
    {"한국어", "ko", "Korean"},
    {"영어", "en", "English"},
    {"일본어", "ja", "Japan"},
    {"중국어", "zh", "Chinese"},
    {"베트남어", "vi", "Vietnamese"},
    {"인도네시아어", "id", "Indonesian"},
    {"아랍어", "ar", "Arabic"},
    {"뱅갈어", "bn", "Bengali"},
    {"독일어", "de", "German"},
    {"스페인어", "es", "Spanish"},
    {"프랑스어", "fr", "French"},
    {"힌디어", "hi", "Hindi"},
    {"이탈리아어", "it", "Italian"},
    {"말레이시아어", "ms", "Malay"},
    {"네덜란드어", "nl", "Dutch"},
    {"포르투갈어", "pt", "Portuguese"},
    {"러시아어", "ru", "Russian"},
    {"태국어", "th", "Thai"},
    {"터키어", "tr", "Turkish"},
}};

}  // namespace pdft
