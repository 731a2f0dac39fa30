#pragma once
// The characters of a page by position: their boxes in device pixels, read once, and a grid
// over the boxes' upper-left corners, so that the first character of a block is found by
// reading only the characters near the block instead of the whole page from the start.

#include <vector>

#include "core/pdf/PdfTypes.h"

namespace pdft {

class TPageCharIndex {
public:
  TPageCharIndex() = default;
  // ARects[i]: the device box of character i of the page's text layer.
  explicit TPageCharIndex(std::vector<TPdfDeviceRect> ARects);

  int Count() const { return static_cast<int>(FRects.size()); }
  // The box of character AIndex; an empty rectangle outside 0 ... Count - 1.
  TPdfDeviceRect Rect(int AIndex) const;
  // The smallest index whose box's upper-left corner lies in ABox (left and top edges
  // inside, right and bottom edges outside); -1 when none does.
  int FirstIn(const TPdfDeviceRect& ABox) const;

private:
  std::vector<TPdfDeviceRect> FRects;
  long long FLeft = 0;
  long long FTop = 0;
  long long FCell = 1;
  long long FColumns = 0;
  long long FRows = 0;
  // The characters of cell c are FItems[FStarts[c] ... FStarts[c + 1] - 1], in index order.
  std::vector<int> FStarts;
  std::vector<int> FItems;
};

}  // namespace pdft
