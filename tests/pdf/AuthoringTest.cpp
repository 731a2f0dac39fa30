// Writing pages: text lines, wrapped text, images, lines and copied paths, read back as
// page objects and through the text layer, before and after saving.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

// Writes to a page through TPdfPageFrame and reads the result back as page objects, as extracted
// text or from the saved bytes loaded into a second frame. The fixture gives a test one empty page
// of 595 x 842 points and a loaded font that covers Korean; tests that need another starting point
// build a frame of their own. After a document is replaced or loaded, DocumentChanged has to be
// called before the frame is used. Coordinates are in points from the bottom left, and rectangles
// are given as left, top, right, bottom.
class AuthoringTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests may rely on the page and
  // the font.
  void SetUp() override {
    FontFile = test::HangulFontFile();
    ASSERT_FALSE(FontFile.empty()) << "no installed font covers Korean";
    ASSERT_TRUE(Frame.Document().NewDocument());
    ASSERT_NE(Frame.Document().NewPage(595, 842), nullptr);
    Frame.DocumentChanged();
    Frame.LoadFont(FontFile);
  }
  // With the identity matrix the effective size equals ASize; tests that need a scaled font change
  // the matrix afterwards.
  static TFontInfo Info(float ASize) {
    TFontInfo info;
    info.FontSize = ASize;
    info.Matrix = TPdfMatrix{1, 0, 0, 1, 0, 0};
    info.FillA = info.StrokeA = 255;
    return info;
  }
  // Handles in page order, which is also the order of writing, so texts[0] is the first line of
  // the first text written.
  std::vector<TPdfPageObjectHandle> Texts() {
    std::vector<TPdfPageObjectHandle> out;
    for (int i = 0; i < Frame.GetObjectCount(); ++i)
      if (Frame.GetObjectType(i) == TPageObjectType::potText) out.push_back(Frame.GetObjectHandle(i));
    return out;
  }
  std::string FontFile;
  TPdfPageFrame Frame;
};

TEST_F(AuthoringTest, TextWithoutFontThrows) {
  // A separate frame, because the one of the fixture already has a font loaded.
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(200, 200);
  frame.DocumentChanged();
  try {
    frame.AddText("x", 12, 10, 10);
    // Returns from the test when the call comes back without throwing. The message is compared as
    // well, since other errors of the frame have the same type.
    FAIL() << "no exception";
  } catch (const EPdfException& e) {
    EXPECT_STREQ(e.what(), "Cannot create text object");
  }
  EXPECT_THROW(frame.AddText("x", Info(12), 10, 10), EPdfException);
  // Without a font the wrapped form writes nothing and raises nothing.
  frame.AddTextInRect(Info(12), TPdfRect{0, 100, 100, 0}, "x");
  EXPECT_EQ(frame.GetObjectCount(), 0);
}

TEST_F(AuthoringTest, TextExtractsBackBeforeAndAfterSaving) {
  Frame.AddText("안녕하세요 Hello", 14, 72, 700);
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  EXPECT_EQ(Frame.GetObjectText(0), "안녕하세요 Hello");
  EXPECT_FLOAT_EQ(Frame.GetObjectFontSize(0), 14.0f);
  EXPECT_NE(Frame.PageText().find("안녕하세요 Hello"), std::string::npos);
  // Reading from a second frame proves that the text is in the file and not just in the objects
  // still held by the first.
  std::vector<uint8_t> bytes = Frame.Document().SaveToBytes();
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(bytes);
  reread.DocumentChanged();
  EXPECT_NE(reread.PageText().find("안녕하세요 Hello"), std::string::npos);
  ASSERT_EQ(reread.GetObjectCount(), 1);
  // The e and f entries of the matrix hold the origin of the text, here the 72 and 700 passed to
  // AddText.
  EXPECT_NEAR(reread.GetObjectHandle(0)->Matrix.e, 72, 0.01);
  EXPECT_NEAR(reread.GetObjectHandle(0)->Matrix.f, 700, 0.01);
}

