/*
 * Paints the bar in the palette's mid colour and moves it while the left button is held. The press
 * stores the grab offset, each move shifts the bar at once, and the release emits Moved.
 */
#include "app/SplitterBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pdft {

TSplitterBar::TSplitterBar(QWidget* AParent) : QWidget(AParent) {
  setCursor(Qt::SplitHCursor);
  setFixedWidth(1);
}

void TSplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().mid());
}

void TSplitterBar::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return;
  FDragging = true;
  FGrabX = AEvent->position().toPoint().x();
}

void TSplitterBar::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!FDragging || !parentWidget()) return;
  // In a parent 500 wide the left edge stays within 1 and 499.
  const int newLeft = std::clamp(x() + AEvent->position().toPoint().x() - FGrabX, 1, std::max(1, parentWidget()->width() - width()));
  move(newLeft, y());
}

void TSplitterBar::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (!FDragging || AEvent->button() != Qt::LeftButton) return;
  FDragging = false;
  emit Moved(x());
}

}  // namespace pdft
