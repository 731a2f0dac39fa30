// Fonts for written text: finding one for a language, measuring with it, and embedding it
// (as a subset) so the text renders and extracts back.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

namespace fs = std::filesystem;

TEST(Font, FallbackCoversTheLanguage) {
  struct TCase {
    const char* Lang;
    char32_t Sample;
  };
  for (const TCase& c : {TCase{"ko", U'한'}, TCase{"ja", U'の'}, TCase{"zh", U'中'}, TCase{"en", U'A'}}) {
    std::string file = FindFallbackFontFile(c.Lang);
    ASSERT_FALSE(file.empty()) << c.Lang;
    EXPECT_TRUE(fs::exists(file)) << file;
    auto font = TPdfFont::LoadFromFile(file);
    EXPECT_GT(font->GlyphIndex(c.Sample), 0) << c.Lang << " " << file;
  }
  // A language no installed face covers still gets a font to write with.
  std::string none = FindFallbackFontFile("hi");
  EXPECT_FALSE(none.empty());
  // Korean prefers TrueType outlines, which every viewer maps by glyph id.
  std::string ko = FindFallbackFontFile("ko");
  EXPECT_EQ(fs::path(ko).extension(), ".ttf");
}

TEST(Font, ResolveUsesTheFontsFolderThenFallsBack) {
  fs::path dir = fs::temp_directory_path() / "pdft_font_resolve";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Nothing in the folder: an installed face for the language.
  std::string fallback = ResolvePdfFontFile(dir.string(), "", "ko");
  EXPECT_EQ(fallback, FindFallbackFontFile("ko"));
  EXPECT_EQ(ResolvePdfFontFile("", "GoNotoCJKCore", "ko"), fallback);
  // .otf is found, and .ttf wins over .otf.
  fs::copy_file(test::HangulFontFile(), dir / "GoNotoCJKCore.otf");
  EXPECT_EQ(ResolvePdfFontFile(dir.string(), "", "ko"), (dir / "GoNotoCJKCore.otf").string());
  fs::copy_file(test::HangulFontFile(), dir / "GoNotoCJKCore.ttf");
  EXPECT_EQ(ResolvePdfFontFile(dir.string(), "GoNotoCJKCore", "ko"), (dir / "GoNotoCJKCore.ttf").string());
  fs::remove_all(dir);
}

TEST(Font, MeasuresWithTheFontsOwnWidths) {
  auto font = TPdfFont::LoadFromFile(test::HangulFontFile());
  EXPECT_FALSE(font->Name().empty());
  double w = font->GlyphWidth(U'가', 10);
  EXPECT_GT(w, 5);
  EXPECT_LE(w, 12);
  EXPECT_NEAR(font->TextWidth(std::string_view("가가"), 10), 2 * w, 1e-9);
  EXPECT_NEAR(font->TextWidth(std::u16string_view(u"가가"), 10), 2 * w, 1e-9);
  // Twice the size, twice the width.
  EXPECT_NEAR(font->GlyphWidth(U'W', 24), 2 * font->GlyphWidth(U'W', 12), 1e-9);
  // A character without a glyph counts as one size.
  EXPECT_EQ(font->GlyphIndex(U'\U0001F600'), 0);
  EXPECT_DOUBLE_EQ(font->GlyphWidth(U'\U0001F600', 13), 13);
  EXPECT_GT(font->Ascender(), 0);
  EXPECT_LT(font->Descender(), 0);
}

TEST(Font, MeasuresFromSeveralThreads) {
  auto font = TPdfFont::LoadFromFile(test::HangulFontFile());
  const std::string text = "동시에 여러 스레드에서 측정해도 같은 값이 나온다 Same widths everywhere 0123456789";
  double expected = font->TextWidth(std::string_view(text), 11);
  std::vector<double> results(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      double w = 0;
      for (int i = 0; i < 200; ++i) w = font->TextWidth(std::string_view(text), 11);
      results[t] = w;
    });
  for (auto& th : threads) th.join();
  for (double r : results) EXPECT_DOUBLE_EQ(r, expected);
}

TEST(Font, BadFilesThrow) {
  EXPECT_THROW(TPdfFont::LoadFromFile("/nonexistent/font.ttf"), EPdfException);
  std::vector<uint8_t> junk(1000, 7);
  EXPECT_THROW(TPdfFont::LoadFromBytes(junk, "junk"), EPdfException);
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(200, 200);
  frame.DocumentChanged();
  frame.LoadFont(test::HangulFontFile());
  auto before = frame.Font();
  EXPECT_THROW(frame.LoadFont("/nonexistent/font.ttf"), EPdfException);
  EXPECT_EQ(frame.Font(), before);  // the old font stays
  // A file that is not a font: no font, and the text members behave as without one.
  std::string junkFile = ::testing::TempDir() + "pdft_junk_font.ttf";
  std::ofstream(junkFile, std::ios::binary).write(reinterpret_cast<const char*>(junk.data()), 1000);
  EXPECT_NO_THROW(frame.LoadFont(junkFile));
  EXPECT_EQ(frame.Font(), nullptr);
  EXPECT_THROW(frame.AddText("x", 12, 10, 10), EPdfException);
  std::remove(junkFile.c_str());
}


