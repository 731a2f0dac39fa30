/*
 * Turns typed text into a page number; both prompts share one integer parser and differ in how
 * they answer unusable input.
 */
#include "app/PageNumberInput.h"

namespace pdft {

std::optional<int> ParsePageInteger(const QString& AText) {
  bool ok = false;
  const int value = AText.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<int> PageButtonTarget(const QString& AText, int ACurrentPage, int APageCount) {
  const int page = ParsePageInteger(AText).value_or(ACurrentPage);
  if (page >= 1 && page <= APageCount) return page;
  return std::nullopt;
}

TGotoPageAnswer GotoPageTarget(const QString& AText, int APageCount, int& APage) {
  const std::optional<int> value = ParsePageInteger(AText);
  if (!value || *value == 0) return TGotoPageAnswer::gpaNothing;
  if (*value < 0 || *value > APageCount) return TGotoPageAnswer::gpaWarning;
  // Only this path writes APage; the other answers leave the caller's value as it was.
  APage = *value;
  return TGotoPageAnswer::gpaGo;
}

}  // namespace pdft
