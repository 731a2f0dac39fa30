// Damaged, truncated and foreign input: every case ends in EPdfException or in a usable
// (possibly repaired) document, never in a crash, a hang or another exception type.
#include <gtest/gtest.h>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Gives the calls in Exercise something to find: links on the first two pages, a form field on the
// third and one attachment. Pages are indexed directly, so the demo builder must supply at least
// three.
TPdfSampleBuilder RichDocument() {
  TPdfSampleBuilder b = TPdfSampleBuilder::Demo();
  b.Pages[0].Links.push_back({TPdfRect::New(72, 720, 200, 700), "https://example.org/"});
  b.Pages[1].Links.push_back({TPdfRect::New(72, 720, 200, 700), "", 2, 0, true});
  b.Pages[2].Fields.push_back({TPdfRect::New(72, 500, 200, 480), "f", "v"});
  b.Attachments = {{"a.txt", BytesOf("attachment bytes")}};
  return b;
}

// Uses everything a viewer would use. Answers whether the document opened.
bool Exercise(const std::vector<uint8_t>& ABytes, const std::string& APassword = "") {
  TPdfDocument doc;
  try {
    doc.LoadFromBytes(ABytes, APassword);
  } catch (const EPdfException&) {
    // A load that throws must also leave the document inactive, not half open.
    EXPECT_FALSE(doc.Active());
    return false;
  }
  if (!doc.Active()) return false;
  for (int i = 0; i < std::min(doc.PageCount(), 5); ++i) {
    // Caught page by page, so one damaged page doesn't keep the later ones from being tried. Any
    // other exception type escapes and fails the test.
    try {
      TPdfPage& p = doc.Pages(i);
      TBitmap bmp(60, 80);
      p.Draw(bmp, 0, 0, 60, 80, TPdfPageRotation::pr90Clockwise, {TPdfPageRenderOptionType::proAnnotations});
      std::string text = p.ReadText(0, p.CharCount());
      p.GetTextAt(0, 800, 600, 0);
      if (p.BeginFind("e", false, false)) {
        // The guard ends a search that keeps reporting hits: the 10000th hit stops the loop.
        int at, n, guard = 0;
        while (p.FindNext(at, n) && ++guard < 10000) p.GetTextRectCount(at, n);
      }
      p.GetWebLinkCount();
      // This point lies inside the link rectangle that RichDocument puts on the first page, and
      // the next one inside its form field on the third.
      p.GetLinkAtPoint(100, 710);
      p.HasFormFieldAtPoint(100, 490);
      for (int a = 0; a < std::min(p.Annotations().Count(), 20); ++a) {
        // A destination that can't be resolved costs only its own annotation; the loop goes on to
        // the next.
        try {
          std::unique_ptr<TPdfLinkGotoDestination> d;
          p.Annotations().Items(a).GetLinkGotoDestination(d, &doc);
        } catch (const EPdfException&) {
        }
      }
    } catch (const EPdfException&) {
    }
  }
  // Outside every try block, so damaged bookmarks must not raise even EPdfException.
  auto marks = doc.GetBookmarks();
  for (auto& m : marks) doc.GetBookmarkChildren(m);
  try {
    for (int i = 0; i < doc.Attachments().Count(); ++i) doc.Attachments().Items(i).GetContentAsBytes();
    doc.GetMetaText("Title");
    doc.SaveToBytes();
  } catch (const EPdfException&) {
  }
  // True means the document opened, even if single pages, attachments or the save threw.
  return true;
}

}  // namespace

TEST(PdfRobustness, TruncatedCopies) {
  auto bytes = RichDocument().Build();
  ASSERT_TRUE(Exercise(bytes));
  int opened = 0;
  // Sixty or so lengths, starting with an empty file: 6000 bytes give steps of 100. The minimum of
  // 1 keeps the loop advancing when the division yields 0.
  for (size_t keep = 0; keep < bytes.size(); keep += std::max<size_t>(1, bytes.size() / 60))
    opened += Exercise(Truncated(bytes, keep));
  EXPECT_GT(opened, 0);  // most truncations are repaired
}

