// TTranslationCommands: the commands around one page (see the header); the document
// commands are in DocumentTranslation.cpp.

#include "app/translate/TranslationCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QScrollArea>
#include <QStyle>
#include <QTextCursor>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTimer>
#include <cmath>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/ProgressWindow.h"
#include "app/QtText.h"
#include "app/ResultWindow.h"
#include "app/ZoomLayout.h"
#include "app/translate/CommandLock.h"
#include "app/translate/FailureReport.h"
#include "app/translate/HoverLookup.h"
#include "app/translate/OffThread.h"
#include "app/translate/ReadingOrder.h"
#include "core/engines/SentenceParser.h"
#include "core/layout/DocLayout.h"
#include "core/layout/OnnxModel.h"
#include "core/layout/OnnxRuntime.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfPageSharing.h"
#include "core/pipeline/LayoutModelPage.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EffectiveLayout.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"
#include "core/ocr/OcrSetup.h"
#include "core/pipeline/PageCreator.h"
#include "core/settings/PageSettings.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

namespace {

const char* const LayoutModelFileName = "doclayout_yolo.onnx";

// A memo line may hold several lines of the block: CR LF and lone CR become line feeds.
QString MemoLines(QString AText) {
  // The pairs go first; replacing lone CRs before them would turn each CR LF into two line feeds
  // and add an empty line.
  AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return AText;
}

QString Trimmed(const QString& AText) {
  // Blanks and line breaks (every character up to the blank) off both ends.
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 0x20) ++b;
  while (e > b && AText[e - 1].unicode() <= 0x20) --e;
  // For a text of blanks only, b has reached e and the result is empty; callers use that as their
  // test for "nothing to show".
  return AText.mid(b, e - b);
}

}  // namespace

// Sets the default handlers, then wires the signals. FMain must already have its menus, buttons
// and PDF views, because ConnectCommands dereferences them at once.
TTranslationCommands::TTranslationCommands(TfrmMain& AMain) : QObject(&AMain), FMain(AMain) {
  setObjectName(QStringLiteral("TranslationCommands"));
  OpenFileHandler = [](const QString& AFile) { QDesktopServices::openUrl(QUrl::fromLocalFile(AFile)); };
  OpenUrlHandler = [](const QUrl& AUrl) { QDesktopServices::openUrl(AUrl); };
  CaptionedMessage = [this](TMessageKind AKind, const QString& ACaption, const QString& AText) {
    // The window's own dialogs take no caption; the real boxes show it.
    if (!dynamic_cast<TQtUserDialogs*>(&Dialogs())) {
      Dialogs().ShowMessage(&FMain, AKind, AText);
    } else if (AKind == TMessageKind::mkError) {
      QMessageBox::critical(&FMain, ACaption, AText);
    } else {
      QMessageBox::warning(&FMain, ACaption, AText);
    }
  };
  ConnectCommands();
}

TTranslationCommands::~TTranslationCommands() {
  // The override cursor belongs to the application, not to this object, so a hand still set here
  // would outlive it.
  if (FHandCursor) QApplication::restoreOverrideCursor();
  // The session before the runtime it was made with.
  FYoloModel.reset();
  FRuntime.reset();
}

// Ties menu items and tool buttons to the same slots, so both ways into a command pass the same
// checks. It is meant to run once, from the constructor: a second run would connect every slot
// again and start each command twice.
void TTranslationCommands::ConnectCommands() {
  TMainMenus& m = FMain.Menus;
  connect(m.mnuTranslatePage, &QAction::triggered, this, &TTranslationCommands::mnuTranslatePageClick);
  connect(FMain.SpeedButtonTranslate, &QToolButton::clicked, this, &TTranslationCommands::mnuTranslatePageClick);
  connect(m.mnuTranslateSelText, &QAction::triggered, this, &TTranslationCommands::mnuTranslateSelTextClick);
  connect(FMain.SpeedButtonTranslateSelected, &QToolButton::clicked, this,
          &TTranslationCommands::mnuTranslateSelTextClick);
  connect(m.mnuTranslateDocument, &QAction::triggered, this, &TTranslationCommands::mnuTranslateDocumentClick);
  connect(FMain.SpeedButtonTranslatePDF, &QToolButton::clicked, this,
          &TTranslationCommands::mnuTranslateDocumentClick);
  connect(m.mnuTextOnly, &QAction::triggered, this, &TTranslationCommands::mnuTextOnlyClick);
  connect(m.mnuSavePDF, &QAction::triggered, this, &TTranslationCommands::mnuSavePDFClick);
  connect(m.mnuWordDictionary, &QAction::triggered, this, &TTranslationCommands::mnuWordDictionaryClick);
  // The dictionary item is hidden, and a hidden item's shortcut does not fire: Ctrl+W is
  // the window's own for as long as the item stays hidden.
  auto* dictionaryKey = new QShortcut(m.mnuWordDictionary->shortcut(), &FMain);
  dictionaryKey->setEnabled(!m.mnuWordDictionary->isVisible());
  connect(m.mnuWordDictionary, &QAction::changed, dictionaryKey,
          [dictionaryKey, a = m.mnuWordDictionary] { dictionaryKey->setEnabled(!a->isVisible()); });
  // (A hidden item also counts as disabled, so the command's own checks decide.)
  connect(dictionaryKey, &QShortcut::activated, this, [this] {
    if (!FBusy) mnuWordDictionaryClick();
  });
  connect(m.MenuItem2, &QAction::triggered, this, &TTranslationCommands::MenuItem2Click);
  connect(m.mnuPageLayout, &QAction::triggered, this, &TTranslationCommands::mnuPageLayoutClick);
  connect(m.mnuViewSourceText, &QAction::triggered, this, &TTranslationCommands::mnuViewSourceTextClick);

  connect(FMain.PdfViewC, &TPdfControl::MouseDown, this, &TTranslationCommands::PdfViewMouseDown);
  connect(FMain.PdfViewC, &TPdfControl::MouseMoved, this, &TTranslationCommands::PdfViewMouseMove);
  connect(FMain.PdfControlTgt, &TPdfControl::MouseMoved, this, &TTranslationCommands::PdfViewKRMouseMove);
  connect(FMain.PdfViewC, &TPdfControl::Painted, this, &TTranslationCommands::PaintSource);
  connect(FMain.PdfControlTgt, &TPdfControl::Painted, this, &TTranslationCommands::PaintTarget);
  connect(FMain.PdfControlSrc, &TPdfControl::Painted, this, &TTranslationCommands::PaintSourceView);
  // A page change empties FRects (the window does that) and so ends the page's state.
  connect(FMain.PdfViewC, &TPdfControl::PageChanged, this, [this] {
    // Only the flags change here; the menu items take them over at the next RestoreCommandStates.
    FSaveEnabled = false;
    FTextOnlyEnabled = false;
    ClearHover();
    // A job that moves the source view itself (the document translation) decides what
    // the translated view shows meanwhile.
    if (!CommandLockActive(FMain)) FollowSourcePage();
  });
  // Without tracking, Qt sends mouse moves only while a button is held, and the hover displays
  // need them all the time. The viewport is the widget that receives the mouse in a scroll area,
  // so it needs the setting too.
  FMain.PdfControlTgt->setMouseTracking(true);
  FMain.PdfControlTgt->viewport()->setMouseTracking(true);
  FMain.PdfViewC->setMouseTracking(true);
  FMain.PdfViewC->viewport()->setMouseTracking(true);
  // Leaving the viewport produces no mouse move, so eventFilter watches for the Leave event to
  // take the hover state away.
  FMain.PdfViewC->viewport()->installEventFilter(this);
}

