// The LLM menu and side panel against local chat servers: engine groups, page-range
// prompts and limits, the requests on the wire, the answer's Markdown rendering (block
// and character formats, never a resource fetched), failures, the panel while a request
// runs, and a screenshot for the eye when PDFT_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <iostream>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "TranslateTestSupport.h"
#include "app/llm/LLMPanel.h"
#include "app/llm/MarkdownAnswer.h"

namespace pdft::test {
namespace {

using TE = TTranslationEngine;
using nlohmann::json;

// One server for every chat service; each request's prompt is kept, the answer is
// NextAnswer (or the service's error reply while Fail is set).
class TChatServer {
public:
  // Atomic because the test thread sets it while the server's threads read it. NextAnswer has no
  // such protection, so change it only while no request is running.
  std::atomic<bool> Fail{false};
  std::atomic<bool> Hold{false};  // the handler waits while set
  std::string NextAnswer = "## 요약\n본문 **핵심** 끝";

  TChatServer() {
    // One handler serves all the services and tells them apart by the request path. It waits
    // before it reads the body, so a held request does not appear in Sent() until Hold is cleared;
    // a test that sets Hold has to clear it again or the handler never ends.
    auto Handle = [this](const httplib::Request& Req, httplib::Response& Res) {
      while (Hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      json Body = json::parse(Req.body);
      std::string Prompt;
      // Each format keeps its text elsewhere: the OpenAI style, Ollama and custom requests in the
      // last message's content, Anthropic in the first content block, Gemini in the first part.
      // Other messages of a request are not recorded.
      if (Req.path == "/v1/chat/completions" || Req.path == "/api/chat" || Req.path == "/custom")
        Prompt = Body["messages"].back()["content"];
      else if (Req.path == "/v1/messages")
        Prompt = Body["messages"][0]["content"][0]["text"];
      else
        Prompt = Body["contents"][0]["parts"][0]["text"];
      {
        // Handlers run on the server's threads while the test reads through Sent(), so both sides
        // take Lock.
        std::lock_guard<std::mutex> G(Lock);
        Prompts.push_back(Prompt);
      }
      // The first three services report failure in the body with the default status 200, so the
      // client has to notice the error member itself; the OpenAI style and custom paths get a bare
      // status 500. In the json literals one more pair of braces makes an array: {{{"text", "a"}}}
      // becomes [{"text": "a"}].
      if (Req.path == "/api/chat")
        Res.set_content(Fail ? json({{"error", "model not found"}}).dump()
                             : json({{"message", {{"content", NextAnswer}}}}).dump(),
                        "application/json");
      else if (Req.path == "/v1/messages")
        Res.set_content(Fail ? json({{"error", {{"message", "overloaded"}}}}).dump()
                             : json({{"content", {{{"text", NextAnswer}}}}}).dump(),
                        "application/json");
      else if (Req.path.rfind("/v1beta/", 0) == 0)
        Res.set_content(Fail ? json({{"error", {{"message", "API key not valid"}}}}).dump()
                             : json({{"candidates", {{{"content", {{"parts", {{{"text", NextAnswer}}}}}}}}}}).dump(),
                        "application/json");
      else if (Fail)
        Res.status = 500;
      else
        Res.set_content(json({{"choices", {{{"message", {{"content", NextAnswer}}}}}}}).dump(), "application/json");
    };
    Server.Post("/v1/chat/completions", Handle);
    Server.Post("/v1/messages", Handle);
    Server.Post("/api/chat", Handle);
    Server.Post("/custom", Handle);
    Server.Post(R"(/v1beta/models/.*)", Handle);
    // Any GET gets an answer, so a picture or link the panel did fetch would arrive here as an
    // ordinary request and spoil the expected count of zero.
    Server.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("x", "image/png"); });
    Server.Start();
  }
  // Returns a copy taken under the lock, so a test can go on using it while further requests
  // arrive.
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> G(Lock);
    return Prompts;
  }
  TLocalServer Server;

private:
  std::mutex Lock;
  std::vector<std::string> Prompts;
};

