// The rule layout beyond the pairwise merge tests: paragraphs that follow their own indent
// (list items and references with hanging indents, first-line indents), display formulas
// kept out of the text, line numbers kept in the margin, and centred or right-aligned
// lines written so. The page-level cases read a one-column manuscript set by pdfTeX in
// Computer Modern (tests/data/papers/manuscript.tex) and compose it against a local
// stand-in for the Google web translation service that records what it was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PDFLayoutRegions.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"
#include "support/LocalServer.h"

using namespace pdft;

namespace {

// A line block: left, baseline, right, size (the glyph band reaches 0.22 sizes below the
// baseline and 0.8 above, as the analyzer makes it).
TPDFLayoutBlock Line(double ALeft, double ABaseline, double ARight, const std::string& AText, float ASize = 10,
                     const std::string& AFont = "Helvetica") {
  TPDFLayoutBlock b;
  b.Bounds = TPdfRect{ALeft, ABaseline + 0.8 * ASize, ARight, ABaseline - 0.22 * ASize};
  b.FontSize = ASize;
  b.Text = AText;
  CountTextChars(b, AFont);
  return b;
}

size_t LineCount(const std::string& AText) {
  size_t n = 1;
  for (size_t p = AText.find("\r\n"); p != std::string::npos; p = AText.find("\r\n", p + 2)) ++n;
  return n;
}

std::vector<size_t> LineCounts(const TPDFLayoutBlocks& ABlocks) {
  std::vector<size_t> out;
  for (const TPDFLayoutBlock& b : ABlocks) out.push_back(LineCount(b.Text));
  return out;
}

struct TIndentCase {
  const char* Name;
  TPDFLayoutBlocks Lines;
  std::vector<size_t> Expected;  // lines per block
};

TEST(RuleLayoutTest, ParagraphsFollowTheirOwnIndent) {
  // Lines at a pitch of 12 points from baseline 700 down; a justified column ends at 300.
  auto y = [](int ALine) { return 700.0 - 12.0 * ALine; };
  const TIndentCase cases[] = {
      {"three list items with hanging indents",
       {Line(72, y(0), 300, "Ferreira, A. and Lindqvist, J. Translating documents with their"),
        Line(90, y(1), 300, "layout, in the Journal of Document Engineering, volume 14, pages"),
        Line(90, y(2), 200, "211 to 230, 2022."),
        Line(72, y(3), 300, "Hall, E. Reading on Screens: Speed, Comprehension and Effort,"),
        Line(90, y(4), 180, "Northfield, 2019."),
        Line(72, y(5), 300, "Ngata, A., Wei, L. and Ortiz, S. Where was that figure? Spatial"),
        Line(90, y(6), 300, "memory in reading scientific documents, in the Proceedings of the"),
        Line(90, y(7), 250, "Conference on Reading Research, 2021.")},
       {3, 2, 3}},
      {"numbered references",
       {Line(72, y(0), 300, "[1] Ana Ferreira and Jonas Lindqvist. Translating documents with"),
        Line(88, y(1), 220, "their layout. 2022."), Line(72, y(2), 300, "[2] Edward Hall. Reading on Screens: Speed and"),
        Line(88, y(3), 190, "Effort. 2019."), Line(72, y(4), 300, "[3] Aroha Ngata, Li Wei and Sandra Ortiz. Where was"),
        Line(88, y(5), 300, "that figure? Spatial memory in reading scientific"), Line(88, y(6), 150, "documents.")},
       {2, 2, 3}},
      {"bullets whose text hangs eleven points in",
       {Line(72, y(0), 300, "A paragraph line before the list, ending at the column's edge"),
        Line(84, y(1), 300, "\xE2\x80\xA2 Whether a layout preserving translation is read"),
        Line(95, y(2), 200, "faster than a plain one."), Line(84, y(3), 300, "\xE2\x80\xA2 Whether readers answer questions"),
        Line(95, y(4), 170, "more often correctly.")},
       {1, 2, 2}},
      {"items labelled alike without a hanging indent",
       {Line(72, y(0), 300, "1. each participant read two papers in the plain text"),
        Line(72, y(1), 200, "translation and answered questions."),
        Line(72, y(2), 300, "2. each participant then read two other papers in the")},
       {2, 1}},
      {"paragraphs with a first-line indent of eight points",
       {Line(80, y(0), 300, "A paragraph begins here with a small indent and"), Line(72, y(1), 300, "goes on to the next line"),
        Line(72, y(2), 150, "and ends."), Line(80, y(3), 300, "The next paragraph begins at the same indent and"),
        Line(72, y(4), 200, "goes on as well.")},
       {3, 2}},
      {"a short line over an indented code line",
       {Line(72, y(0), 210, "The correct form is:"), Line(96, y(1), 180, "Version ::= INTEGER"),
        Line(72, y(2), 300, "and a paragraph follows that ends at the column's edge")},
       {1, 1, 1}},
      {"a hanging item goes on only at its own indent",
       {Line(72, y(0), 300, "Hall, E. Reading on Screens: Speed, Comprehension and Effort,"),
        Line(90, y(1), 300, "Northfield University Press, Northfield, in the year two thousand"),
        Line(110, y(2), 300, "a nested line set further in"), Line(72, y(3), 300, "Ortiz, S. Another reference that"),
        Line(72, y(4), 300, "ends at the column's edge too")},
       {2, 1, 2}},
      {"a separator line between a table's head and its rows",
       {Line(72, y(0), 200, "Name     Value   Meaning"), Line(72, y(1), 300, "--------------------------------"),
        Line(72, y(2), 250, "MATCH        1  Brief information"), Line(72, y(3), 250, "MATCHV       2  Extensive information")},
       {1, 1, 2}},
      {"a centred block keeps its lines",
       {Line(200, y(0), 400, "Department of Information Studies"), Line(190, y(1), 410, "Northfield University, Northfield"),
        Line(201, y(2), 399, "Lakeside Institute of Technology")},
       {3}},
      {"paragraphs without an indent parted by five points more",
       {Line(72, y(0), 300, "information in these text streams. When a document is searched,"),
        Line(72, y(1), 200, "the text from these snippets."), Line(72, y(2) - 5, 300, "Every page object points to a"),
        Line(72, y(3) - 5, 300, "resources object that gives all the ingredients needed"),
        Line(72, y(4) - 5, 150, "to assemble the page."), Line(72, y(5) - 10, 250, "We now turn to specifics.")},
       {2, 3, 1}},
      {"a line pushed down by a tall formula goes on",
       {Line(72, y(0), 300, "a paragraph whose second line holds a fraction set in"),
        Line(72, y(1), 300, "the text, which takes more room above and below it than"), Line(72, y(2) - 4, 300, "a word does,"),
        Line(72, y(3) - 4, 120, "and it ends.")},
       {4}},
      {"a bold term on a line of its own over its description",
       {Line(72, y(0), 130, "<fontconfig>", 10, "NimbusMonL-Bold"),
        Line(72, y(1), 300, "This is the top level element for a font configuration and"),
        Line(72, y(2), 200, "can contain elements in any order.")},
       {1, 2}},
      {"a bold first line that fills the column goes on",
       {Line(72, y(0), 300, "A paragraph that begins with a bold sentence running", 10, "Helvetica-Bold"),
        Line(72, y(1), 300, "on to the next line, where the text face takes over and"), Line(72, y(2), 150, "it ends.")},
       {3}},
  };
  for (const TIndentCase& c : cases)
    EXPECT_EQ(LineCounts(TPDFLayoutAnalyzer::MergeLines(c.Lines)), c.Expected) << c.Name;
}

TEST(RuleLayoutTest, AListingKeepsItsLines) {
  // Lines at a pitch of 12 points; code in a typewriter face, prose in a text face.
  auto y = [](int ALine) { return 700.0 - 12.0 * ALine; };
  auto code = [&](double ALeft, int ALine, double ARight, const char* AText) {
    return Line(ALeft, y(ALine), ARight, AText, 10, "ABCDEF+LMMono10-Regular");
  };
  // A typewriter line whose first and last characters (angle brackets) are set in a math
  // face, as DocBook's TeX output does.
  auto xml = [&](double ALeft, int ALine, double ARight, const char* AText) {
    TPDFLayoutBlock b = code(ALeft, ALine, ARight, AText);
    b.MathChars = 2;
    b.FixedPitchChars -= 2;
    return b;
  };
  auto italic = [&](int ALine, double ARight, const char* AText) {
    return Line(72, y(ALine), ARight, AText, 10, "Kp-Italic");
  };
  // A line whose first AFixed characters are set in a typewriter face.
  auto mixed = [&](int ALine, const char* AText, int AFixed) {
    TPDFLayoutBlock b = Line(72, y(ALine), 300, AText);
    b.FixedPitchChars = AFixed;
    return b;
  };
  const TIndentCase cases[] = {
      {"a file listing at one left edge",
       {code(72, 0, 120, "%PDF-1.4"), code(72, 1, 120, "3 0 obj"), code(72, 2, 140, "/Length 119"),
        code(72, 3, 120, "stream"), code(72, 4, 260, "/F1 9.9626 Tf 72 713.245 Td")},
       {1, 1, 1, 1, 1}},
      {"an indented program after a sentence and before the next paragraph",
       {Line(72, y(0), 300, "The structure is declared as follows, in the header:"),
        code(96, 1, 200, "typedef struct {"), code(110, 2, 220, "char *next_in;"), code(96, 3, 160, "} bz_stream;"),
        Line(72, y(4), 300, "Each field is described below, in the order of the"),
        Line(72, y(5), 200, "declaration.")},
       {1, 1, 1, 1, 2}},
      {"terminal output in the Courier of a word processor",
       {Line(72, y(0), 260, "Runaway argument?", 10, "CourierNewPSMT"),
        Line(72, y(1), 300, "! Paragraph ended before \\foo was complete.", 10, "CourierNewPSMT")},
       {1, 1}},
      {"one command on a line of its own goes on with its paragraph",
       {Line(72, y(0), 300, "The compression level is set by the primitive"), code(72, 1, 200, "\\pdfcompresslevel"),
        Line(72, y(2), 300, "which takes a number from 0 to 9, the default.")},
       {3}},
      {"a sentence naming one command a line stays one paragraph",
       {Line(72, y(0), 300, "and replaced by arrays of penalty values with the commands"),
        code(72, 1, 180, "\\interlinepenalties,"), code(72, 2, 180, "\\clubpenalties, and"),
        code(72, 3, 180, "\\widowpenalties."), Line(72, y(4), 300, "Each of these is followed by a number.")},
       {5}},
      {"lines beginning with a typewriter word are prose",
       {Line(72, y(0), 300, "The font dictionary is written with its"), mixed(1, "/Widths array and its", 7),
        mixed(2, "/FontDescriptor object, numbered", 15), Line(72, y(3), 200, "as the listing shows.")},
       {4}},
      {"an XML sample whose angle brackets are taken from the math italic",
       {Line(72, y(0), 300, "Each configuration file should contain the following structure:"),
        xml(80, 1, 200, "<?xml version=\"1.0\"?>"), xml(80, 2, 290, "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"),
        xml(80, 3, 140, "<fontconfig>"), code(80, 4, 96, "..."), xml(80, 5, 145, "</fontconfig>")},
       {1, 1, 1, 1, 1, 1}},
      {"TeX input set in an italic text face",
       {Line(72, y(0), 220, "For that we would do"), italic(1, 160, "\\newdimen\\ourdim"), italic(2, 140, "\\ourdim=150pt"),
        italic(3, 300, "\\protected\\ekvdef{our}{width}{\\ourdim=#1\\relax}"), italic(4, 80, "}")},
       {1, 1, 1, 1, 1}},
      {"macros named in running text in an italic face stay prose",
       {italic(0, 300, "\\pdfpagewidth, \\pdfpageheight and \\pdfhorigin"),
        italic(1, 300, "\\pdfvorigin\\pdfpageattr{/Rotate 90} are set by the")},
       {2}},
  };
  for (const TIndentCase& c : cases)
    EXPECT_EQ(LineCounts(TPDFLayoutAnalyzer::MergeLines(c.Lines)), c.Expected) << c.Name;
  EXPECT_TRUE(IsFixedPitchFontName("QWERTY+CMTT10"));
  EXPECT_TRUE(IsFixedPitchFontName("NimbusMonL-Regu"));
  EXPECT_FALSE(IsFixedPitchFontName("DejaVuSerif"));
}

// A paragraph's last line that begins with a typewriter name set larger than the text
// ("\pdfpageattr primitive."), longer than the rest of the line, ends the paragraph with it.
TEST(RuleLayoutTest, ALastLineBeginningWithALongTypewriterNameGoesOn) {
  auto piece = [](double ALeft, double ABaseline, double ARight, const char* AText, float ASize, const char* AFont) {
    return Line(ALeft, ABaseline, ARight, AText, ASize, AFont);
  };
  const TPDFLayoutBlocks pieces = {
      piece(71, 700, 528, "In this simple file we do not say how the file should be opened; users can add", 10.96f, "Times"),
      piece(71, 686.2, 134, "\\pdfpageattr", 11.78f, "LMMono10-Regular"),
      piece(137, 686.2, 195, "primitive.", 10.96f, "Times"),
      piece(71, 667.3, 524, "Although in most cases macro packages will shield users from these", 10.96f, "Times"),
      piece(71, 653.5, 300, "internals, the program gives access to them.", 10.96f, "Times")};
  const TPDFLayoutBlocks lines = TPDFLayoutAnalyzer::MergeWords(pieces);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(LineCounts(TPDFLayoutAnalyzer::MergeLines(lines)), (std::vector<size_t>{2, 2}));
  // Numbered code lines, the numbers in the text face and smaller: a listing still.
  const TPDFLayoutBlocks numbered = TPDFLayoutAnalyzer::MergeWords(
      {piece(100, 700, 112, "138", 6.97f, "LMRoman7-Regular"), piece(114, 700, 260, "\\DeclareMathSymbol{\\lhd}{\\mathbin}", 8.97f, "LMMono9-Regular"),
       piece(100, 689, 112, "139", 6.97f, "LMRoman7-Regular"), piece(114, 689, 260, "\\DeclareMathSymbol{\\unlhd}{\\mathbin}", 8.97f, "LMMono9-Regular"),
       piece(100, 678, 112, "140", 6.97f, "LMRoman7-Regular"), piece(114, 678, 240, "\\DeclareMathSymbol{\\rhd}", 8.97f, "LMMono9-Regular")});
  ASSERT_EQ(numbered.size(), 3u);
  EXPECT_EQ(LineCounts(TPDFLayoutAnalyzer::MergeLines(numbered)), (std::vector<size_t>{1, 1, 1}));
  // The size a line goes by: its text-face characters, else most of its characters.
  EXPECT_FLOAT_EQ(lines[1].MainSize, 10.96f);
  const TPDFLayoutBlocks stop = TPDFLayoutAnalyzer::MergeWords(
      {piece(71, 686.2, 134, "\\pdflastobj", 11.78f, "LMMono10-Regular"), piece(134, 686.2, 137, ".", 10.96f, "Times")});
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_FLOAT_EQ(stop[0].MainSize, 10.96f);
  for (const TPDFLayoutBlock& line : numbered) EXPECT_FLOAT_EQ(line.MainSize, 8.97f) << line.Text;
}

struct TCharCase {
  const char* Text;
  const char* Font;
  int Math;
  int Words;
};

TEST(RuleLayoutTest, CountsMathAndWordCharacters) {
  const TCharCase cases[] = {
      {"Ep,d =", "MZZIPL+CMMI10", 4, 0},
      {"x + y = z", "Helvetica", 2, 3},
      {"x + y = z", "DejaVuSerif-Italic", 5, 0},  // lone italic letters are a formula's variables
      {"a method in italics", "DejaVuSerif-Italic", 1, 15},
      {"\xF0\x9D\x90\xB8\xF0\x9D\x91\x9D = 1", "LinLibertineT", 3, 0},  // two mathematical italic letters
      {"1 Introduction . . . . 1", "CMMI10", 12, 0},                    // leader dots and digits are neither
      {"\xE2\x80\xA2 Item", "CMSY10", 4, 0},                            // a bullet is no math
      {"exp", "CMR10", 0, 3},
      {"\xE2\x88\x91\xE2\x88\xAB", "CambriaMath", 2, 0},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", "GreekSerif", 0, 3},  // Greek text is words
  };
  for (const TCharCase& c : cases) {
    TPDFLayoutBlock b;
    b.Text = c.Text;
    CountTextChars(b, c.Font);
    EXPECT_EQ(b.MathChars, c.Math) << c.Text << " in " << c.Font;
    EXPECT_EQ(b.WordChars, c.Words) << c.Text << " in " << c.Font;
  }
  EXPECT_TRUE(IsMathFontName("ABCDEF+MSBM10"));
  EXPECT_TRUE(IsMathFontName("SymbolMT"));
  EXPECT_FALSE(IsMathFontName("CMR10"));
}

TEST(RuleLayoutTest, ADisplayFormulaIsOneBlockOfItsOwn) {
  const TPDFLayoutBlocks lines = {
      Line(72, 700, 300, "The measures are combined into one effort index, defined as"),
      Line(150, 680, 175, "E =", 10, "CMMI10"),
      Line(180, 686, 192, "t", 10, "CMMI10"),  // a fraction's numerator ...
      Line(180, 674, 192, "T", 10, "CMMI10"),  // ... and denominator
      Line(196, 680, 212, "exp", 10, "CMR10"),
      Line(214, 680, 240, "(x)", 10, "CMMI10"),
      Line(290, 680, 300, "(1)", 10, "CMR10"),
      Line(72, 660, 300, "where t is the reading time and T its mean over all the papers."),
  };
  std::vector<std::vector<size_t>> groups;
  const TPDFLayoutBlocks blocks = TPDFLayoutAnalyzer::MergeLines(lines, &groups);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].Kind, TLayoutBlockKind::lbkText);
  EXPECT_EQ(blocks[1].Kind, TLayoutBlockKind::lbkFormula);
  EXPECT_EQ(groups[1], (std::vector<size_t>{1, 2, 3, 4, 5}));
  // The equation number stays text; the paragraphs around are not joined across.
  EXPECT_EQ(blocks[2].Text, "(1)");
  EXPECT_EQ(blocks[3].Kind, TLayoutBlockKind::lbkText);
  // The copied rectangle takes in more than the glyph bands, but no line of the page.
  const TPdfRect& f = blocks[1].Bounds;
  EXPECT_LT(f.Bottom, lines[3].Bounds.Bottom);
  EXPECT_GT(f.Top, lines[2].Bounds.Top);
  EXPECT_LE(f.Top, lines[0].Bounds.Bottom);
  EXPECT_GE(f.Bottom, lines[7].Bounds.Top);
  EXPECT_LE(f.Right, lines[6].Bounds.Left);
}

