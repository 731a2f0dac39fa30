/*
 * Drives the main window with small generated PDFs and checks what the user would see: page size
 * and position, zoom steps, page changes, bookmarks, search, links, full screen and the
 * side-by-side view. Most tests open a document, act through a button handler, menu action or
 * synthetic event, and then read the state of the views, the status panels or the scripted
 * dialogs. Answers for prompts are queued in Dialogs->Inputs before the call, and the texts shown
 * are recorded in the same object. Page sizes follow from the zoom entry and a screen of 96 dpi,
 * so expected pixels are points * zoom * 96 / 72, rounded.
 */
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "app/ZoomLayout.h"

namespace pdft::test {
namespace {

// The page is 595 x 842 points. At 96 dpi that makes 595 * 96 / 72 = 793.3 and 842 * 96 / 72 =
// 1122.7, so the control becomes 793 x 1123 pixels.
TEST_F(MainWindowTest, HundredPercentShowsAnA4PageAtItsPixelSize) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "a4.pdf", 2));
  // The pixel numbers below hold only at 96 dpi, so another resolution stops the test here instead
  // of giving a row of misleading failures.
  ASSERT_DOUBLE_EQ(Window->ScreenDpi(), 96.0);
  Window->SelectZoomEntry(zi100Percent);
  Window->DoZoom();
  EXPECT_FLOAT_EQ(Window->PdfViewC->GetPageHeight(), 842);
  EXPECT_EQ(Window->ScrollBox->widget()->height(), 1123);
  EXPECT_EQ(Window->PdfViewC->width(), 793);
  EXPECT_EQ(Window->PdfViewC->height(), 1123);
  EXPECT_EQ(Panel(3), QStringLiteral("793 x 1123 픽셀"));
  // The view fits its page into the control: 793 wide, so round(842 / 595 * 793) = 1122 high.
  EXPECT_EQ(Window->PdfViewC->DrawWidth(), 793);
  EXPECT_EQ(Window->PdfViewC->DrawHeight(), 1122);
}

TEST_F(MainWindowTest, FitPageFillsTheBoxHeightCentredWithoutScrollBars) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "a4.pdf", 1));
  Window->SelectZoomEntry(ziFitPage);
  Window->DoZoom();
  const int boxH = Window->ScrollBox->height();
  const int boxW = Window->ScrollBox->width();
  // Compares the two aspect ratios by cross multiplication, which avoids integer division. If the
  // box were narrower than the page, the width would be the limit and the expected height below
  // would be wrong.
  ASSERT_GT(boxW * 842, boxH * 595) << "the box must be wider than the page";
  EXPECT_EQ(Window->PdfViewC->height(), boxH);
  // The width follows from the height: a box 600 high would give 600 * 595 / 842 = 423.99, so 424.
  EXPECT_EQ(Window->PdfViewC->width(), RoundHalfEven(boxH * 595.0 / 842.0));
  // An odd remainder cannot be split evenly between the two sides, so one pixel of difference is
  // accepted.
  EXPECT_NEAR(Window->PdfViewC->x(), (boxW - Window->PdfViewC->width()) / 2, 1);
  EXPECT_EQ(Window->ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Window->ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The page is stored upright with a rotation of 90 degrees, so the layout has to swap width and
// height before it works out the ratio. A view 1000 wide must be 1000 * 595 / 842 = 706.7, so 707
// high; without the swap it would be taller than wide.
TEST_F(MainWindowTest, FitWidthOfAQuarterTurnedPageUsesItsHeightAsWidth) {
  TPdfFixture f;
  f.AddPage({"Turned page"}).Rotate = 90;
  const QString file = Scratch.Path("turned.pdf");
  ASSERT_TRUE(f.Save(file));
  Window->OpenPDF(file);
  Window->SelectZoomEntry(ziFitWidth);
  Window->DoZoom();
  const int w = Window->PdfViewC->width();
  // Shown landscape: 842 wide and 595 high.
  EXPECT_EQ(Window->PdfViewC->height(), RoundHalfEven(w * 595.0 / 842.0));
  EXPECT_GT(w, Window->PdfViewC->height());
}

// Covers the ends and the jumps of the zoom steps: one step up from entry 7 reaches ziActualSize,
// a step down from entry 0 stays at 0, and a step down from fit width goes to 100 percent.
TEST_F(MainWindowTest, ZoomButtonsStepThroughThePresets) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "z.pdf", 1));
  Window->SelectZoomEntry(7);
  Window->SpeedButtonZoomInClick();
  EXPECT_EQ(Window->ZoomEntry(), ziActualSize);
  Window->SelectZoomEntry(0);
  Window->SpeedButtonZoomOutClick();
  EXPECT_EQ(Window->ZoomEntry(), 0);
  Window->SelectZoomEntry(ziFitWidth);
  Window->SpeedButtonZoomOutClick();
  EXPECT_EQ(Window->ZoomEntry(), zi100Percent);
  // The zoom menu selects its tag's entry.
  Window->Menus.mnuZoomItems[4]->trigger();
  EXPECT_EQ(Window->ZoomEntry(), 4);
  // Entry 4 is 150 percent: 595 * 1.5 * 96 / 72 = 1190 pixels.
  EXPECT_EQ(Window->PdfViewC->width(), RoundHalfEven(595 * 1.5 * 96 / 72));
}

