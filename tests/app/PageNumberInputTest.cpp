/*
 * Runs tables of typed texts through the two page number parsers, which treat bad input
 * differently: one falls back to a given page or gives none, the other tells ignoring from
 * warning.
 */
#include <gtest/gtest.h>

#include "app/PageNumberInput.h"

namespace pdft {
namespace {

TEST(PageNumberInput, PageButtonAcceptsOnlyPagesInRange) {
  struct TCase {
    const char* Text;
    std::optional<int> Page;
  } cases[] = {{"5", 5}, {" 7 ", 7}, {"1", 1}, {"12", 12}, {"13", std::nullopt}, {"0", std::nullopt},
               {"-2", std::nullopt}, {"abc", 4}, {"", 4}};
  // With page 4 of 12, text that is no number gives 4, while 13 gives no page.
  for (const TCase& c : cases) EXPECT_EQ(PageButtonTarget(QString::fromLatin1(c.Text), 4, 12), c.Page) << c.Text;
}

TEST(PageNumberInput, GotoPageWarnsForNegativeAndTooLargeNumbers) {
  struct TCase {
    const char* Text;
    TGotoPageAnswer Answer;
    int Page;
  } cases[] = {{"3", TGotoPageAnswer::gpaGo, 3},         {"10", TGotoPageAnswer::gpaGo, 10},
               {"0", TGotoPageAnswer::gpaNothing, -1},   {"x", TGotoPageAnswer::gpaNothing, -1},
               {"", TGotoPageAnswer::gpaNothing, -1},    {"-3", TGotoPageAnswer::gpaWarning, -1},
               {"11", TGotoPageAnswer::gpaWarning, -1}};
  for (const TCase& c : cases) {
    // Starts at -1, so refused input must not leave a page number here.
    int page = -1;
    EXPECT_EQ(GotoPageTarget(QString::fromLatin1(c.Text), 10, page), c.Answer) << c.Text;
    EXPECT_EQ(page, c.Page) << c.Text;
  }
}

}  // namespace
}  // namespace pdft
