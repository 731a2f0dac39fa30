/*
 * Runs the language-model commands of the main window and shows their answers as rendered
 * Markdown. A command checks the engine, gathers its text on the GUI thread and passes an
 * operation to Request, which runs it on another thread and returns once it has ended. FBusy turns
 * away a second command meanwhile, and FCancel is the flag that the cancel button shares with the
 * running request. A successful answer is kept unrendered in FAnswer, which copying and saving
 * use, while the view gets a version prepared for display.
 */
#include "app/llm/LLMPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/UserDialogs.h"
#include "app/llm/MarkdownAnswer.h"
#include "app/translate/CommandLock.h"
#include "app/translate/OffThread.h"
#include "core/assistant/AssistantCommands.h"
#include "core/assistant/LLMAgent.h"
#include "core/engines/RequestContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pipeline/TextUtils.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"

namespace pdft {

namespace {

using TE = TTranslationEngine;

// Set again at the start of each request, because cancelling and progress reports overwrite the
// label.
const char* const WaitingText = "답을 기다리는 중…";

}  // namespace

// The main window must already have its menus, plLLM and SplitterPDF, since they are used at once.
// As a QObject child of that window, this object is deleted with it.
TLLMPanel::TLLMPanel(TfrmMain& AMain) : QObject(&AMain), FMain(AMain) {
  setObjectName(QStringLiteral("LLMPanel"));
  OpenUrlHandler = [](const QUrl& AUrl) { QDesktopServices::openUrl(AUrl); };
  BuildPanel();
  TMainMenus& m = FMain.Menus;
  connect(m.mnuLLMPageSummary, &QAction::triggered, this, &TLLMPanel::mnuLLMPageSummaryClick);
  connect(m.mnuLLMSummrize, &QAction::triggered, this, &TLLMPanel::mnuLLMSummrizeClick);
  connect(m.mnuLLMExplain, &QAction::triggered, this, &TLLMPanel::mnuLLMExplainClick);
  connect(m.mnuLLMSummaryDetail, &QAction::triggered, this, &TLLMPanel::mnuLLMSummaryDetailClick);
  connect(m.mnuLLMAsk, &QAction::triggered, this, &TLLMPanel::mnuLLMAskClick);
  connect(m.mnuLLMPanel, &QAction::triggered, this, &TLLMPanel::mnuLLMPanelClick);
  connect(FMain.SplitterPDF, &QSplitter::splitterMoved, this, [this](int, int AIndex) {
    // Qt numbers a handle by the widget to its right, so handle 2 lies before the third widget;
    // moves of the other handle are ignored here.
    if (AIndex == 2) SplitterLLMMoved();
  });
}

TLLMPanel::~TLLMPanel() = default;

// Stacks the waiting row, the question box and the answer view from top to bottom. The first two
// start hidden: Request shows the row, and ShowPanel switches between question and answer. Qt
// parents own all the widgets.
void TLLMPanel::BuildPanel() {
  QWidget* panel = FMain.plLLM;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  plWaiting = new QWidget(panel);
  plWaiting->setObjectName(QStringLiteral("plWaiting"));
  auto* waitLayout = new QHBoxLayout(plWaiting);
  waitLayout->setContentsMargins(6, 4, 6, 4);
  lblWaiting = new QLabel(QString::fromUtf8(WaitingText), plWaiting);
  lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
  auto* bar = new QProgressBar(plWaiting);
  bar->setRange(0, 0);  // busy: no known end
  bar->setTextVisible(false);
  bar->setMaximumHeight(10);
  btnCancel = new QPushButton(QStringLiteral("취소"), plWaiting);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // The click only raises the flag; Request does the cleaning up when the operation has ended.
    // The button stays disabled until the next request enables it, and FCancel is null when
    // nothing runs.
    if (FCancel) FCancel->store(true);
    btnCancel->setEnabled(false);
    lblWaiting->setText(QStringLiteral("취소하는 중…"));
  });
  waitLayout->addWidget(lblWaiting);
  waitLayout->addWidget(bar, 1);
  waitLayout->addWidget(btnCancel);
  plWaiting->hide();
  layout->addWidget(plWaiting);

  mmQuestion = new QPlainTextEdit(panel);
  mmQuestion->setObjectName(QStringLiteral("mmQuestion"));
  mmQuestion->setFixedHeight(82);
  mmQuestion->setPlaceholderText(QStringLiteral("질문을 입력하고 Enter를 누르세요. (줄 바꿈: Shift+Enter)"));
  mmQuestion->installEventFilter(this);
  mmQuestion->hide();
  layout->addWidget(mmQuestion);

  mmAnswer = new QTextBrowser(panel);
  mmAnswer->setObjectName(QStringLiteral("mmAnswer"));
  mmAnswer->setDocument(new TAnswerDocument(mmAnswer));
  mmAnswer->setFrameShape(QFrame::NoFrame);
  mmAnswer->setReadOnly(true);
  // Otherwise the browser would follow a clicked link itself and replace the answer with the
  // target. anchorClicked is still emitted and decides what happens.
  mmAnswer->setOpenLinks(false);
  mmAnswer->setOpenExternalLinks(false);
  mmAnswer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mmAnswer->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
  // The selection stays visible when the box loses the focus.
  QPalette pal = mmAnswer->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  mmAnswer->setPalette(pal);
  layout->addWidget(mmAnswer, 1);

  // Links open only on a click, and only web and mail addresses.
  connect(mmAnswer, &QTextBrowser::anchorClicked, this, [this](const QUrl& AUrl) {
    const QString scheme = AUrl.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
      if (OpenUrlHandler) OpenUrlHandler(AUrl);
    } else {
      Status(QStringLiteral("이 주소는 열지 않습니다: %1").arg(AUrl.toDisplayString()));
    }
  });
  // Qt sends an empty address when the pointer leaves a link, which clears the status text.
  connect(mmAnswer, &QTextBrowser::highlighted, this,
          [this](const QUrl& AUrl) { Status(AUrl.isEmpty() ? QString() : AUrl.toDisplayString()); });

  mmAnswer->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mmAnswer, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    // Qt hands this menu over to the caller, hence the delete after exec().
    QMenu* menu = mmAnswer->createStandardContextMenu(APos);
    menu->addSeparator();
    QAction* copyAll = menu->addAction(QStringLiteral("답 전체 복사"), this, &TLLMPanel::CopyAnswer);
    QAction* save = menu->addAction(QStringLiteral("Markdown 파일로 저장..."), this, &TLLMPanel::SaveAnswer);
    copyAll->setEnabled(!FAnswer.isEmpty());
    save->setEnabled(!FAnswer.isEmpty());
    menu->exec(mmAnswer->viewport()->mapToGlobal(APos));
    delete menu;
  });
  // The view menu's check mark follows the panel, whoever shows or hides it.
  panel->installEventFilter(this);
}

