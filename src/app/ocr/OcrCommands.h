#pragma once
// The main window's OCR commands: the current page (Ctrl+R) and a page range recognised
// onto new pages of the translated document, an area drawn on a page without text shown
// in the result window, an image file into the text tab, the recognition language, and
// screen OCR through the capture window into the clipboard and the text window.
//
// One engine serves them all, made when the window is first shown. A page recognition
// runs on the engine's own thread; its notifications come back on the window's thread
// (posted to its event loop), where the end handler places the result. Image and screen
// OCR recognise on a helper thread while the window's event loop keeps running. A second
// recognition while one runs is refused (the engine answers false).
//
// GUI thread only. Failures end in message boxes or the status bar, never silently.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "core/common/Bitmap.h"

class QAction;
class QMouseEvent;
class QPainter;

namespace pdft {

class TfrmMain;
class TfrmCaptureWindow;
class TfrmOCRText;
class TTesseractOCR5;

class TOcrCommands : public QObject {
  Q_OBJECT
public:
  explicit TOcrCommands(TfrmMain& AMain);
  // A recognition still running is cancelled and waited for.
  ~TOcrCommands() override;

  // Makes and initialises the engine (once); on failure the OCR menu stays disabled.
  void LoadOCREngine();
  TTesseractOCR5* Engine() const { return FEngine.get(); }
  void mnuOCREngClick(QAction* AItem);
  // Starts a threaded recognition of a whole bitmap (APpi: its pixels per inch); false when
  // the engine refuses it (busy, or an image it cannot take).
  bool OCRPage(const TBitmap& ABitmap, int APpi);
  void mnuOCRPageClick();
  void mnuOCRDocumentClick();
  void NextPageOCR();
  void OnRecognizeBegin();
  void OnRecognizeProgress(int AProgress, bool& ACancel);
  void OnRecognizeEnd(bool ACanceled);
  void mnuOCRSelectClick();
  void mnuOCRImageClick();
  void mnuOCRScreenClick();
  void FinishSelectionROI(QObject* ASender);
  // Recognises a picture (a part of the screen); the text goes to the clipboard and the
  // text window.
  void OCRScreen(const QImage& APart);

  TfrmCaptureWindow* frmCaptureWindow = nullptr;
  TfrmOCRText* frmOCRText = nullptr;
  bool FOCRSelecting = false;
  QRect FSelectedRect;  // in pixels of the source view; Left 0 = none
  int FStartPage = 0;
  int FEndPage = 0;

  // How a saved document is opened and how the screen is captured; tests replace them.
  std::function<void(const QString&)> OpenFileHandler;
  std::function<QImage()> GrabScreen;
  // Pixels per inch at which pages are rendered for recognition.
  int PageDpi = 300;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ConnectCommands();
  void PdfViewMouseDown(QMouseEvent* AEvent);
  void PdfViewMouseMove(QMouseEvent* AEvent);
  void PaintSelection(QPainter& APainter);
  bool PageHasNoText() const;
  bool EnsureTargetDocument();
  void PlaceRecognisedPage();
  void EndDocumentRun(const QString& AStatus);
  void Status(const QString& AText);
  void Inform(const QString& AText);
  void Fail(const QString& AText);
  // Initialises the engine with the checked language; false after the message.
  bool InitLanguage(bool AQuiet);

  TfrmMain& FMain;
  std::unique_ptr<TTesseractOCR5> FEngine;
  bool FLoadTried = false;
  // The page and the picture being recognised.
  int FOcrPage = 0;
  QString FOcrFile;
  int FImageWidth = 0;
  int FImageHeight = 0;
  bool FWaitCursor = false;
};

// A QImage as the core's bitmap (32-bit BGRA) and back.
TBitmap ToBitmap(const QImage& AImage);

}  // namespace pdft
