#include <gtest/gtest.h>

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