// A big delimiter as the analyzer reads it: its outline from ATop to ABottom.
TPDFLayoutBlock Delimiter(double ALeft, double ATop, double ARight, double ABottom, const std::string& AText) {
  TPDFLayoutBlock b;
  b.Bounds = TPdfRect{ALeft, ATop, ARight, ABottom};
  b.FontSize = 10;
  b.Text = AText;
  b.Ink = true;
  b.InkBounds = b.Bounds;
  b.MathChars = 1;
  return b;
}

TEST(RuleLayoutTest, BigDelimitersJoinTheirLine) {
  // "Since deg(vL(x)) < D, the value" on the baseline 700: big parentheses hang from
  // origins raised above the line, centred on its axis (702.5), 2.4 sizes tall.
  const TPDFLayoutBlocks pieces = {
      Line(150, 700, 190, "Since deg"),          Delimiter(192, 714.5, 196, 690.5, "("),
      Line(196, 700, 225, "vL(x)", 10, "CMMI10"), Delimiter(225, 714.5, 229, 690.5, ")"),
      Line(231, 700, 300, "< D, the value"),     Line(135, 688, 300, "next line of the paragraph"),
  };
  const TPDFLayoutBlocks lines = TPDFLayoutAnalyzer::MergeWords(pieces);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "Since deg (vL(x)) < D, the value");
  // The line keeps its glyph band (the paragraph test reads it); the outlines are its ink.
  EXPECT_DOUBLE_EQ(lines[0].Bounds.Top, pieces[0].Bounds.Top);
  EXPECT_DOUBLE_EQ(lines[0].Bounds.Bottom, pieces[0].Bounds.Bottom);
  EXPECT_DOUBLE_EQ(lines[0].InkBounds.Top, 714.5);
  EXPECT_DOUBLE_EQ(lines[0].InkBounds.Bottom, 690.5);
  EXPECT_EQ(LineCounts(TPDFLayoutAnalyzer::MergeLines(lines)), (std::vector<size_t>{2}));

  // A line that begins with a delimiter is measured by its text; a tall delimiter of the
  // next line, reaching up into this one, stays on its own line.
  const TPDFLayoutBlocks second = TPDFLayoutAnalyzer::MergeWords({
      Delimiter(150, 714.5, 154, 690.5, "("), Line(154, 700, 200, "a(x) \xC2\xB7 xD", 10, "CMMI10"),
      Delimiter(201, 714.5, 205, 690.5, ")"), Line(207, 700, 250, "mod P(x)."),
      Delimiter(252, 704, 258, 670, "("), Line(258, 685, 290, "b(x)", 10, "CMMI10"),
  });
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].Text, "(a(x) \xC2\xB7 xD) mod P(x).");
  EXPECT_FALSE(second[0].Ink);
  EXPECT_DOUBLE_EQ(second[0].Bounds.Top, 708.0);
  EXPECT_EQ(second[1].Text, "(b(x)");
  EXPECT_DOUBLE_EQ(second[1].Bounds.Top, 693.0);
}