TEST_F(MainWindowTest, NavigationByButtonsAndKeys) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "nav.pdf", 5));
  Window->NextPage();
  Window->NextPage();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 3);
  EXPECT_EQ(Window->PageButtonText(), QStringLiteral("3 of 5"));
  EXPECT_EQ(Panel(1), QStringLiteral("3 / 5 페이지"));
  // After a page change this panel gives the page size in millimetres, whereas after DoZoom it
  // gives the size of the view in pixels.
  EXPECT_TRUE(Panel(3).endsWith(QStringLiteral("밀리미터")));
  EXPECT_EQ(Panel(3), QStringLiteral("209.9 x 297.1 밀리미터"));
  EXPECT_EQ(Window->PdfControlSrc->PageNumber(), 3);  // follows while visible
  // Moving past either end is ignored: the page stays at 5 after the last page and at 1 before the
  // first.
  Window->LastPage();
  Window->NextPage();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 5);
  Window->FirstPage();
  Window->PreviousPage();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);

  Window->PdfViewC->setFocus();
  // Right and PageDown each turn one page, so the view goes from 1 to 3.
  QTest::keyClick(Window->PdfViewC, Qt::Key_Right);
  QTest::keyClick(Window->PdfViewC, Qt::Key_PageDown);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 3);
  QTest::keyClick(Window->PdfViewC, Qt::Key_End);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 5);
  QTest::keyClick(Window->PdfViewC, Qt::Key_Home);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  // On the text tab the arrow keys do not turn the page.
  Window->PageControl1->setCurrentIndex(2);
  QTest::keyClick(Window->PdfViewC, Qt::Key_Right);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
}

// A page change must drop what belonged to the previous page. The two items are enabled and FRects
// is given an entry by hand first, as otherwise the checks could pass without NextPage doing
// anything.
TEST_F(MainWindowTest, PageChangeDisablesSaveAndTextOnly) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "p.pdf", 3));
  Window->Menus.mnuSavePDF->setEnabled(true);
  Window->Menus.mnuTextOnly->setEnabled(true);
  Window->FRects.push_back({});
  Window->NextPage();
  EXPECT_FALSE(Window->Menus.mnuSavePDF->isEnabled());
  EXPECT_FALSE(Window->Menus.mnuTextOnly->isEnabled());
  EXPECT_TRUE(Window->FRects.empty());
}

TEST_F(MainWindowTest, PageButtonPromptIgnoresNumbersOutOfRange) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "p.pdf", 12));
  Window->PdfViewC->SetPageNumber(4);
  // Each click takes the next answer: 9 is accepted, 13 lies beyond the 12 pages and "abc" is no
  // number. The last two leave page 9 in place without a message, unlike the menu prompt tested
  // next.
  Dialogs->Inputs = {QStringLiteral("9"), QStringLiteral("13"), QStringLiteral("abc")};
  Window->SpeedButtonPageNumberClick();
  EXPECT_EQ(Dialogs->Captions.value(0), QStringLiteral("페이지 선택"));
  EXPECT_EQ(Dialogs->Prompts.value(0), QStringLiteral("페이지 번호: "));
  EXPECT_EQ(Dialogs->Proposals.value(0), QStringLiteral("4"));
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 9);
  Window->SpeedButtonPageNumberClick();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 9);
  Window->SpeedButtonPageNumberClick();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 9);
  EXPECT_TRUE(Dialogs->Messages.empty());
}