class LLMPanelTest : public TranslateWindowTest {
protected:
  void SetUp() override {
    // The base class has to set up first, because the lines below work on its Window.
    TranslateWindowTest::SetUp();
    TIniFile& ini = *Window->ConfigIni();
    // The endpoints differ in how much of the path they carry: OpenAI and DeepSeek stop at v1/,
    // Anthropic and the custom service name the full path, Gemini and Ollama name only the server.
    // Together with what the client appends they must match the routes of TChatServer.
    ini.WriteString(cfg::Endpoints, cfg::EndpointOpenAI, Chat.Server.BaseUrl() + "v1/");
    ini.WriteString(cfg::Endpoints, cfg::EndpointDeepSeek, Chat.Server.BaseUrl() + "v1/");
    ini.WriteString(cfg::Endpoints, cfg::EndpointAnthropic, Chat.Server.BaseUrl() + "v1/messages");
    ini.WriteString(cfg::Endpoints, cfg::EndpointGemini, Chat.Server.BaseUrl());
    ini.Write(cfg::Ollama, "http://" + Chat.Server.Host());
    ini.Write(cfg::CustomURL, Chat.Server.BaseUrl() + "custom");
    Panel = Window->findChild<TLLMPanel*>();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // Panel without checking it.
    ASSERT_NE(Panel, nullptr);
    // Stands in for the opening of links, so a click is recorded in OpenedUrls instead of starting
    // a browser.
    Panel->OpenUrlHandler = [this](const QUrl& AUrl) { OpenedUrls.append(AUrl); };
  }
  // Chooses the engine through its menu action, as a user would; the enum value is the index into
  // mnuEngines, so the two must keep the same order.
  void UseEngine(TE AEngine) { Window->Menus.mnuEngines[static_cast<size_t>(AEngine)]->trigger(); }
  QString Answer() const { return Panel->mmAnswer->toPlainText(); }

  TChatServer Chat;
  TLLMPanel* Panel = nullptr;
};

// The two refusals differ only in DeepSeek: the page summary and the explanation turn it away with
// GroupA, while the document summary accepts it and lists it in GroupB.
const QString GroupA = QStringLiteral("이 기능은 OpenAI, Gemini, Claude, Ollama, Custom API에서만 사용할 수 있습니다.");
const QString GroupB =
    QStringLiteral("이 기능은 OpenAI, Gemini, Claude, DeepSeek, Ollama, Custom API에서만 사용할 수 있습니다.");

// The first fragment of the block whose text is ABlockText.
QTextCharFormat FormatOf(QTextDocument& ADoc, const QString& AText) {
  // AText has to equal a whole fragment, which is a run of characters in one format. A bold word
  // inside a sentence is therefore found by itself, but a part of a plain run is not.
  for (QTextBlock b = ADoc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text() == AText) return it.fragment().charFormat();
  // The failure is recorded without ending the test, which goes on with a default format, so
  // further expectations may fail after this one.
  ADD_FAILURE() << "no fragment " << AText.toStdString();
  return {};
}
// Compares the text of the whole block, with the Markdown signs already gone; when nothing
// matches, the failure is recorded and an invalid block returned.
QTextBlock BlockOf(QTextDocument& ADoc, const QString& AText) {
  for (QTextBlock b = ADoc.begin(); b.isValid(); b = b.next())
    if (b.text() == AText) return b;
  ADD_FAILURE() << "no block " << AText.toStdString();
  return {};
}

// Runs the event loop until APredicate holds or AMs milliseconds passed.
bool WaitFor(const std::function<bool()>& APredicate, int AMs = 5000) {
  // qWait runs the event loop between the checks, so timers and replies the predicate depends on
  // can arrive. The predicate is asked once more at the end, so a condition met during the last
  // wait still counts.
  QElapsedTimer t;
  t.start();
  while (!APredicate() && t.elapsed() < AMs) QTest::qWait(5);
  return APredicate();
}

}  // namespace