IUserDialogs& TTranslationCommands::Dialogs() { return FMain.Dialogs(); }
void TTranslationCommands::Inform(const QString& AText) {
  Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation, AText);
}
void TTranslationCommands::Warn(const QString& AText) { Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning, AText); }
void TTranslationCommands::Fail(const QString& AText) { Dialogs().ShowMessage(&FMain, TMessageKind::mkError, AText); }

// Finds the progress window in three steps: the one the main window points to, then a direct child
// of that type, and last one made here on first use. The created window has FMain as its parent,
// which deletes it, so callers must not.
TfrmProgress* TTranslationCommands::Progress() {
  if (FMain.frmProgress) return FMain.frmProgress;
  if (auto* p = FMain.findChild<TfrmProgress*>(QString(), Qt::FindDirectChildrenOnly)) return p;
  if (!FOwnProgress) FOwnProgress = new TfrmProgress(&FMain);
  return FOwnProgress;
}

// Writes the two flags into the menu. The commands call it after their TCommandLock block has
// ended, so that the flags decide the final state of both items.
void TTranslationCommands::RestoreCommandStates() {
  FMain.Menus.mnuSavePDF->setEnabled(FSaveEnabled);
  FMain.Menus.mnuTextOnly->setEnabled(FTextOnlyEnabled);
}

// --- The current page ----------------------------------------------------------------------

void TTranslationCommands::mnuTranslatePageClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  // Override cursors are a stack and restoring takes off the topmost one. The hand is removed
  // before the command goes on, so that a later SetHandCursor(false) cannot take off another
  // cursor placed above it.
  SetHandCursor(false);
  // A page without text is translatable when it can be recognised first.
  if (FMain.PdfViewC->GetCharacterCount() == 0 &&
      !(FMain.OcrAvailable && FMain.OcrAvailable() && LooksScanned(FMain.PdfViewC->Frame(), true))) {
    // With OCR at hand the page has no picture to offer it either.
    ReportNoText(QStringLiteral("현재 페이지에는 번역할 텍스트가 없습니다."),
                 FMain.OcrAvailable && FMain.OcrAvailable() ? nullptr : FMain.Menus.mnuOCRPage);
    return;
  }
  // The page is translated at 100 %.
  int remembered = -1;
  // Both entries count as 100 % already, and then `remembered` stays -1 and the zoom is left alone
  // at the end. Any other entry is put back after TranslatePageToPDF, also when that returned
  // early without a translated page.
  const int entry = FMain.ZoomEntry();
  if (entry != zi100Percent && entry != ziActualSize) {
    remembered = entry;
    FMain.SelectZoomEntry(zi100Percent);
    FMain.DoZoom();
  }
  TranslatePageToPDF();
  if (remembered >= 0) {
    FMain.SelectZoomEntry(remembered);
    FMain.DoZoom();
  }
}

// Makes sure the translated view has a document to append to. With AAlwaysNew false an open one is
// kept, so pages translated one by one collect in it; with true a new one is always started. On
// false a message has already been shown, and the caller only has to stop.
bool TTranslationCommands::EnsureTargetDocument(bool AAlwaysNew) {
  TPdfControl* tgt = FMain.PdfControlTgt;
  if (!AAlwaysNew && tgt->Active()) return true;
  const QString font = FMain.GetFontName();
  if (!QFileInfo(font).isFile()) {
    Warn(QStringLiteral("글꼴 파일을 찾을 수 없습니다."));
    return false;
  }
  // Entry i of this list describes page i + 1 of the translated document, so a new document must
  // begin with an empty list. Old entries would send FollowSourcePage to wrong pages.
  FTranslatedPages.clear();
  SetTargetNote({});
  std::string error;
  if (!tgt->StartNewDocument(ToUtf8(font), error)) {
    Fail(FromUtf8(error));
    return false;
  }
  return true;
}

// Collects on the GUI thread what one page job needs: settings, the page as bytes of its own and
// the view's geometry. The worker then has no reason to touch the view. It may throw; RunPageJob
// turns that into a failed result.
TPageJobInput TTranslationCommands::PageJob() {
  TPageJobInput job;
  // Settings come before the page and its geometry, because loading the layout model inside
  // PageJobSettings runs an event loop. Page and geometry are then read together, with no event
  // handled between them.
  job.Settings = PageJobSettings();
  TPdfControl* view = FMain.PdfViewC;
  job.SourcePage = ExtractPage(view->Document(), view->PageIndex());
  job.Geometry = ViewGeometry();
  return job;
}

