// TTranslationCommands: the document translation with its progress window, and the
// parallel text translation of the debugging menu.

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <limits>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/ProgressWindow.h"
#include "app/QtText.h"
#include "app/ZoomLayout.h"
#include "app/translate/CommandLock.h"
#include "app/translate/FailureReport.h"
#include "app/translate/OffThread.h"
#include "app/translate/TranslationCommands.h"
#include "core/pipeline/PageCreator.h"
#include "core/engines/TranslationEngine.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPageSharing.h"
#include "core/pipeline/TranslationWorkerPool.h"
#include "core/pipeline/DocumentJob.h"
#include "core/engines/TranslationCache.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"
#include "core/settings/EngineProfile.h"

namespace pdft {

void TTranslationCommands::mnuTranslateDocumentClick() {
  // 1.
  if (FBusy || !FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  TPdfControl* tgt = FMain.PdfControlTgt;
  const int pageCount = view->PageCount();
  // 2.
  QString value = QStringLiteral("1-%1").arg(pageCount);
  if (!Dialogs().InputQuery(&FMain, QStringLiteral("페이지 범위"),
                            QStringLiteral("번역할 페이지 범위를 입력하세요.(1 ~ %1)").arg(pageCount), value))
    return;
  TPageRange range = ParsePageRange(value, pageCount, view->PageNumber());
  // What was asked for beyond the document is said, never silently dropped.
  const TPageRange asked = ParsePageRange(value, std::numeric_limits<int>::max(), view->PageNumber());
  if (range.First < 1) range.First = 1;
  if (asked.First > pageCount) {
    Inform(QStringLiteral("%1쪽까지만 있습니다: %2-%3에는 번역할 페이지가 없습니다.")
               .arg(pageCount)
               .arg(asked.First)
               .arg(asked.Last));
    return;
  }
  if (range.Count() == 0) {
    Inform(QStringLiteral("페이지 범위가 올바르지 않습니다: %1").arg(value));
    return;
  }
  if (asked.Last > pageCount || asked.First < 1)
    Inform(QStringLiteral("%1쪽까지만 있습니다: %2-%3을 번역합니다.").arg(pageCount).arg(range.First).arg(range.Last));
  // Pages that are only pictures (scans) have nothing to translate, unless they can be
  // recognised first.
  const bool ocr = FMain.OcrAvailable && FMain.OcrAvailable();
  if (!RangeHasText(range) && !(ocr && RangeLooksScanned(range))) {
    // With OCR at hand, pages without text and without pictures have nothing to offer it.
    ReportNoText(QStringLiteral("%1-%2쪽에는 텍스트가 없습니다 (이미지로만 된 페이지입니다).").arg(range.First).arg(range.Last),
                 ocr ? nullptr : FMain.Menus.mnuOCRDocument);
    return;
  }
  // 3.-5.
  FMain.FStop = false;
  tgt->Close();
  if (!EnsureTargetDocument(true)) return;
  // 6.
  TfrmProgress* progress = Progress();
  progress->SetPageCount(range.Last - range.First + 1);
  progress->SetStop(false);
  progress->move(FMain.x() + static_cast<int>(std::ceil((FMain.width() - progress->width()) * 0.5)),
                 FMain.y() + static_cast<int>(std::ceil((FMain.height() - progress->height()) * 0.5)));
  progress->SetPageNumber(0);
  progress->show();
  // 7.
  const int rememberedPage = view->PageNumber();
  int rememberedZoom = -1;
  const int entry = FMain.ZoomEntry();
  if (entry != zi100Percent && entry != ziActualSize) {
    rememberedZoom = entry;
    FMain.SelectZoomEntry(zi100Percent);
    FMain.DoZoom();
  }
  // 8.
  progress->SetStop(false);
  FSaveEnabled = false;
  FMain.Menus.mnuSavePDF->setEnabled(false);
  FMain.PageControl1->setCurrentWidget(FMain.TabPDFTgt);
  // Up to K pages are translated at once by the document job on a thread of its own,
  // working on a copy of the document; its pages come back in page order and are appended
  // here. The cancel button starts no further page and ends the engine waits and requests
  // of the pages in flight at once; those pages are kept with what was translated, and the
  // summary names their blocks.
  bool cancelled = false;
  std::vector<TPageTranslationReport> reports;
  // The composer's messages (a page that could not be made), each said once after the run.
  std::vector<std::pair<TMessageKind, QString>> pageMessages;
  const auto sayOnce = [&pageMessages](TMessageKind AKind, const QString& AText) {
    for (const auto& m : pageMessages)
      if (m.second == AText) return;
    pageMessages.emplace_back(AKind, AText);
  };
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  progress->OnCancel = [cancel] { *cancel = true; };
  const int concurrency = std::clamp(static_cast<int>(FMain.ConfigIni()->Read(cfg::Concurrency)), 1, MaxConcurrency);
  {
    TWaitCursor wait;
    TCommandLock lock(FMain);
    TPageJobSettings settings;
    TFrameGeometry geometry;
    std::vector<uint8_t> sourceCopy;
    bool ready = false;
    try {
      // Every page is composed as the view shows the first one at 100 %, shifted by its
      // own crop box as the view would be.
      view->SetPageNumber(range.First);
      settings = PageJobSettings();
      settings.ShiftFromCropBox = true;
      settings.Option.Endpoints.BlockRequests = concurrency;
      geometry = ViewGeometry();
      sourceCopy = view->Document().SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity);
      ready = true;
    } catch (const std::exception& e) {
      Fail(FromUtf8(e.what()));
    }
    // Pages that draw the same source image share one copy of it in the translated document.
    std::unique_ptr<TSharedPageAppender> appender;
    if (ready) appender = std::make_unique<TSharedPageAppender>(tgt->Document());
    if (ready) {
      progress->show();
      progress->raise();
      lock.SetStatusText(TranslatingPageText(range.First));
      FBusy = true;
      // The job's callbacks run on its thread: what they carry is handed to this thread.
      const auto onWindow = [this](std::function<void()> AWork) {
        QMetaObject::invokeMethod(this, std::move(AWork), Qt::QueuedConnection);
      };
      const auto pageDone = [&](TDocumentPageOutcome& AOutcome) {
        TPageJobResult& result = AOutcome.Result;
        if (result.Failed)
          sayOnce(TMessageKind::mkError, FromUtf8(result.Message));
        else if (!result.Success && !result.Message.empty())
          sayOnce(TMessageKind::mkWarning, FromUtf8(result.Message));
        bool appended = false;
        if (AOutcome.Appended) {
          // The source view shows the page added; its blocks are moved to where the view
          // shows that page (a page of another size lies elsewhere than the first one).
          view->SetPageNumber(AOutcome.PageNumber);
          const TFrameGeometry shown = ViewGeometry();
          const double dx = shown.DrawX - geometry.DrawX, dy = shown.DrawY - geometry.DrawY;
          for (TTextRect& r : result.Rects) {
            r.Left += dx;
            r.Right += dx;
            r.Top += dy;
            r.Bottom += dy;
          }
          try {
            appended = AppendPage(result, AOutcome.PageNumber, appender.get());
          } catch (const std::exception& e) {
            result.Report.PageMessage = e.what();
            sayOnce(TMessageKind::mkError, FromUtf8(e.what()));
          }
          tgt->InvalidatePage();
        }
        result.Report.PageNumber = AOutcome.PageNumber;
        result.Report.Composed = appended;
        if (!appended && result.Report.PageMessage.empty()) result.Report.PageMessage = result.Message;
        if (!appended)
          lock.SetStatusText(QStringLiteral("페이지 %1: 실패 - %2")
                                 .arg(AOutcome.PageNumber)
                                 .arg(FromUtf8(OneLine(result.Report.FirstReason()))));
        reports.push_back(std::move(result.Report));
      };
      try {
        RunOffGuiThread([&, sourceCopy = std::move(sourceCopy)] {
          TPdfDocument source, scratch;
          source.LoadFromBytes(sourceCopy);
          TDocumentTranslationJob job(source, scratch);
          job.SetRange(range.First, range.Last);
          job.SetConcurrency(concurrency);
          job.SetSettings(settings);
          job.SetGeometry(geometry);
          job.SetAbortFlag(cancel);
          job.SetStopFlag(cancel.get());
          job.SetKeepCutShortPages(true);
          job.SetHandOverPages(true);
          job.OnPageStarted = [&](int ANumber) {
            onWindow([&lock, ANumber] { lock.SetStatusText(TranslatingPageText(ANumber)); });
          };
          job.OnProgress = [&](int AFinished, int) {
            onWindow([progress, AFinished] { progress->SetPageNumber(AFinished); });
          };
          job.OnPage = [&](const TDocumentPageOutcome& AOutcome) {
            onWindow([&pageDone, outcome = std::make_shared<TDocumentPageOutcome>(AOutcome)] { pageDone(*outcome); });
          };
          job.Run();
        });
      } catch (const std::exception& e) {
        sayOnce(TMessageKind::mkError, FromUtf8(e.what()));
      }
      // Pages handed over just before the job ended.
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
      FBusy = false;
      cancelled = *cancel || progress->Stop();
    }
  }
  progress->OnCancel = nullptr;
  if (const std::string warning = TTranslationCache::Instance().TakeWarning(); !warning.empty())
    Warn(FromUtf8(warning));
  for (const auto& [kind, text] : pageMessages) {
    if (kind == TMessageKind::mkError)
      Fail(text);
    else
      Warn(text);
  }
  if (cancelled) {
    progress->hide();
    FSaveEnabled = true;
    FMain.StatusPanels[4]->setText(QStringLiteral("문서 번역이 취소되었습니다."));
  }
  RestoreCommandStates();
  // 10.
  progress->hide();
  // Before the save prompt: one summary of the pages whose blocks stayed in the source
  // language, with the first reason of each.
  const QString summary = DocumentFailureSummary(reports);
  if (!summary.isEmpty()) {
    if (!cancelled) {
      FFailureStatus = DocumentFailureStatus(reports);
      FMain.StatusPanels[4]->setText(FFailureStatus);
    }
    Warn(summary);
  }
  // 11.
  if (tgt->Active() && tgt->PageCount() >= 1) {
    const QString proposed = DocumentTranslationPdfName(FMain.FPDFName, FMain.TargetLangCode(), range, pageCount);
    const QString path = SaveTranslation(proposed);
    if (!path.isEmpty()) OpenFileHandler(path);
  }
  // 12.
  view->SetPageNumber(rememberedPage);
  FollowSourcePage();
  if (rememberedZoom >= 0) {
    FMain.SelectZoomEntry(rememberedZoom);
    FMain.DoZoom();
  }
  RestoreCommandStates();
}

bool TTranslationCommands::RangeHasText(const TPageRange& ARange) {
  TPdfDocument& doc = FMain.PdfViewC->Document();
  for (int i = ARange.First; i <= ARange.Last; ++i) {
    try {
      if (doc.Pages(i - 1).CharCount() > 0) return true;
    } catch (const std::exception&) {
      // A damaged page: the run itself reports it.
      return true;
    }
  }
  return false;
}

void TTranslationCommands::ReportNoText(const QString& AText, QAction* AOcr) {
  QAction* ocr = AOcr;
  if (ocr && FMain.IsCommandAvailable(ocr) && ocr->isEnabled()) {
    if (Dialogs().ShowMessage(&FMain, TMessageKind::mkConfirmation,
                              AText + QStringLiteral("\r\nOCR로 텍스트를 인식하시겠습니까?")))
      ocr->trigger();
    return;
  }
  Inform(AText);
}

bool TTranslationCommands::RangeLooksScanned(const TPageRange& ARange) {
  for (int i = ARange.First; i <= ARange.Last; ++i) {
    try {
      TPdfPageFrame page;
      page.Document().LoadFromBytes(ExtractPage(FMain.PdfViewC->Document(), i - 1));
      page.DocumentChanged();
      page.SetPageNumber(1);
      if (LooksScanned(page, true)) return true;
    } catch (const std::exception&) {
      // A damaged page: the run itself reports it.
      return true;
    }
  }
  return false;
}

QString TTranslationCommands::GetPageText(int APageNumber) {
  FMain.PdfViewC->SetPageNumber(APageNumber);
  return FMain.PdfViewC->PageText();
}

void TTranslationCommands::ProcessTranslatedPage(int APageIndex, const QString& AText) {
  const QString rule(39, QLatin1Char('='));
  QPlainTextEdit* memo = FMain.Memo1;
  memo->appendPlainText(rule);
  memo->appendPlainText(QStringLiteral("Page Index=%1").arg(APageIndex));
  memo->appendPlainText(rule);
  memo->appendPlainText(AText);
}

void TTranslationCommands::MenuItem2Click() {
  if (FBusy || !FMain.DocumentOpen()) return;
  // 1.
  TTranslationOption option;
  option.EngineInfo = FMain.GetEngineInfo();
  option.LanguagePair = FMain.SelectedLanguage();
  option.Endpoints = ReadEngineEndpoints(*FMain.ConfigIni());
  // 2.
  // An engine that reports its failures, so a page that failed is never listed as translated.
  auto pool = std::make_unique<TTranslationWorkerPool>(4, &CreateReportingTranslationEngine, option);
  pool->Start();
  TWaitCursor wait;
  QStringList failures;
  {
    TCommandLock lock(FMain);
    FBusy = true;
    // 3. A page without text is refused by the pool; only accepted jobs are waited for.
    int submitted = 0;
    const int pageCount = FMain.PdfViewC->PageCount();
    for (int i = 0; i < pageCount; ++i)
      if (pool->Submit(i, i, ToUtf8(GetPageText(i + 1)))) ++submitted;
    // 4. Polled every 10 milliseconds with the event loop running, so the window repaints.
    TTranslationResult result;
    if (submitted > 0) {
      QEventLoop loop;
      QTimer timer;
      timer.setInterval(10);
      // A failed page does not end the run: every page is tried, and the failures are
      // listed together at the end.
      auto take = [&] {
        while (pool->GetResult(result)) {
          if (result.Success)
            ProcessTranslatedPage(result.PageIndex, FromUtf8(result.TranslatedText));
          else
            failures << QString::asprintf("Translation failed: Page %d : ", result.PageIndex) +
                            FromUtf8(OneLine(result.ErrorMessage));
        }
      };
      QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        take();
        if (pool->IsFinished()) loop.quit();
      });
      timer.start();
      loop.exec();
      // Results that arrived after the last poll.
      take();
    }
    // 6. Freeing the pool joins its threads: off this thread.
    RunOffGuiThread([&pool] { pool.reset(); });
    FBusy = false;
  }
  RestoreCommandStates();
  if (!failures.isEmpty()) Fail(failures.join(QLatin1Char('\n')));
}

}  // namespace pdft
