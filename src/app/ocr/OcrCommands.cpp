/*
 * Wires the OCR menu and the mouse on the source view to one Tesseract engine, and puts recognised
 * text where each command wants it. Page, document and area commands render a bitmap and hand it
 * to OCRPage; the text comes back later in OnRecognizeEnd, which reads FMain.FDocumentOCR and
 * FOCRSelecting to choose the result window, the target document or the next page. A document run
 * is thus a loop through the event queue: page click, end handler, NextPageOCR, page click. Image
 * and screen commands take their text straight from the call. Until LoadOCREngine has succeeded
 * FEngine is null and the commands return at once.
 */
#include "app/ocr/OcrCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/ProgressWindow.h"
#include "app/QtText.h"
#include "app/ResultWindow.h"
#include "app/UserDialogs.h"
#include "app/ocr/CaptureWindow.h"
#include "app/ocr/OcrTextWindow.h"
#include "app/translate/OffThread.h"
#include "app/translate/TranslationCommands.h"
#include "core/ocr/OcrPageWriter.h"
#include "core/ocr/OcrPaths.h"
#include "core/ocr/OcrSetup.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfDocument.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

namespace {

const char* const MsgTessData = "Error loading Tesseract data";

// The range prompt's reading: a number alone, or "first-last" with either side optional.
void ReadRange(const QString& AText, int APageCount, int ACurrent, int& AFirst, int& ALast) {
  // With 10 pages, "3-" gives 3 to 10, "-4" gives 1 to 4, "5" gives 5 to 5, and text that is no
  // number gives the current page. The last page is capped at the page count, but the first is
  // left as read: "12" gives 12 to 10, and mnuOCRDocumentClick has to deal with it.
  const int dash = AText.indexOf(QLatin1Char('-'));
  bool ok = false;
  if (dash < 0) {
    const int n = AText.trimmed().toInt(&ok);
    AFirst = ALast = ok ? n : ACurrent;
  } else {
    const int a = AText.left(dash).trimmed().toInt(&ok);
    AFirst = ok ? a : 1;
    const int b = AText.mid(dash + 1).trimmed().toInt(&ok);
    ALast = ok ? b : APageCount;
  }
  if (ALast > APageCount) ALast = APageCount;
}

}  // namespace