TFrameGeometry TTranslationCommands::ViewGeometry() {
  TPdfControl* view = FMain.PdfViewC;
  // The scroll bar width is taken from the view's own style, since it differs between platforms
  // and themes.
  return CaptureGeometry(view->Frame(), view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
}

TPageJobSettings TTranslationCommands::PageJobSettings() {
  // Must come before the model pointer is read below: this call can create the model or replace
  // it, and a pointer taken earlier would be null or dangling.
  EnsureYOLOModel();
  TPageJobSettings s;
  const TIniFile& ini = *FMain.ConfigIni();
  s.Option.EngineInfo = FMain.GetEngineInfo();
  s.Option.LanguagePair = FMain.SelectedLanguage();
  s.Option.Endpoints = ReadEngineEndpoints(ini);
  s.FontFile = ToUtf8(FMain.GetFontName());
  s.LanguageScale = FMain.LanguageScale();
  s.ShiftX = FMain.ShiftX;
  s.ShiftY = FMain.ShiftY;
  // A borrowed pointer; FYoloModel keeps ownership and has to outlive the job. EnsureYOLOModel
  // helps by not replacing a loaded model for a new thread count while FBusy is set.
  s.YoloModel = FYoloModel.get();
  const TPageTranslationSettings page = ReadPageTranslationSettings(ini);
  s.LayoutMethod = EffectiveLayoutMethod(ini).Method;
  s.PDFFontSize = page.PDFFontSize;
  s.Figure = page.Figure;
  s.Table = page.Table;
  s.NoFormImage = page.NoFormImage;
  // Without available OCR the field keeps its default value.
  if (FMain.OcrAvailable && FMain.OcrAvailable()) s.Ocr = ReadOcrSetup(ini, TAppPaths());
  return s;
}

// Runs one page job and waits for it with the event loop running. An exception while the job is
// put together comes back as a result with Failed set and its message, so the caller handles it
// like a failure of the job itself. ACancel may be left out when the run cannot be cancelled.
TPageJobResult TTranslationCommands::RunPageJob(std::shared_ptr<std::atomic<bool>> ACancel) {
  TPageJobResult result;
  TPageJobInput job;
  try {
    job = PageJob();
    job.Cancel = std::move(ACancel);
  } catch (const std::exception& e) {
    result.Failed = true;
    result.Message = e.what();
    return result;
  }
  // Events are still handled during the wait, so a click could start a second command; the
  // commands check this flag first and return. The job is moved into the worker's function, which
  // then owns the page bytes.
  FBusy = true;
  result = RunOffGuiThread([job = std::move(job)] { return ComposePage(job); });
  FBusy = false;
  return result;
}

void TTranslationCommands::AppendResult(const TPageJobResult& AResult) {
  try {
    // The page number is read from the view now, so the view must still show the page that was
    // translated.
    AppendPage(AResult, FMain.PdfViewC->PageNumber());
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
  }
}

// Adds one composed page to the translated document and records where it came from. It returns
// false, with nothing recorded, when the result has no page, no document is open or the append is
// refused. The document run passes its shared appender and its own page number; the single page
// passes no appender.
bool TTranslationCommands::AppendPage(const TPageJobResult& AResult, int ASourcePage,
                                      TSharedPageAppender* AAppender) {
  TPdfControl* tgt = FMain.PdfControlTgt;
  if (AResult.Page.empty() || !tgt->Active()) return false;
  if (!(AAppender ? AAppender->Append(AResult.Page) : AppendComposedPage(tgt->Document(), AResult.Page))) return false;
  FUnsaved = true;
  // One entry for each page appended, and only after the append succeeded: this keeps entry i and
  // page i + 1 together, which TranslatedPageOf and FollowSourcePage rely on.
  FTranslatedPages.push_back({ASourcePage, AResult.Rects});
  SortByReadingOrder(FTranslatedPages.back().Rects);
  // The view is told about the changed document first; only then is it sent to the last page,
  // which is the one just added.
  tgt->DocumentChanged();
  tgt->SetPageNumber(tgt->PageCount());
  SetTargetNote({});
  return true;
}

void TTranslationCommands::TranslatePageToPDF() {
  TPdfControl* view = FMain.PdfViewC;
  // The same test as in mnuTranslatePageClick, but silent: the message about a page without text
  // has been given there.
  if (FBusy || (view->GetCharacterCount() == 0 &&
                !(FMain.OcrAvailable && FMain.OcrAvailable() && LooksScanned(view->Frame(), true))))
    return;
  TWaitCursor wait;
  if (!EnsureTargetDocument(false)) return;
  if (FMain.PdfControlSrc->isVisible()) FMain.PdfControlSrc->SetPageNumber(view->PageNumber());
  FMain.CalcResultPdfSize();

  TPageJobResult result;
  {
    // The lock covers the job only. It is released before the boxes below open and before the menu
    // states are restored.
    TCommandLock lock(FMain, TranslatingPageText(view->PageNumber()));
    result = RunPageJob();
  }
  RestoreCommandStates();
  // The two early exits leave FRects, the text tab and the save state as they were, so a failed
  // attempt does not take away the result of an earlier page.
  if (result.Failed) {
    Fail(FromUtf8(result.Message));
    return;
  }
  if (!result.Success && !result.Message.empty()) {
    Warn(FromUtf8(result.Message));
    return;
  }
  // AppendResult copies the blocks into FTranslatedPages, so it has to run before the next line
  // moves them out of `result`.
  AppendResult(result);
  FMain.FRects = std::move(result.Rects);
  // Sorted like the copy in FTranslatedPages, so that the text tab lists the same order now and
  // after coming back to this page.
  SortByReadingOrder(FMain.FRects);
  FillTextTab();
  if (FMain.plLLM->isVisible()) FMain.plLLM->hide();
  ShowTargetPage();
  FSaveEnabled = true;
  FTextOnlyEnabled = true;
  RestoreCommandStates();
  // Blocks that kept their source text because the engine failed: one box with the
  // engine's message, and the count in the status bar.
  QLabel* status = FMain.StatusPanels[4];
  if (result.Report.BlocksKeptSource > 0) {
    FFailureStatus = PageFailureStatus(result.Report);
    status->setText(FFailureStatus);
    Fail(PageFailureMessage(result.Report));
  } else if (!FFailureStatus.isEmpty() && status->text() == FFailureStatus) {
    status->clear();
    FFailureStatus.clear();
  }
}

void TTranslationCommands::FillTextTab() { FillTextTab(FMain.FRects); }

// Writes each block as a pair, source above translation, with an empty line after it from the
// added line feed. A block whose source is blank is left out together with its translation.
void TTranslationCommands::FillTextTab(const TArrayPdfRect& ARects) {
  QPlainTextEdit* memo = FMain.Memo1;
  memo->clear();
  for (const TTextRect& r : ARects) {
    const QString source = Trimmed(FromUtf8(r.Text));
    if (source.isEmpty()) continue;
    memo->appendPlainText(MemoLines(source));
    memo->appendPlainText(MemoLines(FromUtf8(r.TargetText)) + QLatin1Char('\n'));
  }
  // The pairs are read from the first one.
  memo->moveCursor(QTextCursor::Start);
  memo->ensureCursorVisible();
}

void TTranslationCommands::ShowTargetPage() {
  // Selecting the tab that is already current changes nothing and would cause no repaint, so that
  // case asks for one itself.
  if (FMain.PageControl1->currentWidget() != FMain.TabPDFTgt)
    FMain.PageControl1->setCurrentWidget(FMain.TabPDFTgt);
  else
    FMain.PdfControlTgt->InvalidatePage();
}

// Lists only the translations of the current page, cut into sentences. Blocks with a blank
// translation are skipped, and the length limit is set before Parse, which makes the lines.
void TTranslationCommands::mnuTextOnlyClick() {
  if (FMain.FRects.empty()) return;
  QPlainTextEdit* memo = FMain.Memo1;
  memo->clear();
  for (const TTextRect& r : FMain.FRects) {
    if (Trimmed(FromUtf8(r.TargetText)).isEmpty()) continue;
    TSentenceParser parser(TrimText(r.TargetText));
    parser.SetMaxLen(128);
    parser.Parse();
    for (const std::string& line : parser.Lines()) memo->appendPlainText(FromUtf8(line));
  }
  // The tab is chosen by its position, so a change in the order of the tabs must be followed here.
  FMain.PageControl1->setCurrentIndex(2);
  memo->setFocus();
}

void TTranslationCommands::mnuSavePDFClick() {
  TPdfControl* tgt = FMain.PdfControlTgt;
  if (!tgt->Active()) {
    Inform(QStringLiteral("활성화된 번역 페이지가 없습니다."));
    return;
  }
  SaveTranslation(TranslatedPdfName(FMain.FPDFName, FMain.TargetLangCode()));
}

// Asks for a name and layout, then writes the file. An empty return covers cancelling, a refused
// target and a failed write alike; ConfirmCloseTranslation and the document run depend on this to
// know whether a file was saved.
QString TTranslationCommands::SaveTranslation(const QString& AProposedName) {
  TDualLayout layout = TDualLayout::dlTranslationOnly;
  const QString path = AskSavePath(AProposedName, layout);
  if (path.isEmpty()) return {};
  // The translation never replaces the document it was made from (the view still reads it).
  if (!FMain.FPDFName.isEmpty() && SameFile(ToUtf8(path), ToUtf8(FMain.FPDFName))) {
    Fail(QStringLiteral("번역 PDF를 원본 파일에 저장할 수 없습니다. 다른 이름을 지정하세요: %1").arg(path));
    return {};
  }
  TPdfDocument& source = FMain.PdfViewC->Document();
  // Only the two layouts that contain the source pages need the source open; the translation alone
  // can be saved without it.
  if (layout != TDualLayout::dlTranslationOnly && !source.Active()) {
    Fail(QStringLiteral("원문 문서가 열려 있지 않아 원문과 함께 저장할 수 없습니다."));
    return {};
  }
  try {
    // The source's outline, links, information and page labels go with the translation.
    std::vector<int> sourcePages;
    // Page numbers here count from 1 and the list from 0: source pages 3, 4, 5 become 2, 3, 4. The
    // order is that of the translated document's pages.
    for (const TTranslatedPage& p : FTranslatedPages) sourcePages.push_back(p.SourcePage - 1);
    if (source.Active())
      SaveTranslatedDocument(source, FMain.PdfControlTgt->Document(), sourcePages, layout, ToUtf8(path));
    else
      FMain.PdfControlTgt->Document().SaveToFile(ToUtf8(path), TPdfDocumentSaveOption::dsoRemoveSecurity);
  } catch (const std::exception& e) {
    Fail(FromUtf8(e.what()));
    return {};
  }
  // Reached only after a write that did not throw; after a failure the translation still counts as
  // unsaved, and closing asks again.
  FUnsaved = false;
  return path;
}

bool TTranslationCommands::TranslationUnsaved() const {
  return FUnsaved && FMain.PdfControlTgt->Active() && FMain.PdfControlTgt->PageCount() > 0;
}

// True means that closing may go on. It is refused without a question while a command runs. After
// "yes" the saving itself must succeed: cancelling the file dialog or a failed write gives false,
// so the translation stays open.
bool TTranslationCommands::ConfirmCloseTranslation() {
  if (FBusy) return false;
  if (!TranslationUnsaved()) return true;
  switch (Dialogs().AskYesNoCancel(&FMain, QStringLiteral("번역한 PDF를 저장하지 않았습니다.\r\n저장하시겠습니까?"))) {
    case TAnswer::Yes:
      return !SaveTranslation(TranslatedPdfName(FMain.FPDFName, FMain.TargetLangCode())).isEmpty();
    case TAnswer::No:
      return true;
    default:
      return false;
  }
}

// Resets everything that belongs to the closed document. It drops an unsaved translation without
// asking, so ConfirmCloseTranslation has to come before it. The menu states are restored last,
// when both flags are already false.
void TTranslationCommands::DocumentClosed() {
  ClearHover();
  FTranslatedPages.clear();
  SetTargetNote({});
  FUnsaved = false;
  FSaveEnabled = false;
  FTextOnlyEnabled = false;
  FMain.PdfControlTgt->Close();
  FMain.PdfControlSrc->Close();
  FMain.FRects.clear();
  FMain.Memo1->clear();
  RestoreCommandStates();
}

QString TTranslationCommands::AskSavePath(const QString& AProposedName, TDualLayout& ALayout) {
  // The dialog starts in the folder chosen last time.
  const QString proposed = FLastSaveFolder.isEmpty() ? AProposedName : QDir(FLastSaveFolder).filePath(AProposedName);
  // The file types are the formats, in the order of TDualLayout.
  const QStringList formats{QStringLiteral("PDF file (*.pdf)"),
                            QStringLiteral("원문과 번역을 번갈아 (*.pdf)"),
                            QStringLiteral("원문과 번역을 나란히 (*.pdf)")};
  // Index into `formats`: 0 is the translation alone, 1 alternating pages and 2 side by side. A
  // new format needs an entry in the list and a case in the mapping below; an index without a case
  // falls back to the translation alone.
  int chosen = 0;
  const QString file =
      Dialogs().SaveFileNameWithChoice(&FMain, QStringLiteral("번역 PDF를 파일로 저장"), proposed, formats, chosen);
  ALayout = chosen == 1 ? TDualLayout::dlAlternate : chosen == 2 ? TDualLayout::dlSideBySide : TDualLayout::dlTranslationOnly;
  if (file.isEmpty()) return {};
  FLastSaveFolder = QFileInfo(file).absolutePath();
  // "report" becomes "report.pdf", but a name that already has a suffix is kept, so "report.v2"
  // stays as it is. The check against the source file in SaveTranslation sees the completed name.
  return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".pdf") : file;
}

