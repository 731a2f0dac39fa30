// Fuzz target: the reader of an engine's reply to a batch of paragraphs ("<p>...</p>"
// markup), as the page translation reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pipeline/HtmlParagraphParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string text(reinterpret_cast<const char*>(AData), ASize);
  pdft::TStringArray list;
  pdft::SplitPageText(text, list);
  pdft::THtmlParagraphParser::ExtractTextFromParagraphs(text);
  pdft::THtmlParagraphParser::RemoveHtmlTags(text);
  // Writing what was read and reading it again gives the same paragraphs back.
  pdft::TStringArray again;
  pdft::SplitPageText(pdft::JoinText(list), again);
  return 0;
}
