// A cancel reaches the PDF work of the pages in flight: a page that would take minutes to
// interpret ends at once, cut short and not kept, and the pages finished before it stay.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/DocumentJob.h"
#include "pipeline/SlowPagePdf.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

TEST(SlowPageCancel, TheAbortEndsASlowPageInFlight) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) GTEST_SKIP() << "no Korean font installed";
  TFakeGoogle google;
  TPdfDocument source;
  source.LoadFromBytes(SlowSecondPagePdf());
  TPdfDocument target;
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  s.Option.Endpoints.Google = google.BaseUrl();
  s.Option.LanguagePair = {"en", "ko"};
  s.FontFile = font;
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  TDocumentTranslationJob job(source, target);
  job.SetRange(1, 2);
  job.SetConcurrency(1);
  job.SetSettings(s);
  auto abort = std::make_shared<std::atomic<bool>>(false);
  job.SetAbortFlag(abort);
  // The cancel comes while the second page is being read.
  std::thread canceller;
  job.OnPageStarted = [&](int ANumber) {
    if (ANumber == 2)
      canceller = std::thread([abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *abort = true;
      });
  };
  std::vector<TDocumentPageOutcome> pages;
  job.OnPage = [&](const TDocumentPageOutcome& AOutcome) { pages.push_back(AOutcome); };
  const TDocumentJobSummary summary = job.Run();
  canceller.join();

  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pages[0].Appended);
  EXPECT_FALSE(pages[0].CutShort);
  EXPECT_FALSE(pages[1].Appended);
  EXPECT_TRUE(pages[1].CutShort);
  EXPECT_TRUE(pages[1].Result.Report.Cancelled);
  EXPECT_EQ(pages[1].Result.Message, KPdfInterrupted);
  EXPECT_EQ(summary.PagesAppended, 1);
  ASSERT_EQ(target.PageCount(), 1);
  EXPECT_NE(target.Pages(0).ReadText(0, target.Pages(0).CharCount()).find(FakeHangulTransform("first")),
            std::string::npos);
}

// A page started on a new thread after the cancel: that thread's first PDF work is refused,
// yet its page ends with the message, not with a failure to clean up.
TEST(SlowPageCancel, APageStartedAfterTheCancelEndsCleanly) {
  TPdfDocument source;
  source.LoadFromBytes(SlowSecondPagePdf());
  TPageJobInput input;
  input.SourcePage = ExtractPage(source, 1);
  input.Settings.LayoutMethod = "RULE";
  input.Settings.FontFile = FindFallbackFontFile("ko");
  input.Cancel = std::make_shared<std::atomic<bool>>(true);
  TPageJobResult result;
  std::thread([&] { result = ComposePage(input); }).join();
  EXPECT_TRUE(result.Failed);
  EXPECT_EQ(result.Message, KPdfInterrupted);
  EXPECT_TRUE(result.Report.Cancelled);
  EXPECT_TRUE(result.Page.empty());
}
