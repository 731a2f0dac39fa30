// What the translated page shows: pictures under translations carry no source text,
// pictures copied on purpose keep it, and a turned source page gives a page turned alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"

using namespace pdft;

namespace {

std::string NoBlanks(const std::string& S) {
  std::string out;
  for (char c : S)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return out;
}

bool IsDark(uint32_t APixel) {
  return ((APixel >> 16) & 0xFF) < 100 && ((APixel >> 8) & 0xFF) < 100 && (APixel & 0xFF) < 100;
}

bool IsColoured(uint32_t APixel) {
  return std::abs(static_cast<int>((APixel >> 16) & 0xFF) - static_cast<int>(APixel & 0xFF)) > 30;
}

int CountDark(const TBitmap& ABitmap) {
  int n = 0;
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < ABitmap.Width(); ++x)
      if (IsDark(ABitmap.Pixel(x, y))) ++n;
  return n;
}

// The smallest rectangle (in bitmap pixels) holding every pixel that passes ATest.
TPdfDeviceRect InkBox(const TBitmap& ABitmap, bool (*ATest)(uint32_t)) {
  TPdfDeviceRect r{ABitmap.Width(), ABitmap.Height(), -1, -1};
  for (int y = 0; y < ABitmap.Height(); ++y)
    for (int x = 0; x < ABitmap.Width(); ++x)
      if (ATest(ABitmap.Pixel(x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

bool NotWhite(uint32_t APixel) {
  return ((APixel >> 16) & 0xFF) < 200 || ((APixel >> 8) & 0xFF) < 200 || (APixel & 0xFF) < 200;
}

// The sizes of the page's text objects, sorted.
std::vector<float> TextSizes(TPdfPageFrame& AFrame) {
  std::vector<float> sizes;
  for (int i = 0; i < AFrame.GetObjectCount(); ++i)
    if (AFrame.GetObjectType(i) == TPageObjectType::potText)
      sizes.push_back(std::round(AFrame.GetObjectFontSize(i) * AFrame.GetObjectHandle(i)->Matrix.a * 2) / 2);
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

class PageCreatorPictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    if (!std::filesystem::exists(FFont)) FFont = FindFallbackFontFile("ko");
    if (FFont.empty()) GTEST_SKIP() << "no Korean font installed";
    FTarget.Document().NewDocument();
    FTarget.DocumentChanged();
    FTarget.LoadFont(FFont);
  }
  void TearDown() override {
    for (const std::string& f : FFiles) std::filesystem::remove(f);
  }
  void Open(const test::TTestPdf& APdf, const std::string& AName) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pdft_pcp_" + std::to_string(::getpid()) + "_" + AName + ".pdf"))
                                 .string();
    APdf.Save(path);
    FFiles.push_back(path);
    FSource.LoadFromFile(path);
  }
  std::unique_ptr<TPageCreator> MakeCreator(const std::string& AMethod = "RULE") {
    auto c = std::make_unique<TPageCreator>(FSource, FTarget);
    c->SetPageNumber(1);
    c->SetLayoutMethod(AMethod);
    c->SetLanguagePair({"en", "ko"});
    c->SetFontName(FFont);
    TEngineEndpoints endpoints;
    endpoints.Google = FGoogle.BaseUrl();
    c->SetEndpoints(endpoints);
    return c;
  }
  // The composed page as a reader sees it: saved, loaded again, current page APage.
  std::unique_ptr<TPdfPageFrame> Output(int APage = 1) {
    auto doc = std::make_unique<TPdfDocument>();
    doc->LoadFromBytes(FTarget.Document().SaveToBytes());
    auto frame = std::make_unique<TPdfPageFrame>();
    frame->OpenWithDocument(std::move(doc));
    frame->SetPageNumber(APage);
    return frame;
  }

  std::string FFont;
  std::vector<std::string> FFiles;
  test::TFakeGoogle FGoogle{[](const std::string& AText, const std::string&) {
    return test::HalfHangulTransform(AText);
  }};
  TPdfPageFrame FSource;
  TPdfPageFrame FTarget;
};

TPdfRegionRenderOptions NoText() {
  TPdfRegionRenderOptions o;
  o.NoText = true;
  return o;
}

TEST_F(PageCreatorPictureTest, AShadedBoxIsCopiedWithoutTheTextOnIt) {
  // An abstract set on a gradient box, a number-only line in it, and text outside it.
  test::TTestPdf pdf;
  pdf.Shade(60, 520, 400, 140);
  pdf.Text(72, 640, 12, "Abstract", "F2");
  for (int i = 0; i < 5; ++i) pdf.Text(72, 620 - 14 * i, 10, test::FillerWords(i, 9));
  pdf.Text(400, 530, 10, "2024");
  pdf.Text(72, 400, 10, "A paragraph below the box.");
  Open(pdf, "shadedbox");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  const TPdfRect box{60, 660, 460, 520};
  // The page's pictures and paths alone: the gradient, but none of the source's words.
  const TBitmap bare = out->RenderPageRegion(box, 72, NoText());
  EXPECT_EQ(CountDark(bare), 0) << "source text shows under the translation";
  EXPECT_GT(InkBox(bare, IsColoured).Right, 350) << "the shading is kept";
  // The whole page: the translation is written over the box, the number is kept.
  EXPECT_GT(CountDark(out->RenderPageRegion(box, 72, {})), 300);
  const std::string text = NoBlanks(out->PageText());
  EXPECT_NE(text.find("2024"), std::string::npos) << "an untranslated block stays visible";
  EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform("Abstract"))), std::string::npos);
  EXPECT_EQ(text.find("Abstract"), std::string::npos);
}

