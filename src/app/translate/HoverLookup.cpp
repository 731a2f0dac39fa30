/*
 * Finds the block under a point, turns its rectangle into pixels, and prepares and paints what the
 * hover displays show. Hit test and highlight share BlockPixelRect, so with the same rounding the
 * painted area is the area that reacts.
 */
#include "app/translate/HoverLookup.h"

#include <QPainter>
#include <QStringList>
#include <cmath>

namespace pdft {

namespace {

int Round(double AValue, TBlockRounding ARounding) {
  if (ARounding == TBlockRounding::brCeil) return static_cast<int>(std::ceil(AValue));
  // 2.5 gives 2 and 3.5 gives 4, where brCeil gives 3 and 4.
  return static_cast<int>(std::nearbyint(AValue));  // the default rounding mode: halves to even
}

}  // namespace

TPixelRect BlockPixelRect(const TTextRect& ABlock, TBlockRounding ARounding) {
  return {Round(ABlock.Left, ARounding), Round(ABlock.Top, ARounding), Round(ABlock.Right, ARounding),
          Round(ABlock.Bottom, ARounding)};
}

int BlockAt(const TArrayPdfRect& ABlocks, const QPoint& APoint, TBlockRounding ARounding) {
  for (size_t i = 0; i < ABlocks.size(); ++i)
    if (BlockPixelRect(ABlocks[i], ARounding).Contains(APoint)) return static_cast<int>(i);
  return -1;
}

QString WrapText(const QString& AText, int AMaxColumns) {
  QString result;
  const QStringList lines = AText.split(QLatin1Char('\n'));
  for (qsizetype l = 0; l < lines.size(); ++l) {
    if (l > 0) result += QLatin1Char('\n');
    const QStringList words = lines[l].split(QLatin1Char(' '));
    qsizetype column = 0;
    for (qsizetype w = 0; w < words.size(); ++w) {
      const QString& word = words[w];
      if (w == 0) {
        result += word;
        // The column counts the characters since the last break. With 60 columns and 55 used, a
        // word of 4 still fits (55 + 1 + 4 = 60), while one of 5 goes to a new line.
        column = word.size();
      } else if (column > 0 && column + 1 + word.size() > AMaxColumns) {
        result += QLatin1Char('\n');
        result += word;
        column = word.size();
      } else {
        result += QLatin1Char(' ');
        result += word;
        column += 1 + word.size();
      }
    }
  }
  return result;
}

QString CollapseDoubleCR(const QString& AText) {
  QString result = AText;
  // One pass without rescanning: four CRs become two, not one.
  result.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
  return result;
}

void PaintRect(QPainter& APainter, const QRect& ARect, const QColor& AMask) {
  APainter.save();
  APainter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  APainter.fillRect(ARect, QBrush(AMask, Qt::SolidPattern));
  APainter.restore();
}

}  // namespace pdft
