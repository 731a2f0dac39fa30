#pragma once
// What the hover displays need: which translated block lies under the mouse, the hint text
// made from it, and the highlight painted over it. Pure functions except PaintRect, which
// draws with the given painter; GUI thread for PaintRect, any thread for the rest; no throws.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include "core/pipeline/PageTextModel.h"

class QPainter;

namespace pdft {

// The light blue of every hover highlight.
inline const QColor HoverHighlightColor{0x80, 0xC0, 0xF0};

// How a block's double rectangle becomes whole pixels: the source-page hover rounds every
// coordinate up, the translated-page hover to the nearest integer (halves to even).
enum class TBlockRounding { brCeil, brNearest };

// The rectangle of a block in whole pixels as (left, top) - (right, bottom) edges.
struct TPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  // Left <= X < Right and Top <= Y < Bottom.
  bool Contains(const QPoint& APoint) const {
    return APoint.x() >= Left && APoint.x() < Right && APoint.y() >= Top && APoint.y() < Bottom;
  }
  QRect ToQRect() const { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }
};

TPixelRect BlockPixelRect(const TTextRect& ABlock, TBlockRounding ARounding);

// The index of the first block (in array order) whose rectangle contains APoint; -1 when none.
int BlockAt(const TArrayPdfRect& ABlocks, const QPoint& APoint, TBlockRounding ARounding);

// Inserts line breaks at blanks so that no line is longer than AMaxColumns characters where
// a blank allows it (a longer word stays whole on its own line); existing line breaks stay.
QString WrapText(const QString& AText, int AMaxColumns = 60);

// Every pair of CR characters becomes one CR (the source text's hint).
QString CollapseDoubleCR(const QString& AText);

// Fills ARect in the mask mode: each pixel becomes the bitwise AND of the colour and what is
// there, so white page areas take the colour and dark text stays dark. The painter's state
// is restored afterwards.
void PaintRect(QPainter& APainter, const QRect& ARect, const QColor& AMask = HoverHighlightColor);

}  // namespace pdft
