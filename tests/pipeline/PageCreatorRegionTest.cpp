// Region renderings in user space, with and without the page's text, and the rotation
// given to a written page: the pieces the composer builds its pictures and pages from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pipeline/PageCreatorFixture.h"

using namespace pdft;

namespace {

struct TInk {
  int Dark = 0;     // all channels below 100 (black text)
  int Grey = 0;     // a light neutral grey (the box)
  int Colour = 0;   // clearly coloured (the shading)
  int White = 0;
};

TInk CountInk(const TBitmap& ABitmap) {
  TInk ink;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < ABitmap.Width(); ++x) {
      const uint32_t p = ABitmap.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r < 100 && g < 100 && b < 100) ++ink.Dark;
      else if (r > 245 && g > 245 && b > 245) ++ink.White;
      else if (std::abs(r - b) > 30) ++ink.Colour;
      else if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 150) ++ink.Grey;
    }
  return ink;
}

class PageCreatorRegionTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (const std::string& f : FFiles) std::filesystem::remove(f);
  }
  void Open(const test::TTestPdf& APdf, const std::string& AName) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pdft_pcr_" + std::to_string(::getpid()) + "_" + AName + ".pdf"))
                                 .string();
    APdf.Save(path);
    FFiles.push_back(path);
    FFrame.LoadFromFile(path);
  }
  std::vector<std::string> FFiles;
  TPdfPageFrame FFrame;
};

TEST_F(PageCreatorRegionTest, WithoutTextOnlyTheBackgroundIsRendered) {
  test::TTestPdf pdf;
  pdf.FillRect(100, 600, 200, 100, 0.8).Text(120, 640, 24, "Hello World");
  Open(pdf, "box");
  const TPdfRect box{100, 700, 300, 600};
  const TInk with = CountInk(FFrame.RenderPageRegion(box, 72, {}));
  TPdfRegionRenderOptions noText;
  noText.NoText = true;
  const TBitmap bare = FFrame.RenderPageRegion(box, 72, noText);
  ASSERT_EQ(bare.Width(), 200);
  ASSERT_EQ(bare.Height(), 100);
  const TInk without = CountInk(bare);
  EXPECT_GT(with.Dark, 200) << "the text is in the normal rendering";
  EXPECT_EQ(without.Dark, 0) << "no glyph is left without text";
  EXPECT_GT(without.Grey, 19000) << "the grey box is kept whole";
}

TEST_F(PageCreatorRegionTest, OnlyTheGlyphsInTheDropRectanglesAreLeftOut) {
  // Two words on one line and one on the next; the first word and the last line dropped.
  test::TTestPdf pdf;
  pdf.FillRect(100, 600, 300, 100, 0.8).Text(110, 660, 20, "Left").Text(250, 660, 20, "Right");
  pdf.Text(110, 620, 20, "Below");
  Open(pdf, "drop");
  TPdfRegionRenderOptions options;
  options.DropTextIn = {TPdfRect{105, 685, 200, 655}, TPdfRect{105, 640, 395, 610}};
  const TBitmap picture = FFrame.RenderPageRegion(TPdfRect{100, 700, 400, 600}, 72, options);
  auto darkIn = [&](int AL, int ATop, int AR, int ABottom) {  // page rectangle -> pixels
    TBitmap part = picture.Crop(AL - 100, 700 - ATop, AR - AL, ATop - ABottom);
    return CountInk(part).Dark;
  };
  EXPECT_EQ(darkIn(105, 685, 200, 655), 0) << "the first word is dropped";
  EXPECT_EQ(darkIn(105, 640, 395, 610), 0) << "the second line is dropped";
  EXPECT_GT(darkIn(245, 685, 330, 655), 60) << "the second word stays";
  EXPECT_GT(CountInk(picture).Grey, 25000);
  // A text clip whose glyphs all lie in a drop rectangle hides what it clips.
  test::TTestPdf clip;
  clip.Raw("q BT 7 Tr /F1 60 Tf 100 400 Td (CLIP) Tj ET /Sh1 sh Q");
  Open(clip, "dropclip");
  options.DropTextIn = {TPdfRect{90, 480, 320, 390}};
  EXPECT_EQ(CountInk(FFrame.RenderPageRegion(TPdfRect{90, 480, 320, 290}, 72, options)).Colour, 0);
  options.DropTextIn = {TPdfRect{0, 100, 50, 0}};
  EXPECT_GT(CountInk(FFrame.RenderPageRegion(TPdfRect{90, 480, 320, 290}, 72, options)).Colour, 300);
}

