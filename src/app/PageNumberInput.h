#pragma once
// The rules of the two page-number prompts, apart from the dialogs so they can be tested
// on their own. Pure functions; do not throw.

#include <QString>
#include <optional>

namespace pdft {

// Reads a whole decimal number (blanks around it allowed); nullopt when the text is not one.
std::optional<int> ParsePageInteger(const QString& AText);

// The page button ("페이지 선택"): a non-number reads as the current page; a number from 1
// to the page count is the new page, anything else is ignored (nullopt).
std::optional<int> PageButtonTarget(const QString& AText, int ACurrentPage, int APageCount);

enum class TGotoPageAnswer { gpaNothing, gpaWarning, gpaGo };

// "페이지 찾아가기": 0 and non-numbers do nothing; negative numbers and numbers above the
// page count give the warning; anything else goes to that page (returned in APage).
TGotoPageAnswer GotoPageTarget(const QString& AText, int APageCount, int& APage);

}  // namespace pdft
