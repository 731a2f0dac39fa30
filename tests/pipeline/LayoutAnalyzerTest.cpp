#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "pipeline/PageCreatorFixture.h"

using namespace pdft;

namespace {

// A block in page space: left, bottom, width, height (y up).
TPDFLayoutBlock Block(double ALeft, double ABottom, double AWidth, double AHeight, float ASize,
                      const std::string& AText) {
  TPDFLayoutBlock b;
  b.Bounds = TPdfRect{ALeft, ABottom + AHeight, ALeft + AWidth, ABottom};
  b.FontSize = ASize;
  b.Text = AText;
  return b;
}

struct TLineCase {
  const char* Name;
  TPDFLayoutBlock V2;
  bool Expected;
};

TEST(LayoutAnalyzerTest, IsSameLineTable) {
  // V1: a word at x 100 ... 150 on a line from y 500 to 510 (centre 505), size 10.
  const TPDFLayoutBlock v1 = Block(100, 500, 50, 10, 10, "Hello");
  const TLineCase cases[] = {
      {"next word on the baseline", Block(153, 500, 40, 10, 10, "world"), true},
      {"gap just under two sizes", Block(169.9, 500, 40, 10, 10, "far"), true},
      {"gap of two sizes", Block(170, 500, 40, 10, 10, "far"), false},
      {"overlap passes", Block(140, 500, 40, 10, 10, "over"), true},
      {"next line", Block(100, 486, 40, 10, 10, "below"), false},
      {"comma anywhere", Block(400, 100, 3, 10, 10, ","), true},
      {"full stop anywhere", Block(400, 100, 3, 10, 10, " . "), true},
      {"apostrophe anywhere", Block(10, 700, 3, 10, 10, "'"), true},
      {"closing quote anywhere", Block(10, 700, 3, 10, 10, "\xE2\x80\x9D"), true},
      {"blank text anywhere", Block(10, 700, 3, 10, 10, "  "), true},
      {"two commas are text", Block(400, 100, 3, 10, 10, ",,"), false},
      {"height as unit when no size", Block(165, 500, 40, 10, 0, "x"), true},
      {"height unit, gap above two heights", Block(171, 500, 40, 10, 0, "x"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(TPDFLayoutAnalyzer::IsSameLine(v1, c.V2), c.Expected) << c.Name;
}

TEST(LayoutAnalyzerTest, IsSameBlockTable) {
  // V1: a line from y 500 to 510, left at 100, size 10.
  const TPDFLayoutBlock v1 = Block(100, 500, 200, 10, 10, "A line of text");
  const TLineCase cases[] = {
      {"next line, small gap", Block(100, 487, 200, 10, 10, "continues here"), true},
      {"gap of 0.7 sizes", Block(100, 483, 200, 10, 10, "continues"), true},
      {"gap above 0.7 sizes", Block(100, 482.9, 200, 10, 10, "too far"), false},
      {"top exactly at bottom", Block(100, 490, 200, 10, 10, "touching"), false},
      {"other font size", Block(100, 487, 200, 10, 10.5f, "bigger"), false},
      {"indented 10 right", Block(110, 487, 200, 10, 10, "indent"), true},
      {"indented 15 right", Block(115, 487, 200, 10, 10, "indent"), false},
      {"15 to the left", Block(85, 487, 200, 10, 10, "outdent"), true},
      {"21 to the left", Block(79, 487, 200, 10, 10, "outdent"), false},
      {"bullet item", Block(100, 487, 200, 10, 10, "\xE2\x80\xA2 item"), false},
      {"em dash item", Block(100, 487, 200, 10, 10, "\xE2\x80\x94 item"), false},
      {"lone bullet", Block(100, 487, 200, 10, 10, "\xE2\x80\xA2"), false},
      {"numbered heading in capitals", Block(100, 487, 200, 10, 10, "3.2 METHODS"), false},
      {"numbered heading in lower case", Block(100, 487, 200, 10, 10, "3.2 methods"), true},
      {"number without blank", Block(100, 487, 200, 10, 10, "3.2METHODS"), true},
      {"above the block", Block(100, 512, 200, 10, 10, "above"), false},
      {"size equal but for rounding", Block(100, 487, 200, 10, 10.000003f, "same size"), true},
      {"a tenth of a point larger", Block(100, 487, 200, 10, 10.1f, "larger"), false},
      {"full stop of the sentence before", Block(100, 487, 200, 10, 10, ". The sentence goes on"), true},
      {"numbered heading, one digit", Block(100, 487, 200, 10, 10, "4 RESULTS"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(TPDFLayoutAnalyzer::IsSameBlock(v1, c.V2), c.Expected) << c.Name;
}

TEST(LayoutAnalyzerTest, TinyFontSizesUseThePreviousHeight) {
  const TPDFLayoutBlock v1 = Block(100, 500, 200, 20, 1, "big box");
  // Gap limit 0.7 x 20 = 14.
  EXPECT_TRUE(TPDFLayoutAnalyzer::IsSameBlock(v1, Block(100, 476, 200, 10, 1, "x")));   // gap 14
  EXPECT_FALSE(TPDFLayoutAnalyzer::IsSameBlock(v1, Block(100, 475, 200, 10, 1, "x")));  // gap 15
}

TEST(LayoutAnalyzerTest, MergeWordsJoinsALineAndKeepsTheFirstSize) {
  const TPDFLayoutBlocks blocks = {Block(100, 500, 30, 10, 10, "Two "), Block(130.5, 500, 30, 10, 11, "words"),
                                   Block(100, 480, 30, 10, 10, "Next")};
  const TPDFLayoutBlocks merged = TPDFLayoutAnalyzer::MergeWords(blocks);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].Text, "Two words");
  EXPECT_FLOAT_EQ(merged[0].FontSize, 10);
  EXPECT_EQ(merged[0].Bounds, (TPdfRect{100, 510, 160.5, 500}));
  EXPECT_EQ(merged[1].Text, "Next");
}

struct TJoinCase {
  const char* Name;
  TPDFLayoutBlock V2;
  const char* Expected;
};

TEST(LayoutAnalyzerTest, MergeWordsPutsABlankWhereAGapSeparatesWords) {
  const TPDFLayoutBlock v1 = Block(100, 500, 30, 10, 10, "word");
  const TJoinCase cases[] = {
      {"touching pieces of one word", Block(130.5, 500, 20, 10, 10, "piece"), "wordpiece"},
      {"kerning gap", Block(131.4, 500, 20, 10, 10, "piece"), "wordpiece"},
      {"word space of a tightly justified line", Block(131.9, 500, 20, 10, 10, "next"), "word next"},
      {"gap of a fifth size", Block(132, 500, 20, 10, 10, "next"), "word next"},
      {"word gap", Block(133, 500, 20, 10, 10, "next"), "word next"},
      {"blank already there", Block(133, 500, 20, 10, 10, " next"), "word next"},
      {"comma after a gap", Block(134, 500, 3, 10, 10, ","), "word,"},
      {"overlap", Block(125, 500, 20, 10, 10, "s"), "words"},
  };
  for (const auto& c : cases) {
    const TPDFLayoutBlocks merged = TPDFLayoutAnalyzer::MergeWords({v1, c.V2});
    ASSERT_EQ(merged.size(), 1u) << c.Name;
    EXPECT_EQ(merged[0].Text, c.Expected) << c.Name;
  }
  TPDFLayoutBlock withBlank = v1;
  withBlank.Text = "word ";
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeWords({withBlank, Block(133, 500, 20, 10, 10, "next")})[0].Text, "word next");
}

// A line of body text that begins with a word set in another size (a typewriter name)
// goes on with its paragraph; a line set wholly in that size does not.
TEST(LayoutAnalyzerTest, ALineBeginningInAnotherSizeContinuesItsParagraph) {
  const TPDFLayoutBlocks pieces = {
      Block(100, 500, 200, 10, 10, "Every page object points also to"),
      Block(100, 487, 35, 10, 11, "/Widths"),
      Block(137, 487, 160, 10, 10, "array that tells for each character"),
      Block(100, 474, 200, 10, 10, "how far the viewer must move."),
      Block(100, 461, 120, 10, 11, "\\pdfobj{<< /Type >>}"),
  };
  const TPDFLayoutBlocks lines = TPDFLayoutAnalyzer::MergeWords(pieces);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FLOAT_EQ(lines[1].FontSize, 11);
  EXPECT_FLOAT_EQ(lines[1].MainSize, 10);
  EXPECT_FLOAT_EQ(lines[3].MainSize, 0);
  const TPDFLayoutBlocks blocks = TPDFLayoutAnalyzer::MergeLines(lines);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Text,
            "Every page object points also to\r\n/Widths array that tells for each character\r\nhow far the viewer must move.");
  EXPECT_FLOAT_EQ(blocks[0].FontSize, 10);
  EXPECT_EQ(blocks[1].Text, "\\pdfobj{<< /Type >>}");
}

// Footnotes set one under the other: each begins with its raised number and is a block of
// its own; a footnote's second line goes on with it.
TEST(LayoutAnalyzerTest, AFootnoteBeginsAtItsRaisedNumber) {
  const TPDFLayoutBlocks pieces = {
      Block(100, 102, 3, 5, 5.5f, "1"),  Block(104, 100, 200, 7, 7, "The source code is available from"),
      Block(104, 92, 120, 7, 7, "the authors on request."),
      Block(100, 86, 3, 5, 5.5f, "2"),   Block(104, 84, 200, 7, 7, "All measurements were taken here."),
      Block(100, 76, 3, 5, 5.5f, "\xE2\x80\xA0"), Block(104, 74, 200, 7, 7, "A note marked by a dagger."),
  };
  const TPDFLayoutBlocks lines = TPDFLayoutAnalyzer::MergeWords(pieces);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].BeginsWithMark);
  EXPECT_FALSE(lines[1].BeginsWithMark);
  const TPDFLayoutBlocks blocks = TPDFLayoutAnalyzer::MergeLines(lines);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].Text, "1The source code is available from\r\nthe authors on request.");
  EXPECT_EQ(blocks[1].Text, "2All measurements were taken here.");
  EXPECT_EQ(blocks[2].Text, "\xE2\x80\xA0" "A note marked by a dagger.");
}

