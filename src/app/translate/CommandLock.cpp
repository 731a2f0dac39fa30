/*
 * Keeps the main window from starting commands while a job runs, for as long as a TCommandLock
 * object lives. The constructor records and disables actions and widgets and starts filtering the
 * window's events; the destructor undoes this and carries out a close that was held back. Locks
 * may nest: a depth counter stored as a property on the window tells CommandLockActive whether one
 * is left and keeps the shared busy bar visible until the last is released.
 */
#include "app/translate/CommandLock.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/SplitterBar.h"

namespace pdft {

namespace {
const char* const LockDepthProperty = "pdftCommandLockDepth";

// Creates the bar on first use and later finds it by object name, so all locks on a window share
// one. The status bar owns it.
QProgressBar* BusyIndicator(TfrmMain& AMain) {
  auto* bar = AMain.StatusBar1->findChild<QProgressBar*>(QStringLiteral("BusyIndicator"));
  if (!bar) {
    bar = new QProgressBar(AMain.StatusBar1);
    bar->setObjectName(QStringLiteral("BusyIndicator"));
    bar->setRange(0, 0);  // no end known: the moving bar
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    AMain.StatusBar1->addPermanentWidget(bar);
    bar->hide();
  }
  return bar;
}
}  // namespace

// A window that was never locked has no such property; the invalid QVariant converts to 0, which
// reads as not locked.
bool CommandLockActive(const TfrmMain& AMain) { return AMain.property(LockDepthProperty).toInt() > 0; }

QString TranslatingPageText(int APageNumber) {
  return QStringLiteral("번역 중입니다... (페이지 %1)").arg(APageNumber);
}

TCommandLock::TCommandLock(TfrmMain& AMain, const QString& AStatusText) : FMain(AMain), FStatusText(AStatusText) {
  FMain.setProperty(LockDepthProperty, FMain.property(LockDepthProperty).toInt() + 1);
  if (!FStatusText.isEmpty()) {
    FPreviousStatus = FMain.StatusPanels[4]->text();
    FMain.StatusPanels[4]->setText(FStatusText);
  }
  BusyIndicator(FMain)->show();
  for (QAction* a : FMain.Menus.ByName) {
    if (!a) continue;
    // The state is saved before disabling. A nested lock therefore records "disabled" and puts
    // that back, leaving the outer lock's effect in place.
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
  // The depth must drop before UpdateControlStates runs below, because that leaves commands
  // disabled while a lock is active.
  const int depth = FMain.property(LockDepthProperty).toInt() - 1;
  FMain.setProperty(LockDepthProperty, depth);
  if (depth <= 0) BusyIndicator(FMain)->hide();
  // The job's own words (a message it left) stay; only the busy text goes.
  if (!FStatusText.isEmpty() && FMain.StatusPanels[4]->text() == FStatusText)
    FMain.StatusPanels[4]->setText(FPreviousStatus);
  // The job may have destroyed a widget or action meanwhile; its QPointer is then null and it is
  // skipped.
  for (auto& [w, enabled] : FWidgets)
    if (w) w->setEnabled(enabled);
  for (auto& [a, enabled] : FActions)
    if (a) a->setEnabled(enabled);
  // Page changes made meanwhile (document translation) changed what the window enables.
  FMain.UpdateControlStates();
  // Posted to the event loop so that the close comes after this destructor. If an outer lock still
  // lasts, its filter catches this close and holds it back again.
  if (FCloseRequested) QTimer::singleShot(0, &FMain, [main = &FMain] { main->close(); });
}

// The previous text is saved only if this lock has shown none yet. Going from page 1 to page 2
// thus still restores what stood there before page 1.
void TCommandLock::SetStatusText(const QString& AText) {
  if (FStatusText.isEmpty()) FPreviousStatus = FMain.StatusPanels[4]->text();
  FStatusText = AText;
  FMain.StatusPanels[4]->setText(AText);
}

// Returning true stops the event before the window sees it. A close is remembered for the
// destructor, whereas a drop is simply lost.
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

// Qt keeps override cursors on a stack, so nested scopes work as long as each set is matched by
// one restore.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace pdft