TEST(MarkdownAnswer, HeadingsEmphasisListsTablesAndCode) {
  TAnswerDocument doc;
  RenderMarkdown(doc,
                 QStringLiteral("## 제목\n평범한 **굵게** 그리고 *기울임* 끝\n\n#### 넷\n\n# 하나\n\n### 셋\n\n"
                                "* 첫째\n* 둘째\n\n1. 일\n2. 이\n\n| 열1 | 열2 |\n|---|---|\n| 가 | 나 |\n\n"
                                "```\nint main();\n```\n\n> 인용문\n\n[링크](https://example.org/x)\n"),
                 QStringLiteral("DejaVu Sans"));
  // The headings stand in the text in the order of levels 2, 4, 1, 3, so the size must follow the
  // level and not the position. The four sizes fit 20 - 2 x level: level 2 gives 16, level 4 gives
  // 12.
  struct THeading {
    const char* Text;
    double Size;
  } headings[] = {{"제목", 16}, {"넷", 12}, {"하나", 18}, {"셋", 14}};
  for (const auto& h : headings) {
    QTextCharFormat f = FormatOf(doc, QString::fromUtf8(h.Text));
    EXPECT_EQ(f.fontPointSize(), h.Size) << h.Text;
    EXPECT_EQ(f.fontWeight(), QFont::Bold) << h.Text;
  }
  // The line with emphasis: the asterisks are gone, the words keep their style at 10 pt.
  EXPECT_TRUE(BlockOf(doc, QStringLiteral("평범한 굵게 그리고 기울임 끝")).isValid());
  // The blank belongs to the text looked for, because the plain fragment runs up to the first bold
  // character.
  QTextCharFormat plain = FormatOf(doc, QStringLiteral("평범한 "));
  EXPECT_EQ(plain.fontPointSize(), 10);
  EXPECT_NE(plain.fontWeight(), QFont::Bold);
  EXPECT_FALSE(plain.fontItalic());
  EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Sans")});
  QTextCharFormat bold = FormatOf(doc, QStringLiteral("굵게"));
  EXPECT_EQ(bold.fontWeight(), QFont::Bold);
  EXPECT_EQ(bold.fontPointSize(), 10);
  QTextCharFormat italic = FormatOf(doc, QStringLiteral("기울임"));
  EXPECT_TRUE(italic.fontItalic());
  EXPECT_EQ(italic.fontPointSize(), 10);

  QTextBlock bullet = BlockOf(doc, QStringLiteral("첫째"));
  ASSERT_NE(bullet.textList(), nullptr);
  // "*" items are bullets (Qt draws them as circles).
  EXPECT_TRUE(bullet.textList()->format().style() == QTextListFormat::ListCircle ||
              bullet.textList()->format().style() == QTextListFormat::ListDisc);
  EXPECT_EQ(bullet.textList()->count(), 2);
  QTextBlock numbered = BlockOf(doc, QStringLiteral("이"));
  ASSERT_NE(numbered.textList(), nullptr);
  EXPECT_EQ(numbered.textList()->format().style(), QTextListFormat::ListDecimal);

  // Qt keeps a table as a child frame of the root frame, so it is searched for there. The heading
  // line counts as a row and the dashed line does not, which makes two rows; cellAt counts from 0,
  // so (1, 1) is the last cell.
  QTextTable* table = nullptr;
  for (QTextFrame* f : doc.rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(f)) table = t;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("나"));

  QTextCharFormat code = FormatOf(doc, QStringLiteral("int main();"));
  // Code takes the system's fixed-width font and not the family handed to RenderMarkdown.
  EXPECT_TRUE(code.fontFixedPitch());
  EXPECT_EQ(code.fontFamilies().toStringList().value(0), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  // intProperty gives 0 for a block without the property, so a value above 0 marks a quotation.
  EXPECT_GT(BlockOf(doc, QStringLiteral("인용문")).blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 0);
  QTextCharFormat link = FormatOf(doc, QStringLiteral("링크"));
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/x"));
}

TEST(MarkdownAnswer, RawHtmlIsTextAndTooLongAnswersAreCut) {
  TAnswerDocument doc;
  RenderMarkdown(doc, QStringLiteral("앞 <b>굵게?</b> <script>alert(1)</script>\n"), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("앞 <b>굵게?</b> <script>alert(1)</script>"));
  // Looking up the whole text also proves that it is a single fragment: had a tag been obeyed, the
  // format would change within the line and nothing would match.
  EXPECT_NE(FormatOf(doc, doc.toPlainText()).fontWeight(), QFont::Bold);

  // A long answer is cut at a line break with a note; an open code block is closed.
  QString huge = QStringLiteral("```\n");
  while (huge.size() < 5 * 1024 * 1024) huge += QString(99, QLatin1Char('a')) + QLatin1Char('\n');
  const QString shown = AnswerForDisplay(huge);
  // The 300 characters above the limit leave room for the closing fence and the note.
  EXPECT_LE(shown.size(), AnswerDisplayLimit + 300);
  EXPECT_TRUE(shown.contains(QStringLiteral("답이 너무 길어")));
  // What stands before the added fence must be an unchanged beginning of the answer. If the fence
  // were missing, indexOf would give -1, left(-1) the whole string including the note, and the
  // check would fail.
  EXPECT_TRUE(huge.startsWith(shown.left(shown.indexOf(QStringLiteral("\n```\n\n---")))));
  EXPECT_EQ(AnswerForDisplay(QStringLiteral("짧은 답\n\n둘째")), QStringLiteral("짧은 답\n\n둘째"));
  // A paragraph of many lines is shown as paragraphs of at most AnswerParagraphLines lines.
  QString para;
  for (int i = 0; i < 250; ++i) para += QStringLiteral("line %1\n").arg(i);
  TAnswerDocument split;
  RenderMarkdown(split, AnswerForDisplay(para), QStringLiteral("DejaVu Sans"));
  // Three blocks for 250 lines hold only while AnswerParagraphLines is from 84 to 124: 3 x 83 =
  // 249 would need a fourth block, and 2 x 125 = 250 would fit in two.
  EXPECT_EQ(split.blockCount(), 3);
  EXPECT_FALSE(AnswerForDisplay(para).contains(QStringLiteral("답이 너무 길어")));
}

