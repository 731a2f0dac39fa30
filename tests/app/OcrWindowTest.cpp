// The window's OCR commands on image-only pages made by the tests: page and document OCR
// onto the translated document, the refusals and the close while recognising, selection,
// image and screen OCR, and a scanned page translated with F5.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <fstream>

#include "TranslateTestSupport.h"
#include "app/ProgressWindow.h"
#include "app/ResultWindow.h"
#include "app/ocr/CaptureWindow.h"
#include "app/ocr/OcrCommands.h"
#include "app/ocr/OcrTextWindow.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfPng.h"
#include "ocr/OcrFixture.h"

namespace pdft::test {
namespace {

// Drives the real window through its menu actions with scripted dialogs. Commands start
// recognition, tests pump the event loop until it ends, then read the target document, Memo1 or
// the status bar.
class OcrWindowTest : public TranslateWindowTest {
protected:
  // The base set-up runs first because Window is used right after it. A failed ASSERT here also
  // keeps the test body from running, so the tests can use Ocr and its engine without null checks.
  void SetUp() override {
    TranslateWindowTest::SetUp();
    Ocr = Window->findChild<TOcrCommands*>();
    ASSERT_NE(Ocr, nullptr);
    ASSERT_NE(Ocr->Engine(), nullptr) << "the OCR engine was not made at the first show";
    // English is set in two places: setChecked does not emit triggered, so a handler bound to that
    // signal does not run here, and the ini value is written directly.
    Window->ConfigIni()->Write(cfg::OcrLang, std::string(cfg::OcrLangEnglish));
    Window->Menus.mnuOCREng->setChecked(true);
    // Finished files are only noted in OpenedFiles, which the document OCR tests read to see
    // whether a result came out and where.
    Ocr->OpenFileHandler = [this](const QString& AFile) { OpenedFiles.append(AFile); };
  }
  // A document of APages copies of the English scan.
  QString OpenScan(int APages, const QString& AName = QStringLiteral("scan.pdf")) {
    TPdfDocument doc;
    doc.LoadFromBytes(EnglishPage().Pdf);
    // Starts at 1 because the first copy is already loaded: APages = 3 means one load and two
    // imports.
    for (int i = 1; i < APages; ++i) {
      TPdfDocument more;
      more.LoadFromBytes(EnglishPage().Pdf);
      doc.ImportPages(more);
    }
    // The window opens by path, so the scan has to be on disk. The name matters too: scan.pdf
    // leads to the proposal scan_ocr.pdf.
    const QString file = Scratch.Path(AName);
    doc.SaveToFile(file.toStdString());
    Window->OpenPDF(file);
    EXPECT_TRUE(Window->DocumentOpen());
    return file;
  }
  // Keeps events running until ADone holds or AMs milliseconds have passed. ADone is asked once
  // more at the end, so a condition met in the last round still counts; it must therefore bear
  // being called repeatedly.
  bool WaitFor(const std::function<bool()>& ADone, int AMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!ADone() && t.elapsed() < AMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ADone();
  }
  QString Status() const { return Window->StatusPanels[4]->text(); }

  // A child object of Window, so it dies with it: not to be used after Window.reset().
  TOcrCommands* Ocr = nullptr;
};

TEST_F(OcrWindowTest, MenuFollowsTheEngine) {
  EXPECT_TRUE(Window->Menus.mnuOCR->menuAction()->isEnabled());
  // Without a document: screen and image OCR only.
  EXPECT_FALSE(Window->Menus.mnuOCRPage->isEnabled());
  // (Hidden items: Qt reports them disabled while hidden; they still trigger.)
  EXPECT_TRUE(Window->IsCommandAvailable(Window->Menus.mnuOCRScreen));
  EXPECT_TRUE(Window->IsCommandAvailable(Window->Menus.mnuOCRImage));
  OpenScan(1);
  EXPECT_TRUE(Window->Menus.mnuOCRPage->isEnabled());
  EXPECT_TRUE(Window->Menus.mnuOCRDocument->isEnabled());
}

// The checks straight after the trigger work because no events have run yet: the command itself
// marks the engine busy and sets the status before it returns.
TEST_F(OcrWindowTest, PageOcrAppendsTheRecognisedPageAndRefusesASecondOneMeanwhile) {
  OpenScan(1);
  Window->Menus.mnuOCRPage->trigger();
  EXPECT_TRUE(Ocr->Engine()->Busy());
  EXPECT_EQ(Status(), QStringLiteral("1 페이지를 OCR 처리중입니다..."));
  // A second page OCR while the first runs does nothing.
  Window->Menus.mnuOCRPage->trigger();
  ASSERT_TRUE(WaitFor([&] { return Status() == QStringLiteral("1 페이지 OCR 작업이 완료되었습니다."); }))
      << Status().toStdString();
  // One page, although the command was triggered twice.
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 1);
  // Recognition may miss single characters, so the text is held to an error limit instead of being
  // compared for equality.
  EXPECT_LT(CharacterErrorRate(EnglishPage().Text, TargetPageText(0).toStdString()), 0.06);
  EXPECT_LT(CharacterErrorRate(EnglishPage().Text, Window->Memo1->toPlainText().toStdString()), 0.05);
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabPDFTgt);
  // The next one appends after it.
  Window->Menus.mnuOCRPage->trigger();
  ASSERT_TRUE(WaitFor([&] { return Window->PdfControlTgt->PageCount() == 2; }));
}

