// Every block that kept its source text is counted, with the reason, for a batch engine and
// a per-block engine, whatever the server does; a page whose engine raised is still composed.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/engines/RequestContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TranslationReport.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/FaultyServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// A title, two paragraphs, a line the engine answers unchanged, and a bare page number.
std::string WritePage() {
  // The y values count upwards from the bottom in points. Regions gives the same places in pixels
  // from the top, so a text moved here must be moved there too.
  TTestPdf pdf;
  pdf.Text(72, 720, 16, "Introduction to the method");
  pdf.Text(72, 600, 11, "The method reads every line of the page");
  pdf.Text(72, 480, 11, "Results are shown in the next section");
  pdf.Text(72, 360, 11, "#1 = * / #2 = +");
  pdf.Text(300, 40, 10, "42");
  // The process id keeps test processes that run at the same time from writing the same file.
  // Calls within one process overwrite it.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pdft_report_" + std::to_string(::getpid()) + ".pdf")).string();
  pdf.Save(path);
  return path;
}

// Both counts follow from WritePage, and nearly every expected number below is built on them.
constexpr int Found = 5;  // blocks of the page
constexpr int Sent = 4;   // all but the page number

// The page to translate and the translated document it goes into.
struct TPages {
  TPdfPageFrame Source;
  TPdfPageFrame Target;
  TPages() {
    Source.LoadFromFile(WritePage());
    // The target starts without the translated page, so a page count of 1 after composing shows
    // that exactly one page was added.
    Target.Document().NewDocument();
    Target.DocumentChanged();
    Target.LoadFont(FindFallbackFontFile("ko"));
  }
};

// Engines name languages differently: lower-case codes for Google, upper-case codes for DeepL and
// full names for the others used here.
TLanguagePair PairFor(TTranslationEngine AEngine) {
  if (AEngine == TTranslationEngine::teGoogle) return {"en", "ko"};
  if (AEngine == TTranslationEngine::teDeepL) return {"EN", "KO"};
  return {"English", "Korean"};
}

// Holds copies of what the tests look at, since the page frames and the creator are gone when
// Compose returns.
struct TOutcome {
  bool Ok = false;
  TPageTranslationReport Report;
  TArrayPdfRect Rects;
  int Pages = 0;
};

// The regions a layout model would find on the page (view pixels at 96 ppi).
TYOLOResponse Regions(const TBitmap&, int, double) {
  TYOLOResponse r;
  r.Success = true;
  auto add = [&r](const char* AClass, double X1, double Y1, double X2, double Y2) {
    TYOLODetection d;
    d.ClassName = AClass;
    d.Confidence = 0.9;
    d.X1 = X1;
    d.Y1 = Y1;
    d.X2 = X2;
    d.Y2 = Y2;
    r.Detections.push_back(d);
  };
  // One region for each text of WritePage. The paragraphs are 120 points apart there, which is 120
  // * 96 / 72 = 160 pixels here: 235, 395, 555.
  add("title", 80, 70, 700, 105);
  add("plain text", 80, 235, 700, 265);
  add("plain text", 80, 395, 700, 425);
  add("plain text", 80, 555, 700, 585);
  // Covers the page number, whose x of 300 points is 400 pixels. It counts as a found block but is
  // not sent.
  add("abandon", 390, 985, 440, 1010);
  return r;
}

// Translates the test page once with the given engine and hosts. A null ACancel means that the
// page cannot be cancelled. AModelPath takes the layout from Regions instead of from the rules.
TOutcome Compose(TTranslationEngine AEngine, const std::string& AServer, TEngineEndpoints AHosts,
                 const std::atomic<bool>* ACancel = nullptr, bool AModelPath = false) {
  TOutcome o;
  // Declared before the creator that works on it, so it is destroyed after it.
  TPages pages;
  TPageCreator creator(pages.Source, pages.Target);
  creator.SetPageNumber(1);
  creator.SetLayoutMethod(AModelPath ? "AI" : "RULE");
  if (AModelPath) creator.SetLayoutDetector(Regions);
  creator.SetTranslationEngine(AEngine);
  TEngineInfo info;
  info.APIKey = "key";
  info.Model = "m";
  info.Server = AServer;
  creator.SetEngineInfo(info);
  creator.SetEndpoints(AHosts);
  creator.SetLanguagePair(PairFor(AEngine));
  creator.SetCancelFlag(ACancel);
  // All settings must be in place before this call, and the report, rectangles and page count are
  // meaningful only after it.
  o.Ok = creator.Execute();
  o.Report = creator.Report();
  o.Rects = creator.PDFRects();
  o.Pages = pages.Target.PageCount();
  return o;
}