// Font files are kept for the process: the face a run uses on every page stays while other
// files come and go, and a font still held elsewhere is found again instead of being made
// anew from a second copy of its file.
TEST(Font, KeptFilesFollowTheirUse) {
  const std::string source = FindFallbackFontFile("en");
  if (source.empty()) GTEST_SKIP() << "no font installed";
  const fs::path dir = fs::path(::testing::TempDir()) / "pdft_kept_font_files";
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 0; i < 9; ++i) {
    files.push_back((dir / ("face" + std::to_string(i) + fs::path(source).extension().string())).string());
    fs::copy_file(source, files.back(), fs::copy_options::overwrite_existing);
  }
  const auto load = [&](int AIndex) { return TPdfFont::LoadFromFile(files[static_cast<size_t>(AIndex)]); };

  std::weak_ptr<TPdfFont> everyPage = load(0);
  for (int i = 1; i <= 3; ++i) load(i);
  load(0);  // used again, so the next file gives up face1 instead
  load(4);
  ASSERT_FALSE(everyPage.expired());
  EXPECT_EQ(load(0), everyPage.lock());

  const TPdfFontHandle held = load(5);
  for (int i = 6; i <= 8; ++i) load(i);
  load(1);  // face5 is no longer kept, but still in use
  EXPECT_EQ(load(5), held);
  fs::remove_all(dir);
}
// Every fallback face, TrueType or CFF (the CJK collection), renders, extracts back and is
// embedded as a subset.
TEST(Font, EmbeddedFacesRenderExtractAndAreSubset) {
  struct TCase {
    const char* Lang;
    const char* Text;
  };
  for (const TCase& c : {TCase{"ko", "번역된 문서"}, TCase{"ja", "日本語のテキスト"}, TCase{"zh", "中文文本测试"}}) {
    TPdfPageFrame frame;
    ASSERT_TRUE(frame.Document().NewDocument());
    frame.Document().NewPage(300, 200);
    frame.DocumentChanged();
    frame.LoadFont(FindFallbackFontFile(c.Lang));
    frame.AddText(c.Text, 20, 20, 100);
    std::vector<uint8_t> saved = frame.Document().SaveToBytes();
    // TrueType subsets are a few kilobytes; the CFF collection keeps an entry per glyph id
    // (ids are the codes), which costs about a hundred.
    EXPECT_LT(saved.size(), (std::string(c.Lang) == "ko" ? 40u : 200u) * 1024u) << c.Lang << " " << saved.size();
    std::printf("[ size     ] %s: %zu bytes\n", c.Lang, saved.size());
    TPdfPageFrame reread;
    reread.Document().LoadFromBytes(saved);
    reread.DocumentChanged();
    EXPECT_NE(reread.PageText().find(c.Text), std::string::npos) << c.Lang << ": " << reread.PageText();
    TBitmap bmp = reread.RenderPageRegion(20, 125, 200, 40, 72);
    int dark = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x)
        if ((bmp.Pixel(x, y) & 0xFF) < 128) ++dark;
    EXPECT_GT(dark, 50) << c.Lang;
  }
}

// Arabic is shaped (joined letters, right to left) and still reads back in logical order,
// with an embedded number and Latin word kept left to right.
TEST(Font, ShapedRightToLeftTextReadsBackInOrder) {
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(400, 200);
  frame.DocumentChanged();
  frame.LoadFont(FindFallbackFontFile("ar"));
  ASSERT_GT(frame.Font()->GlyphIndex(U'\u0644'), 0) << "no Arabic font";
  const std::string text = "سلام عليكم 123 abc";
  frame.AddText(text, 24, 20, 100);
  EXPECT_NE(frame.PageText().find(text), std::string::npos) << frame.PageText();
  ASSERT_GE(frame.GetObjectCount(), 1);
  EXPECT_EQ(frame.GetObjectText(0).rfind("سلام", 0), 0u) << frame.GetObjectText(0);
  // Drawn right to left: the Latin word is left of the Arabic words.
  TPdfRect arabic = frame.GetObjectBounds(0);
  EXPECT_GT(arabic.Left, 60);
  std::vector<uint8_t> saved = frame.Document().SaveToBytes();
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(saved);
  reread.DocumentChanged();
  EXPECT_NE(reread.PageText().find(text), std::string::npos) << reread.PageText();
  EXPECT_LT(saved.size(), 40u * 1024u);
}

}  // namespace
}  // namespace pdft