TBitmap ToBitmap(const QImage& AImage) {
  // Format_ARGB32 is stored as B, G, R, A bytes on a little-endian machine, four to a pixel. Rows
  // are copied one at a time because the two bitmaps may pad their lines differently. A null image
  // gives a 0 x 0 bitmap and no copying.
  const QImage img = AImage.convertToFormat(QImage::Format_ARGB32);
  TBitmap out(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(out.ScanLine(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 4);
  return out;
}

TOcrCommands::TOcrCommands(TfrmMain& AMain) : QObject(&AMain), FMain(AMain) {
  setObjectName(QStringLiteral("OcrCommands"));
  frmCaptureWindow = new TfrmCaptureWindow(FMain.Dialogs(), &FMain);
  frmCaptureWindow->hide();
  frmOCRText = new TfrmOCRText(FMain.Dialogs(), &FMain);
  frmOCRText->hide();
  connect(frmCaptureWindow, &TfrmCaptureWindow::SelectionFinished, this, &TOcrCommands::FinishSelectionROI);
  // The main window asks through this hook whether OCR can be used. The lambda holds this, so the
  // destructor has to clear it.
  FMain.OcrAvailable = [this] { return FEngine != nullptr; };
  ConnectCommands();
}

TOcrCommands::~TOcrCommands() {
  // The hook goes first because it reads FEngine. The engine is then destroyed while the other
  // members still exist, and last a wait cursor is taken back that OnRecognizeEnd will no longer
  // restore.
  FMain.OcrAvailable = nullptr;
  // The engine cancels a running recognition and waits for its thread; notifications
  // still queued for this object are dropped with it.
  FEngine.reset();
  if (FWaitCursor) QApplication::restoreOverrideCursor();
}

void TOcrCommands::ConnectCommands() {
  TMainMenus& m = FMain.Menus;
  connect(m.mnuOCRPage, &QAction::triggered, this, &TOcrCommands::mnuOCRPageClick);
  connect(m.mnuOCRDocument, &QAction::triggered, this, &TOcrCommands::mnuOCRDocumentClick);
  connect(m.mnuOCRSelect, &QAction::triggered, this, &TOcrCommands::mnuOCRSelectClick);
  connect(m.mnuOCRScreen, &QAction::triggered, this, &TOcrCommands::mnuOCRScreenClick);
  connect(m.mnuOCRImage, &QAction::triggered, this, &TOcrCommands::mnuOCRImageClick);
  for (QAction* a : {m.mnuOCREng, m.mnuOCRKor, m.mnuOCRKorEng})
    connect(a, &QAction::triggered, this, [this, a] { mnuOCREngClick(a); });
  connect(FMain.PdfViewC, &TPdfControl::MouseDown, this, &TOcrCommands::PdfViewMouseDown);
  connect(FMain.PdfViewC, &TPdfControl::MouseMoved, this, &TOcrCommands::PdfViewMouseMove);
  connect(FMain.PdfViewC, &TPdfControl::Painted, this, &TOcrCommands::PaintSelection);
  // The drawn rectangle is in view pixels and means nothing on another page, so a page change
  // drops it.
  connect(FMain.PdfViewC, &TPdfControl::PageChanged, this, [this] {
    FOCRSelecting = false;
    FSelectedRect = QRect();
  });
}

bool TOcrCommands::eventFilter(QObject* AWatched, QEvent* AEvent) { return QObject::eventFilter(AWatched, AEvent); }

void TOcrCommands::Status(const QString& AText) {
  // Panel 4 is painted at once rather than at the next pass of the event loop, so the message
  // shows before work that holds the GUI thread, such as rendering a page.
  FMain.StatusPanels[4]->setText(AText);
  FMain.StatusPanels[4]->repaint();
}
void TOcrCommands::Inform(const QString& AText) {
  FMain.Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation, AText);
}
void TOcrCommands::Fail(const QString& AText) { FMain.Dialogs().ShowMessage(&FMain, TMessageKind::mkError, AText); }

// --- The engine ------------------------------------------------------------------------------

bool TOcrCommands::InitLanguage(bool AQuiet) {
  // Called before recognitions as well as at loading, so it returns early when the engine already
  // has the wanted language. An empty language name doesn't count as loaded. A missing data folder
  // and a failed Initialize end the same way: false, with a message unless AQuiet is set.
  if (!FEngine) return false;
  const std::string lang = ToUtf8(FMain.GetTestData());
  if (FEngine->Language() == lang && !lang.empty()) return true;
  const std::string data = FindTessdataDir(TAppPaths().TessdataDir(), lang);
  if (data.empty() || !FEngine->Initialize(data, lang)) {
    if (!AQuiet) Fail(QString::fromLatin1(MsgTessData));
    return false;
  }
  return true;
}

void TOcrCommands::LoadOCREngine() {
  if (FLoadTried) return;
  // Set before the attempt, so a failed load is not repeated and its message appears once.
  FLoadTried = true;
  try {
    FEngine = std::make_unique<TTesseractOCR5>(OcrLibraryDir(TAppPaths().TesseractDir()));
    // The engine's notifications are posted to this object and run on its thread, so the handlers
    // below may touch widgets. Qt drops posted calls whose target object has been destroyed.
    FEngine->SetDispatcher([this](std::function<void()> ACall) {
      QMetaObject::invokeMethod(this, std::move(ACall), Qt::QueuedConnection);
    });
    FEngine->SetOnRecognizeBegin([this](TTesseractOCR5*) { OnRecognizeBegin(); });
    FEngine->SetOnRecognizeProgress([this](TTesseractOCR5*, int AProgress, bool& ACancel) {
      OnRecognizeProgress(AProgress, ACancel);
    });
    FEngine->SetOnRecognizeEnd([this](TTesseractOCR5*, bool ACanceled) { OnRecognizeEnd(ACanceled); });
    // A false answer is not an exception: the engine stays, and OCRPage tries the language again
    // at the next command.
    InitLanguage(false);
  } catch (const std::exception& e) {
    // Dropping the half-made engine makes the null checks in the commands hold.
    FEngine.reset();
    FMain.Menus.mnuOCR->menuAction()->setEnabled(false);
    Fail(QStringLiteral("OCR 엔진을 로딩하는데 실패했습니다.") + QLatin1Char('\r') + FromUtf8(e.what()));
  }
  FMain.UpdateControlStates();
}

void TOcrCommands::mnuOCREngClick(QAction* AItem) {
  TMainMenus& m = FMain.Menus;
  // The window stores the choice ("OCR"/"Lang"); the engine takes the new language.
  (void)m;
  (void)AItem;
  // The clicked item isn't needed, as InitLanguage reads the current choice from the main window.
  // During a recognition the engine is left alone; the next OCRPage calls InitLanguage, finds that
  // the names differ and loads the new language then.
  if (!FEngine) return;
  if (FEngine->Busy()) {
    Status(QStringLiteral("OCR 작업 중에는 언어를 바꿀 수 없습니다. 작업이 끝난 뒤 적용됩니다."));
    return;
  }
  InitLanguage(false);
}

// --- Page and document OCR ----------------------------------------------------------------

bool TOcrCommands::OCRPage(const TBitmap& ABitmap, int APpi) {
  // True means the bitmap was handed over, not that text is ready; that arrives in OnRecognizeEnd.
  // The image is set before its resolution and rectangle, since Tesseract applies both to the
  // current image.
  if (!FEngine || !InitLanguage(false)) return false;
  if (!FEngine->SetImage(ABitmap)) return false;
  // Kept for PlaceRecognisedPage, which gives the writer the size of the picture the recognised
  // layout refers to.
  FImageWidth = ABitmap.Width();
  FImageHeight = ABitmap.Height();
  FEngine->SetSourceResolution(APpi);
  FEngine->SetRectangle(0, 0, ABitmap.Width(), ABitmap.Height());
  QCoreApplication::processEvents();
  try {
    FEngine->SetPageSegMode(PSM_AUTO);
    FEngine->Recognize(true, false);
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
    return false;
  }
  return true;
}

void TOcrCommands::mnuOCRPageClick() {
  TPdfControl* view = FMain.PdfViewC;
  // Serves the menu command and each step of a document run, and recognises whichever page the
  // view shows. A caller that wants another page has to turn the view to it first.
  if (!FEngine || !FMain.DocumentOpen()) return;
  if (FEngine->Busy()) {
    Status(QStringLiteral("다른 OCR 작업이 진행 중입니다."));
    return;
  }
  Status(QStringLiteral("%1 페이지를 OCR 처리중입니다...").arg(view->PageNumber()));
  // Covers rendering and hand-over. The recognition that follows has its own cursor, tracked by
  // FWaitCursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int dpi = PageDpi;
  const TBitmap page = RenderPageForOcr(view->Frame(), PageDpi, dpi);
  // The user may turn the page or open another document before the result arrives. These two
  // values tell the end handler where the picture came from.
  FOcrPage = view->PageNumber();
  FOcrFile = FMain.FPDFName;
  const bool started = OCRPage(page, dpi);
  QApplication::restoreOverrideCursor();
  // Without a started recognition no end handler will come to carry the run on. Left set,
  // FDocumentOCR would make mnuOCRDocumentClick refuse every later run.
  if (!started && FMain.FDocumentOCR) EndDocumentRun(QStringLiteral("페이지를 OCR 엔진에 넘기지 못했습니다."));
}

void TOcrCommands::OnRecognizeBegin() { FMain.Memo1->clear(); }

void TOcrCommands::OnRecognizeProgress(int, bool&) {
  // Override cursors are stacked, so one per progress call would need as many restores. The flag
  // keeps it to one, which OnRecognizeEnd takes back. ACancel is left untouched.
  if (!FWaitCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FWaitCursor = true;
  }
}

void TOcrCommands::OnRecognizeEnd(bool ACanceled) {
  // The cursor is restored before any of the returns below, so a cancelled or empty result cannot
  // leave it waiting.
  if (FWaitCursor) {
    QApplication::restoreOverrideCursor();
    FWaitCursor = false;
  }
  const QString text = FromUtf8(FEngine->UTF8Text());
  if (ACanceled) {
    if (FMain.FDocumentOCR) EndDocumentRun(QStringLiteral("문서 OCR이 취소되었습니다."));
    else Status(QStringLiteral("OCR이 취소되었습니다."));
    return;
  }
  // In a document run a blank page is not dropped here: it goes on to PlaceRecognisedPage like the
  // others, and the run continues with the page after it.
  if (text.trimmed().isEmpty() && !FMain.FDocumentOCR) {
    FOCRSelecting = false;
    FSelectedRect = QRect();
    Status(QStringLiteral("OCR 결과 텍스트가 없습니다."));
    return;
  }
  FMain.Memo1->setPlainText(text);
  // A drawn area sends the text to the result window and leaves the target document alone. The
  // rectangle is cleared, so the next area has to be drawn anew.
  if (FOCRSelecting && FSelectedRect.left() > 0) {
    FOCRSelecting = false;
    FSelectedRect = QRect();
    FMain.PdfViewC->viewport()->update();
    FMain.frmResult->ShowOCRResult(text);
    FMain.frmResult->show();
    Status(QString());
    return;
  }
  // The document the page came from must still be the one shown.
  if (!FMain.DocumentOpen() || FMain.FPDFName != FOcrFile) {
    if (FMain.FDocumentOCR) EndDocumentRun(QStringLiteral("문서가 닫혀 OCR 결과를 놓을 수 없습니다."));
    else Status(QStringLiteral("문서가 닫혀 OCR 결과를 놓을 수 없습니다."));
    return;
  }
  // EnsureTargetDocument has already shown its own message, so all that remains is to end a
  // document run.
  if (!EnsureTargetDocument()) {
    if (FMain.FDocumentOCR) EndDocumentRun(QStringLiteral("문서 OCR을 마치지 못했습니다. (글꼴 파일 없음)"));
    return;
  }
  try {
    PlaceRecognisedPage();
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
    if (FMain.FDocumentOCR) EndDocumentRun(QStringLiteral("문서 OCR을 마치지 못했습니다."));
    return;
  }
  // In a document run the next page is started from here, and its result returns through the event
  // loop. The calls therefore don't nest deeper with the number of pages.
  if (FMain.FDocumentOCR) {
    NextPageOCR();
    return;
  }
  FMain.PageControl1->setCurrentWidget(FMain.TabPDFTgt);
  Status(QStringLiteral("%1 페이지 OCR 작업이 완료되었습니다.").arg(FMain.PdfViewC->PageNumber()));
}

bool TOcrCommands::EnsureTargetDocument() {
  TPdfControl* tgt = FMain.PdfControlTgt;
  // An open target is reused, so later pages join those already there. A new one is started with a
  // font file, which is checked first to give a clearer warning than a failed start.
  if (tgt->Active()) return true;
  const QString font = FMain.GetFontName();
  if (!QFileInfo(font).isFile()) {
    FMain.Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning, QStringLiteral("글꼴 파일을 찾을 수 없습니다."));
    return false;
  }
  std::string error;
  if (!tgt->StartNewDocument(ToUtf8(font), error)) {
    Fail(FromUtf8(error));
    return false;
  }
  return true;
}

