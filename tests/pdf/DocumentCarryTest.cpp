// A translated document keeps its source's outline, links, information and page labels,
// following the pages that were translated.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/common/AtomicFile.h"
#include "core/common/Bitmap.h"
#include "core/common/Version.h"
#include "core/pdf/PdfAnnotation.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDocumentCarry.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfStreamWriter.h"
#include "support/PdfObjects.h"

using namespace pdft;

namespace {

// Checks that outline, links, information and page labels survive when pages of a source PDF
// become a new document. The tests build small PDFs from object strings, pass source and target
// through the carry functions, save the result, load it again and look at what a reader finds
// there. The order of calls matters: the pages of the target have to exist first, then placements
// tell the carry step where each source page went, and only then is the document saved. The later
// tests repeat this for the bilingual layouts and for a file written page by page, which has to
// match the document composed in memory.
std::string BuildPdf(const std::vector<std::string>& AObjects, const std::string& ATrailerExtra) {
  std::string out = test::JoinPdfObjects(AObjects, "%PDF-1.7\n", ATrailerExtra);
  return out;
}

// Three pages (the first with a crop box starting at (20, 30)); links on page 1 to a URI,
// to page 2 and to page 3; an outline "Intro" (page 1) > "Details" (page 2), "Appendix"
// (page 3) > "Late" (page 2); information; labels i, ii, then 1.
std::vector<uint8_t> SourcePdf() {
  // References such as "8 0 R" rely on the position in this list, the first entry being object 1:
  // pages are 3 to 5, links 6, 7 and 13, the outline 8 to 12 and the information 14. A new object
  // belongs at the end, or the references after it have to be renumbered.
  std::vector<std::string> o;
  // The label ranges start at page indices 0 and 2. The second has the prefix "A-" and no start
  // value, so it counts from 1 and the third page is labelled "A-1".
  o.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> >>");
  o.push_back("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  // The crop box makes the visible page 592 x 762 with its corner at (20, 30). The tests size the
  // first translated page to match and expect everything on it to move by (-20, -30).
  o.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [20 30 612 792] /Annots [6 0 R 7 0 R 13 0 R] >>");
  o.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  o.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  o.push_back("<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] /A << /S /URI /URI (https://example.org/paper) >> >>");
  o.push_back("<< /Type /Annot /Subtype /Link /Rect [100 600 150 612] /Dest [4 0 R /XYZ 72 500 null] >>");
  o.push_back("<< /Type /Outlines /First 9 0 R /Last 11 0 R /Count 2 >>");
  o.push_back("<< /Title (Intro) /Parent 8 0 R /Next 11 0 R /First 10 0 R /Last 10 0 R /Count 1 /Dest [3 0 R /XYZ 40 700 null] >>");
  o.push_back("<< /Title (Details) /Parent 9 0 R /Dest [4 0 R /Fit] >>");
  o.push_back("<< /Title (Appendix) /Parent 8 0 R /Prev 9 0 R /First 12 0 R /Last 12 0 R /Count 1 /Dest [5 0 R /Fit] >>");
  // This entry reaches its page through a GoTo action instead of a /Dest as the other entries do,
  // so both ways of naming a target are covered. It also points back to page 2 from below an entry
  // for page 3, which matters when page 3 is left out.
  o.push_back("<< /Title (Late) /Parent 11 0 R /A << /S /GoTo /D [4 0 R /FitH 300] >> >>");
  o.push_back("<< /Type /Annot /Subtype /Link /Rect [300 600 350 612] /Dest [5 0 R /Fit] >>");
  o.push_back("<< /Title (Source title) /Author (A. Author) /Subject (Subj) /Keywords (k1, k2) /Producer (Other) "
              "/CreationDate (D:20200102030405Z) >>");
  const std::string s = BuildPdf(o, "/Info 14 0 R");
  return std::vector<uint8_t>(s.begin(), s.end());
}

// One outline entry as the tests compare it. Page counts from 1, unlike the page indices passed to
// Pages(), and Depth is 0 for the top level.
struct TOutlineEntry {
  std::string Title;
  int Page;
  int Depth;
};

// Walks the tree depth first and appends each parent before its children, so the outline of the
// source would come out as Intro 0, Details 1, Appendix 0, Late 1. Children are fetched through
// ADoc, so it has to be the document the bookmarks came from.
void Flatten(TPdfDocument& ADoc, const TPdfBookmarks& AItems, int ADepth, std::vector<TOutlineEntry>& AOut) {
  for (const TPdfBookmark& b : AItems) {
    AOut.push_back({b.Title, b.PageNumber, ADepth});
    Flatten(ADoc, ADoc.GetBookmarkChildren(b), ADepth + 1, AOut);
  }
}

}  // namespace

// Leaves page 3 out on purpose: whatever points to it has to go, while entries and links that lead
// to the two remaining pages have to stay and be moved with them.
TEST(DocumentCarryTest, OutlineLinksInformationAndLabelsFollowTheTranslatedPages) {
  TPdfDocument source;
  source.LoadFromBytes(SourcePdf());
  EXPECT_EQ(PageLabel(source, 0), "i");
  EXPECT_EQ(PageLabel(source, 1), "ii");
  EXPECT_EQ(PageLabel(source, 2), "A-1");

  // Pages 1 and 2 translated; page 3 is not in the output.
  TPdfDocument target;
  ASSERT_TRUE(target.NewDocument());
  target.NewPage(592, 762);
  target.NewPage(612, 792);
  // The list holds source page indices counted from 0, in output order. Each placement carries the
  // offset that takes source coordinates to the new page, here minus the crop box corner.
  const std::vector<TPagePlacement> placements = TranslatedPagePlacements(source, {0, 1});
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_DOUBLE_EQ(placements[0].OffsetX, -20);
  EXPECT_DOUBLE_EQ(placements[0].OffsetY, -30);
  const TCarryResult carried = CarryDocumentStructure(source, target, placements);
  // Two of the three links remain, since the one to page 3 has no target. Of the four outline
  // entries "Appendix" goes for the same reason, which leaves three.
  EXPECT_EQ(carried.Links, 2);
  EXPECT_EQ(carried.OutlineEntries, 3);
  EXPECT_TRUE(carried.PageLabels);

  TPdfDocument out;
  // The checks run on a saved and reloaded copy, so they cover what was written to the PDF and not
  // just the state of the target in memory.
  out.LoadFromBytes(target.SaveToBytes());
  std::vector<TOutlineEntry> outline;
  Flatten(out, out.GetBookmarks(), 0, outline);
  ASSERT_EQ(outline.size(), 3u);
  // "Appendix" leads to a page left out, so it goes and its child takes its place.
  EXPECT_EQ(outline[0].Title, "Intro");
  EXPECT_EQ(outline[0].Depth, 0);
  EXPECT_EQ(outline[1].Title, "Details");
  EXPECT_EQ(outline[1].Depth, 1);
  EXPECT_EQ(outline[2].Title, "Late");
  EXPECT_EQ(outline[2].Depth, 0);
  EXPECT_EQ(outline[0].Page, 1);
  EXPECT_EQ(outline[1].Page, 2);
  EXPECT_EQ(outline[2].Page, 2);

  TPdfPage& first = out.Pages(0);
  ASSERT_EQ(first.Annotations().Count(), 2) << "the link to the page left out is dropped";
  TPdfAnnotation& uri = first.Annotations().Items(0);
  EXPECT_EQ(uri.LinkType(), TPdfAnnotationLinkType::altURI);
  EXPECT_EQ(uri.LinkUri(), "https://example.org/paper");
  // The source rectangle [100 700 200 720] shifted by (-20, -30) gives [80 670 180 690].
  EXPECT_NEAR(uri.Rect().Left, 80, 0.01);
  EXPECT_NEAR(uri.Rect().Bottom, 670, 0.01);
  EXPECT_NEAR(uri.Rect().Right, 180, 0.01);
  EXPECT_NEAR(uri.Rect().Top, 690, 0.01);
  TPdfAnnotation& go = first.Annotations().Items(1);
  std::unique_ptr<TPdfLinkGotoDestination> dest;
  ASSERT_TRUE(go.GetLinkGotoDestination(dest));
  EXPECT_EQ(dest->PageIndex(), 1);
  // A destination moves with the page it leads to, not with the page that holds the link. The link
  // rectangle shifts by the crop box of page 1, but its target (72, 500) on page 2 stays as it
  // was.
  EXPECT_NEAR(dest->X(), 72, 0.01) << "page 2 has no crop box shift";
  EXPECT_NEAR(dest->Y(), 500, 0.01);
  EXPECT_NEAR(go.Rect().Left, 80, 0.01);
  EXPECT_NEAR(go.Rect().Bottom, 570, 0.01);

  EXPECT_EQ(out.GetMetaText("Title"), "Source title");
  EXPECT_EQ(out.GetMetaText("Author"), "A. Author");
  EXPECT_EQ(out.GetMetaText("Subject"), "Subj");
  EXPECT_EQ(out.GetMetaText("Keywords"), "k1, k2");
  EXPECT_EQ(out.GetMetaText("CreationDate"), "D:20200102030405Z");
  // Producer is replaced, not carried: the source says "Other". The creation date stays that of
  // the source, while ModDate, which the source lacks, is filled in.
  EXPECT_EQ(out.GetMetaText("Producer"), AppTitle());
  EXPECT_EQ(out.GetMetaText("Creator"), AppTitle());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The rest of the date depends on when the test runs.
  EXPECT_EQ(out.GetMetaText("ModDate").rfind("D:20", 0), 0u);

  EXPECT_EQ(PageLabel(out, 0), "i");
  EXPECT_EQ(PageLabel(out, 1), "ii");
}

// The carry step has to cope with a source that has no outline, labels, links or information.
// Missing parts read back as empty, not as defaults, yet Producer is still written.
TEST(DocumentCarryTest, ASourceWithoutStructureLeavesNoneBehind) {
  std::vector<std::string> o;
  o.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  o.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  o.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  const std::string s = BuildPdf(o, "");
  TPdfDocument source;
  source.LoadFromBytes(std::vector<uint8_t>(s.begin(), s.end()));
  TPdfDocument target;
  ASSERT_TRUE(target.NewDocument());
  target.NewPage(200, 200);
  const TCarryResult carried = CarryDocumentStructure(source, target, TranslatedPagePlacements(source, {0}));
  EXPECT_EQ(carried.Links, 0);
  EXPECT_EQ(carried.OutlineEntries, 0);
  EXPECT_FALSE(carried.PageLabels);
  TPdfDocument out;
  out.LoadFromBytes(target.SaveToBytes());
  EXPECT_TRUE(out.GetBookmarks().empty());
  EXPECT_EQ(PageLabel(out, 0), "");
  EXPECT_EQ(out.GetMetaText("Producer"), AppTitle());
  EXPECT_EQ(out.GetMetaText("Title"), "");
}

TEST(DocumentCarryTest, BilingualLayoutsKeepPagesLinksAndOutline) {
  TPdfDocument source;
  source.LoadFromBytes(SourcePdf());
  TPdfDocument translated;
  ASSERT_TRUE(translated.NewDocument());
  translated.NewPage(592, 762);
  translated.NewPage(612, 792);
  struct TCase {
    // Sizes and LinksPerPage have one element per output page and must be equally long. In the
    // alternating layout the order is source 1, translation 1, source 2, translation 2, so
    // "Details" moves to page 4. Side by side, the widths double (2 x 592 = 1184) and both sets of
    // two links land on one page.
    TDualLayout Layout;
    std::vector<std::pair<float, float>> Sizes;
    std::vector<int> LinksPerPage;
    int DetailsPage;  // 1-based page of the outline entry "Details"
  };
  for (const TCase& c : {TCase{TDualLayout::dlTranslationOnly, {{592, 762}, {612, 792}}, {2, 0}, 2},
                         TCase{TDualLayout::dlAlternate, {{592, 762}, {592, 762}, {612, 792}, {612, 792}}, {2, 2, 0, 0}, 4},
                         TCase{TDualLayout::dlSideBySide, {{1184, 762}, {1224, 792}}, {4, 0}, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.Layout));
    TPdfDocument composed;
    const std::vector<TPagePlacement> placements = ComposeDualDocument(source, translated, {0, 1}, c.Layout, composed);
    CarryDocumentStructure(source, composed, placements);
    TPdfDocument out;
    out.LoadFromBytes(composed.SaveToBytes());
    ASSERT_EQ(out.PageCount(), static_cast<int>(c.Sizes.size()));
    for (int i = 0; i < out.PageCount(); ++i) {
      EXPECT_NEAR(out.Pages(i).Width(), c.Sizes[i].first, 0.01) << i;
      EXPECT_NEAR(out.Pages(i).Height(), c.Sizes[i].second, 0.01) << i;
      EXPECT_EQ(out.Pages(i).Annotations().Count(), c.LinksPerPage[i]) << i;
    }
    std::vector<TOutlineEntry> outline;
    Flatten(out, out.GetBookmarks(), 0, outline);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[1].Title, "Details");
    EXPECT_EQ(outline[1].Page, c.DetailsPage);
    // Internal links lead to the translation of their page.
    for (int i = 0; i < out.PageCount(); ++i)
      for (int k = 0; k < out.Pages(i).Annotations().Count(); ++k) {
        TPdfAnnotation& a = out.Pages(i).Annotations().Items(k);
        std::unique_ptr<TPdfLinkGotoDestination> dest;
        // Links without a page destination, such as the URI link, are passed over. The link on the
        // source's own page is held to the same target as the one on the translation.
        if (a.GetLinkGotoDestination(dest)) EXPECT_EQ(dest->PageIndex() + 1, c.DetailsPage);
      }
    if (c.Layout == TDualLayout::dlSideBySide) {
      // The URI link of the translated half sits right of the source half.
      std::vector<double> lefts;
      for (int k = 0; k < out.Pages(0).Annotations().Count(); ++k)
        if (out.Pages(0).Annotations().Items(k).LinkType() == TPdfAnnotationLinkType::altURI)
          lefts.push_back(out.Pages(0).Annotations().Items(k).Rect().Left);
      ASSERT_EQ(lefts.size(), 2u);
      std::sort(lefts.begin(), lefts.end());
      EXPECT_NEAR(lefts[0], 80, 0.01);
      // The right half starts at the width of the left one: 592 + 80 = 672.
      EXPECT_NEAR(lefts[1], 672, 0.01);
    }
  }
  EXPECT_FALSE(ParseDualLayout("sideways").has_value());
  EXPECT_EQ(ParseDualLayout("side-by-side"), TDualLayout::dlSideBySide);
}

