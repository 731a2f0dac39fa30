// The block lookup, hint texts and highlight of the hover displays.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/translate/HoverLookup.h"

namespace pdft {
namespace {

// Only the four edges are filled in; they are all these lookups and BlockPixelRect need.
TTextRect Block(double ALeft, double ATop, double ARight, double ABottom) {
  TTextRect r;
  r.Left = ALeft;
  r.Top = ATop;
  r.Right = ARight;
  r.Bottom = ABottom;
  return r;
}

TEST(TranslateHover, FindsTheFirstBlockUnderThePoint) {
  const TArrayPdfRect blocks = {Block(10.2, 10.2, 50.2, 30.2), Block(0, 0, 100, 100)};
  // Rounded up: 11..51 x 11..31; the first containing block wins.
  EXPECT_EQ(BlockAt(blocks, {11, 11}, TBlockRounding::brCeil), 0);
  // 10.2 is rounded up to 11, so x = 10 misses the first block and the lookup goes on to the
  // second, which covers 0 to 100.
  EXPECT_EQ(BlockAt(blocks, {10, 20}, TBlockRounding::brCeil), 1);
  EXPECT_EQ(BlockAt(blocks, {50, 30}, TBlockRounding::brCeil), 0);
  EXPECT_EQ(BlockAt(blocks, {51, 20}, TBlockRounding::brCeil), 1);  // right edge is outside
  // Nearest: 10..50 x 10..30.
  EXPECT_EQ(BlockAt(blocks, {10, 10}, TBlockRounding::brNearest), 0);
  // 50.2 becomes 50 here, and the right edge is outside, so the x that still hit under brCeil now
  // falls to the second block.
  EXPECT_EQ(BlockAt(blocks, {50, 20}, TBlockRounding::brNearest), 1);
  EXPECT_EQ(BlockAt(blocks, {200, 200}, TBlockRounding::brNearest), -1);
  EXPECT_EQ(BlockAt({}, {1, 1}, TBlockRounding::brCeil), -1);
  // Halves go to the even neighbour.
  const TPixelRect r = BlockPixelRect(Block(0.5, 1.5, 2.5, 3.5), TBlockRounding::brNearest);
  // 0.5 goes to 0 and 2.5 to 2. Rounding halves up would give 1 and 3, so Left and Right tell the
  // two ways apart.
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 2);
  EXPECT_EQ(r.Right, 2);
  EXPECT_EQ(r.Bottom, 4);
}

TEST(TranslateHover, WrapsHintsAtSixtyColumns) {
  const QString text = QStringLiteral(
      "이 문장은 육십 글자를 넘도록 길게 쓴 번역문입니다. 마우스 아래 블록의 번역이 풍선 도움말로 보입니다.");
  const QString wrapped = WrapText(text, 60);
  for (const QString& line : wrapped.split(QLatin1Char('\n'))) EXPECT_LE(line.size(), 60);
  // A break takes the place of one space, so turning the breaks back must give the text without
  // loss.
  EXPECT_EQ(QString(wrapped).replace(QLatin1Char('\n'), QLatin1Char(' ')), text);
  EXPECT_EQ(WrapText(QStringLiteral("short"), 60), QStringLiteral("short"));
  EXPECT_EQ(WrapText(QString(), 60), QString());
  // A word longer than the limit is not cut: its 70 characters stay whole on a line of their own.
  const QString longWord(70, QLatin1Char('x'));
  EXPECT_EQ(WrapText(QStringLiteral("a ") + longWord, 60), QStringLiteral("a\n") + longWord);
  EXPECT_EQ(WrapText(QStringLiteral("one\ntwo"), 60), QStringLiteral("one\ntwo"));
  // Each pair of CRs becomes one in a single pass, so four leave two.
  EXPECT_EQ(CollapseDoubleCR(QStringLiteral("a\r\r\nb\r\r\r\rc")), QStringLiteral("a\r\nb\r\rc"));
}

TEST(TranslateHover, HighlightKeepsDarkTextDark) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixelColor(5, 5, Qt::black);
  {
    QPainter p(&image);
    p.setPen(Qt::red);
    PaintRect(p, QRect(0, 0, 10, 10));
    // The painter's state is restored.
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
  }
  EXPECT_EQ(image.pixelColor(1, 1), HoverHighlightColor);
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));  // outside the rectangle
  // A width of 10 from x = 0 covers the pixels 0 to 9.
  EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::white));
}

}  // namespace
}  // namespace pdft
