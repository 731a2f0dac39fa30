// Translating the current page, the text tab, saving, the selection, hover and dictionary,
// against a local fake Google server.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "TranslateTestSupport.h"
#include "app/translate/CommandLock.h"
#include "app/AppTitle.h"
#include "app/ResultWindow.h"
#include "app/ZoomLayout.h"
#include "app/translate/HoverLookup.h"
#include "core/pdf/PdfDocument.h"

namespace pdft::test {
namespace {

// The expected content of the text tab is rebuilt from FRects instead of being typed in, so the
// test does not depend on how the page's lines are grouped into blocks.
TEST_F(TranslateWindowTest, F5AppendsTheTranslatedPageAndListsThePairs) {
  OpenNumbered(3);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_TRUE(Window->PdfControlTgt->Active());
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 1);
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabPDFTgt);
  EXPECT_TRUE(Window->Menus.mnuSavePDF->isEnabled());
  EXPECT_TRUE(Window->Menus.mnuTextOnly->isEnabled());
  EXPECT_GE(Google->Server().RequestCount(), 1u);
  ASSERT_FALSE(Window->FRects.empty());
  // The translated page carries the translation, not the source.
  const QString page = Squeezed(TargetPageText(0));
  EXPECT_TRUE(page.contains(Squeezed(Fake("Page 1 of the numbered fixture")))) << page.toStdString();
  // The word stands in the source line but not in its fake translation, so finding it would mean
  // that source text was left on the translated page.
  EXPECT_FALSE(page.contains(QStringLiteral("fixture")));
  // The text tab: source, translation and an empty line per block, in reading order.
  QString expected;
  for (const TTextRect& r : Window->FRects) {
    const QString source = QString::fromStdString(r.Text).trimmed();
    // Blocks that are blank after trimming get no entry in the text tab, not even an empty line.
    if (source.isEmpty()) continue;
    // Two blocks give "S1\nT1\n\nS2\nT2\n": each entry ends its own line, and the extra line feed
    // before the next one makes the empty line.
    if (!expected.isEmpty()) expected += QLatin1Char('\n');
    expected += source + QLatin1Char('\n') + QString::fromStdString(r.TargetText) + QLatin1Char('\n');
  }
  // Block texts may hold CR LF, while the text edit hands its content back with plain line feeds.
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(Window->Memo1->toPlainText(), expected);
  const QString memo = Window->Memo1->toPlainText();
  EXPECT_TRUE(memo.startsWith(QStringLiteral("Page 1 of the numbered fixture")));
  EXPECT_TRUE(Squeezed(memo).contains(Squeezed(Fake("Page 1 of the numbered fixture"))));
  // Each block is compared with the one before it. Equal tops are allowed, as for blocks side by
  // side.
  for (size_t i = 1; i < Window->FRects.size(); ++i)
    EXPECT_LE(Window->FRects[i - 1].Top, Window->FRects[i].Top);
  // The blocks are in the source view's pixels at 100 %.
  const double pageWidthPx = Window->PdfViewC->GetPageWidth() * Window->PdfViewC->Frame().PixelsPerInchX() / 72.0;
  for (const TTextRect& r : Window->FRects) EXPECT_LE(r.Right, Window->PdfViewC->DrawX() + pageWidthPx + 3);
}

// Page 3 is translated before page 1, so the order of translation and the order in the source
// document give different results.
TEST_F(TranslateWindowTest, PagesAreAppendedInTheOrderTheyWereTranslated) {
  OpenNumbered(4);
  Window->PdfViewC->SetPageNumber(3);
  Window->Menus.mnuTranslatePage->trigger();
  Window->PdfViewC->SetPageNumber(1);
  EXPECT_TRUE(Window->FRects.empty());  // a page change ends the page's state
  // Saving is switched off with the page's state, although the target document still holds the
  // page translated before; the count of 2 below shows that it was kept.
  EXPECT_FALSE(Window->Menus.mnuSavePDF->isEnabled());
  Window->SpeedButtonTranslate->click();
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 2);
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 3 of the"))));
  EXPECT_TRUE(Squeezed(TargetPageText(1)).contains(Squeezed(Fake("Page 1 of the"))));
  EXPECT_EQ(Window->PdfControlTgt->PageNumber(), 2);  // the new page is shown
}

