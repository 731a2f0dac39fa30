// Characters the page font has no glyph for: written in an installed face that has one,
// measured in that face, embedded as a subset and read back in order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

namespace fs = std::filesystem;

// The face the translator writes Korean with by default; its lacks are the point here.
std::string NanumFile() {
  const char* f = "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf";
  return fs::exists(f) ? f : test::HangulFontFile();
}

std::u32string ToU32(const std::string& AUtf8) {
  std::u16string u16 = Utf8ToUtf16(AUtf8);
  std::u32string out;
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u16.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// The standard output of a command (test inspection tools only).
std::string CommandOutput(const std::string& ACommand) {
  std::string out;
  FILE* p = popen(ACommand.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

int DarkPixels(const TBitmap& ABmp) {
  int dark = 0;
  for (int y = 0; y < ABmp.Height(); ++y)
    for (int x = 0; x < ABmp.Width(); ++x)
      if ((ABmp.Pixel(x, y) & 0xFF) < 128) ++dark;
  return dark;
}

class FontFallbackTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Frame.Document().NewDocument());
    ASSERT_NE(Frame.Document().NewPage(500, 200), nullptr);
    Frame.DocumentChanged();
    Frame.LoadFont(NanumFile());
    ASSERT_TRUE(Frame.Font());
  }
  // The saved document, loaded again, at its only page.
  TPdfPage& Reread(std::vector<uint8_t>& ASaved) {
    ASaved = Frame.Document().SaveToBytes();
    Reloaded.Document().LoadFromBytes(ASaved);
    Reloaded.DocumentChanged();
    return *Reloaded.CurrentPage();
  }
  TPdfPageFrame Frame;
  TPdfPageFrame Reloaded;
};