// Watches two objects: the question box for Enter, and the panel for being shown or hidden. Enter
// is consumed so that no line break is inserted; Shift+Enter goes on to the box. The panel's
// events are only observed and always passed on.
bool TLLMPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == mmQuestion && AEvent->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(AEvent);
    if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !(ke->modifiers() & Qt::ShiftModifier)) {
      // After this event, so that the request does not run inside the key's handling.
      QTimer::singleShot(0, this, &TLLMPanel::SendQuestion);
      return true;
    }
  } else if (AWatched == FMain.plLLM && (AEvent->type() == QEvent::Show || AEvent->type() == QEvent::Hide)) {
    SyncPanelItem();
  }
  return QObject::eventFilter(AWatched, AEvent);
}

void TLLMPanel::SyncPanelItem() {
  QAction* item = FMain.Menus.mnuLLMPanel;
  // Asked relative to the splitter, so switching to another tab or hiding the whole window does
  // not clear the check mark; only hiding the panel itself does.
  const bool shown = FMain.plLLM->isVisibleTo(FMain.SplitterPDF);
  if (item->isChecked() != shown) {
    // This change merely copies the panel's state, so whoever listens to the item must not react
    // to it.
    QSignalBlocker block(item);
    item->setChecked(shown);
  }
}

void TLLMPanel::Inform(const QString& AText) { FMain.Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation, AText); }
void TLLMPanel::Warn(const QString& AText) { FMain.Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning, AText); }
void TLLMPanel::Status(const QString& AText) { FMain.StatusPanels.back()->setText(AText); }

