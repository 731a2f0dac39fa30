// A page whose engine requests are answered while its pictures are rendered, its objects
// copied and its blocks written gives the same page, blocks and report as the page whose
// requests were all answered before it was composed: with an engine that answers slowly,
// with failures and a stop in the middle of the page, on the rule and the model path, and
// a missing engine setting still fails the page before anything is appended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TranslationReport.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/FaultyServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Paragraphs over and beside two shaded panels (pictures made on several threads, keeping
// no glyph where a block is written), an image, a bare page number (kept, never sent).
const std::string& PagePath() {
  static const std::string path = [] {
    TTestPdf pdf;
    pdf.Shade(60, 560, 240, 150).Shade(320, 560, 240, 150).Image(72, 120, 160, 120);
    pdf.Text(72, 740, 16, "Overlapping the requests with the page");
    pdf.Text(72, 680, 11, "The first panel holds a sentence of its own");
    pdf.Text(340, 680, 11, "The second panel holds another sentence");
    pdf.Text(72, 500, 11, "A paragraph below the panels reads on");
    pdf.Text(72, 440, 11, "Another paragraph follows with more words");
    pdf.Text(72, 380, 11, "The last paragraph of the page ends here");
    pdf.Text(300, 300, 11, "Beside the picture a short caption");
    pdf.Text(300, 40, 10, "7");
    const std::string file =
        (std::filesystem::temp_directory_path() / ("pdft_overlap_" + std::to_string(::getpid()) + ".pdf")).string();
    pdf.Save(file);
    return file;
  }();
  return path;
}

// The regions a layout model would find on that page (view pixels at 96 ppi).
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
  add("title", 90, 60, 560, 90);
  add("figure", 80, 110, 410, 310);
  add("plain text", 90, 380, 560, 520);
  add("figure", 90, 740, 320, 940);
  return r;
}

struct TOutcome {
  bool Ok = false;
  std::string Message;
  std::string Report;  // the report as JSON, without its timings
  std::vector<std::string> Blocks;
  int Pages = 0;
  std::vector<uint8_t> Document;
  int Requests = 0;
  int Missing = 0;  // blocks whose translation is not on the composed page
};

std::string NoBlanks(const std::string& S) {
  std::string out;
  for (char c : S)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return out;
}

std::string ReportWithoutTimes(const TPageTranslationReport& AReport) {
  nlohmann::json json = nlohmann::json::parse(ReportsToJson({AReport}));
  for (auto& page : json["pages"]) {
    page.erase("engineSeconds");
    page.erase("retryWaitSeconds");
  }
  json.erase("totals");
  return json.dump();
}

struct TCase {
  const char* Name;
  TTranslationEngine Engine;
  bool ModelPath;
  TFaultyServer::TPlan Plan;
  int StopAtRequest;  // the stop flag is set while this request is answered (-1: never)
  bool WithKey;
  int BlockRequests = 1;           // block requests of the page at once
  const char* Refused = nullptr;   // requests whose text holds this are refused
};

TOutcome Compose(const TCase& c, bool AOverlap) {
  std::atomic<bool> cancel{false};
  TFaultyServer server([&](int N) {
    // An engine slow enough that the page's other work runs while it answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (N == c.StopAtRequest) cancel = true;
    return c.Plan ? c.Plan(N) : TFault::None;
  });
  if (c.Refused)
    server.SetTextPlan([&](const std::string& AText) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      return AText.find(c.Refused) != std::string::npos ? TFault::Status500 : TFault::None;
    });
  TPdfPageFrame source, target;
  source.LoadFromFile(PagePath());
  target.Document().NewDocument();
  target.DocumentChanged();
  target.LoadFont(FindFallbackFontFile("ko"));
  TPageCreator creator(source, target);
  creator.SetAskWhileComposing(AOverlap);
  creator.SetPageNumber(1);
  creator.SetLayoutMethod(c.ModelPath ? "AI" : "RULE");
  if (c.ModelPath) creator.SetLayoutDetector(Regions);
  creator.SetTranslationEngine(c.Engine);
  TEngineInfo info;
  if (c.WithKey) info.APIKey = "key";
  info.Model = "m";
  creator.SetEngineInfo(info);
  TEngineEndpoints hosts = server.Endpoints();
  hosts.Retry = {0, 5};
  hosts.Cache = false;
  hosts.BlockRequests = c.BlockRequests;
  creator.SetEndpoints(hosts);
  creator.SetLanguagePair(c.Engine == TTranslationEngine::teGoogle ? TLanguagePair{"en", "ko"}
                                                                   : TLanguagePair{"English", "Korean"});
  creator.SetCancelFlag(&cancel);
  TOutcome o;
  o.Ok = creator.Execute();
  o.Message = creator.Message();
  o.Report = ReportWithoutTimes(creator.Report());
  for (const TTextRect& r : creator.PDFRects())
    o.Blocks.push_back(std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                       std::to_string(r.Bottom) + " " + r.Text + " -> " + r.TargetText);
  o.Pages = target.PageCount();
  if (o.Pages > 0) {
    target.SetPageNumber(o.Pages);
    const std::string written = NoBlanks(target.PageText());
    for (const TTextRect& r : creator.PDFRects())
      if (!NoBlanks(r.TargetText).empty() && written.find(NoBlanks(r.TargetText)) == std::string::npos) ++o.Missing;
    o.Document = target.Document().SaveToBytes();
  }
  o.Requests = server.Requests();
  return o;
}