void TOcrCommands::PlaceRecognisedPage() {
  TPdfControl* view = FMain.PdfViewC;
  TPdfControl* tgt = FMain.PdfControlTgt;
  // The layout analysis and the writer work from the view's page, so the view is brought back if
  // the user has turned it meanwhile. NextPageOCR relies on this too when it counts on from the
  // view's page number.
  if (view->PageNumber() != FOcrPage) view->SetPageNumber(FOcrPage);
  TYOLODetections regions;
  // Layout regions are optional: without the translation commands or a loaded model the writer
  // gets an empty list.
  if (auto* tc = FMain.findChild<TTranslationCommands*>(); tc && tc->YoloModel()) regions = tc->AnalyzeLayout(FOcrPage);
  float left = 0, bottom = 0, right = 0, top = 0;
  view->Frame().GetCropBox(left, bottom, right, top);
  TOcrPageWriter writer(view->Frame(), tgt->Frame());
  writer.SetImageSize(FImageWidth, FImageHeight);
  // The shift moves the crop box's lower left corner to the origin. A box that starts at (20, 30)
  // gives a shift of (-20, -30).
  writer.SetShift(-left, -bottom);
  writer.SetSearchable(FMain.ConfigIni()->Read(cfg::OcrKeepImage));
  writer.SetDetections(regions);
  writer.Write(FEngine->PageLayout());
  tgt->DocumentChanged();
  tgt->SetPageNumber(tgt->PageCount());
  FMain.CalcResultPdfSize();
  tgt->InvalidatePage();
}