// Takes four answers in turn. "0" leaves the page alone and shows no message, "-3" and "11" each
// bring a warning because they lie outside 1 to 10, and "6" is accepted.
TEST_F(MainWindowTest, GotoPagePromptWarnsForBadNumbers) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "p.pdf", 10));
  Dialogs->Inputs = {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("11"), QStringLiteral("6")};
  Window->mnuGotoPageClick();
  EXPECT_EQ(Dialogs->Captions.value(0), QStringLiteral("페이지 번호"));
  EXPECT_EQ(Dialogs->Prompts.value(0), QStringLiteral("이동할 페이지 번호를 입력하세요.(1 ~ 10)"));
  EXPECT_EQ(Dialogs->Proposals.value(0), QStringLiteral("1"));
  EXPECT_TRUE(Dialogs->Messages.empty());
  Window->mnuGotoPageClick();
  Window->mnuGotoPageClick();
  ASSERT_EQ(Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs->Messages[1].Kind, TMessageKind::mkWarning);
  EXPECT_EQ(Dialogs->Messages[1].Text, QStringLiteral("잘못된 페이지 번호입니다."));
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  Window->mnuGotoPageClick();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 6);
}

// Children are added to the tree only when their parent is expanded. Until then the parent shows
// an expander through its indicator policy, which Qt draws even for an item without children.
TEST_F(MainWindowTest, BookmarkTreeIsFilledLazilyAndJumps) {
  Window->OpenPDF(MakeOutlinePdf(Scratch, "outline.pdf"));
  QTreeWidget* tree = Window->TreeViewBookmarks;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_TRUE(tree->isVisibleTo(Window.get()));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Chapter 1"));
  EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Appendix"));
  QTreeWidgetItem* chapter2 = tree->topLevelItem(1);
  EXPECT_EQ(chapter2->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(tree->topLevelItem(2)->childCount(), 0);
  // Collapsing first makes sure that the next line is a real change of state, since expanding an
  // item that is already open does nothing and would not fill in the children.
  chapter2->setExpanded(false);
  chapter2->setExpanded(true);
  ASSERT_EQ(chapter2->childCount(), 1);
  EXPECT_EQ(chapter2->child(0)->text(0), QStringLiteral("Section 2.1"));
  // Setting the current item only selects it; the handler called next reads the selection and
  // moves to the page.
  tree->setCurrentItem(chapter2->child(0));
  Window->TreeViewBookmarksClick();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 5);
  tree->setCurrentItem(tree->topLevelItem(2));
  Window->TreeViewBookmarksClick();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 6);
}

TEST_F(MainWindowTest, ADocumentWithoutOutlineHidesTheTree) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "plain.pdf", 2));
  EXPECT_EQ(Window->TreeViewBookmarks->topLevelItemCount(), 0);
  // isVisibleTo tells whether the tree would show together with the window, so the result comes
  // from the tree and its parents inside the window, not from the window being on screen.
  EXPECT_FALSE(Window->TreeViewBookmarks->isVisibleTo(Window.get()));
}