// Zero requests at the end show that the command gives up before it calls the engine, and the
// inactive target view shows that no empty document is created on the way.
TEST_F(TranslateWindowTest, APageWithoutTextIsLeftToOcr) {
  TPdfFixture f;
  f.AddPage({});
  const QString file = Scratch.Path(QStringLiteral("empty.pdf"));
  f.Save(file);
  Window->OpenPDF(file);
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("현재 페이지에는 번역할 텍스트가 없습니다."));
  EXPECT_FALSE(Window->PdfControlTgt->Active());
  EXPECT_EQ(Google->Server().RequestCount(), 0u);
}

// Both ways into translation are checked with equal languages: the page command refuses with a
// message, while the selection command still opens its result with the source text as the target.
TEST_F(TranslateWindowTest, SameSourceAndTargetLanguage) {
  OpenNumbered(2);
  SelectSource("영어");
  SelectTarget("영어");
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("동일 언어라서 번역은 하지 않습니다."));
  EXPECT_TRUE(Window->FRects.empty());
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 0);
  EXPECT_FALSE(Window->Menus.mnuSavePDF->isEnabled());
  // The selection comes back as it is, without a request.
  Window->PdfViewC->SelectText(0, 4);
  Window->Menus.mnuTranslateSelText->trigger();
  EXPECT_EQ(Window->frmResult->Target(), QStringLiteral("Page"));
  EXPECT_EQ(Window->frmResult->Source(), QStringLiteral("Page"));
  EXPECT_EQ(Google->Server().RequestCount(), 0u);
}

TEST_F(TranslateWindowTest, TranslationRunsAtHundredPercentAndTheZoomReturns) {
  OpenNumbered(2);
  Window->SelectZoomEntry(3);  // 150 %
  Window->DoZoom();
  // Taken at 150 %, both to see that the zoom comes back and as the measure for the blocks further
  // down.
  const int wideView = Window->PdfViewC->width();
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Window->ZoomEntry(), 3);
  EXPECT_EQ(Window->PdfViewC->width(), wideView);
  ASSERT_FALSE(Window->FRects.empty());
  double right = 0;
  for (const TTextRect& r : Window->FRects) right = std::max(right, r.Right);
  // At 100 % a page is two thirds of its 150 % width, about 0.67. The limit of 0.8 leaves room for
  // an offset but catches blocks that reach across the wide page.
  EXPECT_LT(right, wideView * 0.8);  // measured on the smaller 100 % page
  // "실제 크기에 맞춤" is not touched.
  Window->SelectZoomEntry(ziActualSize);
  Window->DoZoom();
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Window->ZoomEntry(), ziActualSize);
}

TEST_F(TranslateWindowTest, MissingFontFileCreatesNothing) {
  // The setting has to be in place before the command runs, because the font is looked up during
  // the translation.
  Window->ConfigIni()->Write(cfg::PdfFont, "no-such-font");
  OpenNumbered(1);
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("글꼴 파일을 찾을 수 없습니다."));
  // A missing font must end the command before the target document is made, or the user would be
  // left with an empty one.
  EXPECT_FALSE(Window->PdfControlTgt->Active());
}

TEST_F(TranslateWindowTest, TextOnlyShowsTheTranslatedSentences) {
  OpenNumbered(1);
  // The handler is called directly, because triggering a menu action that is disabled does
  // nothing.
  Commands->mnuTextOnlyClick();  // nothing before a translation
  EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty());
  Window->Menus.mnuTranslatePage->trigger();
  Window->Menus.mnuTextOnly->trigger();
  EXPECT_EQ(Window->PageControl1->currentIndex(), 2);
  const QString text = Window->Memo1->toPlainText();
  EXPECT_FALSE(text.contains(QStringLiteral("fixture")));  // no source text
  // One sentence a line.
  EXPECT_TRUE(text.split(QLatin1Char('\n')).contains(Fake("Second line: fox and FOX again."))) << text.toStdString();
}

