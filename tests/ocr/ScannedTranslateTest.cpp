// Translating a scanned page: the page is recognised first, its paragraphs translated and
// written over the scan, in which only their areas are painted over.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <iostream>

#include "core/ocr/OcrPaths.h"
#include "core/ocr/OcrSetup.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "ocr/OcrFixture.h"
#include "support/LocalServer.h"

namespace pdft {
namespace {

// Runs one rasterised page through the translation path and checks the result as text, as text
// rectangles and as pixels. The page is built once and shared; Compose loads it into a source
// frame, lets a page creator write into an empty target document and hands back copies of what the
// checks need. A local fake server stands in for the translation service, so its request count and
// its base address are part of the tests. The last test drives the same page through the command
// line program, with its own configuration directory. HasHangul is how the tests tell translated
// text from untranslated text.
bool HasHangul(const std::string& S) {
  for (size_t i = 0; i + 2 < S.size(); ++i) {
    const unsigned char c = S[i];
    // Hangul syllables U+AC00 to U+D7A3 take three bytes in UTF-8 with a lead byte from EA to ED;
    // 가 is EA B0 80. Looking at the lead byte alone also accepts other characters from U+A000 to
    // U+DFFF, which is close enough for these pages.
    if (c == 0xEA || c == 0xEB || c == 0xEC || c == 0xED) return true;
  }
  return false;
}

// Two columns of text above a figure (a grey box) spanning the page.
const test::TScannedPage& TwoColumnPage() {
  // Built on first use and kept, so the picture that was recognised is the same one the pixel
  // comparison reads later.
  static const test::TScannedPage page = [] {
    const char* left[] = {"The left column starts with", "a short paragraph about the", "method used in the work and",
                          "the data that was measured", "during every single run of", "the experiments reported here."};
    const char* right[] = {"The right column holds all", "the results of every run and", "what they mean for readers",
                           "who want to repeat the work", "on machines of their own in", "the years that follow it."};
    std::vector<test::TScanLine> lines;
    double y = 700;
    for (int i = 0; i < 6; ++i) {
      lines.push_back({72, y, 11, left[i]});
      lines.push_back({320, y, 11, right[i]});
      y -= 15;
    }
    return test::MakeScannedPage(lines, test::EnglishFont, {{150, 250, 300, 200, 110}});
  }();
  return page;
}

TOcrSetup EnglishOcr() {
  TOcrSetup s;
  s.Language = "eng";
  s.DataPath = FindTessdataDir({}, "eng");
  return s;
}

// Holds values copied out of the frames, which end with Compose. Text and Shown stay empty unless
// the target has exactly one page.
struct TComposed {
  bool Ok = false;
  std::string Message;
  TArrayPdfRect Rects;
  std::string Text;
  TBitmap Shown;
};

// Both frames are told of their new document before use, and the target gets its Korean font
// before Execute writes the translation. The target starts without pages, so a page found
// afterwards comes from the run.
TComposed Compose(test::TFakeGoogle& AGoogle, bool AOcr, const TOcrSetup& ASetup = EnglishOcr()) {
  TPdfPageFrame source, target;
  source.Document().LoadFromBytes(TwoColumnPage().Pdf);
  source.DocumentChanged();
  source.SetPageNumber(1);
  target.Document().NewDocument();
  target.DocumentChanged();
  target.LoadFont(FindFallbackFontFile("ko"));
  TPageCreator creator(source, target);
  creator.SetLanguagePair({"en", "ko"});
  creator.SetTranslationEngine(TTranslationEngine::teGoogle);
  creator.SetEndpoints(AGoogle.Endpoints());
  creator.SetLayoutMethod("RULE");
  creator.SetPageNumber(1);
  if (AOcr) creator.SetScannedPageOcr(ASetup);
  TComposed out;
  out.Ok = creator.Execute();
  out.Message = creator.Message();
  out.Rects = creator.PDFRects();
  if (target.PageCount() == 1) {
    target.SetPageNumber(1);
    out.Text = target.PageText();
    // 8.5 x 11 inches at 300 dots per inch, so a pixel here lies at the same place as in the scan.
    out.Shown = target.RenderPage(0, 0, 2550, 3300);
  }
  return out;
}

TEST(ScannedTranslate, TwoColumnScanIsTranslatedOverItsOwnPicture) {
  if (FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
  test::TFakeGoogle google;
  const TComposed c = Compose(google, true);
  ASSERT_TRUE(c.Ok) << c.Message;
  EXPECT_GT(google.Server().RequestCount(), 0u);
  // The columns are blocks of their own, each with its lines joined.
  ASSERT_GE(c.Rects.size(), 2u);
  bool leftSeen = false, rightSeen = false;
  for (const TTextRect& r : c.Rects) {
    // The middle of a page 612 points wide, in the 96 per inch units of the rectangles: 306 x 96 /
    // 72 = 408.
    const double mid = 306 * 96.0 / 72.0;
    // The phrase runs over the end of the first source line, so it is found only if the lines were
    // joined with a blank. The trailing term keeps an earlier hit.
    if (r.Right < mid) leftSeen = r.Text.find("left column starts with a short paragraph") != std::string::npos || leftSeen;
    if (r.Left > mid) rightSeen = r.Text.find("right column holds all the results") != std::string::npos || rightSeen;
    EXPECT_TRUE(r.Right < mid || r.Left > mid) << r.Text;
    // The source is set at 11 points; the range leaves room for a size estimated from the picture.
    EXPECT_GT(r.FontSize, 5);
    EXPECT_LT(r.FontSize, 14);
  }
  EXPECT_TRUE(leftSeen);
  EXPECT_TRUE(rightSeen);
  EXPECT_TRUE(HasHangul(c.Text)) << c.Text;
  EXPECT_EQ(c.Text.find("column"), std::string::npos) << c.Text;
  // The figure is the scan's own pixels; the source words are gone where the translation
  // stands.
  const TBitmap& scan = TwoColumnPage().Image;
  long long figureDiff = 0, sourceInk = 0, kept = 0;
  for (int y = 0; y < 3300; y += 2)
    for (int x = 0; x < 2550; x += 2) {
      const int a = c.Shown.Pixel(x, y) & 0xFF, b = scan.Pixel(x, y) & 0xFF;
      // Pixels to points with the vertical axis turned over: pixel (1275, 1650) is point (306,
      // 396).
      const double px = x * 72.0 / 300, py = 792 - y * 72.0 / 300;
      // Stays 10 points inside the grey box, away from its edges, and tolerates small rendering
      // differences.
      if (px > 160 && px < 440 && py > 260 && py < 440) figureDiff += std::abs(a - b) > 24;
      if (b < 128 && py > 640) {
        ++sourceInk;
        kept += a < 128;
      }
    }
  EXPECT_EQ(figureDiff, 0);
  EXPECT_GT(sourceInk, 1000);
  // Not zero, because strokes of the translation may fall on pixels that were dark in the scan.
  EXPECT_LT(kept, sourceInk / 2);
}

TEST(ScannedTranslate, WithoutOcrOrWithoutDataThePageIsNotLostSilently) {
  if (FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
  test::TFakeGoogle google;
  // Without OCR the page is copied untranslated, as before.
  const TComposed plain = Compose(google, false);
  EXPECT_TRUE(plain.Ok);
  EXPECT_FALSE(HasHangul(plain.Text));
  // Language data missing: the page fails with the message.
  TOcrSetup missing = EnglishOcr();
  missing.DataPath.clear();
  const TComposed failed = Compose(google, true, missing);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.Message, "Error loading Tesseract data");
}

}  // namespace
}  // namespace pdft

namespace pdft {
namespace {

TEST(ScannedTranslate, CommandLineTranslateRecognisesTheScan) {
  if (FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
  test::TFakeGoogle google;
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::path(PDFT_BINARY_DIR) / ("ocr-translate-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "home");
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(dir / "config" / "Config.ini") << "[Tranlation]\nEngine=Google\nLayoutMethod=RULE\nSourceLang=영어\n"
                                               << "TargetLang=한국어\n[Endpoints]\nGoogle=" << google.BaseUrl()
                                               << "\n[OCR]\nLang=english\n";
  const fs::path scan = dir / "scan.pdf";
  std::ofstream(scan, std::ios::binary)
      .write(reinterpret_cast<const char*>(TwoColumnPage().Pdf.data()), TwoColumnPage().Pdf.size());
  const fs::path out = dir / "out.pdf";
  // Both XDG variables point into the test directory, which keeps the user's own settings and data
  // out of the run.
  const std::string cmd = "env XDG_CONFIG_HOME=" + (dir / "home").string() + " XDG_DATA_HOME=" +
                          (dir / "home").string() + " " + PDFT_CLI_PATH + " translate " + scan.string() +
                          " --config " + (dir / "config").string() + " -o " + out.string() + " 2>" +
                          (dir / "err.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TPdfPageFrame frame;
  frame.LoadFromFile(out.string());
  frame.SetPageNumber(1);
  EXPECT_TRUE(HasHangul(frame.PageText())) << frame.PageText();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pdft
