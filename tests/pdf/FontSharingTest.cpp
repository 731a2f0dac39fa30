// Fonts of pages composed apart and merged into one font per face: every character reads
// back as written, also characters the face draws with one glyph.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/common/Utf8.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfFontSharing.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

std::string FaceFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  return std::filesystem::exists(nanum) ? nanum : test::HangulFontFile();
}

// Characters the face draws with the glyph of another (NanumGothic: a soft hyphen and an en
// dash, two dashes, guillemets and much-less-than signs, ...): blanks and marks left out.
std::vector<std::pair<char32_t, char32_t>> SameGlyphPairs(const TPdfFont& AFont, size_t AMax) {
  std::vector<std::pair<char32_t, char32_t>> pairs;
  std::vector<char32_t> firstOf(65536, 0);
  for (char32_t cp = 0x21; cp < 0x3400 && pairs.size() < AMax; ++cp) {
    if (cp == 0x7F || (cp >= 0x80 && cp <= 0xA0) || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x2000 && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || (cp >= 0x3130 && cp <= 0x318F))
      continue;
    const int gid = AFont.GlyphIndex(cp);
    if (gid <= 0 || gid >= 65536) continue;
    if (firstOf[static_cast<size_t>(gid)]) pairs.emplace_back(firstOf[static_cast<size_t>(gid)], cp);
    else firstOf[static_cast<size_t>(gid)] = cp;
  }
  return pairs;
}

// Each line on a page of its own document, composed with face tags as a document run does.
std::vector<uint8_t> ComposedPage(const std::string& AFontFile, const std::string& ALine, bool ASubset = true) {
  TPdfPageFrame frame;
  EXPECT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(595, 842);
  frame.DocumentChanged();
  frame.SetFontFaceTags(true);
  frame.SetSubsetTaggedFonts(ASubset);
  frame.LoadFont(AFontFile);
  frame.AddText(ALine, 12, 40, 700);
  EXPECT_NE(frame.PageText().find(ALine), std::string::npos) << "page alone: " << ALine;
  return frame.Document().SaveToBytes();
}

// The page drawn at 72 dpi.
std::vector<uint8_t> Pixels(TPdfPage& APage) {
  TBitmap bitmap(595, 842);
  APage.Draw(bitmap, 0, 0, 595, 842);
  return std::vector<uint8_t>(bitmap.Bits(), bitmap.Bits() + 595 * 842 * 4);
}

TEST(FontSharingTest, CharactersDrawnWithOneGlyphReadBackAsWrittenAloneAndMerged) {
  const std::string file = FaceFile();
  ASSERT_FALSE(file.empty());
  const TPdfFontHandle font = TPdfFont::LoadFromFile(file);
  const auto pairs = SameGlyphPairs(*font, 6);
  if (pairs.empty()) GTEST_SKIP() << "the face draws no two characters alike: " << file;
  // Every pair in both orders on one page, and each of its characters on a page of its
  // own, so merged fonts meet both texts of a glyph on several pages.
  std::vector<std::string> lines;
  for (const auto& [a, b] : pairs) {
    lines.push_back("re" + Utf8Of(a) + "set 10" + Utf8Of(b) + "20");
    lines.push_back("pages 3" + Utf8Of(b) + "4 and " + Utf8Of(a));
    lines.push_back("only " + Utf8Of(b));
    lines.push_back("only " + Utf8Of(a));
  }
  TPdfDocument gathered;
  ASSERT_TRUE(gathered.NewDocument());
  for (const std::string& line : lines) {
    TPdfDocument page;
    page.LoadFromBytes(ComposedPage(file, line));
    ASSERT_TRUE(gathered.ImportPages(page));
  }
  ShareFontFaces(gathered);
  TPdfDocument saved;
  saved.LoadFromBytes(gathered.SaveToBytes());
  ASSERT_EQ(saved.PageCount(), static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    TPdfPage& page = saved.Pages(static_cast<int>(i));
    EXPECT_NE(page.ReadText(0, page.CharCount()).find(lines[i]), std::string::npos)
        << "page " << i + 1 << ": " << page.ReadText(0, page.CharCount());
  }
  // ... and are drawn with their glyph: "only b" looks like "only a".
  for (size_t i = 2; i + 1 < lines.size(); i += 4)
    EXPECT_TRUE(Pixels(saved.Pages(static_cast<int>(i))) == Pixels(saved.Pages(static_cast<int>(i + 1))))
        << lines[i] << " / " << lines[i + 1];
  // The characters of one glyph are told apart by codes of their own, so the pages of
  // the face still merge into one font.
  const std::vector<uint8_t> bytes = gathered.SaveToBytes();
  const std::string text(bytes.begin(), bytes.end());
  size_t type0 = 0;
  for (size_t at = text.find("/Type0"); at != std::string::npos; at = text.find("/Type0", at + 1)) ++type0;
  EXPECT_EQ(type0, 1u);
}

