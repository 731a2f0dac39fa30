// Page objects of a generated page: kinds, order, bounds, text, paths, images, forms.

#include <gtest/gtest.h>

#include "core/pdf/PdfDocument.h"
#include "core/pipeline/PdfPageFrame.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

// Checks what TPdfPageFrame reports about page objects, using generated PDFs whose content is
// known. The order is the same throughout: load bytes into the frame's document, call
// DocumentChanged, then ask for objects by index. The fixture does the first two steps for the
// standard page, and its tests share that page's numbering: 0 and 6 are text, 1 a path, 2 an
// image, 3 a shading, 4 and 5 forms. The tests without the fixture build a frame and a small page
// of their own.
class PageObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    Frame.Document().LoadFromBytes(test::StandardObjectsPdf());
    Frame.DocumentChanged();
  }
  TPdfPageFrame Frame;
};

// Takes left, top, right, bottom in page units with y growing upwards, so t is larger than b; tol
// applies to each side by itself.
void ExpectNear(const TPdfRect& r, double l, double t, double rr, double b, double tol) {
  EXPECT_NEAR(r.Left, l, tol);
  EXPECT_NEAR(r.Top, t, tol);
  EXPECT_NEAR(r.Right, rr, tol);
  EXPECT_NEAR(r.Bottom, b, tol);
}

TEST_F(PageObjectTest, KindsInPageOrder) {
  ASSERT_EQ(Frame.GetObjectCount(), 7);
  const TPageObjectType expected[] = {TPageObjectType::potText,  TPageObjectType::potPath,
                                      TPageObjectType::potImage, TPageObjectType::potShading,
                                      TPageObjectType::potForm,  TPageObjectType::potForm,
                                      TPageObjectType::potText};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Frame.GetObjectType(i), expected[i]) << i;
}

TEST_F(PageObjectTest, Bounds) {
  // The stroked rectangle grows by half the line width; the shading is cut to its clip.
  ExpectNear(Frame.GetObjectBounds(1), 99, 601, 201, 499, 0.01);
  // An image's bounds come from its placement, not its pixels: this one is 2 x 2 pixels but covers
  // 50 x 40 units.
  ExpectNear(Frame.GetObjectBounds(2), 300, 540, 350, 500, 0.01);
  ExpectNear(Frame.GetObjectBounds(3), 72, 200, 272, 100, 0.01);
  ExpectNear(Frame.GetObjectBounds(4), 410, 360, 460, 310, 0.01);
  ExpectNear(Frame.GetObjectBounds(5), 405, 175, 425, 155, 0.01);
  // The extent of text depends on font metrics, so apart from the left edge there are just limits
  // around the baseline at y = 700.
  TPdfRect text = Frame.GetObjectBounds(0);
  EXPECT_NEAR(text.Left, 72, 0.01);
  EXPECT_GT(text.Top, 705);
  EXPECT_LT(text.Bottom, 700);
  EXPECT_GT(text.Right, 72 + 50);
  EXPECT_GT(text.Top, text.Bottom);
}

TEST_F(PageObjectTest, TextFontAndWordGaps) {
  EXPECT_EQ(Frame.GetObjectText(0), "Hello World");
  // The kerned gap of 0.6 em shows as a blank, as the text layer shows it.
  EXPECT_EQ(Frame.GetObjectText(6), "Kern Gap");
  EXPECT_EQ(Frame.GetObjectText(1), "");
  EXPECT_FLOAT_EQ(Frame.GetObjectFontSize(0), 12.0f);
  TFontInfo info = Frame.GetObjectFontInfo(6);
  EXPECT_NE(info.Font, nullptr);
  EXPECT_NE(info.FontName.find("Helvetica"), std::string::npos);
  EXPECT_FLOAT_EQ(info.FontSize, 10.0f);
  auto obj = Frame.GetObjectHandle(0);
  // The font size of 12 is not folded into the matrix: its scale stays 1, and e and f hold the
  // start of the text.
  EXPECT_FLOAT_EQ(obj->Matrix.a, 1.0f);
  EXPECT_FLOAT_EQ(obj->Matrix.e, 72.0f);
  EXPECT_FLOAT_EQ(obj->Matrix.f, 700.0f);
}

