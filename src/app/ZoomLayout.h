#pragma once
// The zoom presets of the source view and the geometry that places the view inside its
// scroll box. Pure functions, no widgets: the window feeds them its sizes and applies the
// answer, and the tests check the numbers directly.

#include <array>

namespace pdft {

struct TZoomEntry {
  const char* Text;
  double Factor;  // 0 for the two fit entries
};

// The eleven entries of the zoom list, in list order.
inline constexpr std::array<TZoomEntry, 11> ZoomEntries{{
    {"50%", 0.5},
    {"75%", 0.75},
    {"100%", 1.0},
    {"125%", 1.25},
    {"150%", 1.5},
    {"200%", 2.0},
    {"300%", 3.0},
    {"400%", 4.0},
    {"실제 크기에 맞춤", 1.0},
    {"페이지에 맞춤", 0},
    {"페이지 너비에 맞춤", 0},
}};
inline constexpr int zi100Percent = 2;
inline constexpr int ziActualSize = 8;
inline constexpr int ziFitPage = 9;
inline constexpr int ziFitWidth = 10;

// The translated view's own popup zoom: ten factors, tags 0 to 9.
inline constexpr std::array<TZoomEntry, 10> PopupZoomEntries{{
    {"25%", 0.25},
    {"50%", 0.5},
    {"75%", 0.75},
    {"100%", 1.0},
    {"125%", 1.25},
    {"150%", 1.5},
    {"175%", 1.75},
    {"200%", 2.0},
    {"300%", 3.0},
    {"400%", 4.0},
}};

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double AValue);

struct TZoomGeometry {
  int Left = 0;  // in the scroll box's content, before the scroll position is subtracted
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool HorzScrollBar = false;  // the scroll box's bars may show
  bool VertScrollBar = false;
  bool PixelSize = false;  // a preset: panel 3 shows Width x Height "픽셀"
  double PixelWidth = 0;   // the unrounded preset size
  double PixelHeight = 0;
};

// The view's geometry for a zoom entry. APageWidth/APageHeight are the displayed page size
// in points (already exchanged for a quarter-turned page); the box sizes are the scroll
// box's outer size, the client sizes what is left inside its shown bars. An entry outside
// 0..10 is taken as entry 2. Does not throw; a page size that is not positive answers
// an empty geometry.
TZoomGeometry ComputeZoomGeometry(int AEntry, double APageWidth, double APageHeight, double ADpi, int ABoxWidth,
                                  int ABoxHeight, int AClientWidth, int AClientHeight);

// "확대": entry + 1 below entry 8 (so 400% moves to entry 8); entry 2 from 8, 9 and 10.
int ZoomInEntry(int AEntry);
// "축소": entry - 1 but not below 0, below entry 8; entry 2 from 8, 9 and 10.
int ZoomOutEntry(int AEntry);

// The geometry of the translated view for a popup zoom factor (left/top before the
// scroll position is subtracted).
TZoomGeometry ComputePopupZoomGeometry(double AFactor, double APageWidth, double APageHeight, double ADpi,
                                       int ASourceWidth, int AClientHeight);

}  // namespace pdft