// Runs against a faulty server. The first number of the policy is how many retries a request gets:
// with 2, a request that keeps failing is sent three times.
TOutcome Compose(TTranslationEngine AEngine, TFaultyServer& AServer, TRetryPolicy APolicy = {2, 5}) {
  TEngineEndpoints hosts = AServer.Endpoints();
  hosts.Retry = APolicy;
  return Compose(AEngine, AServer.BaseUrl(), hosts);
}

struct TCase {
  const char* Name;
  // Receives the index of the request, counted from 0 with retries included, and picks the fault
  // for it.
  TFaultyServer::TPlan Plan;
  int KeptSource;      // blocks that kept their source text
  const char* Reason;  // the first reason, "" when none
  int Retries;         // -1: not checked
};

// Runs one case and checks that the report adds up: each sent block is either translated or kept,
// each kept block has one failure entry, and the request count equals what the server saw, retries
// included.
void Check(TTranslationEngine AEngine, const TCase& c, TRetryPolicy APolicy = {2, 5}) {
  // A new server for each case, so that the plan's request index starts at 0 again.
  TFaultyServer server(c.Plan);
  const TOutcome o = Compose(AEngine, server, APolicy);
  const std::string name = std::string(c.Name) + " / engine " + std::to_string(static_cast<int>(AEngine));
  // A failed ASSERT leaves only this helper, so the caller still goes on to its next case.
  ASSERT_TRUE(o.Ok) << name;
  EXPECT_EQ(o.Pages, 1) << name;
  EXPECT_TRUE(o.Report.Composed) << name;
  EXPECT_EQ(o.Report.BlocksFound, Found) << name;
  EXPECT_EQ(o.Report.BlocksSent, Sent) << name;
  EXPECT_EQ(o.Report.BlocksKeptSource, c.KeptSource) << name;
  EXPECT_EQ(o.Report.BlocksTranslated, Sent - c.KeptSource) << name;
  EXPECT_EQ(static_cast<int>(o.Report.Failures.size()), c.KeptSource) << name;
  EXPECT_EQ(o.Report.FirstReason(), c.Reason) << name;
  if (c.Retries >= 0) EXPECT_EQ(o.Report.Retries, c.Retries) << name;
  EXPECT_EQ(o.Report.Requests, server.Requests()) << name;
  EXPECT_FALSE(o.Report.Cancelled) << name;
}

// The chat engine gives this one message for 401, 500 and 429 alike, whereas DeepL's reasons name
// the HTTP status.
const char* const ChatFailed = "작업 요청 중 에러가 발생했습니다.";

// All blocks travel in one request, so a fault that never ends costs 2 retries for the whole page.
// "500 every second request" needs none, because request 0 already succeeds.
TEST(TranslationReport, BatchEngine) {
  const TCase cases[] = {
      {"all well", [](int) { return TFault::None; }, 0, "", 0},
      {"401", [](int) { return TFault::Status401; }, Sent, ChatFailed, 0},
      {"500 always", [](int) { return TFault::Status500; }, Sent, ChatFailed, 2},
      {"500 every second request", [](int n) { return n % 2 ? TFault::Status500 : TFault::None; }, 0, "", 0},
      {"429 then success", [](int n) { return n == 0 ? TFault::RateLimit : TFault::None; }, 0, "", 1},
      {"429 forever", [](int) { return TFault::RateLimit; }, Sent, ChatFailed, 2},
      // The batch drops its last paragraph: block by block then, and the blocks succeed.
      {"batch short", [](int n) { return n == 0 ? TFault::DropLastParagraph : TFault::None; }, 0, "", 0},
      {"batch short, blocks refused",
       [](int n) { return n == 0 ? TFault::DropLastParagraph : TFault::Status401; }, Sent, ChatFailed, 0},
      {"empty reply", [](int) { return TFault::EmptyReply; }, Sent, "번역 엔진이 빈 응답을 보냈습니다.", 0},
  };
  for (const TCase& c : cases) Check(TTranslationEngine::teOpenAI, c);

  // The kind stays a batch mismatch even though the blocks sent one by one were then refused with
  // 401. Check compares only the reason, so the kind is tested here.
  TFaultyServer server([](int n) { return n == 0 ? TFault::DropLastParagraph : TFault::Status401; });
  const TOutcome o = Compose(TTranslationEngine::teOpenAI, server);
  ASSERT_FALSE(o.Report.Failures.empty());
  EXPECT_EQ(o.Report.Failures[0].Kind, TBlockFailureKind::bfkBatchMismatch);
}