TEST(RuleLayoutTest, DisplaysWhoseOperatorNamesAreWordsAreFormulas) {
  // A page of justified lines 72-300 with an indent at 87, and the lines tried at
  // line 6 (baselines 12 points apart, the display lines set off by 4 more).
  auto y = [](int ALine) { return 700.0 - 12.0 * ALine; };
  auto page = [&](TPDFLayoutBlock ATried) {
    TPDFLayoutBlocks lines = {
        Line(87, y(0), 300, "The table is indexed by the value of the remainder"),
        Line(72, y(1), 300, "which is defined for every polynomial of the field"),
        Line(72, y(2), 200, "that the checksum is computed over."),
        Line(87, y(3), 300, "The value of the index is taken on this machine"),
        Line(72, y(4), 300, "for every byte of the message in turn, with one"),
        Line(72, y(5), 180, "lookup at a time."),
    };
    lines.push_back(std::move(ATried));
    lines.push_back(Line(87, y(8), 300, "The classic table-driven computation of the"));
    lines.push_back(Line(72, y(9), 300, "checksum implements these formulas for a byte."));
    return lines;
  };
  // A line with AMath math characters and AWords word characters.
  auto tried = [&](double ALeft, double ARight, const char* AText, int AMath, int AWords) {
    TPDFLayoutBlock b = Line(ALeft, y(6) - 4, ARight, AText, 10, "CMR10");
    b.MathChars = AMath;
    b.WordChars = AWords;
    return b;
  };
  const struct {
    const char* Name;
    TPDFLayoutBlock Line;
    bool Formula;
  } cases[] = {
      {"a display set apart", tried(140, 250, "MulByXpowD (a(x)) = (a(x) \xC2\xB7 xD) mod P(x).", 13, 13), true},
      {"a display line of an operator and its argument", tried(95, 180, "CRC0 (M(x), v(x)) =", 7, 3), true},
      {"a numbered display reaching the right edge", tried(120, 300, "= (vL(x) \xC2\xB7 xW) + MulByXpowD (vH(x)), (2)", 14, 10), true},
      {"prose with inline math at the paragraph's indent", tried(87, 280, "Since deg (vL(x)) < D, (vL(x)) mod P(x) = vL(x).", 16, 14), false},
      {"prose with inline math at the column's edge", tried(72, 250, "Since deg (vL(x)) < D, (vL(x)) mod P(x) = vL(x).", 16, 14), false},
      {"a full line of prose from an odd edge", tried(95, 300, "v(x) = vL(x) if the value of the remainder is small", 8, 30), false},
      {"few math characters", tried(140, 250, "f(x) is", 2, 3), false},
  };
  for (const auto& c : cases) {
    const TPDFLayoutBlocks blocks = TPDFLayoutAnalyzer::MergeLines(page(c.Line));
    const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const TPDFLayoutBlock& B) { return B.Text.find(c.Line.Text) != std::string::npos; });
    ASSERT_NE(at, blocks.end()) << c.Name;
    EXPECT_EQ(at->Kind == TLayoutBlockKind::lbkFormula, c.Formula) << c.Name;
    // The paragraphs around keep their lines either way.
    EXPECT_EQ(LineCount(blocks.front().Text), 3u) << c.Name;
  }
}

