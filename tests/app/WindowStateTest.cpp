// The window as a new user meets it: bounds that survive a restart and fit the screen,
// the maximized state, where the keys go when a document opens.

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include "MainWindowFixture.h"
#include "app/DocumentSearch.h"
#include "app/QtText.h"
#include "app/QtTranslations.h"
#include "app/WindowGeometry.h"
#include "app/ZoomLayout.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft::test {
namespace {

// Tests of the main window through its own widgets and settings: stored bounds, key focus, search,
// wheel, two-page zoom and Qt's Korean dialog texts. The fixture tests drive a live window with
// moves, keys and wheel events, then read back page numbers, status panel texts, scroll bar values
// or the ini settings. The bounds tests depend on the order of closing, editing the settings and
// starting again. Two plain tests need no window: one for the rectangle arithmetic, one for the
// translator. Positions are taken relative to the screen's available area, which this helper
// returns.
QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A side longer than the screen is cut to the screen's, and the position is then limited so that
// the whole frame is inside. In the second case x 402 becomes 1366 - 1134 = 232 and y 122 becomes
// 768 - 716 = 52.
TEST(WindowGeometry, BoundsAreMovedAndShrunkIntoTheScreen) {
  const QRect screen(0, 0, 1366, 768);
  const struct {
    QRect Frame;
    QRect Expected;
  } cases[] = {
      {{100, 50, 800, 600}, {100, 50, 800, 600}},      // fits: unchanged
      {{402, 122, 1134, 716}, {232, 52, 1134, 716}},   // the designed bounds with a frame: moved in
      {{0, 0, 1600, 1000}, {0, 0, 1366, 768}},         // larger than the screen: shrunk
      {{-300, -50, 500, 400}, {0, 0, 500, 400}},       // off the left and top edge
      {{3000, 2000, 500, 400}, {866, 368, 500, 400}},  // on a screen that is gone
  };
  for (const auto& c : cases) EXPECT_EQ(FitRectInto(c.Frame, screen), c.Expected) << c.Frame.x() << "," << c.Frame.y();
  // A second screen to the right keeps its own coordinates.
  EXPECT_EQ(FitRectInto({1500, 100, 800, 600}, {1366, 0, 1920, 1080}), QRect(1500, 100, 800, 600));
}

// Several restarts are needed because pos() includes the window frame and size() does not: mixing
// the two up when saving and restoring would shift the window a little at every start.
TEST_F(MainWindowTest, BoundsRoundTripExactlyAcrossRestarts) {
  const QRect area = Available();
  const QPoint corner = area.topLeft() + QPoint(30, 40);
  // Starting 40 below the top, this height leaves 80 pixels at the bottom for the frame, so
  // fitting into the screen has no reason to change the bounds.
  const QSize size(1100, area.height() - 120);
  Window->move(corner);
  Window->resize(size);
  for (int i = 0; i < 3; ++i) {
    Restart();
    EXPECT_EQ(Window->pos(), corner) << "restart " << i;
    EXPECT_EQ(Window->size(), size) << "restart " << i;
  }
  EXPECT_FALSE(Window->isMaximized());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Left), corner.x());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Width), size.width());
}

TEST_F(MainWindowTest, StoredBoundsBeyondTheScreenAreFittedIntoIt) {
  // The window is closed before its settings are edited, and Create() then starts from the edited
  // values. The ini object is still alive at that point, so the test relies on Write reaching the
  // file without waiting for the destructor.
  Stop();
  const QRect area = Available();
  TIniFile ini(ToPath(Scratch.Path("Config.ini")));
  // With an area 1366 wide starting at 0, right() is 1365, so the stored left is 1265 and the
  // stored width 1866: both the position and the size have to be corrected.
  ini.Write(cfg::Left, area.right() - 100);
  ini.Write(cfg::Top, area.top() + 50);
  ini.Write(cfg::Width, area.width() + 500);
  ini.Write(cfg::Height, area.height() + 300);
  Create();
  EXPECT_TRUE(area.contains(Window->frameGeometry())) << Window->frameGeometry().x() << "," << Window->frameGeometry().y()
                                                       << " " << Window->frameGeometry().width() << "x"
                                                       << Window->frameGeometry().height();
  // Fitting must shrink the window only as far as needed, not fall back to a small size. width()
  // excludes the frame, hence the 20 pixels of allowance.
  EXPECT_GE(Window->width(), area.width() - 20);
}

