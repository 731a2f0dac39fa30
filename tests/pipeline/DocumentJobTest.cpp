// The document job: K pages in flight give the same document as one page after another,
// the engine never sees more than K requests at once, and a stop keeps the finished pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/DocumentJob.h"
#include "pipeline/PipelineTestPdf.h"
#include "support/FaultyServer.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// An OpenAI-compatible endpoint that holds every reply for a while and counts the
// requests it is answering at the same moment.
class TSlowChatServer {
public:
  explicit TSlowChatServer(int AHoldMs) : FHoldMs(AHoldMs) {
    FServer.Post("/v1/chat/completions", [this](const httplib::Request& Req, httplib::Response& Res) {
      const int now = ++FActive;
      int peak = FPeak.load();
      while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
      }
      ++FRequests;
      std::this_thread::sleep_for(std::chrono::milliseconds(FHoldMs));
      const auto body = nlohmann::json::parse(Req.body);
      const std::string text = FakeHangulTransform(body["messages"].back()["content"].get<std::string>());
      Res.set_content(nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump(),
                      "application/json");
      --FActive;
    });
    FServer.Get("/translate_a/single", [this](const httplib::Request& Req, httplib::Response& Res) {
      Enter();
      const std::string t = FakeHangulTransform(Req.get_param_value("q"));
      nlohmann::json sentences = nlohmann::json::array({nlohmann::json::array({t, "", nullptr, nullptr, 10})});
      Res.set_content(nlohmann::json::array({sentences, nullptr, "en"}).dump(), "application/json");
      --FActive;
    });
    FServer.Server().new_task_queue = [] { return new httplib::ThreadPool(24); };
    FServer.Start();
  }
  std::string ChatUrl() const { return FServer.BaseUrl() + "v1/chat/completions"; }
  TEngineEndpoints Endpoints() const { return AllEndpointsAt(FServer.BaseUrl()); }
  int Peak() const { return FPeak; }
  int Requests() const { return FRequests; }

private:
  void Enter() {
    const int now = ++FActive;
    int peak = FPeak.load();
    while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
    }
    ++FRequests;
    std::this_thread::sleep_for(std::chrono::milliseconds(FHoldMs));
  }
  int FHoldMs;
  std::atomic<int> FActive{0}, FPeak{0}, FRequests{0};
  TLocalServer FServer;
};

// A Google endpoint that holds every reply for a while and notes, at each request's
// arrival, how many requests it is answering; the first request may be refused with 429.
class TCountingGoogle {
public:
  TCountingGoogle(int AHoldMs, bool ARefuseFirst) {
    FServer.Get("/translate_a/single", [this, AHoldMs, ARefuseFirst](const httplib::Request& Req, httplib::Response& Res) {
      const int now = ++FActive;
      bool refuse = false;
      {
        std::lock_guard<std::mutex> lock(FLock);
        refuse = ARefuseFirst && FArrivals.empty();
        FArrivals.push_back(now);
      }
      if (refuse) {
        --FActive;
        Res.status = 429;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(AHoldMs));
      const std::string t = FakeHangulTransform(Req.get_param_value("q"));
      nlohmann::json sentences = nlohmann::json::array({nlohmann::json::array({t, "", nullptr, nullptr, 10})});
      Res.set_content(nlohmann::json::array({sentences, nullptr, "en"}).dump(), "application/json");
      --FActive;
    });
    FServer.Server().new_task_queue = [] { return new httplib::ThreadPool(24); };
    FServer.Start();
  }
  TEngineEndpoints Endpoints() const { return AllEndpointsAt(FServer.BaseUrl()); }
  // The most requests answered at once when a request from the AFrom-th on arrived.
  int PeakFrom(size_t AFrom) {
    std::lock_guard<std::mutex> lock(FLock);
    int peak = 0;
    for (size_t i = AFrom; i < FArrivals.size(); ++i) peak = std::max(peak, FArrivals[i]);
    return peak;
  }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(FLock);
    return FArrivals.size();
  }