// Lines written in one content write share the graphics states and font resources they
// have in common; each still reads back with its own colour and opacity, before and after
// saving.
TEST_F(AuthoringTest, OneContentWriteKeepsEachLinesColourAndOpacity) {
  struct TLine {
    const char* Text;
    uint32_t Colour;  // $00BBGGRR
    uint8_t Alpha;
  };
  // The first and fifth lines agree in colour and opacity, the first and third in opacity alone,
  // and neighbours differ in both. A state shared too widely or carried over to the next line
  // would show in the comparison.
  const TLine lines[] = {{"하나 one", 0x0000FF, 128}, {"둘 two", 0x00FF00, 255}, {"셋 three", 0xFF0000, 128},
                         {"넷 four", 0x000000, 64},   {"다섯 five", 0x0000FF, 128}, {"여섯 six", 0x00FF00, 255}};
  // The lines are added between the two calls to make them one content write; the page is read
  // after deferral is switched off again.
  Frame.SetContentDeferred(true);
  for (size_t i = 0; i < std::size(lines); ++i)
    Frame.AddText(lines[i].Text, 12, 72, 700 - 20.0 * static_cast<double>(i), lines[i].Colour, lines[i].Alpha);
  Frame.SetContentDeferred(false);
  // An ASSERT in here leaves the lambda and not the test, so the saved document is still checked
  // when the live page fails.
  const auto check = [&](TPdfPageFrame& AFrame) {
    std::vector<TPdfPageObjectHandle> texts;
    for (int i = 0; i < AFrame.GetObjectCount(); ++i)
      if (AFrame.GetObjectType(i) == TPageObjectType::potText) texts.push_back(AFrame.GetObjectHandle(i));
    ASSERT_EQ(texts.size(), std::size(lines));
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(lines[i].Text);
      // The conversion puts red in bits 16 to 23: 0x0000FF with opacity 128 becomes 0x80FF0000,
      // which is read back as R 255, G 0, B 0.
      const uint32_t argb = TPdfPageFrame::ColorToARGB(lines[i].Colour, lines[i].Alpha);
      EXPECT_EQ(texts[i]->Text, lines[i].Text);
      EXPECT_EQ(texts[i]->FillColor.R, (argb >> 16) & 0xFF);
      EXPECT_EQ(texts[i]->FillColor.G, (argb >> 8) & 0xFF);
      EXPECT_EQ(texts[i]->FillColor.B, argb & 0xFF);
      EXPECT_EQ(texts[i]->FillColor.A, lines[i].Alpha);
    }
  };
  check(Frame);
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(Frame.Document().SaveToBytes());
  reread.DocumentChanged();
  check(reread);
}

TEST_F(AuthoringTest, TextInRectShrinksInHalfPointSteps) {
  // A text that needs two lines at every size from 12 down to 8.5 in 100 points: two
  // lines need 2 x S x 1.2 <= 14, never reached above the minimum 9, so the loop ends at
  // 8.5 with the lines wrapped at 8.5.
  const std::string text = "aaaa bbbb cccc dddd eeee ffff";
  // Checks the premise with the installed font. Halves are exact in binary, so the loop does reach
  // 8.5.
  for (double s = 12; s >= 8.5; s -= 0.5) ASSERT_EQ(Frame.WrapText(text, s, 100).size(), 2u) << s;
  // The box is 14 points high, while two lines at 8.5 need 2 x 8.5 x 1.2 = 20.4. The text is
  // written all the same and runs out at the bottom.
  Frame.AddTextInRect(Info(12), TPdfRect{50, 700, 150, 686}, text);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0]->Font.FontSize, 8.5, 0.01);
  // The first baseline lies one font size below the top, at 691.5. The next is 1.2 sizes lower, at
  // 681.3, which is already below the bottom edge of 686.
  EXPECT_NEAR(texts[0]->Matrix.f, 700 - 8.5, 0.01);
  EXPECT_NEAR(texts[1]->Matrix.f, 700 - 8.5 - 8.5 * 1.2, 0.01);
  EXPECT_NEAR(texts[0]->Matrix.e, 50, 0.01);
}

