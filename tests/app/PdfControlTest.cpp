/*
 * Drives a live TPdfControl through its public calls and hand-made Qt events, then checks
 * geometry, selection, signals, scroll position and render counters. The fixture gives each test
 * its own scratch area and view; a test usually writes a PDF, hands it to Open and reads the
 * view's state back. Painting goes through Paint, which draws synchronously, so counters and
 * failure texts are up to date when it returns. Tests that depend on timers wait inside the event
 * loop, because scrolling advances only while events are being processed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include "AppTestSupport.h"
#include "app/PdfControl.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPage.h"
#include "pipeline/SlowPagePdf.h"

namespace pdft::test {
namespace {

// View is a real widget, so a QApplication has to exist before a test object is built. Scratch is
// declared ahead of View and so is destroyed after it: the view is gone before the object that
// supplied its file paths.
class PdfControlTest : public ::testing::Test {
protected:
  // Sizes the view before loading, so the first layout of the page already uses the final size.
  // The closing processEvents delivers the pending show, resize and paint events; without it a
  // test could measure the view before it has settled.
  void Open(const QString& AFile, int AWidth = 400, int AHeight = 400) {
    View.resize(AWidth, AHeight);
    View.show();
    View.LoadFromFile(AFile);
    QCoreApplication::processEvents();
  }
  // Paints the view into an image, as the screen would.
  QImage Paint() { return View.viewport()->grab().toImage(); }

  TScratch Scratch;
  TPdfControl View;
};

// In the default mode the tighter side decides the scale: 400 / 792 = 0.505, so 612 points become
// 309 pixels, and the spare width puts the page at (400 - 309.09) / 2 = 45. In zoom mode at 100
// percent the view size no longer matters and points convert at 96 / 72: 612 becomes 816 and 792
// becomes 1056.
TEST_F(PdfControlTest, FitsALetterPageIntoASquareView) {
  TPdfFixture f;
  f.AddPage({"Letter"}, 612, 792);
  const QString file = Scratch.Path("letter.pdf");
  ASSERT_TRUE(f.Save(file));
  Open(file);
  EXPECT_EQ(View.DrawWidth(), 309);
  EXPECT_EQ(View.DrawHeight(), 400);
  EXPECT_EQ(View.DrawX(), 45);
  EXPECT_EQ(View.DrawY(), 0);
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  EXPECT_EQ(View.DrawWidth(), 816);
  EXPECT_EQ(View.DrawHeight(), 1056);
  EXPECT_EQ(View.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(View.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The percentage is clamped to 1..10000 rather than refused, so 0 gives 1 and 20000 gives 10000.
  View.SetZoomPercentage(0);
  EXPECT_EQ(View.ZoomPercentage(), 1);
  View.SetZoomPercentage(20000);
  EXPECT_EQ(View.ZoomPercentage(), 10000);
}

// Indexes outside the document move to the nearest page: with five pages 99 gives 4 and -3 gives
// 0. The page number is the index plus one, so number 3 is index 2.
TEST_F(PdfControlTest, PageIndexIsClampedAndPageNumberIsOneBased) {
  Open(MakeNumberedPdf(Scratch, "n.pdf", 5));
  EXPECT_EQ(View.PageNumber(), 1);
  View.SetPageIndex(99);
  EXPECT_EQ(View.PageIndex(), 4);
  View.SetPageIndex(-3);
  EXPECT_EQ(View.PageIndex(), 0);
  View.SetPageNumber(3);
  EXPECT_EQ(View.PageIndex(), 2);
  // The counter is connected after the earlier jumps, so it sees just the last two calls. Turning
  // the page emits PageChanged once; setting the number the view already shows emits nothing,
  // which keeps listeners that write the number back from looping.
  int changes = 0;
  QObject::connect(&View, &TPdfControl::PageChanged, [&changes] { ++changes; });
  EXPECT_TRUE(View.GotoNextPage());
  View.SetPageNumber(View.PageNumber());
  EXPECT_EQ(changes, 1);
}

// RenderCount counts page renderings, not paints, so it tells a cached bitmap from a new one. The
// first Paint fills the cache, and its count is the baseline for everything after it.
TEST_F(PdfControlTest, ScrollingAndRepaintsDoNotRenderAgain) {
  Open(MakeNumberedPdf(Scratch, "n.pdf", 3));
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  View.SetZoomPercentage(150);
  Paint();
  const int rendered = View.RenderCount();
  EXPECT_GE(rendered, 1);
  for (int i = 0; i < 10; ++i) {
    View.ScrollContent(0, 40);
    Paint();
  }
  // Shows that the loop really moved the page; otherwise an unchanged count would prove nothing
  // about scrolling.
  EXPECT_GT(View.verticalScrollBar()->value(), 0);
  View.viewport()->repaint();
  EXPECT_EQ(View.RenderCount(), rendered);
  // Back to a page already rendered at this size: no new rendering either.
  View.GotoNextPage();
  Paint();
  const int afterNext = View.RenderCount();
  EXPECT_EQ(afterNext, rendered + 1);
  View.GotoPrevPage();
  Paint();
  EXPECT_EQ(View.RenderCount(), afterNext);
}

// Steps through all 40 pages with 39 turns and paints after each, since it is painting that fills
// the cache. The limit is checked inside the loop so that a temporary peak above four pages fails
// too.
TEST_F(PdfControlTest, PagingThroughALongDocumentKeepsTheCacheSmall) {
  Open(MakeNumberedPdf(Scratch, "long.pdf", 40));
  for (int i = 0; i < 39; ++i) {
    View.GotoNextPage();
    Paint();
    EXPECT_LE(View.CachedPageCount(), 4);
  }
  EXPECT_EQ(View.PageNumber(), 40);
}

// Zoom mode makes the page taller than the view, and the assertion on the scroll range guards
// that: with nothing to scroll, the arrow key checks below would be meaningless. Down moves 25
// pixels and Shift+Down 50, which gives 25 and then 75.
TEST_F(PdfControlTest, KeysScrollAndTurnPages) {
  Open(MakeNumberedPdf(Scratch, "k.pdf", 4));
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  ASSERT_TRUE(View.verticalScrollBar()->maximum() > 0);
  QTest::keyClick(&View, Qt::Key_Down);
  EXPECT_EQ(View.verticalScrollBar()->value(), 25);
  QTest::keyClick(&View, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(View.verticalScrollBar()->value(), 75);
  // Page Down at the bottom turns the page and shows it from its top.
  QTest::keyClick(&View, Qt::Key_End);
  QTest::keyClick(&View, Qt::Key_PageDown);
  EXPECT_EQ(View.PageNumber(), 2);
  EXPECT_EQ(View.verticalScrollBar()->value(), 0);
  // Page Up at the top shows the previous page from its bottom.
  QTest::keyClick(&View, Qt::Key_PageUp);
  EXPECT_EQ(View.PageNumber(), 1);
  EXPECT_EQ(View.verticalScrollBar()->value(), View.verticalScrollBar()->maximum());
  // End alone stays on the page, as used above, while Ctrl+End goes to the last page of the
  // document.
  QTest::keyClick(&View, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(View.PageNumber(), 4);
}

// A wheel delta of 120 is one full notch and raises the zoom from 100 to 105. The following 60 is
// half a notch and leaves it at 105, so a fine-grained wheel or touchpad event does not count as a
// whole step.
TEST_F(PdfControlTest, CtrlWheelZoomsInFivePointSteps) {
  Open(MakeNumberedPdf(Scratch, "w.pdf", 2));
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  const QPoint c = View.viewport()->rect().center();
  QWheelEvent up(c, View.viewport()->mapToGlobal(c), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(View.viewport(), &up);
  EXPECT_EQ(View.ZoomPercentage(), 105);
  QWheelEvent half(c, View.viewport()->mapToGlobal(c), {}, QPoint(0, 60), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(View.viewport(), &half);
  EXPECT_EQ(View.ZoomPercentage(), 105);
}

// The default mode fits the whole page into the view, so there is nothing left to scroll and the
// page is already at its bottom edge. One notch down therefore turns from page 1 to page 2 once
// SetChangePageOnMouseScrolling has allowed it.
TEST_F(PdfControlTest, WheelAtTheEdgeTurnsThePageWhenAllowed) {
  Open(MakeNumberedPdf(Scratch, "w.pdf", 3));
  View.SetChangePageOnMouseScrolling(true);
  const QPoint c = View.viewport()->rect().center();
  QWheelEvent down(c, View.viewport()->mapToGlobal(c), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(View.viewport(), &down);
  EXPECT_EQ(View.PageNumber(), 2);
}

TEST_F(PdfControlTest, SelectionByWordLineAllAndCopy) {
  Open(MakeNumberedPdf(Scratch, "sel.pdf", 1), 600, 800);
  const QString text = View.PageText();
  // The variable holds the position of "brown". Adding 2 lands on the "o", so the word and line
  // selections below have to search in both directions from the middle of the word.
  const int fox = text.indexOf(QStringLiteral("brown"));
  ASSERT_GE(fox, 0);
  ASSERT_TRUE(View.SelectWord(fox + 2));
  EXPECT_EQ(View.SelText(), QStringLiteral("brown"));
  ASSERT_TRUE(View.SelectLine(fox + 2));
  EXPECT_EQ(View.SelText(), QStringLiteral("The quick brown fox jumps over the lazy dog."));
  // A length beyond the end is cut, not refused: starting at 10, the selection covers the
  // character count minus 10.
  View.SelectText(10, 100000);
  EXPECT_EQ(View.SelStart(), 10);
  EXPECT_EQ(View.SelLength(), View.GetCharacterCount() - 10);
  View.SelectAll();
  EXPECT_EQ(View.SelStart(), 0);
  EXPECT_EQ(View.SelLength(), View.GetCharacterCount());
  EXPECT_FALSE(View.GetSelectionRects().isEmpty());
  // This time the index is the word's first character, which has to count as inside the word as
  // well.
  View.SelectWord(fox);
  View.CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("brown"));
  View.ClearSelection();
  EXPECT_EQ(View.SelLength(), 0);
  EXPECT_TRUE(View.SelText().isEmpty());
}

// The click point is the middle of the "u" in "jumps", worked out from the character box in page
// coordinates and converted to viewport pixels, so the test does not depend on fixed screen
// positions.
TEST_F(PdfControlTest, DoubleClickSelectsAWordAndTripleClickItsLine) {
  Open(MakeNumberedPdf(Scratch, "click.pdf", 1), 600, 800);
  const QString text = View.PageText();
  const int jumps = text.indexOf(QStringLiteral("jumps"));
  ASSERT_GE(jumps, 0);
  TPdfPage* page = View.CurrentPage();
  ASSERT_NE(page, nullptr);
  const QPoint at = View.PageToDevice(View.DeviceToPage(0, 0).X, 0);  // warm up the conversion
  (void)at;
  const TPdfRect box = page->GetCharBox(jumps + 1);
  const QPoint p = View.PageToDevice((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
  QTest::mouseDClick(View.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(View.SelText(), QStringLiteral("jumps"));
  // An ordinary press at the same point directly after the double click is what the view takes as
  // the third click. Anything that delays or moves this press could make it a new single click,
  // which would not select the line.
  QTest::mousePress(View.viewport(), Qt::LeftButton, {}, p);
  QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(View.SelText(), QStringLiteral("The quick brown fox jumps over the lazy dog."));
}

TEST_F(PdfControlTest, DragSelectsTheTextBetweenPressAndRelease) {
  Open(MakeNumberedPdf(Scratch, "drag.pdf", 1), 600, 800);
  TPdfPage* page = View.CurrentPage();
  const QString text = View.PageText();
  const int from = text.indexOf(QStringLiteral("quick"));
  // Adding 2 points at the "x", the last letter of "fox". The drag goes from the centre of the "q"
  // to the centre of the "x", and both end characters belong to the selection.
  const int to = text.indexOf(QStringLiteral("fox")) + 2;
  auto centre = [&](int AIndex) {
    const TPdfRect b = page->GetCharBox(AIndex);
    return View.PageToDevice((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
  };
  QTest::mousePress(View.viewport(), Qt::LeftButton, {}, centre(from));
  // The move event is built by hand so that it reports the left button as held while no button
  // changes; this is how a drag differs from plain hovering.
  QMouseEvent move(QEvent::MouseMove, centre(to), View.viewport()->mapToGlobal(centre(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View.viewport(), &move);
  QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, centre(to));
  EXPECT_EQ(View.SelText(), QStringLiteral("quick brown fox"));
}

// Adding the same text with the same flags twice still yields three hits, the number of times
// "fox" occurs when case is ignored. Turning one flag on makes it a different entry whose hits are
// added to the first ones: 3 + 2 = 5.
TEST_F(PdfControlTest, HighlightsAreKeptOncePerTextAndFlags) {
  Open(MakeNumberedPdf(Scratch, "h.pdf", 1), 600, 800);
  View.AddHightlightText(QStringLiteral("fox"), false, false);
  View.AddHightlightText(QStringLiteral("fox"), false, false);
  EXPECT_EQ(View.HighlightTextRects().size(), 3u);
  View.AddHightlightText(QStringLiteral("fox"), true, false);
  EXPECT_EQ(View.HighlightTextRects().size(), 5u);  // the case-sensitive entry adds two more
  // Unlike the adding call, this one replaces the earlier entries, so only the single "dog"
  // remains.
  View.HightlightText(QStringLiteral("dog"), false, false);
  EXPECT_EQ(View.HighlightTextRects().size(), 1u);
  // Highlights are painted translucent: the pixel under a hit is orange-tinted, not opaque.
  const QRect hit = View.PageToDevice(View.HighlightTextRects()[0]);
  // White paper and black text have equal red and blue, so more red than blue at this pixel can
  // only come from the highlight.
  const QColor c = Paint().pixelColor(hit.center());
  EXPECT_GT(c.red(), c.blue());
  View.ClearHighlightText();
  EXPECT_TRUE(View.HighlightTextRects().empty());
}

TEST_F(PdfControlTest, TextInARectangle) {
  Open(MakeNumberedPdf(Scratch, "r.pdf", 1), 600, 800);
  TPdfPage* page = View.CurrentPage();
  const QString text = View.PageText();
  const int a = text.indexOf(QStringLiteral("lazy"));
  // The area is the union of the boxes of the first and fourth letters, which spans the whole
  // word. The result is trimmed because a neighbouring space at the edge may be picked up too.
  const QRect r = View.PageToDevice(page->GetCharBox(a)).united(View.PageToDevice(page->GetCharBox(a + 3)));
  EXPECT_EQ(View.GetTextInRect(r).trimmed(), QStringLiteral("lazy"));
}

// A page that would take minutes to read and draw on the window's thread stops at the
// paint budget, says why in its place and is not tried again on the next paint; the
// pages around it draw as before.
TEST_F(PdfControlTest, APageTooSlowToDrawShowsWhyAndIsNotTriedAgain) {
  const std::vector<uint8_t> bytes = SlowSecondPagePdf();
  const QString file = Scratch.Path("slow.pdf");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  out.close();
  // The budget has to be set before Open, which shows the view, loads the file and processes
  // events, and so may already paint.
  View.SetPaintBudget(std::chrono::milliseconds(200));
  Open(file);
  Paint();
  EXPECT_TRUE(View.PaintFailure().isEmpty());
  View.SetPageNumber(2);
  // Its text is given up as well, so reading it does not hold the window either.
  EXPECT_EQ(View.GetCharacterCount(), 0);
  EXPECT_TRUE(View.PageText().isEmpty());
  const QImage shown = Paint();
  EXPECT_EQ(View.PaintFailure(), QStringLiteral("이 페이지를 그리지 못했습니다: ") + QString::fromUtf8(KPdfInterrupted));
  // The pixel two in from the page's corner is still white: the sheet is drawn at its normal place
  // and size even though its content is missing.
  const QRect page(View.DrawX(), View.DrawY(), View.DrawWidth(), View.DrawHeight());
  EXPECT_EQ(shown.pixelColor(page.left() + 2, page.top() + 2), QColor(Qt::white));
  // An equal count after a second paint shows that the failure is remembered for the page. Without
  // that, each repaint would spend the whole budget again.
  const int rendered = View.RenderCount();
  Paint();
  EXPECT_EQ(View.RenderCount(), rendered);
  View.SetPageNumber(1);
  Paint();
  EXPECT_TRUE(View.PaintFailure().isEmpty());
}

// Queries return zero, empty or false when nothing is loaded, so callers need no check of their
// own first. The final grab has no assertion: it passes if painting an empty view completes.
TEST_F(PdfControlTest, WithoutADocumentEverythingIsNeutral) {
  View.resize(200, 200);
  EXPECT_FALSE(View.Active());
  EXPECT_EQ(View.PageCount(), 0);
  EXPECT_EQ(View.GetPageWidth(), 0);
  EXPECT_EQ(View.DeviceToPage(10, 10).X, 0);
  EXPECT_EQ(View.PageToDevice(10, 10), QPoint(0, 0));
  EXPECT_TRUE(View.PageText().isEmpty());
  EXPECT_FALSE(View.SelectWord(0));
  EXPECT_FALSE(View.PrintDocument());
  View.viewport()->grab();
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

TEST_F(PdfControlTest, APartialRepaintMatchesAFullOne) {
  Open(MakeNumberedPdf(Scratch, "part.pdf", 1), 600, 800);
  // The red fill exposes gaps, since a pixel the partial paint leaves out stays red and differs
  // from the full image. The offset equals the band's corner, so the band lands at its own
  // coordinates, rows 90 to 149. The full copy is converted first because images in different
  // formats do not compare equal.
  const QImage full = Paint();
  // Repaint only a band through the text; the band must look as in the full paint.
  const QRect band(0, 90, 600, 60);
  QImage partial(View.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  partial.fill(Qt::red);
  View.viewport()->render(&partial, band.topLeft(), QRegion(band));
  EXPECT_EQ(partial.copy(band), full.copy(band).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

// The page has no link annotation, so the address can only be found in its text. With the default
// options one click reaches UriLinkClicked alone; clearing the flag sends the same click to
// WebLinkClicked instead. Exactly one of the two signals fires per click.
TEST_F(PdfControlTest, WebAddressesInTheTextAreReportedAsUriLinks) {
  TPdfFixture f;
  f.AddPage({"See https://example.org/docs for more."});
  const QString file = Scratch.Path("web.pdf");
  ASSERT_TRUE(f.Save(file));
  Open(file, 600, 800);
  QStringList uris, webs;
  QObject::connect(&View, &TPdfControl::UriLinkClicked, [&uris](const QString& AUrl) { uris << AUrl; });
  QObject::connect(&View, &TPdfControl::WebLinkClicked, [&webs](const QString& AUrl) { webs << AUrl; });
  TPdfPage* page = View.CurrentPage();
  const int at = View.PageText().indexOf(QStringLiteral("example"));
  const TPdfRect b = page->GetCharBox(at);
  const QPoint p = View.PageToDevice((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
  QString url;
  ASSERT_TRUE(View.IsWebLinkAt(p.x(), p.y(), &url));
  EXPECT_TRUE(url.contains(QStringLiteral("example.org")));
  EXPECT_TRUE(View.IsClickableLinkAt(p.x(), p.y()));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(uris.size(), 1);
  EXPECT_TRUE(webs.isEmpty());
  // Without the option the same click is a web-link click.
  View.SetLinkOptions(View.LinkOptions() & ~LinkOptionFlag(TPdfControlLinkOptionType::loTreatWebLinkAsUriAnnotationLink));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(webs.size(), 1);
  EXPECT_EQ(uris.size(), 1);
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

TEST_F(PdfControlTest, DraggingBelowTheViewScrollsUntilReleased) {
  Open(MakeNumberedPdf(Scratch, "auto.pdf", 1), 400, 300);
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  ASSERT_TRUE(View.verticalScrollBar()->isVisible() || View.verticalScrollBar()->maximum() > 0);
  const QPoint start(50, 50);
  QTest::mousePress(View.viewport(), Qt::LeftButton, {}, start);
  // Twenty pixels below the viewport counts as dragging outside, and the mouse then stays still.
  // The scrolling during the wait therefore comes from a timer and not from further move events.
  const QPoint below(50, View.viewport()->height() + 20);
  QMouseEvent move(QEvent::MouseMove, below, View.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(View.viewport(), &move);
  QTest::qWait(300);
  const int scrolled = View.verticalScrollBar()->value();
  EXPECT_GT(scrolled, 0);
  // The timer moves in steps of 25 pixels, so whatever number of ticks fits into the wait, the
  // position is a multiple of 25.
  EXPECT_EQ(scrolled % 25, 0);
  QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, below);
  QTest::qWait(150);
  EXPECT_EQ(View.verticalScrollBar()->value(), scrolled);  // the timer stopped with the button
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

TEST_F(PdfControlTest, SmoothScrollingArrivesAtTheSamePosition) {
  Open(MakeNumberedPdf(Scratch, "smooth.pdf", 1), 400, 300);
  View.SetScaleMode(TPdfControlScaleMode::smZoom);
  // The animated call returns true at once and the movement follows in the event loop, hence the
  // wait. Afterwards the scroll bar and the frame must both stand at exactly 100, so the two
  // positions cannot drift apart.
  EXPECT_TRUE(View.ScrollContent(0, 100, true));
  QTest::qWait(400);
  EXPECT_EQ(View.verticalScrollBar()->value(), 100);
  EXPECT_EQ(View.Frame().VertScrollPos(), 100);
  // The first call asks for far more than the 100 pixels available and stops at 0. The second runs
  // only if the first reported movement, and at the top it has nowhere to go, so at least one of
  // them returns false.
  EXPECT_FALSE(View.ScrollContent(0, -1000, false) && View.ScrollContent(0, -1, false));
  EXPECT_EQ(View.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace pdft::test