TEST_F(PageObjectTest, PathKeepsSegmentsAndPaint) {
  auto path = Frame.GetObjectHandle(1);
  // A rectangle gets no fifth segment back to its start; the flag on the fourth closes it.
  ASSERT_EQ(path->Segments.size(), 4u);
  EXPECT_EQ(path->Segments[0].Type, TPdfPathSegmentType::pstMoveTo);
  EXPECT_EQ(path->Segments[1].Type, TPdfPathSegmentType::pstLineTo);
  EXPECT_TRUE(path->Segments[3].Close);
  EXPECT_TRUE(path->Stroke);
  EXPECT_EQ(path->FillMode, TPdfFillMode::pfmNone);
  EXPECT_EQ(path->StrokeColor, (TPdfColor{255, 0, 0, 255}));
  // Half of this width is what the Bounds test sees on each side: 100 to 200 becomes 99 to 201.
  EXPECT_FLOAT_EQ(path->StrokeWidth, 2.0f);
}

TEST_F(PageObjectTest, ImageBitmapIsTheImagesOwnPixels) {
  TBitmap bmp = Frame.GetObjectBitmap(2);
  ASSERT_EQ(bmp.Width(), 2);
  ASSERT_EQ(bmp.Height(), 2);
  // Read as alpha, red, green, blue, these are red, green and blue, so swapped channels show up as
  // well as swapped axes.
  EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bmp.Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(bmp.Pixel(0, 1), 0xFF0000FFu);
  EXPECT_TRUE(Frame.GetObjectBitmap(0).Empty());
}

TEST_F(PageObjectTest, FormsHoldTheirChildren) {
  auto form = Frame.GetObjectHandle(4);
  ASSERT_EQ(form->Children.size(), 1u);
  EXPECT_EQ(form->Children[0]->Type, TPageObjectType::potPath);
  // The one child is a path, yet the answer is true, so the method accepts more than image objects
  // in spite of its name.
  EXPECT_TRUE(TPdfPageFrame::FormContainsImage(form));
  // A nested form holding an image counts too.
  auto outer = Frame.GetObjectHandle(5);
  ASSERT_EQ(outer->Children.size(), 1u);
  EXPECT_EQ(outer->Children[0]->Type, TPageObjectType::potForm);
  EXPECT_TRUE(TPdfPageFrame::FormContainsImage(outer));
  // Null and objects that are not forms are valid arguments and give false.
  EXPECT_FALSE(TPdfPageFrame::FormContainsImage(nullptr));
  EXPECT_FALSE(TPdfPageFrame::FormContainsImage(Frame.GetObjectHandle(0)));
}

// Counterpart to FormsHoldTheirChildren: a single text child does not make FormContainsImage true.
// The text is reached through Children, since the page itself lists just the form.
TEST(PageObjectForms, FormWithOnlyTextHoldsNoImage) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Fx 5 0 R >> >>"
      " /Contents 4 0 R >>",
      test::Stream("", "/Fx Do"),
      test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 6 0 R >> >>",
                   "BT /F1 9 Tf 10 10 Td (inside) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
  }));
  frame.DocumentChanged();
  ASSERT_EQ(frame.GetObjectCount(), 1);
  auto form = frame.GetObjectHandle(0);
  ASSERT_EQ(form->Children.size(), 1u);
  EXPECT_EQ(form->Children[0]->Text, "inside");
  EXPECT_FALSE(TPdfPageFrame::FormContainsImage(form));
}