TEST_F(AuthoringTest, TextInRectKeepsTheFirstSizeThatFits) {
  Frame.AddTextInRect(Info(12), TPdfRect{50, 700, 500, 600}, "short");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NEAR(texts[0]->Font.FontSize, 12, 0.01);
  EXPECT_EQ(texts[0]->Text, "short");
  // The effective size is Matrix.a x FontSize.
  TFontInfo scaled = Info(10);
  // 2 x 10 = 20: the text is written at size 20, with the scale of the matrix taken into the font
  // size.
  scaled.Matrix.a = 2;
  Frame.AddTextInRect(scaled, TPdfRect{50, 500, 500, 400}, "twenty");
  texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[1]->Font.FontSize, 20, 0.01);
}

TEST_F(AuthoringTest, TextInRectWithASizeThatIsNotANumberWritesNothing) {
  // Neither value can be brought down in half-point steps: infinity less 0.5 is still infinity,
  // and comparisons with NaN are false. Such a size has to be turned away before any shrinking.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TFontInfo info = Info(bad);
    Frame.AddTextInRect(info, TPdfRect{50, 700, 150, 600}, "never ends");
  }
  EXPECT_EQ(Frame.GetObjectCount(), 0);
}

TEST_F(AuthoringTest, LongWordStaysWholeAndRunsPastTheEdge) {
  const std::string word = "Supercalifragilisticexpialidocious";
  auto lines = Frame.WrapText("a " + word + " b", 12, 50);
  // The word is wider than 50 points, so it gets a line to itself between "a" and "b" instead of
  // being split.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], word + " ");  // a word carries its trailing blank
  Frame.AddTextInRect(Info(12), TPdfRect{50, 700, 100, 500}, word);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  // The box ends at 100; text that passes it shows that neither shrinking nor wrapping cut the
  // word.
  EXPECT_GT(texts[0]->Bounds.Right, 100);
}

TEST_F(AuthoringTest, HangulBreaksBetweenSyllables) {
  double w = Frame.MeasureText("가", 12);
  ASSERT_GT(w, 0);
  // The width of one syllable is the limit, so a line that fills the width exactly still fits and
  // a second syllable does not.
  auto lines = Frame.WrapText("가나다", 12, w);
  ASSERT_EQ(lines, (std::vector<std::string>{"가", "나", "다"}));
  Frame.AddTextInRect(Info(12), TPdfRect{50, 700, 50 + w, 600}, "가나다");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->Text, "가");
  EXPECT_EQ(texts[2]->Text, "다");
}

TEST_F(AuthoringTest, BlankLinesAndLineBreaks) {
  EXPECT_EQ(Frame.WrapText("A\n\nB", 12, 500), (std::vector<std::string>{"A", "", "B"}));
  // A CR LF pair counts as one break. A break ends a line without opening another after it, so two
  // breaks give two empty lines and the empty string gives none.
  EXPECT_EQ(Frame.WrapText("\r\n\r\n", 12, 500), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Frame.WrapText("x\r\ny", 12, 500), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(Frame.WrapText("", 12, 500).empty());
  // The empty line moves the next one down by 1.2 x the size.
  Frame.AddTextInRect(Info(10), TPdfRect{50, 700, 500, 600}, "A\n\nB");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0]->Matrix.f, 690, 0.01);
  // Two steps of 1.2 x 10 = 12 bring the baseline from 690 to 666. The empty line takes up space
  // but leaves no text object, hence two objects for three lines.
  EXPECT_NEAR(texts[1]->Matrix.f, 690 - 2 * 12, 0.01);
}