TEST_F(MainWindowTest, AMaximizedWindowComesBackMaximizedWithItsNormalBounds) {
  const QRect area = Available();
  const QPoint corner = area.topLeft() + QPoint(20, 30);
  const QSize size(1050, area.height() / 2);
  Window->move(corner);
  Window->resize(size);
  Window->showMaximized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Window->isMaximized());
  Restart();
  EXPECT_TRUE(Window->isMaximized());
  EXPECT_TRUE(Window->ConfigIni()->Read(cfg::Maximized));
  // The bounds stored beside the maximized flag are the normal ones. Storing the maximized size
  // instead would leave nothing to return to after the restart.
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Width), size.width());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Left), corner.x());
  // Back to normal: the bounds from before maximizing.
  Window->showNormal();
  QCoreApplication::processEvents();
  EXPECT_EQ(Window->size(), size);
  // A second restart shows that the flag is cleared again once the window has been saved in its
  // normal state.
  Restart();
  EXPECT_FALSE(Window->isMaximized());
}

TEST_F(MainWindowTest, TheKeysGoToThePageWhenADocumentOpens) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "keys.pdf", 3));
  ASSERT_EQ(Window->focusWidget(), Window->PdfViewC);
  // The key goes to whichever widget has the focus, not straight to the view, so the page turns
  // only if opening the document moved the focus there.
  QTest::keyClick(Window->focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
}

TEST_F(MainWindowTest, SearchGoesFromHitToHitAcrossTheDocument) {
  const QString file = MakeNumberedPdf(Scratch, "search.pdf", 4);
  Window->OpenPDF(file);
  auto step = [this](Qt::KeyboardModifiers AMods = Qt::NoModifier) {
    QTest::keyClick(Window->PdfViewC, Qt::Key_F3, AMods);
  };
  // One hit, on page 3.
  Window->EditSearch->setText(QStringLiteral("Page 3"));
  step();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 3);
  EXPECT_EQ(Panel(4), QStringLiteral("1 / 1"));
  EXPECT_EQ(Window->PdfViewC->SelText(), QStringLiteral("Page 3"));
  // With a single hit the next one is the same hit again, so the page stays.
  step();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 3);

  // Three hits a page: forward over the page end, back, and round the document's ends.
  Window->FirstPage();
  Window->EditSearch->setText(QStringLiteral("fox"));
  QTest::keyClick(Window->EditSearch, Qt::Key_Return);
  EXPECT_EQ(Panel(4), QStringLiteral("1 / 12"));
  // Only the hits of the page on show are highlighted, 3 of the 12, while the panel counts the
  // whole document.
  EXPECT_EQ(Window->PdfViewC->HighlightTextRects().size(), 3u);
  // From hit 1, three steps lead to hit 4, the first one on page 2.
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
  EXPECT_EQ(Panel(4), QStringLiteral("4 / 12"));
  step(Qt::ShiftModifier);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  EXPECT_EQ(Panel(4), QStringLiteral("3 / 12"));
  // Back from hit 3 to 2, to 1, and then round the start of the document to hit 12 on page 4.
  step(Qt::ShiftModifier);
  step(Qt::ShiftModifier);
  step(Qt::ShiftModifier);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 4);
  EXPECT_EQ(Panel(4), QStringLiteral("12 / 12"));
  step();
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  EXPECT_EQ(Panel(4), QStringLiteral("1 / 12"));
  // From a page moved to by hand, the next hit is on that page.
  Window->LastPage();
  step();
  // Three pages of 3 hits come before page 4, so its first hit is number 10.
  EXPECT_EQ(Panel(4), QStringLiteral("10 / 12"));

  // Nothing found.
  Window->EditSearch->setText(QStringLiteral("zebra"));
  step();
  EXPECT_EQ(Panel(4), TDocumentSearch::NotFoundMessage());
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 4);

  // A search that was interrupted gives no answer.
  std::atomic<bool> cancel{true};
  // No value means the search was cancelled. The same call with the flag cleared returns all 12
  // hits.
  EXPECT_FALSE(FindInDocumentFile(ToUtf8(file), {}, "fox", false, false, cancel).has_value());
  cancel = false;
  EXPECT_EQ(FindInDocumentFile(ToUtf8(file), {}, "fox", false, false, cancel)->size(), 12u);
}