TEST(PageObjectText, RenderModesAndLines) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::ObjectsPdf(
      "BT /F1 12 Tf 3 Tr 72 700 Td (Invisible) Tj ET\n"
      "BT /F1 12 Tf 2 Tr 72 600 Td (Both) Tj ET\n"
      "BT /F1 12 Tf 72 500 Td 14 TL (First line) Tj T* (Second line) Tj ET\n"));
  frame.DocumentChanged();
  ASSERT_EQ(frame.GetObjectCount(), 4);
  EXPECT_EQ(frame.GetObjectText(0), "Invisible");
  EXPECT_EQ(frame.GetObjectHandle(0)->Font.RenderMode, 3);
  EXPECT_EQ(frame.GetObjectHandle(1)->Font.RenderMode, 2);
  // One text object per line, even within one BT ... ET.
  EXPECT_EQ(frame.GetObjectText(2), "First line");
  EXPECT_EQ(frame.GetObjectText(3), "Second line");
}

TEST(PageObjectDamaged, BrokenContentGivesWhatCanBeRead) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::ObjectsPdf(
      "BT /F9 12 Tf (missing font) Tj ET q q 1 0 0 RG 0 0 m 10 10 l S Q Q Q Q /NoSuch Do "
      "]] >> garbage 12 ( unbalanced 5 5 20 20 re f BT /F1 10 Tf 50 50 Td (after) Tj ET"));
  frame.DocumentChanged();
  int count = 0;
  ASSERT_NO_THROW(count = frame.GetObjectCount());
  // How much survives is left open: the unclosed parenthesis can take in the rest of the content,
  // so the later rectangle and text may not appear.
  EXPECT_GE(count, 1);
  // First comes either the text with the missing font or, if that is dropped, the stroked line.
  EXPECT_EQ(frame.GetObjectType(0) == TPageObjectType::potText || frame.GetObjectType(0) == TPageObjectType::potPath,
            true);
}

TEST(PageObjectText, VerticalTextHasItsColumnAsBounds) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >>"
      " /Contents 4 0 R >>",
      test::Stream("", "BT /F1 20 Tf 100 250 Td <30423044> Tj ET"),
      "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /UniJIS-UCS2-V /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe)"
      " /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
      "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0"
      " /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
  }));
  frame.DocumentChanged();
  ASSERT_EQ(frame.GetObjectCount(), 1);
  // The hex string holds two-byte codes, 3042 and 3044, which UniJIS-UCS2-V takes as Unicode
  // values and sets in vertical writing.
  EXPECT_EQ(frame.GetObjectText(0), "あい");
  TPdfRect b = frame.GetObjectBounds(0);
  // Two glyphs of 20 points in a column centred on x = 100, from y = 250 downwards.
  EXPECT_NEAR(b.Left, 90, 1);
  EXPECT_NEAR(b.Right, 110, 1);
  // Two advances of 20 lead from 250 down to 210. Set horizontally, the box would be about 40 wide
  // and stay near y = 250.
  EXPECT_LT(b.Bottom, 215);
  EXPECT_GT(b.Top, 245);
}

TEST(PageObjectPatterns, TilingPatternFillIsAPaintedArea) {
  TPdfPageFrame frame;
  frame.Document().LoadFromBytes(test::BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Pattern << /P1 5 0 R >> >>"
      " /Contents 4 0 R >>",
      test::Stream("", "/Pattern cs /P1 scn 50 60 100 40 re f"),
      test::Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10"
                   " /YStep 10 /Resources << >>",
                   "1 0 0 rg 0 0 5 5 re f"),
  }));
  frame.DocumentChanged();
  // The tile's own square is not an object; the filled rectangle is one painted area.
  ASSERT_EQ(frame.GetObjectCount(), 1);
  EXPECT_EQ(frame.GetObjectType(0), TPageObjectType::potShading);
  // From "50 60 100 40 re": right is 50 + 100 and top is 60 + 40.
  ExpectNear(frame.GetObjectBounds(0), 50, 100, 150, 60, 0.01);
}

}  // namespace
}  // namespace pdft
