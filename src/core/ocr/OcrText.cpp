/*
 * Works on recognised lines and paragraphs without changing them: judges word spacing, picks font
 * sizes and joins words into text. All sizes come from the boxes and from the caller's measure
 * function, so no font is needed here.
 */
#include "core/ocr/OcrText.h"

#include <cmath>

namespace pdft {

bool IsSentence(const TTesseractTextLine& ALine) {
  const auto& words = ALine.Words();
  if (words.empty()) return false;
  float totalLen = 0, totalSpace = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    totalLen += static_cast<float>(words[i]->Text().size());
    if (i > 0)
      totalSpace += static_cast<float>(words[i]->BoundingRect().Left - words[i - 1]->BoundingRect().Right);
  }
  if (totalLen <= 0) return false;
  const float charW = static_cast<float>(ALine.BoundingRect().Width()) / totalLen;
  if (charW <= 0) return false;
  const float ratio = totalSpace / (static_cast<float>(words.size()) * charW);
  return !(ratio > 1.0f);
}

std::string GetLineText(const TTesseractTextLine& ALine) {
  std::string s;
  for (const auto& w : ALine.Words()) s += " " + w->Text();
  return s;
}

int BestFontSize(const TTesseractTextLine& ALine, const TOcrMeasure& AMeasure, int AMaxSize) {
  int size = static_cast<int>(std::nearbyint(static_cast<double>(ALine.BoundingRect().Height())));
  // Steps down one size at a time until no word is too wide; size 1 is accepted unmeasured.
  while (size > 1) {
    bool fits = true;
    for (const auto& w : ALine.Words()) {
      if (AMeasure(w->Text(), size) > w->BoundingRect().Width()) {
        fits = false;
        break;
      }
    }
    if (fits) break;
    --size;
  }
  return size > AMaxSize ? AMaxSize : size;
}

float ParagraphFontSize(const TTesseractParagraph& AParagraph, const TOcrMeasure& AMeasure, int AMaxSize) {
  const size_t lines = AParagraph.TextLines().size();
  // Four lines in a box 200 pixels high give 200 * 0.54 / 4 = 27. The cap applies to a single line
  // only.
  if (lines > 1)
    return static_cast<float>(AParagraph.BoundingRect().Height()) * 0.54f / static_cast<float>(lines);
  if (lines == 1) return static_cast<float>(BestFontSize(*AParagraph.TextLines().front(), AMeasure, AMaxSize));
  return 0;
}

std::string ParagraphText(const TTesseractParagraph& AParagraph) {
  std::string s;
  for (const auto& line : AParagraph.TextLines()) {
    // Starts anew on each line, so the first word of a line is never joined to the line before.
    const TTesseractWord* prev = nullptr;
    for (const auto& w : line->Words()) {
      // Skipping empty words also keeps back() and front() valid below.
      if (w->Text().empty()) continue;
      // Hangul comes back a syllable per word; syllables set close together are one word.
      const bool close = prev && static_cast<unsigned char>(prev->Text().back()) >= 0x80 &&
                         static_cast<unsigned char>(w->Text().front()) >= 0x80 &&
                         w->BoundingRect().Left - prev->BoundingRect().Right < 0.2 * line->BoundingRect().Height();
      if (!s.empty() && !close) s += ' ';
      s += w->Text();
      prev = w.get();
    }
  }
  return s;
}

}  // namespace pdft
