#pragma once
// The main window's translation commands: the current page into the translated document
// (F5), the text tab's pairs and the text-only view, saving the translated document, the
// selection into the result window (Shift+F5, double click), the two hover displays, the
// dictionary look-up, the layout model and the layout diagnostic (TranslationCommands.cpp);
// the document translation with its progress window and the parallel text translation
// (DocumentTranslation.cpp).
//
// The object is a child of the window (created by it once its widgets exist) and works on
// the window's public widgets and state (FRects, the three page views, Memo1, frmResult).
// Engine requests never run on the GUI thread: the selection's request runs on a thread of
// its own; a page is composed on copies of its own (PageJob.h) on another thread; the
// parallel command's pool has its threads. Meanwhile the window's event loop runs and
// TCommandLock keeps every other command away from the documents.
//
// GUI thread only. No member throws: failures end in the window's message boxes.

#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/UserDialogs.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pipeline/PageJob.h"
#include "app/translate/TranslateNames.h"
#include "core/pipeline/PageTextModel.h"

class QAction;
class QMouseEvent;
class QPainter;

namespace pdft {

class TfrmMain;
class TfrmProgress;
class TOnnxModel;
class TOnnxRuntime;
class TPdfControl;
class TSharedPageAppender;

class TTranslationCommands : public QObject {
  Q_OBJECT
public:
  explicit TTranslationCommands(TfrmMain& AMain);
  ~TTranslationCommands() override;

  // --- Page (TranslationCommands.cpp) -----------------------------------------------------
  void mnuTranslatePageClick();
  void TranslatePageToPDF();
  void mnuTextOnlyClick();
  void mnuSavePDFClick();
  void mnuTranslateSelTextClick();
  // One translation through the engine dispatch with the window's engine and languages;
  // the same text back, without a request, when source and target are equal. Runs the
  // request on another thread and waits with the event loop running. Throws what the
  // dispatch throws (a missing engine setting).
  QString TranslateText(const QString& AText, QString& AErrorMessage);
  void PdfViewMouseDown(QMouseEvent* AEvent);
  void PdfViewMouseMove(QMouseEvent* AEvent);
  void PdfViewKRMouseMove(QMouseEvent* AEvent);
  void mnuViewSourceTextClick();
  void mnuWordDictionaryClick();
  // Loads "doclayout_yolo.onnx" from beside the program; the two messages when it is
  // missing or fails.
  void LoadYOLOModel();
  // LoadYOLOModel once, at the first command that needs the model (layout method "AI" and
  // the model file present), and again when "LayoutThreads" no longer matches the loaded
  // session while no translation runs. With "AI" chosen but no model file the rules are
  // used and the status bar says so, once.
  void EnsureYOLOModel();
  static QString LayoutFallbackMessage();
  const TOnnxModel* YoloModel() const { return FYoloModel.get(); }
  // The layout regions of a page (the view moves there) with their text; empty without a
  // model or when the detector fails.
  TYOLODetections AnalyzeLayout(int APageNumber);
  void mnuPageLayoutClick();

  // --- Document (DocumentTranslation.cpp) -------------------------------------------------
  void mnuTranslateDocumentClick();
  void MenuItem2Click();
  QString GetPageText(int APageNumber);
  // True when a page of the range (1-based) has a text layer.
  bool RangeHasText(const TPageRange& ARange);
  // Says that there is no text to translate (and offers the OCR command AOcr once it is
  // available).
  void ReportNoText(const QString& AText, QAction* AOcr);
  // Whether a page of the range is a scan that OCR can read (no text, a picture).
  bool RangeLooksScanned(const TPageRange& ARange);
  void ProcessTranslatedPage(int APageIndex, const QString& AText);

  // True while a command waits for its engine.
  bool Busy() const { return FBusy; }
  // The page of the translated document made from source page ASourcePage (1-based; the
  // latest when there are several), 0 when none.
  int TranslatedPageOf(int ASourcePage) const;
  // The note the translated view shows instead of a page (empty: none).
  QString TargetNote() const { return FTargetNote; }
  // True when the translated document holds pages that were not saved since they were made.
  bool TranslationUnsaved() const;
  // Before the document is closed: asks whether to save an unsaved translation (예 saves,
  // 아니요 discards). False when the user cancels (or the save failed or was cancelled):
  // the document then stays open.
  bool ConfirmCloseTranslation();
  // The document was closed: the translated document, the text tab and the page's state
  // are emptied and the commands that need a translation are disabled.
  void DocumentClosed();
  // The source-page highlight and the two translated-page highlights now shown (empty
  // rectangles when none).
  QRect SourceHighlight() const { return FSourceHighlight; }
  QRect TargetHighlight() const { return FTargetHighlight; }
  QRect SourceViewHighlight() const { return FSourceViewHighlight; }

