// The page frame's geometry, conversions, renderings and text in a rectangle.

#include <gtest/gtest.h>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

// Drives a page frame over small PDFs held in memory and checks where it places the page, how it
// converts between page points and device pixels, and what it renders and reads as text. Most
// cases pass a one-page document from PagePdf to Load, varying its rotation or crop box; the
// others add blank pages or leave the frame without a document. The expected sizes follow from
// pixels = points * dpi / 72, so the default 612 x 792 page measures 816 x 1056 at 96 dpi. The
// document is filled first and DocumentChanged called after it, before the frame is asked
// anything.
std::vector<uint8_t> PagePdf(const std::string& APageExtra, const std::string& AMediaBox = "0 0 612 792") {
  return test::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + AMediaBox + "] " + APageExtra +
          " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      test::Stream("", "BT /F1 12 Tf 150 600 Td (Hello World) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

void Load(TPdfPageFrame& AFrame, const std::vector<uint8_t>& ABytes) {
  AFrame.Document().LoadFromBytes(ABytes);
  AFrame.DocumentChanged();
}

TEST(PageFrame, HeadlessA4At96DpiIs793By1123) {
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(595, 842);
  frame.DocumentChanged();
  EXPECT_TRUE(frame.Headless());
  // 595 * 96 / 72 = 793.33 and 842 * 96 / 72 = 1122.67, so sizes round to the nearest pixel.
  EXPECT_EQ(frame.DrawWidth(), 793);
  EXPECT_EQ(frame.DrawHeight(), 1123);
  EXPECT_EQ(frame.DrawX(), 0);
  EXPECT_EQ(frame.DrawY(), 0);
  EXPECT_EQ(frame.ClientWidth(), 793);
  TBitmap bmp = frame.RenderPage();
  EXPECT_EQ(bmp.Width(), 793);
  EXPECT_EQ(bmp.Height(), 1123);
  EXPECT_EQ(bmp.Pixel(400, 500), 0xFFFFFFFFu);
  // Top-left and bottom-right corners of the page.
  EXPECT_EQ(frame.PageToDevice(0, 842), (TPdfDevicePoint{0, 0}));
  // Page y grows upwards and device y downwards, so y = 0 lands on the last row.
  EXPECT_EQ(frame.PageToDevice(595, 0), (TPdfDevicePoint{793, 1123}));
  frame.SetPixelsPerInch(144);
  // Resolution and zoom multiply: 595 * 144 / 72 = 1190, and half of that at 50 %.
  EXPECT_EQ(frame.DrawWidth(), 1190);
  frame.SetZoomPercentage(50);
  EXPECT_EQ(frame.DrawWidth(), 595);
}

TEST(PageFrame, ConversionsRoundTrip) {
  struct TCase {
    const char* Name;
    std::string Extra;
  };
  const TCase cases[] = {{"plain", ""}, {"rotated", "/Rotate 90"}, {"rotated 270", "/Rotate 270"},
                         {"cropped", "/CropBox [100 100 512 692]"}};
  for (const auto& c : cases) {
    TPdfPageFrame frame;
    Load(frame, PagePdf(c.Extra));
    // The view's rotation comes on top of the file's own /Rotate, so the conversions must undo
    // both together.
    for (TPdfPageRotation rot : {TPdfPageRotation::prNormal, TPdfPageRotation::pr90Clockwise}) {
      frame.SetRotation(rot);
      // The points all lie inside the crop box used above; the last one has fractions that
      // whole-pixel conversion would lose.
      for (auto pt : {TPdfPoint{150, 600}, TPdfPoint{300, 300}, TPdfPoint{120.5, 680.25}}) {
        TPdfPoint dev = frame.PageToDeviceF(pt.X, pt.Y);
        TPdfPoint back = frame.DeviceToPage(dev.X, dev.Y);
        EXPECT_NEAR(back.X, pt.X, 1e-3) << c.Name;
        EXPECT_NEAR(back.Y, pt.Y, 1e-3) << c.Name;
        TPdfDevicePoint rounded = frame.PageToDevice(pt.X, pt.Y);
        // Rounding moves a coordinate by half a pixel at most; the tiny extra absorbs
        // floating-point error.
        EXPECT_NEAR(rounded.X, dev.X, 0.5 + 1e-9) << c.Name;
      }
    }
  }
}

TEST(PageFrame, RotatedPageSwapsTheDrawnSize) {
  TPdfPageFrame frame;
  Load(frame, PagePdf("/Rotate 90"));
  EXPECT_FLOAT_EQ(frame.GetPageWidth(), 792);
  // The sides trade places: 792 points give 1056 pixels across, 612 give 816 down.
  EXPECT_EQ(frame.DrawWidth(), 1056);
  EXPECT_EQ(frame.DrawHeight(), 816);
  // Turned clockwise, the page's lower-left corner is the view's top-left one.
  EXPECT_EQ(frame.PageToDevice(0, 0), (TPdfDevicePoint{0, 0}));
  EXPECT_EQ(frame.PageToDevice(0, 792), (TPdfDevicePoint{1056, 0}));
  // The view's own rotation turns it back.
  frame.SetRotation(TPdfPageRotation::pr90CounterClockwide);
  // 90 degrees clockwise from the file and 90 back from the view cancel out, leaving the upright
  // size.
  EXPECT_EQ(frame.DrawWidth(), 816);
  EXPECT_EQ(frame.DrawHeight(), 1056);
}

TEST(PageFrame, CropBoxShiftsTheOrigin) {
  TPdfPageFrame frame;
  Load(frame, PagePdf("/CropBox [100 100 512 692]"));
  EXPECT_FLOAT_EQ(frame.GetPageWidth(), 412);
  EXPECT_FLOAT_EQ(frame.GetPageHeight(), 592);
  // Starting at -1, a value no edge has here, shows that the call filled in all four.
  float l = -1, b = -1, r = -1, t = -1;
  frame.GetCropBox(l, b, r, t);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(b, 100);
  EXPECT_EQ(r, 512);
  EXPECT_EQ(t, 692);
  // Page coordinates keep the file's origin: the crop's top-left corner is (100, 692), not (0,
  // 592).
  EXPECT_EQ(frame.PageToDevice(100, 692), (TPdfDevicePoint{0, 0}));
  // The drawn width is 412 * 96 / 72 = 549.33, rounded to 549. The right edge must still come back
  // as 512, so the conversion scales by the rounded size; a plain 72 / 96 would give 511.75.
  TPdfRect page = frame.DeviceToPage(TPdfDeviceRect{0, 0, frame.DrawWidth(), frame.DrawHeight()});
  EXPECT_NEAR(page.Left, 100, 1e-3);
  EXPECT_NEAR(page.Top, 692, 1e-3);
  EXPECT_NEAR(page.Right, 512, 1e-3);
  EXPECT_NEAR(page.Bottom, 100, 1e-3);
}

TEST(PageFrame, FitAutoCentresThePage) {
  TPdfPageFrame frame;
  Load(frame, PagePdf(""));
  frame.SetScrollBarExtent(17, 17);
  frame.SetClientSize(400, 400);
  EXPECT_FALSE(frame.Headless());
  // Height limits the fit: 612 * 400 / 792 = 309.09. The 91 columns left over put the page at 45.
  EXPECT_EQ(frame.DrawWidth(), 309);
  EXPECT_EQ(frame.DrawHeight(), 400);
  EXPECT_EQ(frame.DrawX(), 45);
  EXPECT_EQ(frame.DrawY(), 0);
  EXPECT_FALSE(frame.HorzScrollVisible());
  EXPECT_FALSE(frame.VertScrollVisible());
  frame.SetScaleMode(TPdfControlScaleMode::smFitWidth);
  // 400 - 17 = 383 wide makes the page about 496 high, more than the client's 400, hence the bar.
  EXPECT_EQ(frame.DrawWidth(), 383);  // the vertical bar takes its width
  EXPECT_TRUE(frame.VertScrollVisible());
  // A rendering of the view: the page starts 45 columns in; only the page is white.
  frame.SetScaleMode(TPdfControlScaleMode::smFitAuto);
  TBitmap bmp = frame.RenderPage();
  EXPECT_EQ(bmp.Width(), 309);
  EXPECT_EQ(bmp.Pixel(10, 10), 0xFF000000u);
  EXPECT_EQ(bmp.Pixel(60, 10), 0xFFFFFFFFu);
}

TEST(PageFrame, ZoomWithScrollBars) {
  TPdfPageFrame frame;
  Load(frame, PagePdf(""));
  frame.SetScrollBarExtent(17, 17);
  frame.SetClientSize(400, 400);
  frame.SetScaleMode(TPdfControlScaleMode::smZoom);
  EXPECT_EQ(frame.DrawWidth(), 816);
  EXPECT_EQ(frame.DrawHeight(), 1056);
  EXPECT_TRUE(frame.HorzScrollVisible());
  EXPECT_TRUE(frame.VertScrollVisible());
  EXPECT_EQ(frame.DrawX(), 0);
  // Each bar takes 17 pixels from the other direction, so 383 rows show and 673 remain to scroll.
  EXPECT_EQ(frame.VertScrollMax(), 1056 - 383);
  EXPECT_TRUE(frame.ScrollContent(30, 100));
  EXPECT_EQ(frame.DrawX(), -30);
  EXPECT_EQ(frame.DrawY(), -100);
  // A target past the end stops at the maximum; the result tells whether the view moved, so the
  // next step down returns false.
  EXPECT_TRUE(frame.ScrollContentTo(0, 1 << 30));
  EXPECT_EQ(frame.VertScrollPos(), 1056 - 383);
  EXPECT_FALSE(frame.ScrollContent(0, 10));
  // Conversions follow the scrolled placement.
  TPdfPoint p = frame.DeviceToPage(0, 0);
  // Row 0 now shows what lies 673 pixels below the page's top: 792 - 504.75 = 287.25 points.
  EXPECT_NEAR(p.Y, 792 - (1056 - 383) * 72.0 / 96.0, 1e-3);
  frame.SetZoomPercentage(0);
  // Zoom is held within 1 to 10000 percent.
  EXPECT_EQ(frame.ZoomPercentage(), 1);
  frame.SetZoomPercentage(20000);
  EXPECT_EQ(frame.ZoomPercentage(), 10000);
}

TEST(PageFrame, PagesAndPageNumbers) {
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  // The widths 200, 300 and 400 tell which page is current.
  for (int i = 0; i < 3; ++i) frame.Document().NewPage(200 + 100 * i, 300);
  int changes = 0;
  // Set before DocumentChanged, so that a notification from that call is counted too.
  frame.OnPageChange = [&] { ++changes; };
  frame.DocumentChanged();
  EXPECT_EQ(frame.PageNumber(), 1);
  frame.SetPageNumber(3);
  EXPECT_EQ(frame.PageIndex(), 2);
  EXPECT_FLOAT_EQ(frame.GetPageWidth(), 400);
  // An index outside the document goes to the nearest page: 10 becomes 2, -4 becomes 0.
  frame.SetPageIndex(10);
  EXPECT_EQ(frame.PageIndex(), 2);
  frame.SetPageIndex(-4);
  EXPECT_EQ(frame.PageIndex(), 0);
  EXPECT_FALSE(frame.GotoPrevPage());
  EXPECT_TRUE(frame.GotoNextPage());
  EXPECT_EQ(frame.PageIndex(), 1);
  frame.UpdatePage();
  // A lower bound, which leaves open whether a request that stays on the same page also notifies.
  EXPECT_GE(changes, 5);
}

TEST(PageFrame, NeutralWithoutADocument) {
  TPdfPageFrame frame;
  EXPECT_EQ(frame.CurrentPage(), nullptr);
  EXPECT_EQ(frame.GetPageWidth(), 0);
  EXPECT_EQ(frame.PageToDevice(10, 10), (TPdfDevicePoint{0, 0}));
  EXPECT_EQ(frame.DeviceToPage(10, 10).X, 0);
  EXPECT_EQ(frame.PageToDevice(TPdfRect{1, 2, 3, 4}), (TPdfDeviceRect{}));
  EXPECT_TRUE(frame.RenderPage().Empty());
  EXPECT_TRUE(frame.RenderPageRegion(0, 10, 10, 10, 72).Empty());
  EXPECT_EQ(frame.GetObjectCount(), 0);
  EXPECT_EQ(frame.GetCharacterCount(), 0);
  EXPECT_EQ(frame.PageText(), "");
  EXPECT_FALSE(frame.AddJpegImage(test::TinyJpeg(), 0, 0, 10, 10));
  frame.AddText("x", 12, 0, 0);  // nothing without a document, not even the font check
}

TEST(PageFrame, RenderPageRegionAndTiles) {
  TPdfPageFrame frame;
  Load(frame, PagePdf(""));
  // The region is given as left, top, width and height in points, then the dpi; at 72 a point is a
  // pixel.
  TBitmap whole = frame.RenderPageRegion(0, 792, 612, 792, 72);
  EXPECT_EQ(whole.Width(), 612);
  EXPECT_EQ(whole.Height(), 792);
  // The region around the text at 300 DPI holds dark pixels; an empty region does not.
  auto dark = [](const TBitmap& b) {
    // The low byte is one colour channel, enough to tell black text from white paper; a single
    // dark pixel decides.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if ((b.Pixel(x, y) & 0xFF) < 100) return true;
    return false;
  };
  TBitmap text = frame.RenderPageRegion(140, 620, 120, 30, 300);
  // 120 * 300 / 72 = 500 and 30 * 300 / 72 = 125.
  EXPECT_EQ(text.Width(), 500);
  EXPECT_EQ(text.Height(), 125);
  EXPECT_TRUE(dark(text));
  EXPECT_FALSE(dark(frame.RenderPageRegion(300, 300, 100, 100, 150)));
  // On a page drawn 816 x 1056 the text starts at x = 200 with its baseline at y = 256, inside
  // this tile.
  TBitmap tile = frame.RenderTile(190, 230, 100, 50, 816, 1056);
  EXPECT_EQ(tile.Width(), 100);
  EXPECT_TRUE(dark(tile));
  EXPECT_TRUE(frame.RenderTile(0, 0, 0, 10, 816, 1056).Empty());
  // At 10000 % the page is not rendered as one bitmap; a tile of it is.
  frame.SetZoomPercentage(10000);
  EXPECT_EQ(frame.DrawWidth(), 81600);
  EXPECT_TRUE(frame.RenderPage().Empty());
  EXPECT_EQ(frame.RenderTile(19000, 23000, 200, 100, frame.DrawWidth(), frame.DrawHeight()).Width(), 200);
  // At this resolution the page would be 850000 pixels wide; the result is an empty bitmap.
  EXPECT_TRUE(frame.RenderPageRegion(0, 792, 612, 792, 100000).Empty());
}

TEST(PageFrame, TextInRectangle) {
  TPdfPageFrame frame;
  Load(frame, PagePdf(""));
  TPdfDeviceRect r = frame.PageToDevice(TPdfRect{140, 620, 300, 590});
  // In page points the top (620) is the larger value; converting must flip it, giving rows of
  // about 229 and 269.
  EXPECT_LT(r.Top, r.Bottom);
  EXPECT_NE(frame.TextInRectangle(r).find("Hello"), std::string::npos);
  // This corner reaches only 37.5 points into the page, while the text begins at 150.
  EXPECT_EQ(frame.TextInRectangle(TPdfDeviceRect{0, 0, 50, 50}), "");
  // "Hello World" has 11 characters, counting the space.
  EXPECT_GT(frame.GetCharacterCount(), 10);
  EXPECT_NE(frame.PageText().find("Hello World"), std::string::npos);
}

}  // namespace
}  // namespace pdft