void TOcrCommands::EndDocumentRun(const QString& AStatus) {
  // Ends a run early. Pages already placed stay in the target document, and clearing the flag lets
  // a new run start.
  FMain.FDocumentOCR = false;
  FMain.frmProgress->hide();
  Status(AStatus);
}

void TOcrCommands::mnuOCRDocumentClick() {
  TPdfControl* view = FMain.PdfViewC;
  if (!FEngine || !FMain.DocumentOpen()) return;
  if (FEngine->Busy() || FMain.FDocumentOCR) {
    Status(QStringLiteral("다른 OCR 작업이 진행 중입니다."));
    return;
  }
  const int count = view->PageCount();
  QString value = QStringLiteral("1-%1").arg(count);
  if (!FMain.Dialogs().InputQuery(&FMain, QStringLiteral("페이지 범위"),
                                  QStringLiteral("OCR할 페이지 범위를 입력하세요.(1 ~ %1)").arg(count), value))
    return;
  int first = 1, last = count;
  // With 10 pages, "0-20" becomes 1 to 10: ReadRange caps the 20 and the next line lifts the 0.
  // "15" is above the count and is turned down with a message. "7-3" becomes page 7 alone.
  ReadRange(value, count, view->PageNumber(), first, last);
  if (first < 1) first = 1;
  if (first > count) {
    Inform(QStringLiteral("페이지 범위가 문서에 없습니다. (1 ~ %1)").arg(count));
    return;
  }
  // A first page above the last: that page alone.
  if (last < first) last = first;
  FMain.FStop = false;
  FStartPage = first;
  FEndPage = last;
  FMain.FDocumentOCR = true;
  TfrmProgress* p = FMain.frmProgress;
  p->SetTitle(QStringLiteral("문서 OCR"));
  p->SetPageCount(last - first + 1);
  // A stop left over from an earlier run would end this one in NextPageOCR after its first page.
  p->SetStop(false);
  p->move(FMain.geometry().center() - p->rect().center());
  p->SetPageNumber(1);
  p->UpdateCaption(QStringLiteral("문서 - %1번째 페이지를 OCR 작업중입니다.").arg(first));
  p->show();
  // The view has to show the first page before the call below, which recognises the current one.
  view->SetPageNumber(first);
  mnuOCRPageClick();
}