TEST_F(TranslateWindowTest, SavesTheTranslatedDocumentUnderTheProposedName) {
  OpenNumbered(2);
  Window->Menus.mnuSavePDF->trigger();  // disabled, but the command itself answers
  // The trigger above is ignored while the action is disabled, so only this direct call reaches
  // the command's own check and its message.
  Commands->mnuSavePDFClick();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("활성화된 번역 페이지가 없습니다."));
  Window->Menus.mnuTranslatePage->trigger();
  // The path is given without an extension and the file is read back as out.pdf, so ".pdf" has to
  // be added on the way.
  Dialogs->SavePath = Scratch.Path(QStringLiteral("out"));
  Window->Menus.mnuSavePDF->trigger();
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  EXPECT_EQ(Dialogs->SaveProposals[0], QStringLiteral("ten_ko.pdf"));
  TPdfDocument saved;
  saved.LoadFromFile(Scratch.Path(QStringLiteral("out.pdf")).toStdString());
  // Only one of the two source pages was translated, and only that one is in the file.
  EXPECT_EQ(saved.PageCount(), 1);
}

TEST_F(TranslateWindowTest, TheSaveDialogOffersTheBilingualFormats) {
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  // The width of one translated page is the unit for the table below.
  const float width = Window->PdfControlTgt->Document().Pages(0).Width();
  // One translated page gives one page when saved alone, two pages of the same width when source
  // and translation alternate, and one page of double width when they stand side by side.
  struct TCase {
    int Choice;
    int Pages;
    float WidthFactor;
  };
  // Translation only (the first type, proposed), alternate pages, side by side.
  for (const TCase& c : {TCase{0, 1, 1}, TCase{1, 2, 1}, TCase{2, 1, 2}}) {
    Dialogs->SaveChoice = c.Choice;
    Dialogs->SavePath = Scratch.Path(QStringLiteral("format%1.pdf").arg(c.Choice));
    Window->Menus.mnuSavePDF->trigger();
    // Still three on every round of the loop, so each save sets the list of formats anew instead
    // of adding to it.
    ASSERT_EQ(Dialogs->SaveFormats.size(), 3);
    EXPECT_EQ(Dialogs->SaveFormats[0], QStringLiteral("PDF file (*.pdf)"));
    TPdfDocument saved;
    saved.LoadFromFile(Dialogs->SavePath.toStdString());
    EXPECT_EQ(saved.PageCount(), c.Pages) << c.Choice;
    EXPECT_FLOAT_EQ(saved.Pages(0).Width(), width * c.WidthFactor) << c.Choice;
  }
  // The translated document in the window is left as it is.
  EXPECT_EQ(Window->PdfControlTgt->Document().PageCount(), 1);
}