TEST_F(LLMPanelTest, PicturesAndLinksAreNeverFetched) {
  const QString base = QString::fromStdString(Chat.Server.BaseUrl());
  Panel->ShowAnswer(QStringLiteral("# 그림\n\n![차트](%1chart.png)\n\n<img src=\"%1raw.png\">\n\n[주소](%1page)\n")
                        .arg(base));
  // A text browser may ask for a picture only when it lays out or paints, so the view is painted
  // several times with the event loop running before the requests are counted.
  for (int i = 0; i < 5; ++i) {
    Panel->mmAnswer->viewport()->grab();
    QTest::qWait(10);
  }
  EXPECT_EQ(Chat.Server.RequestCount(), 0u);
  EXPECT_TRUE(Answer().contains(QStringLiteral("[그림: %1chart.png]").arg(base)));
  EXPECT_TRUE(Answer().contains(QStringLiteral("<img src=")));
  EXPECT_TRUE(OpenedUrls.isEmpty());
  // A click on a link hands it to the opener; a picture is a link too.
  emit Panel->mmAnswer->anchorClicked(QUrl(base + QStringLiteral("page")));
  emit Panel->mmAnswer->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
  // Of the two clicks only the web address reached the handler; the file: address was dropped.
  ASSERT_EQ(OpenedUrls.size(), 1);
  EXPECT_EQ(OpenedUrls[0], QUrl(base + QStringLiteral("page")));
  EXPECT_EQ(Chat.Server.RequestCount(), 0u);
}

TEST_F(LLMPanelTest, PageSummaryOnTheWireAndShownInThePanel) {
  OpenNumbered(3);
  UseEngine(TE::teClaude);
  // The action returns only when the request is over, because the window runs its event loop
  // inside it. That is why the checks follow without any waiting.
  Window->Menus.mnuLLMPageSummary->trigger();
  auto sent = Chat.Sent();
  ASSERT_EQ(sent.size(), 1u);
  const std::string page = Window->PdfViewC->PageText().toStdString();
  EXPECT_EQ(sent[0], "아래 텍스트를 요약해줘.\r1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r"
                     "3.결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\r" + page);
  EXPECT_TRUE(Window->plLLM->isVisible());
  EXPECT_TRUE(Panel->mmAnswer->isVisible());
  EXPECT_FALSE(Panel->mmQuestion->isVisible());
  EXPECT_FALSE(Panel->plWaiting->isVisible());
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabPDF);
  EXPECT_EQ(Answer(), QStringLiteral("요약\n본문 핵심 끝"));
  EXPECT_EQ(FormatOf(*Panel->mmAnswer->document(), QStringLiteral("핵심")).fontWeight(), QFont::Bold);
  // Panel->Answer() keeps the Markdown as received, while the Answer() of this fixture reads the
  // rendered text without its signs.
  EXPECT_EQ(Panel->Answer(), QString::fromStdString(Chat.NextAnswer));
  EXPECT_TRUE(Window->Menus.mnuLLMPanel->isChecked());
  // The view item hides and shows the panel.
  Window->Menus.mnuLLMPanel->trigger();
  EXPECT_FALSE(Window->plLLM->isVisible());
  Window->Menus.mnuLLMPanel->trigger();
  EXPECT_TRUE(Window->plLLM->isVisible());
}

