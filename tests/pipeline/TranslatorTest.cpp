// The block translator on a generated page, with the engines answering from local HTTP
// servers that speak their wire formats.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "PipelineTestPdf.h"
#include "core/pipeline/HtmlParagraphParser.h"
#include "core/pipeline/Translator.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;

namespace {

// Upper-cases ASCII letters except inside paragraph tags and the entities "&lt;",
// "&gt;" and "&amp;", which survive the round trip as they do with a real service.
std::string UpperOutsideMarkup(const std::string& AText) {
  std::string out;
  size_t i = 0;
  while (i < AText.size()) {
    // "<p>" and "<p " are tested separately so that a longer tag name such as "<pre>" is not taken
    // for a paragraph. Near the end of the text compare uses the shorter rest, which simply does
    // not match.
    const bool tag = AText.compare(i, 3, "<p>") == 0 || AText.compare(i, 3, "<p ") == 0 ||
                     AText.compare(i, 4, "</p>") == 0;
    // Number of bytes to copy unchanged; 0 means that one byte is upper-cased instead.
    size_t keep = 0;
    if (tag) {
      // Counts up to and including the closing bracket: for <p id="3"> at position 0 the bracket
      // is at 9, so keep is 10 and the id survives.
      keep = AText.find('>', i) - i + 1;
    } else {
      // Without this "&lt;" would come back as "&LT;", and the checks for a restored "<" would
      // depend on how the parser treats case.
      for (const char* entity : {"&lt;", "&gt;", "&amp;"}) {
        if (AText.compare(i, std::char_traits<char>::length(entity), entity) == 0)
          keep = std::char_traits<char>::length(entity);
      }
    }
    if (keep > 0) {
      out += AText.substr(i, keep);
      i += keep;
    } else {
      // toupper is undefined for negative values, which the bytes of UTF-8 text can be where char
      // is signed.
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(AText[i])));
      ++i;
    }
  }
  return out;
}

// Expected values come from the same function the fake servers use, so both follow the same rules.
std::string Upper(const std::string& AText) { return UpperOutsideMarkup(AText); }

// The page: a title, a paragraph of two lines, a page number, a line with markup
// characters, a 2 x 2 table, two figure labels and a formula. Device pixels at 96 DPI
// are points x 4/3 with y flipped (page height 792).
std::vector<TPdfTextItem> PageItems() {
  return {
      {72, 720, 24, "Hello World"},
      {72, 660, 12, "The quick brown fox"},
      {72, 645, 12, "jumps over the lazy dog"},
      {300, 40, 10, "42"},
      {72, 560, 12, "a < b & c > d"},
      {72, 500, 12, "Alpha"},
      {250, 500, 12, "Beta"},
      {72, 480, 12, "Gamma"},
      {250, 480, 12, "Delta"},
      {72, 300, 10, "Input"},
      {300, 300, 10, "Output"},
      {72, 200, 12, "E = mc2"},
  };
}

// Left, top, right and bottom in device pixels, with y growing downwards.
struct TBox {
  double X1, Y1, X2, Y2;
};
// The title at (72, 720) points lands at x = 72 x 4/3 = 96 and y = (792 - 720) x 4/3 = 96, inside
// this box. Moving a page item means working out its box again.
const TBox TitleBox{90, 55, 400, 110};
// Holds both lines of the paragraph: y = 660 gives pixel 176 and y = 645 gives 196.
const TBox ParagraphBox{90, 155, 450, 205};
const TBox PageNumberBox{390, 985, 430, 1010};
const TBox MarkupBox{90, 290, 400, 318};

// A region made by hand as the detector would give it, with its text read from the page.
TYOLODetection MakeDetection(TPdfPageFrame& AFrame, const std::string& AClass, const TBox& B) {
  // The text comes from the page, so the frame must be loaded first. Centre and size follow from
  // the corners: TitleBox gives centre (245, 82.5), width 310 and height 55.
  TYOLODetection d;
  d.ClassName = AClass;
  d.X1 = B.X1;
  d.Y1 = B.Y1;
  d.X2 = B.X2;
  d.Y2 = B.Y2;
  d.CenterX = (B.X1 + B.X2) / 2;
  d.CenterY = (B.Y1 + B.Y2) / 2;
  d.Width = B.X2 - B.X1;
  d.Height = B.Y2 - B.Y1;
  d.Text = AFrame.TextInRectangle(RoundRect(B.X1, B.Y1, B.X2, B.Y2));
  return d;
}
const TBox TableBox{90, 370, 450, 425};
// Ends at 395, between the first row at about 389 and the second at 416.
const TBox TableFirstRowBox{90, 370, 450, 395};
// Both labels lie at y = (792 - 300) x 4/3 = 656, with x at 96 and 400.
const TBox FigureBox{90, 635, 500, 665};
const TBox FormulaBox{90, 770, 300, 795};

class TranslatorTest : public ::testing::Test {
protected:
  // Runs before each test. A failed ASSERT here keeps the test body from running, so no test works
  // on a page without text.
  void SetUp() override {
    FFrame.LoadFromFile(WriteTextPdf("translator-page.pdf", PageItems()));
    ASSERT_TRUE(FFrame.IsPageValid());
    ASSERT_GT(FFrame.GetCharacterCount(), 0);
  }