// Each block has its own request and its own retries, so a lasting fault costs 2 * 4 = 8. With
// every second request failing, request 0 succeeds, then 1, 3 and 5 fail and are repeated as 2, 4
// and 6: 3 retries, nothing lost. Without retries, requests 1 and 3 lose their blocks, which is
// Sent / 2.
TEST(TranslationReport, PerBlockEngine) {
  const TCase cases[] = {
      {"all well", [](int) { return TFault::None; }, 0, "", 0},
      {"401", [](int) { return TFault::Status401; }, Sent, "Unauthorized", 0},
      {"500 always", [](int) { return TFault::Status500; }, Sent, "Internal Server Error", 2 * Sent},
      {"500 every second request", [](int n) { return n % 2 ? TFault::Status500 : TFault::None; }, 0, "", 3},
      {"429 then success", [](int n) { return n == 0 ? TFault::RateLimit : TFault::None; }, 0, "", 1},
      {"429 forever", [](int) { return TFault::RateLimit; }, Sent, "Too Many Requests", 2 * Sent},
  };
  for (const TCase& c : cases) Check(TTranslationEngine::teDeepL, c);
  // Without retries, every second request is lost.
  Check(TTranslationEngine::teDeepL,
        {"500 every second, no retries", [](int n) { return n % 2 ? TFault::Status500 : TFault::None; }, Sent / 2,
         "Internal Server Error", 0},
        {0, 5});
}

// On the model path Google sends the page as one batch: a batch the engine reported as
// failed is not sent again block by block; one with a paragraph missing is.
TEST(TranslationReport, ModelPathBatch) {
  struct TModelCase {
    const char* Name;
    TFaultyServer::TPlan Plan;
    // Requests tells the two recoveries apart: a refused batch is one try and 2 retries, 3 in all,
    // while a short batch is followed by one request per block, 1 + 4 = 5.
    int KeptSource, Requests;
  } cases[] = {
      {"all well", [](int) { return TFault::None; }, 0, 1},
      {"429 forever", [](int) { return TFault::RateLimit; }, Sent, 3},
      {"batch short", [](int n) { return n == 0 ? TFault::DropLastParagraph : TFault::None; }, 0, 1 + Sent},
  };
  for (const TModelCase& c : cases) {
    TFaultyServer server(c.Plan);
    TEngineEndpoints hosts = server.Endpoints();
    hosts.Retry = {2, 5};
    const TOutcome o = Compose(TTranslationEngine::teGoogle, server.BaseUrl(), hosts, nullptr, true);
    ASSERT_TRUE(o.Ok) << c.Name;
    EXPECT_EQ(o.Report.BlocksFound, Found) << c.Name;
    EXPECT_EQ(o.Report.BlocksSent, Sent) << c.Name;
    EXPECT_EQ(o.Report.BlocksKeptSource, c.KeptSource) << c.Name;
    EXPECT_EQ(server.Requests(), c.Requests) << c.Name;
  }
}

// With the rule-based layout Google is asked block by block, so the retries are 2 * 4 = 8, unlike
// the single batch of the model path.
TEST(TranslationReport, GoogleRateLimitIsReportedWithItsMessage) {
  Check(TTranslationEngine::teGoogle,
        {"429 forever", [](int) { return TFault::RateLimit; }, Sent,
         "Google 번역 요청 실패: \r너무 잦은 번역 요청으로 요청이 거부당했습니다.\r나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요.",
         2 * Sent});
}