TEST(RuleLayoutTest, LineNumbersInTheMarginAreTakenOut) {
  // Numbers 1 ... 5 right-aligned at 60 beside lines starting at 72; a figure's axis
  // labels counting up the page; a table column of numbers with text on both sides.
  TPDFLayoutBlocks objects;
  for (int i = 0; i < 5; ++i) {
    const double base = 700 - 12 * i;
    const std::string n = std::to_string(i + 1);
    objects.push_back(Line(60 - 5 * n.size(), base, 60, n, 6));
    objects.push_back(Line(72, base, 300, "a line of the manuscript's text"));
  }
  for (int i = 0; i < 4; ++i) objects.push_back(Line(100, 400 + 20 * i, 105, std::to_string(2 * i), 7));
  for (int i = 0; i < 4; ++i) {
    objects.push_back(Line(72, 300 - 12 * i, 90, "row"));
    objects.push_back(Line(150, 300 - 12 * i, 160, std::to_string(i + 1)));
    objects.push_back(Line(200, 300 - 12 * i, 260, "value"));
  }
  const size_t before = objects.size();
  const TPDFLayoutBlocks numbers = TakeLineNumbers(objects);
  ASSERT_EQ(numbers.size(), 5u);
  EXPECT_EQ(objects.size(), before - 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(numbers[i].Text, std::to_string(i + 1));
    EXPECT_EQ(numbers[i].Kind, TLayoutBlockKind::lbkLineNumber);
    EXPECT_EQ(numbers[i].Alignment, TTextAlignment::taRight);
  }
}