TEST_F(PageCreatorRegionTest, ContentClippedByTextIsLeftOutWithTheText) {
  // Text in render mode 7 is a clipping path: the shading shows only inside the letters.
  test::TTestPdf pdf;
  pdf.Raw("q BT 7 Tr /F1 60 Tf 100 400 Td (CLIP) Tj ET /Sh1 sh Q").FillRect(100, 300, 50, 50, 0);
  Open(pdf, "textclip");
  const TPdfRect region{90, 480, 320, 290};
  EXPECT_GT(CountInk(FFrame.RenderPageRegion(region, 72, {})).Colour, 300);
  TPdfRegionRenderOptions noText;
  noText.NoText = true;
  const TInk without = CountInk(FFrame.RenderPageRegion(region, 72, noText));
  EXPECT_EQ(without.Colour, 0);
  // What follows the clip (a black square after Q) is drawn: the clip stack stays balanced.
  EXPECT_GT(without.Dark, 2000);
}

TEST_F(PageCreatorRegionTest, RegionsAreInUserSpaceWhateverTheRotationAndCropBox) {
  // A black square and a shading at fixed user-space places; the same rectangle rendered
  // from an upright, a turned and a cropped page gives the same picture.
  auto make = [](int ARotate, bool ACrop) {
    test::TTestPdf pdf;
    pdf.SetRotate(ARotate);
    if (ACrop) pdf.SetCropBox(40, 30, 560, 760);
    pdf.FillRect(100, 600, 40, 40, 0).Shade(20, 600, 70, 40);
    return pdf;
  };
  const TPdfRect region{10, 650, 150, 590};
  Open(make(0, false), "r0");
  const TBitmap upright = FFrame.RenderPageRegion(region, 72, {});
  const TInk uprightInk = CountInk(upright);
  EXPECT_GT(uprightInk.Dark, 1500);
  EXPECT_GT(uprightInk.Colour, 2500);
  for (const auto& [rotate, crop] : std::vector<std::pair<int, bool>>{{90, false}, {270, false}, {180, false}, {90, true}}) {
    Open(make(rotate, crop), "r" + std::to_string(rotate) + (crop ? "c" : ""));
    const TBitmap other = FFrame.RenderPageRegion(region, 72, {});
    ASSERT_EQ(other.Width(), upright.Width());
    ASSERT_EQ(other.Height(), upright.Height());
    int differing = 0;
    for (int y = 0; y < other.Height(); ++y)
      for (int x = 0; x < other.Width(); ++x) {
        const uint32_t a = upright.Pixel(x, y), b = other.Pixel(x, y);
        for (int s = 0; s < 24; s += 8)
          if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) {
            ++differing;
            break;
          }
      }
    EXPECT_LT(differing, other.Width() * other.Height() / 100) << "rotate " << rotate << " crop " << crop;
  }
}

TEST_F(PageCreatorRegionTest, EmptyOrHugeRegionsGiveNoBitmap) {
  test::TTestPdf pdf;
  pdf.FillRect(100, 600, 40, 40, 0);
  Open(pdf, "empty");
  EXPECT_TRUE(FFrame.RenderPageRegion(TPdfRect{100, 600, 100, 500}, 300, {}).Empty());
  EXPECT_TRUE(FFrame.RenderPageRegion(TPdfRect{100, 600, 200, 500}, 0, {}).Empty());
  EXPECT_TRUE(FFrame.RenderPageRegion(TPdfRect{0, 100000, 100000, 0}, 300, {}).Empty());
  // Corners in any order.
  EXPECT_EQ(FFrame.RenderPageRegion(TPdfRect{200, 500, 100, 600}, 72, {}).Width(), 100);
  TPdfPageFrame none;
  EXPECT_TRUE(none.RenderPageRegion(TPdfRect{0, 100, 100, 0}, 72, {}).Empty());
}

TEST_F(PageCreatorRegionTest, AWrittenPageTakesTheRotationAndKeepsIt) {
  for (const TPdfPageRotation rotation :
       {TPdfPageRotation::pr90Clockwise, TPdfPageRotation::pr180, TPdfPageRotation::pr90CounterClockwide,
        TPdfPageRotation::prNormal}) {
    TPdfDocument doc;
    doc.NewDocument();
    TPdfPage* page = doc.NewPage(612, 792, -1);
    ASSERT_NE(page, nullptr);
    SetPageRotation(*page, rotation);
    EXPECT_EQ(page->Rotation(), rotation);
    const bool quarter = rotation == TPdfPageRotation::pr90Clockwise ||
                         rotation == TPdfPageRotation::pr90CounterClockwide;
    EXPECT_FLOAT_EQ(page->Width(), quarter ? 792 : 612);
    TPdfDocument reread;
    reread.LoadFromBytes(doc.SaveToBytes());
    EXPECT_EQ(reread.Pages(0).Rotation(), rotation);
  }
}

}  // namespace
