#pragma once
// The small rules of the translation commands that need no window: reading the page range
// typed into the document translation's prompt, and the file names proposed when a
// translated document is saved. Pure functions; any thread; they do not throw.

#include <QString>

namespace pdft {

// A range of 1-based page numbers; First > Last means no page.
struct TPageRange {
  int First = 1;
  int Last = 0;
  int Count() const { return Last >= First ? Last - First + 1 : 0; }
  bool operator==(const TPageRange&) const = default;
};

// The range prompt's reading: without "-", the number is both first and last page (the
// current page when the text is not a number); with "-" at its first occurrence, the number
// before it is the first page (1 when none) and the number after it the last (APageCount
// when none). The last page is then lowered to APageCount. The first page is not checked,
// so "12" on a 10-page document gives 12..10, i.e. no page.
TPageRange ParsePageRange(const QString& AText, int APageCount, int ACurrentPage);

// The name of a document without its folder and without the part from its last "." on
// ("a.b.pdf" -> "a.b"). A name without a dot (or with its only dot in front) stays whole.
QString DocumentBaseName(const QString& AFileName);

// "%s_%s.pdf": the base name and the target language code ("report.pdf", "ko" ->
// "report_ko.pdf").
QString TranslatedPdfName(const QString& AFileName, const QString& ALangCode);

// "%s_%.3d_%.3d.pdf": the base name and the first and last page, zero-padded to three
// digits ("report.pdf", 3, 5 -> "report_003_005.pdf").
QString TranslatedRangePdfName(const QString& AFileName, int AFirst, int ALast);

// The name proposed after a document translation: the language form when the range was
// the whole document (1 ... APageCount), the range form otherwise.
QString DocumentTranslationPdfName(const QString& AFileName, const QString& ALangCode, const TPageRange& ARange,
                                   int APageCount);

}  // namespace pdft
