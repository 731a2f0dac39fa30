#pragma once
// The one entry point of every translation, and the engine interface the worker pool
// obtains per thread. Engines share no state: every call builds its own HTTP client,
// so these functions may run on several threads at once.

#include <memory>
#include <string>

#include "core/engines/EngineErrors.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

// The engine dispatch: translates AText with the engine, key, model, server and
// languages of AOption. Returns AText unchanged (no request, AErrorMessage untouched)
// when AText is blank. Otherwise clears AErrorMessage, checks the engine's required
// settings (throws EEngineSetting, a std::runtime_error, with the Korean settings message
// when one is empty) and calls the engine; a service failure leaves the engine's message in
// AErrorMessage and returns the engine's failure result. The Ollama engine also throws.
// Every request of the call follows the retry policy of AOption.Endpoints.Retry (see
// HttpClient.h): refusals for a passing reason are tried again before a failure is given.
std::string TranslateText(const TTranslationOption& AOption, const std::string& AText, std::string& AErrorMessage);

// One translation per call; the worker pool keeps one instance per thread.
class ITranslationEngine {
public:
  virtual ~ITranslationEngine() = default;
  // Throws what the dispatch throws (a missing setting, an Ollama failure); other
  // failures come back as the engine's failure result, the message discarded.
  virtual std::string Translate(const std::string& ASourceText, TTranslationOption AOption) = 0;
};
using ITranslationEnginePtr = std::shared_ptr<ITranslationEngine>;

// The engine of the worker pool: every Translate runs the dispatch on a fresh copy of the
// option's profile and languages; holds no state, so one object per thread is enough.
class TPageTranslationEngine : public ITranslationEngine {
public:
  std::string Translate(const std::string& ASourceText, TTranslationOption AOption) override;
};

// A new engine object (TPageTranslationEngine).
ITranslationEnginePtr CreateTranslationEngine();

// As TPageTranslationEngine, but a failure the engine reports is not dropped: Translate
// throws ETranslationEngine with the engine's message, so the worker pool gives a failed
// result instead of an empty or untranslated text that reads as a success.
class TReportingTranslationEngine : public ITranslationEngine {
public:
  std::string Translate(const std::string& ASourceText, TTranslationOption AOption) override;
};
ITranslationEnginePtr CreateReportingTranslationEngine();

}  // namespace pdft