TEST_F(MainWindowTest, TheWheelGoesOnAcrossPagesAndCtrlWheelZooms) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "wheel.pdf", 2));
  Window->SelectZoomEntry(zi100Percent);
  Window->DoZoom();
  QScrollBar* bar = Window->ScrollBox->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // An angle delta of 120 is one notch of a usual wheel, and negative turns scroll down. sendEvent
  // returns after the event is handled, so the scroll bar can be read at once.
  auto wheel = [this](int ADelta, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
    QWidget* vp = Window->PdfViewC->viewport();
    const QPoint c = vp->rect().center();
    QWheelEvent e(c, vp->mapToGlobal(c), {}, QPoint(0, ADelta), Qt::NoButton, AMods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
  };
  // The limit of 100 notches keeps the test from hanging if the bar never reaches its end.
  for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) wheel(-120);
  ASSERT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  wheel(-120);  // past the end: the next page, from its top
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
  EXPECT_EQ(bar->value(), 0);
  wheel(-120);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
  // The first notch up undoes the one scrolled down on page 2. Only the second, made at the top
  // edge, turns the page.
  wheel(120);
  wheel(120);  // back over the top: the previous page, at its bottom
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  const int entry = Window->ZoomEntry();
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(Window->ZoomEntry(), ZoomInEntry(entry));
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(Window->ZoomEntry(), entry);
  // Zooming by wheel must not turn the page as plain scrolling at an edge does.
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
}

TEST_F(MainWindowTest, TheTranslatedTabFitsBothPagesAtItsPresentSize) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "fit.pdf", 2));
  ASSERT_TRUE(Window->Menus.mnuBothSrcTgt->isChecked());
  Window->PageControl1->setCurrentWidget(Window->TabPDFTgt);
  QCoreApplication::processEvents();
  // Larger while the source tab is hidden (as when maximizing on this tab).
  Window->resize(Window->width() + 150, Window->height() + 30);
  QCoreApplication::processEvents();
  QScrollArea* box = Window->ScrollBoxKR;
  TPdfControl* src = Window->PdfControlSrc;
  TPdfControl* tgt = Window->PdfControlTgt;
  const double ratio = 842.0 / 595.0;
  for (int entry : {ziFitPage, ziFitWidth}) {
    Window->SelectZoomEntry(entry);
    Window->DoZoom();
    QCoreApplication::processEvents();
    // Read after the zoom has settled, because scroll bars that come or go change the size of the
    // viewport.
    const QRect viewport = box->viewport()->rect();
    SCOPED_TRACE(entry);
    // Two pages of the same size, side by side, both wholly across the box.
    EXPECT_EQ(src->size(), tgt->size());
    // The pages may touch but not overlap: with the source at 0 and 400 wide, the target has to
    // start at 400 or later.
    EXPECT_GT(tgt->x(), src->x() + src->width() - 1);
    EXPECT_LE(tgt->x() + tgt->width(), viewport.width());
    EXPECT_GE(src->x(), 0);
    EXPECT_NEAR(static_cast<double>(tgt->height()) / tgt->width(), ratio, 0.01);
    if (entry == ziFitPage) {
      EXPECT_LE(tgt->y() + tgt->height(), viewport.height());
      // One of the box's sides is used up.
      EXPECT_TRUE(tgt->height() >= viewport.height() - 2 || 2 * tgt->width() + 10 >= viewport.width());
    } else {
      // Fitting to the width leaves at most 10 pixels over: in a viewport 1000 wide each page is
      // at least 495 wide. The height is free here, since the page may scroll.
      EXPECT_GE(2 * tgt->width() + 10, viewport.width());
    }
  }
}

TEST(QtTranslations, QtsOwnDialogTextsAreKorean) {
  QTranslator translator;
  if (!LoadKoreanQtTranslations(translator)) GTEST_SKIP() << "qt6-translations-l10n is not installed";
  // Installed before the button box is built, because the buttons take their texts when they are
  // created.
  QCoreApplication::installTranslator(&translator);
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
  const QString open = box.button(QDialogButtonBox::Open)->text();
  const QString title = QCoreApplication::translate("QFileDialog", "Look in:");
  // The texts are already copied into strings, so the translator can go before the checks and
  // later tests in this process see untranslated texts.
  QCoreApplication::removeTranslator(&translator);
  EXPECT_TRUE(cancel.contains(QStringLiteral("취소"))) << cancel.toStdString();
  EXPECT_TRUE(open.contains(QStringLiteral("열기"))) << open.toStdString();
  // translate() returns the source text when it finds no translation, so any difference shows that
  // one was found.
  EXPECT_NE(title, QStringLiteral("Look in:"));
}

}  // namespace
}  // namespace pdft::test