  TYOLODetection Detection(const std::string& AClass, const TBox& B) {
    return MakeDetection(FFrame, AClass, B);
  }

  // The input of the rule path: a rectangle with text but no class, so nothing tells the
  // translator that it is a table or a formula.
  TTextRect Rect(const TBox& B) {
    TTextRect r;
    r.Left = B.X1;
    r.Top = B.Y1;
    r.Right = B.X2;
    r.Bottom = B.Y2;
    r.Text = FFrame.TextInRectangle(RoundRect(B.X1, B.Y1, B.X2, B.Y2));
    return r;
  }

  // A translator whose hosted services all point at a refused port, except those the
  // test sets.
  TTranslator MakeTranslator(TTranslationEngine AEngine) {
    // The translator works on the fixture's frame through a pointer and must not outlive the
    // fixture.
    TTranslator t(&FFrame);
    t.SetTranslationEngine(AEngine);
    t.SetSourceLang("en");
    t.SetTargetLang("ko");
    t.SetAPIKey("test-key");
    t.SetModel("test-model");
    const std::string nowhere = RefusedBaseUrl();
    // The values are matched by position, so the order must follow the members of
    // TEngineEndpoints. A test then replaces one host by name, and a request to a wrong engine is
    // refused instead of reaching a public service.
    t.SetEndpoints({nowhere, nowhere, nowhere, nowhere + "v1/", nowhere + "v1/", nowhere, nowhere + "v1/messages"});
    return t;
  }

  TPdfPageFrame FFrame;
};

// The text the fake Google server received in request AIndex.
std::string GoogleQuery(TFakeGoogle& AGoogle, size_t AIndex) {
  // Requests count from 0 in order of arrival; at() throws if there was no such request, so the
  // test fails instead of reading past the end.
  return AGoogle.Server().Requests().at(AIndex).QueryValue("q");
}

// Gives the first block whose trimmed text matches, or null. The pointer leads into ABlocks and is
// valid only while that array is unchanged.
const TTextRect* FindByText(const TArrayPdfRect& ABlocks, const std::string& AText) {
  for (const auto& b : ABlocks) {
    if (TrimText(b.Text) == AText) return &b;
  }
  return nullptr;
}