// --- The selection -------------------------------------------------------------------------

QString TTranslationCommands::TranslateText(const QString& AText, QString& AErrorMessage) {
  TTranslator translator;
  const TEngineInfo info = FMain.GetEngineInfo();
  translator.SetTranslationEngine(info.Engine);
  const TLanguagePair pair = FMain.SelectedLanguage();
  // With equal languages the text comes back unchanged, no engine is called and AErrorMessage is
  // left alone.
  if (pair.Source == pair.Target) return AText;
  translator.SetSourceLang(pair.Source);
  translator.SetTargetLang(pair.Target);
  // Empty settings are not passed on, so the translator keeps what it has for them.
  if (!info.Server.empty()) translator.SetServer(info.Server);
  if (!info.APIKey.empty()) translator.SetAPIKey(info.APIKey);
  if (!info.Model.empty()) translator.SetModel(info.Model);
  translator.SetGlossary(info.Glossary);
  translator.SetDeepLPro(info.DeepLPro);
  translator.SetEndpoints(ReadEngineEndpoints(*FMain.ConfigIni()));
  struct TAnswer {
    std::string Text;
    std::string Error;
  };
  FBusy = true;
  TAnswer answer;
  try {
    // The translator can be captured by reference because RunOffGuiThread joins its thread before
    // it returns. The texts are converted from QString here, while the capture is built on the GUI
    // thread.
    answer = RunOffGuiThread([&translator, text = ToUtf8(AText), error = ToUtf8(AErrorMessage)]() mutable {
      TAnswer a;
      a.Error = error;
      a.Text = translator.TranslateText(text, a.Error);
      return a;
    });
  } catch (...) {
    // Must be reset before the exception goes on: with the flag left set, every later command
    // would return at its first check.
    FBusy = false;
    throw;
  }
  FBusy = false;
  AErrorMessage = FromUtf8(answer.Error);
  return FromUtf8(answer.Text);
}

