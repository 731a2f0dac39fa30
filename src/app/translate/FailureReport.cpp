/*
 * Turns page reports into the window's texts for blocks that stayed in the source language: a box
 * text and a status text for one page, a list and a status text for a whole run. The two document
 * functions return an empty string when no page failed, which tells the caller to show nothing.
 */
#include "app/translate/FailureReport.h"

#include <QStringList>

#include "app/QtText.h"

namespace pdft {

QString PageFailureMessage(const TPageTranslationReport& AReport) {
  return QStringLiteral("%1개 블록 중 %2개를 번역하지 못해 원문 그대로 두었습니다.\n\n%3")
      .arg(AReport.BlocksFound)
      .arg(AReport.BlocksKeptSource)
      .arg(FromUtf8(AReport.FirstReason()));
}

QString PageFailureStatus(const TPageTranslationReport& AReport) {
  return QStringLiteral("%1개 블록 중 %2개 원문 유지 (번역 실패)").arg(AReport.BlocksFound).arg(AReport.BlocksKeptSource);
}

QString DocumentFailureSummary(const std::vector<TPageTranslationReport>& APages, int AMaxPages) {
  QStringList lines;
  int listed = 0, more = 0;
  for (const TPageTranslationReport& r : APages) {
    if (!r.HasFailure()) continue;
    // The limit counts listed pages only: with 25 failing pages and AMaxPages 20, twenty get a
    // line and `more` ends at 5, shown as one closing line.
    if (listed >= AMaxPages) {
      ++more;
      continue;
    }
    ++listed;
    const QString reason = FromUtf8(OneLine(r.FirstReason()));
    if (!r.Composed)
      lines << QStringLiteral("페이지 %1: 만들지 못했습니다 (%2)").arg(r.PageNumber).arg(reason);
    else
      lines << QStringLiteral("페이지 %1: %2개 블록 중 %3개 원문 유지 (%4)")
                   .arg(r.PageNumber)
                   .arg(r.BlocksFound)
                   .arg(r.BlocksKeptSource)
                   .arg(reason);
  }
  if (lines.isEmpty()) return {};
  if (more > 0) lines << QStringLiteral("그 밖에 %1쪽").arg(more);
  return QStringLiteral("다음 페이지는 번역되지 않은 부분이 있습니다.\n\n") + lines.join(QLatin1Char('\n'));
}

QString DocumentFailureStatus(const std::vector<TPageTranslationReport>& APages) {
  const TTranslationReportTotals t = SumReports(APages);
  if (t.PagesWithFailures == 0) return {};
  return QStringLiteral("문서 번역: %1쪽에서 블록 %2개 원문 유지 (번역 실패)").arg(t.PagesWithFailures).arg(t.BlocksKeptSource);
}

}  // namespace pdft
