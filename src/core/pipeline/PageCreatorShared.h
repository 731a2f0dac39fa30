#pragma once
// What the page composer's files share: rectangle and rounding helpers, the size walk's
// constants and the box a block is written into.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TextUtils.h"

namespace pdft::page_creator {

// Sizes tried below the smallest regular size when a translation does not fit its block
// even at 6 points: every text of the page stays on the page, if need be in small print.
constexpr double SmallestFontSize = 2.0;
constexpr double FontSizeStep = 0.5;
// Above this size the walk down to a size that fits searches by halves (see WriteBlock).
constexpr double FineFitFrom = 400.0;

// Nearest integer, halves to even (the default rounding mode); held to the int range (a
// damaged file can give a page billions of points wide), NaN as 0.
inline int RoundEven(double AValue) {
  const double r = std::nearbyint(AValue);
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

inline std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

// A page rectangle with Top >= Bottom and Right >= Left.
inline TPdfRect Normalized(const TPdfRect& R) {
  return TPdfRect{std::min(R.Left, R.Right), std::max(R.Top, R.Bottom), std::max(R.Left, R.Right),
                  std::min(R.Top, R.Bottom)};
}

inline TPdfDeviceRect NormalizedDevice(const TPdfDeviceRect& R) {
  return TPdfDeviceRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                        std::max(R.Top, R.Bottom)};
}

inline TPdfRect Shifted(const TPdfRect& R, double ADX, double ADY) {
  return TPdfRect{R.Left + ADX, R.Top + ADY, R.Right + ADX, R.Bottom + ADY};
}

// The part of R (normalised) inside the page box 0 ... AWidth x 0 ... AHeight.
inline TPdfRect ClampToPage(const TPdfRect& R, double AWidth, double AHeight) {
  TPdfRect n = Normalized(R);
  n.Left = std::clamp(n.Left, 0.0, AWidth);
  n.Right = std::clamp(n.Right, 0.0, AWidth);
  n.Bottom = std::clamp(n.Bottom, 0.0, AHeight);
  n.Top = std::clamp(n.Top, 0.0, AHeight);
  return n;
}

inline std::string ReplaceAll(std::string S, const std::string& AFrom, const std::string& ATo) {
  size_t pos = 0;
  while ((pos = S.find(AFrom, pos)) != std::string::npos) {
    S.replace(pos, AFrom.size(), ATo);
    pos += ATo.size();
  }
  return S;
}

inline std::string JoinLines(const TStringArray& ALines, const char* ASeparator) {
  std::string out;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (i > 0) out += ASeparator;
    out += ALines[i];
  }
  return out;
}

}  // namespace pdft::page_creator

namespace pdft {

// The rectangle a block is written into, in points of the target page (shifted by the
// crop box and kept inside the page), and its device rectangle on the source view.
struct TPageCreator::TBlockBox {
  TPdfRect Bounds;
  TPdfDeviceRect Device;
  double Width() const { return Bounds.Right - Bounds.Left; }
  double Height() const { return Bounds.Top - Bounds.Bottom; }
};

}  // namespace pdft
