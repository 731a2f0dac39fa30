#include <gtest/gtest.h>

#include <cmath>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Media box [0 0 200 100], crop box [50 20 150 90] (100 x 70 visible), a black 10-point
// square at (60, 30) inside the crop box and a second one at (5, 5) outside it.
TPdfDocument& CroppedDoc(TPdfDocument& ADoc, int ARotate) {
  TPdfSampleBuilder b;
  auto page = SquarePage(60, 30, 10, TPdfRect::New(0, 100, 200, 0), TPdfRect::New(50, 90, 150, 20), ARotate);
  page.ExtraContent += "0 g 5 5 10 10 re f\n";
  b.Pages.push_back(page);
  ADoc.LoadFromBytes(b.Build());
  return ADoc;
}

bool IsDark(uint32_t APixel) { return (APixel & 0xFF) < 80 && ((APixel >> 8) & 0xFF) < 80; }

}  // namespace

TEST(PdfPageGeometry, SizeRotationAndBoxes) {
  for (int rot : {0, 90, 180, 270}) {
    TPdfDocument doc;
    TPdfPage& p = CroppedDoc(doc, rot).Pages(0);
    bool odd = rot % 180 != 0;
    EXPECT_FLOAT_EQ(p.Width(), odd ? 70 : 100) << rot;
    EXPECT_FLOAT_EQ(p.Height(), odd ? 100 : 70) << rot;
    EXPECT_EQ(static_cast<int>(p.Rotation()), rot / 90);
    EXPECT_EQ(p.GetCropBox(), TPdfRect::New(50, 90, 150, 20));
    EXPECT_EQ(p.GetMediaBox(), TPdfRect::New(0, 100, 200, 0));
  }
}

// For every page rotation and every view rotation: the crop box's corners land on the
// corners of the device rectangle as the page is turned clockwise, the square's centre
// is drawn where PageToDevice puts it, content outside the crop box is not drawn, and
// DeviceToPage inverts PageToDevice.
TEST(PdfPageGeometry, PageToDeviceMatchesTheRenderingForAllRotations) {
  const int X = 5, Y = 7, S = 2;
  for (int pageRot : {0, 90, 180, 270}) {
    TPdfDocument doc;
    TPdfPage& p = CroppedDoc(doc, pageRot).Pages(0);
    for (int view = 0; view < 4; ++view) {
      SCOPED_TRACE("page /Rotate " + std::to_string(pageRot) + ", view rotation " + std::to_string(view));
      auto r = static_cast<TPdfPageRotation>(view);
      int W = static_cast<int>((view % 2 ? p.Height() : p.Width()) * S);
      int H = static_cast<int>((view % 2 ? p.Width() : p.Height()) * S);
      int total = (pageRot / 90 + view) % 4;
      const TPdfDevicePoint topLeft[4] = {{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}};
      const TPdfDevicePoint bottomLeft[4] = {{X, Y + H}, {X, Y}, {X + W, Y}, {X + W, Y + H}};
      EXPECT_EQ(p.PageToDevice(X, Y, W, H, 50, 90, r), topLeft[total]);
      EXPECT_EQ(p.PageToDevice(X, Y, W, H, 50, 20, r), bottomLeft[total]);

      TBitmap bmp(W + 2 * X, H + 2 * Y, 0xFF808080);
      p.Draw(bmp, X, Y, W, H, r);
      TPdfDevicePoint c = p.PageToDevice(X, Y, W, H, 65, 35, r);
      EXPECT_TRUE(IsDark(bmp.Pixel(c.X, c.Y))) << c.X << "," << c.Y;
      TPdfDevicePoint white = p.PageToDevice(X, Y, W, H, 100, 60, r);
      EXPECT_EQ(bmp.Pixel(white.X, white.Y), 0xFFFFFFFFu);
      EXPECT_EQ(bmp.Pixel(0, 0), 0xFF808080u);  // outside the page rectangle: untouched
      // Nothing of the square outside the crop box shows, even in the margin.
      int dark = 0;
      for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) dark += IsDark(bmp.Pixel(x, y));
      EXPECT_NEAR(dark, 10 * S * 10 * S, 4 * 10 * S);

      TPdfPoint back = p.DeviceToPage(X, Y, W, H, c.X, c.Y, r);
      EXPECT_NEAR(back.X, 65, 0.5);
      EXPECT_NEAR(back.Y, 35, 0.5);
      TPdfPoint exact = p.DeviceToPage(X, Y, W, H, p.PageToDeviceF(X, Y, W, H, 77.25, 41.5, r).X,
                                       p.PageToDeviceF(X, Y, W, H, 77.25, 41.5, r).Y, r);
      EXPECT_NEAR(exact.X, 77.25, 1e-3);
      EXPECT_NEAR(exact.Y, 41.5, 1e-3);
    }
  }
}

