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

// A point or rectangle in device pixels (origin top-left, y downwards), as answered by a
// page's PageToDevice.
struct TPdfDevicePoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPdfDevicePoint&) const = default;
};
struct TPdfDeviceRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TPdfDeviceRect&) const = default;
};

enum class TPdfPageRotation : int {
  prNormal = 0,
  pr90Clockwise = 1,
  pr180 = 2,
  pr90CounterClockwide = 3,
};

// The library's error codes after a failed load and their messages.
enum class TPdfError : int {
  peNone = 0,
  peUnknown = 1,
  peFile = 2,
  peFormat = 3,
  pePassword = 4,
  peSecurity = 5,
  pePage = 6,
  peXfaLoad = 7,
  peXfaLayout = 8,
};
// "No error", "File not found or can't be opened", ... ; "Unknown error" for any other code.
const char* PdfErrorMessage(int ACode);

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
