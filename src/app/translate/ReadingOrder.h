#pragma once
// The reading order of a translated page's blocks: top to bottom, a right-column block
// after the left-column block it lies beside. Pure functions; any thread; no throws.

#include <cstddef>
#include <vector>

#include "core/pipeline/PageTextModel.h"

namespace pdft {

// Negative when A comes first. A higher block (smaller Top) comes first unless it lies
// wholly to the right of the other (A.Left > B.Right); a lower one comes after unless it
// lies wholly to the left (A.Right < B.Left); equal tops order by Left.
int CompareByPosition(const TTextRect& A, const TTextRect& B);

// A stable bubble sort in place: neighbours swap when the comparison is above 0; it stops
// after the first pass without a swap. The comparison need not be a strict weak order
// (CompareByPosition is not transitive), which is why no library sort is used.
template <class T, class TCompare>
void GenericSort(std::vector<T>& AArray, TCompare ACompare) {
  if (AArray.size() < 2) return;
  const size_t high = AArray.size() - 1;
  for (size_t i = 0; i < high; ++i) {
    bool swapped = false;
    for (size_t j = 0; j + 1 <= high - i; ++j) {
      if (ACompare(AArray[j], AArray[j + 1]) > 0) {
        std::swap(AArray[j], AArray[j + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// FRects as the window keeps them: sorted with GenericSort and CompareByPosition.
void SortByReadingOrder(TArrayPdfRect& ARects);

}  // namespace pdft