// --- the pdfTeX manuscript ------------------------------------------------------------

std::string ManuscriptFile() { return (std::filesystem::path(PDFT_TEST_DATA_DIR) / "papers" / "manuscript.pdf").string(); }

const TPDFLayoutBlock* Find(const TPDFLayoutBlocks& ABlocks, const std::string& AStart) {
  for (const TPDFLayoutBlock& b : ABlocks)
    if (TrimBlanks(b.Text).rfind(AStart, 0) == 0) return &b;
  return nullptr;
}

TEST(RuleLayoutTest, ManuscriptBlocks) {
  TPdfPageFrame frame;
  frame.LoadFromFile(ManuscriptFile());
  frame.SetPageNumber(1);
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  const TPDFLayoutBlocks& blocks = analyzer.Blocks();
  struct TExpect {
    const char* Start;
    size_t Lines;
    TTextAlignment Alignment;
  };
  const TExpect expected[] = {
      {"Reading Translated Papers", 1, TTextAlignment::taCenter},
      {"Mira Okonkwo", 1, TTextAlignment::taCenter},
      {"Department of Information", 2, TTextAlignment::taCenter},  // the two affiliations, centred alike
      {"Received 12 March", 1, TTextAlignment::taRight},
      {"Researchers read many", 4, TTextAlignment::taLeft},
      {"\xE2\x80\xA2 Whether a layout", 2, TTextAlignment::taLeft},
      {"\xE2\x80\xA2 Whether readers", 2, TTextAlignment::taLeft},
      {"\xE2\x80\xA2 How much", 1, TTextAlignment::taLeft},
      {"1. Each participant", 2, TTextAlignment::taLeft},
      {"2. Each participant", 2, TTextAlignment::taLeft},
      {"3. Finally", 2, TTextAlignment::taLeft},
  };
  for (const TExpect& e : expected) {
    const TPDFLayoutBlock* b = Find(blocks, e.Start);
    ASSERT_NE(b, nullptr) << e.Start;
    EXPECT_EQ(b->Kind, TLayoutBlockKind::lbkText) << e.Start;
    EXPECT_EQ(LineCount(b->Text), e.Lines) << e.Start;
    EXPECT_EQ(b->Alignment, e.Alignment) << e.Start;
  }
  // The bulleted items hang their text 10.9 points right of the bullet.
  EXPECT_NEAR(Find(blocks, "\xE2\x80\xA2 Whether a layout")->Indent, 10.9, 0.5);
  EXPECT_DOUBLE_EQ(Find(blocks, "\xE2\x80\xA2 How much")->Indent, 0.0);
  // Two display formulas, each one block; the line numbers 1 ... 26, each a block in the
  // left margin, and no number glued to a line of text.
  int formulas = 0, numbers = 0;
  for (const TPDFLayoutBlock& b : blocks) {
    if (b.Kind == TLayoutBlockKind::lbkFormula) {
      ++formulas;
      EXPECT_EQ(b.Text.find("density"), std::string::npos);
    } else if (b.Kind == TLayoutBlockKind::lbkLineNumber) {
      EXPECT_EQ(TrimBlanks(b.Text), std::to_string(++numbers));
      EXPECT_LT(b.Bounds.Right, 72.0);
    } else {
      const std::string t = TrimBlanks(b.Text);
      EXPECT_FALSE(!t.empty() && t.back() >= '0' && t.back() <= '9' && t.find("2025") == std::string::npos &&
                   t != "1" && t.find("(") == std::string::npos)
          << "a number glued to: " << t;
    }
  }
  EXPECT_EQ(formulas, 2);
  EXPECT_EQ(numbers, 26);

  // The references: one block each.
  frame.SetPageNumber(2);
  analyzer.AnalyzePage();
  const size_t refLines[] = {2, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const TPDFLayoutBlock* b = Find(analyzer.Blocks(), "[" + std::to_string(i + 1) + "]");
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(LineCount(b->Text), refLines[i]) << b->Text;
    // The continuation lines start 17 points in, under the text after the label.
    EXPECT_NEAR(b->Indent, 17.0, 1.0) << b->Text;
  }
}

