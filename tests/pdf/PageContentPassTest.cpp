// A document whose reader wants the text layer and the objects of every page reads each
// page's content once for both; the layer and the objects must be exactly those of two
// separate readings, on generated pages (forms, images, shadings, patterns, turned and
// transparent pages, damaged content) and on the papers of tests/data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObject.h"
#include "pdf/AuthoringFixtures.h"

namespace pdft {
namespace {

namespace fs = std::filesystem;

// Loads the same bytes into two documents, one left as it is and one switched with
// SetReadObjectsWithText, and demands equal results from both. Layer copies a page's characters
// into plain records and ReadPageObjects supplies the object trees, which are compared field by
// field and then down through their children. Both tests hand their bytes to
// ExpectOnePassSameAsTwo, which sets the switch before it touches a page.
struct TChar {
  // Layer fills this record by position in a braced list, so a new order of these fields needs the
  // same change there.
  uint32_t Code;
  bool Generated;
  double Size;
  TPdfRect Box;
  TPdfPoint Origin;
};

// Makes the per-character calls for the whole page, so it also forces the page to read its text;
// that is why the place of this call matters in ExpectOnePassSameAsTwo.
std::vector<TChar> Layer(TPdfPage& APage) {
  std::vector<TChar> out;
  const int n = APage.CharCount();
  for (int i = 0; i < n; ++i)
    out.push_back({APage.ReadChar(i), APage.IsGeneratedChar(i), APage.GetCharFontSize(i), APage.GetCharBox(i),
                   APage.GetCharOrigin(i)});
  return out;
}

// Every field, floats compared exactly; the font and image handles by what they hold.
void ExpectSameObjects(const std::vector<TPdfPageObjectHandle>& A, const std::vector<TPdfPageObjectHandle>& B,
                       const std::string& AWhere) {
  // A failed ASSERT leaves this call alone, not the test: B[i] is never read past its end, and the
  // caller, a parent level included, carries on with its next check.
  ASSERT_EQ(A.size(), B.size()) << AWhere;
  for (size_t i = 0; i < A.size(); ++i) {
    const TPdfPageObject& a = *A[i];
    const TPdfPageObject& b = *B[i];
    const std::string at = AWhere + " object " + std::to_string(i);
    EXPECT_EQ(a.Type, b.Type) << at;
    EXPECT_TRUE(a.Bounds.Left == b.Bounds.Left && a.Bounds.Top == b.Bounds.Top && a.Bounds.Right == b.Bounds.Right &&
                a.Bounds.Bottom == b.Bounds.Bottom)
        << at;
    EXPECT_EQ(a.Matrix, b.Matrix) << at;
    EXPECT_EQ(a.Text, b.Text) << at;
    EXPECT_EQ(a.Font.FontName, b.Font.FontName) << at;
    EXPECT_EQ(a.Font.FontSize, b.Font.FontSize) << at;
    EXPECT_EQ(a.Font.RenderMode, b.Font.RenderMode) << at;
    EXPECT_EQ(a.Font.FontWeight, b.Font.FontWeight) << at;
    EXPECT_EQ(a.Font.Italic, b.Font.Italic) << at;
    EXPECT_EQ(a.Font.Matrix, b.Font.Matrix) << at;
    // The two sides come from different documents, so the pointers may differ for equal fonts;
    // what must agree is whether there is one. Image below is treated the same way.
    EXPECT_EQ(a.Font.Font == nullptr, b.Font.Font == nullptr) << at;
    EXPECT_EQ(a.FillColor, b.FillColor) << at;
    EXPECT_EQ(a.StrokeColor, b.StrokeColor) << at;
    EXPECT_EQ(a.FillMode, b.FillMode) << at;
    EXPECT_EQ(a.Stroke, b.Stroke) << at;
    EXPECT_EQ(a.StrokeWidth, b.StrokeWidth) << at;
    EXPECT_EQ(a.LineCap, b.LineCap) << at;
    EXPECT_EQ(a.LineJoin, b.LineJoin) << at;
    EXPECT_EQ(a.DashArray, b.DashArray) << at;
    EXPECT_EQ(a.DashPhase, b.DashPhase) << at;
    ASSERT_EQ(a.Segments.size(), b.Segments.size()) << at;
    for (size_t k = 0; k < a.Segments.size(); ++k)
      EXPECT_TRUE(a.Segments[k].Type == b.Segments[k].Type && a.Segments[k].Point.X == b.Segments[k].Point.X &&
                  a.Segments[k].Point.Y == b.Segments[k].Point.Y && a.Segments[k].Close == b.Segments[k].Close)
          << at << " segment " << k;
    EXPECT_EQ(a.ImageWidth, b.ImageWidth) << at;
    EXPECT_EQ(a.ImageHeight, b.ImageHeight) << at;
    EXPECT_EQ(a.Image == nullptr, b.Image == nullptr) << at;
    EXPECT_EQ(a.SourceObject, b.SourceObject) << at;
    // Form contents are compared to any depth. The label grows on the way down, as in "crop offset
    // page 1 object 4 object 0", so a failure names its whole path.
    ExpectSameObjects(a.Children, b.Children, at);
  }
}

// Reads every page of ABytes twice: once the layer and the objects each on its own, once
// with both from one pass (in both orders of asking).
void ExpectOnePassSameAsTwo(const std::vector<uint8_t>& ABytes, const std::string& AName) {
  for (bool textFirst : {true, false}) {
    // New documents for each order, so nothing a page kept from the first round can answer the
    // second.
    TPdfDocument apart, together;
    apart.LoadFromBytes(ABytes);
    together.LoadFromBytes(ABytes);
    together.SetReadObjectsWithText(true);
    ASSERT_EQ(apart.PageCount(), together.PageCount()) << AName;
    for (int p = 0; p < apart.PageCount(); ++p) {
      const std::string where = AName + " page " + std::to_string(p + 1);
      std::vector<TChar> textA = Layer(apart.Pages(p));
      std::vector<TPdfPageObjectHandle> objectsA = ReadPageObjects(apart.Pages(p));
      std::vector<TChar> textB;
      std::vector<TPdfPageObjectHandle> objectsB;
      // Whichever request comes first meets a page that has not been read yet, so each order tests
      // a different way in; apart is asked for text first in both rounds.
      if (textFirst) {
        textB = Layer(together.Pages(p));
        objectsB = ReadPageObjects(together.Pages(p));
      } else {
        objectsB = ReadPageObjects(together.Pages(p));
        textB = Layer(together.Pages(p));
      }
      // A mismatch in length ends the function, so the remaining pages and the other order of this
      // input are skipped.
      ASSERT_EQ(textA.size(), textB.size()) << where;
      for (size_t i = 0; i < textA.size(); ++i) {
        const TChar& a = textA[i];
        const TChar& b = textB[i];
        EXPECT_TRUE(a.Code == b.Code && a.Generated == b.Generated && a.Size == b.Size && a.Box.Left == b.Box.Left &&
                    a.Box.Top == b.Box.Top && a.Box.Right == b.Box.Right && a.Box.Bottom == b.Box.Bottom &&
                    a.Origin.X == b.Origin.X && a.Origin.Y == b.Origin.Y)
            << where << " char " << i;
      }
      ExpectSameObjects(objectsA, objectsB, where);
      // The kept objects were handed over once; a second reading reads them again.
      ExpectSameObjects(objectsA, ReadPageObjects(together.Pages(p)), where + " again");
    }
  }
}

TEST(PageContentPass, GeneratedPages) {
  const std::string group = "/Group << /S /Transparency /CS /DeviceRGB >>";
  // In "text modes", mode 7 adds the glyphs to the clip, which outlives ET and so also applies to
  // the rectangle and lines after it; the mode outlives ET too, hence the 0 Tr. In "damaged
  // content", four Q answer two q, and the parenthesis before "unbalanced" is never closed, so by
  // the PDF string rules it takes in all that follows.
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"standard objects", test::StandardObjectsPdf()},
      {"turned page", test::StandardObjectsPdf("/Rotate 90")},
      {"transparent page", test::StandardObjectsPdf(group)},
      {"crop offset", test::StandardObjectsPdf("/CropBox [20 30 500 700]")},
      {"text modes", test::ObjectsPdf("BT /F1 12 Tf 3 Tr 72 700 Td (Invisible) Tj ET\n"
                                      "BT /F1 12 Tf 2 Tr 72 600 Td (Both) Tj ET\n"
                                      "BT /F1 12 Tf 7 Tr 72 550 Td (Clip) Tj ET 0 0 100 100 re f\n"
                                      "BT /F1 12 Tf 0 Tr 72 500 Td 14 TL (First line) Tj T* (Second-) Tj T* (line) Tj "
                                      "ET\n")},
      {"damaged content", test::ObjectsPdf("BT /F9 12 Tf (missing font) Tj ET q q 1 0 0 RG 0 0 m 10 10 l S Q Q Q Q "
                                           "/NoSuch Do ]] >> garbage 12 ( unbalanced 5 5 20 20 re f BT /F1 10 Tf 50 "
                                           "50 Td (after) Tj ET")},
      {"empty page", test::ObjectsPdf("")},
  };
  for (const auto& c : cases) ExpectOnePassSameAsTwo(c.Bytes, c.Name);
}

TEST(PageContentPass, Papers) {
  const fs::path dir = fs::path(PDFT_TEST_DATA_DIR) / "papers";
  int read = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectOnePassSameAsTwo(bytes, entry.path().filename().string());
    ++read;
  }
  // Without this, an empty folder would pass with nothing compared.
  EXPECT_GE(read, 3);
}

}  // namespace
}  // namespace pdft
