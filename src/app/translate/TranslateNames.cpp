/*
 * Reads a typed page range and builds the proposed file names. Parsing goes through ToNumber,
 * which leaves its output alone on failure, and the file names all start from DocumentBaseName.
 */
#include "app/translate/TranslateNames.h"

#include <QFileInfo>

namespace pdft {

namespace {

// A whole number in the text (blanks around it allowed, an optional sign), as the
// run-time library's string-to-integer conversion reads it.
bool ToNumber(const QString& AText, int& AValue) {
  bool ok = false;
  const int value = AText.trimmed().toInt(&ok, 10);
  // The caller's value survives a failed conversion, so ParsePageRange sets its defaults first and
  // ignores the return value.
  if (ok) AValue = value;
  return ok;
}

}  // namespace

TPageRange ParsePageRange(const QString& AText, int APageCount, int ACurrentPage) {
  TPageRange range;
  const qsizetype dash = AText.indexOf(QLatin1Char('-'));
  if (dash < 0) {
    int n = ACurrentPage;
    ToNumber(AText, n);
    range.First = n;
    range.Last = n;
  } else {
    // Defaults for a missing side: on 10 pages "5-" gives 5..10 and "-3" gives 1..3, because the
    // text before the dash is empty and leaves First at 1.
    range.First = 1;
    range.Last = APageCount;
    ToNumber(AText.left(dash), range.First);
    ToNumber(AText.mid(dash + 1), range.Last);
  }
  if (range.Last > APageCount) range.Last = APageCount;
  return range;
}

QString DocumentBaseName(const QString& AFileName) {
  const QString name = QFileInfo(AFileName).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

QString TranslatedPdfName(const QString& AFileName, const QString& ALangCode) {
  return QStringLiteral("%1_%2.pdf").arg(DocumentBaseName(AFileName), ALangCode);
}

QString TranslatedRangePdfName(const QString& AFileName, int AFirst, int ALast) {
  return DocumentBaseName(AFileName) + QString::asprintf("_%.3d_%.3d.pdf", AFirst, ALast);
}

QString DocumentTranslationPdfName(const QString& AFileName, const QString& ALangCode, const TPageRange& ARange,
                                   int APageCount) {
  // On 10 pages 1..10 takes the language form, while 1..9 takes the range form.
  if (ARange.First == 1 && ARange.Last == APageCount) return TranslatedPdfName(AFileName, ALangCode);
  return TranslatedRangePdfName(AFileName, ARange.First, ARange.Last);
}

}  // namespace pdft
