#include <gtest/gtest.h>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

class PdfPageText : public ::testing::Test {
protected:
  // Line 1: two words drawn apart with no blank between them in the content.
  // Line 2: a line ending in a hyphen after a letter; line 3 continues it.
  // Line 4: a free-standing dash at the line end; line 5 ends the page with a hyphen.
  void SetUp() override {
    TPdfSampleBuilder b;
    TPdfSamplePage p;
    p.Texts = {{72, 720, 12, "Hello", "Helvetica"},
               {110, 720, 12, "World", "Helvetica"},
               {72, 700, 12, "trans-", "Helvetica"},
               {72, 680, 12, "lation of the Text, text and context.", "Helvetica"},
               {72, 660, 12, "a value -", "Helvetica"},
               {72, 640, 24, "Big end-", "Helvetica-Bold"}};
    b.Pages.push_back(p);
    FDoc.LoadFromBytes(b.Build());
    FPage = &FDoc.Pages(0);
  }
  int IndexOf(const std::string& AText) {
    std::string all = FPage->ReadText(0, FPage->CharCount());
    auto pos = all.find(AText);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);  // ASCII only
  }
  TPdfDocument FDoc;
  TPdfPage* FPage = nullptr;
};

// Loads a document of the one page.
void LoadPage(TPdfDocument& ADoc, const TPdfSamplePage& APage) {
  TPdfSampleBuilder b;
  b.Pages.push_back(APage);
  ADoc.LoadFromBytes(b.Build());
}

}  // namespace