// Translates the selected text and shows it in the result window. A thrown exception and an error
// reported by the engine end in the same `error` string, which is shown only after the lock is
// released.
void TTranslationCommands::mnuTranslateSelTextClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  if (!view->SelectionActive() || view->SelLength() <= 0) {
    Inform(QStringLiteral("선택한 텍스트가 없습니다."));
    return;
  }
  TWaitCursor wait;
  QString text = view->SelText();
  text.remove(QChar(2));
  text = FromUtf8(TrimText(ToUtf8(text.trimmed())));
  QString error;
  QString result;
  {
    TCommandLock lock(FMain, TranslatingPageText(view->PageNumber()));
    try {
      result = TranslateText(text, error);
    } catch (const std::exception& e) {
      // A missing engine setting: its message, as the application's error box shows it.
      error = FromUtf8(e.what());
    }
  }
  RestoreCommandStates();
  // Tags are removed before the test for an empty answer, so that a reply made of tags alone
  // counts as a failure too.
  result = FromUtf8(RemoveHTMLTags(ToUtf8(result)));
  // An answer with nothing in it is a failure too, not an empty translation.
  if (error.isEmpty() && Trimmed(result).isEmpty() && !Trimmed(text).isEmpty())
    error = FromUtf8(FailureKindText(TBlockFailureKind::bfkEmptyReply));
  if (!error.isEmpty()) {
    Fail(error);
    return;
  }
  // The engine ends its text with a line break; as lines of the window it is no line of its own.
  while (result.endsWith(QLatin1Char('\n')) || result.endsWith(QLatin1Char('\r'))) result.chop(1);
  FMain.frmResult->ShowTranslationResult(text, result);
  // Next to the selection it translates, not over the bookmarks at a fixed spot.
  QRect anchor;
  // Uniting with the empty start rectangle gives the first one itself, so a selection over several
  // lines ends as one box around them all. Without any rectangle the result window is not moved.
  for (const QRect& r : view->GetSelectionRects()) anchor = anchor.united(r);
  if (!anchor.isEmpty())
    FMain.frmResult->MoveNextTo(QRect(view->viewport()->mapToGlobal(anchor.topLeft()), anchor.size()));
  FMain.frmResult->show();
  FMain.frmResult->raise();
}

