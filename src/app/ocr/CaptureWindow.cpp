/*
 * Covers the screen with a picture, lets the user mark a rectangle on it and hands that part back
 * in the picture's own pixels. StartCapure takes the picture, the mouse handlers keep the marked
 * area DR in window coordinates, and Finish hides the window and emits SelectionFinished, after
 * which SelectedImage makes the crop. Painting and cropping both place the picture with
 * ResizedRect, so they must keep sharing it.
 */
#include "app/ocr/CaptureWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/UserDialogs.h"

namespace pdft {

TfrmCaptureWindow::TfrmCaptureWindow(IUserDialogs& ADialogs, QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint), FDialogs(ADialogs) {
  setObjectName(QStringLiteral("frmCaptureWindow"));
  setWindowTitle(QStringLiteral("캡처 윈도우"));
  setCursor(Qt::CrossCursor);
  setWindowState(Qt::WindowFullScreen);
  QPalette p = palette();
  p.setColor(QPalette::Window, palette().color(QPalette::Disabled, QPalette::WindowText));
  setPalette(p);
  setAutoFillBackground(true);
  FBitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
}

void TfrmCaptureWindow::StartCapure(TSelectionMode AMode, const QImage& ABitmap, QObject* ASender) {
  FSelectionMode = AMode;
  FBitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
  ssbmp = ABitmap.convertToFormat(QImage::Format_ARGB32);
  FSender = ASender;
  FWholeImage = false;
  MD = false;
  update();
}

// A 3840x1080 picture in a 1920x1080 window is too wide: its height becomes 1080 / 3840 * 1920 =
// 540 and its top (1080 - 540) * 0.5 = 270. A picture smaller both ways is centred unscaled.
QRect TfrmCaptureWindow::ResizedRect() const {
  const int w = width(), h = height(), iw = ssbmp.width(), ih = ssbmp.height();
  if (iw <= 0 || ih <= 0) return {};
  if (iw > w || ih > h) {
    if (iw >= ih) {
      const int rh = static_cast<int>(std::nearbyint(static_cast<double>(ih) / iw * w));
      const int top = static_cast<int>(std::nearbyint((h - rh) * 0.5));
      return QRect(0, top, w, rh);
    }
    const int rw = static_cast<int>(std::nearbyint(static_cast<double>(iw) / ih * h));
    const int left = static_cast<int>(std::nearbyint((w - rw) * 0.5));
    return QRect(left, 0, rw, h);
  }
  if (iw < w && ih < h)
    return QRect(static_cast<int>(std::nearbyint((w - iw) * 0.5)), static_cast<int>(std::nearbyint((h - ih) * 0.5)),
                 iw, ih);
  return QRect(0, 0, iw, ih);
}

void TfrmCaptureWindow::paintEvent(QPaintEvent*) {
  if (ssbmp.isNull()) return;
  if (FBitmap.size() != size()) FBitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
  FBitmap.fill(palette().color(QPalette::Window));
  {
    QPainter p(&FBitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(ResizedRect(), ssbmp);
    // The veil and the rectangle go into FBitmap, not into ssbmp, so the crop doesn't contain
    // them.
    p.fillRect(FBitmap.rect(), QColor(220, 220, 220, 32));
    if (MD) {
      p.setPen(QPen(QColor(255, 0, 0, 200)));
      p.setBrush(QColor(0, 64, 0, 200));
      p.drawRect(DR);
    }
  }
  QPainter w(this);
  w.drawImage(0, 0, FBitmap);
}

void TfrmCaptureWindow::mousePressEvent(QMouseEvent* AEvent) {
  const QPoint pt = AEvent->position().toPoint();
  MD = true;
  DR = QRect(pt, pt);
  DS = pt;
}

// Sorting the corners keeps DR valid when the drag runs up or left from DS.
void TfrmCaptureWindow::CalculateDR(int AX, int AY) {
  DR = QRect(QPoint(std::min(DS.x(), AX), std::min(DS.y(), AY)), QPoint(std::max(DS.x(), AX), std::max(DS.y(), AY)));
  update();
}

void TfrmCaptureWindow::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!MD) return;
  const QPoint pt = AEvent->position().toPoint();
  CalculateDR(pt.x(), pt.y());
}

void TfrmCaptureWindow::mouseReleaseEvent(QMouseEvent*) {
  MD = false;
  // QRect's right and bottom are inclusive: the extents the drag covered.
  const int w = DR.right() - DR.left(), h = DR.bottom() - DR.top();
  // A drag from x 10 to 60 gives w = 50 and is wide enough; a plain click gives 0. After the
  // message the window stays up for another try.
  if (w < 50 || h < 10) {
    FDialogs.ShowMessage(this, TMessageKind::mkInformation, QStringLiteral("영역 범위를 잘못 선택했습니다. "));
    return;
  }
  update();
  Finish();
}

void TfrmCaptureWindow::keyReleaseEvent(QKeyEvent* AEvent) {
  const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
  if (AEvent->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  if (ctrl && AEvent->key() == Qt::Key_A) {
    MD = false;
    FBitmap = ssbmp.copy();
    DR = QRect(0, 0, FBitmap.width(), FBitmap.height());
    FWholeImage = true;
    Finish();
    return;
  }
  if (ctrl && AEvent->key() == Qt::Key_R) {
    MD = false;
    // StartCapure leaves DR as it was, so the last area can be taken from a new picture. A QRect
    // never set has right and bottom -1 and is passed over.
    if (DR.right() > 0 && DR.bottom() > 0) Finish();
  }
}

void TfrmCaptureWindow::Finish() {
  hide();
  emit SelectionFinished(FSender);
}

QImage TfrmCaptureWindow::SelectedImage() const {
  if (ssbmp.isNull() || DR.width() <= 0 || DR.height() <= 0) return {};
  // Ctrl+A set DR in picture pixels, so the mapping below must not be applied.
  if (FWholeImage) return ssbmp;
  // Window pixels back to pixels of the clean screen image.
  const QRect shown = ResizedRect();
  if (shown.isEmpty()) return {};
  // For a 3840x1080 picture shown at (0, 270) as 1920x540, both factors are 2: a DR at (100, 300)
  // of 200x50 becomes (200, 60) of 400x100.
  const double kx = static_cast<double>(ssbmp.width()) / shown.width();
  const double ky = static_cast<double>(ssbmp.height()) / shown.height();
  const QRect r(static_cast<int>(std::floor((DR.left() - shown.left()) * kx)),
                static_cast<int>(std::floor((DR.top() - shown.top()) * ky)),
                static_cast<int>(std::ceil(DR.width() * kx)), static_cast<int>(std::ceil(DR.height() * ky)));
  // DR may reach into the margins around the picture; an area wholly there gives a null image.
  const QRect clipped = r.intersected(ssbmp.rect());
  if (clipped.isEmpty()) return {};
  return ssbmp.copy(clipped);
}

}  // namespace pdft