TEST_F(AuthoringTest, FontInRectangle) {
  // With no text in the rectangle the size is 0, which a caller can use to tell that nothing was
  // found.
  TFontInfo empty = Frame.FontInRectangle(TPdfRect{0, 842, 595, 0});
  EXPECT_EQ(empty.FontSize, 0);
  TFontInfo red = Info(10);
  red.FillR = 255;
  red.FillG = red.FillB = 0;
  Frame.AddTextInRect(red, TPdfRect{50, 700, 500, 690}, "one");
  Frame.AddTextInRect(Info(14), TPdfRect{50, 680, 500, 660}, "two and three");
  Frame.AddTextInRect(Info(30), TPdfRect{50, 400, 500, 300}, "far");
  // Covers the first two texts; "far" lies below 650. The sizes count once per text, (10 + 14) / 2
  // = 12, while the colour goes by characters: the three red ones of "one" lose to the longer
  // black text.
  TFontInfo both = Frame.FontInRectangle(TPdfRect{40, 710, 510, 650});
  EXPECT_NEAR(both.FontSize, 12, 0.01);  // the mean of 10 and 14
  EXPECT_EQ(both.FillR, 0u);             // colours of most of the characters inside
  // The bottom edge at 685 lies between the baselines 690 and 666, so just the red text counts.
  TFontInfo first = Frame.FontInRectangle(TPdfRect{40, 710, 510, 685});
  EXPECT_NEAR(first.FontSize, 10, 0.01);
  EXPECT_EQ(first.FillR, 255u);
  EXPECT_EQ(first.FillA, 255u);
  EXPECT_EQ(Frame.FontInRectangle(TPdfRect{0, 0, 0, 0}).FontSize, 0);
}

TEST_F(AuthoringTest, IndexAndTypeErrors) {
  Frame.AddText("x", 12, 10, 10);
  Frame.DrawLine(10, 10, 100, 100, clBlack, 1);
  ASSERT_EQ(Frame.GetObjectCount(), 2);
  // The indexes directly before and after the valid range of 0 to 1.
  for (int bad : {-1, 2}) {
    try {
      Frame.GetObjectHandle(bad);
      FAIL() << bad;
    } catch (const EPdfException& e) {
      EXPECT_STREQ(e.what(), "Incorrect index");
    }
  }
  try {
    // Object 1 is the line, so the index is valid and the type is what fails.
    Frame.GetObjectFontSize(1);
    FAIL();
  } catch (const EPdfException& e) {
    EXPECT_STREQ(e.what(), "invalid object type");
  }
  EXPECT_THROW(Frame.GetObjectFontInfo(1), EPdfException);
  // Unlike the other getters, GetObjectText does not throw: a path and an index out of range both
  // give an empty string.
  EXPECT_EQ(Frame.GetObjectText(1), "");
  EXPECT_EQ(Frame.GetObjectText(5), "");
}

TEST_F(AuthoringTest, DrawLineIsAStrokedPath) {
  Frame.DrawLine(10, 20, 110, 20, 0x0000FF, 2);  // $00BBGGRR: red
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  auto path = Frame.GetObjectHandle(0);
  EXPECT_EQ(path->Type, TPageObjectType::potPath);
  EXPECT_TRUE(path->Stroke);
  EXPECT_EQ(path->FillMode, TPdfFillMode::pfmNone);
  EXPECT_EQ(path->StrokeColor, (TPdfColor{255, 0, 0, 255}));
  // The bounds include half the stroke width of 2 on either side: 10 - 1 = 9 and 110 + 1 = 111.
  EXPECT_NEAR(path->Bounds.Left, 9, 0.01);
  EXPECT_NEAR(path->Bounds.Right, 111, 0.01);
}

