// The document translation with its range prompt, progress window, cancel and save, and
// the parallel text translation, against a local fake Google server.

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "TranslateTestSupport.h"
#include "pipeline/PageCreatorFixture.h"
#include "app/ProgressWindow.h"
#include "core/pdf/PdfDocument.h"

namespace pdft::test {
namespace {

class TranslateDocumentTest : public TranslateWindowTest {
protected:
  // Runs the command with ARange typed into the prompt (nullopt: cancelled).
  void Run(std::optional<QString> ARange) {
    Dialogs->Inputs.push_back(ARange);
    Window->Menus.mnuTranslateDocument->trigger();
  }
  int TargetPages() const { return Window->PdfControlTgt->Active() ? Window->PdfControlTgt->PageCount() : 0; }
};

TEST_F(TranslateDocumentTest, TheWholeDocumentIsTranslatedSavedAndOpened) {
  OpenNumbered(4);
  Window->PdfViewC->SetPageNumber(2);
  Dialogs->SavePath = Scratch.Path(QStringLiteral("all.pdf"));
  Run(QStringLiteral("1-4"));
  ASSERT_EQ(Dialogs->Captions.size(), 1);
  EXPECT_EQ(Dialogs->Captions[0], QStringLiteral("페이지 범위"));
  EXPECT_EQ(Dialogs->Prompts[0], QStringLiteral("번역할 페이지 범위를 입력하세요.(1 ~ 4)"));
  EXPECT_EQ(Dialogs->Proposals[0], QStringLiteral("1-4"));
  ASSERT_EQ(TargetPages(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Squeezed(TargetPageText(i)).contains(Squeezed(Fake("Page " + std::to_string(i + 1) + " of the"))));
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  EXPECT_EQ(Dialogs->SaveProposals[0], QStringLiteral("ten_ko.pdf"));
  TPdfDocument saved;
  saved.LoadFromFile(Dialogs->SavePath.toStdString());
  EXPECT_EQ(saved.PageCount(), 4);
  EXPECT_EQ(OpenedFiles, QStringList{Dialogs->SavePath});
  // The view returns to the page shown before; the progress window is gone.
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
  EXPECT_FALSE(Commands->Progress()->isVisible());
  EXPECT_EQ(Commands->Progress()->PageCount(), 4);
  EXPECT_EQ(Commands->Progress()->lbDocument->text(), QStringLiteral("문서전체 - 4번째 페이지를 번역하고 있습니다."));
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabPDFTgt);
  EXPECT_TRUE(Window->Menus.mnuTranslateDocument->isEnabled());
}

// The open document chosen in the save dialog: refused in one message, the document as it
// was, nothing opened.
TEST_F(TranslateDocumentTest, TheSourceFileIsNeverReplacedByItsTranslation) {
  OpenNumbered(2);
  const std::string file = Window->FPDFName.toStdString();
  std::ifstream in(file, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Dialogs->SavePath = Window->FPDFName;
  Run(QStringLiteral("1-2"));
  ASSERT_EQ(TargetPages(), 2);
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("번역 PDF를 원본 파일에 저장할 수 없습니다.")))
      << Dialogs->LastMessage().toStdString();
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
  EXPECT_TRUE(OpenedFiles.isEmpty());
}

TEST_F(TranslateDocumentTest, APartOfTheDocumentProposesItsPages) {
  OpenNumbered(5);
  Run(QStringLiteral("3-4"));
  ASSERT_EQ(TargetPages(), 2);
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 3 of the"))));
  EXPECT_TRUE(Squeezed(TargetPageText(1)).contains(Squeezed(Fake("Page 4 of the"))));
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  EXPECT_EQ(Dialogs->SaveProposals[0], QStringLiteral("ten_003_004.pdf"));
  EXPECT_TRUE(OpenedFiles.isEmpty());  // the save dialog was cancelled
}

TEST_F(TranslateDocumentTest, RangesThatSelectNoPageTranslateNothing) {
  OpenNumbered(4);
  Run(QStringLiteral("12"));  // lowered to 12..4
  EXPECT_EQ(TargetPages(), 0);
  EXPECT_TRUE(Dialogs->SaveProposals.isEmpty());
  EXPECT_EQ(Google->Server().RequestCount(), 0u);
  Run(std::nullopt);  // cancelled prompt: nothing at all
  EXPECT_TRUE(Dialogs->SaveProposals.isEmpty());
  // No number and no dash: the current page only.
  Window->PdfViewC->SetPageNumber(3);
  Run(QStringLiteral("abc"));
  ASSERT_EQ(TargetPages(), 1);
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 3 of the"))));
  EXPECT_EQ(Dialogs->SaveProposals.value(0), QStringLiteral("ten_003_003.pdf"));
}

TEST_F(TranslateDocumentTest, ARangeBeyondTheDocumentSaysWhatIsTranslated) {
  OpenNumbered(6);
  // Wholly beyond the end: refused.
  Run(QStringLiteral("9-12"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("6쪽까지만 있습니다: 9-12에는 번역할 페이지가 없습니다."));
  EXPECT_EQ(TargetPages(), 0);
  EXPECT_TRUE(Dialogs->SaveProposals.isEmpty());
  EXPECT_EQ(Google->Server().RequestCount(), 0u);
  // Partly beyond: the pages there are taken, and said so.
  Run(QStringLiteral("5-12"));
  ASSERT_GE(Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs->Messages[1].Text, QStringLiteral("6쪽까지만 있습니다: 5-6을 번역합니다."));
  EXPECT_EQ(TargetPages(), 2);
  // Backwards: refused.
  Dialogs->Messages.clear();
  Run(QStringLiteral("4-2"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("페이지 범위가 올바르지 않습니다: 4-2"));
}

TEST_F(TranslateDocumentTest, PagesWithoutTextAreNotOfferedAsATranslation) {
  TPdfFixture f;
  f.AddPage({});
  f.AddPage({});
  const QString file = Scratch.Path(QStringLiteral("scan.pdf"));
  ASSERT_TRUE(f.Save(file));
  Window->OpenPDF(file);
  ASSERT_TRUE(Window->DocumentOpen());
  Run(QStringLiteral("1-2"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("1-2쪽에는 텍스트가 없습니다 (이미지로만 된 페이지입니다)."));
  EXPECT_TRUE(Dialogs->SaveProposals.isEmpty());
  EXPECT_EQ(TargetPages(), 0);
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("현재 페이지에는 번역할 텍스트가 없습니다."));
}

TEST_F(TranslateDocumentTest, TheTranslatedViewAndTheTextTabFollowTheSourcePage) {
  OpenNumbered(4);
  Run(QStringLiteral("2-3"));
  ASSERT_EQ(TargetPages(), 2);
  TPdfControl* tgt = Window->PdfControlTgt;
  // Back on page 1, which was not translated: an empty view that says so.
  ASSERT_EQ(Window->PdfViewC->PageNumber(), 1);
  EXPECT_FALSE(Commands->TargetNote().isEmpty());
  EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty());
  struct TCase {
    int Source;
    int Target;  // 0: not translated
  } cases[] = {{2, 1}, {3, 2}, {4, 0}, {2, 1}, {1, 0}};
  for (const TCase& c : cases) {
    Window->PdfViewC->SetPageNumber(c.Source);
    if (c.Target == 0) {
      EXPECT_TRUE(Commands->TargetNote().contains(QString::number(c.Source))) << c.Source;
      EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty()) << c.Source;
      continue;
    }
    EXPECT_TRUE(Commands->TargetNote().isEmpty()) << c.Source;
    EXPECT_EQ(tgt->PageNumber(), c.Target) << c.Source;
    // The text tab holds that page's pairs, read from the top.
    const QString memo = Window->Memo1->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("Page %1 of the").arg(c.Source))) << memo.left(60).toStdString();
    EXPECT_TRUE(Squeezed(memo).contains(Squeezed(Fake("Page " + std::to_string(c.Source) + " of the"))));
    EXPECT_EQ(Window->Memo1->textCursor().position(), 0);
  }
  // A page translated with F5 joins the document and is followed too.
  Window->PdfViewC->SetPageNumber(4);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_EQ(TargetPages(), 3);
  Window->PdfViewC->SetPageNumber(2);
  EXPECT_EQ(tgt->PageNumber(), 1);
  Window->PdfViewC->SetPageNumber(4);
  EXPECT_EQ(tgt->PageNumber(), 3);
  EXPECT_TRUE(Commands->TargetNote().isEmpty());
}