private:
  std::atomic<int> FActive{0};
  std::mutex FLock;
  std::vector<int> FArrivals;
  TLocalServer FServer;
};

// Twelve pages, each with its own two paragraphs.
std::vector<uint8_t> TwelvePages() {
  TPdfDocument doc;
  doc.NewDocument();
  for (int i = 1; i <= 12; ++i) {
    const std::string one = MakeTextPdf({{72, 720, 16, "Section " + std::to_string(i) + " of the report"},
                                         {72, 600, 11, "Page " + std::to_string(i) + " reads every line"}});
    TPdfDocument page;
    page.LoadFromBytes(std::vector<uint8_t>(one.begin(), one.end()));
    doc.ImportPagesByIndex(page, {0});
  }
  return doc.SaveToBytes();
}

struct TRun {
  TDocumentJobSummary Summary;
  std::vector<TDocumentPageOutcome> Pages;  // in the order OnPage saw them
  std::vector<std::string> TargetTexts;     // text of each page of the new document
};

class DocumentJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFont = FindFallbackFontFile("ko");
    if (FFont.empty()) GTEST_SKIP() << "no Korean font installed";
    FSource.LoadFromBytes(TwelvePages());
  }

  TRun Run(const TSlowChatServer& AServer, int AK, int AStopAfter = 0) {
    TPdfDocument target;
    target.NewDocument();
    TPageJobSettings s;
    s.Option.EngineInfo.Engine = TTranslationEngine::teCustom;
    s.Option.EngineInfo.Server = AServer.ChatUrl();
    s.Option.EngineInfo.Model = "m";
    s.Option.LanguagePair = {"English", "Korean"};
    s.FontFile = FFont;
    s.LayoutMethod = "RULE";
    s.ShiftFromCropBox = true;
    TDocumentTranslationJob job(FSource, target);
    job.SetRange(1, 12);
    job.SetConcurrency(AK);
    job.SetSettings(s);
    TRun run;
    int progress = 0;
    job.OnProgress = [&](int AFinished, int ATotal) {
      EXPECT_EQ(AFinished, progress + 1);
      EXPECT_EQ(ATotal, 12);
      progress = AFinished;
    };
    job.OnPage = [&](const TDocumentPageOutcome& AOutcome) {
      run.Pages.push_back(AOutcome);
      if (AStopAfter > 0 && static_cast<int>(run.Pages.size()) == AStopAfter) job.Stop();
    };
    run.Summary = job.Run();
    EXPECT_EQ(progress, static_cast<int>(run.Pages.size()));
    for (int i = 0; i < target.PageCount(); ++i) {
      TPdfPage& page = target.Pages(i);
      run.TargetTexts.push_back(page.ReadText(0, page.CharCount()));
    }
    return run;
  }

  // Google on the rule path (block by block), AServer's endpoints, ABlockRequests at once.
  TPageJobSettings GoogleBlockSettings(const TEngineEndpoints& AEndpoints, int ABlockRequests) const {
    TPageJobSettings s;
    s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
    s.Option.LanguagePair = {"en", "ko"};
    s.Option.Endpoints = AEndpoints;
    s.Option.Endpoints.BlockRequests = ABlockRequests;
    s.FontFile = FFont;
    s.LayoutMethod = "RULE";
    return s;
  }

  std::string FFont;
  TPdfDocument FSource;
};

