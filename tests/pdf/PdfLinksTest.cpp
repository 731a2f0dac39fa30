/*
 * Checks how links on a page are found by point, sorted by type and resolved to a destination, and
 * how a form field beside them is hit, drawn and kept out of the text. The first three tests load
 * one sample built in memory, whose links lie in numbered rows, so a row number gives both the
 * rectangle and the point to probe. A lookup runs from point to annotation, then to link type,
 * then to destination; a link into another file also needs that file's document passed in, already
 * loaded. The last test uses a handwritten PDF to control exactly which destination names are
 * defined.
 */
#include <gtest/gtest.h>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;

namespace {

// Page 0 holds one link of every kind, each 20 points high, stacked from y 700 down.
TPdfSampleBuilder LinkDocument() {
  TPdfSampleBuilder b;
  TPdfSamplePage p0, p1, p2;
  // Row i spans y 700 - 30i to 720 - 30i, so row 2 covers 640 to 660. The 10 points between rows
  // keep a probe from touching a neighbour.
  auto rect = [](int i) { return TPdfRect::New(72, 720 - 30.0 * i, 272, 700 - 30.0 * i); };
  p0.Links.push_back({rect(0), "https://example.org/"});                 // URI
  p0.Links.push_back({rect(1), "", 2, 500});                             // /Dest to page 2
  p0.Links.push_back({rect(2), "", 1, 300, true});                       // /GoTo action to page 1
  p0.Links.push_back({rect(3), "", -1, 0, false, "chapter"});            // named destination
  p0.Links.push_back({rect(4), "", 3, 0, false, "", "other.pdf"});       // remote go-to
  p0.Links.push_back({rect(5)});                                         // neither action nor destination
  p0.Fields.push_back({TPdfRect::New(300, 500, 450, 480), "name", "Filled in"});
  b.Pages = {p0, p1, p2};
  b.NamedDests = {{"chapter", 1}};
  return b;
}

// The vertical middle of row i, matching rect() in LinkDocument: row 2 gives 650. Change both
// together.
double Mid(int i) { return 710 - 30.0 * i; }

}  // namespace

TEST(PdfLinks, LinkAnnotationsAndTheirDestinations) {
  TPdfDocument doc;
  doc.LoadFromBytes(LinkDocument().Build());
  TPdfPage& page = doc.Pages(0);
  // Six links and the widget of the text field, which counts as an annotation too.
  EXPECT_EQ(page.Annotations().Count(), 7);

  TPdfAnnotation* uri = page.GetLinkAtPoint(100, Mid(0));
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->LinkType(), TPdfAnnotationLinkType::altURI);
  EXPECT_EQ(uri->LinkUri(), "https://example.org/");
  EXPECT_TRUE(page.IsUriLinkAtPoint(100, Mid(0)));
  EXPECT_FALSE(page.IsUriLinkAtPoint(100, Mid(1)));
  std::unique_ptr<TPdfLinkGotoDestination> dest;
  // A web link has no place in a document, so the call returns false instead of throwing.
  EXPECT_FALSE(uri->GetLinkGotoDestination(dest));

  struct TCase {
    int Row;
    int Page;
    float Y;
  } gotos[] = {{1, 2, 500}, {2, 1, 300}, {3, 1, 792}};
  // Explicit, action and named destinations must all come out alike. The named one is given only a
  // page in LinkDocument, and its Y comes out as 792.
  for (const auto& c : gotos) {
    SCOPED_TRACE(c.Row);
    TPdfAnnotation* a = page.GetLinkAtPoint(100, Mid(c.Row));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->LinkType(), TPdfAnnotationLinkType::altGoto);
    ASSERT_TRUE(a->GetLinkGotoDestination(dest));
    EXPECT_EQ(dest->PageIndex(), c.Page);
    EXPECT_EQ(dest->ViewKind(), TPdfLinkGotoDestinationViewKind::lgdvXYZ);
    EXPECT_TRUE(dest->XValid() && dest->YValid() && dest->ZoomValid());
    EXPECT_FLOAT_EQ(dest->Y(), c.Y);
    EXPECT_EQ(dest->ViewParams().size(), 3u);
  }

  TPdfAnnotation* remote = page.GetLinkAtPoint(100, Mid(4));
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->LinkType(), TPdfAnnotationLinkType::altRemoteGoto);
  EXPECT_EQ(remote->LinkFileName(), "other.pdf");
  // Caught by hand because the message text is compared as well, which EXPECT_THROW alone cannot
  // do.
  try {
    remote->GetLinkGotoDestination(dest);
    ADD_FAILURE() << "no exception";
  } catch (const EPdfException& e) {
    EXPECT_STREQ(e.what(), "A remote goto annotation link requires a remote document");
  }
  TPdfDocument closed;
  // Passing a document is not enough: one that has not been loaded is refused with the same
  // exception type.
  EXPECT_THROW(remote->GetLinkGotoDestination(dest, &closed), EPdfException);
  TPdfDocument other;
  other.LoadFromBytes(TextDocument({"x"}, 5).Build());
  ASSERT_TRUE(remote->GetLinkGotoDestination(dest, &other));
  EXPECT_EQ(dest->PageIndex(), 3);
  EXPECT_EQ(dest->ViewKind(), TPdfLinkGotoDestinationViewKind::lgdvFit);
  // This destination fits the whole page into the view, so it carries no X to scroll to.
  EXPECT_FALSE(dest->XValid());

  // A link with neither action nor destination is unsupported and not offered.
  EXPECT_EQ(page.Annotations().FindLinkAt(100, Mid(5))->LinkType(), TPdfAnnotationLinkType::altUnsupported);
  EXPECT_EQ(page.GetLinkAtPoint(100, Mid(5)), nullptr);
  EXPECT_EQ(page.GetLinkAtPoint(500, 100), nullptr);

  TPdfLinkInfo web(nullptr, "https://web.example/");
  EXPECT_EQ(web.LinkType(), TPdfAnnotationLinkType::altURI);
  EXPECT_EQ(web.LinkUri(), "https://web.example/");
  EXPECT_FALSE(web.GetLinkGotoDestination(dest));
  EXPECT_EQ(TPdfLinkInfo(nullptr, "").LinkType(), TPdfAnnotationLinkType::altUnsupported);
  // With an empty text the info takes the address from the annotation; with neither it is
  // unsupported, as the line above shows.
  EXPECT_EQ(TPdfLinkInfo(uri, "").LinkUri(), "https://example.org/");

  // Seven annotations make 0 to 6 the valid indexes, so 7 is the first one past the end.
  EXPECT_THROW(page.Annotations().Items(7), EPdfArgumentOutOfRange);
  EXPECT_THROW(page.Annotations().Items(-1), EPdfArgumentOutOfRange);
  EXPECT_TRUE(page.Annotations().AnnotationsLoaded());
  page.Annotations().CloseAnnotations();
  EXPECT_FALSE(page.Annotations().AnnotationsLoaded());
}

