/*
 * Defines the position comparison for blocks and sorts a page's blocks in place by passing it to
 * the header's GenericSort.
 */
#include "app/translate/ReadingOrder.h"

namespace pdft {

int CompareByPosition(const TTextRect& A, const TTextRect& B) {
  if (A.Top < B.Top) return A.Left > B.Right ? 1 : -1;
  if (A.Top > B.Top) return A.Right < B.Left ? -1 : 1;
  if (A.Left < B.Left) return -1;
  if (A.Left > B.Left) return 1;
  return 0;
}

void SortByReadingOrder(TArrayPdfRect& ARects) { GenericSort(ARects, CompareByPosition); }

}  // namespace pdft