TEST_F(AuthoringTest, ClonePathObjectMovesTheSegments) {
  TPdfPageFrame source;
  source.Document().LoadFromBytes(test::StandardObjectsPdf());
  source.DocumentChanged();
  auto rect = source.GetObjectHandle(1);
  ASSERT_EQ(rect->Type, TPageObjectType::potPath);
  Frame.ClonePathObject(rect, TPdfPoint{10, 0});
  Frame.ClonePathObject(source.GetObjectHandle(0), TPdfPoint{10, 0});  // not a path: ignored
  Frame.ClonePathObject(nullptr, TPdfPoint{10, 0});
  // Cloned paths can still be waiting at this point, so the page is updated before its objects are
  // counted. The count of 1 also shows that the two ignored calls left nothing behind.
  Frame.UpdatePage();
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  auto copy = Frame.GetObjectHandle(0);
  ASSERT_EQ(copy->Segments.size(), rect->Segments.size());
  for (size_t i = 0; i < rect->Segments.size(); ++i) {
    EXPECT_NEAR(copy->Segments[i].Point.X, rect->Segments[i].Point.X + 10, 1e-3);
    EXPECT_NEAR(copy->Segments[i].Point.Y, rect->Segments[i].Point.Y, 1e-3);
    EXPECT_EQ(copy->Segments[i].Type, rect->Segments[i].Type);
  }
  // Closing is a flag on the last segment and not a segment of its own, so equal counts and points
  // would not reveal its loss.
  EXPECT_TRUE(copy->Segments.back().Close);
  EXPECT_EQ(copy->StrokeColor, rect->StrokeColor);
  EXPECT_FLOAT_EQ(copy->StrokeWidth, rect->StrokeWidth);
  EXPECT_NEAR(copy->Bounds.Left, rect->Bounds.Left + 10, 1e-3);
}

TEST_F(AuthoringTest, ClonePathObjectKeepsCurvesPaintAndMatrix) {
  TPdfPageFrame source;
  // A green fill and a blue stroke, with round caps and joins, a dash pattern and a scaling
  // matrix. The operator B fills by the nonzero winding rule and strokes as well.
  source.Document().LoadFromBytes(test::ObjectsPdf(
      "q 0 1 0 rg 0 0 1 RG 3 w 1 J 1 j [4 2] 1 d 2 0 0 2 10 10 cm 0 0 m 10 20 20 20 30 0 c h B Q"));
  source.DocumentChanged();
  ASSERT_EQ(source.GetObjectCount(), 1);
  auto curve = source.GetObjectHandle(0);
  Frame.ClonePathObject(curve, TPdfPoint{5, -5});
  Frame.GenerateContent();
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  auto copy = Frame.GetObjectHandle(0);
  // One move and the three points of the curve, each stored as a segment.
  ASSERT_EQ(copy->Segments.size(), 4u);
  EXPECT_EQ(copy->Segments[1].Type, TPdfPathSegmentType::pstBezierTo);
  // The offset is added in the path's own coordinates: (30, 0) + (5, -5) = (35, -5).
  EXPECT_NEAR(copy->Segments[3].Point.X, 35, 1e-3);
  EXPECT_NEAR(copy->Segments[3].Point.Y, -5, 1e-3);
  EXPECT_TRUE(copy->Segments[3].Close);
  EXPECT_EQ(copy->FillMode, TPdfFillMode::pfmWinding);
  EXPECT_TRUE(copy->Stroke);
  EXPECT_EQ(copy->FillColor, (TPdfColor{0, 255, 0, 255}));
  EXPECT_EQ(copy->StrokeColor, (TPdfColor{0, 0, 255, 255}));
  EXPECT_EQ(copy->LineCap, 1);
  EXPECT_EQ(copy->LineJoin, 1);
  EXPECT_EQ(copy->DashArray, (std::vector<float>{4, 2}));
  EXPECT_FLOAT_EQ(copy->DashPhase, 1);
  EXPECT_FLOAT_EQ(copy->StrokeWidth, 3);
  // The matrix is copied unchanged, so its scale of 2 also applies to the offset: (5, -5) in the
  // path moves the shape by (10, -10) on the page.
  EXPECT_EQ(copy->Matrix, (TPdfMatrix{2, 0, 0, 2, 10, 10}));
}