void TOcrCommands::NextPageOCR() {
  TPdfControl* view = FMain.PdfViewC;
  TfrmProgress* p = FMain.frmProgress;
  // The stop flag is looked at between pages, after the finished page has been placed, so stopping
  // keeps that page.
  if (p->Stop()) {
    EndDocumentRun(QStringLiteral("문서 OCR이 취소되었습니다."));
    return;
  }
  if (view->PageNumber() < FEndPage) {
    view->SetPageNumber(view->PageNumber() + 1);
    // Progress counts within the range, not the document: in a run over pages 5 to 9, page 7 shows
    // as 7 - 5 + 1 = 3.
    p->SetPageNumber(view->PageNumber() - FStartPage + 1);
    p->UpdateCaption(QStringLiteral("문서 - %1 페이지를 OCR 작업중입니다.").arg(view->PageNumber()));
    p->show();
    mnuOCRPageClick();
    return;
  }
  p->hide();
  // "report.pdf" is offered as "report_ocr.pdf". completeBaseName cuts off just the last suffix,
  // so "a.b.pdf" becomes "a.b_ocr.pdf".
  const QString proposed = QFileInfo(FMain.FPDFName).completeBaseName() + QStringLiteral("_ocr.pdf");
  const QString file = FMain.Dialogs().SaveFileName(&FMain, QStringLiteral("OCR PDF를 파일로 저장"), proposed,
                                                    QStringLiteral("PDF file (*.pdf)"));
  // Cleared ahead of the returns below, so the run is over whether the file is saved, declined or
  // fails. The flag is still set while the dialog is open, which keeps a second run from starting
  // under it.
  FMain.FDocumentOCR = false;
  if (file.isEmpty()) {
    Status(QStringLiteral("문서 OCR 작업이 완료되었습니다. (저장하지 않음)"));
    return;
  }
  // The suffix is added before the check against the input, so the check sees the name that is
  // really written.
  const QString path = QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".pdf") : file;
  try {
    // The recognised copy never replaces the scan the view still reads.
    CheckNotTheInput(ToUtf8(FMain.FPDFName), ToUtf8(path));
    FMain.PdfControlTgt->Document().SaveToFile(ToUtf8(path), TPdfDocumentSaveOption::dsoRemoveSecurity, -1);
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
    return;
  }
  Status(QStringLiteral("문서 OCR 작업이 완료되었습니다."));
  if (OpenFileHandler)
    OpenFileHandler(path);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// --- Selection OCR --------------------------------------------------------------------------