TEST_F(LLMPanelTest, EngineGroupsSelectionAndEmptyPages) {
  OpenNumbered(2);
  UseEngine(TE::teDeepseek);
  // Nothing is selected and DeepSeek is not accepted here either; the message shows that the
  // selection is checked before the engine.
  Window->Menus.mnuLLMExplain->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("원문 PDF에서 설명할 요청할 텍스트를 먼저 선택하세요!"));
  Window->PdfViewC->SelectText(0, 4);
  Window->Menus.mnuLLMExplain->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), GroupA);
  Window->Menus.mnuLLMPageSummary->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), GroupA);
  EXPECT_EQ(Chat.Server.RequestCount(), 0u);
  // The document summary accepts DeepSeek: pages 1-2 in one request, each page after a blank.
  Dialogs->Inputs.push_back(QStringLiteral("1-2"));
  Window->Menus.mnuLLMSummrize->trigger();
  ASSERT_EQ(Chat.Sent().size(), 1u);
  EXPECT_NE(Chat.Sent()[0].find("텍스트:\r Page 1 of the numbered fixture"), std::string::npos);
  EXPECT_NE(Chat.Sent()[0].find(" Page 2 of the numbered fixture"), std::string::npos);
  UseEngine(TE::teGoogle);
  // No page range is queued, so a prompt would count as cancelled; the refusal therefore does not
  // depend on an entered range.
  Window->Menus.mnuLLMSummrize->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), GroupB);
  // The explanation sends the selection.
  UseEngine(TE::teOpenAI);
  Window->Menus.mnuLLMExplain->trigger();
  ASSERT_EQ(Chat.Sent().size(), 2u);
  // Comparing from the label to the end makes sure that nothing follows the selection in the
  // prompt.
  EXPECT_EQ(Chat.Sent()[1].substr(Chat.Sent()[1].find("텍스트:")),
            "텍스트:\r" + Window->PdfViewC->SelText().toStdString());

  // A page without text: a clear message and no request.
  TPdfFixture blank;
  blank.AddPage({});
  blank.Save(Scratch.Path(QStringLiteral("blank.pdf")));
  Window->OpenPDF(Scratch.Path(QStringLiteral("blank.pdf")));
  Window->Menus.mnuLLMPageSummary->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QString::fromUtf8("선택한 페이지에 텍스트가 없습니다. 보낼 내용이 없어 요청하지 않았습니다."));
  // Still the two requests from before, so the blank page sent nothing.
  EXPECT_EQ(Chat.Sent().size(), 2u);
}

TEST_F(LLMPanelTest, DocumentSummaryRangesAndLimits) {
  OpenNumbered(120);
  UseEngine(TE::teClaude);
  // The entry of 60 pages goes past the proposed 1-50 and is refused as a whole, not shortened to
  // 50.
  Dialogs->Inputs.push_back(QStringLiteral("1-60"));
  Window->Menus.mnuLLMSummrize->trigger();
  EXPECT_EQ(Dialogs->Captions.back(), QStringLiteral("페이지 범위"));
  EXPECT_EQ(Dialogs->Prompts.back(), QStringLiteral("요약할 페이지 범위를 입력하세요. 최대 50페이지(1-120)"));
  EXPECT_EQ(Dialogs->Proposals.back(), QStringLiteral("1-50"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("요약은 API 비용 때문에 최대 50페이지까지만 가능합니다."));
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkWarning);
  EXPECT_EQ(Chat.Server.RequestCount(), 0u);

  // Ollama: every page proposed, 120 pages over the limit of 50 go in twelve chunks.
  UseEngine(TE::teOllama);
  Dialogs->Inputs.push_back(QStringLiteral("1-120"));
  Window->Menus.mnuLLMSummrize->trigger();
  EXPECT_EQ(Dialogs->Prompts.back(), QStringLiteral("요약할 페이지 범위를 입력하세요. (1-120)"));
  EXPECT_EQ(Dialogs->Proposals.back(), QStringLiteral("1-120"));
  auto sent = Chat.Sent();
  // Twelve chunks of ten pages and one closing request that summarises the chunk summaries make
  // 13.
  ASSERT_EQ(sent.size(), 13u);
  // The block number in the prompt counts from 0: the twelfth and last chunk, sent[11], carries
  // 11.
  EXPECT_NE(sent[11].find("(11번째 블록)"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests how the prompt begins.
  EXPECT_EQ(sent[12].rfind("다음은 문서의 블록별 요약이다.", 0), 0u);
  // Gathering the text of 120 pages must leave the view on the page it showed.
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 1);
  EXPECT_TRUE(Panel->mmAnswer->isVisible());

  // "5-" reads as pages 5 to 10, a word as the current page; a range past the end keeps
  // to the document; one wholly past it is refused.
  UseEngine(TE::teDeepseek);
  Window->PdfViewC->SetPageNumber(7);
  for (const char* entry : {"5-", "abc", "100-130"}) {
    Dialogs->Inputs.push_back(QString::fromUtf8(entry));
    Window->Menus.mnuLLMSummrize->trigger();
  }
  sent = Chat.Sent();
  ASSERT_EQ(sent.size(), 16u);
  // The " of" after the number keeps the match exact, since " Page 10" alone would also be found
  // in the text of page 100.
  EXPECT_NE(sent[13].find(" Page 5 of"), std::string::npos);
  EXPECT_NE(sent[13].find(" Page 10 of"), std::string::npos);
  EXPECT_EQ(sent[13].find(" Page 11 of"), std::string::npos);
  EXPECT_NE(sent[14].find(" Page 7 of"), std::string::npos);
  EXPECT_EQ(sent[14].find(" Page 8 of"), std::string::npos);
  EXPECT_NE(sent[15].find(" Page 120 of"), std::string::npos);
  // The second search starts just behind the first hit: page 120 must occur once, so the numbers
  // 121 to 130 are not replaced by repeats of the last page.
  EXPECT_EQ(sent[15].find("Page 120 of the numbered fixture", sent[15].find("Page 120 of") + 5), std::string::npos);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 7);
  Dialogs->Inputs.push_back(QStringLiteral("121-130"));
  Window->Menus.mnuLLMSummrize->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("페이지 범위가 문서에 없습니다. 1부터 120까지의 페이지를 입력하세요."));
  // Cancelled prompt: nothing.
  Window->Menus.mnuLLMSummrize->trigger();
  // The count has not moved since the three entries, so neither the refused range nor the
  // cancelled prompt sent a request.
  EXPECT_EQ(Chat.Sent().size(), 16u);

  // The hidden summary with explanations has its own limit and message.
  UseEngine(TE::teGemini);
  // One page over the limit of 20 is refused; the entry 3-4 below passes and becomes the 17th
  // request, sent[16].
  Dialogs->Inputs.push_back(QStringLiteral("1-21"));
  Window->Menus.mnuLLMSummaryDetail->trigger();
  EXPECT_EQ(Dialogs->Prompts.back(), QStringLiteral("페이지 범위를 입력하세요. 최대 20페이지(1-120)"));
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("API 비용 때문에 최대 20페이지까지만 가능합니다."));
  Dialogs->Inputs.push_back(QStringLiteral("3-4"));
  Window->Menus.mnuLLMSummaryDetail->trigger();
  ASSERT_EQ(Chat.Sent().size(), 17u);
  EXPECT_EQ(Chat.Sent()[16].rfind("아래 텍스트를 요약한 다음", 0), 0u);
}