TEST_F(TranslateWindowTest, SelectionGoesToTheResultWindow) {
  OpenNumbered(1);
  // Nothing is selected yet, so this first call must end with the message and not with a result
  // window.
  Window->Menus.mnuTranslateSelText->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("선택한 텍스트가 없습니다."));
  Window->PdfViewC->SelectText(0, 4);
  Window->Menus.mnuTranslateSelText->trigger();
  EXPECT_TRUE(Window->frmResult->isVisible());
  EXPECT_EQ(Window->frmResult->Source(), QStringLiteral("Page"));
  EXPECT_EQ(Window->frmResult->Target(), Fake("Page"));
  EXPECT_EQ(Google->Server().LastRequest().QueryValue("tl"), "ko");
  // Next to the selection, on the screen, not above other programs; Esc closes it.
  QRect selection;
  // Uniting with an empty rectangle gives the other one, so the loop can start from a default
  // QRect and also covers a selection of several lines.
  for (const QRect& r : Window->PdfViewC->GetSelectionRects()) selection = selection.united(r);
  // The selection's rectangles are in viewport coordinates and the window's frame is in screen
  // coordinates. Only the corner needs mapping, since the size is the same in both.
  const QRect anchor(Window->PdfViewC->viewport()->mapToGlobal(selection.topLeft()), selection.size());
  const QRect frame = Window->frmResult->frameGeometry();
  EXPECT_LE(std::abs(frame.left() - anchor.left()), 2) << frame.left() << " " << anchor.left();
  EXPECT_GT(frame.top(), anchor.bottom());
  // Together with the line above this allows a gap of less than 40 pixels below the selection, so
  // the window is close by but does not cover the text.
  EXPECT_LT(frame.top(), anchor.bottom() + 40);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
  EXPECT_FALSE(Window->frmResult->windowFlags() & Qt::WindowStaysOnTopHint);
  QTest::keyClick(Window->frmResult, Qt::Key_Escape);
  EXPECT_FALSE(Window->frmResult->isVisible());
}

TEST(ResultWindowPlace, NearTheAnchorAndOnTheScreen) {
  TfrmResult result(nullptr);
  // A fixed size makes the case certain: 151 pixels do not fit into the 30 below the anchor, nor
  // 478 into the 100 to its right, so one call needs both corrections.
  result.resize(478, 151);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Near the bottom of the screen: above the anchor; near the right edge: moved in.
  result.MoveNextTo(QRect(area.right() - 100, area.bottom() - 30, 80, 16));
  const QRect frame = result.frameGeometry();
  EXPECT_TRUE(area.contains(frame));
  // The anchor begins 30 pixels above the bottom of the area, so the whole frame has to end above
  // that line.
  EXPECT_LT(frame.bottom(), area.bottom() - 30);
}

TEST_F(TranslateWindowTest, EngineFailureOfTheSelectionIsAnErrorBox) {
  TLocalServer failing;
  failing.Get("/translate_a/single", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 503;
    Res.set_content("busy", "text/plain");
  });
  failing.Start();
  // This endpoint takes the place of the fixture's fake server, so the selection's request meets
  // the 503 answer.
  Window->ConfigIni()->WriteString(cfg::Endpoints, cfg::EndpointGoogle, failing.BaseUrl());
  OpenNumbered(1);
  Window->PdfViewC->SelectText(0, 4);
  Window->Menus.mnuTranslateSelText->trigger();
  // back() on an empty list is undefined, so the test has to stop here if no message came.
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkError);
  EXPECT_FALSE(Dialogs->LastMessage().isEmpty());
  EXPECT_FALSE(Window->frmResult->isVisible());
}

TEST_F(TranslateWindowTest, MissingEngineKeyOfTheSelectionIsAnErrorBox) {
  OpenNumbered(1);
  // The engine's enum value serves as the index into the menu's engine actions, so both must keep
  // the same order.
  Window->Menus.mnuEngines[static_cast<size_t>(TTranslationEngine::teDeepL)]->trigger();
  Window->PdfViewC->SelectText(0, 4);
  Window->Menus.mnuTranslateSelText->trigger();
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkError);
  EXPECT_FALSE(Dialogs->LastMessage().isEmpty());
  EXPECT_FALSE(Window->frmResult->isVisible());
  EXPECT_TRUE(Window->Menus.mnuTranslateSelText->isEnabled());  // the lock is gone
}