TYOLODetection Region(const char* AClass, double AL, double ABottom, double AR, double ATop) {
  return test::ViewRegion(AClass, AL, ABottom, AR, ATop);
}

TEST_F(PageCreatorPictureTest, TextOutsideTheRegionsIsWrittenAgainOverTheShadingPicture) {
  // Model path: a gradient box holding a paragraph (detected) and a line no region covers.
  test::TTestPdf pdf;
  pdf.Shade(60, 520, 400, 140);
  for (int i = 0; i < 4; ++i) pdf.Text(72, 640 - 14 * i, 10, test::FillerWords(i, 9));
  pdf.Text(72, 530, 10, "A line outside every region");
  Open(pdf, "shadedmodel");
  auto creator = MakeCreator("AI");
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {Region("plain text", 66, 592, 420, 654)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  EXPECT_EQ(CountDark(out->RenderPageRegion(TPdfRect{66, 654, 420, 592}, 72, NoText())), 0)
      << "the paragraph's source text is under its translation";
  // The line no region covers is a block of its own: translated, its source glyphs left
  // out of the picture under it.
  EXPECT_EQ(CountDark(out->RenderPageRegion(TPdfRect{66, 545, 300, 525}, 144, NoText())), 0);
  EXPECT_NE(NoBlanks(out->PageText()).find(NoBlanks(test::HalfHangulTransform("A line outside every region"))),
            std::string::npos);
}

TEST_F(PageCreatorPictureTest, AFigureWithTranslatedLabelsKeepsItsDrawingButNotTheLabels) {
  // A text-poor figure: its frame, a bar and two labels, the labels translated.
  test::TTestPdf pdf;
  pdf.Shade(80, 500, 300, 150).StrokeRect(80, 500, 300, 150).FillRect(120, 520, 30, 80, 0.2);
  pdf.Text(200, 600, 10, "Throughput").Text(200, 540, 10, "Latency");
  pdf.Text(72, 400, 10, "A paragraph below the figure.");
  Open(pdf, "figurelabels");
  auto creator = MakeCreator("AI");
  creator->SetFigure(true);
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {Region("figure", 78, 498, 382, 652), Region("plain text", 66, 392, 400, 414)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  const std::string text = NoBlanks(out->PageText());
  EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform("Throughput"))), std::string::npos);
  EXPECT_EQ(CountDark(out->RenderPageRegion(TPdfRect{195, 615, 300, 595}, 72, NoText())), 0);
  EXPECT_EQ(CountDark(out->RenderPageRegion(TPdfRect{195, 555, 300, 535}, 72, NoText())), 0);
  EXPECT_GT(CountDark(out->RenderPageRegion(TPdfRect{118, 602, 152, 518}, 72, NoText())), 1500) << "the bar";
}

TEST_F(PageCreatorPictureTest, FormPicturesCarryNoTextEither) {
  // A form holding a rectangle, with a label on it; copied as a picture when allowed.
  test::TTestPdf pdf;
  pdf.Raw("q 4 0 0 3 100 500 cm /Fm1 Do Q").Text(110, 540, 14, "Label");
  pdf.Text(72, 700, 12, "A heading line");
  Open(pdf, "formlabel");
  auto creator = MakeCreator();
  creator->SetNoFormImage(false);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  const TPdfRect box{100, 590, 260, 500};
  const TBitmap bare = out->RenderPageRegion(box, 72, NoText());
  EXPECT_EQ(CountDark(bare), 0);
  EXPECT_GT(InkBox(bare, IsColoured).Right, 100) << "the form's rectangle is in the picture";
}