namespace {

// One page of 300 x 200 turned by ARotate, with a red box in one corner, a blue one in the
// opposite corner and a link over the red box.
std::vector<uint8_t> TurnedPagePdf(int ARotate) {
  // The boxes differ in colour, size and distance from the edges, so no quarter turn maps the
  // picture onto itself and a wrong rotation shows up in the pixels. The link rectangle below
  // repeats the red box, (20, 20) to (80, 60), and has to change along with it.
  const std::string content = "1 0 0 rg 20 20 60 40 re f 0 0 1 rg 200 140 80 50 re f";
  std::vector<std::string> o;
  o.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  o.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  o.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate " + std::to_string(ARotate) +
              " /Contents 4 0 R /Annots [5 0 R] >>");
  o.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  o.push_back("<< /Type /Annot /Subtype /Link /Rect [20 20 80 60] /A << /S /URI /URI (https://example.org/red) >> >>");
  const std::string s = BuildPdf(o, "");
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Draws one pixel per point, so that pixel columns and rows can be compared with page coordinates
// directly. Adding 0.5 before the cast rounds to the nearest whole size.
TBitmap RenderAt72(TPdfPage& APage) {
  const int w = static_cast<int>(APage.Width() + 0.5f), h = static_cast<int>(APage.Height() + 0.5f);
  TBitmap bmp(w, h);
  APage.Draw(bmp, 0, 0, w, h);
  return bmp;
}

// Mean difference per channel (0 ... 255) of ABig's part at AX with ASmall.
double MeanDifference(const TBitmap& ABig, int AX, const TBitmap& ASmall) {
  // The three lowest bytes of each pixel are the colour channels; the top byte is skipped. ASmall
  // must not be empty, and ABig has to reach at least AX + its width. Red against white differs by
  // 255 in two channels, or 170 on average, so a missing red box of 2400 pixels on a white page of
  // 60000 gives 6.8, well above the limit of 2 used below.
  double sum = 0;
  for (int y = 0; y < ASmall.Height(); ++y)
    for (int x = 0; x < ASmall.Width(); ++x) {
      const uint32_t a = ABig.Pixel(AX + x, y), b = ASmall.Pixel(x, y);
      for (int k = 0; k < 24; k += 8) sum += std::abs(static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF));
    }
  return sum / (3.0 * ASmall.Width() * ASmall.Height());
}

}  // namespace