TEST_F(TranslatorTest, NeedsAView) {
  TTranslator t;
  // The inner handler checks the message and throws again, since EXPECT_THROW must still see the
  // exception. The list is empty, so the view is checked even when there is nothing to translate.
  EXPECT_THROW(
      {
        try {
          t.Translate(TYOLODetections{});
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "PdfView is nil");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(t.Translate(TArrayPdfRect{}), std::runtime_error);
}

TEST_F(TranslatorTest, DefaultsAndOption) {
  TTranslator t;
  EXPECT_EQ(t.TranslationEngine(), TTranslationEngine::teGoogle);
  EXPECT_TRUE(t.DeepLPro());
  EXPECT_TRUE(t.Table());
  EXPECT_FALSE(t.Figure());
  EXPECT_FALSE(t.Glossary());
  EXPECT_TRUE(t.Model().empty());
  TTranslationOption o;
  // Matched by position: server, key, model, glossary, DeepLPro, engine. Both flags are the
  // opposite of their defaults, so a flag that AssignOption failed to copy would show.
  o.EngineInfo = {"http://srv/", "key", "model", true, false, TTranslationEngine::teClaude};
  o.LanguagePair = {"English", "Korean"};
  o.Endpoints.Anthropic = "http://127.0.0.1:1/v1/messages";
  t.AssignOption(o);
  const TTranslationOption back = t.Option();
  EXPECT_EQ(back.EngineInfo.Engine, TTranslationEngine::teClaude);
  EXPECT_EQ(back.EngineInfo.Server, "http://srv/");
  EXPECT_EQ(back.EngineInfo.APIKey, "key");
  EXPECT_EQ(back.EngineInfo.Model, "model");
  EXPECT_TRUE(back.EngineInfo.Glossary);
  EXPECT_FALSE(back.EngineInfo.DeepLPro);
  EXPECT_EQ(back.LanguagePair.Source, "English");
  EXPECT_EQ(back.LanguagePair.Target, "Korean");
  EXPECT_EQ(back.Endpoints.Anthropic, "http://127.0.0.1:1/v1/messages");
}

TEST(TranslatorText, IsValidTextAndKeepReturn) {
  struct TCase {
    std::string Text;
    bool Valid;
  };
  // Text is valid as soon as it holds one character that is not an ASCII digit or a sign such as
  // those in "-1,000+". The space in "4 " is enough, and so is a digit of another script, so
  // callers get a different answer for untrimmed numbers.
  const std::vector<TCase> cases = {{"", false},        {"42", false},   {"(3)", false}, {"12.5%", false},
                                    {"-1,000+", false}, {"p. 4", true},  {"x", true},    {"٣", true},
                                    {"4 ", true},       {"한", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidText(c.Text), c.Valid) << c.Text;

  EXPECT_TRUE(TTranslator::KeepReturn("Intro . . . . 1"));
  EXPECT_FALSE(TTranslator::KeepReturn(". . . . 1"));  // the leader must not open the text
  // There is no dot leader here: four lines that each end in a number also keep their breaks,
  // while the two plain lines below do not.
  EXPECT_TRUE(TTranslator::KeepReturn("A 1\r\nB 2\r\nC 3\r\nD 4"));
  EXPECT_FALSE(TTranslator::KeepReturn("plain\r\ntext"));
}

TEST_F(TranslatorTest, TranslateTextUsesTheProfile) {
  // Puts the target language into the answer, so "[ko]HELLO" shows that both the language and the
  // text arrived.
  TFakeGoogle google(
      [](const std::string& T, const std::string& ATarget) { return "[" + ATarget + "]" + UpperOutsideMarkup(T); });
  TTranslator t = MakeTranslator(TTranslationEngine::teGoogle);
  // A copy of the endpoints with one host replaced: the others keep their refused addresses.
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  // Starts with old text because a successful call must clear the message, while a call with blank
  // text leaves it alone.
  std::string error = "old";
  EXPECT_EQ(TrimBlanks(t.TranslateText("hello", error)), "[ko]HELLO");
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(google.Server().LastRequest().QueryValue("sl"), "en");
  // Blank text: no request, message untouched.
  error = "kept";
  EXPECT_EQ(t.TranslateText(" \r\n", error), " \r\n");
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(google.Server().RequestCount(), 1u);
}

TEST_F(TranslatorTest, FontSizesFromTheCharacters) {
  TTranslator t(&FFrame);
  const TYOLODetection title = Detection("title", TitleBox);
  const TYOLODetection para = Detection("plain text", ParagraphBox);
  const float titleSize = t.GetFontSize(title, title.Text);
  const float paraSize = t.GetFontSize(para, para.Text);
  EXPECT_GT(titleSize, 18.0f);
  EXPECT_GT(paraSize, 8.0f);
  // The page sets the title at 24 and the paragraph at 12, a ratio of 2; asking for 1.5 leaves
  // room for sizes measured from the characters.
  EXPECT_GT(titleSize, paraSize * 1.5f);
  // The rectangle form takes min(size, height) and is never above the detection form.
  EXPECT_LE(t.GetFontSize(Rect(TitleBox), title.Text), titleSize);
  EXPECT_GT(t.GetFontSize(Rect(TitleBox), title.Text), 10.0f);
  // No character starts in an empty area.
  EXPECT_EQ(t.GetFontSize(Detection("title", {500, 500, 600, 560}), "x"), 0.0f);
}

TEST_F(TranslatorTest, TableCellsAndFigurePieces) {
  TTranslator t(&FFrame);
  std::set<std::string> cells;
  // The cells go into a set and blank ones are passed over, so neither their order nor empty
  // pieces matter. The limits below allow a cell to reach 2 pixels beyond the region.
  for (const auto& cell : t.ExtractTableText(Detection("table", TableBox))) {
    if (!TrimText(cell.Text).empty()) {
      cells.insert(TrimText(cell.Text));
      EXPECT_LT(cell.Left, cell.Right);
      EXPECT_LT(cell.Top, cell.Bottom);
      EXPECT_GE(cell.Left, TableBox.X1 - 2);
      EXPECT_LE(cell.Bottom, TableBox.Y2 + 2);
    }
  }
  EXPECT_EQ(cells, (std::set<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));

  std::set<std::string> pieces;
  for (const auto& piece : t.ExtractFigureText(Detection("figure", FigureBox))) {
    if (!TrimText(piece.Text).empty()) pieces.insert(TrimText(piece.Text));
  }
  EXPECT_EQ(pieces, (std::set<std::string>{"Input", "Output"}));

  // The scan stops at the first character below the table and keeps the cell it read.
  std::set<std::string> firstRow;
  for (const auto& cell : t.ExtractTableText(Detection("table", TableFirstRowBox))) {
    if (!TrimText(cell.Text).empty()) firstRow.insert(TrimText(cell.Text));
  }
  EXPECT_EQ(firstRow, (std::set<std::string>{"Alpha", "Beta"}));

  // No page character lies in this area, so the result is an empty list and not one blank cell.
  EXPECT_TRUE(t.ExtractTableText(Detection("table", {500, 500, 600, 560})).empty());
}

TEST_F(TranslatorTest, ModelPathWithGoogleSendsThePageAsOneBatch) {
  TFakeGoogle google([](const std::string& T, const std::string&) { return UpperOutsideMarkup(T); });
  TTranslator t = MakeTranslator(TTranslationEngine::teGoogle);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  t.SetTable(true);
  t.SetFigure(true);
  // The seven regions take the different ways through Translate: the number is kept as it is, the
  // formula is dropped, table and figure are cut into pieces, and the three text regions wait for
  // the page batch.
  const TYOLODetections detections = {
      Detection("title", TitleBox),        Detection("plain text", ParagraphBox),
      Detection("abandon", PageNumberBox), Detection("plain text", MarkupBox),
      Detection("table", TableBox),        Detection("figure", FigureBox),
      Detection("isolate_formula", FormulaBox),
  };
  const TArrayPdfRect blocks = t.Translate(detections);

  // The page number: untranslated, never sent.
  const TTextRect* number = FindByText(blocks, "42");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->TargetText, number->Text);
  // The formula gives no block.
  EXPECT_EQ(FindByText(blocks, "E = mc2"), nullptr);
  // Table cells and figure pieces, translated by one piece batch each.
  for (const char* cell : {"Alpha", "Beta", "Gamma", "Delta", "Input", "Output"}) {
    const TTextRect* b = FindByText(blocks, cell);
    ASSERT_NE(b, nullptr) << cell;
    EXPECT_EQ(b->TargetText, Upper(cell)) << cell;
    EXPECT_GT(b->FontSize, 0.0f) << cell;
  }
  // The three text regions, translated by one block batch, in the order of the regions.
  ASSERT_GE(blocks.size(), 3u);
  // The page batch is appended last, so the text regions are counted from the end; the number and
  // the pieces stand before them.
  const TTextRect& title = blocks[blocks.size() - 3];
  const TTextRect& para = blocks[blocks.size() - 2];
  const TTextRect& markup = blocks.back();
  EXPECT_EQ(TrimText(title.Text), "Hello World");
  EXPECT_EQ(title.TargetText, "HELLO WORLD");
  // The line break between "fox" and "jumps" became a space before sending, so the engine saw one
  // sentence.
  EXPECT_EQ(para.TargetText, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
  // The "<" travelled as "&lt;" and is turned back when the reply is read.
  EXPECT_EQ(markup.TargetText, "A < B & C > D");
  EXPECT_EQ(title.Left, TitleBox.X1);
  EXPECT_EQ(title.Bottom, TitleBox.Y2);
  EXPECT_GT(title.FontSize, para.FontSize);

  ASSERT_EQ(google.Server().RequestCount(), 3u);  // table, figure, page
  const std::string page = GoogleQuery(google, 2);
  // A paragraph's id is the index of its block in the result. With the number, four cells and two
  // labels in front, the title would have id 7.
  const int first = static_cast<int>(blocks.size()) - 3;
  EXPECT_NE(page.find("<p id=\"" + std::to_string(first) + "\">Hello World</p>\r\n"), std::string::npos) << page;
  // "<" is sent as "&lt;"; "&" and ">" as they are.
  EXPECT_NE(page.find(">a &lt; b & c > d</p>"), std::string::npos) << page;
  EXPECT_EQ(GoogleQuery(google, 0).substr(0, 3), "<p>");  // a piece batch has no ids
}

TEST_F(TranslatorTest, TablesAndFiguresNeedTheirOptions) {
  TFakeGoogle google([](const std::string& T, const std::string&) { return UpperOutsideMarkup(T); });
  TTranslator t = MakeTranslator(TTranslationEngine::teGoogle);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  t.SetTable(false);
  t.SetFigure(false);
  // The formula needs no option to be left out, so with both options off no region gives a block.
  const TArrayPdfRect blocks = t.Translate(TYOLODetections{
      Detection("table", TableBox), Detection("figure", FigureBox), Detection("isolate_formula", FormulaBox)});
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(google.Server().RequestCount(), 0u);  // an empty batch sends nothing
}

TEST_F(TranslatorTest, DuplicatesAndContainedRegionsAreDropped) {
  TFakeGoogle google([](const std::string& T, const std::string&) { return UpperOutsideMarkup(T); });
  TTranslator t = MakeTranslator(TTranslationEngine::teGoogle);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  t.SetTable(false);

  // The same text found twice, centres 3 pixels apart, different classes: the later one
  // goes, the earlier stays (although it lies inside the later, equally tall text region).
  TYOLODetection again = Detection("plain text", {TitleBox.X1 + 3, TitleBox.Y1, TitleBox.X2 + 3, TitleBox.Y2});
  again.Text = Detection("title", TitleBox).Text;
  // A title inside a taller plain-text region goes; one inside a table stays.
  const TYOLODetection inner = Detection("title", {90, 170, 300, 190});
  TYOLODetections detections = {Detection("title", TitleBox), again, Detection("plain text", ParagraphBox),
                                inner, Detection("table", {80, 280, 420, 330}),
                                Detection("title", MarkupBox)};
  const TArrayPdfRect blocks = t.Translate(detections);
  // Six regions give three blocks: the duplicate and the inner title are dropped, and the table
  // gives none because its option is off. The title inside the table stays even so.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].Left, TitleBox.X1);
  EXPECT_EQ(blocks[1].Top, ParagraphBox.Y1);
  EXPECT_EQ(blocks[2].Top, MarkupBox.Y1);

  // Two plain-text regions with the same box would each hold the other: one is kept.
  const TArrayPdfRect twins =
      t.Translate(TYOLODetections{Detection("plain text", ParagraphBox), Detection("plain text", ParagraphBox)});
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0].TargetText, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
}

TEST_F(TranslatorTest, RulePathWithGoogleGoesBlockByBlock) {
  TFakeGoogle google([](const std::string& T, const std::string&) { return UpperOutsideMarkup(T); });
  TTranslator t = MakeTranslator(TTranslationEngine::teGoogle);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  TArrayPdfRect rects = {Rect(TitleBox), Rect(PageNumberBox), Rect(ParagraphBox), Rect(MarkupBox)};
  rects[0].FontSize = 99;  // replaced by the measured size
  const TArrayPdfRect blocks = t.Translate(rects);
  ASSERT_EQ(blocks.size(), 4u);
  // The number was second in the input and is first in the result, so block indexes do not follow
  // the input when some blocks are not translated.
  EXPECT_EQ(TrimText(blocks[0].Text), "42");  // untranslated blocks first
  EXPECT_EQ(blocks[0].TargetText, blocks[0].Text);
  EXPECT_EQ(TrimBlanks(blocks[1].TargetText), "HELLO WORLD");
  EXPECT_LT(blocks[1].FontSize, 99.0f);
  EXPECT_GT(blocks[1].FontSize, 10.0f);
  EXPECT_EQ(TrimBlanks(blocks[2].TargetText), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
  EXPECT_EQ(TrimBlanks(blocks[3].TargetText), "A < B & C > D");
  ASSERT_EQ(google.Server().RequestCount(), 3u);  // one per text block, no markup
  EXPECT_EQ(TrimBlanks(GoogleQuery(google, 0)), "Hello World");
  // Sent on its own, the text is not wrapped in a paragraph, and its "<" goes out unescaped,
  // unlike in a batch.
  EXPECT_EQ(TrimBlanks(GoogleQuery(google, 2)), "a < b & c > d");
}

// An OpenAI-compatible chat endpoint that "translates" the user message and can be told
// to drop or empty the last paragraph of a batch, or to fail.
class TFakeChat {
public:
  // DropLast answers with one paragraph too few. EmptyLast keeps the count but leaves the last one
  // without text, which the translator must also treat as a bad reply.
  enum class TMode { Echo, DropLast, EmptyLast, Fail };

  // The handler reads FMode from the server's threads, so the mode is set before Start and never
  // changed. FServer is declared after FMode and is thus destroyed first, while the mode still
  // exists.
  explicit TFakeChat(TMode AMode) : FMode(AMode) {
    FServer.Post("/v1/chat/completions", [this](const httplib::Request& Req, httplib::Response& Res) {
      if (FMode == TMode::Fail) {
        Res.status = 500;
        Res.set_content("{\"error\":\"down\"}", "application/json");
        return;
      }
      const auto body = nlohmann::json::parse(Req.body);
      // The user message is the last one; a system message may stand before it.
      std::string text = body["messages"].back()["content"].get<std::string>();
      std::string answer = UpperOutsideMarkup(text);
      // Only batches are damaged. Single requests are answered properly, so a fallback can succeed
      // and be checked.
      const bool batch = text.find("<p id=") != std::string::npos || text.find("<p>") != std::string::npos;
      if (batch && FMode != TMode::Echo) {
        // Page batches number their paragraphs and piece batches do not, so both forms are
        // searched and the later one is taken. When only "<p>" occurs, the first search gives npos
        // and the second decides.
        size_t last = answer.rfind("<p id=");
        const size_t plain = answer.rfind("<p>");
        if (last == std::string::npos || (plain != std::string::npos && plain > last)) last = plain;
        const size_t close = answer.find('>', last);
        // For a last paragraph <p id="2">X</p>, DropLast cuts before the opening tag, while
        // EmptyLast keeps that tag and closes it at once.
        if (FMode == TMode::DropLast)
          answer = answer.substr(0, last);
        else
          answer = answer.substr(0, close + 1) + "</p>\r\n";
      }
      // The outer braces around the message make "choices" an array with one object, as in the
      // chat completions format; lists of name and value pairs become objects.
      nlohmann::json reply = {{"choices", {{{"message", {{"role", "assistant"}, {"content", answer}}}}}}};
      Res.set_content(reply.dump(), "application/json");
    });
    FServer.Start();
  }
  std::string BaseUrl() const { return FServer.BaseUrl(); }
  TLocalServer& Server() { return FServer; }

private:
  TMode FMode;
  TLocalServer FServer;
};

// On the rule path a block keeps its line breaks whenever it holds a dot leader, also
// one at its very start (the model path's test wants it after the first character).
TEST(TranslatorRulePath, DotLeaderAnywhereKeepsTheLineBreaks) {
  TPdfPageFrame frame;
  frame.LoadFromFile(WriteTextPdf("translator-leader.pdf", {{72, 700, 12, ". . . . 3"}, {72, 686, 12, ". . . . 5"},
                                                            {72, 600, 12, "Intro . . . . 3"},
                                                            {72, 586, 12, "Scope . . . . 5"}}));
  ASSERT_TRUE(frame.IsPageValid());
  TFakeChat chat(TFakeChat::TMode::Echo);
  TTranslator t(&frame);
  t.SetTranslationEngine(TTranslationEngine::teCustom);
  // The custom engine is given the whole request address. BaseUrl ends with a slash, so the path
  // is added without one.
  t.SetServer(chat.BaseUrl() + "v1/chat/completions");
  t.SetSourceLang("English");
  t.SetTargetLang("Korean");
  // The boxes used below hold two lines each: y = 700 and 686 give pixels 123 and 141, y = 600 and
  // 586 give 256 and 275.
  auto rect = [](double ATop, double ABottom) {
    TTextRect r;
    r.Left = 90;
    r.Top = ATop;
    r.Right = 400;
    r.Bottom = ABottom;
    r.Text = "x";  // valid text: the block is translated
    return r;
  };
  const TArrayPdfRect blocks = t.Translate(TArrayPdfRect{rect(100, 150), rect(233, 283)});
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_EQ(chat.Server().RequestCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Makes sure that the page text really has a line break; otherwise the check of the sent text
    // would pass without proving anything.
    ASSERT_NE(TrimBlanks(blocks[i].Text).find("\r\n"), std::string::npos) << i;
    const auto body = nlohmann::json::parse(chat.Server().Requests().at(i).Body);
    const std::string sent = body["messages"].back()["content"].get<std::string>();
    EXPECT_NE(sent.find(TrimBlanks(blocks[i].Text)), std::string::npos) << i << ": " << sent;
  }
}

TEST_F(TranslatorTest, BatchReplyWithWrongParagraphCountFallsBackToSingleRequests) {
  // A new server and translator for each mode, so the request counts start from zero.
  for (auto mode : {TFakeChat::TMode::DropLast, TFakeChat::TMode::EmptyLast, TFakeChat::TMode::Echo}) {
    TFakeChat chat(mode);
    TTranslator t = MakeTranslator(TTranslationEngine::teOpenAI);
    TEngineEndpoints hosts = t.Endpoints();
    hosts.OpenAI = chat.BaseUrl() + "v1/";
    t.SetEndpoints(hosts);
    const TArrayPdfRect rects = {Rect(TitleBox), Rect(ParagraphBox), Rect(MarkupBox), Rect(FigureBox),
                                 Rect(FormulaBox)};
    const TArrayPdfRect blocks = t.Translate(rects);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].TargetText, "HELLO WORLD");
    EXPECT_EQ(blocks[1].TargetText, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
    EXPECT_EQ(blocks[2].TargetText, "A < B & C > D");
    // Rectangles carry no class, so the formula is translated here like other text, while the
    // model path leaves it out.
    EXPECT_EQ(blocks[4].TargetText, "E = MC2");
    // A good reply needs the one batch. A bad one costs that batch plus a request for each of the
    // five blocks: 1 + 5 = 6.
    const size_t expectedRequests = mode == TFakeChat::TMode::Echo ? 1u : 6u;
    EXPECT_EQ(chat.Server().RequestCount(), expectedRequests) << static_cast<int>(mode);
  }
}

TEST_F(TranslatorTest, FailedBatchLeavesEveryBlockWithItsSourceText) {
  TFakeChat chat(TFakeChat::TMode::Fail);
  TTranslator t = MakeTranslator(TTranslationEngine::teOpenAI);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.OpenAI = chat.BaseUrl() + "v1/";
  t.SetEndpoints(hosts);
  // Translate does not throw for a failed request: the blocks come back complete, with their own
  // text as the target and the line breaks joined as they were for sending.
  const TArrayPdfRect blocks = t.Translate(TArrayPdfRect{Rect(TitleBox), Rect(ParagraphBox), Rect(MarkupBox)});
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].TargetText, "Hello World");
  EXPECT_EQ(blocks[1].TargetText, "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(blocks[2].TargetText, "a < b & c > d");
  // The batch is tried again twice (500 is a passing failure), never block by block.
  EXPECT_EQ(chat.Server().RequestCount(), 3u);
  // The report counts blocks, not requests: three blocks kept their source although one batch
  // failed, and of the three requests only two are retries. The reason is a message of the
  // program, not the "down" in the server's reply.
  EXPECT_EQ(t.Report().BlocksKeptSource, 3);
  EXPECT_EQ(t.Report().Retries, 2);
  EXPECT_EQ(t.Report().FirstReason(), "작업 요청 중 에러가 발생했습니다.");
}

TEST_F(TranslatorTest, TranslateBatchWritesNumberedParagraphs) {
  TFakeChat chat(TFakeChat::TMode::Echo);
  TTranslator t = MakeTranslator(TTranslationEngine::teOpenAI);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.OpenAI = chat.BaseUrl() + "v1/";
  t.SetEndpoints(hosts);
  // One block for each rule: skipped before the start index, trimmed and joined, escaped, and kept
  // in lines because of the dot leader.
  TArrayPdfRect arr(4);
  arr[0].Text = "skipped";
  arr[1].Text = "  one\r\ntwo  ";
  arr[2].Text = "x<y";
  arr[3].Text = "Intro . . . . 1\r\nScope . . . . 2";
  const auto lines = t.TranslateBatch(arr, 1);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (TStringArray{"ONE TWO", "X<Y", "INTRO . . . . 1\r\nSCOPE . . . . 2"}));
  const auto body = nlohmann::json::parse(chat.Server().LastRequest().Body);
  EXPECT_EQ(body["messages"].back()["content"].get<std::string>(),
            "<p id=\"1\">one two</p>\r\n<p id=\"2\">x&lt;y</p>\r\n"
            "<p id=\"3\">Intro . . . . 1\r\nScope . . . . 2</p>\r\n");
}