TEST_F(LLMPanelTest, FailureKeepsThePreviousAnswerAndEmptyAnswerIsSaid) {
  OpenNumbered(1);
  UseEngine(TE::teOllama);
  Window->Menus.mnuLLMPageSummary->trigger();
  const QString previous = Answer();
  ASSERT_FALSE(previous.isEmpty());
  Chat.Fail = true;
  Window->Menus.mnuLLMPageSummary->trigger();
  // The service's own error text from the reply body ends up behind the prefixes of the message.
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("API 호출 오류: Ollama API 오류: model not found"));
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkWarning);
  EXPECT_EQ(Answer(), previous);
  Chat.Fail = false;
  Chat.NextAnswer = "";
  Window->Menus.mnuLLMPageSummary->trigger();
  // Unlike a failure, an empty answer counts as an answer: it replaces the previous one, and the
  // status bar says so instead of a dialog.
  EXPECT_EQ(Answer(), QString());
  EXPECT_EQ(Window->StatusPanels.back()->text(), QStringLiteral("모델의 답이 비어 있습니다."));
}

TEST_F(LLMPanelTest, QuestionBoxSendsOnEnterWithTheSelectionAsContext) {
  // Without a document the question needs no context.
  UseEngine(TE::teCustom);
  Window->Menus.mnuLLMAsk->trigger();
  EXPECT_TRUE(Window->plLLM->isVisible());
  EXPECT_TRUE(Panel->mmQuestion->isVisible());
  EXPECT_FALSE(Panel->mmAnswer->isVisible());
  EXPECT_EQ(Panel->mmQuestion->height(), 82);
  QTest::keyClicks(Panel->mmQuestion, QStringLiteral("What is it?"));
  // Enter with Shift starts a new line in the box, and Enter alone sends; the prompt therefore
  // holds both lines joined by a line feed.
  QTest::keyClick(Panel->mmQuestion, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(Panel->mmQuestion, QStringLiteral("Really?"));
  QTest::keyClick(Panel->mmQuestion, Qt::Key_Return);
  // The server records the prompt before the answer is back, so the wait also asks for Busy() to
  // end before the panel is checked.
  ASSERT_TRUE(WaitFor([&] { return Chat.Sent().size() == 1u && !Panel->Busy(); }));
  EXPECT_EQ(Chat.Sent()[0], "What is it?\nReally?");
  EXPECT_TRUE(Panel->mmAnswer->isVisible());
  EXPECT_EQ(Panel->mmQuestion->toPlainText(), QStringLiteral("What is it?\nReally?"));

  OpenNumbered(1);
  Window->PdfViewC->SelectText(0, 4);
  Panel->mmQuestion->setPlainText(QStringLiteral("뜻?"));
  // Key_Enter is the key of the number pad and Key_Return the main one; both have to send.
  QTest::keyClick(Panel->mmQuestion, Qt::Key_Enter);
  ASSERT_TRUE(WaitFor([&] { return Chat.Sent().size() == 2u && !Panel->Busy(); }));
  EXPECT_EQ(Chat.Sent()[1], "아래 텍스트를 읽고 내 질문에 답해 줘.\r" + Window->PdfViewC->SelText().toStdString() + "\r\r질문: 뜻?");
  // Enter on an empty box sends nothing.
  Panel->mmQuestion->clear();
  QTest::keyClick(Panel->mmQuestion, Qt::Key_Return);
  // The wait gives a request sent by mistake the time to reach the server before the count is
  // compared.
  QTest::qWait(20);
  EXPECT_EQ(Chat.Sent().size(), 2u);
}

TEST_F(LLMPanelTest, WhileARequestRunsTheWindowIsLockedAndClosingWaits) {
  OpenNumbered(1);
  UseEngine(TE::teOpenAI);
  Chat.Hold = true;
  bool checked = false;
  // The action below does not return while the request is held, so the checks have to run from a
  // timer inside its event loop. Clearing Hold comes last in the callback; without it the action
  // would never finish.
  Panel->OnRequestStarted = [&] {
    QTimer::singleShot(30, Window.get(), [&] {
      // The window's event loop runs: the panel shows the wait; other commands are locked.
      EXPECT_TRUE(Panel->Busy());
      EXPECT_TRUE(Panel->plWaiting->isVisible());
      EXPECT_TRUE(Panel->btnCancel->isVisible());
      EXPECT_FALSE(Window->Menus.mnuTranslatePage->isEnabled());
      EXPECT_FALSE(Window->Menus.mnuCloseFile->isEnabled());
      EXPECT_FALSE(Window->Menus.mnuLLMSummrize->isEnabled());
      // Closing is only noted while the request runs; the last line of the test waits for the
      // window to go once the answer is in.
      Window->close();
      EXPECT_TRUE(Window->isVisible());  // held until the answer is in
      checked = true;
      Chat.Hold = false;
    });
  };
  Window->Menus.mnuLLMPageSummary->trigger();
  // Makes sure that the timer did run, since the expectations inside it would otherwise be skipped
  // without a failure.
  EXPECT_TRUE(checked);
  EXPECT_FALSE(Panel->Busy());
  EXPECT_EQ(Answer(), QStringLiteral("요약\n본문 핵심 끝"));
  EXPECT_TRUE(WaitFor([&] { return !Window->isVisible(); }));
}

TEST_F(LLMPanelTest, ChunkedSummaryShowsProgressAndCancelAbortsTheRequest) {
  OpenNumbered(30);
  UseEngine(TE::teCustom);
  // With the limit at 5, the 30 pages are too many for one request and go in three chunks of ten,
  // hence the 1/3 in the label.
  Window->ConfigIni()->WriteInteger(cfg::LLM, "MaxPage", 5);
  Chat.Hold = true;
  QStringList labels;
  Panel->OnRequestStarted = [&] {
    // The click on Cancel has to come from within the event loop of the running action, so it is
    // queued here to run as soon as that loop turns.
    QTimer::singleShot(0, Window.get(), [&] {
      // While the first chunk's request waits: the label tells which request runs.
      EXPECT_TRUE(WaitFor([&] { return Panel->lblWaiting->text() != QStringLiteral("답을 기다리는 중…"); }));
      labels.append(Panel->lblWaiting->text());
      EXPECT_TRUE(Panel->btnCancel->isVisible());
      Panel->btnCancel->click();
    });
  };
  // The server keeps holding its answer; only if the cancel did not abort the request
  // would this release it.
  QTimer::singleShot(20000, Window.get(), [&] { Chat.Hold = false; });
  Dialogs->Inputs.push_back(QStringLiteral("1-30"));
  Window->Menus.mnuLLMSummrize->trigger();
  // Hold is still set, so the action came back because of the cancel and not because the 20 second
  // timer let the server answer.
  EXPECT_TRUE(Chat.Hold);
  // Lets the waiting handler finish, as it would otherwise keep looping when the server is shut
  // down.
  Chat.Hold = false;
  // The first chunk's request is aborted; no other is sent; no box, the status says it.
  EXPECT_EQ(Chat.Server.RequestCount(), 1u);
  EXPECT_TRUE(Dialogs->Messages.empty());
  EXPECT_EQ(Window->StatusPanels.back()->text(), QStringLiteral("요청을 취소했습니다."));
  EXPECT_FALSE(Panel->Busy());
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels[0], QStringLiteral("블록 요약 1/3 요청 중…"));
}