TEngineInfo TLLMPanel::EngineInfo() const { return FMain.GetEngineInfo(); }

// Tells the user when the engine is refused, so callers simply return on false. Summaries of a
// page range are checked against a different group of engines than the other commands.
bool TLLMPanel::CheckEngine(TTranslationEngine AEngine, bool ADocumentSummary) {
  if (ADocumentSummary ? InDocumentSummaryGroup(AEngine) : InAssistantGroup(AEngine)) return true;
  Inform(QString::fromUtf8(ADocumentSummary ? DocumentSummaryGroupMessage : AssistantGroupMessage));
  return false;
}

// Yields 1-based, inclusive page numbers, written only on success. False means either that the
// user cancelled, without a message, or that the range was refused and the warning has already
// been shown.
bool TLLMPanel::AskRange(const QString& APrompt, const QString& AProposal, int& AFirst, int& ALast) {
  QString value = AProposal;
  if (!FMain.Dialogs().InputQuery(&FMain, QStringLiteral("페이지 범위"), APrompt, value)) return false;
  TAssistantPageRange range = ParseAssistantPageRange(ToUtf8(value), FMain.PdfViewC->PageNumber());
  // A range past the end keeps to the document instead of repeating its last page.
  if (!ClampAssistantPageRange(range, FMain.PdfViewC->PageCount())) {
    Warn(FromUtf8(PageRangeOutsideMessage(FMain.PdfViewC->PageCount())));
    return false;
  }
  AFirst = range.First;
  ALast = range.Last;
  return true;
}

// Fills APages with one trimmed string per page, in page order. On false the user has been told
// why, and APages may hold only part of the range, so it must not be used.
bool TLLMPanel::CollectPages(int AFirst, int ALast, std::vector<std::string>& APages) {
  // Read from the document, so the view stays on its page and keeps its page state.
  TPdfDocument& doc = FMain.PdfViewC->Document();
  APages.clear();
  try {
    for (int p = AFirst; p <= ALast; ++p) {
      // Page numbers start at 1 but the document's index at 0: the range 3 to 5 reads indexes 2, 3
      // and 4.
      TPdfPage& page = doc.Pages(p - 1);
      APages.push_back(TrimText(page.ReadText(0, page.CharCount())));
    }
  } catch (const std::exception& e) {
    Warn(FromUtf8(e.what()));
    return false;
  }
  if (PagesHaveNoText(APages)) {
    Inform(QString::fromUtf8(NoPageTextMessage));
    return false;
  }
  return true;
}

