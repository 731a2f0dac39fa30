#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipeline/HtmlParagraphParser.h"

using namespace pdft;

namespace {

const size_t npos = std::string::npos;

TEST(HtmlParagraphParser, EncodeOnlyLessThan) {
  EXPECT_EQ(HTMLEncode("a < b & c > d"), "a &lt; b & c > d");
  EXPECT_EQ(HTMLEncode("<<"), "&lt;&lt;");
  EXPECT_EQ(HTMLDecode("a &lt; b &gt; c &amp; d"), "a < b > c &amp; d");
  // Decoding "&lt;" first: "&lt;gt;" becomes "<gt;", not ">".
  EXPECT_EQ(HTMLDecode("&amp;lt;"), "&amp;lt;");
  EXPECT_EQ(HTMLDecode("&lt;gt;"), "<gt;");
}

TEST(HtmlParagraphParser, JoinTextMakesPieceBatch) {
  EXPECT_EQ(JoinText({"  one ", "a<b", ""}), "<p>one</p>\r\n<p>a&lt;b</p>\r\n<p></p>\r\n");
  EXPECT_EQ(JoinText({}), "");
}

TEST(HtmlParagraphParser, FindTag) {
  struct TCase {
    std::string Text;
    size_t Start;
    bool Found;
    size_t TagStart, TagEnd;
  };
  const std::vector<TCase> cases = {
      {"<p>x</p>", 0, true, 0, 2},
      {"ab<P id=\"3\">x", 0, true, 2, 11},
      {"<pre>x</pre><p>y", 0, true, 12, 14},  // "<pre" is not a paragraph
      {"<p\tclass=a>x", 0, true, 0, 10},
      {"<p/>", 0, true, 0, 3},
      {"<p>x<p>y", 1, true, 4, 6},
      {"<p", 0, false, npos, npos},       // nothing follows the name
      {"<p id=1 x", 0, false, npos, npos},  // no closing ">"
      {"<p>", 3, false, npos, npos},        // start beyond the text
      {"no tags", 0, false, npos, npos},
  };
  for (const auto& c : cases) {
    size_t s = 7, e = 7, content = 7;
    EXPECT_EQ(THtmlParagraphParser::FindTag(c.Text, "p", c.Start, s, e, content), c.Found) << c.Text;
    EXPECT_EQ(s, c.TagStart) << c.Text;
    EXPECT_EQ(e, c.TagEnd) << c.Text;
    EXPECT_EQ(content, c.Found ? c.TagEnd + 1 : npos) << c.Text;
  }
}

TEST(HtmlParagraphParser, ClosingTagAndContent) {
  EXPECT_EQ(THtmlParagraphParser::FindClosingTag("<p>a</P>b</p>", "p", 0), 4u);
  EXPECT_EQ(THtmlParagraphParser::FindClosingTag("<p>a</P>b</p>", "p", 5), 9u);
  EXPECT_EQ(THtmlParagraphParser::FindClosingTag("<p>a", "p", 0), npos);
  EXPECT_EQ(THtmlParagraphParser::ExtractTagContent("abcdef", 1, 4), "bcd");
  EXPECT_EQ(THtmlParagraphParser::ExtractTagContent("abcdef", 4, 4), "");
  EXPECT_EQ(THtmlParagraphParser::ExtractTagContent("abcdef", 2, 9), "");
  EXPECT_EQ(THtmlParagraphParser::ExtractTagContent("abcdef", npos, 3), "");
}

TEST(HtmlParagraphParser, RemoveHtmlTags) {
  EXPECT_EQ(THtmlParagraphParser::RemoveHtmlTags("a<b>b</b>c"), "abc");
  EXPECT_EQ(THtmlParagraphParser::RemoveHtmlTags("x > y"), "x > y");  // unencoded on the way out
  EXPECT_EQ(THtmlParagraphParser::RemoveHtmlTags("a<i>>b"), "a>b");
  EXPECT_EQ(THtmlParagraphParser::RemoveHtmlTags("cut <here and the rest"), "cut ");
}

TEST(HtmlParagraphParser, ReadingReplies) {
  struct TCase {
    std::string Reply;
    TStringArray Paragraphs;
  };
  const std::vector<TCase> cases = {
      {"<p id=\"0\">하나</p>\r\n<p id=\"1\">둘</p>\r\n", {"하나", "둘"}},
      // The last paragraph has no closing tag: it runs to the end of the reply.
      {"<p id=\"0\">a</p><p id=\"1\">b and more\r\n", {"a", "b and more\r\n"}},
      // A paragraph followed by another opening tag before any closing tag ends there.
      {"<p>a<p>b</p>", {"a", "b"}},
      // Text between paragraphs is ignored; ids are not read.
      {"Here you go:\n<p id=\"9\">a</p> noise <p id=\"2\">b</p> end", {"a", "b"}},
      // Entities inside a paragraph are decoded; tags inside are removed.
      {"<p>x &lt; y &gt; z</p>", {"x < y > z"}},
      {"<p>a <b>bold</b> word</p>", {"a bold word"}},
      // Empty paragraphs do not count.
      {"<p>a</p><p></p><p><br></p><p>d</p>", {"a", "d"}},
      {"<P ID=\"1\">upper</P>", {"upper"}},
      {"no markup at all", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TStringArray list{"stale"};
    SplitPageText(c.Reply, list);
    EXPECT_EQ(list, c.Paragraphs) << c.Reply;
  }
}

TEST(HtmlParagraphParser, RoundTripKeepsEveryPiece) {
  const TStringArray pieces = {"plain", "a < b", "x > y & z", "한국어 텍스트", "&lt; literal", "1 << 2"};
  TStringArray back;
  SplitPageText(JoinText(pieces), back);
  ASSERT_EQ(back.size(), pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    // "&lt;" in the source is indistinguishable from an encoded "<" on the way back.
    const std::string expected = pieces[i] == "&lt; literal" ? "< literal" : pieces[i];
    EXPECT_EQ(back[i], expected) << i;
  }
}

TEST(HtmlParagraphParser, ManyUnclosedParagraphsAreReadInOnePass) {
  // A reply of 200000 unclosed paragraphs followed by one closed one: every paragraph ends
  // where the next opens, the last at its closing tag.
  std::string reply;
  const int count = 200000;
  for (int i = 0; i < count; ++i) reply += "<p>x";
  reply += "<p>last</p> tail";
  TStringArray list;
  SplitPageText(reply, list);
  ASSERT_EQ(list.size(), static_cast<size_t>(count) + 1);
  EXPECT_EQ(list.front(), "x");
  EXPECT_EQ(list[count - 1], "x");
  EXPECT_EQ(list.back(), "last");
}

TEST(HtmlParagraphParser, TextsMadeOfSignsAreEncodedAndDecodedWhole) {
  // A page of two million "<" (or a reply of as many entities) is coded in one pass.
  const std::string signs(2000000, '<');
  std::string entities;
  for (size_t i = 0; i < signs.size(); ++i) entities += "&lt;";
  EXPECT_EQ(HTMLEncode(signs), entities);
  EXPECT_EQ(HTMLDecode(entities), signs);
  EXPECT_EQ(HTMLDecode("&lt;&gt;&amp;lt;&lt;gt;"), "<>&amp;lt;<gt;");
}

}  // namespace