TEST_F(TranslateWindowTest, CtrlDoubleClickTranslatesTheWord) {
  OpenNumbered(1);
  // No page has been translated, so the word's translation cannot depend on the blocks of a
  // translated page.
  ASSERT_FALSE(Window->FRects.size());
  // The first word of the first line.
  const QRect first = Window->PdfViewC->PageToDevice(TPdfRect{72, 760, 100, 775});
  const QPoint at = first.center();
  QTest::mouseDClick(Window->PdfViewC->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  // qWait runs the event loop, so work that the double click leaves for later is done before the
  // checks.
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Window->frmResult->isVisible());
  EXPECT_EQ(Window->frmResult->Source(), QStringLiteral("Page"));
  Window->frmResult->hide();
  // A plain double click only selects.
  const size_t requests = Google->Server().RequestCount();
  QTest::mouseDClick(Window->PdfViewC->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::qWait(50);
  EXPECT_EQ(Google->Server().RequestCount(), requests);
  // Shift translates only with "ImmediateTranslate".
  QTest::mouseDClick(Window->PdfViewC->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::qWait(50);
  EXPECT_EQ(Google->Server().RequestCount(), requests);
  Window->ConfigIni()->Write(cfg::ImmediateTranslate, true);
  QTest::mouseDClick(Window->PdfViewC->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::qWait(50);
  // Exactly one more request: the two double clicks before it must not have left anything waiting,
  // and this one must not translate twice.
  EXPECT_EQ(Google->Server().RequestCount(), requests + 1);
  Window->frmResult->hide();
}

TEST_F(TranslateWindowTest, HoverOverTheSourcePageShowsTheTranslation) {
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  // A translation brings the translated page's tab to the front, so the source view has to be
  // shown again before the mouse can move over it.
  Window->PageControl1->setCurrentWidget(Window->TabPDF);
  QCoreApplication::processEvents();
  ASSERT_FALSE(Window->FRects.empty());
  // A copy, because the page changes further down empty FRects.
  const TTextRect block = Window->FRects[0];
  // The edges are rounded up, as brCeil does, and two pixels are added: a left edge of 10.2 gives
  // 11 + 2 = 13, well inside the block.
  const QPoint inside(static_cast<int>(std::ceil(block.Left)) + 2, static_cast<int>(std::ceil(block.Top)) + 2);
  // "ShowTragetText" off: no hint.
  MoveMouse(Window->PdfViewC, inside);
  EXPECT_TRUE(Window->PdfViewC->toolTip().isEmpty());
  EXPECT_TRUE(Commands->SourceHighlight().isEmpty());
  // The setting is changed after the window is open and the page is translated, so the hover has
  // to read it afresh.
  Window->ConfigIni()->Write(cfg::ShowTragetText, true);
  MoveMouse(Window->PdfViewC, inside);
  EXPECT_EQ(Window->PdfViewC->toolTip(), WrapText(QString::fromStdString(block.TargetText), 60));
  EXPECT_TRUE(Commands->SourceHighlight().contains(inside));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  // Outside every block: nothing.
  MoveMouse(Window->PdfViewC, QPoint(2, 2));
  EXPECT_TRUE(Window->PdfViewC->toolTip().isEmpty());
  EXPECT_TRUE(Commands->SourceHighlight().isEmpty());
  // The override cursor belongs to the whole application. Leaving the block has to take it back,
  // or the hand would stay over every window.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // At "페이지에 맞춤" no hint either.
  Window->SelectZoomEntry(ziFitPage);
  MoveMouse(Window->PdfViewC, inside);
  EXPECT_TRUE(Window->PdfViewC->toolTip().isEmpty());
  Window->SelectZoomEntry(zi100Percent);
  // After moving to another page and back, nothing until the page is translated again.
  Window->PdfViewC->SetPageNumber(2);
  Window->PdfViewC->SetPageNumber(1);
  MoveMouse(Window->PdfViewC, inside);
  EXPECT_TRUE(Window->PdfViewC->toolTip().isEmpty());
}

TEST_F(TranslateWindowTest, HoverOverTheTranslatedPageShowsTheSource) {
  OpenNumbered(1);
  // The action is a toggle, so triggering it when it is already checked would turn the double view
  // off.
  if (!Window->Menus.mnuBothSrcTgt->isChecked()) Window->Menus.mnuBothSrcTgt->trigger();
  Window->Menus.mnuTranslatePage->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Window->PdfControlSrc->isVisible());
  ASSERT_FALSE(Window->FRects.empty());
  const TTextRect block = Window->FRects[0];
  // lround sends halves away from zero, unlike brNearest, but the two added pixels keep the point
  // inside either way: for a left edge of 0.5 it is 3, and the block starts at 0.
  const QPoint inside(static_cast<int>(std::lround(block.Left)) + 2, static_cast<int>(std::lround(block.Top)) + 2);
  MoveMouse(Window->PdfControlTgt, inside);
  EXPECT_TRUE(Commands->TargetHighlight().contains(inside));
  EXPECT_TRUE(Commands->SourceViewHighlight().contains(inside));  // the views have the same width
  EXPECT_TRUE(Window->PdfControlTgt->toolTip().isEmpty());        // the source hint is off
  Window->Menus.mnuViewSourceText->trigger();
  EXPECT_TRUE(Window->ConfigIni()->Read(cfg::ShowSourceText));
  MoveMouse(Window->PdfControlTgt, inside);
  // This hint is not wrapped at 60 columns like the one over the source page; only doubled CRs are
  // reduced.
  EXPECT_EQ(Window->PdfControlTgt->toolTip(), CollapseDoubleCR(QString::fromStdString(block.Text)));
  MoveMouse(Window->PdfControlTgt, QPoint(1, 1));
  EXPECT_TRUE(Commands->TargetHighlight().isEmpty());
  EXPECT_TRUE(Commands->SourceViewHighlight().isEmpty());
}

TEST_F(TranslateWindowTest, DictionaryOpensTheEncodedSelection) {
  OpenNumbered(1);
  Window->Menus.mnuWordDictionary->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("선택한 텍스트가 없습니다."));
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkError);
  // The space in the selection matters here, as it must arrive as %20 in the address.
  Window->PdfViewC->SelectText(0, 6);  // "Page 1"
  Window->Menus.mnuWordDictionary->trigger();
  ASSERT_EQ(OpenedUrls.size(), 1);
  EXPECT_EQ(OpenedUrls[0].toString(QUrl::FullyEncoded),
            QStringLiteral("https://en.dict.naver.com/#/mini/search?range=all&query=Page%201"));
  // The item is hidden; its key still works. Characters of the address's syntax stay data.
  ASSERT_FALSE(Window->Menus.mnuWordDictionary->isVisible());
  Window->PdfViewC->SelectText(0, 4);
  Window->activateWindow();
  // A shortcut only works in the active window, so the test stops here if activation fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  QTest::keyClick(Window.get(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(OpenedUrls.size(), 2);
  EXPECT_TRUE(OpenedUrls[1].toString(QUrl::FullyEncoded).endsWith(QStringLiteral("&query=Page")));
}