// Composed at once or written page by page (streamed).
TEST(DocumentCarryTest, SideBySideShowsATurnedPageAsAViewerShowsIt) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pdft_carry_turned_" + std::to_string(::getpid()) + ".pdf")).string();
  for (int run = 0; run < 8; ++run) {
    const bool streamed = run >= 4;
    // Runs 0 to 3 compose in memory and 4 to 7 stream, each group going through 0, 90, 180 and 270
    // degrees. Run 6, for example, is streamed at 180.
    const int rotate = run % 4 * 90;
    SCOPED_TRACE(std::to_string(rotate) + (streamed ? " streamed" : ""));
    // The translation of a turned page is turned the same way (the composer gives it the
    // source's rotation): here a copy of the source stands for it.
    TPdfDocument source;
    source.LoadFromBytes(TurnedPagePdf(rotate));
    TPdfDocument translated;
    translated.LoadFromBytes(TurnedPagePdf(rotate));
    TPdfDocument out;
    if (streamed) {
      WriteFileAtomically(path, [&](int AFd) {
        TPdfStreamWriter writer(AFd, path);
        // The translated page is serialized first and then joined with the source page. The extra
        // argument true goes with the side-by-side layout; pages handed to WritePage are
        // serialized without it.
        writer.WriteSideBySidePage(source, 0, writer.SerializePage(translated, 0, true));
        FinishStreamedTranslation(source, writer, {0}, TDualLayout::dlSideBySide);
      });
      out.LoadFromFile(path);
    } else {
      TPdfDocument composed;
      const auto placements = ComposeDualDocument(source, translated, {0}, TDualLayout::dlSideBySide, composed);
      CarryDocumentStructure(source, composed, placements);
      out.LoadFromBytes(composed.SaveToBytes());
    }
    ASSERT_EQ(out.PageCount(), 1);
    TPdfPage& page = out.Pages(0);
    TPdfPage& shown = source.Pages(0);
    // The joined page has no rotation of its own. The turn has to be part of how each half is
    // drawn, since one page rotation would turn both halves together and swap their arrangement.
    EXPECT_EQ(page.Rotation(), TPdfPageRotation::prNormal);
    EXPECT_NEAR(page.Width(), 2 * shown.Width(), 0.01);
    EXPECT_NEAR(page.Height(), shown.Height(), 0.01);
    // Each half looks like the source page in a viewer.
    const TBitmap whole = RenderAt72(page);
    const TBitmap single = RenderAt72(shown);
    EXPECT_LT(MeanDifference(whole, 0, single), 2.0);
    EXPECT_LT(MeanDifference(whole, single.Width(), single), 2.0);
    // The links lie over the red box of each half.
    int minX = single.Width(), minY = single.Height(), maxX = -1, maxY = -1;
    for (int y = 0; y < single.Height(); ++y)
      for (int x = 0; x < single.Width(); ++x)
        if (single.Pixel(x, y) == 0xFFFF0000u) {
          // Collects the bounds of the pure red pixels. Blended pixels at the edge of the box do
          // not count, which is one reason for the tolerance of 1.5 below.
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    // The maximum is still -1 if no red pixel was found, and the bounds would then mean nothing.
    ASSERT_GE(maxX, 0);
    const double h = page.Height();
    std::vector<TPdfRect> links;
    for (int k = 0; k < page.Annotations().Count(); ++k) links.push_back(page.Annotations().Items(k).Rect());
    ASSERT_EQ(links.size(), 2u);
    // The order of annotations in the file is not relied on: sorted by left edge, the first link
    // is the one on the left half.
    std::sort(links.begin(), links.end(), [](const TPdfRect& A, const TPdfRect& B) { return A.Left < B.Left; });
    for (int half = 0; half < 2; ++half) {
      const TPdfRect& r = links[static_cast<size_t>(half)];
      const double dx = half * single.Width();
      EXPECT_NEAR(std::min(r.Left, r.Right), minX + dx, 1.5) << half;
      EXPECT_NEAR(std::max(r.Left, r.Right), maxX + 1 + dx, 1.5) << half;
      // Bitmap rows count down from the top and page coordinates up from the bottom, hence h minus
      // the row. Unturned, the red box fills rows 140 to 179 of 200, so its top is 200 - 140 = 60
      // and its bottom 200 - 179 - 1 = 20; the extra 1 takes in the full height of the last row.
      EXPECT_NEAR(std::max(r.Top, r.Bottom), h - minY, 1.5) << half;
      EXPECT_NEAR(std::min(r.Top, r.Bottom), h - maxY - 1, 1.5) << half;
    }
  }
  std::filesystem::remove(path);
}