TEST_F(TranslateDocumentTest, CancelAfterTheSecondPageKeepsTwoPagesAndOffersSaving) {
  Window->ConfigIni()->Write(cfg::Concurrency, 1);  // one page after another
  OpenNumbered(5);
  TfrmProgress* progress = Commands->Progress();
  // The user presses "취소" while the second page is being translated (its reply waits
  // for the press).
  OnRequest = [progress](const std::string& AText) {
    if (AText.find("Page 2 of") == std::string::npos) return;
    QMetaObject::invokeMethod(progress->btnCancel, "click", Qt::QueuedConnection);
    for (int i = 0; i < 500 && !progress->Stop(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  Dialogs->SavePath = Scratch.Path(QStringLiteral("part.pdf"));
  Run(QStringLiteral("1-5"));
  EXPECT_TRUE(progress->Stop());
  EXPECT_EQ(TargetPages(), 2);
  EXPECT_EQ(Window->StatusPanels[4]->text(), QStringLiteral("문서 번역이 취소되었습니다."));
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  TPdfDocument saved;
  saved.LoadFromFile(Dialogs->SavePath.toStdString());
  EXPECT_EQ(saved.PageCount(), 2);
  EXPECT_FALSE(progress->isVisible());
}

TEST_F(TranslateDocumentTest, AFailingPageIsReportedAndTheRunGoesOn) {
  OpenNumbered(3);
  SelectSource("영어");
  SelectTarget("영어");
  Run(QStringLiteral("1-3"));
  int warnings = 0;
  for (const auto& m : Dialogs->Messages)
    if (m.Kind == TMessageKind::mkWarning && m.Text == QStringLiteral("동일 언어라서 번역은 하지 않습니다.")) ++warnings;
  EXPECT_EQ(warnings, 1);  // every page was tried; the same message is said once
  EXPECT_EQ(TargetPages(), 0);
  EXPECT_TRUE(Dialogs->SaveProposals.isEmpty());  // nothing to save
}

// Pages translated several at once give the document of one page after another, and the
// engine sees several of their requests at once, never more than "Concurrency".
TEST_F(TranslateDocumentTest, PagesInFlightGiveTheSameDocumentAsOneAfterAnother) {
  std::atomic<int> active{0}, peak{0};
  OnRequest = [&](const std::string&) {
    const int now = ++active;
    for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    --active;
  };
  OpenNumbered(8);
  std::vector<QString> pages[2];
  const int concurrency[2] = {1, 4};
  for (int run = 0; run < 2; ++run) {
    Window->ConfigIni()->Write(cfg::Concurrency, concurrency[run]);
    peak = 0;
    Run(QStringLiteral("1-8"));
    ASSERT_EQ(TargetPages(), 8) << concurrency[run];
    for (int i = 0; i < 8; ++i) pages[run].push_back(TargetPageText(i));
    if (concurrency[run] == 1) EXPECT_EQ(peak.load(), 1);
    else {
      EXPECT_GE(peak.load(), 2);
      EXPECT_LE(peak.load(), concurrency[run]);
    }
    EXPECT_EQ(Commands->Progress()->PageNumber(), 8);  // finished pages counted
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pages[1][i], pages[0][i]) << "page " << i + 1;
    EXPECT_TRUE(Squeezed(pages[1][i]).contains(Squeezed(Fake("Page " + std::to_string(i + 1) + " of the"))));
  }
  // The translated view follows the source page as after one page at a time.
  Window->PdfViewC->SetPageNumber(5);
  EXPECT_EQ(Window->PdfControlTgt->PageNumber(), 5);
}

// Cancel with pages in flight: no page starts afterwards, the pages finished before are
// kept in order as they were translated, the pages cut short are kept with their source
// text and named in the summary.
TEST_F(TranslateDocumentTest, CancelWithPagesInFlightKeepsTheFinishedPages) {
  Window->ConfigIni()->Write(cfg::Concurrency, 4);
  OpenNumbered(10);
  TfrmProgress* progress = Commands->Progress();
  std::atomic<int> latestPage{0};
  // Pages 1 and 2 are answered; the requests of later pages wait for the cancel, which
  // comes once the progress window counts two finished pages.
  OnRequest = [&](const std::string& AText) {
    for (int n = 10; n >= 1; --n) {
      if (AText.find("Page " + std::to_string(n) + " of") == std::string::npos) continue;
      for (int p = latestPage.load(); n > p && !latestPage.compare_exchange_weak(p, n);) {
      }
      for (int i = 0; n > 2 && i < 500 && !progress->Stop(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
  };
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (progress->PageNumber() >= 2 && !progress->Stop()) progress->btnCancel->click();
  });
  watch.start();
  Dialogs->SavePath = Scratch.Path(QStringLiteral("part.pdf"));
  Run(QStringLiteral("1-10"));
  EXPECT_TRUE(progress->Stop());
  EXPECT_EQ(Window->StatusPanels[4]->text(), QStringLiteral("문서 번역이 취소되었습니다."));
  // At most K pages were waiting beside the two finished ones: pages 7-10 never started.
  EXPECT_LE(latestPage.load(), 6);
  const int kept = TargetPages();
  EXPECT_GE(kept, 2);
  EXPECT_LE(kept, 6);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Squeezed(TargetPageText(i)).contains(Squeezed(Fake("Page " + std::to_string(i + 1) + " of the"))));
  for (int i = 2; i < kept; ++i)
    EXPECT_TRUE(TargetPageText(i).contains(QStringLiteral("Page %1 of the").arg(i + 1))) << i + 1;
  if (kept > 2) {
    bool named = false;
    for (const auto& m : Dialogs->Messages)
      if (m.Text.contains(QStringLiteral("페이지 3:"))) named = true;
    EXPECT_TRUE(named);
  }
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  TPdfDocument saved;
  saved.LoadFromFile(Dialogs->SavePath.toStdString());
  EXPECT_EQ(saved.PageCount(), kept);
}

// Pages that draw one image, translated several at once: the saved translation holds the
// image once, as a translation of one page does.
TEST_F(TranslateDocumentTest, AnImageEveryPageDrawsIsSavedOnce) {
  Window->ConfigIni()->Write(cfg::Concurrency, 4);
  const auto imagesSaved = [&](int APages) {
    TTestPdf pdf;
    pdf.Text(72, 700, 12, "Every page of this fixture draws one picture");
    pdf.Image(72, 400, 160, 120);
    pdf.SetPageCount(APages);
    const QString file = Scratch.Path(QStringLiteral("shared%1.pdf").arg(APages));
    pdf.Save(file.toStdString());
    Window->OpenPDF(file);
    Dialogs->SavePath = Scratch.Path(QStringLiteral("shared%1_ko.pdf").arg(APages));
    Run(QStringLiteral("1-%1").arg(APages));
    EXPECT_EQ(TargetPages(), APages);
    std::ifstream in(Dialogs->SavePath.toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t images = 0;
    for (size_t at = bytes.find("/Image"); at != std::string::npos; at = bytes.find("/Image", at + 1)) ++images;
    return images;
  };
  const size_t one = imagesSaved(1);
  EXPECT_GE(one, 1u);
  EXPECT_EQ(imagesSaved(4), one);
}

TEST_F(TranslateDocumentTest, MissingFontEndsBeforeAnyPage) {
  Window->ConfigIni()->Write(cfg::PdfFont, "no-such-font");
  OpenNumbered(2);
  Run(QStringLiteral("1-2"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("글꼴 파일을 찾을 수 없습니다."));
  EXPECT_FALSE(Window->PdfControlTgt->Active());
  EXPECT_EQ(Google->Server().RequestCount(), 0u);
}

TEST_F(TranslateDocumentTest, StartsANewTranslatedDocument) {
  OpenNumbered(3);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_EQ(TargetPages(), 1);
  EXPECT_FALSE(Window->Memo1->toPlainText().isEmpty());
  Run(QStringLiteral("2-3"));
  EXPECT_EQ(TargetPages(), 2);  // the earlier page is discarded
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 2 of the"))));
  // Page 1 on screen is not in the new document: no pairs of a discarded page remain.
  EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty());
}

TEST_F(TranslateDocumentTest, RunsAtHundredPercentAndRestoresZoomAndPage) {
  OpenNumbered(3);
  Window->SelectZoomEntry(3);  // 150 %
  Window->DoZoom();
  Window->PdfViewC->SetPageNumber(3);
  // Seen on the window's own thread while the pages are composed.
  QSet<int> zoomDuringRun;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (Commands->Busy()) zoomDuringRun.insert(Window->ZoomEntry());
  });
  OnRequest = [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  probe.start();
  Run(QStringLiteral("1-2"));
  EXPECT_EQ(TargetPages(), 2);
  probe.stop();
  EXPECT_EQ(zoomDuringRun, QSet<int>{2});
  EXPECT_EQ(Window->ZoomEntry(), 3);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 3);
}

TEST_F(TranslateDocumentTest, ParallelCommandListsEveryPage) {
  OpenNumbered(3);
  Window->Menus.MenuItem2->setEnabled(true);
  Window->Menus.MenuItem2->trigger();
  const QString text = Window->Memo1->toPlainText();
  const QString rule(39, QLatin1Char('='));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(text.contains(rule + QStringLiteral("\nPage Index=%1\n").arg(i) + rule + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(Squeezed(text).contains(Squeezed(Fake("Page " + std::to_string(i + 1) + " of the numbered fixture"))));
  }
  EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(TranslateDocumentTest, ParallelCommandStopsAtTheFirstFailedPage) {
  OpenNumbered(2);
  // DeepL without a key: every job fails with the settings message.
  Window->Menus.mnuEngines[static_cast<size_t>(TTranslationEngine::teDeepL)]->trigger();
  Window->Menus.MenuItem2->trigger();
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkError);
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("Translation failed: Page "))) << Dialogs->LastMessage().toStdString();
  EXPECT_TRUE(Window->Menus.MenuItem2->isEnabled());
}

TEST_F(TranslateDocumentTest, ParallelCommandWithoutTextDoesNotWait) {
  TPdfFixture f;
  f.AddPage({});
  f.AddPage({});
  const QString file = Scratch.Path(QStringLiteral("blank.pdf"));
  f.Save(file);
  Window->OpenPDF(file);
  Window->Menus.MenuItem2->trigger();
  EXPECT_TRUE(Window->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(Dialogs->Messages.empty());
}

}  // namespace
}  // namespace pdft::test
