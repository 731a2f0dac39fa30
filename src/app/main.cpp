// pdf-translator: the desktop program. Creates the main window (which makes its result
// and progress windows) and runs the message loop until the main window closes. Files
// named on the command line are opened when the window first shows.

#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/AppCommandLine.h"
#include "app/AppIdentity.h"
#include "app/MainWindow.h"
#include "app/QtText.h"
#include "app/QtTranslations.h"
#include "core/settings/AppPaths.h"

namespace {

QStringList RawArguments(int argc, char* argv[]) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  return args;
}

int Print(FILE* AStream, const QString& AText, int ACode) {
  std::fputs(AText.toLocal8Bit().constData(), AStream);
  return std::fflush(AStream) == 0 || ACode != 0 ? ACode : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the toolkit starts, so that they work without a display.
  if (const QStringList raw = RawArguments(argc, argv); pdft::AsksForHelpOrVersion(raw)) {
    const pdft::TAppCommandLine line = pdft::ParseAppCommandLine(raw);
    if (line.Help) return Print(stdout, pdft::AppUsageText(), 0);
    if (line.Version) return Print(stdout, pdft::AppVersionText(), 0);
  }
  QApplication app(argc, argv);
  pdft::SetApplicationIdentity();
  pdft::InstallKoreanQtTranslations();
  // The toolkit has taken its own options out of the arguments by now.
  const pdft::TAppCommandLine line = pdft::ParseAppCommandLine(QApplication::arguments().mid(1));
  if (!line.Error.isEmpty())
    return Print(stderr, QStringLiteral("pdf-translator: %1\n\n%2").arg(line.Error, pdft::AppUsageText()), 2);
  if (line.Help) return Print(stdout, pdft::AppUsageText(), 0);
  if (line.Version) return Print(stdout, pdft::AppVersionText(), 0);

  pdft::TMainWindowOptions options;
  options.StartFiles = line.Files;
  options.StartPage = line.Page;
  // An installed program keeps its recent-file list with its other settings, not in
  // whatever folder the desktop started it in.
  if (const pdft::TAppPaths paths; paths.IsInstalled() && paths.EnsureConfigDir())
    options.CurrentFolder = pdft::FromPath(paths.ConfigDir());
  pdft::CloseWindowsOnTerminationSignals();
  pdft::TfrmMain frmMain(options);
  frmMain.show();
  return app.exec();
}