// Footnotes as a word processor sets them: the number on the baseline at the note's size,
// right before its first word, the notes in print smaller than the body. The next number
// begins the next note; a number that does not follow, or the same lines at the body's
// size, go on as text.
TEST(LayoutAnalyzerTest, AFootnoteNumberedOnTheBaselineBeginsItsBlock) {
  auto page = [](float ANoteSize, const char* ASecond) {
    auto at = [&](int ALine) { return 100.0 - 1.25 * ANoteSize * ALine; };
    return TPDFLayoutBlocks{
        Block(100, 300, 300, 10, 10, "A paragraph of the body, set at the size of most of the page's"),
        Block(100, 287, 300, 10, 10, "text, going on for a while as body text does, one line after"),
        Block(100, 274, 300, 10, 10, "the other, and ending here with its last line of words."),
        Block(100, at(0), 200, ANoteSize, ANoteSize, "1The source code is available from"),
        Block(100, at(1), 120, ANoteSize, ANoteSize, "the authors on request."),
        Block(100, at(2), 200, ANoteSize, ANoteSize, ASecond),
        Block(100, at(3), 200, ANoteSize, ANoteSize, "3Also a third note."),
    };
  };
  auto texts = [](const TPDFLayoutBlocks& ALines) {
    std::vector<std::string> out;
    for (const TPDFLayoutBlock& b : TPDFLayoutAnalyzer::MergeLines(ALines)) out.push_back(b.Text);
    return out;
  };
  const std::string body =
      "A paragraph of the body, set at the size of most of the page's\r\ntext, going on for a while as body text does, "
      "one line after\r\nthe other, and ending here with its last line of words.";
  EXPECT_EQ(texts(page(8, "2 All measurements were taken here.")),
            (std::vector<std::string>{body, "1The source code is available from\r\nthe authors on request.",
                                      "2 All measurements were taken here.", "3Also a third note."}));
  EXPECT_EQ(texts(page(8, "5All measurements were taken here.")),
            (std::vector<std::string>{body, "1The source code is available from\r\nthe authors on request.\r\n"
                                            "5All measurements were taken here.\r\n3Also a third note."}));
  EXPECT_EQ(texts(page(10, "2All measurements were taken here.")).size(), 2u);
}