TEST(PdfPageGeometry, RectangleConversions) {
  TPdfDocument doc;
  TPdfPage& p = CroppedDoc(doc, 0).Pages(0);
  // 100 x 70 points drawn at 200 x 140 pixels.
  TPdfDeviceRect d = p.PageToDevice(0, 0, 200, 140, TPdfRect::New(60, 40, 70, 30));
  EXPECT_EQ(d, (TPdfDeviceRect{20, 100, 40, 120}));
  TPdfRect back = p.DeviceToPage(0, 0, 200, 140, d);
  EXPECT_NEAR(back.Left, 60, 1e-4);
  EXPECT_NEAR(back.Top, 40, 1e-4);
  EXPECT_NEAR(back.Right, 70, 1e-4);
  EXPECT_NEAR(back.Bottom, 30, 1e-4);
  // A rectangle given bottom-up still comes back with top <= bottom; left/right as given.
  TPdfDeviceRect flipped = p.PageToDevice(0, 0, 200, 140, TPdfRect::New(70, 30, 60, 40));
  EXPECT_EQ(flipped, (TPdfDeviceRect{40, 100, 20, 120}));
}

TEST(PdfPageGeometry, BitmapFormatsAndBackground) {
  TPdfDocument doc;
  TPdfPage& p = CroppedDoc(doc, 0).Pages(0);
  for (auto fmt : {TPdfBitmapFormat::bfBGRA, TPdfBitmapFormat::bfBGRx, TPdfBitmapFormat::bfBGR,
                   TPdfBitmapFormat::bfGrays}) {
    int bpp = fmt == TPdfBitmapFormat::bfGrays ? 1 : fmt == TPdfBitmapFormat::bfBGR ? 3 : 4;
    std::vector<uint8_t> mem(static_cast<size_t>(100 * bpp + 8) * 70, 0);
    TPdfBitmap bmp(100, 70, fmt, mem.data(), 100 * bpp + 8);
    p.Draw(bmp, 0, 0, 100, 70, TPdfPageRotation::prNormal, {}, 0x00FF00);
    uint32_t bg = bmp.Pixel(90, 10);
    if (fmt == TPdfBitmapFormat::bfGrays) EXPECT_EQ(bg & 0xFF, (255u * 150) >> 8);
    else EXPECT_EQ(bg, 0xFF00FF00u) << static_cast<int>(fmt);
    EXPECT_TRUE(IsDark(bmp.Pixel(15, 55))) << static_cast<int>(fmt);  // the square at (60..70, 30..40)
  }
  // RGBA order on request: a red background lands with red in the first byte.
  TBitmap rgba(20, 20);
  p.Draw(rgba, 0, 0, 20, 20, TPdfPageRotation::prNormal, {TPdfPageRenderOptionType::proReverseByteOrder}, 0xFF0000);
  EXPECT_EQ(rgba.ScanLine(1)[4 * 18], 0xFF);
  EXPECT_EQ(rgba.ScanLine(1)[4 * 18 + 2], 0x00);
  EXPECT_EQ((TPdfPageRenderOptions{TPdfPageRenderOptionType::proAnnotations, TPdfPageRenderOptionType::proPrinting}).Flags(),
            0x801u);
  TBitmap printed(100, 70);
  p.Draw(printed, 0, 0, 100, 70, TPdfPageRotation::prNormal,
         {TPdfPageRenderOptionType::proPrinting, TPdfPageRenderOptionType::proAnnotations});
  EXPECT_TRUE(IsDark(printed.Pixel(15, 55)));
  EXPECT_EQ(printed.Pixel(90, 10), 0xFFFFFFFFu);
  TPdfBitmap owned(10, 10, true);
  owned.FillRect(-5, -5, 8, 8, 0x80112233);
  EXPECT_EQ(owned.Pixel(2, 2), 0x80112233u);
  EXPECT_EQ(owned.Pixel(3, 3), 0u);
  EXPECT_THROW(TPdfBitmap(-1, 3, true), EPdfArgumentOutOfRange);
}

TEST(PdfPageGeometry, PagesImportedBeforeAnOpenPageAreDrawnAtTheirNewIndex) {
  TPdfDocument doc;
  ASSERT_TRUE(doc.NewDocument());
  TPdfPage* p = doc.NewPage(200, 200);
  ASSERT_TRUE(p);
  TBitmap before(200, 200);
  p->Draw(before, 0, 0, 200, 200);
  EXPECT_EQ(before.Pixel(100, 100), 0xFFFFFFFFu);
  TPdfSampleBuilder b;
  b.Pages.push_back(SquarePage(50, 50, 100, TPdfRect::New(0, 200, 200, 0), {}, 0));
  TPdfDocument src;
  src.LoadFromBytes(b.Build());
  ASSERT_TRUE(doc.ImportPages(src, "1", 0));
  EXPECT_EQ(p->Index(), 1);
  TBitmap after(200, 200);
  doc.Pages(0).Draw(after, 0, 0, 200, 200);
  EXPECT_TRUE(IsDark(after.Pixel(100, 100)));
  p->Draw(after, 0, 0, 200, 200);
  EXPECT_EQ(after.Pixel(100, 100), 0xFFFFFFFFu);
  doc.DeletePage(1);
  EXPECT_EQ(doc.PageCount(), 1);
}
