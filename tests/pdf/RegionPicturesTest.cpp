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

}  // namespace
}  // namespace pdft