TEST_F(DocumentJobTest, PagesInFlightGiveTheSameDocumentAsPageAfterPage) {
  TSlowChatServer quick(0);
  const TRun one = Run(quick, 1);
  EXPECT_EQ(quick.Peak(), 1);
  ASSERT_EQ(one.Summary.PagesAppended, 12);
  ASSERT_EQ(one.TargetTexts.size(), 12u);
  EXPECT_NE(one.TargetTexts[4].find(FakeHangulTransform("5")), std::string::npos) << one.TargetTexts[4];

  for (int k : {2, 4}) {
    TSlowChatServer slow(200);
    const TRun many = Run(slow, k);
    // Counted by the server: never more than K at once, and more than one.
    EXPECT_LE(slow.Peak(), k);
    EXPECT_GE(slow.Peak(), 2);
    EXPECT_EQ(slow.Requests(), quick.Requests());
    ASSERT_EQ(many.Summary.PagesAppended, 12);
    EXPECT_EQ(many.TargetTexts, one.TargetTexts) << "K = " << k;
    ASSERT_EQ(many.Pages.size(), 12u);
    for (size_t p = 0; p < 12; ++p) {
      EXPECT_EQ(many.Pages[p].PageNumber, static_cast<int>(p + 1));
      const TArrayPdfRect& a = one.Pages[p].Result.Rects;
      const TArrayPdfRect& b = many.Pages[p].Result.Rects;
      ASSERT_EQ(a.size(), b.size()) << "page " << p + 1;
      for (size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(a[r].Text, b[r].Text);
        EXPECT_EQ(a[r].TargetText, b[r].TargetText);
        EXPECT_DOUBLE_EQ(a[r].Left, b[r].Left);
        EXPECT_DOUBLE_EQ(a[r].Top, b[r].Top);
      }
    }
  }
}

TEST_F(DocumentJobTest, StopKeepsEveryFinishedPageInOrder) {
  TSlowChatServer quick(0);
  const TRun all = Run(quick, 1);
  TSlowChatServer slow(200);
  const TRun stopped = Run(slow, 3, 2);
  EXPECT_TRUE(stopped.Summary.Stopped);
  // The pages in flight when the stop came are finished and kept; nothing after them starts.
  const int kept = stopped.Summary.PagesAppended;
  EXPECT_GE(kept, 2);
  EXPECT_LE(kept, 2 + 3);
  // Every page that was started is finished and kept.
  EXPECT_EQ(slow.Requests(), kept * (quick.Requests() / 12));
  ASSERT_EQ(static_cast<int>(stopped.TargetTexts.size()), kept);
  for (int p = 0; p < kept; ++p) {
    EXPECT_EQ(stopped.Pages[p].PageNumber, p + 1);
    EXPECT_TRUE(stopped.Pages[p].Appended);
    EXPECT_EQ(stopped.TargetTexts[p], all.TargetTexts[p]);
  }
}

// A 429 halves the pages in flight for the rest of the run; the refused page is tried
// again and nothing is lost.
TEST_F(DocumentJobTest, ARateLimitHalvesThePagesInFlight) {
  TFaultyServer server([](int n) { return n == 0 ? TFault::RateLimit : TFault::None; });
  TPdfDocument target;
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teOpenAI;
  s.Option.EngineInfo.APIKey = "key";
  s.Option.EngineInfo.Model = "m";
  s.Option.LanguagePair = {"English", "Korean"};
  s.Option.Endpoints = server.Endpoints();
  s.FontFile = FFont;
  s.LayoutMethod = "RULE";
  TDocumentTranslationJob job(FSource, target);
  job.SetRange(1, 12);
  job.SetConcurrency(4);
  job.SetSettings(s);
  const TDocumentJobSummary summary = job.Run();
  EXPECT_EQ(job.Concurrency(), 2);
  EXPECT_EQ(summary.PagesAppended, 12);
  EXPECT_EQ(SumReports(summary.Reports).BlocksKeptSource, 0);
  EXPECT_EQ(SumReports(summary.Reports).Retries, 1);
}