TEST_F(AuthoringTest, JpegImages) {
  // Long enough to be an image but without the FF D8 a JPEG starts with. The refusal is a return
  // value, and no object may be left on the page.
  std::vector<uint8_t> notJpeg(500, 0x42);
  EXPECT_FALSE(Frame.AddJpegImage(notJpeg, 10, 10, 100, 100));
  EXPECT_EQ(Frame.GetObjectCount(), 0);
  std::istringstream png(std::string("\x89PNG\r\n\x1a\n garbage", 17));
  EXPECT_FALSE(Frame.AddJpegImage(png, 10, 10, 100, 100));
  EXPECT_EQ(Frame.GetObjectCount(), 0);

  std::string bytes(test::TinyJpeg().begin(), test::TinyJpeg().end());
  std::istringstream jpeg(bytes);
  // Left, bottom, width and height, so the bounds reach 100 + 80 = 180 and 200 + 40 = 240.
  ASSERT_TRUE(Frame.AddJpegImage(jpeg, 100, 200, 80, 40));
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  auto img = Frame.GetObjectHandle(0);
  EXPECT_EQ(img->Type, TPageObjectType::potImage);
  EXPECT_NEAR(img->Bounds.Left, 100, 1e-3);
  EXPECT_NEAR(img->Bounds.Bottom, 200, 1e-3);
  EXPECT_NEAR(img->Bounds.Right, 180, 1e-3);
  EXPECT_NEAR(img->Bounds.Top, 240, 1e-3);
  TBitmap bmp = Frame.GetObjectBitmap(0);
  // The bitmap has the image's own 8 pixels of width, not the 80 points it is drawn at.
  ASSERT_EQ(bmp.Width(), 8);
  uint32_t left = bmp.Pixel(0, 0);
  // JPEG is lossy, so the red is tested against limits and not for an exact value.
  EXPECT_GT((left >> 16) & 0xFF, 200u);  // red
  EXPECT_LT((left >> 8) & 0xFF, 60u);
  // The JPEG stays DCT-encoded in the file.
  std::vector<uint8_t> saved = Frame.Document().SaveToBytes();
  std::string file(saved.begin(), saved.end());
  EXPECT_NE(file.find("DCTDecode"), std::string::npos);
}

TEST_F(AuthoringTest, NothingIsDrawnOutsideThePage) {
  // Text running past the right edge is clipped: the rendering of a page right of the
  // media box stays untouched, and an image wholly outside is not written.
  std::vector<uint8_t> jpeg = test::TinyJpeg();
  // At 700 the image starts beyond the page width of 595. The call still returns true, so success
  // does not mean that an object was added.
  EXPECT_TRUE(Frame.AddJpegImage(jpeg, 700, 100, 50, 50));
  EXPECT_EQ(Frame.GetObjectCount(), 0);
  Frame.AddText("가나다라마바사아자차카타파하", 40, 500, 400);
  std::vector<uint8_t> saved = Frame.Document().SaveToBytes();
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(saved);
  reread.DocumentChanged();
  TBitmap page = reread.RenderPage();
  ASSERT_FALSE(page.Empty());
  // The page keeps its size although the text runs past it: 595 x 96 / 72 = 793.3, cut to 793.
  EXPECT_EQ(page.Width(), 793);
}