// Runs AOperation off the GUI thread while the panel shows the wait. The operation must carry
// copies of its input and must not touch widgets or the document. True means AAnswer is set,
// possibly to an empty text; false means cancelled or failed, already reported, with AAnswer
// untouched.
bool TLLMPanel::Request(const TEngineInfo& AInfo, std::function<std::string(TLLMAgent&)> AOperation,
                        QString& AAnswer, bool AChunked) {
  struct TOutcome {
    std::string Answer;
    std::string Error;
  };
  TLLMAgent agent(AInfo, ReadEngineEndpoints(*FMain.ConfigIni()));
  // Shared ownership, because a queued label update may still hold the flag after this method has
  // returned and FCancel has been reset.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  FCancel = cancel;
  if (AChunked)
    agent.OnProgress = [this, cancel](int ADone, int ATotal) {
      // On the agent's thread: the label is changed on the GUI thread.
      QMetaObject::invokeMethod(
          this,
          [this, ADone, ATotal, cancel] {
            // An update queued before the cancel click can arrive after it; without this test it
            // would overwrite the cancelling message.
            if (cancel->load()) return;
            // The total includes the final overall summary. With ATotal 4, ADone 0 to 2 show 1/3
            // to 3/3, and ADone 3 shows the overall step.
            const QString text = ADone + 1 < ATotal
                                     ? QStringLiteral("블록 요약 %1/%2 요청 중…").arg(ADone + 1).arg(ATotal - 1)
                                     : QStringLiteral("전체 요약 요청 중…");
            lblWaiting->setText(text);
            Status(text);
          },
          Qt::QueuedConnection);
      return !cancel->load();
    };

  // Set before the wait begins, because menu commands and a queued SendQuestion test it to avoid
  // starting a second request.
  FBusy = true;
  TOutcome outcome;
  {
    // The wait cursor and the command lock live only in this block, so both are gone before a
    // warning box opens further down.
    TWaitCursor wait;
    // The wait is shown where the answer will be.
    if (!FMain.plLLM->isVisible()) {
      FMain.PageControl1->setCurrentWidget(FMain.TabPDF);
      FMain.plLLM->show();
      SplitterLLMMoved();
    }
    TCommandLock lock(FMain);
    // The panel itself stays usable: it shows the wait and the cancel button.
    FMain.plLLM->setEnabled(true);
    // Read-only rather than disabled, so that the question can still be read, selected and copied
    // during the wait.
    mmQuestion->setReadOnly(true);
    lblWaiting->setText(QString::fromUtf8(WaitingText));
    btnCancel->setEnabled(true);
    plWaiting->show();
    Status(QString::fromUtf8(WaitingText));
    // Called when the wait is fully set up but before the operation starts.
    if (OnRequestStarted) OnRequestStarted();
    try {
      // The agent and the operation are moved into the task, so neither may be used here
      // afterwards; the error text therefore travels back inside the outcome.
      outcome = RunOffGuiThread([agent = std::move(agent), op = std::move(AOperation), cancel]() mutable {
        // The cancel button aborts the request under way and any that would follow.
        TRequestScope scope(nullptr, nullptr, cancel.get());
        TOutcome o;
        o.Answer = op(agent);
        o.Error = agent.ErrorMessage();
        return o;
      });
    } catch (const std::exception& e) {
      // An exception takes the same path as an error reported by the agent, so the clean-up below
      // runs in either case.
      outcome.Answer.clear();
      outcome.Error = e.what();
    }
    plWaiting->hide();
    mmQuestion->setReadOnly(false);
  }
  FBusy = false;
  // Only the member is cleared; the local pointer still holds the flag for the test below.
  FCancel.reset();
  // Tested before the outcome, so an answer that arrives after the click is dropped, and an error
  // caused by the abort is not shown as a warning.
  if (cancel->load()) {
    // The user's own decision: said in the status bar, the previous answer stays.
    Status(QStringLiteral("요청을 취소했습니다."));
    return false;
  }
  // An error counts only when there is no answer: text that comes with an error is still shown. An
  // empty answer without an error is a success, noted in the status bar.
  if (outcome.Answer.empty() && !outcome.Error.empty()) {
    Status(QString());
    Warn(FromUtf8(outcome.Error));
    return false;
  }
  AAnswer = FromUtf8(outcome.Answer);
  Status(AAnswer.trimmed().isEmpty() ? QStringLiteral("모델의 답이 비어 있습니다.") : QStringLiteral("답을 받았습니다."));
  return true;
}

// Shows either an empty question box or the answer view, never both. The zoom is applied last,
// since showing the panel changes the room left for the source view.
void TLLMPanel::ShowPanel(bool AQuestion) {
  FMain.PageControl1->setCurrentWidget(FMain.TabPDF);
  FMain.plLLM->show();
  if (AQuestion) {
    mmQuestion->clear();
    mmQuestion->show();
    mmAnswer->hide();
  } else {
    mmQuestion->hide();
    mmAnswer->show();
  }
  SplitterLLMMoved();
}

void TLLMPanel::ShowAnswer(const QString& AAnswer) {
  // The text is kept as received; AnswerForDisplay affects only what the view renders.
  FAnswer = AAnswer;
  ShowPanel(false);
  ParseAndShowMarkdown(mmAnswer, AnswerForDisplay(AAnswer));
}