TEST_F(TranslateWindowTest, MissingLayoutModelFallsBackToTheRulesAndSaysSoOnce) {
  QStringList texts;
  // Messages can come through this callback or through Dialogs, so both are checked below to show
  // that the fallback opens no box.
  Commands->CaptionedMessage = [&](TMessageKind, const QString&, const QString& AText) { texts << AText; };
  // A fresh installation: the model is chosen, no model file and no fonts folder ship.
  Window->ConfigIni()->Write(cfg::LayoutMethod, cfg::LayoutMethodAI);
  Window->ConfigIni()->DeleteKey(cfg::PdfFont.Section, cfg::PdfFont.Name);
  // Checked first, because without a usable default font the translation would stop with the font
  // message and never reach the layout step.
  ASSERT_TRUE(QFileInfo(Window->GetFontName()).isFile()) << Window->GetFontName().toStdString();
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_TRUE(texts.isEmpty()) << texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(Dialogs->Messages.empty()) << Dialogs->LastMessage().toStdString();
  EXPECT_EQ(Commands->YoloModel(), nullptr);
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 1);
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 1 of the numbered fixture"))));
  EXPECT_EQ(Window->StatusPanels[4]->text(), TTranslationCommands::LayoutFallbackMessage());
  // Once: a later page does not say it again.
  Window->StatusPanels[4]->clear();
  // The panel was cleared just before, so a second notice on this page would be seen.
  Window->NextPage();
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 2);
  EXPECT_TRUE(Window->StatusPanels[4]->text().isEmpty());
}