// A page composed for a writer that replaces its fonts keeps the whole font file: saved on
// its own anyway, it is complete, reads and looks the same.
TEST(FontSharingTest, APageWithoutItsSubsetSavedAloneIsComplete) {
  const std::string file = FaceFile();
  ASSERT_FALSE(file.empty());
  const std::string line = "한글 페이지 Hangul page";
  const std::vector<uint8_t> subset = ComposedPage(file, line);
  const std::vector<uint8_t> whole = ComposedPage(file, line, false);
  EXPECT_GT(whole.size(), subset.size());
  TPdfDocument a, b;
  a.LoadFromBytes(subset);
  b.LoadFromBytes(whole);
  EXPECT_EQ(b.Pages(0).ReadText(0, b.Pages(0).CharCount()), a.Pages(0).ReadText(0, a.Pages(0).CharCount()));
  EXPECT_TRUE(Pixels(a.Pages(0)) == Pixels(b.Pages(0)));
}

// Pages written with a face of a CFF collection keyed by CID (codes are CIDs, the merged
// subset needs the glyphs back from them) read and look as they did alone once merged.
TEST(FontSharingTest, PagesOfACidKeyedFaceMergeAndLookAsAlone) {
  const std::string file = FindFallbackFontFile("ja");
  if (file.empty() || TPdfFont::LoadFromFile(file)->Name().empty()) GTEST_SKIP() << "no Japanese face";
  const std::vector<std::string> lines = {"日本語のテキスト", "中文文本と漢字の頁", "かなカナ ABC 123"};
  TPdfDocument gathered;
  ASSERT_TRUE(gathered.NewDocument());
  std::vector<std::vector<uint8_t>> alone;
  for (const std::string& line : lines) {
    TPdfDocument page;
    page.LoadFromBytes(ComposedPage(file, line));
    alone.push_back(Pixels(page.Pages(0)));
    ASSERT_TRUE(gathered.ImportPages(page));
  }
  ShareFontFaces(gathered);
  TPdfDocument saved;
  saved.LoadFromBytes(gathered.SaveToBytes());
  for (size_t i = 0; i < lines.size(); ++i) {
    TPdfPage& page = saved.Pages(static_cast<int>(i));
    EXPECT_NE(page.ReadText(0, page.CharCount()).find(lines[i]), std::string::npos) << page.ReadText(0, page.CharCount());
    EXPECT_TRUE(Pixels(page) == alone[i]) << lines[i];
  }
}

// The steps a streaming writer calls: a page's use read from its font, merged uses sharing
// one key, a face this process never registered refused.
TEST(FontSharingTest, UsesOfOneFaceGoIntoOneMergedFont) {
  const std::string file = FaceFile();
  ASSERT_FALSE(file.empty());
  TFaceFontSet set;
  std::vector<int> keys;
  for (const char* line : {"첫 페이지", "둘째 페이지"}) {
    TPdfDocument page;
    page.LoadFromBytes(ComposedPage(file, line));
    const std::vector<TFaceUse> uses = ReadFaceUses(page, 0);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_FALSE(uses[0].Codes.empty());
    keys.push_back(set.Add(uses[0]));
  }
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_GE(keys[0], 0);
  TFaceUse foreign;
  foreign.Tag = "00000000-1";
  EXPECT_EQ(set.Add(foreign), -1);
  TPdfDocument target;
  ASSERT_TRUE(target.NewDocument());
  const std::map<int, int> written = set.Write(target.MuPdfDocument());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_GT(written.at(keys[0]), 0);
}

}  // namespace
}  // namespace pdft
