/*
 * Computes where the page view goes in its scroll box and how large it is, from the page size, the
 * zoom and the box. Fit entries derive the size from the client area; presets derive it from the
 * page size, the factor and the resolution, and also report the unrounded pixels. In both cases
 * free space is halved to centre the view, and max(0, …) pins it to the edge when it is larger
 * than the client area.
 */
#include "app/ZoomLayout.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "core/pipeline/PageTextModel.h"

namespace pdft {

// Examples: 2.5 gives 2 and 3.5 gives 4. The caller's rounding mode is restored before returning.
int RoundHalfEven(double AValue) {
  // std::nearbyint follows the current rounding mode, which is round-to-nearest-even
  // unless someone changed it; state it explicitly rather than rely on that.
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(AValue);
  std::fesetround(old);
  return static_cast<int>(r);
}

TZoomGeometry ComputeZoomGeometry(int AEntry, double APageWidth, double APageHeight, double ADpi, int ABoxWidth,
                                  int ABoxHeight, int AClientWidth, int AClientHeight) {
  TZoomGeometry g;
  // Written as a negation so that NaN is refused too.
  if (!(APageWidth > 0) || !(APageHeight > 0)) return g;
  if (AEntry < 0 || AEntry >= static_cast<int>(ZoomEntries.size())) AEntry = zi100Percent;
  const double pw = APageWidth;
  const double ph = APageHeight;
  if (AEntry == ziFitPage) {
    if (static_cast<double>(ABoxHeight) / ph < static_cast<double>(ABoxWidth) / pw) {
      // The height limits: as high as the box, centred horizontally.
      const int firstWidth = RoundHalfEven(ABoxHeight * pw / ph);
      // The position comes from the box size, the final size from the client area. With a box 1000
      // x 800, the same client area and a page 600 x 800, firstWidth is 600 and Left is 200.
      const double x = std::max(0.0, (AClientWidth - firstWidth) * 0.5);
      g.Left = RoundHalfEven(x);
      g.Top = 0;
      g.Width = RoundHalfEven(AClientHeight * pw / ph);
      g.Height = AClientHeight;
    } else {
      const int firstHeight = RoundHalfEven(ABoxWidth * ph / pw);
      const double y = std::max(0.0, (AClientHeight - firstHeight) * 0.5);
      g.Left = 0;
      g.Top = RoundHalfEven(y);
      g.Width = AClientWidth;
      g.Height = RoundHalfEven(AClientWidth * ph / pw);
    }
    return g;
  }
  if (AEntry == ziFitWidth) {
    g.VertScrollBar = true;
    const int firstHeight = RoundHalfEven(ABoxWidth * ph / pw);
    const double y = std::max(0.0, (AClientHeight - firstHeight) * 0.5);
    g.Left = 0;
    g.Top = RoundHalfEven(y);
    g.Width = AClientWidth;
    g.Height = RoundHalfEven(AClientWidth * ph / pw);
    return g;
  }
  const double z = ZoomEntries[static_cast<size_t>(AEntry)].Factor;
  g.HorzScrollBar = true;
  g.VertScrollBar = true;
  g.PixelSize = true;
  g.PixelWidth = PointsToPixels(pw * z, ADpi);
  g.PixelHeight = PointsToPixels(ph * z, ADpi);
  const double x = std::max(0.0, (AClientWidth - g.PixelWidth) * 0.5);
  const double y = std::max(0.0, (AClientHeight - g.PixelHeight) * 0.5);
  g.Left = RoundHalfEven(x);
  g.Top = RoundHalfEven(y);
  g.Width = RoundHalfEven(g.PixelWidth);
  g.Height = RoundHalfEven(g.PixelHeight);
  return g;
}

int ZoomInEntry(int AEntry) {
  if (AEntry >= ziActualSize || AEntry < 0) return zi100Percent;
  return AEntry + 1;
}

int ZoomOutEntry(int AEntry) {
  if (AEntry >= ziActualSize || AEntry < 0) return zi100Percent;
  // Entry 0 stays at 0.
  return std::max(0, AEntry - 1);
}

TZoomGeometry ComputePopupZoomGeometry(double AFactor, double APageWidth, double APageHeight, double ADpi,
                                       int ASourceWidth, int AClientHeight) {
  TZoomGeometry g;
  if (!(APageWidth > 0) || !(APageHeight > 0)) return g;
  g.HorzScrollBar = true;
  g.VertScrollBar = true;
  g.PixelWidth = PointsToPixels(APageWidth * AFactor, ADpi);
  g.PixelHeight = PointsToPixels(APageHeight * AFactor, ADpi);
  const double y = std::max(0.0, (AClientHeight - g.PixelHeight) * 0.5);
  // Starts one pixel to the right of the source view and is not centred horizontally.
  g.Left = ASourceWidth + 1;
  g.Top = RoundHalfEven(y);
  g.Width = RoundHalfEven(g.PixelWidth);
  g.Height = RoundHalfEven(g.PixelHeight);
  return g;
}

}  // namespace pdft
