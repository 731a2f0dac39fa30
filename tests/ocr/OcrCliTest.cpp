// The "ocr" and "ocr-image" commands on image-only pages made by the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "core/pdf/PdfPng.h"
#include "core/pdf/PdfPage.h"
#include "ocr/OcrFixture.h"

namespace pdft {
namespace {

// Files of this process only: ctest runs the tests of this file at the same time.
std::string Scratch(const std::string& AName) {
  // Within one process the same AName gives the same path, so a later write replaces the earlier
  // file.
  return std::string(PDFT_BINARY_DIR) + "/ocr-" + std::to_string(::getpid()) + "-" + AName;
}

// Code stays -1 unless the command ended by itself, so a command killed by a signal matches no
// expected exit code.
struct TRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// popen hands over one stream only, so standard output comes through the pipe and standard error
// goes by way of a file. The shell splits AArgs, so paths in it must hold no blanks.
TRun RunCli(const std::string& AArgs) {
  const std::string err = Scratch("stderr.txt");
  const std::string cmd = std::string(PDFT_CLI_PATH) + " " + AArgs + " 2>" + err;
  TRun r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  // pclose waits for the command to end; only then is the error file complete and ready to be
  // read.
  const int status = pclose(p);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  r.Err.assign((std::istreambuf_iterator<char>(in)), {});
  return r;
}

std::string WriteFile(const std::string& AName, const std::vector<uint8_t>& ABytes) {
  const std::string path = Scratch(AName);
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // path is handed to a command.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  return path;
}

// Built on the first call and kept for the rest of the process, so tests must only read this file.
const std::string& ScannedPdf() {
  static const std::string path = [] {
    const test::TScannedPage page = test::MakeScannedPage(test::EnglishLines(), test::EnglishFont);
    // Two pages: the same scan twice.
    TPdfDocument a, b;
    a.LoadFromBytes(page.Pdf);
    b.LoadFromBytes(page.Pdf);
    a.ImportPages(b);
    return WriteFile("ocr-scan.pdf", a.SaveToBytes());
  }();
  return path;
}

TEST(OcrCli, OcrImagePrintsTheText) {
  const test::TScannedPage page = test::MakeScannedPage(test::EnglishLines(), test::EnglishFont);
  const std::string png = Scratch("cli.png");
  SaveBitmapPng(page.Image, png);
  const TRun r = RunCli("ocr-image " + png + " --lang eng");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_LT(test::CharacterErrorRate(page.Text, r.Out), 0.05) << r.Out;
  // The engine ends lines with CR LF; the command must print them without the CR.
  EXPECT_EQ(r.Out.find('\r'), std::string::npos);
  // A file that is not a picture, a language without data.
  const TRun bad = RunCli("ocr-image " + ScannedPdf() + " --lang eng");
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("이미지를 읽을 수 없습니다"), std::string::npos) << bad.Err;
  const TRun lang = RunCli("ocr-image " + png + " --lang xyz");
  EXPECT_EQ(lang.Code, 1);
  EXPECT_NE(lang.Err.find("Error loading Tesseract data"), std::string::npos) << lang.Err;
}

TEST(OcrCli, SearchableCopyLooksLikeTheScanAndFindsItsWords) {
  const std::string out = Scratch("searchable.pdf");
  const TRun r = RunCli("ocr " + ScannedPdf() + " --pages 2 --lang eng --searchable -o " + out);
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The counter runs over the chosen pages, while the page number is the one in the source: page 2
  // alone is 1 of 1.
  EXPECT_NE(r.Err.find("[1/1] 페이지 2:"), std::string::npos) << r.Err;
  TPdfPageFrame frame;
  frame.LoadFromFile(out);
  ASSERT_EQ(frame.PageCount(), 1);
  frame.SetPageNumber(1);
  EXPECT_LT(test::CharacterErrorRate(test::EnglishPage().Text, frame.PageText()), 0.06) << frame.PageText();
  // The text is invisible: the copy shows what the scan shows.
  TPdfPageFrame scan;
  scan.LoadFromFile(ScannedPdf());
  scan.SetPageNumber(2);
  const TBitmap shown = frame.RenderPage(0, 0, 612, 792);
  const TBitmap source = scan.RenderPage(0, 0, 612, 792);
  const test::TScannedPage& page = test::EnglishPage();
  long long diff = 0, ink = 0;
  for (int y = 0; y < 792; ++y)
    for (int x = 0; x < 612; ++x) {
      // The lowest byte is enough as brightness because the page is black text on white.
      const int a = shown.Pixel(x, y) & 0xFF, b = source.Pixel(x, y) & 0xFF;
      diff += std::abs(a - b) > 48;
      ink += b < 128;
    }
  // Without enough dark pixels two blank renderings would pass as equal. The limit below is 2 % of
  // the ink: 10000 dark pixels allow at most 199 that differ.
  EXPECT_GT(ink, 2000);
  EXPECT_LT(diff, ink / 50);
  // Search finds a word, and its rectangle lies where the scan shows it.
  TPdfPage* p = frame.CurrentPage();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->BeginFind("river", false, true));
  int index = 0, count = 0;
  ASSERT_TRUE(p->FindNext(index, count));
  const TPdfRectArray rects = p->GetTextRects(index, count);
  ASSERT_FALSE(rects.empty());
  for (const test::TScanWord& w : page.Words) {
    if (w.Text != "river") continue;
    // From pixels at 300 DPI to page points: 300 pixels become 72 points.
    const double k = 72.0 / 300.0;
    EXPECT_NEAR(rects.front().Left, w.Left * k, 2.0);
    EXPECT_NEAR(rects.back().Right, w.Right * k, 2.0);
    // Page points count upwards and the word boxes downwards, hence 792 minus the box edge. For
    // the first line (baseline 700, size 12) the middle must lie between 697 and 709.6.
    const double mid = (rects.front().Top + rects.front().Bottom) / 2;
    EXPECT_GT(mid, 792 - w.Bottom * k);
    EXPECT_LT(mid, 792 - w.Top * k);
  }
}

TEST(OcrCli, VisibleCopyAndRangeRules) {
  const std::string out = Scratch("visible.pdf");
  // A first page above the last: that page alone.
  const TRun r = RunCli("ocr " + ScannedPdf() + " --pages 2-1 --lang eng -o " + out);
  ASSERT_EQ(r.Code, 0) << r.Err;
  TPdfPageFrame frame;
  frame.LoadFromFile(out);
  ASSERT_EQ(frame.PageCount(), 1);
  frame.SetPageNumber(1);
  EXPECT_LT(test::CharacterErrorRate(test::EnglishPage().Text, frame.PageText()), 0.06) << frame.PageText();
  // The whole document by default; a range past the end.
  EXPECT_EQ(RunCli("ocr " + ScannedPdf() + " --lang eng -o " + out).Code, 0);
  // The command wrote over the same file, so it has to be loaded again before its pages are
  // counted.
  frame.LoadFromFile(out);
  EXPECT_EQ(frame.PageCount(), 2);
  const TRun past = RunCli("ocr " + ScannedPdf() + " --pages 5 --lang eng -o " + out);
  EXPECT_EQ(past.Code, 1);
  // Leaving out -o gives code 2, which keeps a wrong command line apart from a failed run with
  // code 1.
  EXPECT_EQ(RunCli("ocr " + ScannedPdf() + " --lang eng").Code, 2);
}

}  // namespace
}  // namespace pdft