bool TOcrCommands::PageHasNoText() const {
  // An area can be drawn on a page without characters, such as a scan. On a page with text the
  // mouse handler below ignores the press.
  return FMain.DocumentOpen() && FMain.PdfViewC->Frame().GetCharacterCount() == 0;
}

void TOcrCommands::PdfViewMouseDown(QMouseEvent* AEvent) {
  if (!PageHasNoText() || AEvent->type() == QEvent::MouseButtonDblClick || AEvent->button() != Qt::LeftButton) return;
  if (FOCRSelecting) {
    FSelectedRect = QRect();
    FMain.PdfViewC->viewport()->update();
  }
  // The rectangle starts with zero width and height, so a click without a drag is later refused as
  // too small.
  FOCRSelecting = true;
  const QPoint pt = AEvent->position().toPoint();
  // Left 0 means "none": a press at the very left edge still counts.
  FSelectedRect = QRect(QPoint(std::max(1, pt.x()), pt.y()), QSize(0, 0));
}

void TOcrCommands::PdfViewMouseMove(QMouseEvent* AEvent) {
  if (!FOCRSelecting || !(AEvent->buttons() & Qt::LeftButton) || FSelectedRect.left() == 0) return;
  const QPoint pt = AEvent->position().toPoint();
  // Only the right and bottom edges follow the mouse; left and top keep the pressed point. After a
  // drag to the left or upwards the rectangle is inverted, so its readers call normalized().
  FSelectedRect.setRight(pt.x());
  FSelectedRect.setBottom(pt.y());
  FMain.PdfViewC->viewport()->update();
}

void TOcrCommands::PaintSelection(QPainter& APainter) {
  if (!FOCRSelecting || FSelectedRect.left() == 0) return;
  QColor c = FMain.PdfViewC->palette().color(QPalette::Highlight);
  c.setAlpha(80);
  APainter.fillRect(FSelectedRect.normalized(), c);
}

