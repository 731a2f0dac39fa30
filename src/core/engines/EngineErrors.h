#pragma once
// Exceptions of the translation engines.

#include <stdexcept>
#include <string>

namespace pdft {

// A required engine setting is empty (no key, no model, no server URL). Carries the Korean
// message the user sees; raised by the dispatch before any request is made.
class EEngineSetting : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An engine failure that its function reports by raising (Ollama always, Gemini for a reply
// that is not a JSON object). The message is also left in the call's error message.
class ETranslationEngine : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace pdft
