// The composer's static helpers: line pitch, the largest size that fits, the object test and
// JPEG encoding of region pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"

using namespace pdft;

namespace {

TEST(PageCreatorStaticTest, LineSpaceShrinksThePitchUntilTheLinesFit) {
  const TPdfRect box{0, 100, 200, 0};
  EXPECT_DOUBLE_EQ(TPageCreator::LineSpace({"a", "b", "c"}, 10, box), 13);           // pitch 23
  EXPECT_DOUBLE_EQ(TPageCreator::LineSpace({"a", "b", "c", "d", "e"}, 10, box), 9);  // pitch 19
  EXPECT_DOUBLE_EQ(TPageCreator::LineSpace(std::vector<std::string>(20, "x"), 10, box), 0);
  // The gap is at least 3 points.
  EXPECT_DOUBLE_EQ(TPageCreator::LineSpace({"a"}, 8, TPdfRect{0, 100, 10, 0}), 11);
}

TEST(PageCreatorStaticTest, FindOptimalFontSizeIsTheLargestThatFits) {
  // Every character half a size wide.
  auto measure = [](const std::string& S, double ASize) { return S.size() * ASize * 0.5; };
  // Two words of 5 characters in a box 100 wide and 30 high: one line up to size 20
  // (24 high); from 21 on two lines, which need 50 or more.
  EXPECT_EQ(TPageCreator::FindOptimalFontSize(measure, "abcd efghi", 100, 30, 6, 40), 20);
  EXPECT_EQ(TPageCreator::FindOptimalFontSize(measure, "abcd efghi", 100, 1000, 6, 40), 40);
  // Nothing fits: the minimum.
  EXPECT_EQ(TPageCreator::FindOptimalFontSize(measure, "abcd efghi", 100, 2, 6, 40), 6);
}

TEST(PageCreatorStaticTest, IsValidObjectTable) {
  struct {
    TPdfRect R;
    bool Expected;
  } cases[] = {{{0, 10, 10, 0}, true},   {{5, 20, 14, 5}, false},  {{5, 14, 20, 5}, false},
               {{-1, 20, 20, 0}, false}, {{0, 100, 100, 0}, true}, {{10, 30, 30, 10}, true}};
  for (const auto& c : cases) EXPECT_EQ(TPageCreator::IsValidObject(c.R), c.Expected);
}

TEST(PageCreatorStaticTest, EncodeJpegWritesABaselineJpeg) {
  TBitmap bitmap(40, 30, 0xFF336699);
  const std::vector<uint8_t> jpeg = TPageCreator::EncodeJpeg(bitmap);
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  EXPECT_TRUE(TPageCreator::EncodeJpeg(TBitmap()).empty());

  TPdfPageFrame frame;
  frame.Document().NewDocument();
  frame.Document().NewPage(200, 200);
  frame.DocumentChanged();
  EXPECT_TRUE(frame.AddJpegImage(jpeg, 10, 10, 40, 30));
}

TEST(PageCreatorStaticTest, EncodeJpegLaysTranslucentPixelsOntoWhite) {
  // Rows of opaque pixels are read as they are, rows holding translucent ones are laid onto
  // white first: the same picture drawn opaque on white gives the same bytes.
  TBitmap translucent(37, 29), onWhite(37, 29);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) {
      const uint32_t b = (x * 7) & 255, g = (y * 9) & 255, r = (x * y) & 255;
      const uint32_t a = y % 3 == 1 ? (x * 13) & 255 : 255;
      translucent.SetPixel(x, y, a << 24 | r << 16 | g << 8 | b);
      auto white = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      onWhite.SetPixel(x, y, 0xFF000000u | white(r) << 16 | white(g) << 8 | white(b));
    }
  const std::vector<uint8_t> jpeg = TPageCreator::EncodeJpeg(translucent, 90);
  ASSERT_FALSE(jpeg.empty());
  EXPECT_EQ(jpeg, TPageCreator::EncodeJpeg(onWhite, 90));
  EXPECT_NE(jpeg, TPageCreator::EncodeJpeg(onWhite, 80));
}

}  // namespace