// A word hyphenated at a line end (the text layer's code 2) reaches the engine whole, in a
// page batch as well as block by block.
TEST_F(TranslatorTest, HyphenatedWordsAreJoinedBeforeTheyAreSent) {
  TFakeChat chat(TFakeChat::TMode::Echo);
  TTranslator t = MakeTranslator(TTranslationEngine::teOpenAI);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.OpenAI = chat.BaseUrl() + "v1/";
  t.SetEndpoints(hosts);
  TArrayPdfRect arr(2);
  // The mark and the break after it vanish, so "trans" and "lation" become one word; the ordinary
  // break before "layout" becomes a space.
  arr[0].Text = "keeps its trans\x02\r\nlation and\r\nlayout";
  // Dot leaders keep the line breaks, yet the hyphen's break must still go: five lines come in and
  // four are sent, with "Conclusion" whole.
  arr[1].Text = "Intro . . . . 1\r\nCon\x02\r\nclusion . . . . 2\r\nScope . . . . 3\r\nEnd . . . . 4";
  ASSERT_TRUE(t.TranslateBatch(arr, 0).has_value());
  EXPECT_EQ(nlohmann::json::parse(chat.Server().LastRequest().Body)["messages"].back()["content"].get<std::string>(),
            "<p id=\"0\">keeps its translation and layout</p>\r\n"
            "<p id=\"1\">Intro . . . . 1\r\nConclusion . . . . 2\r\nScope . . . . 3\r\nEnd . . . . 4</p>\r\n");

}