// Gives the view the focus on any press; only a double click with the left button goes on to a
// translation.
void TTranslationCommands::PdfViewMouseDown(QMouseEvent* AEvent) {
  if (!FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  view->setFocus();
  if (AEvent->type() != QEvent::MouseButtonDblClick || AEvent->button() != Qt::LeftButton) return;
  // Copied because the event no longer exists when the timer's function runs.
  const Qt::KeyboardModifiers mods = AEvent->modifiers();
  // The view selects the word under the mouse after this signal; the translation follows
  // once it has.
  QTimer::singleShot(0, this, [this, view, mods] {
    if (!view->SelectionActive()) {
      view->viewport()->update();
      return;
    }
    view->SelectWord(view->SelStart());
    const bool immediate = FMain.ConfigIni()->Read(cfg::ImmediateTranslate);
    // Ctrl with the double click always translates; Shift does so only while the
    // ImmediateTranslate setting is on. Without either key the word is just selected.
    if ((mods & Qt::ControlModifier) || (immediate && (mods & Qt::ShiftModifier))) mnuTranslateSelTextClick();
  });
}

// --- Hover displays ------------------------------------------------------------------------

void TTranslationCommands::SetHighlight(TPdfControl* AControl, QRect& AField, const QRect& AValue) {
  // An unchanged rectangle asks for no repaint, which matters because this runs on each mouse
  // move. Otherwise the old area is updated to remove the highlight and the new one to draw it.
  if (AField == AValue) return;
  if (!AField.isEmpty()) AControl->viewport()->update(AField);
  AField = AValue;
  if (!AField.isEmpty()) AControl->viewport()->update(AField);
}

void TTranslationCommands::SetHandCursor(bool AValue) {
  // The hand is the application's cursor (it wins over the view's own link and text
  // cursors) for as long as the mouse is over a translated block.
  if (AValue == FHandCursor) return;
  FHandCursor = AValue;
  if (AValue)
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool TTranslationCommands::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The event is only observed: it is passed on below, so the viewport still handles it itself.
  if (AEvent->type() == QEvent::Leave && AWatched == FMain.PdfViewC->viewport()) {
    SetHandCursor(false);
    SetHighlight(FMain.PdfViewC, FSourceHighlight, QRect());
  }
  return QObject::eventFilter(AWatched, AEvent);
}

void TTranslationCommands::ClearHover() {
  SetHandCursor(false);
  SetHighlight(FMain.PdfViewC, FSourceHighlight, QRect());
  SetHighlight(FMain.PdfControlTgt, FTargetHighlight, QRect());
  SetHighlight(FMain.PdfControlSrc, FSourceViewHighlight, QRect());
}

void TTranslationCommands::ShowHint(TPdfControl* AControl, const QString& AText, const QPoint& AGlobalPos) {
  // The text is also stored as the widget's tool tip, so Qt's own tool tip event shows the same
  // words as the immediate display below.
  AControl->setToolTip(AText);
  if (AControl->isVisible()) QToolTip::showText(AGlobalPos, AText, AControl);
}

void TTranslationCommands::HideHint(TPdfControl* AControl) {
  // The stored text has to go as well; hiding alone would let Qt show it again when the mouse
  // rests.
  AControl->setToolTip(QString());
  if (QToolTip::isVisible()) QToolTip::hideText();
}

void TTranslationCommands::PaintSource(QPainter& APainter) {
  if (!FSourceHighlight.isEmpty()) PaintRect(APainter, FSourceHighlight);
}
void TTranslationCommands::PaintTarget(QPainter& APainter) {
  if (!FTargetNote.isEmpty()) {
    // The source page shown has no translated page: an empty view that says so.
    const QRect area = FMain.PdfControlTgt->viewport()->rect();
    APainter.fillRect(area, Qt::white);
    APainter.setPen(QColor(90, 90, 90));
    APainter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, FTargetNote);
    return;
  }
  if (!FTargetHighlight.isEmpty()) PaintRect(APainter, FTargetHighlight);
}

void TTranslationCommands::SetTargetNote(const QString& AText) {
  // Most calls pass the note that is already set, often the empty one, and cause no repaint.
  if (FTargetNote == AText) return;
  FTargetNote = AText;
  FMain.PdfControlTgt->viewport()->update();
}

int TTranslationCommands::TranslatedPageOf(int ASourcePage) const {
  // Searched from the end, so the newest translation of a page wins: for source pages 3, 5, 3 the
  // result is 3 for page 3 and 2 for page 5. The loop also ends correctly on an empty list, since
  // the test comes before the decrement.
  for (size_t i = FTranslatedPages.size(); i-- > 0;)
    if (FTranslatedPages[i].SourcePage == ASourcePage) return static_cast<int>(i) + 1;
  return 0;
}

// Brings the translated view and the text tab to the source page now shown. With no translation
// open there is nothing to follow, and only the note is removed. FRects is not refilled here, so
// the hover displays, which need it, are not brought back by this call.
void TTranslationCommands::FollowSourcePage() {
  TPdfControl* tgt = FMain.PdfControlTgt;
  if (!tgt->Active() || FTranslatedPages.empty()) {
    SetTargetNote({});
    return;
  }
  const int source = FMain.PdfViewC->PageNumber();
  const int page = TranslatedPageOf(source);
  if (page > 0) {
    tgt->SetPageNumber(page);
    SetTargetNote({});
    FillTextTab(FTranslatedPages[static_cast<size_t>(page - 1)].Rects);
  } else {
    // The translated view keeps its page; PaintTarget covers it with this note until a translated
    // page is shown again.
    SetTargetNote(QStringLiteral("%1쪽은 번역하지 않았습니다.\n현재 페이지 번역(F5)으로 번역할 수 있습니다.").arg(source));
    FMain.Memo1->clear();
  }
}
void TTranslationCommands::PaintSourceView(QPainter& APainter) {
  if (!FSourceViewHighlight.isEmpty()) PaintRect(APainter, FSourceViewHighlight);
}

