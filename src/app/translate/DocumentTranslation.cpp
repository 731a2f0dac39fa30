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
#include <cmath>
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
#include "core/pipeline/TranslationWorkerPool.h"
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
  // 9. The cancel button also ends the engine waits and requests of the page in progress at
  // once; that page is kept with what was translated, and the summary names its blocks.
  bool cancelled = false;
  std::vector<TPageTranslationReport> reports;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const QMetaObject::Connection cancelConnection =
      connect(progress->btnCancel, &QPushButton::clicked, this, [cancel] { *cancel = true; });
  {
    TWaitCursor wait;
    TCommandLock lock(FMain);
    for (int i = range.First; i <= range.Last; ++i) {
      if (progress->Stop() || *cancel) {
        cancelled = true;
        break;
      }
      progress->show();
      progress->raise();
      progress->repaint();
      QCoreApplication::processEvents();
      // The page view clamps a page number below 1 to the first page.
      view->SetPageNumber(i);
      progress->SetPageNumber(i - range.First + 1);
      lock.SetStatusText(TranslatingPageText(i));
      TPageJobResult result = RunPageJob(cancel);
      if (result.Failed || (!result.Success && !result.Message.empty())) {
        if (result.Failed)
          Fail(FromUtf8(result.Message));
        else
          Warn(FromUtf8(result.Message));
      }
      result.Report.PageNumber = view->PageNumber();
      if (result.Failed || !result.Success) {
        result.Report.Composed = false;
        if (result.Report.PageMessage.empty()) result.Report.PageMessage = result.Message;
      }
      reports.push_back(result.Report);
      AppendResult(result);
      tgt->InvalidatePage();
    }
  }
  disconnect(cancelConnection);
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