void TOcrCommands::mnuOCRSelectClick() {
  if (!FEngine || !FMain.DocumentOpen()) return;
  // A default QRect has left 0, which is the mark for "nothing drawn".
  if (FSelectedRect.left() == 0) {
    Inform(QStringLiteral("영역을 선택하지 않았습니다.\r\n마우스로 먼저 영역을 선택해 주세요!"));
    return;
  }
  const QRect r = FSelectedRect.normalized();
  // Both sides need at least 10 pixels.
  if (r.width() <= 9 || r.height() <= 9) return;
  if (FEngine->Busy()) {
    Status(QStringLiteral("다른 OCR 작업이 진행 중입니다."));
    return;
  }
  Status(QStringLiteral("선택영역을 OCR 처리중입니다..."));
  // The area rendered from the page itself (not grabbed from the screen), at the
  // resolution of page OCR.
  TPdfPageFrame& frame = FMain.PdfViewC->Frame();
  // QRect::right() is the last pixel inside: left 100 and width 50 give 149, while the edge lies
  // at 150. Hence the added 1, and the same for the bottom.
  const TPdfRect pageRect = frame.DeviceToPage(TPdfDeviceRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  // Page coordinates grow upwards, so the top is the larger y. Taking minimum and maximum puts the
  // edges in order whichever way the conversion returns the corners.
  const TPdfRect area{std::min(pageRect.Left, pageRect.Right), std::max(pageRect.Top, pageRect.Bottom),
                      std::max(pageRect.Left, pageRect.Right), std::min(pageRect.Top, pageRect.Bottom)};
  int dpi = PageDpi;
  // Points are 1/72 inch, so the longer side in pixels is points * dpi / 72. With a limit of
  // 10,000 pixels, a side of 3600 points would need 15,000 at 300 dpi, and the resolution falls to
  // 10,000 * 72 / 3600 = 200.
  const double side = std::max(area.Right - area.Left, area.Top - area.Bottom) * dpi / 72.0;
  if (side > MaxOcrImageSide) dpi = static_cast<int>(MaxOcrImageSide * 72.0 / std::max(area.Right - area.Left, area.Top - area.Bottom));
  const TBitmap part = frame.RenderPageRegion(area, dpi, TPdfRegionRenderOptions{});
  FOcrPage = FMain.PdfViewC->PageNumber();
  FOcrFile = FMain.FPDFName;
  if (!OCRPage(part, dpi)) Status(QStringLiteral("선택 영역을 OCR 엔진에 넘기지 못했습니다."));
}

// --- Image and screen OCR -------------------------------------------------------------------

void TOcrCommands::mnuOCRImageClick() {
  if (!FEngine) return;
  const QString file = FMain.Dialogs().OpenFileName(&FMain, QStringLiteral("이미지 OCR"), QString(),
                                                    QStringLiteral("이미지 파일 (*.bmp *.png *.jpg *.jpeg *.tif)"));
  if (file.isEmpty()) return;
  // Asked after the file dialog, because a recognition may still be running or may have begun
  // while it was open.
  if (FEngine->Busy()) {
    Status(QStringLiteral("다른 OCR 작업이 진행 중입니다."));
    return;
  }
  if (!InitLanguage(false)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // From here the wait cursor is set, so the early return has to restore it, as the normal end
  // does.
  if (!FEngine->SetImage(ToUtf8(file))) {
    QApplication::restoreOverrideCursor();
    Inform(QStringLiteral("이미지를 읽을 수 없습니다.\r\n") + file);
    return;
  }
  QString text;
  try {
    FEngine->SetPageSegMode(PSM_AUTO);
    // The helper thread gets a plain pointer; FEngine remains the owner and has to outlive the
    // call.
    TTesseractOCR5* engine = FEngine.get();
    text = FromUtf8(RunOffGuiThread([engine] { return engine->RecognizeAsText(true); }));
    FMain.Memo1->setPlainText(text);
    FMain.PageControl1->setCurrentWidget(FMain.TabText);
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
  }
  QApplication::restoreOverrideCursor();
  if (text.trimmed().isEmpty()) Status(QStringLiteral("OCR 결과 텍스트가 없습니다."));
}

void TOcrCommands::mnuOCRScreenClick() {
  if (!FEngine) return;
  // The main window is hidden so that it isn't in the picture. The delay of 128 ms gives the
  // desktop time to repaint what was behind it. The timer is tied to this object and doesn't fire
  // once it is gone.
  FMain.hide();
  QTimer::singleShot(128, this, [this] {
    QImage screen;
    if (GrabScreen) {
      screen = GrabScreen();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
      screen = s->grabWindow(0).toImage();
    }
    // Shown again before the result is checked, so a failed capture doesn't leave the program
    // invisible.
    FMain.show();
    if (screen.isNull()) {
      Inform(QStringLiteral("화면을 캡처할 수 없습니다."));
      return;
    }
    // The capture window gets its picture before it is shown. The chosen part comes back through
    // SelectionFinished.
    frmCaptureWindow->StartCapure(TSelectionMode::smOCR, screen, FMain.Menus.mnuOCRScreen);
    frmCaptureWindow->showFullScreen();
    frmCaptureWindow->activateWindow();
  });
}

// SelectedImage is null when nothing is chosen, which OCRScreen answers with a message.
void TOcrCommands::FinishSelectionROI(QObject*) { OCRScreen(frmCaptureWindow->SelectedImage()); }

void TOcrCommands::OCRScreen(const QImage& APart) {
  if (!FEngine) return;
  if (APart.isNull() || APart.width() <= 0 || APart.height() <= 0) {
    Inform(QStringLiteral("선택 영역 오류"));
    return;
  }
  // Screen parts over the limit are refused, whereas a page area is rendered at a lower resolution
  // instead.
  if (APart.width() > MaxOcrImageSide || APart.height() > MaxOcrImageSide) {
    Inform(QStringLiteral("선택 영역이 너무 큽니다. (최대 10,000 x 10,000 픽셀)"));
    return;
  }
  if (FEngine->Busy()) {
    Status(QStringLiteral("다른 OCR 작업이 진행 중입니다."));
    return;
  }
  InitLanguage(true);
  QString text;
  if (FEngine->SetImage(ToBitmap(APart))) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      // The rectangle is in pixels of the image just set and covers all of it.
      FEngine->SetRectangle(0, 0, APart.width(), APart.height());
      FEngine->SetPageSegMode(PSM_AUTO);
      TTesseractOCR5* engine = FEngine.get();
      text = FromUtf8(RunOffGuiThread([engine] { return engine->RecognizeAsText(true); }));
    } catch (const std::exception& e) {
      Fail(FromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
  }
  QGuiApplication::clipboard()->setText(text);
  frmOCRText->AddText(text);
  frmOCRText->show();
  if (text.trimmed().isEmpty()) Status(QStringLiteral("OCR 결과 텍스트가 없습니다."));
}

}  // namespace pdft