TEST_F(LLMPanelTest, HugeAnswerIsCappedOnScreenAndSavedWhole) {
  OpenNumbered(1);
  UseEngine(TE::teGemini);
  std::string huge;
  while (huge.size() < 5u * 1024 * 1024) huge += "- 항목 **굵게** 그리고 *기울임* 이어지는 줄\n";
  Chat.NextAnswer = huge;
  QElapsedTimer timer;
  timer.start();
  Window->Menus.mnuLLMPageSummary->trigger();
  const qint64 requestAndRender = timer.elapsed();
  Panel->mmAnswer->viewport()->grab();
  // For the eye (no timed assertion): request, rendering and the first paint.
  std::cout << "5 MB answer: request and rendering " << requestAndRender << " ms, with first paint "
            << timer.elapsed() << " ms\n";
  // (Gemini's reply is trimmed.)
  huge.pop_back();
  // Both sides are counted in UTF-8 bytes; a QString's own size counts UTF-16 units and would
  // differ for the Korean text.
  ASSERT_EQ(Panel->Answer().toUtf8().size(), static_cast<qsizetype>(huge.size())) << Dialogs->LastMessage().toStdString();
  EXPECT_LT(Answer().size(), AnswerDisplayLimit + 300);
  EXPECT_TRUE(Answer().contains(QStringLiteral("답이 너무 길어")));
  // The chosen name has no extension, and the file is looked for as answer.md, so saving has to
  // add it.
  Dialogs->SavePath = Scratch.Path(QStringLiteral("answer"));
  Panel->SaveAnswer();
  QFile saved(Scratch.Path(QStringLiteral("answer.md")));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file gets the whole Markdown source, not the shortened text on the screen.
  EXPECT_EQ(saved.readAll().toStdString(), huge);
  EXPECT_EQ(Dialogs->SaveProposals.back(), QStringLiteral("ten_LLM.md"));
}