// Two cells of a ruled table's row, a word space and a half apart: the column rule between
// them keeps them apart; a rule that is not between them, a bar no taller than the text, or
// no rule, does not.
TEST(LayoutAnalyzerTest, AVerticalRulePartsTheCellsOfARow) {
  const TPDFLayoutBlocks row = {Block(314, 594, 65, 9, 9, "Single column"), Block(390, 594, 10, 9, 9, "24")};
  const TPdfRect between{387.8, 620, 388.3, 563};
  const TPdfRect left{312.3, 620, 312.8, 563};
  const TPdfRect above{387.8, 640, 388.3, 610};
  const TPdfRect bar{387.8, 604, 388.3, 593};  // a bar of the text's own height, as in a logo
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeWords(row).size(), 1u);
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeWords(row, {between}).size(), 2u);
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeWords(row, {left, above, bar}).size(), 1u);
}

TEST(LayoutAnalyzerTest, MergeLinesJoinsParagraphLinesWithCrLf) {
  const TPDFLayoutBlocks lines = {
      Block(100, 500, 200, 10, 10, "First line of a paragraph"), Block(100, 487, 200, 10, 10, "second line"),
      Block(100, 474, 150, 10, 10, "third line."), Block(100, 450, 200, 12, 12, "2 HEADING"),
      Block(100, 420, 200, 10, 10, "\xE2\x80\xA2 a bullet item"), Block(100, 407, 200, 10, 10, "continued")};
  const TPDFLayoutBlocks merged = TPDFLayoutAnalyzer::MergeLines(lines);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].Text, "First line of a paragraph\r\nsecond line\r\nthird line.");
  EXPECT_EQ(merged[0].Bounds, (TPdfRect{100, 510, 300, 474}));
  EXPECT_EQ(merged[1].Text, "2 HEADING");
  EXPECT_EQ(merged[2].Text, "\xE2\x80\xA2 a bullet item\r\ncontinued");
}

