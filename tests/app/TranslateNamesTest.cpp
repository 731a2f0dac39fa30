// The page range of the document translation's prompt and the proposed file names.

#include <gtest/gtest.h>

#include "app/translate/TranslateNames.h"

namespace pdft {
namespace {

struct TRangeCase {
  const char* Text;
  int PageCount;
  int CurrentPage;
  int First;
  int Last;
};

TEST(TranslateRange, ReadsTheTypedRange) {
  const TRangeCase cases[] = {
      {"1-10", 10, 4, 1, 10},   // the proposal: the whole document
      {"3-5", 10, 1, 3, 5},
      {"12", 10, 1, 12, 10},    // the last page is lowered, the first is not: no page
      {"-5", 10, 7, 1, 5},      // nothing before the dash: from page 1
      {"4-", 10, 7, 4, 10},     // nothing after the dash: to the last page
      {"abc", 10, 7, 7, 7},     // no number and no dash: the current page
      {"", 10, 3, 3, 3},
      {"7", 10, 1, 7, 7},
      {"2-99", 10, 1, 2, 10},
      {"x-y", 10, 5, 1, 10},    // neither side a number
      {" 2 - 4 ", 10, 1, 2, 4}, // blanks around the numbers
      {"0-2", 10, 1, 0, 2},     // the first page is not raised to 1
      {"5-3", 10, 1, 5, 3},     // first above last: no page
      {"1-2-3", 10, 1, 1, 10},  // the first dash splits; "2-3" is no number
  };
  for (const TRangeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TPageRange r = ParsePageRange(QString::fromUtf8(c.Text), c.PageCount, c.CurrentPage);
    EXPECT_EQ(r.First, c.First);
    EXPECT_EQ(r.Last, c.Last);
  }
  EXPECT_EQ(ParsePageRange(QStringLiteral("12"), 10, 1).Count(), 0);
  EXPECT_EQ(ParsePageRange(QStringLiteral("3-5"), 10, 1).Count(), 3);
}

TEST(TranslateNames, ProposesNameAndLanguage) {
  EXPECT_EQ(TranslatedPdfName(QStringLiteral("/data/papers/report.pdf"), QStringLiteral("ko")),
            QStringLiteral("report_ko.pdf"));
  // Everything before the last dot stays.
  EXPECT_EQ(TranslatedPdfName(QStringLiteral("/x/a.b.pdf"), QStringLiteral("ja")), QStringLiteral("a.b_ja.pdf"));
  // A name without a dot keeps its whole name.
  EXPECT_EQ(TranslatedPdfName(QStringLiteral("/x/report"), QStringLiteral("ko")), QStringLiteral("report_ko.pdf"));
  EXPECT_EQ(TranslatedPdfName(QStringLiteral("/x/.hidden"), QStringLiteral("ko")), QStringLiteral(".hidden_ko.pdf"));
  EXPECT_EQ(TranslatedPdfName(QStringLiteral("/x/논문.pdf"), QStringLiteral("ko")), QStringLiteral("논문_ko.pdf"));
}

TEST(TranslateNames, ProposesTheRangeForAPartOfTheDocument) {
  EXPECT_EQ(TranslatedRangePdfName(QStringLiteral("/x/report.pdf"), 3, 5), QStringLiteral("report_003_005.pdf"));
  EXPECT_EQ(TranslatedRangePdfName(QStringLiteral("report.pdf"), 12, 1234), QStringLiteral("report_012_1234.pdf"));
  const QString file = QStringLiteral("/x/report.pdf");
  EXPECT_EQ(DocumentTranslationPdfName(file, QStringLiteral("ko"), {1, 10}, 10), QStringLiteral("report_ko.pdf"));
  EXPECT_EQ(DocumentTranslationPdfName(file, QStringLiteral("ko"), {3, 5}, 10), QStringLiteral("report_003_005.pdf"));
  EXPECT_EQ(DocumentTranslationPdfName(file, QStringLiteral("ko"), {1, 9}, 10), QStringLiteral("report_001_009.pdf"));
}

}  // namespace
}  // namespace pdft
