#pragma once
// The window program's command line: files to open, the page to show, --help, --version.
//
//   pdf-translator [--page N] [FILE ...]
//
// Files are made absolute (a "file://" address becomes its local path); "--" ends the
// options. Toolkit options (-platform, -style, ...) are removed by QApplication before the
// arguments reach ParseAppCommandLine, which therefore rejects every other option.

#include <QString>
#include <QStringList>

namespace pdft {

struct TAppCommandLine {
  QStringList Files;  // absolute paths, in the order given
  int Page = 0;       // --page N; 0 when not given
  bool Help = false;
  bool Version = false;
  QString Error;  // a usage error; empty when the line is valid
};

// AArgs: the arguments after the program name.
TAppCommandLine ParseAppCommandLine(const QStringList& AArgs);
// True when AArgs asks for --help/-h or --version before any "--": answered before the
// toolkit starts, so they work without a display.
bool AsksForHelpOrVersion(const QStringList& AArgs);
QString AppUsageText();
QString AppVersionText();

}  // namespace pdft
