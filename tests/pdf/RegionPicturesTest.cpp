// Several regions of one page rendered at once, on helper threads replaying the page's
// recorded content: each picture is the one a rendering of that region alone gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

bool SameBitmap(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int y = 0; y < A.Height(); ++y)
    if (std::char_traits<char>::compare(reinterpret_cast<const char*>(A.ScanLine(y)),
                                        reinterpret_cast<const char*>(B.ScanLine(y)), A.BytesPerScanline()) != 0)
      return false;
  return true;
}

TEST(RegionPicturesTest, EveryRegionAsRenderedAloneWhateverTheThreads) {
  TPdfDocument doc;
  doc.LoadFromFile(std::string(PDFT_TEST_DATA_DIR) + "/papers/shaded-figures.pdf");
  TPdfPage& page = doc.Pages(0);
  // A shaded figure, the ball inside it, the figure's label and the text beside it, a
  // region off the page, an empty one; with text, without, and without some glyphs.
  TPdfRegionRenderOptions noText, someGlyphs;
  noText.NoText = true;
  someGlyphs.DropTextIn = {TPdfRect{300, 620, 600, 500}, TPdfRect{60, 400, 300, 300}};
  std::vector<TPdfRegionRequest> requests = {
      {TPdfRect{79.6, 613.9, 278.1, 528.9}, 300, {}},  {TPdfRect{108, 599.7, 164.7, 543}, 300, someGlyphs},
      {TPdfRect{79.6, 613.9, 278.1, 528.9}, 300, noText}, {TPdfRect{300, 700, 560, 480}, 150, someGlyphs},
      {TPdfRect{60, 450, 300, 300}, 200, someGlyphs},   {TPdfRect{700, 900, 800, 800}, 300, {}},
      {TPdfRect{100, 100, 100, 200}, 300, {}},           {TPdfRect{79.6, 613.9, 278.1, 528.9}, 0, {}}};
  std::vector<TBitmap> alone;
  for (const TPdfRegionRequest& r : requests) alone.push_back(RenderPageUserRegion(page, r.Rect, r.Dpi, r.Options));
  ASSERT_FALSE(alone[0].Empty());
  ASSERT_FALSE(SameBitmap(alone[0], alone[2]));  // the label is in one and not the other
  EXPECT_TRUE(alone[6].Empty());
  EXPECT_TRUE(alone[7].Empty());
  for (int threads : {1, 4, 16}) {
    // A page of its own each time: the helpers start while its content is recorded.
    TPdfDocument fresh;
    fresh.LoadFromFile(std::string(PDFT_TEST_DATA_DIR) + "/papers/shaded-figures.pdf");
    std::mutex mutex;
    std::vector<TBitmap> together(requests.size());
    std::vector<int> calls(requests.size(), 0);
    RenderPageUserRegions(fresh.Pages(0), requests, threads, [&](size_t AIndex, TBitmap& ABitmap) {
      std::lock_guard<std::mutex> lock(mutex);
      ++calls[AIndex];
      together[AIndex] = ABitmap;
    });
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(calls[i], 1) << "threads " << threads << ", region " << i;
      EXPECT_TRUE(SameBitmap(together[i], alone[i])) << "threads " << threads << ", region " << i;
    }
  }
  RenderPageUserRegions(page, {}, 4, [](size_t, TBitmap&) { ADD_FAILURE() << "no region asked for"; });
}

// A page of the kinds of content whose drawing depends most on how it was recorded:
// shadings (axial and radial, extended; a type 4 mesh), an image with a soft mask and
// interpolation, a transparency group with a blend mode, a luminosity soft mask, a tiling
// pattern, clipping by text and by an even-odd path, and text.
std::vector<uint8_t> DrawingKindsPdf() {
  const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.3 1] /C1 [1 0.4 0.3] /N 1 >>";
  // Mesh vertices: flag, x, y (16 bits over the page) and RGB.
  const std::string mesh = "00 2000 2000 FF0000 00 C000 3000 00FF00 00 7000 E000 0000FF 01 F000 D000 FFFF00>";
  return test::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >>"
      " /XObject << /Im1 6 0 R /Fm1 8 0 R >> /Shading << /Ax 9 0 R /Ra 10 0 R /Me 11 0 R >>"
      " /ExtGState << /G1 12 0 R /G2 13 0 R >> /Pattern << /P1 15 0 R >> >> /Contents 4 0 R >>",
      test::Stream("", "q 50 500 250 200 re W n /Ax sh Q q 320 480 m 560 480 l 440 740 l h W n /Ra sh Q\n"
                       "q 0 0 300 300 re 60 60 120 120 re W* n /Me sh Q\n"
                       "q 200 0 0 150 330 300 cm /Im1 Do Q /G1 gs q /Fm1 Do Q\n"
                       "q /G2 gs 0 0.5 0 rg 300 40 280 220 re f Q /Pattern cs /P1 scn 40 320 240 150 re f\n"
                       "BT /F1 90 Tf 7 Tr 60 200 Td (Clip) Tj ET q 1 0 0 rg 40 180 300 100 re f Q\n"
                       "0 g BT /F1 11 Tf 60 760 Td (Shadings, images, groups and masks drawn twice) Tj ET\n"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      test::Stream("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"
                   " /Interpolate true /SMask 7 0 R /Filter /ASCIIHexDecode",
                   "FF0000 00FF00 0000FF FFFF00 00FFFF FF00FF>"),
      test::Stream("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"
                   " /Filter /ASCIIHexDecode",
                   "FF 80 20 40 C0 FF>"),
      test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /I true >>"
                   " /Resources << /ExtGState << /M 14 0 R >> >>",
                   "/M gs 0 1 0 rg 100 100 200 250 re f 1 0 1 rg 180 200 200 200 re f"),
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 520 280 690] /Function " + fn + " /Extend [true true] >>",
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [440 600 10 450 610 120] /Function " + fn +
          " /Extend [true false] >>",
      test::Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8"
                   " /Decode [0 612 0 792 0 1 0 1 0 1] /Filter /ASCIIHexDecode",
                   mesh),
      "<< /ca 0.6 /CA 0.5 >>",
      "<< /SMask << /S /Luminosity /G 16 0 R >> >>",
      "<< /BM /Multiply /ca 0.7 >>",
      test::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>",
                   "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f"),
      test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceRGB >>"
                   " /Resources << /Shading << /Ra 10 0 R >> >>",
                   "/Ra sh"),
  });
}

