#pragma once
// While a translation waits for its engine with the event loop running, the window must
// not start anything that reads or changes the documents being translated: this lock
// disables every menu command, the toolbar, the bookmark tree and the three page views
// (they still paint), and holds back closing the window and dropped files. Releasing it
// restores the states it found, then lets the window recompute its document-dependent
// ones; a close asked for meanwhile happens right after. The progress window and the
// result window stay usable. GUI thread only.

#include <QObject>
#include <QPointer>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace pdft {

class TfrmMain;

class TCommandLock : public QObject {
public:
  explicit TCommandLock(TfrmMain& AMain);
  ~TCommandLock() override;
  TCommandLock(const TCommandLock&) = delete;
  TCommandLock& operator=(const TCommandLock&) = delete;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TfrmMain& FMain;
  std::vector<std::pair<QPointer<QAction>, bool>> FActions;
  std::vector<std::pair<QPointer<QWidget>, bool>> FWidgets;
  bool FCloseRequested = false;
};

// The hourglass for a scope, whatever the outcome.
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace pdft
