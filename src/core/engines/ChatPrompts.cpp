/*
 * Builds the instruction strings for the chat models by plain concatenation, so a language name
 * goes in exactly as the caller spells it. The batch prompt names only the target language and
 * expects the caller to append the paragraphs; the single-text prompt already ends with the text
 * itself.
 */
#include "core/engines/ChatPrompts.h"

namespace pdft {

std::string BatchTranslationPrompt(const std::string& ATargetLang) {
  return "너는 전문 번역기야. 입력되는 HTML <p> 태그 내부의 텍스트만 자연스러운 " + ATargetLang +
         " 언어로 번역해 줘. 주의: <p id=\"...\"> 태그의 구조와 id 숫자는 절대로 변경하거나 누락해서는 안 돼. "
         "오직 태그 안의 텍스트만 번역하고, 부연 설명 없이 HTML 결과만 반환해.";
}

std::string SingleTextTranslationPrompt(const std::string& ASourceLang, const std::string& ATargetLang,
                                        const std::string& AText) {
  return "Translate the following text from " + ASourceLang + " to " + ATargetLang +
         ". Only provide the translation without any additional explanation or commentary.\r\n"
         "Text to translate: \"" +
         AText + "\"";
}

std::string DeepseekTranslationPrompt(const std::string& ASourceLang, const std::string& ATargetLang) {
  return "Translate the following " + ASourceLang + " text into " + ATargetLang + ". \r\r";
}

}  // namespace pdft