TEST(TranslatorRulePath, HyphenatedWordOfThePageIsSentWhole) {
  TPdfPageFrame frame;
  frame.LoadFromFile(WriteTextPdf("translator-hyphen.pdf", {{72, 700, 12, "keeps its trans-"}, {72, 686, 12, "lation and layout"}}));
  ASSERT_TRUE(frame.IsPageValid());
  TFakeGoogle google;
  // No engine is set, so the default, Google, is used.
  TTranslator t(&frame);
  TEngineEndpoints hosts = t.Endpoints();
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  t.SetSourceLang("en");
  t.SetTargetLang("ko");
  TTextRect r;
  r.Left = 90;
  r.Top = 100;
  r.Right = 400;
  r.Bottom = 150;
  // Only makes the rectangle count as text to translate; what is sent is read from the page inside
  // the box.
  r.Text = "x";
  const TArrayPdfRect blocks = t.Translate(TArrayPdfRect{r});
  ASSERT_EQ(blocks.size(), 1u);
  // Without the mark in the page text, the check of the query would not test the joining.
  ASSERT_NE(blocks[0].Text.find('\x02'), std::string::npos) << "the text layer marks the line-end hyphen";
  ASSERT_EQ(google.Server().RequestCount(), 1u);
  EXPECT_EQ(TrimBlanks(GoogleQuery(google, 0)), "keeps its translation and layout");
}

}  // namespace

