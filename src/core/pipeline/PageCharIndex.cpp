/*
 * Finds the lowest-numbered character whose upper-left corner lies in a box without scanning the
 * whole page. The constructor sorts the corners into a uniform grid by counting, leaving one
 * offset table and one flat list of indexes. A query turns its box into a range of cells, clips it
 * to the grid and tests only the characters listed there.
 */
#include "core/pipeline/PageCharIndex.h"

#include <algorithm>
#include <climits>

namespace pdft {

namespace {

// Cell edge in pixels: about a line of body text at the view's resolution.
constexpr long long BaseCell = 24;

// Rounds towards minus infinity for a positive B: -1 / 24 gives -1, not 0, so a box wholly left of
// or above the grid yields an empty range.
long long FloorDiv(long long A, long long B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

}  // namespace

TPageCharIndex::TPageCharIndex(std::vector<TPdfDeviceRect> ARects) : FRects(std::move(ARects)) {
  if (FRects.empty()) return;
  long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
  for (const TPdfDeviceRect& r : FRects) {
    minX = std::min<long long>(minX, r.Left);
    maxX = std::max<long long>(maxX, r.Left);
    minY = std::min<long long>(minY, r.Top);
    maxY = std::max<long long>(maxY, r.Top);
  }
  FLeft = minX;
  FTop = minY;
  // Characters far off the page (a damaged file) make the cells larger, never the grid:
  // it holds at most about four cells per character.
  const long long limit = 4 * static_cast<long long>(FRects.size()) + 64;
  FCell = BaseCell;
  for (;;) {
    FColumns = (maxX - minX) / FCell + 1;
    FRows = (maxY - minY) / FCell + 1;
    // Dividing the limit avoids multiplying two huge counts; a single cell passes, so the doubling
    // ends.
    if (FColumns <= limit / FRows) break;
    FCell *= 2;
  }
  const long long cells = FColumns * FRows;
  FStarts.assign(static_cast<size_t>(cells + 1), 0);
  std::vector<int> cellOf(FRects.size());
  for (size_t i = 0; i < FRects.size(); ++i) {
    const long long c = (FRects[i].Top - FTop) / FCell * FColumns + (FRects[i].Left - FLeft) / FCell;
    cellOf[i] = static_cast<int>(c);
    ++FStarts[static_cast<size_t>(c) + 1];
  }
  // Counts sit one slot up, so summing turns them into starts: 2, 0, 3 characters give 0, 2, 2, 5.
  for (size_t c = 1; c < FStarts.size(); ++c) FStarts[c] += FStarts[c - 1];
  FItems.resize(FRects.size());
  std::vector<int> fill(FStarts.begin(), FStarts.end() - 1);
  // Going through the characters in order keeps each cell's indexes ascending, which FirstIn
  // relies on to stop early.
  for (size_t i = 0; i < FRects.size(); ++i) FItems[static_cast<size_t>(fill[static_cast<size_t>(cellOf[i])]++)] = static_cast<int>(i);
}

TPdfDeviceRect TPageCharIndex::Rect(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  return FRects[static_cast<size_t>(AIndex)];
}

int TPageCharIndex::FirstIn(const TPdfDeviceRect& ABox) const {
  if (FRects.empty() || ABox.Right <= ABox.Left || ABox.Bottom <= ABox.Top) return -1;
  const long long c0 = std::max<long long>(0, FloorDiv(static_cast<long long>(ABox.Left) - FLeft, FCell));
  // The right edge is exclusive: with FLeft 0 and cells of 24, Right 48 ends in column 1.
  const long long c1 = std::min<long long>(FColumns - 1, FloorDiv(static_cast<long long>(ABox.Right) - 1 - FLeft, FCell));
  const long long r0 = std::max<long long>(0, FloorDiv(static_cast<long long>(ABox.Top) - FTop, FCell));
  const long long r1 = std::min<long long>(FRows - 1, FloorDiv(static_cast<long long>(ABox.Bottom) - 1 - FTop, FCell));
  int best = -1;
  for (long long row = r0; row <= r1; ++row)
    for (long long col = c0; col <= c1; ++col) {
      const size_t cell = static_cast<size_t>(row * FColumns + col);
      for (int k = FStarts[cell]; k < FStarts[cell + 1]; ++k) {
        const int i = FItems[static_cast<size_t>(k)];
        if (best >= 0 && i >= best) break;
        const TPdfDeviceRect& r = FRects[static_cast<size_t>(i)];
        if (r.Left >= ABox.Left && r.Left < ABox.Right && r.Top >= ABox.Top && r.Top < ABox.Bottom) {
          best = i;
          break;
        }
      }
    }
  return best;
}

}  // namespace pdft
