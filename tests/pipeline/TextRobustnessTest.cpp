// Arbitrary bytes (invalid UTF-8, stray markup, digits and dots) through every text
// helper: nothing may crash or hang, and the invariants that hold for any input hold.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/pipeline/HtmlParagraphParser.h"
#include "core/pipeline/TextUtils.h"

using namespace pdft;

namespace {

// Joins up to 40 randomly picked atoms. A draw of 0 gives the empty string, and a lone "\xC3" or
// "\xFF" makes the result invalid UTF-8.
std::string RandomText(std::mt19937& ARng) {
  static const std::vector<std::string> atoms = {"1", "2", "10", ".", ". . . .", " ", "\r\n", "\r", "\n", "<p>",
                                                 "</p>", "<p id=\"3\">", "<", ">", "&lt;", "&gt;", "\xE2\x80\xA2",
                                                 "\xC3", "\xFF", "한", "a", "Z", "D:", "+", "'", "\x02"};
  std::uniform_int_distribution<size_t> length(0, 40);
  std::uniform_int_distribution<size_t> pick(0, atoms.size() - 1);
  std::string s;
  for (size_t n = length(ARng); n > 0; --n) s += atoms[pick(ARng)];
  return s;
}

TEST(TextRobustness, ArbitraryInputs) {
  // The fixed seed repeats the same inputs on each run of a build, so a failing round can be
  // reproduced.
  std::mt19937 rng(20240601);
  const auto measure = [](const std::string& S) { return 7.0 * static_cast<double>(Utf8CharCount(S)); };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(rng);
    // rng() % 12 is 0 to 11, so maxLen runs from -2 to 9 and covers zero and negative widths.
    const int maxLen = static_cast<int>(rng() % 12) - 2;

    const std::string trimmed = TrimText(text);
    EXPECT_EQ(trimmed.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(TrimText(trimmed), trimmed);

    TStringArray list;
    // The results of these calls are not checked: returning at all is the test.
    SplitText(text, maxLen, list);
    SplitTextByCanvas(measure, text, maxLen, 30, 1.0f);
    SplitIfList(text, list);
    IsTocText(text);
    IsSingleByteText(text);
    TOrderTextParser parser(text);
    if (parser.Parse()) EXPECT_GE(parser.Lines().size(), 2u);

    TDateTime date;
    int zone = 0;
    try {
      // Digits that form no real date may raise EConvertError. An exception of another type still
      // fails the test.
      DecodePDFDate("D:" + text, date, zone);
    } catch (const EConvertError&) {
    }
    // Joining the text around a removed tag must not form a new tag.
    EXPECT_EQ(RemoveHTMLTags(RemoveHTMLTags(text)), RemoveHTMLTags(text));

    TStringArray paragraphs;
    SplitPageText(text, paragraphs);
    for (const auto& p : paragraphs) EXPECT_FALSE(p.empty());
    EXPECT_EQ(THtmlParagraphParser::RemoveHtmlTags(text).find('<'), std::string::npos);
  }
}

}  // namespace
