#pragma once
// Cuts a text into sentences for the Google engine (one sentence per request line) and for
// the text tab, which breaks translated text into short lines. Works on UTF-8 bytes: no byte
// of a multi-byte sequence equals a delimiter, so such sequences pass through whole.
// A plain value object; one per text. Never throws.

#include <string>
#include <vector>

namespace pdft {

class TSentenceParser {
public:
  explicit TSentenceParser(std::string AText) : FText(std::move(AText)) {}

  // Length in bytes above which a sentence is cut at the next blank (255 by default).
  int MaxLen() const { return FMaxLen; }
  void SetMaxLen(int AMaxLen) { FMaxLen = AMaxLen; }

  // Splits the text into Lines() (replacing an earlier result): after "!", "?" and a "."
  // not followed by an ASCII letter or digit, and at the first blank once a sentence is
  // longer than MaxLen; never inside a "..." span or a (...) span (an unclosed one runs to
  // the end of the text). The last sentence is the rest of the text, empty when the text
  // ends with a terminator. Sentences are trimmed of blanks and control characters.
  void Parse();

  // The sentences, each followed by CR LF.
  std::string GetAsText() const;
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  int FMaxLen = 255;
  std::string FText;
  std::vector<std::string> FLines;
};

}  // namespace pdft
