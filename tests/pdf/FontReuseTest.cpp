// Fonts kept across documents: a page whose font another document loaded already reads
// exactly as if it had loaded the font itself, and a font that differs in any part is
// never taken for another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFontReuse.h"
#include "core/pdf/PdfPageSharing.h"
#include "pdf/PdfFixtures.h"
#include "support/PdfObjects.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

std::string Stream(const std::string& ABody) {
  return "<< /Length " + std::to_string(ABody.size()) + " >>\nstream\n" + ABody + "\nendstream";
}

// One page drawing "AB" at (10, 10) in 10-point F1. AFont is the font dictionary;
// AFiller objects come before it, so the same font has another number in each file.
std::vector<uint8_t> PageWithFont(const std::string& AFont, int AFiller, const std::vector<std::string>& AMore = {}) {
  const int font = 5 + AFiller;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 " +
          std::to_string(font) + " 0 R >> >> >>",
      Stream("BT /F1 10 Tf 10 10 Td (AB) Tj ET")};
  for (int i = 0; i < AFiller; ++i) objects.push_back("<< /Filler " + std::to_string(i) + " >>");
  objects.push_back(AFont);
  for (const std::string& more : AMore) objects.push_back(more);
  const std::string pdf = test::JoinPdfObjects(objects);
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

std::string Helvetica(const std::string& AWidths, const std::string& AEncoding = "/WinAnsiEncoding") {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [" + AWidths +
         "] /Encoding " + AEncoding + " >>";
}

struct TRead {
  std::string Text;
  std::vector<double> X;  // origins of the characters
};

TRead ReadPage(const std::vector<uint8_t>& ABytes) {
  TPdfDocument doc;
  doc.LoadFromBytes(ABytes);
  TPdfPage& page = doc.Pages(0);
  TRead r;
  r.Text = page.ReadText(0, page.CharCount());
  for (int i = 0; i < page.CharCount(); ++i) r.X.push_back(page.GetCharOrigin(i).X);
  return r;
}

TEST(FontReuse, AFontLoadedByOneDocumentServesAnotherAndOnlyTheSameFont) {
  ForgetLoadedFonts();
  const TLoadedFontsUse start = LoadedFontsUse();
  const TRead first = ReadPage(PageWithFont(Helvetica("667 667"), 0));
  EXPECT_EQ(first.Text, "AB");
  ASSERT_EQ(first.X.size(), 2u);
  EXPECT_NEAR(first.X[1] - first.X[0], 6.67, 0.01);
  EXPECT_EQ(LoadedFontsUse().Fonts, start.Fonts + 1);

  // The same font as another object of another file: taken from the first, read the same.
  const size_t hits = LoadedFontsUse().Hits;
  const TRead again = ReadPage(PageWithFont(Helvetica("667 667"), 3));
  EXPECT_EQ(LoadedFontsUse().Hits, hits + 1);
  EXPECT_EQ(again.Text, first.Text);
  EXPECT_EQ(again.X, first.X);

  // Fonts that differ in their widths, their encoding or a stream byte are their own.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    std::string Text;
    double Advance;
  } cases[] = {
      {"widths", PageWithFont(Helvetica("600 600"), 0), "AB", 6},
      {"encoding", PageWithFont(Helvetica("667 667", "<< /Differences [65 /B] >>"), 0), "BB", 6.67},
      {"ToUnicode stream",
       PageWithFont("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [667 "
                    "667] /ToUnicode 6 0 R >>",
                    0,
                    {Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                            "<00> <FF> endcodespacerange 1 beginbfchar <41> <0043> endbfchar endcmap")}),
       "CB", 6.67},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t fonts = LoadedFontsUse().Fonts;
    const size_t before = LoadedFontsUse().Hits;
    const TRead r = ReadPage(c.File);
    EXPECT_EQ(LoadedFontsUse().Hits, before);
    EXPECT_EQ(LoadedFontsUse().Fonts, fonts + 1);
    EXPECT_EQ(r.Text, c.Text);
    ASSERT_EQ(r.X.size(), 2u);
    EXPECT_NEAR(r.X[1] - r.X[0], c.Advance, 0.01);
  }
  ForgetLoadedFonts();
  EXPECT_EQ(LoadedFontsUse().Fonts, 0u);
  EXPECT_EQ(ReadPage(PageWithFont(Helvetica("667 667"), 1)).X, first.X);
}