TEST_F(MainWindowTest, SearchHighlightsEveryOccurrenceIgnoringCase) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "s.pdf", 2));
  // The button stays disabled as long as the search box is empty.
  EXPECT_FALSE(Window->SpeedButtonSearch->isEnabled());
  Window->EditSearch->setText(QStringLiteral("fox"));
  EXPECT_TRUE(Window->SpeedButtonSearch->isEnabled());
  Window->SpeedButtonSearchClick();
  // "fox" on line 2, "fox" and "FOX" on line 3.
  EXPECT_EQ(Window->PdfViewC->HighlightTextRects().size(), 3u);
  Window->NextPage();
  EXPECT_EQ(Window->PdfViewC->HighlightTextRects().size(), 3u);  // recomputed for the new page
  // The menu command asks for the word, puts it into the search box and searches at once; the
  // single hit for "lazy" replaces the three earlier ones.
  Dialogs->Inputs = {QStringLiteral("lazy")};
  Window->mnuSearchClick();
  EXPECT_EQ(Dialogs->Captions.value(0), QStringLiteral("찾기"));
  EXPECT_EQ(Dialogs->Prompts.value(0), QStringLiteral("찾을 단어를 입력하세요!"));
  EXPECT_EQ(Window->EditSearch->text(), QStringLiteral("lazy"));
  EXPECT_EQ(Window->PdfViewC->HighlightTextRects().size(), 1u);
}

TEST_F(MainWindowTest, FullScreenDetachesTheMenuAndEscReturns) {
  Window->FullScreen(true);
  EXPECT_TRUE(Window->menuBar()->isHidden());
  EXPECT_FALSE(Window->PanelToolbar->isVisible());
  // Only the release of the key is sent, so leaving full screen has to be tied to the release and
  // not to the press.
  QTest::keyRelease(Window.get(), Qt::Key_Escape);
  EXPECT_FALSE(Window->menuBar()->isHidden());
  EXPECT_TRUE(Window->PanelToolbar->isVisible());
  EXPECT_TRUE(Window->StatusBar1->isVisible());
}

// trigger() flips the check mark and runs the action's handler as a click on the menu would. These
// options start checked, so the first trigger hides the part and a second one brings it back.
TEST_F(MainWindowTest, VisibilityToggles) {
  Window->Menus.mnuToolbar->trigger();
  EXPECT_FALSE(Window->PanelToolbar->isVisible());
  Window->Menus.mnuToolbar->trigger();
  EXPECT_TRUE(Window->PanelToolbar->isVisible());
  Window->Menus.mnuBookmark->trigger();
  EXPECT_FALSE(Window->TreeViewBookmarks->isVisible());
  Window->Menus.mnuBothSrcTgt->trigger();
  EXPECT_FALSE(Window->PdfControlSrc->isVisibleTo(Window.get()));
}

TEST_F(MainWindowTest, InternalLinksJumpAndUriLinksAreReportedNotOpened) {
  TPdfFixture f;
  TFixturePage& p = f.AddPage({"Go to page three", "Visit the web site"});
  // The rectangle is left, bottom, right, top in page points, with y counted from the bottom of
  // the page. Then comes the target page counted from 0, so 2 means the third page, or -1 when the
  // link carries an address instead. The two links meet at y = 765, so the points probed below, at
  // y = 755 and y = 775, each lie in one of them.
  p.Links.push_back({70, 765, 200, 785, 2, ""});
  p.Links.push_back({70, 745, 200, 765, -1, "https://example.org/"});
  f.AddPage({"Two"});
  f.AddPage({"Three"});
  const QString file = Scratch.Path("links.pdf");
  ASSERT_TRUE(f.Save(file));
  Window->OpenPDF(file);
  Window->SelectZoomEntry(zi100Percent);
  Window->DoZoom();
  QStringList reported;
  QObject::connect(Window.get(), &TfrmMain::UriLinkClicked, [&reported](const QString& AUrl) { reported << AUrl; });
  TPdfControl* view = Window->PdfViewC;
  const QPoint uri = view->PageToDevice(100, 755);
  EXPECT_TRUE(view->IsUriAnnotationLinkAt(uri.x(), uri.y()));
  EXPECT_TRUE(view->IsClickableLinkAt(uri.x(), uri.y()));
  // Clicks are sent to the viewport, the child widget that receives mouse events in a Qt scroll
  // area, and PageToDevice supplies the position for it.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, uri);
  EXPECT_EQ(reported, QStringList{QStringLiteral("https://example.org/")});
  EXPECT_EQ(view->PageNumber(), 1);
  const QPoint go = view->PageToDevice(100, 775);
  // GotoLinkPageAt counts pages from 0 while PageNumber counts from 1, so a target of 2 ends on
  // page 3.
  EXPECT_EQ(view->GotoLinkPageAt(go.x(), go.y()), 2);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, go);
  EXPECT_EQ(view->PageNumber(), 3);
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