  // How a saved document and the dictionary address are opened; tests replace them so
  // that no program starts. Default: the desktop's application for the file / the browser.
  std::function<void(const QString&)> OpenFileHandler;
  std::function<void(const QUrl&)> OpenUrlHandler;
  // Message boxes with a caption of their own (the layout model's); default QMessageBox.
  std::function<void(TMessageKind, const QString& ACaption, const QString& AText)> CaptionedMessage;
  // The progress window of the document translation: the one made with the window at
  // start when there is one, else one of this object's own.
  TfrmProgress* Progress();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ConnectCommands();
  void SetHandCursor(bool AValue);
  IUserDialogs& Dialogs();
  void Inform(const QString& AText);
  void Warn(const QString& AText);
  void Fail(const QString& AText);
  // The translated document, created with the page font when it is not open; false (with
  // the warning) when the font file is missing.
  bool EnsureTargetDocument(bool AAlwaysNew);
  TPageJobInput PageJob();
  // The composer's settings from Config.ini and the window (the layout model loaded first
  // when it is needed), and the source view's geometry. Throw what the settings throw.
  TPageJobSettings PageJobSettings();
  TFrameGeometry ViewGeometry();
  // Composes the current page of PdfViewC on another thread; the result page is appended
  // to the translated document when there is one. False (the message shown) on failure.
  // ACancel, when given, stops the page's requests once set.
  TPageJobResult RunPageJob(std::shared_ptr<std::atomic<bool>> ACancel = {});
  void AppendResult(const TPageJobResult& AResult);
  // Appends the result's page, made from source page ASourcePage, to the translated
  // document (through AAppender when given, which stores images the pages share once)
  // and shows it. False when there was no page or no translated document; throws what the
  // PDF layer throws.
  bool AppendPage(const TPageJobResult& AResult, int ASourcePage, TSharedPageAppender* AAppender = nullptr);
  // The save dialog proposing AProposedName (in the folder chosen last) with the choice of
  // format (translation only, the default; alternate pages; side by side): the chosen path
  // with ".pdf" added when it has no extension, empty when cancelled.
  QString AskSavePath(const QString& AProposedName, TDualLayout& ALayout);
  void FillTextTab();
  void FillTextTab(const TArrayPdfRect& ARects);
  // The translated view follows the source view: the page translated from the source page
  // on screen, or an empty view with a note when that page was not translated; the text
  // tab shows that page's pairs.
  void FollowSourcePage();
  void SetTargetNote(const QString& AText);
  void ShowTargetPage();
  void RestoreCommandStates();
  void ClearHover();
  void PaintSource(QPainter& APainter);
  void PaintTarget(QPainter& APainter);
  void PaintSourceView(QPainter& APainter);
  void SetHighlight(TPdfControl* AControl, QRect& AField, const QRect& AValue);
  void ShowHint(TPdfControl* AControl, const QString& AText, const QPoint& AGlobalPos);
  void HideHint(TPdfControl* AControl);

  TfrmMain& FMain;
  std::unique_ptr<TOnnxRuntime> FRuntime;
  std::unique_ptr<TOnnxModel> FYoloModel;
  bool FYoloTried = false;
  bool FLayoutFallbackShown = false;
  bool FUnsaved = false;
  // Each page of the translated document: the source page (1-based) it was made from and
  // its blocks.
  struct TTranslatedPage {
    int SourcePage = 0;
    TArrayPdfRect Rects;
  };
  std::vector<TTranslatedPage> FTranslatedPages;
  QString FTargetNote;
  // Saves the translated document to a chosen file: its path, empty when cancelled or failed.
  QString SaveTranslation(const QString& AProposedName);
  bool FHandCursor = false;
  QString FLastSaveFolder;
  TfrmProgress* FOwnProgress = nullptr;
  bool FBusy = false;
  // The enabled states of "번역 PDF를 파일로 저장" and "번역 텍스트만 보기" as the commands
  // set them (the lock restores older states; these win afterwards).
  bool FSaveEnabled = false;
  bool FTextOnlyEnabled = false;
  QRect FSourceHighlight;
  QRect FTargetHighlight;
  QRect FSourceViewHighlight;
  QString FFailureStatus;  // the status text this object last wrote about untranslated blocks
};

}  // namespace pdft
