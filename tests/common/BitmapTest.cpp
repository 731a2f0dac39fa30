#include <gtest/gtest.h>

#include <climits>

#include "core/common/Bitmap.h"

using pdft::TBitmap;

TEST(Bitmap, CropClipsToTheBitmapAndKeepsPixels) {
  TBitmap b(4, 3, 0xFF000000);
  b.SetPixel(2, 1, 0xFF112233);
  TBitmap c = b.Crop(1, 1, 10, 10);
  ASSERT_EQ(c.Width(), 3);
  ASSERT_EQ(c.Height(), 2);
  EXPECT_EQ(c.Pixel(1, 0), 0xFF112233u);
  EXPECT_EQ(c.ScanLine(0)[4], 0x33);  // blue byte first: BGRA in memory
  EXPECT_TRUE(b.Crop(5, 5, 2, 2).Empty());
}

TEST(Bitmap, RowWiderThanAStrideGivesAnEmptyBitmap) {
  TBitmap b(INT_MAX / 4 + 1, 1);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.BytesPerScanline(), 0);
  // Rectangles reaching past the int range are clipped, not wrapped around.
  TBitmap small(4, 3, 0xFF000000);
  EXPECT_EQ(small.Crop(2, 1, INT_MAX, INT_MAX).Width(), 2);
  EXPECT_EQ(small.Crop(2, 1, INT_MAX, INT_MAX).Height(), 2);
  EXPECT_TRUE(small.Crop(INT_MIN, INT_MIN, 3, 3).Empty());
}
