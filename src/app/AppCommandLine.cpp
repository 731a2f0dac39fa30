/*
 * Turns the argument list into a TAppCommandLine in one pass from left to right, and supplies the
 * usage and version texts. Parsing stops at the first usage error, so a result with Error set may
 * already hold files and flags from the arguments before it; check Error first.
 * AsksForHelpOrVersion is a separate, simpler scan that validates nothing.
 */
#include "app/AppCommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/QtText.h"
#include "core/common/Version.h"

namespace pdft {

namespace {

QString AbsoluteFile(const QString& AArg) {
  if (AArg.startsWith(QLatin1String("file://"))) {
    const QUrl url(AArg);
    if (url.isLocalFile()) return QFileInfo(url.toLocalFile()).absoluteFilePath();
  }
  return QFileInfo(AArg).absoluteFilePath();
}

// APage is written only on success. "0", "-3", "2x", an empty text and a number too large for int
// are all refused.
bool ParsePage(const QString& AText, int& APage) {
  bool ok = false;
  const int page = AText.toInt(&ok);
  if (!ok || page < 1) return false;
  APage = page;
  return true;
}

}  // namespace

TAppCommandLine ParseAppCommandLine(const QStringList& AArgs) {
  TAppCommandLine result;
  bool onlyFiles = false;
  for (qsizetype i = 0; i < AArgs.size(); ++i) {
    const QString& a = AArgs[i];
    // Tested before the options, so after "--" even a name such as "-x.pdf" is a file. A lone "-"
    // is also taken as a file name, not as standard input.
    if (onlyFiles || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
      result.Files.append(AbsoluteFile(a));
    } else if (a == QLatin1String("--")) {
      onlyFiles = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      result.Help = true;
    } else if (a == QLatin1String("--version")) {
      result.Version = true;
    } else if (a == QLatin1String("--page") || a.startsWith(QLatin1String("--page="))) {
      QString value;
      if (a == QLatin1String("--page")) {
        if (i + 1 >= AArgs.size()) {
          result.Error = QStringLiteral("option --page needs a page number");
          return result;
        }
        // The next argument is consumed whatever it looks like, so "--page --help" is reported as
        // a bad page number. When the option is repeated, the last valid value wins.
        value = AArgs[++i];
      } else {
        // 7 is the length of "--page="; with nothing after it the value is empty and ParsePage
        // refuses it.
        value = a.mid(7);
      }
      if (!ParsePage(value, result.Page)) {
        result.Error = QStringLiteral("option --page needs a page number from 1 on, not \"%1\"").arg(value);
        return result;
      }
    } else {
      result.Error = QStringLiteral("unknown option %1").arg(a);
      return result;
    }
  }
  return result;
}

bool AsksForHelpOrVersion(const QStringList& AArgs) {
  for (const QString& a : AArgs) {
    if (a == QLatin1String("--")) return false;
    if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("--version")) return true;
  }
  return false;
}

QString AppUsageText() {
  return QStringLiteral(
      "usage: pdf-translator [--page N] [FILE.pdf ...]\n"
      "       pdf-translator --help | --version\n"
      "\n"
      "The PDF translator's window. The first FILE is opened, the others are added to the\n"
      "recent files.\n"
      "\n"
      "options:\n"
      "  --page N     show page N of the first file (the last page when it is shorter)\n"
      "  --help, -h   print this help and exit\n"
      "  --version    print the version and exit\n"
      "\n"
      "The toolkit's own options (-platform, -style, ...) are accepted too.\n"
      "See also pdf-translator(1) and pdf-translator-cli(1).\n");
}

QString AppVersionText() {
  return QStringLiteral("pdf-translator %1\n%2\n").arg(FromUtf8(AppVersion()), FromUtf8(AppTitle()));
}

}  // namespace pdft