namespace {

// The scan of a figure covers as many page characters as the region's text has
// characters: accented letters (two bytes each) must not pull in the text that follows.
TEST(TranslatorPieces, FigureScanCountsCharactersNotBytes) {
  TPdfPageFrame frame;
  // Each \xE9 is one character on the page but two bytes in UTF-8. Six letters make 12 bytes, so a
  // scan counting bytes would run on into "Outside".
  frame.LoadFromFile(WriteTextPdf("translator-latin1.pdf", {{72, 700, 12, "\xE9\xE9\xE9\xE9\xE9\xE9"},
                                                              {72, 600, 12, "Outside"}}));
  ASSERT_TRUE(frame.IsPageValid());
  TTranslator t(&frame);
  TYOLODetection figure;
  figure.ClassName = "figure";
  // The accented line lies at y = (792 - 700) x 4/3 = 123, inside the box, and "Outside" at 256,
  // well below it.
  figure.X1 = 90;
  figure.Y1 = 105;
  figure.X2 = 300;
  figure.Y2 = 130;
  const std::string text = frame.TextInRectangle(RoundRect(figure.X1, figure.Y1, figure.X2, figure.Y2));
  ASSERT_EQ(TrimText(text), "éééééé");
  std::vector<std::string> pieces;
  for (const auto& piece : t.ExtractFigureText(figure)) {
    if (!TrimText(piece.Text).empty()) pieces.push_back(TrimText(piece.Text));
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"éééééé"}));
  EXPECT_GT(t.GetFontSize(figure, text), 0.0f);
}

}  // namespace

