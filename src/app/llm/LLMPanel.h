#pragma once
// TLLMPanel: the "LLM(&L)" menu's commands and the side panel right of the source view
// on the tab "PDF" (plLLM: the question box mmQuestion above the answer box mmAnswer).
// A summary of the current page, of a page range (chunked beyond the page limit), an
// explanation of the selection, a summary with explanations (hidden item) and a free
// question about the selection, each sent by a TLLMAgent with the engine chosen in the
// engine list. Answers are Markdown, rendered by ParseAndShowMarkdown.
//
// Requests never run on the GUI thread: the agent works on a thread of its own while the
// window's event loop runs, TCommandLock holds every other command (closing the window
// waits for the answer), the panel shows that the answer is on its way (for a chunked
// summary, which request is running) with a cancel button that aborts the request. A
// failed or cancelled request keeps the previous answer; a failure shows the engine's
// message.
//
// The object is a child of the window, created once its widgets exist. GUI thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/TranslationTypes.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QWidget;

namespace pdft {

class TfrmMain;
class TLLMAgent;

class TLLMPanel : public QObject {
  Q_OBJECT
public:
  explicit TLLMPanel(TfrmMain& AMain);
  ~TLLMPanel() override;

  void mnuLLMPageSummaryClick();
  void mnuLLMSummrizeClick();
  void mnuLLMExplainClick();
  void mnuLLMSummaryDetailClick();
  void mnuLLMAskClick();
  // Enter in the question box (Shift+Enter starts a new line).
  void SendQuestion();
  void mnuLLMPanelClick();
  void SplitterLLMMoved();
  // Shows AAnswer in the panel as the commands do.
  void ShowAnswer(const QString& AAnswer);

  // The widgets inside plLLM.
  QPlainTextEdit* mmQuestion = nullptr;
  QTextBrowser* mmAnswer = nullptr;
  QWidget* plWaiting = nullptr;  // "답을 기다리는 중" with the progress and the cancel button
  QLabel* lblWaiting = nullptr;
  QPushButton* btnCancel = nullptr;

  // The Markdown of the answer shown now (whole, also when the box shows it cut).
  const QString& Answer() const { return FAnswer; }
  bool Busy() const { return FBusy; }
  // Saves the answer as a Markdown file (the save dialog); the panel's context menu.
  void SaveAnswer();
  void CopyAnswer();
  // How a clicked link is opened; tests replace it. Default: the desktop's browser, for
  // http, https and mailto addresses only.
  std::function<void(const QUrl&)> OpenUrlHandler;
  // Called on the GUI thread when a request starts (tests use it to act meanwhile).
  std::function<void()> OnRequestStarted;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildPanel();
  void Inform(const QString& AText);
  void Warn(const QString& AText);
  void Status(const QString& AText);
  TEngineInfo EngineInfo() const;
  // The engine check of a command: false (with the box) when the engine is not allowed.
  bool CheckEngine(TTranslationEngine AEngine, bool ADocumentSummary);
  // Asks for a page range; false when cancelled or when the range holds no page (the box
  // shown). ARange receives first and last page inside the document.
  bool AskRange(const QString& APrompt, const QString& AProposal, int& AFirst, int& ALast);
  // The trimmed texts of pages AFirst..ALast, read from the source document; false (the
  // box shown) when a page cannot be read or no page holds any text.
  bool CollectPages(int AFirst, int ALast, std::vector<std::string>& APages);
  // Runs AOperation on an agent for AInfo off the GUI thread; false (with the warning)
  // when it failed or was cancelled. AChunked shows which request of the summary runs.
  bool Request(const TEngineInfo& AInfo, std::function<std::string(TLLMAgent&)> AOperation, QString& AAnswer,
               bool AChunked = false);
  void ShowPanel(bool AQuestion);
  void SyncPanelItem();

  TfrmMain& FMain;
  QString FAnswer;
  bool FBusy = false;
  std::shared_ptr<std::atomic<bool>> FCancel;
};

}  // namespace pdft