TEST_F(PageCreatorPictureTest, FormulasKeepTheirGlyphsAlsoOnAShadedBackground) {
  // A gradient behind a paragraph and a displayed formula; the formula region is a
  // picture with its glyphs, the paragraph is translated, and the background picture
  // (without text) must not cover the formula.
  test::TTestPdf pdf;
  pdf.Shade(40, 250, 530, 250);
  for (int i = 0; i < 3; ++i) pdf.Text(60, 460 - 12 * i, 10, test::FillerWords(i, 10));
  pdf.Text(200, 330, 14, "f(x) = a x + b     (1)");
  Open(pdf, "formulabg");
  auto creator = MakeCreator("AI");
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {Region("plain text", 55, 430, 500, 472), Region("isolate_formula", 190, 320, 380, 348)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  EXPECT_GT(CountDark(out->RenderPageRegion(TPdfRect{190, 348, 380, 320}, 72, NoText())), 100)
      << "the formula's glyphs are in its picture";
  EXPECT_EQ(CountDark(out->RenderPageRegion(TPdfRect{55, 472, 500, 430}, 72, NoText())), 0)
      << "the paragraph's source text is not";
}

TEST_F(PageCreatorPictureTest, TextRunningUpThePageIsKeptAsAPicture) {
  // A stamp up the left margin and a label beside a chart; the paragraph is translated.
  test::TTestPdf pdf;
  pdf.Raw("BT /F1 14 Tf 0 1 -1 0 30 300 Tm (arXiv:2401.01234v1 [cs.CL] 3 Jan 2024) Tj ET");
  pdf.Raw("BT /F1 8 Tf 0 1 -1 0 100 520 Tm (throughput) Tj ET");
  pdf.StrokeRect(110, 500, 200, 100);
  for (int i = 0; i < 4; ++i) pdf.Text(110, 450 - 12 * i, 10, test::FillerWords(i, 9));
  Open(pdf, "vertical");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  // The stamp and the label show as they were, in pictures, and are not written level.
  EXPECT_GT(CountDark(out->RenderPageRegion(TPdfRect{14, 550, 36, 300}, 72, NoText())), 300);
  EXPECT_GT(CountDark(out->RenderPageRegion(TPdfRect{90, 560, 102, 518}, 144, NoText())), 40);
  const std::string text = NoBlanks(out->PageText());
  EXPECT_EQ(text.find(NoBlanks(test::HalfHangulTransform("throughput"))), std::string::npos);
  EXPECT_EQ(text.find("arXiv"), std::string::npos);
  EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform(test::FillerWords(0, 9)))), std::string::npos);
  for (int i = 0; i < out->GetObjectCount(); ++i)
    if (out->GetObjectType(i) == TPageObjectType::potText) {
      const TPdfRect b = out->GetObjectBounds(i);
      EXPECT_GT(b.Left, 105) << "a level line was written for the turned text";
    }
}

// A table set turned on the page: its cells and caption become one picture, not one each,
// and the level paragraph beside it is still translated.
TEST_F(PageCreatorPictureTest, ARotatedTableIsOnePicture) {
  test::TTestPdf pdf;
  pdf.Raw("BT /F1 9 Tf 0 1 -1 0 90 420 Tm (Table 2: Measured rates) Tj ET");
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 8; ++col) {
      const double x = 110 + row * 9, y = 300 + col * 42;
      pdf.Raw("BT /F1 6 Tf 0 1 -1 0 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" +
              std::to_string(row * 8 + col) + ".5) Tj ET");
    }
  for (int i = 0; i < 5; ++i) pdf.Text(300, 500 - 12 * i, 10, test::FillerWords(i, 7));
  Open(pdf, "rotated-table");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto out = Output();
  int images = 0;
  TPdfRect picture{};
  for (int i = 0; i < out->GetObjectCount(); ++i)
    if (out->GetObjectType(i) == TPageObjectType::potImage) {
      ++images;
      picture = out->GetObjectBounds(i);
    }
  EXPECT_EQ(images, 1);
  // It covers the caption and every cell.
  EXPECT_LE(picture.Left, 84);
  EXPECT_GE(picture.Right, 110 + 11 * 9);
  EXPECT_LE(std::min(picture.Bottom, picture.Top), 301);
  EXPECT_GE(std::max(picture.Bottom, picture.Top), 300 + 7 * 42 + 10);
  // The glyphs show as in the source.
  const TPdfRect table{80, 640, 220, 290};
  const int source = CountDark(FSource.RenderPageRegion(table, 144, TPdfRegionRenderOptions{}));
  EXPECT_GT(source, 300);
  // (in black and white: neither lost nor turned dark around them).
  const int kept = CountDark(out->RenderPageRegion(table, 144, NoText()));
  EXPECT_GT(kept, source * 7 / 10);
  EXPECT_LT(kept, source * 3 / 2);
  const std::string text = NoBlanks(out->PageText());
  EXPECT_EQ(text.find("Measured"), std::string::npos);
  EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform(test::FillerWords(0, 7)))), std::string::npos);
}