namespace {

class TranslatorPiecesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFrame.LoadFromFile(WriteTextPdf("translator-pieces.pdf", PageItems()));
    ASSERT_TRUE(FFrame.IsPageValid());
  }
  TYOLODetection Region(const std::string& AClass, const TBox& B) {
    return MakeDetection(FFrame, AClass, B);
  }
  TPdfPageFrame FFrame;
};

// A piece batch answered with one paragraph too few is translated piece by piece; the
// page batch likewise block by block.
TEST_F(TranslatorPiecesTest, PieceBatchMismatchFallsBackToSinglePieces) {
  TFakeChat chat(TFakeChat::TMode::DropLast);
  TTranslator t(&FFrame);
  t.SetTranslationEngine(TTranslationEngine::teOpenAI);
  t.SetAPIKey("k");
  t.SetModel("m");
  // Starts from default endpoints and changes only the OpenAI host, the one engine used here.
  TEngineEndpoints hosts;
  hosts.OpenAI = chat.BaseUrl() + "v1/";
  t.SetEndpoints(hosts);
  t.SetTable(true);
  const TArrayPdfRect blocks = t.Translate(TYOLODetections{Region("table", TableBox), Region("title", TitleBox)});
  ASSERT_EQ(blocks.size(), 5u);
  std::set<std::string> cells;
  // The cells come before the page batch and are compared as a set, as their order is not part of
  // the test.
  for (size_t i = 0; i < 4; ++i) cells.insert(blocks[i].TargetText);
  EXPECT_EQ(cells, (std::set<std::string>{"ALPHA", "BETA", "GAMMA", "DELTA"}));
  EXPECT_EQ(blocks[4].TargetText, "HELLO WORLD");
  // The piece batch, its four cells one by one, the page batch and its one title: 7 requests.
  // Dropping the last paragraph of a batch of one leaves no paragraph at all, and that also leads
  // to the fallback.
  EXPECT_EQ(chat.Server().RequestCount(), 1u + 4u + 1u + 1u);
}


}  // namespace

