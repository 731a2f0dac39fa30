#pragma once
// The translation prompts of the chat-model engines. The text is appended, never formatted,
// so a "%" in it reaches the model as written. Never throw.

#include <string>

namespace pdft {

// Korean system prompt for the paragraph batch markup, with the target language name.
std::string BatchTranslationPrompt(const std::string& ATargetLang);
// English prompt for one text: the instruction, CR LF, then "Text to translate: " and the
// text in double quotes.
std::string SingleTextTranslationPrompt(const std::string& ASourceLang, const std::string& ATargetLang,
                                        const std::string& AText);
// DeepSeek's short English system prompt, ending in a blank and two CRs.
std::string DeepseekTranslationPrompt(const std::string& ASourceLang, const std::string& ATargetLang);

}  // namespace pdft