TEST_F(LLMPanelTest, ScreenshotOfTheAnswerForTheEye) {
  const QString folder = qEnvironmentVariable("PDFT_SCREENSHOT_DIR");
  // GTEST_SKIP leaves the test here, so ordinary runs send no request and write no picture.
  if (folder.isEmpty()) GTEST_SKIP() << "set PDFT_SCREENSHOT_DIR to take the screenshot";
  OpenNumbered(3);
  UseEngine(TE::teClaude);
  Chat.NextAnswer =
      "# 문서 요약\n\n이 문서는 **숫자가 매겨진 쪽**으로 이루어진 *시험용* 문서입니다.\n\n## 주요 내용\n\n"
      "* 각 쪽에는 세 줄의 영어 문장이 있습니다.\n* 여우(`fox`)라는 낱말이 되풀이됩니다.\n\n"
      "1. 첫째 줄: 쪽 번호\n2. 둘째 줄: 팬그램\n\n### 표\n\n| 쪽 | 줄 수 |\n|---|---|\n| 1 | 3 |\n| 2 | 3 |\n\n"
      "```\nThe quick brown fox\n```\n\n> 인용: 게으른 개를 뛰어넘는다.\n\n#### 참고\n\n[원문 주소](https://example.org/paper)\n";
  Window->resize(1200, 760);
  Window->Menus.mnuLLMPageSummary->trigger();
  // About 600 ms of event loop (20 x 30) let the layout and painting settle before the picture is
  // taken.
  for (int i = 0; i < 20; ++i) QTest::qWait(30);
  std::cout << "panel " << Window->plLLM->width() << " x " << Window->plLLM->height() << " at "
            << Window->plLLM->mapTo(Window.get(), QPoint(0, 0)).x() << ", window " << Window->width() << "\n";
  // Saving does not create folders, so the one named by the variable must already exist. This is
  // the only expectation; the look itself is judged by eye.
  EXPECT_TRUE(Window->grab().save(QDir(folder).filePath(QStringLiteral("llm_panel.png"))));
}

}  // namespace pdft::test
