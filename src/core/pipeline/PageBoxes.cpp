// Geometry of the blocks of a composed page: turned blocks gathered into the regions copied
// as pictures, and overlapping block rectangles made disjoint before anything is written.

#include "core/pipeline/PageBoxes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/pipeline/PageCreator.h"

namespace pdft {

namespace {

bool Meet(const TPdfRect& A, const TPdfRect& B, double AGap) {
  return A.Left - AGap <= B.Right && B.Left - AGap <= A.Right && A.Bottom - AGap <= B.Top && B.Bottom - AGap <= A.Top;
}

TPdfRect Union(const TPdfRect& A, const TPdfRect& B) {
  return TPdfRect{std::min(A.Left, B.Left), std::max(A.Top, B.Top), std::max(A.Right, B.Right),
                  std::min(A.Bottom, B.Bottom)};
}

bool Overlap(const TPdfRect& A, const TPdfRect& B) {
  return std::min(A.Right, B.Right) > std::max(A.Left, B.Left) && std::min(A.Top, B.Top) > std::max(A.Bottom, B.Bottom);
}

}  // namespace

// Turned blocks (normalised page rectangles) gathered into the regions copied as pictures:
// blocks closer than a line join; then regions join while the rectangle holding both
// takes in no written block (the cells and the caption of a rotated table become one
// region, a stamp in the margin stays apart from an axis label across the text).
std::vector<TPdfRect> TPageCreator::TurnedRegions(const std::vector<TPdfRect>& ATurned,
                                                  const std::vector<TPdfRect>& AWritten) {
  constexpr double LineGap = 12;
  // Regions joined with too many others to try every pair stay as the near ones made them.
  constexpr size_t MaxRegionPairs = 64;
  std::vector<TPdfRect> regions;
  for (const TPdfRect& block : ATurned) {
    TPdfRect joined = block;
    // The new block may bridge several regions: they all become one.
    for (size_t k = 0; k < regions.size();) {
      if (Meet(regions[k], joined, LineGap)) {
        joined = Union(joined, regions[k]);
        regions.erase(regions.begin() + static_cast<long>(k));
        k = 0;
      } else {
        ++k;
      }
    }
    regions.push_back(joined);
  }
  if (regions.size() > MaxRegionPairs) return regions;
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t a = 0; a < regions.size() && !merged; ++a)
      for (size_t b = a + 1; b < regions.size() && !merged; ++b) {
        const TPdfRect u = Union(regions[a], regions[b]);
        if (std::any_of(AWritten.begin(), AWritten.end(), [&](const TPdfRect& W) { return Overlap(u, W); })) continue;
        regions[a] = u;
        regions.erase(regions.begin() + static_cast<long>(b));
        merged = true;
      }
  }
  return regions;
}

void SeparateBoxes(std::vector<TPdfRect>& ABoxes, const std::vector<float>& AFontSizes) {
  const std::vector<TPdfRect> own = ABoxes;
  auto tooSmall = [&](const TPdfRect& ABox, const TPdfRect& ACut) {
    const size_t k = static_cast<size_t>(&ABox - ABoxes.data());
    const double size = k < AFontSizes.size() ? AFontSizes[k] : 0.0;
    const double w = ACut.Right - ACut.Left, h = ACut.Top - ACut.Bottom;
    return (w < 0.25 * (own[k].Right - own[k].Left) && w < 4 * size) ||
           (h < 0.25 * (own[k].Top - own[k].Bottom) && h < size);
  };
  std::vector<std::pair<size_t, size_t>> pairs;
  // A box with an edge that is no number (a damaged page) is compared with every other.
  const bool allPairs = std::any_of(ABoxes.begin(), ABoxes.end(), [](const TPdfRect& R) {
    return !std::isfinite(R.Left) || !std::isfinite(R.Right) || !std::isfinite(R.Top) || !std::isfinite(R.Bottom);
  });
  if (allPairs) {
    for (size_t i = 0; i < ABoxes.size(); ++i)
      for (size_t j = i + 1; j < ABoxes.size(); ++j) pairs.emplace_back(i, j);
  } else {
    std::vector<size_t> byLeft(ABoxes.size());
    for (size_t i = 0; i < byLeft.size(); ++i) byLeft[i] = i;
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t A, size_t B) { return ABoxes[A].Left < ABoxes[B].Left; });
    for (size_t p = 0; p < byLeft.size(); ++p) {
      const TPdfRect& a = ABoxes[byLeft[p]];
      for (size_t q = p + 1; q < byLeft.size() && ABoxes[byLeft[q]].Left < a.Right; ++q) {
        const TPdfRect& b = ABoxes[byLeft[q]];
        if (std::min(a.Right, b.Right) - std::max(a.Left, b.Left) <= 0 ||
            std::min(a.Top, b.Top) - std::max(a.Bottom, b.Bottom) <= 0)
          continue;
        pairs.emplace_back(std::min(byLeft[p], byLeft[q]), std::max(byLeft[p], byLeft[q]));
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [i, j] : pairs) {
    {
      TPdfRect& a = ABoxes[i];
      TPdfRect& b = ABoxes[j];
      const double w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
      const double h = std::min(a.Top, b.Top) - std::max(a.Bottom, b.Bottom);
      if (w <= 0 || h <= 0) continue;
      const double minHeight = std::min(a.Top - a.Bottom, b.Top - b.Bottom);
      const double minWidth = std::min(a.Right - a.Left, b.Right - b.Left);
      if (h <= w && h < 0.5 * minHeight) {
        TPdfRect& upper = (a.Top + a.Bottom) >= (b.Top + b.Bottom) ? a : b;
        TPdfRect& lower = &upper == &a ? b : a;
        const double mid = (upper.Bottom + lower.Top) / 2;
        upper.Bottom = mid;
        lower.Top = mid;
        continue;
      }
      if (w < h && w < 0.5 * minWidth) {
        TPdfRect& left = (a.Left + a.Right) <= (b.Left + b.Right) ? a : b;
        TPdfRect& right = &left == &a ? b : a;
        const double mid = (left.Right + right.Left) / 2;
        left.Right = mid;
        right.Left = mid;
        continue;
      }
      double bestLoss = -1;
      TPdfRect* target = nullptr;
      TPdfRect cut;
      auto consider = [&](TPdfRect& X, const TPdfRect& Y) {
        const double xw = X.Right - X.Left, xh = X.Top - X.Bottom;
        auto offer = [&](double ALoss, const TPdfRect& ACut) {
          if (ACut.Right - ACut.Left <= 0 || ACut.Top - ACut.Bottom <= 0 || tooSmall(X, ACut)) return;
          if (bestLoss < 0 || ALoss < bestLoss) {
            bestLoss = ALoss;
            target = &X;
            cut = ACut;
          }
        };
        if (Y.Top < X.Top) offer((Y.Top - X.Bottom) * xw, TPdfRect{X.Left, X.Top, X.Right, Y.Top});
        if (Y.Bottom > X.Bottom) offer((X.Top - Y.Bottom) * xw, TPdfRect{X.Left, Y.Bottom, X.Right, X.Bottom});
        if (Y.Left > X.Left) offer((X.Right - Y.Left) * xh, TPdfRect{X.Left, X.Top, Y.Left, X.Bottom});
        if (Y.Right < X.Right) offer((Y.Right - X.Left) * xh, TPdfRect{Y.Right, X.Top, X.Right, X.Bottom});
      };
      consider(a, b);
      consider(b, a);
      if (target) *target = cut;
    }
  }
}

}  // namespace pdft
