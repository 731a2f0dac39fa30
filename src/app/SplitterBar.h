#pragma once
// TSplitterBar: the thin vertical bar between the source page and the translated page on
// the second tab. Dragging it moves it horizontally inside its parent and reports its new
// left edge. GUI thread only.

#include <QWidget>

namespace pdft {

class TSplitterBar : public QWidget {
  Q_OBJECT
public:
  explicit TSplitterBar(QWidget* AParent = nullptr);

signals:
  void Moved(int ALeft);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  bool FDragging = false;
  int FGrabX = 0;
};

}  // namespace pdft
