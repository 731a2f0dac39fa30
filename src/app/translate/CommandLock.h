#pragma once
// While a translation waits for its engine with the event loop running, the window must
// not start anything that reads or changes the documents being translated: this lock
// disables every menu command, the toolbar, the bookmark tree and the three page views
// (they still paint), and holds back closing the window and dropped files. Releasing it
// restores the states it found, then lets the window recompute its document-dependent
// ones; a close asked for meanwhile happens right after. The progress window and the
// result window stay usable. While a lock lasts the status bar says what runs (when given
// a text) beside a busy indicator, and the window's own enabling (UpdateControlStates)
// leaves every command disabled. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace pdft {

class TfrmMain;

class TCommandLock : public QObject {
public:
  explicit TCommandLock(TfrmMain& AMain, const QString& AStatusText = {});
  ~TCommandLock() override;
  // A new text for what runs (the page a document translation is at).
  void SetStatusText(const QString& AText);
  TCommandLock(const TCommandLock&) = delete;
  TCommandLock& operator=(const TCommandLock&) = delete;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TfrmMain& FMain;
  std::vector<std::pair<QPointer<QAction>, bool>> FActions;
  std::vector<std::pair<QPointer<QWidget>, bool>> FWidgets;
  bool FCloseRequested = false;
  QString FStatusText;
  QString FPreviousStatus;
};

// True while a TCommandLock lasts on AMain.
bool CommandLockActive(const TfrmMain& AMain);

// "번역 중입니다... (페이지 N)".
QString TranslatingPageText(int APageNumber);

// The hourglass for a scope, whatever the outcome.
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace pdft
