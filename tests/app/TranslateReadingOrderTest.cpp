// The reading order of the blocks of a translated page.

#include <gtest/gtest.h>

#include "app/translate/ReadingOrder.h"

namespace pdft {
namespace {

TTextRect Block(double ALeft, double ATop, double ARight, double ABottom, const char* AText) {
  TTextRect r;
  r.Left = ALeft;
  r.Top = ATop;
  r.Right = ARight;
  r.Bottom = ABottom;
  r.Text = AText;
  return r;
}

std::string Order(const TArrayPdfRect& ARects) {
  std::string s;
  for (const TTextRect& r : ARects) s += r.Text;
  return s;
}

TEST(TranslateReadingOrder, ComparesByTopThenLeft) {
  const TTextRect left = Block(10, 100, 200, 150, "L");
  const TTextRect right = Block(300, 100, 500, 150, "R");
  EXPECT_LT(CompareByPosition(left, right), 0);  // equal tops: further left first
  EXPECT_GT(CompareByPosition(right, left), 0);
  EXPECT_EQ(CompareByPosition(left, left), 0);
  const TTextRect high = Block(10, 50, 200, 90, "H");
  EXPECT_LT(CompareByPosition(high, left), 0);
  EXPECT_GT(CompareByPosition(left, high), 0);
  // A right-column block that starts higher still follows the left-column block.
  const TTextRect rightHigher = Block(300, 80, 500, 120, "r");
  EXPECT_GT(CompareByPosition(rightHigher, left), 0);
  EXPECT_LT(CompareByPosition(left, rightHigher), 0);
}

TEST(TranslateReadingOrder, ReadsTwoColumnsColumnByColumn) {
  // Title across the page, then two columns whose right blocks start slightly higher.
  TArrayPdfRect rects = {Block(300, 195, 550, 300, "C"), Block(40, 310, 280, 400, "B"),
                         Block(40, 200, 280, 300, "A"), Block(40, 50, 550, 100, "T"),
                         Block(300, 305, 550, 400, "D")};
  SortByReadingOrder(rects);
  EXPECT_EQ(Order(rects), "TABCD");  // title, left column, right column
}

TEST(TranslateReadingOrder, SortIsStableAndStopsEarly) {
  TArrayPdfRect rects = {Block(10, 10, 20, 20, "a"), Block(10, 10, 20, 20, "b"), Block(10, 10, 20, 20, "c")};
  SortByReadingOrder(rects);
  EXPECT_EQ(Order(rects), "abc");
  std::vector<int> numbers = {5, 4, 3, 2, 1};
  int comparisons = 0;
  GenericSort(numbers, [&](int A, int B) {
    ++comparisons;
    return A - B;
  });
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  comparisons = 0;
  GenericSort(numbers, [&](int A, int B) {
    ++comparisons;
    return A - B;
  });
  EXPECT_EQ(comparisons, 4);  // one pass over sorted data
  TArrayPdfRect none;
  SortByReadingOrder(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace pdft