TEST_F(MainWindowTest, PopupZoomLaysOutOnlyTheTranslatedView) {
  const QString file = MakeNumberedPdf(Scratch, "t.pdf", 2);
  Window->OpenPDF(file);
  Window->PdfControlTgt->LoadFromFile(file);  // stands in for a translated document
  const QSize source = Window->PdfViewC->size();
  // At 25 percent the translated view becomes 595 * 0.25 * 96 / 72 = 198.3, so 198 wide, and
  // 280.7, so 281 high. It starts one pixel to the right of the source view, and the main view
  // keeps its size.
  Window->mnuPopupZoomClick(0);  // 25 %
  EXPECT_EQ(Window->PdfControlTgt->width(), RoundHalfEven(595 * 0.25 * 96 / 72));
  EXPECT_EQ(Window->PdfControlTgt->height(), RoundHalfEven(842 * 0.25 * 96 / 72));
  EXPECT_EQ(Window->PdfControlTgt->x(), Window->PdfControlSrc->width() + 1);
  EXPECT_EQ(Window->PdfViewC->size(), source);
  Window->Menus.mnuPopupNext->trigger();
  EXPECT_EQ(Window->PdfControlTgt->PageNumber(), 2);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
}

TEST_F(MainWindowTest, WheelOverThePageScrollsTheScrollBox) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "w.pdf", 2));
  Window->SelectZoomEntry(5);  // 200 %
  Window->DoZoom();
  QScrollBar* bar = Window->ScrollBox->verticalScrollBar();
  // One wheel notch is expected to move the bar by 120. With a shorter range the bar would stop at
  // its end and the check would fail for the wrong reason; at 200 percent the page is about 2245
  // pixels high.
  ASSERT_GT(bar->maximum(), 120);
  const QPoint c = Window->PdfViewC->viewport()->rect().center();
  QWheelEvent down(c, Window->PdfViewC->viewport()->mapToGlobal(c), {}, QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event before it returns, so the bar can be read on the next line.
  QApplication::sendEvent(Window->PdfViewC->viewport(), &down);
  EXPECT_EQ(bar->value(), 120);
  Window->NextPage();
  EXPECT_EQ(bar->value(), 0);  // a page change returns to the top
}

TEST_F(MainWindowTest, SideBySideLayoutAndTheSplitter) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "s.pdf", 1));
  Window->PageControl1->setCurrentIndex(1);
  Window->CalcResultPdfSize();
  EXPECT_EQ(Window->PdfControlSrc->size(), Window->PdfViewC->size());
  EXPECT_EQ(Window->PdfControlTgt->x(), Window->PdfControlSrc->width() + 1);
  Window->Menus.mnuBothSrcTgt->trigger();  // off
  // With the option off the source view shrinks to nothing and the translated view takes the full
  // size of the main view.
  EXPECT_EQ(Window->PdfControlSrc->size(), QSize(0, 0));
  EXPECT_EQ(Window->PdfControlTgt->size(), Window->PdfViewC->size());
}

}  // namespace
}  // namespace pdft::test

#include "app/PdfDocumentPrinter.h"

namespace pdft::test {
namespace {

TEST_F(MainWindowTest, PrintingWithoutAPrinterSaysSoInKorean) {
  // With a printer present the command would go on to print instead of showing the message, so the
  // test is skipped there.
  if (TPdfDocumentQtPrinter::PrinterAvailable()) GTEST_SKIP() << "a printer is installed here";
  Window->OpenPDF(MakeNumberedPdf(Scratch, "print.pdf", 2));
  Window->Menus.mnuPrint->trigger();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].Kind, TMessageKind::mkWarning);
  EXPECT_EQ(Dialogs->Messages[0].Text, QStringLiteral("사용할 수 있는 프린터가 없습니다. 프린터를 설치한 뒤 다시 인쇄하세요."));
}

}  // namespace
}  // namespace pdft::test