void TLLMPanel::mnuLLMPageSummaryClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  // Read once, so the engine that was checked is also the one the request uses, even if the
  // setting changes in between.
  const TEngineInfo info = EngineInfo();
  if (!CheckEngine(info.Engine, false)) return;
  const std::string text = ToUtf8(FMain.PdfViewC->PageText());
  if (PagesHaveNoText({text})) {
    Inform(QString::fromUtf8(NoPageTextMessage));
    return;
  }
  QString answer;
  if (Request(info, [text](TLLMAgent& A) { return A.Summarize(text); }, answer)) ShowAnswer(answer);
}

// Summarises a range of pages. The range is checked against the limit before any page is read, and
// RouteSummary then decides between one request with the joined text and a summary in blocks.
void TLLMPanel::mnuLLMSummrizeClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  const TEngineInfo info = EngineInfo();
  if (!CheckEngine(info.Engine, true)) return;
  const int pageCount = FMain.PdfViewC->PageCount();
  // With 120 pages and a configured maximum of 30 the limit is 30: Ollama is offered 1-120, other
  // engines 1-30. A document of 12 pages lowers the limit to 12.
  const int limit = std::min(pageCount, FMain.ConfigIni()->Read(cfg::LLMMaxPageSummary));
  QString prompt, proposal;
  if (info.Engine == TE::teOllama) {
    prompt = QStringLiteral("요약할 페이지 범위를 입력하세요. (1-%1)").arg(pageCount);
    proposal = QStringLiteral("1-%1").arg(pageCount);
  } else {
    prompt = QStringLiteral("요약할 페이지 범위를 입력하세요. 최대 %1페이지(1-%2)").arg(limit).arg(pageCount);
    proposal = QStringLiteral("1-%1").arg(limit);
  }
  int first = 0, last = 0;
  if (!AskRange(prompt, proposal, first, last)) return;
  // Both ends count, so pages 3 to 7 are 5 pages.
  const TSummaryRoute route = RouteSummary(info.Engine, last - first + 1, limit);
  if (route == TSummaryRoute::srOverLimit) {
    Warn(FromUtf8(SummaryLimitMessage(limit)));
    return;
  }
  std::vector<std::string> pages;
  if (!CollectPages(first, last, pages)) return;
  QString answer;
  bool ok = false;
  if (route == TSummaryRoute::srChunked) {
    // The pages stay separate here so that the agent can group them; the last argument turns on
    // the progress text.
    ok = Request(info, [pages](TLLMAgent& A) { return A.SummarizePDF(pages); }, answer, true);
  } else {
    const std::string text = JoinPagesForSummary(pages);
    ok = Request(info, [text](TLLMAgent& A) { return A.Summarize(text); }, answer);
  }
  if (ok) ShowAnswer(answer);
}

void TLLMPanel::mnuLLMSummaryDetailClick() {
  if (FBusy || !FMain.DocumentOpen()) return;
  const TEngineInfo info = EngineInfo();
  if (!CheckEngine(info.Engine, false)) return;
  const int pageCount = FMain.PdfViewC->PageCount();
  const int limit = std::min(pageCount, FMain.ConfigIni()->Read(cfg::LLMMaxPageDetail));
  int first = 0, last = 0;
  if (!AskRange(QStringLiteral("페이지 범위를 입력하세요. 최대 %1페이지(1-%2)").arg(limit).arg(pageCount),
                QStringLiteral("1-%1").arg(limit), first, last))
    return;
  // The proposal keeps within the limit, but the user may type more. That is refused only for
  // engines that have a page limit.
  if (last - first + 1 > limit && HasAssistantPageLimit(info.Engine)) {
    Warn(FromUtf8(DetailLimitMessage(limit)));
    return;
  }
  std::vector<std::string> pages;
  if (!CollectPages(first, last, pages)) return;
  const std::string text = JoinPagesForSummary(pages);
  QString answer;
  if (Request(info, [text](TLLMAgent& A) { return A.SummarizeAndExplain(text); }, answer)) ShowAnswer(answer);
}