TEST_F(FontFallbackTest, MixedLineReadsBackInkedAndAsWideAsMeasured) {
  // Hangul, Latin, a minus sign, a subscript letter, Greek and a comparison.
  const std::string line = "번역 결과 x\u2212y\u1D62 \u03B1\u03B2 \u2264 0.5 끝";
  const std::u32string chars = ToU32(line);
  TPdfFontHandle font = Frame.Font();
  std::vector<char32_t> lacking;
  for (char32_t c : chars)
    if (font->GlyphIndex(c) <= 0) lacking.push_back(c);
  // The minus sign and the subscript letter are not in the page font.
  ASSERT_GE(lacking.size(), 2u);
  for (char32_t c : lacking) {
    TPdfFontHandle fallback = font->FallbackFont(c);
    ASSERT_TRUE(fallback) << std::hex << static_cast<uint32_t>(c);
    EXPECT_GT(fallback->GlyphIndex(c), 0);
    EXPECT_DOUBLE_EQ(font->WrittenWidth(c, 20), fallback->GlyphWidth(c, 20));
    std::printf("[ fallback ] U+%04X: %s\n", static_cast<unsigned>(c), fallback->Name().c_str());
  }
  EXPECT_EQ(font->FallbackFont(U'번'), nullptr);

  const double size = 20, x0 = 20, y0 = 100;
  const double measured = Frame.MeasureText(line, size);
  Frame.AddText(line, static_cast<float>(size), x0, y0);
  std::vector<uint8_t> saved;
  TPdfPage& page = Reread(saved);
  EXPECT_EQ(Frame.MissingCharacterCount(), 0);
  // Both faces are subsets: tens of kilobytes, not the megabytes of the whole files.
  EXPECT_LT(saved.size(), 60u * 1024u) << saved.size();
  RecordProperty("SavedBytes", static_cast<int>(saved.size()));
  std::printf("[ size     ] %zu bytes\n", saved.size());

  // Every character, in order.
  EXPECT_NE(Reloaded.PageText().find(line), std::string::npos) << Reloaded.PageText();
  std::u32string read;
  std::vector<TPdfRect> boxes;
  for (int i = 0; i < page.CharCount(); ++i) {
    if (page.IsGeneratedChar(i)) continue;
    read += static_cast<char32_t>(page.ReadChar(i));
    boxes.push_back(page.GetCharBox(i));
  }
  ASSERT_EQ(read, chars);

  // The line ends where the measurement says: the pen after the last glyph.
  const TPdfPoint first = page.GetCharOrigin(0);
  EXPECT_NEAR(first.X, x0, 0.05);
  EXPECT_NEAR(boxes.back().Right - x0, measured, 0.02 * static_cast<double>(chars.size()));

  // The characters of the fallback face are drawn where they are.
  for (size_t i = 0; i < chars.size(); ++i) {
    if (font->GlyphIndex(chars[i]) > 0 || chars[i] == U' ') continue;
    const TPdfRect& b = boxes[i];
    ASSERT_GT(b.Right, b.Left);
    TBitmap bmp = Reloaded.RenderPageRegion(TPdfRect{b.Left, b.Top, b.Right, b.Bottom}, 288, {});
    EXPECT_GT(DarkPixels(bmp), 20) << "U+" << std::hex << static_cast<uint32_t>(chars[i]);
  }
  // Another reader (poppler) extracts the line too, and lists every font as embedded.
  if (fs::exists("/usr/bin/pdftotext") && fs::exists("/usr/bin/pdffonts")) {
    const fs::path file = fs::temp_directory_path() / ("pdft_fallback_" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), saved.size());
    EXPECT_NE(CommandOutput("/usr/bin/pdftotext -q " + file.string() + " -").find(line), std::string::npos);
    const std::string fonts = CommandOutput("/usr/bin/pdffonts " + file.string());
    EXPECT_NE(fonts.find("DejaVu"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << "a font is not embedded:\n" << fonts;
    fs::remove(file);
  }
  // The fonts of the page are the page font and at least one other face.
  int textObjects = 0;
  for (int i = 0; i < Reloaded.GetObjectCount(); ++i)
    if (Reloaded.GetObjectType(i) == TPageObjectType::potText) ++textObjects;
  EXPECT_GE(textObjects, 2);
}

TEST_F(FontFallbackTest, ABackslashIsWrittenWithAFaceThatDrawsOne) {
  // Korean faces draw U+005C as the won sign: the backslash comes from another face, the
  // other ASCII characters from the page font.
  TPdfFontHandle font = Frame.Font();
  EXPECT_EQ(font->GlyphIndex(U'\\'), 0);
  EXPECT_GT(font->GlyphIndex(U'/'), 0);
  TPdfFontHandle fallback = font->FallbackFont(U'\\');
  ASSERT_TRUE(fallback);
  EXPECT_GT(fallback->GlyphIndex(U'\\'), 0);
  std::printf("[ fallback ] U+005C: %s\n", fallback->Name().c_str());
  // A Latin face keeps its own backslash.
  if (fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    TPdfFontHandle dejavu = TPdfFont::LoadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_GT(dejavu->GlyphIndex(U'\\'), 0);
  }
  const std::string line = "C:\\Users\\번역";
  Frame.AddText(line, 14, 20, 100);
  std::vector<uint8_t> saved;
  Reread(saved);
  EXPECT_NE(Reloaded.PageText().find(line), std::string::npos) << Reloaded.PageText();
  EXPECT_EQ(Frame.MissingCharacterCount(), 0);
}

TEST_F(FontFallbackTest, ACharacterNoFaceHasStaysAGapAndIsCounted) {
  // Unassigned code points: no installed face draws them.
  struct TCase {
    const char* Text;
    int Missing;
  };
  for (const TCase& c : {TCase{"가\u0378나", 1}, TCase{"\U0010FFFD\u0378", 2}, TCase{"가나", 0}}) {
    TPdfPageFrame frame;
    ASSERT_TRUE(frame.Document().NewDocument());
    frame.Document().NewPage(300, 100);
    frame.DocumentChanged();
    frame.LoadFont(NanumFile());
    const std::u32string chars = ToU32(c.Text);
    double expected = 0;
    for (char32_t ch : chars) {
      EXPECT_EQ(frame.Font()->FallbackFont(ch), nullptr);
      expected += frame.Font()->GlyphIndex(ch) > 0 ? frame.Font()->GlyphWidth(ch, 10) : 10.0;
    }
    EXPECT_DOUBLE_EQ(frame.MeasureText(c.Text, 10), expected) << c.Text;
    frame.AddText(c.Text, 10, 10, 50);
    frame.GenerateContent();
    EXPECT_EQ(frame.MissingCharacterCount(), c.Missing) << c.Text;
  }
}

TEST_F(FontFallbackTest, WrappedTextWithFallbackCharactersStaysInItsRectangle) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "값 \u2212x\u1D62 \u2264 \u03B5 이며 \u2212\u2212\u2212\u2212 조건을 만족한다. ";
  const TPdfRect rect{20, 190, 220, 20};
  TFontInfo info;
  info.FontSize = 10;
  info.Matrix = TPdfMatrix{1, 0, 0, 1, 0, 0};
  info.FillA = info.StrokeA = 255;
  Frame.AddTextInRect(info, rect, text);
  std::vector<uint8_t> saved;
  TPdfPage& page = Reread(saved);
  int minus = 0;
  for (int i = 0; i < page.CharCount(); ++i) {
    if (page.IsGeneratedChar(i)) continue;
    if (page.ReadChar(i) == 0x2212) ++minus;
    TPdfRect b = page.GetCharBox(i);
    if (b.Right <= b.Left) continue;
    EXPECT_LE(b.Right, rect.Right + 0.1) << "character " << i;
    EXPECT_GE(b.Left, rect.Left - 0.1) << "character " << i;
  }
  EXPECT_EQ(minus, 8 * 5);
}

TEST(FontFallback, MeasuringFromSeveralThreadsAgrees) {
  const std::string text = "식 a\u2212b \u2264 \u221A\u03C0 \u2192 \u2211\u1D62 x\u1D62 \u00B1 \u221E \u2248 \u2208 \u2022";
  const double expected = TPdfFont::LoadFromFile(NanumFile())->TextWidth(std::string_view(text), 11);
  // A fresh font each round, so the threads race for the first lookups and loads.
  for (int round = 0; round < 3; ++round) {
    auto font = TPdfFont::LoadFromFile(NanumFile());
    std::vector<double> results(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] { results[t] = font->TextWidth(std::string_view(text), 11); });
    for (auto& th : threads) th.join();
    for (double r : results) EXPECT_DOUBLE_EQ(r, expected);
  }
}

}  // namespace
}  // namespace pdft
