#include "app/translate/CommandLock.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/SplitterBar.h"

namespace pdft {

TCommandLock::TCommandLock(TfrmMain& AMain) : FMain(AMain) {
  for (QAction* a : FMain.Menus.ByName) {
    if (!a) continue;
    FActions.emplace_back(a, a->isEnabled());
    a->setEnabled(false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FMain.PanelToolbar, FMain.TreeViewBookmarks, FMain.PdfViewC,
                                                    FMain.PdfControlSrc, FMain.PdfControlTgt, FMain.PdfSplitter,
                                                    FMain.plLLM}) {
    if (!w) continue;
    FWidgets.emplace_back(w, w->isEnabled());
    w->setEnabled(false);
  }
  FMain.installEventFilter(this);
}

TCommandLock::~TCommandLock() {
  FMain.removeEventFilter(this);
  for (auto& [w, enabled] : FWidgets)
    if (w) w->setEnabled(enabled);
  for (auto& [a, enabled] : FActions)
    if (a) a->setEnabled(enabled);
  // Page changes made meanwhile (document translation) changed what the window enables.
  FMain.UpdateControlStates();
  if (FCloseRequested) QTimer::singleShot(0, &FMain, [main = &FMain] { main->close(); });
}

bool TCommandLock::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == &FMain) {
    switch (AEvent->type()) {
      case QEvent::Close:
        FCloseRequested = true;
        AEvent->ignore();
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        AEvent->ignore();
        return true;
      default:
        break;
    }
  }
  return QObject::eventFilter(AWatched, AEvent);
}

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace pdft