// A refused host and an engine that raises (Ollama) leave a composed page, every block
// with its source text, and the reason.
TEST(TranslationReport, UnreachableHostAndRaisingEngineStillComposeThePage) {
  const std::string nowhere = RefusedBaseUrl();
  for (TTranslationEngine engine : {TTranslationEngine::teOpenAI, TTranslationEngine::teOllama}) {
    const TOutcome o = Compose(engine, nowhere, AllEndpointsAt(nowhere));
    ASSERT_TRUE(o.Ok) << static_cast<int>(engine);
    EXPECT_EQ(o.Pages, 1);
    EXPECT_EQ(o.Report.BlocksKeptSource, Sent);
    const std::string reason = o.Report.FirstReason();
    // For Ollama only the start of the message is compared, since rfind from position 0 matches
    // nothing but a prefix. The text after it is left open.
    if (engine == TTranslationEngine::teOpenAI)
      EXPECT_EQ(reason, "서버로부터 결과를 받아오는 데 실패했습니다.");
    else
      EXPECT_EQ(reason.rfind("HTTP 오류: ", 0), 0u) << reason;
    for (const TTextRect& r : o.Rects) EXPECT_FALSE(r.TargetText.empty()) << r.Text;  // the source stands in
  }
}

// The flag is already set when the page starts, so not one request goes out and the server's plan
// is never asked. The blocks still count as having kept their source, with the cancel as the kind
// of failure.
TEST(TranslationReport, CancelledPageIsMarkedAndSendsNothingMore) {
  TFaultyServer server([](int) { return TFault::Status500; });
  std::atomic<bool> cancel{true};
  const TOutcome o = Compose(TTranslationEngine::teDeepL, server.BaseUrl(), server.Endpoints(), &cancel);
  EXPECT_TRUE(o.Report.Cancelled);
  EXPECT_EQ(o.Report.BlocksKeptSource, Sent);
  EXPECT_EQ(o.Report.Failures.at(0).Kind, TBlockFailureKind::bfkCancelled);
  EXPECT_EQ(server.Requests(), 0);
}

TEST(TranslationReport, JsonHoldsEveryPageAndTheTotals) {
  TPageTranslationReport a;
  a.PageNumber = 1;
  a.Composed = true;
  a.BlocksFound = 3;
  a.BlocksSent = 2;
  a.BlocksTranslated = 1;
  // AddFailure also raises the count of blocks that kept their source: the 1 expected in the JSON
  // is not set by hand.
  a.AddFailure(TBlockFailureKind::bfkEngineError, "서버\r오류", "The first block of the page");
  a.Requests = 3;
  a.Retries = 2;
  // A page that was not composed and has only a page message. It has no failed block, yet
  // pagesWithFailures counts it, which makes 2.
  TPageTranslationReport b;
  b.PageNumber = 2;
  b.PageMessage = "페이지 레이아웃 분석에 실패했습니다.";
  const auto json = nlohmann::json::parse(ReportsToJson({a, b}));
  ASSERT_EQ(json["pages"].size(), 2u);
  EXPECT_EQ(json["pages"][0]["blocksKeptSource"], 1);
  // The "\r" inside a reason must survive the way through JSON unchanged.
  EXPECT_EQ(json["pages"][0]["failures"][0]["reason"], "서버\r오류");
  EXPECT_EQ(json["pages"][0]["failures"][0]["kind"], "engineError");
  EXPECT_EQ(json["pages"][1]["composed"], false);
  EXPECT_EQ(json["totals"]["pages"], 2);
  EXPECT_EQ(json["totals"]["pagesWithFailures"], 2);
  EXPECT_EQ(json["totals"]["blocksFound"], 3);
  EXPECT_EQ(json["totals"]["retries"], 2);
  // A run of breaks or blanks becomes one blank, and a break at the end is dropped.
  EXPECT_EQ(OneLine("a\r\nb  c\n"), "a b c");
}

}  // namespace
