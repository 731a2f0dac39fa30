/*
 * Checks the arithmetic that turns a zoom entry, a page size in points, a dpi and the box and
 * client sizes into pixel geometry. Page sizes are scaled by dpi / 72 or to the box, rounded to
 * whole pixels and centred in the space left over. Further cases fix the steps between zoom
 * entries, the rounding rule and the placement of a popup view. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <QString>

#include "app/ZoomLayout.h"

namespace pdft {
namespace {

TEST(ZoomLayout, A4At100PercentIs793By1123At96Dpi) {
  const TZoomGeometry g = ComputeZoomGeometry(zi100Percent, 595, 842, 96, 1000, 600, 1000, 600);
  // 595 * 96 / 72 = 793.33 and 842 * 96 / 72 = 1122.67, rounded to the nearest pixel.
  EXPECT_EQ(g.Width, 793);
  EXPECT_EQ(g.Height, 1123);
  EXPECT_TRUE(g.PixelSize);
  EXPECT_EQ(QString::asprintf("%.f x %.f", g.PixelWidth, g.PixelHeight), QStringLiteral("793 x 1123"));
  EXPECT_EQ(g.Left, 103);  // (1000 - 793.33) / 2 = 103.3
  EXPECT_EQ(g.Top, 0);
  // With a fixed percentage the horizontal bar is on even though 793 fits into 1000.
  EXPECT_TRUE(g.HorzScrollBar);
  EXPECT_TRUE(g.VertScrollBar);
}

TEST(ZoomLayout, PresetFactorsScaleThePage) {
  // The sizes show the factor behind an entry: 0 halves 793.33 to 396.67, so 397, and 7 takes it
  // four times, 3173.33. Entry 8 gives the same size as entry 2.
  struct TCase {
    int Entry;
    int Width, Height;
  } cases[] = {{0, 397, 561}, {1, 595, 842}, {2, 793, 1123}, {3, 992, 1403}, {5, 1587, 2245}, {7, 3173, 4491},
               {8, 793, 1123}};
  for (const TCase& c : cases) {
    const TZoomGeometry g = ComputeZoomGeometry(c.Entry, 595, 842, 96, 800, 600, 800, 600);
    EXPECT_EQ(g.Width, c.Width) << c.Entry;
    EXPECT_EQ(g.Height, c.Height) << c.Entry;
  }
}

TEST(ZoomLayout, FitPageInAWideBoxIsAsHighAsTheBoxAndCentred) {
  const TZoomGeometry g = ComputeZoomGeometry(ziFitPage, 595, 842, 96, 1000, 600, 1000, 600);
  EXPECT_EQ(g.Height, 600);
  EXPECT_EQ(g.Width, 424);  // round(600 * 595 / 842) = round(423.99)
  EXPECT_EQ(g.Left, 288);   // (1000 - 424) / 2
  EXPECT_EQ(g.Top, 0);
  EXPECT_FALSE(g.HorzScrollBar);
  EXPECT_FALSE(g.VertScrollBar);
  EXPECT_FALSE(g.PixelSize);
}

TEST(ZoomLayout, FitPageInATallBoxIsAsWideAsTheBoxAndCentredVertically) {
  const TZoomGeometry g = ComputeZoomGeometry(ziFitPage, 842, 595, 96, 400, 900, 400, 900);
  EXPECT_EQ(g.Width, 400);
  EXPECT_EQ(g.Height, 283);  // round(400 * 595 / 842) = round(282.66)
  EXPECT_EQ(g.Left, 0);
  EXPECT_EQ(g.Top, 308);  // round((900 - 283) / 2) = round(308.5) -> 308 (half to even)
}

TEST(ZoomLayout, FitWidthUsesTheClientWidth) {
  // The box is 800 wide, but the page must follow the 783; the resulting 1108 exceeds 600, hence
  // the vertical bar.
  const TZoomGeometry g = ComputeZoomGeometry(ziFitWidth, 595, 842, 96, 800, 600, 783, 600);
  EXPECT_EQ(g.Width, 783);
  EXPECT_EQ(g.Height, 1108);  // round(783 * 842 / 595)
  EXPECT_EQ(g.Top, 0);
  EXPECT_FALSE(g.HorzScrollBar);
  EXPECT_TRUE(g.VertScrollBar);
}

TEST(ZoomLayout, QuarterTurnedPageFitsItsHeightIntoTheWidth) {
  // The caller passes the displayed size: a page of 595 x 842 turned by 90 degrees.
  const TZoomGeometry g = ComputeZoomGeometry(ziFitWidth, 842, 595, 96, 842, 2000, 842, 2000);
  EXPECT_EQ(g.Width, 842);
  EXPECT_EQ(g.Height, 595);
}

TEST(ZoomLayout, NonPositivePageSizeGivesNothing) {
  const TZoomGeometry g = ComputeZoomGeometry(2, 0, 842, 96, 800, 600, 800, 600);
  EXPECT_EQ(g.Width, 0);
  EXPECT_EQ(g.Height, 0);
}

TEST(ZoomLayout, ZoomButtonsFollowTheirRules) {
  // Zooming out stops at 0. From 8, 9 and 10 both directions lead to 2.
  struct TCase {
    int From, In, Out;
  } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 1}, {6, 7, 5}, {7, 8, 6}, {8, 2, 2}, {9, 2, 2}, {10, 2, 2}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ZoomInEntry(c.From), c.In) << c.From;
    EXPECT_EQ(ZoomOutEntry(c.From), c.Out) << c.From;
  }
}

TEST(ZoomLayout, RoundingIsHalfToEven) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.51), 3);
}

TEST(ZoomLayout, PopupZoomPlacesTheTranslatedViewBesideTheSource) {
  // Left is the passed 400 plus one pixel; the width is 595 * 0.5 * 96 / 72 = 396.67, so 397.
  const TZoomGeometry g = ComputePopupZoomGeometry(0.5, 595, 842, 96, 400, 1000);
  EXPECT_EQ(g.Left, 401);
  EXPECT_EQ(g.Width, 397);
  EXPECT_EQ(g.Height, 561);
  EXPECT_EQ(g.Top, 219);  // round((1000 - 561.33) / 2)
}

}  // namespace
}  // namespace pdft