TEST(FontReuse, Type3FontsAndDocumentsMadeHereAreNotKept) {
  ForgetLoadedFonts();
  const std::string type3 =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 6 0 R /b 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
      "/FirstChar 65 /LastChar 66 /Widths [1000 1000] /Resources << >> >>";
  const std::vector<uint8_t> file = PageWithFont(type3, 0, {Stream("1000 0 d0")});
  ReadPage(file);
  ReadPage(file);
  EXPECT_EQ(LoadedFontsUse().Fonts, 0u);
  EXPECT_EQ(LoadedFontsUse().Hits, 0u);

  // A document made in this process, then saved and read back: only the reading keeps.
  TPdfDocument made;
  made.LoadFromBytes(PageWithFont(Helvetica("667 667"), 0));
  made.Pages(0).CharCount();
  EXPECT_EQ(LoadedFontsUse().Fonts, 1u);
  TPdfDocument fresh;
  ASSERT_TRUE(fresh.NewDocument());
  ASSERT_TRUE(fresh.ImportPagesByIndex(made, {0}));
  fresh.Pages(0).CharCount();
  EXPECT_EQ(LoadedFontsUse().Fonts, 1u);
  EXPECT_EQ(LoadedFontsUse().Hits, 0u);
  ForgetLoadedFonts();
}

// A page copied out of its document names the source of each font, so the copies of one
// font are known by that name; the name is no part of the font's content, and a name this
// process did not give (one read from a file) stands for nothing.
TEST(FontReuse, PageCopiesNameTheirSourceFonts) {
  ForgetLoadedFonts();
  TPdfDocument source;
  source.LoadFromBytes(PageWithFont(Helvetica("667 667"), 2));
  auto copyOf = [&] {
    TPdfDocument copy;
    EXPECT_TRUE(copy.NewDocument());
    EXPECT_TRUE(copy.ImportPagesByIndex(source, {0}));
    TagSourceFonts(copy, 0, source, 0);
    return copy.SaveToBytes();
  };
  const std::vector<uint8_t> first = copyOf();
  const std::string text(first.begin(), first.end());
  ASSERT_NE(text.find(SourceFontTagKey), std::string::npos);
  const TRead a = ReadPage(first);
  EXPECT_EQ(LoadedFontsUse().Fonts, 1u);
  const size_t hits = LoadedFontsUse().Hits;
  const TRead b = ReadPage(copyOf());
  EXPECT_EQ(LoadedFontsUse().Hits, hits + 1);
  EXPECT_EQ(b.X, a.X);
  // The same font in a file of its own (no name) is the same content.
  EXPECT_EQ(ReadPage(PageWithFont(Helvetica("667 667"), 0)).X, a.X);
  EXPECT_EQ(LoadedFontsUse().Hits, hits + 2);
  EXPECT_EQ(LoadedFontsUse().Fonts, 1u);
  // A file carrying a name of the same form (another process's), for other widths: its own
  // font.
  std::string forged = text.substr(text.find("(", text.find(SourceFontTagKey)));
  forged = forged.substr(0, forged.find(")") + 1);
  forged[1] = forged[1] == 'f' ? '0' : 'f';
  const TRead other = ReadPage(PageWithFont(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [600 600] "
      "/Encoding /WinAnsiEncoding /" +
          std::string(SourceFontTagKey) + " " + forged + " >>",
      2));
  EXPECT_EQ(LoadedFontsUse().Fonts, 2u);
  ASSERT_EQ(other.X.size(), 2u);
  EXPECT_NEAR(other.X[1] - other.X[0], 6, 0.01);
  ForgetLoadedFonts();
}

}  // namespace