TEST_F(PdfPageText, CharactersInReadingOrderWithBlanksLineBreaksAndHyphenMarks) {
  std::string expected = std::string("Hello World\r\ntrans") + '\x02' +
                         "\r\nlation of the Text, text and context.\r\na value -\r\nBig end-";
  ASSERT_TRUE(FPage->BeginText());
  EXPECT_EQ(FPage->ReadText(0, FPage->CharCount()), expected);
  EXPECT_EQ(FPage->CharCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(FPage->ReadText(0, 0), "");
  EXPECT_EQ(FPage->ReadText(0, -3), "");
  EXPECT_EQ(FPage->ReadText(6, 5), "World");
  EXPECT_EQ(FPage->ReadText(FPage->CharCount() - 3, 100), "nd-");
  EXPECT_EQ(FPage->ReadChar(5), 32u);
  EXPECT_TRUE(FPage->IsGeneratedChar(5));
  EXPECT_EQ(FPage->ReadChar(11), 13u);
  EXPECT_EQ(FPage->ReadChar(12), 10u);
  EXPECT_TRUE(FPage->IsGeneratedChar(11));
  EXPECT_EQ(FPage->ReadChar(18), 2u);
  EXPECT_FALSE(FPage->IsGeneratedChar(18));
  EXPECT_EQ(FPage->ReadChar(-1), 0u);
  EXPECT_EQ(FPage->ReadChar(FPage->CharCount()), 0u);
}

TEST_F(PdfPageText, CharBoxesFontSizesAndHitTesting) {
  TPdfRect h = FPage->GetCharBox(0);  // "H" of Hello at baseline 720, x 72
  EXPECT_GT(h.Top, h.Bottom);
  EXPECT_NEAR(h.Left, 72, 0.5);
  EXPECT_GT(h.Top, 720);
  EXPECT_LT(h.Bottom, 720.5);
  EXPECT_LT(h.Top - h.Bottom, 18);
  EXPECT_NEAR(FPage->GetCharOrigin(0).Y, 720, 0.01);
  EXPECT_NEAR(FPage->GetCharFontSize(0), 12, 0.01);
  int big = IndexOf("Big");
  EXPECT_NEAR(FPage->GetCharFontSize(big), 24, 0.01);
  EXPECT_EQ(FPage->GetCharBox(-1), TPdfRect());

  TPdfRect w = FPage->GetCharBox(6);
  double cx = (w.Left + w.Right) / 2, cy = (w.Top + w.Bottom) / 2;
  EXPECT_EQ(FPage->GetCharIndexAt(cx, cy, 0, 0), 6);
  EXPECT_EQ(FPage->GetCharIndexAt(300, 100, 5, 5), -1);
  // Just right of the last "d" of World: nothing without tolerance, the "d" with it.
  TPdfRect d = FPage->GetCharBox(10);
  EXPECT_EQ(FPage->GetCharIndexAt(d.Right + 3, cy, 0, 0), -1);
  EXPECT_EQ(FPage->GetCharIndexAt(d.Right + 3, cy, 5, 5), 10);
}

TEST_F(PdfPageText, TextInARectangleAndRectanglesOfARange) {
  // A rectangle around the first line only.
  EXPECT_EQ(FPage->GetTextAt(60, 735, 300, 716), "Hello World");
  EXPECT_EQ(FPage->GetTextAt(TPdfRect::New(60, 735, 300, 695)), std::string("Hello World\r\ntrans") + '\x02');
  EXPECT_EQ(FPage->GetTextAt(400, 100, 500, 50), "");
  // "World\r\ntrans" covers two lines: two rectangles, top one first.
  int n = FPage->GetTextRectCount(6, 11);
  ASSERT_EQ(n, 2);
  TPdfRect r0 = FPage->GetTextRect(0), r1 = FPage->GetTextRect(1);
  EXPECT_NEAR(r0.Left, 110, 0.5);
  EXPECT_GT(r0.Bottom, r1.Top - 6);
  EXPECT_GT(r0.Top, r1.Top);
  EXPECT_NEAR(r1.Left, 72, 0.5);
  EXPECT_EQ(FPage->GetTextRect(2), TPdfRect());
  EXPECT_EQ(FPage->GetTextRectCount(0, 0), 0);
}

TEST_F(PdfPageText, SearchOptions) {
  struct TCase {
    const char* Text;
    bool MatchCase, WholeWord;
    std::vector<int> Hits;  // start offsets in the page text
  } cases[] = {
      {"text", false, false, {}},
      {"text", true, false, {}},
      {"text", false, true, {}},
      {"text", true, true, {}},
      {"Hello World", false, false, {}},
      {"hello   world", false, false, {}},
      {"zebra", false, false, {}},
  };
  std::string all = FPage->ReadText(0, FPage->CharCount());
  int text1 = static_cast<int>(all.find("Text,")), text2 = static_cast<int>(all.find("text and")),
      text3 = static_cast<int>(all.find("context") + 3);
  cases[0].Hits = {text1, text2, text3};
  cases[1].Hits = {text2, text3};
  cases[2].Hits = {text1, text2};
  cases[3].Hits = {text2};
  cases[4].Hits = {0};
  cases[5].Hits = {0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ASSERT_TRUE(FPage->BeginFind(c.Text, c.MatchCase, c.WholeWord));
    std::vector<int> hits;
    int at = 0, count = 0;
    while (FPage->FindNext(at, count)) hits.push_back(at);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hits, c.Hits);
  }
  // A search across the line break matches the generated CR LF.
  ASSERT_TRUE(FPage->BeginFind("World trans", false, false));
  int at = 0, count = 0;
  ASSERT_TRUE(FPage->FindNext(at, count));
  EXPECT_EQ(at, 6);
  EXPECT_EQ(count, 12);
  // From the end, hits come last first; a new BeginFind ends the running search.
  ASSERT_TRUE(FPage->BeginFind("text", false, false, true));
  ASSERT_TRUE(FPage->FindNext(at, count));
  EXPECT_EQ(at, text3);
  ASSERT_TRUE(FPage->BeginFind("Hello", true, true));
  ASSERT_TRUE(FPage->FindNext(at, count));
  EXPECT_EQ(at, 0);
  EXPECT_EQ(count, 5);
  FPage->EndFind();
  EXPECT_FALSE(FPage->FindNext(at, count));
  EXPECT_FALSE(FPage->BeginFind("   ", false, false));
}

TEST(PdfPageTextLayer, EmptyPageAnswersNothing) {
  TPdfDocument doc;
  ASSERT_TRUE(doc.NewDocument());
  TPdfPage* p = doc.NewPage(100, 100);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->CharCount(), 0);
  EXPECT_EQ(p->ReadText(0, 10), "");
  EXPECT_EQ(p->GetCharIndexAt(10, 10, 5, 5), -1);
  EXPECT_EQ(p->GetTextAt(0, 100, 100, 0), "");
  EXPECT_EQ(p->GetWebLinkCount(), 0);
  int at = 1, count = 1;
  EXPECT_FALSE(p->FindNext(at, count));
  EXPECT_EQ(at + count, 0);
}

