// What the window says when blocks stay in the source language because the engine failed:
// one error box and the status bar after F5, one summary before the save prompt after F9,
// one list of failed pages after the parallel command.

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>

#include "TranslateTestSupport.h"
#include "app/ProgressWindow.h"
#include "app/ResultWindow.h"
#include "support/FaultyServer.h"

namespace pdft::test {
namespace {

class TranslateFailureTest : public TranslateWindowTest {
protected:
  // Google is reached at AServer; the waits between tries are a few milliseconds.
  void UseServer(TFaultyServer& AServer) {
    TIniFile& ini = *Window->ConfigIni();
    ini.WriteString(cfg::Endpoints, cfg::EndpointGoogle, AServer.BaseUrl());
    ini.Write(cfg::RetryWaitLimit, 5);
  }
  int Count(TMessageKind AKind) const {
    int n = 0;
    for (const auto& m : Dialogs->Messages)
      if (m.Kind == AKind) ++n;
    return n;
  }
  const char* const GoogleFailed = "Google 번역 요청 실패: 번역 요청 중 에러가 발생했습니다.";
};

TEST_F(TranslateFailureTest, PageWithFailedBlocksGivesOneErrorBoxAndTheStatus) {
  TFaultyServer server([](int) { return TFault::Status500; });
  UseServer(server);
  OpenNumbered(1);
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 1);  // the page is there, in its source text
  ASSERT_EQ(Count(TMessageKind::mkError), 1);
  EXPECT_TRUE(Dialogs->LastMessage().contains(QString::fromUtf8(GoogleFailed))) << Dialogs->LastMessage().toStdString();
  EXPECT_TRUE(Window->StatusPanels[4]->text().contains(QStringLiteral("원문 유지")));
  EXPECT_EQ(server.Requests() % 3, 0);  // every block tried three times

  // Translated in full the next time: no box, and the status text goes.
  Dialogs->Messages.clear();
  server.SetTextPlan([](const std::string&) { return TFault::None; });
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_TRUE(Dialogs->Messages.empty());
  EXPECT_TRUE(Window->StatusPanels[4]->text().isEmpty());
}

TEST_F(TranslateFailureTest, RateLimitThenSuccessIsTranslatedWithoutABox) {
  TFaultyServer server([](int n) { return n == 0 ? TFault::RateLimit : TFault::None; });
  UseServer(server);
  OpenNumbered(1);
  Window->Menus.mnuTranslatePage->trigger();
  EXPECT_TRUE(Dialogs->Messages.empty());
  EXPECT_TRUE(Squeezed(TargetPageText(0)).contains(Squeezed(Fake("Page 1 of the"))));
}

TEST_F(TranslateFailureTest, DocumentRunSummarisesThePagesBeforeTheSavePrompt) {
  TFaultyServer server([](int) { return TFault::None; });
  server.SetTextPlan(
      [](const std::string& AText) { return AText.find("Page 2 of") != std::string::npos ? TFault::Status401 : TFault::None; });
  UseServer(server);
  OpenNumbered(3);
  Dialogs->SavePath = Scratch.Path(QStringLiteral("all.pdf"));
  Dialogs->Inputs.push_back(QStringLiteral("1-3"));
  Window->Menus.mnuTranslateDocument->trigger();
  ASSERT_EQ(Window->PdfControlTgt->PageCount(), 3);  // the pages asked for, in order
  ASSERT_EQ(Count(TMessageKind::mkWarning), 1);
  const QString summary = Dialogs->Messages.back().Text;
  EXPECT_TRUE(summary.contains(QStringLiteral("페이지 2:"))) << summary.toStdString();
  EXPECT_FALSE(summary.contains(QStringLiteral("페이지 1:")));
  EXPECT_TRUE(summary.contains(QString::fromUtf8(GoogleFailed))) << summary.toStdString();
  EXPECT_EQ(Dialogs->SaveProposals.size(), 1);  // the summary comes first, then the prompt
  EXPECT_TRUE(Window->StatusPanels[4]->text().contains(QStringLiteral("원문 유지")));
}

TEST_F(TranslateFailureTest, ParallelCommandListsEveryFailedPage) {
  TFaultyServer server([](int) { return TFault::None; });
  server.SetTextPlan([](const std::string& AText) {
    return AText.find("Page 1 of") == std::string::npos ? TFault::Status401 : TFault::None;
  });
  UseServer(server);
  OpenNumbered(3);
  Window->Menus.MenuItem2->trigger();
  ASSERT_EQ(Count(TMessageKind::mkError), 1);
  const QString list = Dialogs->LastMessage();
  EXPECT_TRUE(list.contains(QStringLiteral("Translation failed: Page 1 : "))) << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("Translation failed: Page 2 : "))) << list.toStdString();
  EXPECT_FALSE(list.contains(QStringLiteral("Page 0 :")));
  EXPECT_TRUE(Window->Memo1->toPlainText().contains(QStringLiteral("Page Index=0")));
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

// The selection's engine errors reach an error box with every engine, also for an engine
// that raises (Ollama) and for an empty answer.
TEST_F(TranslateFailureTest, SelectionErrorsOfEveryEngineAreAnErrorBox) {
  TFaultyServer server([](int) { return TFault::Status401; });
  TIniFile& ini = *Window->ConfigIni();
  UseServer(server);
  const TEngineEndpoints hosts = server.Endpoints();
  ini.WriteString(cfg::Endpoints, cfg::EndpointDeepLPro, hosts.DeepLPro);
  ini.WriteString(cfg::Endpoints, cfg::EndpointDeepLFree, hosts.DeepLFree);
  ini.WriteString(cfg::Endpoints, cfg::EndpointOpenAI, hosts.OpenAI);
  ini.WriteString(cfg::Endpoints, cfg::EndpointDeepSeek, hosts.DeepSeek);
  ini.WriteString(cfg::Endpoints, cfg::EndpointGemini, hosts.Gemini);
  ini.WriteString(cfg::Endpoints, cfg::EndpointAnthropic, hosts.Anthropic);
  for (const TIniSecretKey& key : cfg::SecretKeys) ini.Write(key, "key");
  ini.Write(cfg::Ollama, server.BaseUrl());
  ini.Write(cfg::CustomURL, server.ChatUrl());
  OpenNumbered(1);
  for (size_t e = 0; e < Window->Menus.mnuEngines.size(); ++e) {
    for (TFault fault : {TFault::Status401, TFault::EmptyReply}) {
      server.SetTextPlan([fault](const std::string&) { return fault; });
      Window->Menus.mnuEngines[e]->trigger();
      Dialogs->Messages.clear();
      Window->PdfViewC->SelectText(0, 4);
      Window->Menus.mnuTranslateSelText->trigger();
      ASSERT_EQ(Count(TMessageKind::mkError), 1) << "engine " << e << " fault " << static_cast<int>(fault);
      EXPECT_FALSE(Dialogs->LastMessage().isEmpty()) << e;
      EXPECT_FALSE(Window->frmResult->isVisible()) << e;
    }
  }
}

}  // namespace
}  // namespace pdft::test