// Unlike the summary commands, this one does not return silently without a document: a missing
// document and a missing selection give the same message.
void TLLMPanel::mnuLLMExplainClick() {
  if (FBusy) return;
  TPdfControl* view = FMain.PdfViewC;
  if (!FMain.DocumentOpen() || !view->SelectionActive() || view->SelLength() <= 0) {
    Inform(QString::fromUtf8(NoSelectionForExplainMessage));
    return;
  }
  QString selected = view->SelText();
  // Drops the control character U+0002 from the selection, as SendQuestion does for its context.
  selected.remove(QChar(2));
  const TEngineInfo info = EngineInfo();
  if (!CheckEngine(info.Engine, false)) return;
  const std::string text = ToUtf8(selected);
  QString answer;
  if (Request(info, [text](TLLMAgent& A) { return A.Explain(text); }, answer)) ShowAnswer(answer);
}

// Needs no open document, and the engine is checked only when the question is sent.
void TLLMPanel::mnuLLMAskClick() {
  if (FBusy) return;
  ShowPanel(true);
  mmQuestion->setFocus(Qt::OtherFocusReason);
}

// Runs from a timer after Enter, so the state is tested again here: pressing Enter twice queues
// two calls, and FBusy stops the second while the first is waiting. A selection in the document
// goes along as context; without one the context is empty.
void TLLMPanel::SendQuestion() {
  if (FBusy) return;
  const QString question = mmQuestion->toPlainText();
  if (question.trimmed().isEmpty()) return;
  TPdfControl* view = FMain.PdfViewC;
  QString context;
  if (FMain.DocumentOpen() && view->SelectionActive() && view->SelLength() > 0) {
    context = view->SelText();
    context.remove(QChar(2));
  }
  const TEngineInfo info = EngineInfo();
  if (!CheckEngine(info.Engine, false)) return;
  QString answer;
  if (!Request(info, [q = ToUtf8(question), c = ToUtf8(context)](TLLMAgent& A) { return A.Ask(q, c); }, answer))
    return;
  // Does not go through ShowAnswer, which would hide the question box; here the question stays
  // visible above its answer.
  FAnswer = answer;
  ParseAndShowMarkdown(mmAnswer, AnswerForDisplay(answer));
  mmAnswer->show();
}

void TLLMPanel::mnuLLMPanelClick() {
  // Qt has already toggled the item when triggered arrives, so its check mark is the wanted state.
  FMain.plLLM->setVisible(FMain.Menus.mnuLLMPanel->isChecked());
  FMain.DoZoom();
}

// Also called directly after the panel is shown from code, because the splitter's signal reports
// only moved handles.
void TLLMPanel::SplitterLLMMoved() {
  // The splitter lays the panel out; the source view takes the zoom's size in what is left.
  FMain.DoZoom();
}

void TLLMPanel::CopyAnswer() {
  if (!FAnswer.isEmpty()) QApplication::clipboard()->setText(FAnswer);
}

void TLLMPanel::SaveAnswer() {
  if (FAnswer.isEmpty()) return;
  QString proposed = QStringLiteral("answer.md");
  // For "report.v2.pdf" this proposes "report.v2_LLM.md", as only the last extension is removed.
  if (FMain.DocumentOpen()) proposed = QFileInfo(FMain.FPDFName).completeBaseName() + QStringLiteral("_LLM.md");
  QString file = FMain.Dialogs().SaveFileName(&FMain, QStringLiteral("Markdown 파일로 저장"), proposed,
                                              QStringLiteral("Markdown (*.md);;모든 파일 (*)"));
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".md");
  // Written whole or not at all.
  QSaveFile out(file);
  const QByteArray bytes = FAnswer.toUtf8();
  // The target is replaced only by commit(). If an earlier step fails, the tests stop there and an
  // existing file keeps its content.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    Warn(QStringLiteral("파일을 저장할 수 없습니다: %1").arg(file));
    return;
  }
  Status(QStringLiteral("저장했습니다: %1").arg(file));
}

}  // namespace pdft