TEST_F(OcrWindowTest, DocumentOcrOfARangeIsSavedAsOcrPdf) {
  OpenScan(3);
  // The answers must be queued before the trigger, since the prompt is answered while the command
  // runs.
  Dialogs->Inputs.push_back(QStringLiteral("2-3"));
  Dialogs->SavePath = Scratch.Path(QStringLiteral("out.pdf"));
  Window->Menus.mnuOCRDocument->trigger();
  // value(0) yields an empty string when no prompt came, so a missing dialog fails the comparison
  // instead of reading past the list.
  EXPECT_EQ(Dialogs->Captions.value(0), QStringLiteral("페이지 범위"));
  EXPECT_EQ(Dialogs->Prompts.value(0), QStringLiteral("OCR할 페이지 범위를 입력하세요.(1 ~ 3)"));
  EXPECT_EQ(Dialogs->Proposals.value(0), QStringLiteral("1-3"));
  EXPECT_EQ(Window->frmProgress->Title(), QStringLiteral("문서 OCR"));
  ASSERT_TRUE(WaitFor([&] { return !Window->FDocumentOCR; }));
  EXPECT_EQ(Dialogs->SaveProposals.value(0), QStringLiteral("scan_ocr.pdf"));
  // ASSERT, because front() below needs an entry.
  ASSERT_EQ(OpenedFiles.size(), 1);
  TPdfDocument saved;
  saved.LoadFromFile(OpenedFiles.front().toStdString());
  EXPECT_EQ(saved.PageCount(), 2);
  // The progress window counts the pages of the range, 2 to 3, not the 3 pages of the document.
  EXPECT_EQ(Window->frmProgress->PageCount(), 2);
}

// The scan itself chosen in the save dialog: one message, the scan as it was.
TEST_F(OcrWindowTest, DocumentOcrIsNeverSavedOverTheScan) {
  OpenScan(1);
  const std::string scan = Window->FPDFName.toStdString();
  std::ifstream in(scan, std::ios::binary);
  // The bytes are taken before the command runs, so that any write to the scan shows up in the
  // comparison at the end.
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Dialogs->Inputs.push_back(QStringLiteral("1"));
  Dialogs->SavePath = Window->FPDFName;
  Window->Menus.mnuOCRDocument->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Window->FDocumentOCR; }));
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("결과 파일이 입력 파일과 같습니다.")))
      << Dialogs->LastMessage().toStdString();
  std::ifstream again(scan, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
  EXPECT_TRUE(OpenedFiles.isEmpty());
}

TEST_F(OcrWindowTest, DocumentOcrCancelledBetweenPages) {
  OpenScan(3);
  Dialogs->Inputs.push_back(QStringLiteral("1-3"));
  Window->Menus.mnuOCRDocument->trigger();
  // Set before any event is processed, while page 1 is already under way. The stop takes effect
  // after that page, which is why 1 of the 3 pages is in the target.
  Window->frmProgress->SetStop(true);
  ASSERT_TRUE(WaitFor([&] { return !Window->FDocumentOCR; }));
  EXPECT_EQ(Status(), QStringLiteral("문서 OCR이 취소되었습니다."));
  // The page being recognised was finished first.
  EXPECT_EQ(Window->PdfControlTgt->PageCount(), 1);
}

