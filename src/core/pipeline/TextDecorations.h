#pragma once
// Lines drawn as part of the text they run under. An underline (a link's, an underlined
// word) belongs to words that the translated page writes elsewhere in their block, so it
// cannot stay where the source had it.

#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfTypes.h"
#include "core/pipeline/PagePointGrid.h"

namespace pdft {

class TUnderlinedText {
public:
  // ARewritten: page rectangles of the blocks written again (kept by reference). The page's
  // characters are read at the first question only.
  TUnderlinedText(TPdfPage* APage, const std::vector<TPdfRect>& ARewritten) : FPage(APage), FRewritten(ARewritten) {}

  // Whether a path with bounds APath (page points, Top > Bottom) underlines words of a
  // rewritten block: a thin horizontal line just below the baseline of at least three
  // characters, letters among them, whose boxes span most of its length, the line not
  // much longer than they are.
  bool IsUnderline(const TPdfRect& APath);

private:
  struct TChar {
    TPdfRect Box;
    double Baseline = 0;
    double Size = 0;
    bool Letter = false;
  };
  void Index();

  TPdfPage* FPage;
  const std::vector<TPdfRect>& FRewritten;
  bool FIndexed = false;
  std::vector<TChar> FChars;
  std::unique_ptr<TPagePointGrid> FGrid;  // the characters' box centres
};

// A word of a block set in another colour than the block, and that colour.
struct TColouredWord {
  std::string Word;
  TFontInfo Colour;  // only the fill and stroke colours count
};

// Where a translated line holds such a word: bytes [Start, End) and the word's index.
struct TColouredSpan {
  size_t Start = 0, End = 0;
  size_t Word = 0;
};

// The colours of a page's text objects. A block is written in the colour of most of its
// text; the words in other colours are translated with the rest and cannot be found again,
// except those the translation keeps as they are (figures, references, names, code): a
// word found as often in the translation as in the source block, and every time in the
// source in one colour, keeps that colour.
class TPageTextColours {
public:
  // AObjects: the page's objects (text objects are read).
  explicit TPageTextColours(const std::vector<TPdfPageObjectHandle>& AObjects);

  // The words of the text objects whose centres lie inside ARect (page points) and whose
  // colour is not ABlock's that keep their colour in ATranslation of ASource.
  std::vector<TColouredWord> KeptWords(const TPdfRect& ARect, const TFontInfo& ABlock, const std::string& ASource,
                                       const std::string& ATranslation) const;

private:
  std::vector<TPdfPageObjectHandle> FRuns;  // the text objects, when in more than one colour
  std::unique_ptr<TPagePointGrid> FGrid;  // centres of FRuns; none when the page's text has one colour
};

// The places of the words in ALine (whole words only), in order, none overlapping.
std::vector<TColouredSpan> ColouredSpans(const std::string& ALine, const std::vector<TColouredWord>& AWords);

}  // namespace pdft
