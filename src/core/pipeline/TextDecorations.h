#pragma once
// Lines drawn as part of the text they run under. An underline (a link's, an underlined
// word) belongs to words that the translated page writes elsewhere in their block, so it
// cannot stay where the source had it.

#include <memory>
#include <vector>

#include "core/pdf/PdfPage.h"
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

}  // namespace pdft