// A raised footnote mark, set smaller, reaches above its line's own glyph band; the line
// keeps the band of its text, so it still lies below the line before it and joins it.
TEST(LayoutAnalyzerTest, RaisedMarksDoNotLiftTheirLine) {
  // Lines at baselines 500 and 489 (pitch 1.1 sizes), bands 0.22 below to 0.8 above.
  auto line = [](double ALeft, double AWidth, double ABaseline, float ASize, const char* AText) {
    return Block(ALeft, ABaseline - 0.22 * ASize, AWidth, 1.02 * ASize, ASize, AText);
  };
  const TPDFLayoutBlocks objects = {line(100, 200, 500, 10, "a sentence that refers to a"),
                                    line(100, 60, 489, 10, "footnote"), line(160.5, 3, 492.6, 7, "1"),
                                    line(164, 120, 489, 10, ". And it goes on")};
  const TPDFLayoutBlocks lines = TPDFLayoutAnalyzer::MergeWords(objects);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Text, "footnote1. And it goes on");
  EXPECT_NEAR(lines[1].Bounds.Top, 489 + 8, 1e-9);
  EXPECT_NEAR(lines[1].Bounds.Right, 284, 1e-9);
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeLines(lines).size(), 1u);

  // A line that begins with the mark takes the size and the band of its text.
  const TPDFLayoutBlocks note = TPDFLayoutAnalyzer::MergeWords({line(100, 3, 103.6, 5, "2"), line(103.5, 150, 100, 7, "A note.")});
  ASSERT_EQ(note.size(), 1u);
  EXPECT_FLOAT_EQ(note[0].FontSize, 7);
  EXPECT_NEAR(note[0].Bounds.Top, 100 + 0.8 * 7, 1e-6);
  EXPECT_NEAR(note[0].Bounds.Left, 100, 1e-9);

  // Smaller text on the baseline itself (small capitals) is text of the line.
  const TPDFLayoutBlocks caps = TPDFLayoutAnalyzer::MergeWords({line(100, 40, 500, 10, "Set in"), line(142, 30, 500, 8, "CAPS")});
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_NEAR(caps[0].Bounds.Bottom, 500 - 2.2, 1e-6);
}

TEST(LayoutAnalyzerTest, OnlyNeighboursAreMerged) {
  // The third block would join the first, but the second (a new block) lies between.
  const TPDFLayoutBlocks lines = {Block(100, 500, 200, 10, 10, "one"), Block(100, 300, 200, 10, 10, "elsewhere"),
                                  Block(100, 487, 200, 10, 10, "two")};
  EXPECT_EQ(TPDFLayoutAnalyzer::MergeLines(lines).size(), 3u);
}