TEST_F(AuthoringTest, WrittenContentIsClippedToTheMediaBox) {
  // Inspected with the MuPDF command-line tool, when it is installed.
  if (std::system("mutool -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "mutool not installed";
  Frame.AddText("가나다라마바사아자차카타파하", 40, 500, 400);
  std::vector<uint8_t> saved = Frame.Document().SaveToBytes();
  std::string base = ::testing::TempDir() + "pdft_clip_" + std::to_string(::getpid());
  {
    // The inner block closes the file, so its bytes are on disk before mutool opens it.
    std::ofstream out(base + ".pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  }
  // The option -d decompresses the streams, without which the operators could not be found by a
  // text search.
  ASSERT_EQ(std::system(("mutool clean -d " + base + ".pdf " + base + "_d.pdf > /dev/null 2>&1").c_str()), 0);
  std::ifstream in(base + "_d.pdf", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The media box as a rectangle, made the clipping path by W and ended by n without painting.
  EXPECT_NE(text.find("0 0 595 842 re W n"), std::string::npos);
  std::remove((base + ".pdf").c_str());
  std::remove((base + "_d.pdf").c_str());
}

TEST_F(AuthoringTest, SavedHangulPageIsSmallAndExtracts) {
  std::string paragraph =
      "대한민국의 수도는 서울이며, 한글은 세종대왕이 창제한 문자이다. 번역된 페이지는 원래의 배치를 유지한다. ";
  std::string text;
  for (int i = 0; i < 6; ++i) text += paragraph;
  // The repeated paragraph adds text but no new glyphs, so the size limit below mainly tests how
  // much of the font is embedded.
  Frame.AddTextInRect(Info(11), TPdfRect{50, 800, 545, 100}, text);
  std::vector<uint8_t> saved = Frame.Document().SaveToBytes();
  // The font is embedded as a subset: kilobytes, not the megabytes of the whole face.
  EXPECT_LT(saved.size(), 60u * 1024u) << saved.size();
  // Puts the size into the test report, where growth can be seen before the limit is reached.
  RecordProperty("SavedBytes", static_cast<int>(saved.size()));
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(saved);
  reread.DocumentChanged();
  std::string extracted = reread.PageText();
  EXPECT_NE(extracted.find("대한민국의"), std::string::npos);
  EXPECT_NE(extracted.find("세종대왕이"), std::string::npos);
  // Adding text after a save still works (new glyphs get the whole font again).
  Frame.AddText("추가된 글자 뷁", 12, 50, 50);
  std::vector<uint8_t> again = Frame.Document().SaveToBytes();
  TPdfPageFrame third;
  third.Document().LoadFromBytes(again);
  third.DocumentChanged();
  EXPECT_NE(third.PageText().find("추가된 글자 뷁"), std::string::npos);
  EXPECT_LT(again.size(), 80u * 1024u);
}

TEST_F(AuthoringTest, PagesShareOneFontSubset) {
  const char* texts[] = {"첫 번째 페이지", "두 번째 페이지", "세 번째 페이지", "네 번째 페이지", "다섯 번째 페이지"};
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      Frame.Document().NewPage(595, 842);
      Frame.DocumentChanged();
      // Page indexes start at 0. Without this step the text would not be directed to the page just
      // added.
      Frame.SetPageIndex(i);
    }
    Frame.AddTextInRect(Info(14), TPdfRect{50, 800, 545, 700}, texts[i]);
  }
  std::vector<uint8_t> saved = Frame.Document().SaveToBytes();
  EXPECT_LT(saved.size(), 30u * 1024u);
  // One font dictionary and one font file serve all pages.
  std::string file(saved.begin(), saved.end());
  // A composite font dictionary carries the name /Type0, so the number of hits is the number of
  // such fonts in the file.
  size_t type0 = 0;
  for (size_t at = file.find("/Type0"); at != std::string::npos; at = file.find("/Type0", at + 1)) ++type0;
  EXPECT_EQ(type0, 1u);
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(saved);
  reread.DocumentChanged();
  ASSERT_EQ(reread.PageCount(), 5);
  for (int i = 0; i < 5; ++i) {
    // The texts differ in their first words, so a page showing a neighbour's text would fail here.
    reread.SetPageIndex(i);
    EXPECT_NE(reread.PageText().find(texts[i]), std::string::npos) << i;
  }
}

TEST_F(AuthoringTest, FontSurvivesANewDocument) {
  Frame.AddText("첫째", 12, 50, 50);
  // The font is not loaded again after this, so the next AddText depends on the frame having kept
  // it.
  ASSERT_TRUE(Frame.Document().NewDocument());
  Frame.Document().NewPage(300, 300);
  Frame.DocumentChanged();
  Frame.AddText("둘째", 12, 50, 50);
  // A single object shows that the text of the first document did not come along.
  ASSERT_EQ(Frame.GetObjectCount(), 1);
  EXPECT_EQ(Frame.GetObjectText(0), "둘째");
}

TEST_F(AuthoringTest, WaitingObjectsDoNotLeakIntoTheNextDocument) {
  TPdfPageFrame source;
  source.Document().LoadFromBytes(test::StandardObjectsPdf());
  source.DocumentChanged();
  // The page is not updated after this, so the path is still waiting when the document is
  // replaced. If it were kept, it would turn up on the new page.
  Frame.ClonePathObject(source.GetObjectHandle(1), TPdfPoint{0, 0});
  ASSERT_TRUE(Frame.Document().NewDocument());
  Frame.Document().NewPage(595, 842);
  Frame.DocumentChanged();
  EXPECT_EQ(Frame.GetObjectCount(), 0);
}

TEST_F(AuthoringTest, AuthoringOnAnExistingPageKeepsItsContent) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::StandardObjectsPdf());
  frame.DocumentChanged();
  frame.LoadFont(FontFile);
  frame.AddText("덧붙임", 12, 300, 300);
  // The fixture page brings seven objects, indexes 0 to 6; new text goes behind them as index 7
  // and leaves the order of the old ones alone.
  ASSERT_EQ(frame.GetObjectCount(), 8);
  EXPECT_EQ(frame.GetObjectText(0), "Hello World");
  EXPECT_EQ(frame.GetObjectText(7), "덧붙임");
  std::vector<uint8_t> saved = frame.Document().SaveToBytes();
  TPdfPageFrame reread;
  reread.Document().LoadFromBytes(saved);
  reread.DocumentChanged();
  EXPECT_EQ(reread.GetObjectCount(), 8);
  EXPECT_NE(reread.PageText().find("덧붙임"), std::string::npos);
}

TEST_F(AuthoringTest, TextWithTheFontOfAFontInfo) {
  TPdfPageFrame frame;
  ASSERT_TRUE(frame.Document().NewDocument());
  frame.Document().NewPage(300, 300);
  frame.DocumentChanged();
  // A font of another document's text object that cannot be embedded (a built-in Type 1).
  TPdfPageFrame source;
  source.Document().LoadFromBytes(test::StandardObjectsPdf());
  source.DocumentChanged();
  // This frame has no font loaded, so the font in the record is the one AddText has to work with.
  TFontInfo helvetica = source.GetObjectFontInfo(0);
  helvetica.Matrix = TPdfMatrix{};
  ASSERT_NE(helvetica.Font, nullptr);
  EXPECT_THROW(frame.AddText("x", helvetica, 10, 10), EPdfException);
  // A font file given through the record is used when none is loaded.
  TFontInfo own = Info(16);
  own.Font = TPdfFont::LoadFromFile(FontFile);
  own.Matrix.d = 1;
  frame.AddText("한글", own, 20, 100);
  ASSERT_EQ(frame.GetObjectCount(), 1);
  EXPECT_EQ(frame.GetObjectText(0), "한글");
  EXPECT_NEAR(frame.GetObjectFontSize(0), 16, 0.01);
}

TEST(ColorToARGB, SwapsRedAndBlueAndAddsAlpha) {
  EXPECT_EQ(TPdfPageFrame::ColorToARGB(0x0000FF, 255), 0xFFFF0000u);
  EXPECT_EQ(TPdfPageFrame::ColorToARGB(0xFF0000, 0x80), 0x800000FFu);
  // The bytes 12, 34, 56 are blue, green, red and come out in reverse order; an opacity of 0
  // leaves the top byte empty.
  EXPECT_EQ(TPdfPageFrame::ColorToARGB(0x123456, 0), 0x00563412u);
  // System colour 5 (window background) is white.
  EXPECT_EQ(TPdfPageFrame::ColorToARGB(0xFF000005, 255), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pdft
