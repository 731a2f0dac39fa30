#pragma once
// Geometry records and exceptions of the PDF layer. No MuPDF types here: this header is
// included by every layer above the PDF engine.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdft {

// Page point; PDF user space, y grows upwards.
struct TPdfPoint {
  double X = 0;
  double Y = 0;
  static TPdfPoint Empty() { return {}; }
};

// Rectangle in page points (y upwards), so a rectangle taken from a page has Top > Bottom.
struct TPdfRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  static TPdfRect New(double ALeft, double ATop, double ARight, double ABottom) {
    return TPdfRect{ALeft, ATop, ARight, ABottom};
  }
  static TPdfRect Empty() { return {}; }
  TPdfPoint TopLeft() const { return {Left, Top}; }
  TPdfPoint BottomRight() const { return {Right, Bottom}; }
  double Width() const { return Right - Left; }
  double Height() const { return Top > Bottom ? Top - Bottom : Bottom - Top; }
  // Left <= X < Right, and Y between Top and Bottom with the lower edge included and the
  // upper edge excluded, whichever of the two is larger.
  bool PtIn(const TPdfPoint& APt) const {
    double lo = Top < Bottom ? Top : Bottom;
    double hi = Top < Bottom ? Bottom : Top;
    return APt.X >= Left && APt.X < Right && APt.Y >= lo && APt.Y < hi;
  }
  bool operator==(const TPdfRect&) const = default;
};
using TPdfRectArray = std::vector<TPdfRect>;

enum class TPdfPageRotation : int {
  prNormal = 0,
  pr90Clockwise = 1,
  pr180 = 2,
  pr90CounterClockwide = 3,
};

// Document errors; the message is the user-visible text (the main window matches the
// password message by its exact text).
class EPdfException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Bad indexes: "Function argument "%s" (%d) out of range".
class EPdfArgumentOutOfRange : public EPdfException {
public:
  using EPdfException::EPdfException;
  EPdfArgumentOutOfRange(const std::string& AArgument, long long AValue)
      : EPdfException("Function argument \"" + AArgument + "\" (" + std::to_string(AValue) + ") out of range") {}
};

}  // namespace pdft