TEST_F(OcrWindowTest, ClosingTheWindowWhileRecognisingWaitsOrCancels) {
  OpenScan(1);
  Window->Menus.mnuOCRPage->trigger();
  ASSERT_TRUE(Ocr->Engine()->Busy());
  // Destroys the window with the engine still busy. The test passes by getting past this line
  // without a crash or a hang.
  Window.reset();
  SUCCEED();
}

TEST_F(OcrWindowTest, AreaDrawnOnAPageWithoutTextGoesToTheResultWindow) {
  OpenScan(1);
  TPdfControl* view = Window->PdfViewC;
  // Without an area: the box.
  Window->Menus.mnuOCRSelect->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("영역을 선택하지 않았습니다.\r\n마우스로 먼저 영역을 선택해 주세요!"));
  // The first line of the page in view pixels.
  const TScanWord& first = EnglishPage().Words.front();
  const TScanWord& last = EnglishPage().Words[11];
  // Scan pixels at 300 per inch become points at 72 per inch, and Y is turned round because PDF
  // pages count from the bottom of the 792 point height. Pixel (300, 600) becomes (72, 648), which
  // PageToDevice then maps to the view.
  const auto toView = [&](double AX, double AY) {
    const TPdfPoint p{AX * 72 / 300, 792 - AY * 72 / 300};
    const TPdfDevicePoint d = view->Frame().PageToDevice(p.X, p.Y);
    return QPoint(d.X, d.Y);
  };
  const QPoint a = toView(first.Left - 20, first.Top - 20), b = toView(last.Right + 80, last.Bottom + 20);
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, a);
  // Built by hand so that the left button is reported as held during the move; the button argument
  // stays NoButton, as a move is not caused by a button.
  QMouseEvent move(QEvent::MouseMove, QPointF(b), view->viewport()->mapToGlobal(QPointF(b)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &move);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
  // Makes sure the drag really left a selection; without one the command would only show the box
  // again.
  ASSERT_GT(Ocr->FSelectedRect.width(), 9);
  Window->Menus.mnuOCRSelect->trigger();
  // Waits for the selection to be reset as well as for the idle engine, so the result is not read
  // too early.
  ASSERT_TRUE(WaitFor([&] { return !Ocr->Engine()->Busy() && Ocr->FSelectedRect.left() == 0; }));
  EXPECT_TRUE(Window->frmResult->isVisible());
  EXPECT_LT(CharacterErrorRate(EnglishLines()[0].Text, Window->Memo1->toPlainText().toStdString()), 0.05)
      << Window->Memo1->toPlainText().toStdString();
  // No page is appended; the next page OCR appends one.
  EXPECT_FALSE(Window->PdfControlTgt->Active());
}

TEST_F(OcrWindowTest, ImageOcrFillsTheTextTab) {
  const QString png = Scratch.Path(QStringLiteral("page.png"));
  SaveBitmapPng(EnglishPage().Image, png.toStdString());
  Dialogs->NextOpenFile = png;
  Window->Menus.mnuOCRImage->trigger();
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabText);
  // No WaitFor is needed: image OCR has finished when trigger() returns.
  EXPECT_LT(CharacterErrorRate(EnglishPage().Text, Window->Memo1->toPlainText().toStdString()), 0.05);
  // A file that is not a picture is said so.
  const QString bad = Scratch.Path(QStringLiteral("bad.png"));
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // command opens the file.
  std::ofstream(bad.toStdString()) << "not an image";
  Dialogs->NextOpenFile = bad;
  Window->Menus.mnuOCRImage->trigger();
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("이미지를 읽을 수 없습니다.")));
}