// A page set by pdfTeX with amsmath: display formulas whose operator names are set in the
// text face, big delimiters of cmex (no character of their own in the font), inline
// formulas with big delimiters in the paragraphs.
std::string DisplayOperatorsFile() {
  return (std::filesystem::path(PDFT_TEST_DATA_DIR) / "papers" / "display-operators.pdf").string();
}

TEST(RuleLayoutTest, DisplaysWithOperatorNamesAndBigDelimiters) {
  TPdfPageFrame frame;
  frame.LoadFromFile(DisplayOperatorsFile());
  frame.SetPageNumber(1);
  TPDFLayoutAnalyzer analyzer(frame);
  analyzer.AnalyzePage();
  const TPDFLayoutBlocks& blocks = analyzer.Blocks();
  // Each display line is one formula, its operator names and delimiters with it.
  for (const char* start : {"CRC0 (M(x), v(x)) = (v(x)", "= (vL(x) \xC2\xB7 xW ) + MulByXpowD (vH(x) + M(x)),",
                            "MulByXpowD (a(x)) = (a(x) \xC2\xB7 xD) mod P(x)."}) {
    const TPDFLayoutBlock* b = Find(blocks, start);
    ASSERT_NE(b, nullptr) << start;
    EXPECT_EQ(b->Kind, TLayoutBlockKind::lbkFormula) << start;
    EXPECT_EQ(LineCount(b->Text), 1u) << start;
  }
  // The paragraphs keep their lines whole, inline formulas and their delimiters inside.
  const TPDFLayoutBlock* first = Find(blocks, "The table is indexed");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind, TLayoutBlockKind::lbkText);
  EXPECT_EQ(LineCount(first->Text), 4u);
  EXPECT_NE(first->Text.find("< D, the value (vL(x) \xC2\xB7 xW ) mod P(x)"), std::string::npos) << first->Text;
  const TPDFLayoutBlock* last = Find(blocks, "The value of (vL(x) \xC2\xB7 xW ) may be computed");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(LineCount(last->Text), 3u);
  // No block is a lone delimiter or holds a character the font does not have.
  for (const TPDFLayoutBlock& b : blocks) {
    EXPECT_GT(Utf8CharCount(TrimBlanks(b.Text)), 1u) << b.Text;
    EXPECT_EQ(b.Text.find("\xEF\xBF\xBD"), std::string::npos) << b.Text;
  }
  // Every big delimiter lies inside the block of its line: the formula pictures take in
  // the outlines that reach past their lines' glyph bands.
  int delimiters = 0;
  for (int i = 0; i < frame.GetObjectCount(); ++i) {
    const TPdfPageObjectHandle o = frame.GetObjectHandle(i);
    if (!o || o->Type != TPageObjectType::potText || !o->InkBounds) continue;
    ++delimiters;
    const TPdfRect& d = o->Bounds;
    const bool inside = std::any_of(blocks.begin(), blocks.end(), [&](const TPDFLayoutBlock& B) {
      const double cy = (d.Top + d.Bottom) / 2;
      return d.Left >= B.Bounds.Left - 0.01 && d.Right <= B.Bounds.Right + 0.01 &&
             (B.Kind == TLayoutBlockKind::lbkFormula ? d.Top <= B.Bounds.Top + 0.01 && d.Bottom >= B.Bounds.Bottom - 0.01
                                                    : cy <= B.Bounds.Top && cy >= B.Bounds.Bottom);
    });
    EXPECT_TRUE(inside) << o->Text << " at " << d.Left << ", " << d.Bottom;
  }
  EXPECT_GE(delimiters, 16);

  // The page's text (what a selection copies) has the delimiters, on their lines.
  TPdfDocument document;
  document.LoadFromFile(DisplayOperatorsFile());
  TPdfPage& page = document.Pages(0);
  const std::string text = page.ReadText(0, page.CharCount());
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
  EXPECT_NE(text.find("MulByXpowD(a(x)) = (a(x) \xC2\xB7 xD) mod P(x)."), std::string::npos) << text;
}

TEST(RuleLayoutTest, LinesAreAlignedWithinTheirColumn) {
  // Two justified columns (57.6 ... 301 and 311 ... 554.4); in the left one a title broken
  // in two centred lines and a right-aligned date line, each row shared with a line of the
  // right column; a line that starts at the column's edge stays left-aligned.
  auto y = [](int ALine) { return 700.0 - 14.0 * ALine; };
  TPDFLayoutBlocks lines = {
      Line(84.3, y(0), 274.3, "Reading Translated Papers in", 12), Line(124.3, y(1), 234.3, "Their Own Layout", 12),
      Line(181, y(3), 301, "Received 12 March 2025"),
      Line(57.6, y(5), 301, "A paragraph of the left column that fills its"),
      Line(57.6, y(6), 301, "width as justified lines do, line after line,"),
      Line(57.6, y(7), 301, "until it ends here with a line that is full too."),
      Line(57.6, y(9), 180, "A short line at the edge"),
      Line(311, y(0), 554.4, "right column text one"), Line(311, y(1), 554.4, "right column text two"),
      Line(311, y(3), 554.4, "right column text three"),
  };
  std::vector<std::vector<size_t>> groups;
  TPDFLayoutBlocks blocks = TPDFLayoutAnalyzer::MergeLines(lines, &groups);
  SetAlignments(blocks, lines, groups);
  auto alignmentOf = [&](const char* AStart) {
    const TPDFLayoutBlock* b = Find(blocks, AStart);
    EXPECT_NE(b, nullptr) << AStart;
    return b ? b->Alignment : TTextAlignment::taLeft;
  };
  const TPDFLayoutBlock* title = Find(blocks, "Reading Translated");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(LineCount(title->Text), 2u);
  EXPECT_EQ(title->Alignment, TTextAlignment::taCenter);
  EXPECT_EQ(alignmentOf("Received 12 March"), TTextAlignment::taRight);
  EXPECT_EQ(alignmentOf("A paragraph of the left"), TTextAlignment::taLeft);
  EXPECT_EQ(alignmentOf("A short line at the edge"), TTextAlignment::taLeft);
  EXPECT_EQ(alignmentOf("right column text one"), TTextAlignment::taLeft);
}