TEST_F(TranslateWindowTest, ClosingAsksToSaveAnUnsavedTranslationAndClearsEverything) {
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 1);
  ASSERT_FALSE(Window->Memo1->toPlainText().isEmpty());

  // 취소: nothing closes.
  Dialogs->Answers = {TAnswer::Cancel};
  Window->Menus.mnuCloseFile->trigger();
  ASSERT_EQ(Dialogs->Questions.size(), 1);
  EXPECT_TRUE(Window->DocumentOpen());
  EXPECT_TRUE(Window->PdfControlTgt->Active());

  // 예 with a cancelled save dialog: still open; 예 with a file: saved, then closed.
  Dialogs->SavePath.clear();
  Dialogs->Answers = {TAnswer::Yes};
  Window->Menus.mnuCloseFile->trigger();
  EXPECT_TRUE(Window->DocumentOpen());
  const QString saved = Scratch.Path("kept.pdf");
  Dialogs->SavePath = saved;
  Dialogs->Answers = {TAnswer::Yes};
  Window->Menus.mnuCloseFile->trigger();
  EXPECT_TRUE(QFileInfo(saved).isFile());
  EXPECT_FALSE(Window->DocumentOpen());
  EXPECT_FALSE(Window->PdfControlTgt->Active());
  EXPECT_FALSE(Window->PdfControlSrc->Active());
  EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(Window->FRects.empty());
  EXPECT_EQ(Window->windowTitle(), AppTitle());
  for (QLabel* panel : Window->StatusPanels) EXPECT_TRUE(panel->text().isEmpty());
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabPDF);
  EXPECT_FALSE(Window->Menus.mnuSavePDF->isEnabled());
  EXPECT_FALSE(Window->Menus.mnuTextOnly->isEnabled());
  EXPECT_FALSE(Window->Menus.mnuTranslatePage->isEnabled());
  // Save has nothing left to save.
  Window->Menus.mnuSavePDF->setEnabled(true);
  Window->Menus.mnuSavePDF->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("활성화된 번역 페이지가 없습니다."));

  // A saved translation closes without a question; 아니요 discards an unsaved one.
  const qsizetype asked = Dialogs->Questions.size();
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  // SavePath still names kept.pdf, so this save succeeds and the document no longer counts as
  // unsaved.
  Window->Menus.mnuSavePDF->trigger();
  Window->Menus.mnuCloseFile->trigger();
  EXPECT_EQ(Dialogs->Questions.size(), asked);
  EXPECT_FALSE(Window->DocumentOpen());
  OpenNumbered(2);
  Window->Menus.mnuTranslatePage->trigger();
  Dialogs->Answers = {TAnswer::No};
  Window->Menus.mnuCloseFile->trigger();
  EXPECT_EQ(Dialogs->Questions.size(), asked + 1);
  EXPECT_FALSE(Window->DocumentOpen());
}

