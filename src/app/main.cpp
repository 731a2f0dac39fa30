// pdf-translator: the desktop program. Sets the title, creates the main window and the
// progress window, and runs the message loop until the main window closes.

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/ProgressWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pdf-translator"));
  pdft::TfrmMain frmMain;
  pdft::TfrmProgress frmProgress(&frmMain);
  frmMain.show();
  return app.exec();
}