TEST(PageOverlap, SamePageBlocksAndReportAsAnsweringFirst) {
  const auto none = [](int) { return TFault::None; };
  const TCase cases[] = {
      {"per block", TTranslationEngine::teGoogle, false, none, -1, true},
      {"per block, every third refused", TTranslationEngine::teGoogle, false,
       [](int N) { return N % 3 == 1 ? TFault::Status500 : TFault::None; }, -1, true},
      {"per block, stopped at the third request", TTranslationEngine::teGoogle, false, none, 2, true},
      {"per block, empty replies", TTranslationEngine::teDeepL, false,
       [](int N) { return N == 0 ? TFault::EmptyReply : TFault::None; }, -1, true},
      {"page batch", TTranslationEngine::teOpenAI, false, none, -1, true},
      {"page batch short, then block by block", TTranslationEngine::teOpenAI, false,
       [](int N) { return N == 0 ? TFault::DropLastParagraph : N == 3 ? TFault::Status500 : TFault::None; }, -1,
       true},
      {"model path, page batch", TTranslationEngine::teGoogle, true, none, -1, true},
      {"model path, per block, stopped", TTranslationEngine::teDeepL, true, none, 1, true},
      {"four blocks at once", TTranslationEngine::teGoogle, false, none, -1, true, 4},
      {"four blocks at once, some refused", TTranslationEngine::teGoogle, false, none, -1, true, 4, "paragraph"},
  };
  for (const TCase& c : cases) {
    const TOutcome first = Compose(c, false);
    const TOutcome overlapped = Compose(c, true);
    ASSERT_TRUE(first.Ok) << c.Name << ": " << first.Message;
    EXPECT_EQ(overlapped.Ok, first.Ok) << c.Name;
    EXPECT_EQ(overlapped.Message, first.Message) << c.Name;
    EXPECT_EQ(overlapped.Report, first.Report) << c.Name;
    EXPECT_EQ(overlapped.Blocks, first.Blocks) << c.Name;
    EXPECT_EQ(overlapped.Requests, first.Requests) << c.Name;
    EXPECT_EQ(overlapped.Pages, 1) << c.Name;
    EXPECT_TRUE(overlapped.Document == first.Document) << c.Name << ": the composed pages differ";
    EXPECT_GT(first.Blocks.size(), 4u) << c.Name;
    EXPECT_EQ(first.Missing, 0) << c.Name;
    EXPECT_EQ(overlapped.Missing, 0) << c.Name;
    if (c.Refused) EXPECT_NE(first.Report.find("engineError"), std::string::npos) << c.Name;
  }
}

// What the failures and the stop leave in the report, whichever way the page is composed.
TEST(PageOverlap, FailuresAndAStopMidPageAreReported) {
  const TCase refused{"refused", TTranslationEngine::teGoogle, false,
                      [](int N) { return N % 3 == 1 ? TFault::Status500 : TFault::None; }, -1, true};
  const TCase stopped{"stopped", TTranslationEngine::teGoogle, false, [](int) { return TFault::None; }, 2, true};
  for (bool overlap : {false, true}) {
    const nlohmann::json a = nlohmann::json::parse(Compose(refused, overlap).Report)["pages"][0];
    EXPECT_TRUE(a["composed"].get<bool>());
    EXPECT_FALSE(a["cancelled"].get<bool>());
    EXPECT_EQ(a["blocksSent"].get<int>(), a["requests"].get<int>());
    EXPECT_EQ(a["blocksKeptSource"].get<int>(), a["blocksSent"].get<int>() / 3);
    EXPECT_EQ(a["failures"][0]["kind"], "engineError");

    const TOutcome s = Compose(stopped, overlap);
    const nlohmann::json b = nlohmann::json::parse(s.Report)["pages"][0];
    EXPECT_TRUE(s.Ok);
    EXPECT_TRUE(b["composed"].get<bool>()) << "a stopped page keeps what was translated";
    EXPECT_TRUE(b["cancelled"].get<bool>());
    // Nothing goes out once the stop is seen.
    EXPECT_LE(s.Requests, 3);
    EXPECT_GE(b["blocksKeptSource"].get<int>(), b["blocksSent"].get<int>() - 3);
    EXPECT_EQ(b["failures"].back()["kind"], "cancelled");
  }
}

// A missing engine setting is found by the first request; the page fails with the
// settings message and nothing is appended, as when every request was answered first.
TEST(PageOverlap, MissingSettingFailsThePageBeforeItIsAppended) {
  const TCase noKey{"no key", TTranslationEngine::teDeepL, false, [](int) { return TFault::None; }, -1, false};
  const TCase noKeyModel{"no key, model path", TTranslationEngine::teOpenAI, true, [](int) { return TFault::None; },
                         -1, false};
  for (const TCase& c : {noKey, noKeyModel})
    for (bool overlap : {false, true}) {
      const TOutcome o = Compose(c, overlap);
      EXPECT_FALSE(o.Ok) << c.Name;
      EXPECT_EQ(o.Message, "환경 설정에서 API 키를 먼저 설정해 주세요.") << c.Name;
      EXPECT_EQ(o.Pages, 0) << c.Name;
      EXPECT_EQ(o.Requests, 0) << c.Name;
      EXPECT_EQ(nlohmann::json::parse(o.Report)["pages"][0]["composed"], false) << c.Name;
    }
}

}  // namespace