TEST_F(TranslateWindowTest, TheWindowStaysLiveWhileTheEngineWorks) {
  OpenNumbered(1);
  // The server holds its answer until the window has handled a timer during the request.
  std::atomic<bool> timerSeen{false};
  std::atomic<bool> disabledSeen{false};
  bool statusSeen = false;
  bool busySeen = false;
  OnRequest = [&](const std::string&) {
    // At most 500 waits of 10 ms, about five seconds, so a window that has stopped handling events
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && !timerSeen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Ticks before the command takes its lock or after it lets go are ignored; they would find the
    // controls enabled.
    if (Commands->Busy()) {
      timerSeen = true;
      // The window's own enabling (a page change, a menu opened) keeps everything off too.
      Window->UpdateControlStates();
      // Every busy tick writes the flag again, so the last one decides: the controls have to stay
      // disabled up to the end of the work.
      disabledSeen = !Window->Menus.mnuTranslatePage->isEnabled() && !Window->Menus.mnuOpen->isEnabled() &&
                     !Window->PdfViewC->isEnabled() && !Window->Menus.mnuOCR->menuAction()->isEnabled() &&
                     !Window->Menus.mnuCloseFile->isEnabled() && !Window->SpeedButtonTranslate->isEnabled();
      statusSeen = Window->StatusPanels[4]->text() == TranslatingPageText(1);
      auto* busy = Window->StatusBar1->findChild<QProgressBar*>(QStringLiteral("BusyIndicator"));
      // The indicator is looked up by its object name and may not be there, so the pointer is
      // tested first.
      busySeen = busy && busy->isVisible();
    }
  });
  probe.start();
  // The trigger returns only when the page is finished, yet events are handled meanwhile; that is
  // what lets the probe tick.
  Window->Menus.mnuTranslatePage->trigger();
  probe.stop();
  EXPECT_TRUE(timerSeen);
  EXPECT_TRUE(disabledSeen);
  EXPECT_TRUE(statusSeen);
  EXPECT_TRUE(busySeen);
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 1);
  // Afterwards everything is back.
  EXPECT_NE(Window->StatusPanels[4]->text(), TranslatingPageText(1));
  EXPECT_FALSE(Window->StatusBar1->findChild<QProgressBar*>(QStringLiteral("BusyIndicator"))->isVisible());
  EXPECT_TRUE(Window->Menus.mnuTranslatePage->isEnabled());
  EXPECT_TRUE(Window->Menus.mnuOpen->isEnabled());
  EXPECT_TRUE(Window->PdfViewC->isEnabled());
  EXPECT_TRUE(Window->Menus.mnuSavePDF->isEnabled());
}

TEST_F(TranslateWindowTest, ClosingDuringARequestWaitsForIt) {
  OpenNumbered(1);
  std::atomic<bool> closeSent{false};
  OnRequest = [&](const std::string&) {
    // The callback must not touch widgets from the server's side, so the close is queued and runs
    // in the window's own thread.
    QMetaObject::invokeMethod(Window.get(), "close", Qt::QueuedConnection);
    closeSent = true;
    // The answer is held back so that the queued close can be handled while the request is still
    // open.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_TRUE(closeSent);
  // The page was finished before the window went.
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 1);
  // Gives the event loop time to carry out a close that was put off until the translation ended.
  QTest::qWait(50);
  EXPECT_FALSE(Window->isVisible());
}

TEST_F(TranslateWindowTest, ADroppedFileIsRefusedDuringARequest) {
  OpenNumbered(1);
  const QString original = Window->FPDFName;
  // A real document, so it cannot be turned down merely for being unreadable.
  const QString other = MakeNumberedPdf(Scratch, QStringLiteral("other.pdf"), 2);
  bool dropped = false;
  OnRequest = [&](const std::string&) {
    // The drop is queued to the window's thread. The lambda refers to locals of the test, which is
    // sound because it runs before the trigger below returns.
    QMetaObject::invokeMethod(
        Window.get(),
        [&] {
          QMimeData data;
          data.setUrls({QUrl::fromLocalFile(other)});
          // The event only keeps a pointer to the data. sendEvent delivers it at once, so the
          // local object lives long enough.
          QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(Window.get(), &drop);
          dropped = true;
        },
        Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  Window->Menus.mnuTranslatePage->trigger();
  // Shows that the drop really reached the window; without it the unchanged name below would prove
  // nothing.
  EXPECT_TRUE(dropped);
  EXPECT_EQ(Window->FPDFName, original);
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 1);
  ASSERT_FALSE(Window->FRects.empty());
}

}  // namespace
}  // namespace pdft::test
