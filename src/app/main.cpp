// pdf-translator: the desktop program. Creates the main window (which makes its result
// and progress windows) and runs the message loop until the main window closes.

#include <QApplication>

#include "app/MainWindow.h"
#include "app/QtTranslations.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pdf-translator"));
  pdft::InstallKoreanQtTranslations();
  pdft::TfrmMain frmMain;
  frmMain.show();
  return app.exec();
}