// A document run records each page's content in its text pass (the same run that reads
// the text layer and the objects); every rendering replaying that recording is the one a
// recording of its own gives: whole pages, figures at 300 dpi, without text.
TEST(RegionPicturesTest, ContentRecordedInTheTextPassDrawsAsItsOwnRecording) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {{"drawing kinds", DrawingKindsPdf()},
                                                                     {"standard objects", test::StandardObjectsPdf()},
                                                                     {"turned page", test::StandardObjectsPdf("/Rotate 90")}};
  const std::filesystem::path papers = std::filesystem::path(PDFT_TEST_DATA_DIR) / "papers";
  for (const char* name : {"shaded-figures.pdf", "conference.pdf"}) {
    std::ifstream in(papers / name, std::ios::binary);
    cases.push_back({name, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
  }
  TPdfRegionRenderOptions noText;
  noText.NoText = true;
  for (const auto& [name, bytes] : cases) {
    TPdfDocument own, run;
    own.LoadFromBytes(bytes);
    run.LoadFromBytes(bytes);
    run.SetReadObjectsWithText(true);
    ASSERT_GT(run.PageCount(), 0) << name;
    for (int p = 0; p < std::min(run.PageCount(), 3); ++p) {
      TPdfPage& a = own.Pages(p);
      TPdfPage& b = run.Pages(p);
      ASSERT_GT(b.CharCount(), 0) << name << " page " << p + 1;  // the text pass
      const TPdfRect page{0, 792, 612, 0}, figure{40, 720, 300, 480}, lower{300, 500, 580, 40};
      for (const auto& [rect, dpi, options] :
           {std::tuple{page, 72, TPdfRegionRenderOptions{}}, std::tuple{figure, 300, TPdfRegionRenderOptions{}},
            std::tuple{lower, 300, noText}}) {
        const TBitmap mine = RenderPageUserRegion(a, rect, dpi, options);
        ASSERT_FALSE(mine.Empty()) << name;
        EXPECT_TRUE(SameBitmap(mine, RenderPageUserRegion(b, rect, dpi, options)))
            << name << " page " << p + 1 << " at " << dpi << " dpi";
      }
    }
  }
}

int DarkPixels(const TBitmap& ABitmap) {
  int n = 0;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < ABitmap.Width(); ++x) {
      const uint32_t p = ABitmap.Pixel(x, y);
      n += ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
    }
  return n;
}

TEST(RegionPicturesTest, GlyphsAtKeptOriginsStayInsideDropRectangles) {
  TPdfDocument doc;
  doc.LoadFromFile(std::string(PDFT_TEST_DATA_DIR) + "/papers/shaded-figures.pdf");
  TPdfPage& page = doc.Pages(0);
  // Equation (2) under the paragraph's last line: the rectangle the paragraph is written
  // in reaches over the upper limit "n" of the sum and over the integral sign, which is
  // drawn from the top (the glyph hangs below its origin).
  const TPdfRect formula{370, 232, 500, 182};
  const TPdfRect integral{441, 227, 450, 186};
  const TPdfPoint n{407.907, 216.519}, intSign{444.439, 217.626};
  TPdfRegionRenderOptions dropped, kept, missed;
  dropped.DropTextIn = {TPdfRect{309, 482, 557, 217}};
  kept = dropped;
  kept.KeepTextAt = {n, intSign};
  missed = dropped;
  missed.KeepTextAt = {TPdfPoint{n.X + 0.5, n.Y}, TPdfPoint{intSign.X, intSign.Y - 0.5}};
  const std::vector<TPdfRegionRequest> requests = {{formula, 300, dropped}, {formula, 300, kept},
                                                   {formula, 300, missed}, {integral, 300, kept},
                                                   {integral, 300, dropped}};
  std::vector<TBitmap> alone;
  for (const TPdfRegionRequest& r : requests) alone.push_back(RenderPageUserRegion(page, r.Rect, r.Dpi, r.Options));
  EXPECT_GT(DarkPixels(alone[1]), DarkPixels(alone[0]) + 200) << "the n and the integral sign are kept";
  EXPECT_TRUE(SameBitmap(alone[2], alone[0])) << "only glyphs drawn at a kept origin";
  EXPECT_GT(DarkPixels(alone[3]), 150) << "the whole integral sign";
  EXPECT_LT(DarkPixels(alone[4]), 20) << "only the edge of the plus sign beside it";
  // The decision is the glyph's own, the same on every thread.
  std::mutex mutex;
  std::vector<TBitmap> together(requests.size());
  RenderPageUserRegions(page, requests, 4, [&](size_t AIndex, TBitmap& ABitmap) {
    std::lock_guard<std::mutex> lock(mutex);
    together[AIndex] = ABitmap;
  });
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_TRUE(SameBitmap(together[i], alone[i])) << "region " << i;
}

}  // namespace
}  // namespace pdft
