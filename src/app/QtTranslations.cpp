#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pdft {

bool LoadKoreanQtTranslations(QTranslator& ATranslator) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase carries the widgets' texts; "qt_ko" is the older bundle of the same texts.
  return ATranslator.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
         ATranslator.load(QStringLiteral("qt_ko"), folder);
}

bool InstallKoreanQtTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!LoadKoreanQtTranslations(*translator)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace pdft
