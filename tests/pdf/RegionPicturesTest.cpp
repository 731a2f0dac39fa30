// Several regions of one page rendered at once, on helper threads replaying the page's
// recorded content: each picture is the one a rendering of that region alone gives.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"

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
    std::mutex mutex;
    std::vector<TBitmap> together(requests.size());
    std::vector<int> calls(requests.size(), 0);
    RenderPageUserRegions(page, requests, threads, [&](size_t AIndex, TBitmap& ABitmap) {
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