TEST(PdfPageTextLayer, WebLinksFoundInTheText) {
  TPdfSamplePage p;
  p.Texts = {{72, 720, 12, "See https://example.org/a_(b) and www.example.com.", "Helvetica"},
             {72, 700, 12, "Mail info@example.net, or visit http://x.io/p?q=1;", "Helvetica"},
             {72, 680, 12, "Not links: http:// and foo@bar and www.", "Helvetica"}};
  TPdfDocument doc;
  LoadPage(doc, p);
  TPdfPage& page = doc.Pages(0);
  ASSERT_EQ(page.GetWebLinkCount(), 4);
  EXPECT_EQ(page.GetWebLinkURL(0), "https://example.org/a_(b)");
  EXPECT_EQ(page.GetWebLinkURL(1), "http://www.example.com");
  EXPECT_EQ(page.GetWebLinkURL(2), "mailto:info@example.net");
  EXPECT_EQ(page.GetWebLinkURL(3), "http://x.io/p?q=1");
  EXPECT_EQ(page.GetWebLinkURL(4), "");
  ASSERT_EQ(page.GetWebLinkRectCount(0), 1);
  TPdfRect r = page.GetWebLinkRect(0, 0);
  EXPECT_GT(r.Top, 720);
  EXPECT_LT(r.Bottom, 720.5);
  TPdfPageWebLinksInfo info(page);
  std::string url;
  EXPECT_TRUE(info.IsWebLinkAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, url));
  EXPECT_EQ(url, "https://example.org/a_(b)");
  EXPECT_FALSE(info.IsWebLinkAt(500, 100, url));
  EXPECT_EQ(url, "");
}

// On a turned page with a shifted crop box, character boxes stay in user space and meet
// the rendering through PageToDevice.
TEST(PdfPageTextLayer, BoxesOnARotatedCroppedPageAreInUserSpace) {
  TPdfSamplePage p;
  p.MediaBox = TPdfRect::New(0, 600, 400, 0);
  p.CropBox = TPdfRect::New(50, 550, 350, 100);
  p.Rotate = 90;
  p.Texts = {{100, 300, 40, "HI", "Helvetica-Bold"}};
  TPdfDocument doc;
  LoadPage(doc, p);
  TPdfPage& page = doc.Pages(0);
  ASSERT_EQ(page.ReadText(0, page.CharCount()), "HI");
  TPdfRect h = page.GetCharBox(0);
  EXPECT_NEAR(h.Left, 100, 1);
  EXPECT_GT(h.Top, 320);
  EXPECT_LT(h.Bottom, 300.5);
  EXPECT_NEAR(page.GetCharOrigin(0).X, 100, 0.01);
  EXPECT_NEAR(page.GetCharOrigin(0).Y, 300, 0.01);
  // The stem of the H: a dark pixel where PageToDevice puts a point inside it.
  int W = static_cast<int>(page.Width()), H = static_cast<int>(page.Height());
  TBitmap bmp(W, H);
  page.Draw(bmp, 0, 0, W, H);
  TPdfDevicePoint d = page.PageToDevice(0, 0, W, H, h.Left + 4, 310);
  EXPECT_LT(bmp.Pixel(d.X, d.Y) & 0xFF, 100u);
  EXPECT_EQ(page.GetCharIndexAt(h.Left + 4, 310, 0, 0), 0);
  TPdfPoint back = page.DeviceToPage(0, 0, W, H, d.X, d.Y);
  EXPECT_NEAR(back.X, h.Left + 4, 1);
}

// A compound broken at one of its own hyphens keeps it; a hyphenated word is marked.
TEST(PdfPageTextHyphens, ACompoundKeepsItsHyphenAtTheLineEnd) {
  TPdfSamplePage p;
  p.Texts = {{72, 720, 12, "shown side-by-", "Helvetica"},
             {72, 705, 12, "side with the expla-", "Helvetica"},
             {72, 690, 12, "nation of a well-", "Helvetica"},
             {72, 675, 12, "known case.", "Helvetica"}};
  TPdfDocument doc;
  LoadPage(doc, p);
  TPdfPage& page = doc.Pages(0);
  EXPECT_EQ(page.ReadText(0, page.CharCount()),
            std::string("shown side-by-\r\nside with the expla") + '\x02' + "\r\nnation of a well" + '\x02' + "\r\nknown case.");
}
