#pragma once
// How the desktop knows the program: its name and version, the desktop file name (so the
// desktop groups the windows under the menu entry pdf-translator.desktop) and the window
// icon (the installed theme icon "pdf-translator", else the copy built into the program).
// Call once after QApplication is made.

#include <QIcon>

namespace pdft {

void SetApplicationIdentity();
QIcon ApplicationIcon();

// Ends the program in order on SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C in a terminal):
// the windows are closed, so the main window writes its settings as on a normal exit.
void CloseWindowsOnTerminationSignals();

}  // namespace pdft