TEST(PdfLinks, FormFieldsAreFoundAndDrawn) {
  TPdfDocument doc;
  doc.LoadFromBytes(LinkDocument().Build());
  EXPECT_TRUE(doc.HasForm());
  TPdfPage& page = doc.Pages(0);
  EXPECT_TRUE(page.IsValidForm());
  EXPECT_EQ(page.HasFormFieldAtPoint(350, 490), TPdfFormFieldType::fftTextField);
  EXPECT_EQ(page.HasFormFieldAtPoint(100, 100), TPdfFormFieldType::fftUnknown);
  // Only the field is listed here; the six links of the page are not form fields.
  EXPECT_EQ(page.Annotations().FormFields().size(), 1u);
  // A press on the field is taken by the form; beside it, it is not.
  EXPECT_TRUE(page.FormEventLButtonDown(0, 350, 490));
  EXPECT_FALSE(page.FormEventLButtonDown(0, 100, 100));
  // The field's appearance is drawn: dark pixels inside the field's rectangle.
  TBitmap bmp(612, 792);
  page.Draw(bmp, 0, 0, 612, 792);
  // The bitmap has one pixel per point but counts y downwards, so the field's 480 to 500 becomes
  // rows 292 to 311. Only the lowest colour byte is tested, which is enough for dark text on a
  // light ground.
  int dark = 0;
  for (int y = 792 - 500; y < 792 - 480; ++y)
    for (int x = 300; x < 450; ++x) dark += (bmp.Pixel(x, y) & 0xFF) < 128;
  EXPECT_GT(dark, 20);

  TPdfDocument plain;
  plain.LoadFromBytes(TextDocument({"no form"}).Build());
  EXPECT_FALSE(plain.HasForm());
  EXPECT_EQ(plain.Pages(0).HasFormFieldAtPoint(100, 720), TPdfFormFieldType::fftUnknown);
}

TEST(PdfLinks, FieldValuesAreNotPartOfTheTextLayer) {
  TPdfDocument doc;
  doc.LoadFromBytes(LinkDocument().Build());
  TPdfPage& page = doc.Pages(0);
  // The field holds "Filled in" and is drawn on the page, yet reading all characters must not
  // return it.
  EXPECT_EQ(page.ReadText(0, page.CharCount()).find("Filled"), std::string::npos);
}

// A /Dest naming a destination the document does not define is no link; an explicit
// destination is one even when its page is not there (it then leads to that index).
TEST(PdfLinks, DestinationNameThatIsNotDefinedIsNoLink) {
  // Three links in a row: a name missing from the name tree, a name that is defined, and an
  // explicit page 7 in a document of one page. There is no cross-reference table, so loading
  // depends on the objects being found without one.
  std::string pdf =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(known) [3 0 R /Fit]] >> >> >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >> endobj\n"
      "4 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest (unknown) >> endobj\n"
      "5 0 obj << /Type /Annot /Subtype /Link /Rect [60 0 110 50] /Dest (known) >> endobj\n"
      "6 0 obj << /Type /Annot /Subtype /Link /Rect [120 0 170 50] /Dest [7 /Fit] >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  TPdfDocument doc;
  doc.LoadFromBytes(BytesOf(pdf));
  TPdfPage& page = doc.Pages(0);
  // Fetched by index, in the order of /Annots, because looking it up by point returns null for an
  // unsupported link.
  EXPECT_EQ(page.Annotations().Items(0).LinkType(), TPdfAnnotationLinkType::altUnsupported);
  EXPECT_EQ(page.GetLinkAtPoint(25, 25), nullptr);
  std::unique_ptr<TPdfLinkGotoDestination> dest;
  EXPECT_FALSE(page.Annotations().Items(0).GetLinkGotoDestination(dest));
  TPdfAnnotation* known = page.GetLinkAtPoint(85, 25);
  ASSERT_TRUE(known);
  ASSERT_TRUE(known->GetLinkGotoDestination(dest));
  EXPECT_EQ(dest->PageIndex(), 0);
  TPdfAnnotation* far = page.GetLinkAtPoint(145, 25);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->LinkType(), TPdfAnnotationLinkType::altGoto);
  ASSERT_TRUE(far->GetLinkGotoDestination(dest));
  // The index is passed on as written although the document has one page, so code that follows a
  // link must check it against the page count.
  EXPECT_EQ(dest->PageIndex(), 7);
}
