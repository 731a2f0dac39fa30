#pragma once
// TfrmCaptureWindow: the full-screen window of screen OCR. It shows a captured image of
// the screen under a light veil; the user drags a rectangle (at least 50 x 10 pixels), or
// presses Ctrl+A (the whole image), Ctrl+R (the rectangle of the last capture) or Esc
// (nothing). When a rectangle is chosen the window hides and raises SelectionFinished.
// GUI thread only.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace pdft {

class IUserDialogs;

enum class TSelectionMode { smTranslation = 0, smOCR = 1 };

class TfrmCaptureWindow : public QWidget {
  Q_OBJECT
public:
  TfrmCaptureWindow(IUserDialogs& ADialogs, QWidget* AParent = nullptr);
  // Prepares a capture of ABitmap for ASender; the last rectangle stays for Ctrl+R.
  void StartCapure(TSelectionMode AMode, const QImage& ABitmap, QObject* ASender);
  TSelectionMode Mode() const { return FSelectionMode; }
  // The picture the window shows (screen image, veil, rectangle).
  const QImage& Bitmap() const { return FBitmap; }
  // The chosen rectangle in window pixels, normalised.
  QRect SelectedRIO() const { return DR; }
  // The chosen rectangle cut out of the clean screen image (window pixels mapped back when
  // the image was scaled or centred); null when nothing is chosen.
  QImage SelectedImage() const;
  QObject* Sender() const { return FSender; }
  // Where the screen image is drawn in the window.
  QRect ResizedRect() const;

signals:
  void SelectionFinished(QObject* ASender);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
  void CalculateDR(int AX, int AY);
  void Finish();

  IUserDialogs& FDialogs;
  QImage ssbmp;
  QImage FBitmap;
  QPoint DS;
  QRect DR;
  bool MD = false;
  bool FWholeImage = false;
  QObject* FSender = nullptr;
  TSelectionMode FSelectionMode = TSelectionMode::smOCR;
};

}  // namespace pdft