// The written page, read back: each text object with its bounds.
struct TWritten {
  std::string Text;
  TPdfRect Bounds;
};

std::vector<TWritten> ReadWritten(TPdfPageFrame& ATarget, int& AImages, std::vector<TPdfRect>& AImageBounds) {
  const std::vector<uint8_t> bytes = ATarget.Document().SaveToBytes();
  auto doc = std::make_unique<TPdfDocument>();
  doc->LoadFromBytes(bytes);
  TPdfPageFrame frame;
  frame.OpenWithDocument(std::move(doc));
  frame.SetPageNumber(frame.PageCount());
  std::vector<TWritten> out;
  AImages = 0;
  for (int i = 0; i < frame.GetObjectCount(); ++i) {
    if (frame.GetObjectType(i) == TPageObjectType::potText) out.push_back({frame.GetObjectText(i), frame.GetObjectBounds(i)});
    if (frame.GetObjectType(i) == TPageObjectType::potImage) {
      ++AImages;
      AImageBounds.push_back(frame.GetObjectBounds(i));
    }
  }
  return out;
}

class RuleLayoutComposeTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFont = FindFallbackFontFile("ko");
    if (FFont.empty()) GTEST_SKIP() << "no Korean font installed";
    FTarget.Document().NewDocument();
    FTarget.DocumentChanged();
    FTarget.LoadFont(FFont);
    FSource.LoadFromFile(ManuscriptFile());
  }

  // A composer of page APage with the rule layout against the recording stand-in; the test
  // runs it.
  std::unique_ptr<TPageCreator> Creator(int APage) {
    auto creator = std::make_unique<TPageCreator>(FSource, FTarget);
    creator->SetPageNumber(APage);
    creator->SetLayoutMethod("RULE");
    creator->SetLanguagePair({"en", "ko"});
    creator->SetFontName(FFont);
    creator->SetEndpoints(FGoogle.Endpoints());
    return creator;
  }

  // The text objects written inside a block's rectangle (their centres), from the top down.
  std::vector<TWritten> WrittenIn(const TTextRect& ABlock, const std::vector<TWritten>& AWritten) {
    const TPdfRect p = FSource.DeviceToPage(RoundRect(ABlock.Left, ABlock.Top, ABlock.Right, ABlock.Bottom));
    const TPdfRect box{std::min(p.Left, p.Right), std::max(p.Top, p.Bottom), std::max(p.Left, p.Right),
                       std::min(p.Top, p.Bottom)};
    std::vector<TWritten> own;
    for (const TWritten& w : AWritten) {
      const double cx = (w.Bounds.Left + w.Bounds.Right) / 2, cy = (w.Bounds.Top + w.Bounds.Bottom) / 2;
      if (cx >= box.Left && cx <= box.Right && cy >= box.Bottom && cy <= box.Top) own.push_back(w);
    }
    std::sort(own.begin(), own.end(), [](const TWritten& A, const TWritten& B) { return A.Bounds.Top > B.Bounds.Top; });
    return own;
  }

  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(FSentLock);
    return FSent;
  }

  std::string FFont;
  TPdfPageFrame FSource;
  TPdfPageFrame FTarget;
  std::mutex FSentLock;
  std::vector<std::string> FSent;
  test::TFakeGoogle FGoogle{[this](const std::string& AText, const std::string&) {
    {
      std::lock_guard<std::mutex> lock(FSentLock);
      FSent.push_back(AText);
    }
    return AText;  // the translation is the source text: lines keep their widths
  }};
};