// An engine asked block by block: up to K block requests of one page at once, and the
// same page as one block after another.
TEST_F(DocumentJobTest, BlockRequestsOfOnePageGoOutTogether) {
  std::vector<TPdfTextItem> items;
  for (int i = 0; i < 8; ++i) items.push_back({72, 740.0 - 80 * i, 11, "Paragraph " + std::to_string(i) + " of the page"});
  const std::string one = MakeTextPdf(items);
  TPdfDocument source;
  source.LoadFromBytes(std::vector<uint8_t>(one.begin(), one.end()));
  const auto translate = [&](TSlowChatServer& AServer, int ABlockRequests) {
    TPdfDocument target;
    target.NewDocument();
    TDocumentTranslationJob job(source, target);
    job.SetRange(1, 1);
    job.SetSettings(GoogleBlockSettings(AServer.Endpoints(), ABlockRequests));
    TArrayPdfRect rects;
    TPageTranslationReport report;
    job.OnPage = [&](const TDocumentPageOutcome& AOutcome) {
      rects = AOutcome.Result.Rects;
      report = AOutcome.Result.Report;
    };
    job.Run();
    return std::make_pair(rects, report);
  };
  TSlowChatServer quick(0);
  const auto [oneByOne, oneReport] = translate(quick, 1);
  ASSERT_EQ(oneByOne.size(), 8u);
  EXPECT_EQ(quick.Peak(), 1);
  TSlowChatServer slow(200);
  const auto [together, report] = translate(slow, 4);
  EXPECT_LE(slow.Peak(), 4);
  EXPECT_GE(slow.Peak(), 2);
  ASSERT_EQ(together.size(), oneByOne.size());
  for (size_t i = 0; i < together.size(); ++i) {
    EXPECT_EQ(together[i].Text, oneByOne[i].Text);
    EXPECT_EQ(together[i].TargetText, oneByOne[i].TargetText);
  }
  EXPECT_EQ(report.Requests, oneReport.Requests);
  EXPECT_EQ(report.BlocksTranslated, 8);
}

// K pages in flight, each sending K block requests, still make at most K requests at once
// for the whole run; after a 429 that bound halves for block requests too.
TEST_F(DocumentJobTest, OneBoundForEveryRequestOfTheRun) {
  const auto translate = [&](TCountingGoogle& AServer, int AK) {
    TPdfDocument target;
    target.NewDocument();
    TDocumentTranslationJob job(FSource, target);
    job.SetRange(1, 12);
    job.SetConcurrency(AK);
    job.SetSettings(GoogleBlockSettings(AServer.Endpoints(), AK));
    const TDocumentJobSummary summary = job.Run();
    EXPECT_EQ(summary.PagesAppended, 12);
    EXPECT_EQ(SumReports(summary.Reports).BlocksKeptSource, 0);
    return job.Concurrency();
  };
  // Three pages of two blocks each would make six requests at once.
  TCountingGoogle bounded(100, false);
  EXPECT_EQ(translate(bounded, 3), 3);
  EXPECT_LE(bounded.PeakFrom(0), 3);
  EXPECT_GE(bounded.PeakFrom(0), 2);
  EXPECT_EQ(bounded.Requests(), 24u);
  // The first request is refused: at most four requests began before the bound halved
  // (and the refused one is tried again); every later request finds at most two in flight.
  TCountingGoogle refusing(100, true);
  EXPECT_EQ(translate(refusing, 4), 2);
  EXPECT_LE(refusing.PeakFrom(0), 4);
  EXPECT_LE(refusing.PeakFrom(5), 2);
  EXPECT_EQ(refusing.Requests(), 25u);
}

TEST_F(DocumentJobTest, RangeAndConcurrencyAreClamped) {
  TPdfDocument target;
  target.NewDocument();
  TDocumentTranslationJob job(FSource, target);
  job.SetConcurrency(0);
  EXPECT_EQ(job.Concurrency(), 1);
  job.SetConcurrency(50);
  EXPECT_EQ(job.Concurrency(), MaxConcurrency);
  job.SetRange(5, 3);
  const TDocumentJobSummary none = job.Run();
  EXPECT_EQ(none.PagesAppended, 0);
  EXPECT_TRUE(none.Reports.empty());
}

}  // namespace