TEST(PdfRobustness, ScrambledCopies) {
  auto bytes = RichDocument().Build();
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Dividing by 41 keeps the start inside the file for all 40 seeds: with 4100 bytes it moves
    // from 100 to 4000.
    size_t from = (bytes.size() * seed) / 41;
    Exercise(Scrambled(bytes, from, 16 + seed * 7, seed));
  }
  // Scrambled throughout.
  Exercise(Scrambled(bytes, 9, bytes.size(), 77));
}

TEST(PdfRobustness, ForeignAndHandMadeInput) {
  // Among these are a catalog that is its own page root, page and name tree nodes listing
  // themselves as kids, a stream length beyond the end of the file, a link to page 99 of a
  // one-page file, and 20000 nested arrays that strain a recursive parser.
  const std::string cases[] = {
      "",
      "%PDF-1.7\n",
      "%PDF-1.7\n%%EOF\n",
      "GIF89a\x01\x00\x01\x00",
      std::string(4096, '\0'),
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 1 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF",
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [2 0 R] /Count 5 "
      ">> endobj\ntrailer << /Root 1 0 R >>\n%%EOF",
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Contents 5 0 R /Annots [6 0 R 7 0 R] >> endobj\n"
      "4 0 obj << /Kids [4 0 R] /Names [(x) 8 0 R] >> endobj\n"
      "5 0 obj << /Length 999999 >> stream\nBT /F1 12 Tf (no font) Tj ET\nendstream endobj\n"
      "6 0 obj << /Subtype /Link /Rect [0 0 1e30 1e30] /Dest (loop) >> endobj\n"
      "7 0 obj << /Subtype /Link /A << /S /GoTo /D [99 /XYZ] >> >> endobj\n"
      "8 0 obj << /EF << /F 9 0 R >> >> endobj\n"
      "9 0 obj << /Length 5 /Filter /FlateDecode >> stream\nxxxxx\nendstream endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF",
      "%PDF-1.4\n" + std::string(20000, '[') + "\n%%EOF",
  };
  for (const auto& c : cases) Exercise(BytesOf(c));
}

// A page tree that claims billions of pages must not size the page cache by its claim.
TEST(PdfRobustness, ImplausiblePageCountIsBoundedByTheObjects) {
  // No header, one object serving as both catalog and page tree, and a count too large for a
  // 64-bit integer.
  std::string pdf =
      "1 0 obj\n<</Type/Catalog/Pages 1 0 R/Kids[7 0 ]/Count 4444444444444444444444444444444444443>>G";
  TPdfDocument doc;
  doc.LoadFromBytes(BytesOf(pdf));
  ASSERT_TRUE(doc.Active());
  EXPECT_LE(doc.PageCount(), 8);
  EXPECT_EQ(doc.GetFileVersion(), 0);  // no version marker
  Exercise(BytesOf(pdf));
  // Well formed this time, and the count fits a 32-bit int, so overflow handling alone would not
  // catch it; only one page exists.
  std::string claim =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count "
      "2000000000 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF";
  // Loads over the document already open, so the page count must come from the new bytes.
  doc.LoadFromBytes(BytesOf(claim));
  EXPECT_LE(doc.PageCount(), 4);
  Exercise(BytesOf(claim));
}

TEST(PdfRobustness, EncryptedWithoutOrWithWrongPassword) {
  auto b = RichDocument();
  b.UserPassword = "secret";
  auto bytes = b.Build();
  EXPECT_FALSE(Exercise(bytes));
  EXPECT_FALSE(Exercise(bytes, "wrong"));
  EXPECT_TRUE(Exercise(bytes, "secret"));
  // Cuts from half the length upwards in steps of a tenth, with the right password, so that damage
  // and decryption meet. Either outcome is accepted.
  for (size_t keep = bytes.size() / 2; keep < bytes.size(); keep += bytes.size() / 10)
    Exercise(Truncated(bytes, keep), "secret");
}