// A turned source page: the translated page is turned alike, so both show the same way.
TEST_F(PageCreatorPictureTest, ATurnedPageIsTranslatedOntoAPageTurnedAlike) {
  for (const int rotate : {90, 270}) {
    SCOPED_TRACE(rotate);
    test::TTestPdf pdf = test::MakePaperPage();
    pdf.SetRotate(rotate);
    Open(pdf, "turned" + std::to_string(rotate));
    FSource.SetPixelsPerInch(96);
    auto creator = MakeCreator();
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    auto out = Output(FTarget.PageCount());
    ASSERT_NE(out->CurrentPage(), nullptr);
    EXPECT_EQ(static_cast<int>(out->CurrentPage()->Rotation()) * 90, rotate);
    EXPECT_FLOAT_EQ(out->GetPageWidth(), FSource.GetPageWidth());
    EXPECT_FLOAT_EQ(out->GetPageHeight(), FSource.GetPageHeight());
    // Rendered as shown (36 pixels per inch): the ink covers the same part of the page,
    // and the shaded box sits at the same place with its colours.
    FSource.SetPixelsPerInch(36);
    out->SetPixelsPerInch(36);
    const TBitmap src = FSource.RenderPage();
    const TBitmap dst = out->RenderPage();
    ASSERT_EQ(src.Width(), dst.Width());
    ASSERT_EQ(src.Height(), dst.Height());
    EXPECT_GT(src.Width(), src.Height()) << "shown in landscape";
    const TPdfDeviceRect a = InkBox(src, NotWhite), b = InkBox(dst, NotWhite);
    const int tol = 12;
    EXPECT_NEAR(a.Left, b.Left, tol);
    EXPECT_NEAR(a.Top, b.Top, tol);
    EXPECT_NEAR(a.Right, b.Right, tol);
    EXPECT_NEAR(a.Bottom, b.Bottom, tol);
    // The shaded box at the foot of the page (315 ... 555 x 60 ... 84 in page space) shows
    // the same colours at the same place, pixel by pixel, well inside it.
    const TPdfDeviceRect shade = FSource.PageToDevice(TPdfRect{318, 81, 552, 63});
    const int x0 = std::min(shade.Left, shade.Right), x1 = std::max(shade.Left, shade.Right);
    int differing = 0, compared = 0;
    for (int y = shade.Top; y < shade.Bottom; ++y)
      for (int x = x0; x < x1; ++x, ++compared) {
        const uint32_t p = src.Pixel(x, y), q = dst.Pixel(x, y);
        for (int s = 0; s < 24; s += 8)
          if (std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)) > 12) {
            ++differing;
            break;
          }
      }
    EXPECT_GT(compared, 150);
    EXPECT_LT(differing, compared / 20 + 1);
    // Lines are written at the sizes of the upright page's lines.
    test::TTestPdf upright = test::MakePaperPage();
    Open(upright, "upright" + std::to_string(rotate));
    FSource.SetPixelsPerInch(96);
    auto uprightCreator = MakeCreator();
    ASSERT_TRUE(uprightCreator->Execute()) << uprightCreator->Message();
    EXPECT_EQ(TextSizes(*Output(FTarget.PageCount())), TextSizes(*out));
    const std::string text = NoBlanks(out->PageText());
    EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform("Layout Preserving Translation of Papers"))),
              std::string::npos);
  }
}

}  // namespace