class LayoutAnalyzerPageTest : public ::testing::Test {
protected:
  std::string WritePdf(const test::TTestPdf& APdf, const std::string& AName) {
    const std::string path = (std::filesystem::temp_directory_path() / ("pdft_la_" + std::to_string(::getpid()) + "_" + AName + ".pdf")).string();
    APdf.Save(path);
    FFiles.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& f : FFiles) std::filesystem::remove(f);
  }
  std::vector<std::string> FFiles;
};

TEST_F(LayoutAnalyzerPageTest, OneTextObjectGivesOneBlock) {
  test::TTestPdf pdf;
  pdf.Text(72, 700, 12, "Only line");
  TPdfPageFrame frame;
  frame.LoadFromFile(WritePdf(pdf, "one"));
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  ASSERT_EQ(analyzer.Blocks().size(), 1u);
  EXPECT_EQ(TrimBlanks(analyzer.Blocks()[0].Text), "Only line");
  EXPECT_NEAR(analyzer.Blocks()[0].FontSize, 12, 0.01);
  EXPECT_GT(analyzer.Blocks()[0].Bounds.Top, analyzer.Blocks()[0].Bounds.Bottom);
  EXPECT_NEAR(analyzer.Blocks()[0].Bounds.Left, 72, 1);
}

TEST_F(LayoutAnalyzerPageTest, PaperPageGivesParagraphBlocks) {
  TPdfPageFrame frame;
  frame.LoadFromFile(WritePdf(test::MakePaperPage(), "paper"));
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  const TPDFLayoutBlocks& blocks = analyzer.Blocks();
  ASSERT_FALSE(blocks.empty());
  // The title, the headings and the paragraphs are separate blocks; a paragraph holds its
  // nine lines.
  int nineLineParagraphs = 0;
  bool title = false, methods = false;
  for (const auto& b : blocks) {
    size_t breaks = 0;
    for (size_t p = b.Text.find("\r\n"); p != std::string::npos; p = b.Text.find("\r\n", p + 2)) ++breaks;
    if (breaks == 8) ++nineLineParagraphs;
    if (b.Text.find("Layout Preserving Translation of Papers") != std::string::npos) title = true;
    if (b.Text.find("2 METHODS") == 0) methods = true;
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(methods);
  EXPECT_EQ(nineLineParagraphs, 3);
}

TEST_F(LayoutAnalyzerPageTest, WordObjectsAreJoinedWithBlanks) {
  test::TPaperPageOptions options;
  options.WordObjects = true;
  TPdfPageFrame frame;
  frame.LoadFromFile(WritePdf(test::MakePaperPage(options), "words"));
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  bool found = false;
  for (const auto& b : analyzer.Blocks())
    if (b.Text.find("Layout Preserving Translation of Papers") != std::string::npos) found = true;
  EXPECT_TRUE(found) << "words drawn as separate objects keep their blanks";
}

// Justified lines whose glyphs are widened or narrowed (font expansion gives each line a
// horizontal scale of its own) keep the size of their glyphs' height: one paragraph.
TEST_F(LayoutAnalyzerPageTest, LinesStretchedToJustifyStayOneParagraph) {
  test::TTestPdf pdf;
  const double scales[] = {1.02, 0.985, 1.0, 1.013, 0.98};
  const char* words[] = {"Paragraph lines of a justified column are widened", "or narrowed by a little, every line",
                         "by its own amount, so that the right edge", "stays straight without large gaps between",
                         "the words of the line."};
  for (int i = 0; i < 5; ++i) {
    std::ostringstream op;
    op << "BT /F1 9 Tf " << scales[i] << " 0 0 1 72 " << 700 - 11 * i << " Tm (" << words[i] << ") Tj ET";
    pdf.Raw(op.str());
  }
  TPdfPageFrame frame;
  frame.LoadFromFile(WritePdf(pdf, "expanded"));
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  ASSERT_EQ(analyzer.Blocks().size(), 1u);
  EXPECT_NEAR(analyzer.Blocks()[0].FontSize, 9, 1e-4);
  EXPECT_EQ(analyzer.Blocks()[0].Text.find("the words of the line."), analyzer.Blocks()[0].Text.size() - 22);
}

}  // namespace
