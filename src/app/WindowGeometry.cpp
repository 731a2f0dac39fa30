/*
 * Fits windows in two steps: pick the screen that overlaps the frame most, then shrink and shift
 * the frame into that screen's available area. The fitting works on the outer frame while resize()
 * takes the client size, so the margins are taken off again afterwards.
 */
#include "app/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pdft {

QRect FitRectInto(const QRect& AFrame, const QRect& AAvailable) {
  if (AAvailable.isEmpty()) return AFrame;
  QRect r = AFrame;
  r.setWidth(std::min(std::max(r.width(), 1), AAvailable.width()));
  r.setHeight(std::min(std::max(r.height(), 1), AAvailable.height()));
  // The size already fits, so moving one edge inside cannot push the opposite one out. A frame 800
  // wide at x 1500 on an area 1920 wide from 0 ends at 2299 and moves to x 1120.
  if (r.right() > AAvailable.right()) r.moveRight(AAvailable.right());
  if (r.bottom() > AAvailable.bottom()) r.moveBottom(AAvailable.bottom());
  if (r.left() < AAvailable.left()) r.moveLeft(AAvailable.left());
  if (r.top() < AAvailable.top()) r.moveTop(AAvailable.top());
  return r;
}

QRect AvailableAreaFor(const QRect& AFrame) {
  const QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->geometry().intersected(AFrame);
    const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    // On a tie the earlier screen wins; without any overlap best stays null and the primary screen
    // is used.
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  if (!best) best = QGuiApplication::primaryScreen();
  return best ? best->availableGeometry() : QRect();
}

QMargins FrameMarginsOf(const QWidget* AWindow) {
  if (AWindow && AWindow->isVisible()) {
    const QRect frame = AWindow->frameGeometry();
    const QRect client = AWindow->geometry();
    const QMargins m(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                     frame.bottom() - client.bottom());
    // Margins that are all zero are taken as not yet known, and the guess below is used.
    if (m.left() > 0 || m.top() > 0 || m.right() > 0 || m.bottom() > 0) return m;
  }
  // Not shown yet: a usual title bar and borders, so that the first placement leaves room
  // for them (bounds that fit keep their size whatever the guess).
  return {4, 30, 4, 4};
}

void PlaceWindow(QWidget* AWindow, int ALeft, int ATop, int AWidth, int AHeight) {
  const QMargins m = FrameMarginsOf(AWindow);
  const QRect frame(ALeft, ATop, AWidth + m.left() + m.right(), AHeight + m.top() + m.bottom());
  const QRect fitted = FitRectInto(frame, AvailableAreaFor(frame));
  AWindow->move(fitted.topLeft());
  // The margins could use up a tiny fitted frame, so the client size is kept at 1 or more.
  AWindow->resize(std::max(1, fitted.width() - m.left() - m.right()),
                  std::max(1, fitted.height() - m.top() - m.bottom()));
}

bool KeepWindowOnScreen(QWidget* AWindow) {
  if (!AWindow || AWindow->isMaximized() || AWindow->isFullScreen() || AWindow->isMinimized()) return false;
  const QRect frame = AWindow->frameGeometry();
  const QRect fitted = FitRectInto(frame, AvailableAreaFor(frame));
  if (fitted == frame) return false;
  const QMargins m = FrameMarginsOf(AWindow);
  AWindow->move(fitted.topLeft());
  AWindow->resize(std::max(1, fitted.width() - m.left() - m.right()),
                  std::max(1, fitted.height() - m.top() - m.bottom()));
  return true;
}

}  // namespace pdft