TEST_F(RuleLayoutComposeTest, ManuscriptPageKeepsAlignmentNumbersAndFormulas) {
  const std::unique_ptr<TPageCreator> creator = Creator(1);
  ASSERT_TRUE(creator->Execute()) << creator->Message();

  // The formulas were not sent: none of their pieces reached the service.
  const std::vector<std::string> sent = Sent();
  ASSERT_FALSE(sent.empty());
  for (const std::string& s : sent) {
    for (const char* piece : {"exp", "k=1", "\xCE\xB1k", "2\xCF\x80", "tp,d"}) EXPECT_EQ(s.find(piece), std::string::npos) << s;
    EXPECT_EQ(s.find("keeps2"), std::string::npos) << "a line number was sent with its line";
  }

  int images = 0;
  std::vector<TPdfRect> imageBounds;
  const std::vector<TWritten> written = ReadWritten(FTarget, images, imageBounds);
  // Both formulas are on the page as pictures of the source: the integral's picture
  // covers the formula's whole width.
  EXPECT_GE(images, 2);
  EXPECT_TRUE(std::any_of(imageBounds.begin(), imageBounds.end(), [](const TPdfRect& B) {
    return B.Left < 210 && B.Right > 405 && B.Bottom < 320 && B.Top > 350;
  }));

  // Each block's written lines: centred ones within 2 points of the block's centre,
  // right-aligned ones ending within 2 points of its right edge.
  int centred = 0, right = 0;
  for (const TTextRect& r : creator->PDFRects()) {
    if (r.Alignment == TTextAlignment::taLeft) continue;
    const TPdfRect p = FSource.DeviceToPage(RoundRect(r.Left, r.Top, r.Right, r.Bottom));
    const double centre = (p.Left + p.Right) / 2, edge = std::max(p.Left, p.Right);
    const std::vector<TWritten> lines = WrittenIn(r, written);
    for (const TWritten& w : lines) {
      if (r.Alignment == TTextAlignment::taCenter)
        EXPECT_NEAR((w.Bounds.Left + w.Bounds.Right) / 2, centre, 2.0) << w.Text;
      else
        EXPECT_NEAR(w.Bounds.Right, edge, 2.0) << w.Text;
    }
    EXPECT_GE(lines.size(), 1u) << r.Text;
    (r.Alignment == TTextAlignment::taCenter ? centred : right) += !lines.empty();
  }
  // Title, authors, the affiliations and the page number are centred; the date line is
  // right-aligned.
  EXPECT_GE(centred, 4);
  EXPECT_GE(right, 1);

  // The line numbers are written in the margin, each on its own, 1 ... 26.
  std::vector<std::string> margin;
  for (const TWritten& w : written)
    if (w.Bounds.Right < 75) margin.push_back(TrimBlanks(w.Text));
  ASSERT_EQ(margin.size(), 26u);
  std::sort(margin.begin(), margin.end(), [](const std::string& A, const std::string& B) { return std::stoi(A) < std::stoi(B); });
  for (int i = 0; i < 26; ++i) EXPECT_EQ(margin[i], std::to_string(i + 1));
}

TEST_F(RuleLayoutComposeTest, DisplaysAreCopiedAndInlineMathIsSentWithItsLine) {
  FSource.LoadFromFile(DisplayOperatorsFile());
  const std::unique_ptr<TPageCreator> creator = Creator(1);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const std::vector<std::string> sent = Sent();
  ASSERT_FALSE(sent.empty());
  bool inline1 = false, inline2 = false;
  for (const std::string& s : sent) {
    // Nothing of the displays is sent, and no character the fonts do not have.
    for (const char* piece : {"MulByXpowD (a(x))", "CRC0", "(vH(x) + M(x)),"}) EXPECT_EQ(s.find(piece), std::string::npos) << s;
    EXPECT_EQ(s.find("\xEF\xBF\xBD"), std::string::npos) << s;
    inline1 |= s.find("Since deg(vL(x)") != std::string::npos && s.find("< D, the value (vL(x)") != std::string::npos;
    inline2 |= s.find("The value of (vL(x)") != std::string::npos && s.find("may be computed") != std::string::npos;
  }
  EXPECT_TRUE(inline1) << ::testing::PrintToString(sent);
  EXPECT_TRUE(inline2);
  // The three displays are pictures of the source.
  int images = 0;
  std::vector<TPdfRect> imageBounds;
  ReadWritten(FTarget, images, imageBounds);
  EXPECT_GE(images, 3);
}

TEST_F(RuleLayoutComposeTest, ReferencesAreWrittenWithTheirHangingIndent) {
  const std::unique_ptr<TPageCreator> creator = Creator(2);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  int images = 0;
  std::vector<TPdfRect> imageBounds;
  const std::vector<TWritten> written = ReadWritten(FTarget, images, imageBounds);
  int references = 0;
  for (const TTextRect& r : creator->PDFRects()) {
    if (TrimBlanks(r.Text).rfind("[", 0) != 0) continue;
    ++references;
    const std::vector<TWritten> own = WrittenIn(r, written);
    ASSERT_GE(own.size(), 2u) << r.Text;
    EXPECT_EQ(TrimBlanks(own[0].Text).rfind("[", 0), 0u) << own[0].Text;
    for (size_t k = 1; k < own.size(); ++k) EXPECT_NEAR(own[k].Bounds.Left - own[0].Bounds.Left, 17.0, 1.5) << own[k].Text;
  }
  EXPECT_EQ(references, 3);
}

// The paragraph above equation (2) of the shaded-figures paper ends so close over it that
// the rectangle it is written in takes in the sum's upper limit and the integral sign
// (drawn from its top, hanging below). The formula's picture keeps them all the same.
TEST_F(RuleLayoutComposeTest, AFormulaKeepsTheGlyphsAParagraphsRectangleReachesOver) {
  FSource.LoadFromFile((std::filesystem::path(PDFT_TEST_DATA_DIR) / "papers" / "shaded-figures.pdf").string());
  const std::unique_ptr<TPageCreator> creator = Creator(1);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  // The paragraph's rectangle does reach over them.
  const TTextRect* paragraph = nullptr;
  for (const TTextRect& r : creator->PDFRects())
    if (r.Text.rfind("libero, pretium", 0) == 0) paragraph = &r;
  ASSERT_NE(paragraph, nullptr);
  const TPdfRect written = FSource.DeviceToPage(RoundRect(paragraph->Left, paragraph->Top, paragraph->Right, paragraph->Bottom));
  ASSERT_LT(std::min(written.Top, written.Bottom), 221.0);
  TPdfRegionRenderOptions picturesOnly;
  picturesOnly.NoText = true;
  auto dark = [](const TBitmap& ABitmap) {
    int n = 0;
    for (int y = 0; y < ABitmap.Height(); ++y)
      for (int x = 0; x < ABitmap.Width(); ++x) {
        const uint32_t p = ABitmap.Pixel(x, y);
        n += ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
      }
    return n;
  };
  // The "n" over the sum and the integral sign, in the source and on the new page.
  for (const TPdfRect& glyph : {TPdfRect{406.5, 222, 413, 215}, TPdfRect{442.5, 226, 449.5, 187}}) {
    const int source = dark(FSource.RenderPageRegion(glyph, 300, {}));
    ASSERT_GT(source, 40);
    EXPECT_GT(dark(FTarget.RenderPageRegion(glyph, 300, picturesOnly)), source / 2)
        << glyph.Left << " " << glyph.Bottom;
  }
}

}  // namespace