namespace {

// Figure pieces that hold only numbers are left out; a figure is skipped without the
// Figure option.
TEST(TranslatorFigure, NumberPiecesAreLeftOut) {
  TPdfPageFrame frame;
  // Both items lie on the same line, at pixel y = 656, with x at 96 and 400, so the figure box
  // covers the two of them.
  frame.LoadFromFile(WriteTextPdf("translator-figure.pdf", {{72, 300, 10, "Input"}, {300, 300, 10, "42"}}));
  ASSERT_TRUE(frame.IsPageValid());
  TFakeGoogle google([](const std::string& T, const std::string&) { return UpperOutsideMarkup(T); });
  TTranslator t(&frame);
  t.SetSourceLang("en");
  t.SetTargetLang("ko");
  TEngineEndpoints hosts;
  hosts.Google = google.BaseUrl();
  t.SetEndpoints(hosts);
  TYOLODetection figure;
  figure.ClassName = "figure";
  figure.X1 = 90;
  figure.Y1 = 635;
  figure.X2 = 500;
  figure.Y2 = 665;
  figure.CenterX = 295;
  figure.CenterY = 650;
  figure.Text = frame.TextInRectangle(RoundRect(90, 635, 500, 665));

  // The Figure option is off by default, so the same region gives nothing until it is switched on
  // below.
  EXPECT_TRUE(t.Translate(TYOLODetections{figure}).empty());
  t.SetFigure(true);
  const TArrayPdfRect blocks = t.Translate(TYOLODetections{figure});
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Text, "Input");
  EXPECT_EQ(TrimBlanks(blocks[0].TargetText), "INPUT");
  // The number is removed before the batch is built, so the engine never sees "42".
  EXPECT_EQ(TrimBlanks(google.Server().LastRequest().QueryValue("q")), "<p>Input</p>");
}

}  // namespace

namespace {

// Missing engine settings are not swallowed: the dispatch's message leaves Translate.
TEST(TranslatorSettings, MissingKeyLeavesTranslate) {
  TPdfPageFrame frame;
  frame.LoadFromFile(WriteTextPdf("translator-settings.pdf", {{72, 720, 24, "Hello World"}}));
  ASSERT_TRUE(frame.IsPageValid());
  TTranslator t(&frame);
  // No key is set. Unlike a failed request, which leaves the source text in the blocks, this must
  // reach the caller, as trying again cannot help.
  t.SetTranslationEngine(TTranslationEngine::teDeepL);
  t.SetSourceLang("EN");
  t.SetTargetLang("KO");
  const std::string nowhere = RefusedBaseUrl();
  TEngineEndpoints hosts;
  hosts.DeepLPro = hosts.DeepLFree = nowhere;
  t.SetEndpoints(hosts);
  TTextRect rect;
  rect.Left = 90;
  rect.Top = 55;
  rect.Right = 400;
  rect.Bottom = 110;
  rect.Text = "Hello World";
  try {
    t.Translate(TArrayPdfRect{rect});
    // Reached only if Translate returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "환경 설정에서 API 키를 먼저 설정해 주세요.");
  }
}

}  // namespace
