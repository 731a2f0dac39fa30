#pragma once
// The text layer of one page, built from MuPDF's structured text: a flat array of
// characters in reading order with the blanks, line breaks and hyphen marks the rest of
// the system expects (see PdfPage.h). Boxes are in page user space (y up). Built by the
// page on first use; immutable afterwards. Internal to src/core/pdf.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/common/Utf8.h"
#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

struct TPdfTextChar {
  uint32_t Code = 0;
  bool Generated = false;  // a blank, CR or LF the layer added
  float FontSize = 0;
  int Line = -1;  // running number of the line the character belongs to
  TPdfRect Box;   // Top > Bottom
  TPdfPoint Origin;
};

class TPdfTextLayer {
public:
  // AToUser maps MuPDF's page space to user space (6 floats of an fz_matrix). Does not
  // call MuPDF beyond reading the structure; does not throw except std::bad_alloc.
  TPdfTextLayer(fz_stext_page* APage, const float AToUser[6]);

  // Moves the origin of each character found at AMoves[k].first (user space, within 0.01)
  // to AMoves[k].second: a character placed on its line only while the layer was built
  // gets back the origin its glyph is drawn from.
  void MoveOrigins(const std::vector<std::pair<TPdfPoint, TPdfPoint>>& AMoves);

  int Count() const { return static_cast<int>(FChars.size()); }
  const TPdfTextChar& Char(int AIndex) const { return FChars[AIndex]; }
  const std::vector<TPdfTextChar>& Chars() const { return FChars; }

  std::string Text(int AIndex, int ACount) const;
  int CharIndexAt(double AX, double AY, double ATolX, double ATolY) const;
  std::string BoundedText(double ALeft, double ATop, double ARight, double ABottom) const;
  // The texts of regions that share no character: each region is a list of rectangles
  // (its lines), and a character belongs to the first region with a rectangle holding the
  // centre of its box. Blanks and line breaks as in BoundedText.
  // With ARaisedDigits, a raised number of up to three digits set smaller than the text
  // beside it (a note mark, "language.¹ We") is read in superscript digits.
  std::vector<std::string> RegionTexts(const std::vector<TPdfRectArray>& ARegions, bool ARaisedDigits = false) const;
  // Per character: whether it is a digit of such a raised number.
  std::vector<bool> RaisedDigits() const;
  TPdfRectArray Rects(int AIndex, int ACount) const;
  // Next match at or after AFrom (forward) or ending at or before AFrom (backward);
  // answers the start and sets ALength, or -1.
  int Find(const std::u32string& APattern, bool AMatchCase, bool AWholeWord, int AFrom, bool ABackward,
           int& ALength) const;
  // URLs found in the text: (start, count, url).
  struct TWebLinkRange {
    int Start;
    int Count;
    std::string Url;
  };
  std::vector<TWebLinkRange> FindWebLinks() const;

private:
  std::vector<TPdfTextChar> FChars;
};

// UTF-8 <-> code points (invalid bytes become U+FFFD).
std::u32string Utf8ToU32(const std::string& AText);

}  // namespace pdft