void TTranslationCommands::PdfViewMouseMove(QMouseEvent* AEvent) {
  // The link and selection cursors are the view's own.
  if (!FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  // Without blocks there is nothing to hit; ClearHover has already removed the old display when
  // the page changed.
  if (!FMain.ConfigIni()->Read(cfg::ShowTragetText) || FMain.FRects.empty()) return;
  const int entry = FMain.ZoomEntry();
  // The blocks hold positions of the 100 % view and are compared with the mouse unscaled, so they
  // do not match a page fitted to the window. What an earlier move showed is taken away.
  if (entry == ziFitPage || entry == ziFitWidth) {
    HideHint(view);
    SetHighlight(view, FSourceHighlight, QRect());
    SetHandCursor(false);
    return;
  }
  const QPoint pos = AEvent->position().toPoint();
  const int index = BlockAt(FMain.FRects, pos, TBlockRounding::brCeil);
  QString hint;
  // A block with an empty translation leaves the hint empty and is then treated as if no block
  // were there.
  if (index >= 0) hint = WrapText(FromUtf8(FMain.FRects[static_cast<size_t>(index)].TargetText), 60);
  if (!hint.isEmpty()) {
    ShowHint(view, hint, AEvent->globalPosition().toPoint());
    SetHighlight(view, FSourceHighlight,
                 BlockPixelRect(FMain.FRects[static_cast<size_t>(index)], TBlockRounding::brCeil).ToQRect());
    SetHandCursor(true);
  } else {
    HideHint(view);
    SetHighlight(view, FSourceHighlight, QRect());
    SetHandCursor(false);
  }
}

void TTranslationCommands::PdfViewKRMouseMove(QMouseEvent* AEvent) {
  TPdfControl* tgt = FMain.PdfControlTgt;
  TPdfControl* src = FMain.PdfControlSrc;
  const int entry = FMain.ZoomEntry();
  // Blocks are matched pixel for pixel, so this works at 100 % only, and only while the source
  // view beside the translation is visible.
  if (!tgt->Active() || FMain.FRects.empty() || !src->isVisible() ||
      (entry != zi100Percent && entry != ziActualSize))
    return;
  const QPoint pos = AEvent->position().toPoint();
  const int index = BlockAt(FMain.FRects, pos, TBlockRounding::brNearest);
  if (index < 0) {
    HideHint(tgt);
    SetHighlight(tgt, FTargetHighlight, QRect());
    SetHighlight(src, FSourceViewHighlight, QRect());
    return;
  }
  const TTextRect& block = FMain.FRects[static_cast<size_t>(index)];
  const QString text = CollapseDoubleCR(FromUtf8(block.Text));
  const QRect rect = BlockPixelRect(block, TBlockRounding::brNearest).ToQRect();
  SetHighlight(tgt, FTargetHighlight, rect);
  if (FMain.Menus.mnuViewSourceText->isChecked())
    ShowHint(tgt, text, AEvent->globalPosition().toPoint());
  // The same rectangle is used in both views, which fits only if they are about equally wide: 600
  // and 609 pixels still highlight, 600 and 610 do not.
  if (src->isVisible() && std::abs(src->width() - tgt->width()) < 10)
    SetHighlight(src, FSourceViewHighlight, rect);
  else
    SetHighlight(src, FSourceViewHighlight, QRect());
}

void TTranslationCommands::mnuViewSourceTextClick() {
  const bool checked = FMain.Menus.mnuViewSourceText->isChecked();
  FMain.ConfigIni()->Write(cfg::ShowSourceText, checked);
  // Switching on needs no action here: the next mouse move over the translated view reads the
  // check mark and shows the hint.
  if (!checked) HideHint(FMain.PdfControlTgt);
}

// --- Dictionary, layout model, layout diagnostic -------------------------------------------

void TTranslationCommands::mnuWordDictionaryClick() {
  TPdfControl* view = FMain.PdfViewC;
  if (!FMain.DocumentOpen() || !view->SelectionActive() || view->SelLength() <= 0) {
    Fail(QStringLiteral("선택한 텍스트가 없습니다."));
    return;
  }
  // The selection is percent-encoded as a query value, so that no character of it can
  // change the address's structure.
  const QByteArray address = QByteArrayLiteral("https://en.dict.naver.com/#/mini/search?range=all&query=") +
                             QUrl::toPercentEncoding(view->SelText());
  // The address is already encoded, so it is parsed as such; strict mode does not repair a
  // malformed one.
  const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
  OpenUrlHandler(url);
}

// Loads the layout model when the settings call for it and it has not been tried yet. FYoloTried
// stays set after a failure too, so a broken model does not bring up its message on every page.
void TTranslationCommands::EnsureYOLOModel() {
  const TEffectiveLayout layout = EffectiveLayoutMethod(*FMain.ConfigIni());
  if (layout.ModelMissing && !FLayoutFallbackShown) {
    // Without the model file the rules lay the page out; said once, where the user looks.
    FLayoutFallbackShown = true;
    FMain.StatusPanels[4]->setText(LayoutFallbackMessage());
  }
  // "LayoutThreads" changed since the model was loaded: a new session with the new count,
  // made only while no translation holds the model.
  if (FYoloModel && layout.ByModel && !FBusy &&
      FYoloModel->Options().IntraOpThreads != ReadLayoutThreads(*FMain.ConfigIni()))
    FYoloTried = false;
  // For a model loaded with 4 threads and a setting of 2, the flag was just cleared above and the
  // code goes on to load again. During a job it stays set, and the change waits for a later call.
  if (FYoloTried || !layout.ByModel) return;
  // Set before loading, because loading runs an event loop and a call arriving meanwhile must not
  // start a second load.
  FYoloTried = true;
  LoadYOLOModel();
}

QString TTranslationCommands::LayoutFallbackMessage() {
  return QStringLiteral("레이아웃 모델이 없어 규칙 기반 레이아웃으로 번역합니다.");
}

void TTranslationCommands::LoadYOLOModel() {
  FYoloTried = true;
  const QString caption = QStringLiteral("Layout 모델 구동 실패");
  const std::filesystem::path file = TAppPaths().LayoutModelFile();
  // Checked here so that a missing file gives a plain warning instead of the runtime's error.
  if (!std::filesystem::exists(file)) {
    CaptionedMessage(TMessageKind::mkWarning, caption, QStringLiteral("레이아웃 모델이 없습니다."));
    return;
  }
  try {
    // Reading the model takes a while and touches no document: off the window's thread.
    const int threads = ReadLayoutThreads(*FMain.ConfigIni());
    // Members are destroyed in reverse order, so the model goes before the runtime it was made
    // with, also when the load fails halfway.
    struct TLoaded {
      std::unique_ptr<TOnnxRuntime> Runtime;
      std::unique_ptr<TOnnxModel> Model;
    };
    TLoaded loaded = RunOffGuiThread([path = file.string(), threads] {
      TLoaded l;
      l.Runtime = std::make_unique<TOnnxRuntime>(std::string());
      l.Model = std::make_unique<TOnnxModel>(l.Runtime.get(), path, threads);
      return l;
    });
    // The old model is released before its runtime is replaced. All three lines run only after a
    // complete load, so a failed one leaves the model in use untouched.
    FYoloModel.reset();
    FRuntime = std::move(loaded.Runtime);
    FYoloModel = std::move(loaded.Model);
  } catch (const std::exception& e) {
    CaptionedMessage(TMessageKind::mkError, caption, FromUtf8(e.what()));
  }
}

// Runs the layout model on one page and completes each detection with its text and measures. The
// view is moved to that page. A missing model and a failed analysis both return an empty list,
// which the caller reports as zero objects.
TYOLODetections TTranslationCommands::AnalyzeLayout(int APageNumber) {
  TPdfControl* view = FMain.PdfViewC;
  view->SetPageNumber(APageNumber);
  EnsureYOLOModel();
  if (!FYoloModel) return {};
  const TYOLOResponse response = AnalyzePageLayout(FYoloModel.get(), view->Frame(), LayoutInputSize, LayoutConfidence);
  if (!response.Success) return {};
  TYOLODetections detections = response.Detections;
  for (TYOLODetection& d : detections) {
    // Only the text lookup uses whole pixels: edges at 10.2 and 50.6 are looked up as 11 and 51,
    // while centre and width come from the unrounded values, 30.4 and 40.4.
    const TPdfDeviceRect r{static_cast<int>(std::ceil(d.X1)), static_cast<int>(std::ceil(d.Y1)),
                           static_cast<int>(std::ceil(d.X2)), static_cast<int>(std::ceil(d.Y2))};
    d.Text = view->Frame().GetTextInRect(r);
    d.CenterX = (d.X1 + d.X2) / 2;
    d.CenterY = (d.Y1 + d.Y2) / 2;
    d.Width = d.X2 - d.X1;
    d.Height = d.Y2 - d.Y1;
  }
  return detections;
}

// Shows two analyses of the page at once: the model's detections as a text report and as boxes,
// and the rule-based blocks as numbered boxes. The text goes to the memo, the drawing to the
// source view.
void TTranslationCommands::mnuPageLayoutClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  TWaitCursor wait;
  TPdfControl* view = FMain.PdfViewC;
  TYOLODetections detections;
  {
    TCommandLock lock(FMain);
    detections = AnalyzeLayout(view->PageNumber());
  }
  RestoreCommandStates();
  QStringList report;
  report << QString::asprintf("총 탐지 객체 수: %d", static_cast<int>(detections.size())) << QString();
  for (size_t i = 0; i < detections.size(); ++i) {
    const TYOLODetection& d = detections[i];
    report << QString::asprintf("=== 객체 %d ===", static_cast<int>(i + 1))
           << QStringLiteral("클래스: %1 (ID: %2)").arg(FromUtf8(d.ClassName)).arg(d.ClassID)
           << QString::asprintf("신뢰도: %.3f", d.Confidence)
           << QString::asprintf("바운딩 박스: (%.1f, %.1f) - (%.1f, %.1f)", d.X1, d.Y1, d.X2, d.Y2)
           << QString::asprintf("중심점: (%.1f, %.1f)", d.CenterX, d.CenterY)
           << QString::asprintf("크기: %.1f × %.1f", d.Width, d.Height)
           << QStringLiteral("텍스트: %1").arg(FromUtf8(d.Text)) << QString();
  }
  FMain.Memo1->setPlainText(report.join(QLatin1Char('\n')));

  // The drawings last until the next repaint: they are painted once, right now.
  QVector<QRect> boxes;
  for (const TYOLODetection& d : detections)
    boxes.append(QRect(QPoint(static_cast<int>(std::lround(d.X1)), static_cast<int>(std::lround(d.Y1))),
                       QPoint(static_cast<int>(std::lround(d.X2)), static_cast<int>(std::lround(d.Y2)))));
  TPDFLayoutAnalyzer analyzer(view->Frame());
  analyzer.AnalyzePage();
  QVector<QRect> blocks;
  for (const TPDFLayoutBlock& b : analyzer.Blocks()) blocks.append(view->PageToDevice(b.Bounds));
  // The function needs its own connection to end it, but connect returns that only afterwards. The
  // shared object exists first and is filled by the assignment; the captured copy keeps it alive
  // until the repaint.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(view, &TPdfControl::Painted, this, [boxes, blocks, connection](QPainter& APainter) {
    // Disconnected on the first repaint, so a later one does not draw the boxes again.
    QObject::disconnect(*connection);
    APainter.save();
    APainter.setPen(QPen(Qt::red, 2));
    APainter.setBrush(Qt::NoBrush);
    for (const QRect& r : boxes) APainter.drawRect(r);
    // These numbers count the rule-based blocks from 0 and have nothing to do with the object
    // numbers of the report, which count the model's detections from 1.
    for (int i = 0; i < blocks.size(); ++i) {
      APainter.drawRect(blocks[i]);
      APainter.drawText(blocks[i].left() - 10, blocks[i].top() - 10, QString::number(i));
    }
    APainter.restore();
  });
  view->viewport()->update();
}

}  // namespace pdft