// Written page by page (the command line's way), a translation gets the same pages, links,
// outline, labels and information as the document composed and saved at once.
TEST(DocumentCarryTest, PagesWrittenOneByOneCarryTheSameStructure) {
  TPdfDocument source;
  source.LoadFromBytes(SourcePdf());
  TPdfDocument translated;
  ASSERT_TRUE(translated.NewDocument());
  translated.NewPage(592, 762);
  translated.NewPage(612, 792);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pdft_carry_streamed_" + std::to_string(::getpid()) + ".pdf")).string();
  for (TDualLayout layout : {TDualLayout::dlTranslationOnly, TDualLayout::dlAlternate, TDualLayout::dlSideBySide}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TPdfDocument composed;
    // The inner call fills the composed document before the carry step runs, as its result is an
    // argument of the outer call. The pages are therefore in place when links and outline are
    // added.
    CarryDocumentStructure(source, composed, ComposeDualDocument(source, translated, {0, 1}, layout, composed));
    TPdfDocument saved;
    saved.LoadFromBytes(composed.SaveToBytes());
    WriteFileAtomically(path, [&](int AFd) {
      TPdfStreamWriter writer(AFd, path);
      for (int i = 0; i < 2; ++i) {
        if (layout == TDualLayout::dlSideBySide) {
          writer.WriteSideBySidePage(source, i, writer.SerializePage(translated, i, true));
          continue;
        }
        // The source page goes out before its translation, which has to match the page order of
        // ComposeDualDocument for the comparison below to pair up the same pages.
        if (layout == TDualLayout::dlAlternate) writer.WriteSourcePage(source, i);
        writer.WritePage(writer.SerializePage(translated, i));
      }
      // Comes after the last page and inside the callback, while the writer still exists. The
      // index list has to name the same source pages in the order they were written.
      FinishStreamedTranslation(source, writer, {0, 1}, layout);
    });
    TPdfDocument streamed;
    streamed.LoadFromFile(path);
    // Stops the test on a mismatch, because the loop below uses the same index in both documents.
    ASSERT_EQ(streamed.PageCount(), saved.PageCount());
    for (int i = 0; i < saved.PageCount(); ++i) {
      EXPECT_NEAR(streamed.Pages(i).Width(), saved.Pages(i).Width(), 0.01) << i;
      EXPECT_NEAR(streamed.Pages(i).Height(), saved.Pages(i).Height(), 0.01) << i;
      EXPECT_EQ(PageLabel(streamed, i), PageLabel(saved, i)) << i;
      ASSERT_EQ(streamed.Pages(i).Annotations().Count(), saved.Pages(i).Annotations().Count()) << i;
      for (int k = 0; k < saved.Pages(i).Annotations().Count(); ++k) {
        TPdfAnnotation& a = saved.Pages(i).Annotations().Items(k);
        TPdfAnnotation& b = streamed.Pages(i).Annotations().Items(k);
        EXPECT_EQ(b.LinkType(), a.LinkType());
        EXPECT_EQ(b.LinkUri(), a.LinkUri());
        EXPECT_NEAR(b.Rect().Left, a.Rect().Left, 0.01);
        EXPECT_NEAR(b.Rect().Top, a.Rect().Top, 0.01);
        EXPECT_NEAR(b.Rect().Right, a.Rect().Right, 0.01);
        std::unique_ptr<TPdfLinkGotoDestination> da, db;
        // Both links must agree on having a destination at all, so a filled da means that db can
        // be read too.
        ASSERT_EQ(b.GetLinkGotoDestination(db), a.GetLinkGotoDestination(da));
        if (da) {
          EXPECT_EQ(db->PageIndex(), da->PageIndex());
          EXPECT_NEAR(db->Y(), da->Y(), 0.01);
        }
      }
    }
    std::vector<TOutlineEntry> a, b;
    Flatten(saved, saved.GetBookmarks(), 0, a);
    Flatten(streamed, streamed.GetBookmarks(), 0, b);
    ASSERT_EQ(b.size(), a.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(b[k].Title, a[k].Title);
      EXPECT_EQ(b[k].Page, a[k].Page);
      EXPECT_EQ(b[k].Depth, a[k].Depth);
    }
    // ModDate is not compared: it does not come from the source, and the two files are written at
    // different moments.
    for (const char* tag : {"Title", "Author", "Subject", "Keywords", "CreationDate", "Producer"})
      EXPECT_EQ(streamed.GetMetaText(tag), saved.GetMetaText(tag)) << tag;
  }
  std::filesystem::remove(path);
}