TEST_F(OcrWindowTest, ScreenOcrOfAWindowShowingKnownText) {
  // A window with known text, as the screen shows it.
  QLabel label(QStringLiteral("Screen capture finds this sentence"));
  QFont f = label.font();
  f.setPixelSize(40);
  label.setFont(f);
  label.setStyleSheet(QStringLiteral("background: white; color: black; padding: 20px"));
  label.adjustSize();
  label.show();
  QCoreApplication::processEvents();
  const QImage screen = label.grab().toImage();
  // Replaces the screen grab with the picture of the label, so the test needs no real screen. The
  // lambda holds its own QImage.
  Ocr->GrabScreen = [screen] { return screen; };
  Window->Menus.mnuOCRScreen->trigger();
  TfrmCaptureWindow* capture = Ocr->frmCaptureWindow;
  ASSERT_TRUE(WaitFor([&] { return capture->isVisible(); }, 5000));
  // Too small a rectangle keeps the window for another try.
  QTest::mousePress(capture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The drag spans 40 by 100 pixels, which counts as too small.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 110), capture->mapToGlobal(QPointF(50, 110)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(capture, &move);
  QTest::mouseRelease(capture, Qt::LeftButton, Qt::NoModifier, QPoint(50, 110));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("영역 범위를 잘못 선택했습니다. "));
  EXPECT_TRUE(capture->isVisible());
  // Ctrl+A: the whole image, into the clipboard and the text window.
  QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  // The capture window acts on the key release, and recognition is over when sendEvent returns, so
  // the clipboard can be read at once.
  QCoreApplication::sendEvent(capture, &key);
  EXPECT_FALSE(capture->isVisible());
  EXPECT_TRUE(Ocr->frmOCRText->isVisible());
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_LT(CharacterErrorRate("Screen capture finds this sentence", text.toStdString()), 0.1) << text.toStdString();
  EXPECT_EQ(Squeezed(Ocr->frmOCRText->Memo1->toPlainText()), Squeezed(text));
  // Esc hides without touching the clipboard.
  Window->Menus.mnuOCRScreen->trigger();
  ASSERT_TRUE(WaitFor([&] { return capture->isVisible(); }, 5000));
  // Overwrites the text of the first capture, so a clipboard changed by Esc would be noticed.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  QKeyEvent esc(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(capture, &esc);
  EXPECT_FALSE(capture->isVisible());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  // A part larger than the engine takes is refused with a message.
  Ocr->OCRScreen(QImage(MaxOcrImageSide + 1, 20, QImage::Format_ARGB32));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("선택 영역이 너무 큽니다. (최대 10,000 x 10,000 픽셀)"));
}

TEST_F(OcrWindowTest, ScannedPageIsTranslatedWithF5) {
  OpenScan(1);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_TRUE(WaitFor([&] { return Window->PdfControlTgt->PageCount() == 1; }));
  const QString text = TargetPageText(0);
  bool hangul = false;
  // The range holds the precomposed Hangul syllables. The scan is English, so a single one shows
  // that translated text reached the page; the wording is not checked.
  for (QChar c : text) hangul |= c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
  EXPECT_TRUE(hangul) << text.toStdString();
  EXPECT_FALSE(Window->FRects.empty());
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

// Under a real X server (the ctest entry OcrScreenUnderX runs this with xvfb-run): the
// screen itself is captured, with a window showing known text on it.
TEST_F(OcrWindowTest, RealScreenCaptureUnderX) {
  // GTEST_SKIP returns from the test, so nothing below runs on other platforms.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  QLabel label(QStringLiteral("Recognition reads this screen"));
  QFont f = label.font();
  f.setPixelSize(48);
  label.setFont(f);
  label.setStyleSheet(QStringLiteral("background: white; color: black; padding: 30px"));
  label.adjustSize();
  label.move(0, 0);
  // Moves the main window down, away from the label at the top left corner.
  Window->move(0, 400);
  label.show();
  label.raise();
  ASSERT_TRUE(WaitFor([&] { return label.isVisible(); }, 2000));
  // The condition never holds, so this simply runs events for 300 ms. isVisible() only tells that
  // Qt has shown the label, not that the X server has drawn it.
  WaitFor([] { return false; }, 300);
  Window->Menus.mnuOCRScreen->trigger();
  TfrmCaptureWindow* capture = Ocr->frmCaptureWindow;
  ASSERT_TRUE(WaitFor([&] { return capture->isVisible(); }, 5000));
  QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(capture, &key);
  const QString text = QGuiApplication::clipboard()->text();
  // The whole screen is read and may hold other text, so the sentence only has to occur in it.
  EXPECT_TRUE(text.contains(QStringLiteral("Recognition reads this screen"))) << text.toStdString();
}

}  // namespace
}  // namespace pdft::test
