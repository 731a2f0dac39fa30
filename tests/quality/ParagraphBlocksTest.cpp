// Whole paragraphs on the rule layout: on typeset papers every paragraph is one block (a
// block that merely continues the paragraph above it is a fault: the engine then gets half
// sentences), and no line of the page is read into two blocks (it would be written twice).
//
// Fixtures: a two-column conference paper set by pdfTeX in Linux Libertine (justified,
// hyphenated, font expansion, ligatures and kerning, coloured links, footnotes), kept
// under tests/data/papers with its source; the same kind of paper written by LibreOffice
// in Linux Libertine O with ligatures, when LibreOffice and the font are installed; and the
// pdfTeX manuals a Debian system carries, when present. Each page is analysed and composed
// in-process against a local stand-in for the Google web translation service.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/PdfFont.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/Translator.h"
#include "quality/QualityMeasure.h"
#include "quality/QualityPaper.h"
#include "quality/QualityProcess.h"
#include "support/LocalServer.h"

namespace fs = std::filesystem;
using namespace pdft;
using namespace pdft::quality;

namespace {

// Does the text end a sentence (or a heading or list entry that ends in a colon)?
bool EndsSentence(const std::string& AText) {
  size_t end = AText.size();
  while (end > 0 && static_cast<unsigned char>(AText[end - 1]) <= 0x20) --end;
  if (end == 0) return true;
  std::string tail = AText.substr(0, end);
  // Closing quotation marks and brackets after the stop.
  for (const char* close : {"\xE2\x80\x9D", "\xE2\x80\x99", ")", "\""})
    while (tail.size() > std::string(close).size() && tail.compare(tail.size() - std::string(close).size(), std::string::npos, close) == 0)
      tail.erase(tail.size() - std::string(close).size());
  const char c = tail.back();
  return c == '.' || c == '!' || c == '?' || c == ':' || c == ';';
}

std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p = AText.find("\r\n"); p != std::string::npos; p = AText.find("\r\n", start)) {
    out.push_back(AText.substr(start, p - start));
    start = p + 2;
  }
  out.push_back(AText.substr(start));
  return out;
}

struct TPageFigures {
  int Blocks = 0;
  int Continuations = 0;  // blocks that continue the paragraph of the block before
  int SplitParagraphs = 0;
  int Paragraphs = 0;
  int LinesTwice = 0;  // lines of the page read into more than one block
  int LinesLost = 0;   // lines their own block does not read
  std::vector<std::string> Examples;
};

// Is block B (first line BFirst) a continuation of block A (last line ALast)? The cut line
// starts where the next one does, is set in the same size, the next line follows at the
// paragraph's own pitch, the cut line fills the column as a justified line does, and it does
// not end a sentence.
bool IsContinuation(const TPDFLayoutBlock& ALast, const TPDFLayoutBlock& BFirst, const TPDFLayoutBlock& B) {
  const double size = ALast.FontSize;
  if (!(size > 1) || std::fabs(ALast.FontSize - BFirst.FontSize) > 0.02 * size) return false;
  if (std::fabs(ALast.Bounds.Left - BFirst.Bounds.Left) > 1.5) return false;
  const double pitch = (ALast.Bounds.Bottom + ALast.Bounds.Top) / 2 - (BFirst.Bounds.Bottom + BFirst.Bounds.Top) / 2;
  if (pitch < 1.0 * size || pitch > 1.6 * size) return false;
  const std::u32string last = DecodeUtf8(ALast.Text);
  const char32_t end = last.empty() ? U' ' : last.back();
  // A cut prose line ends in a word, a comma or a hyphen (not in a page number or code).
  if (!(end >= 0x80 || std::isalpha(static_cast<int>(end)) || end == U',' || end == U'-')) return false;
  if (ALast.Bounds.Right < B.Bounds.Right - 2 * size || ALast.Bounds.Right - ALast.Bounds.Left < 18 * size) return false;
  return !EndsSentence(ALast.Text);
}

TPageFigures MeasurePage(TPdfPageFrame& ASource, TPdfPageFrame& ATarget, int APage, const std::string& AFont,
                         const std::string& AEngineUrl) {
  TPageFigures f;
  ASource.SetPageNumber(APage);
  TPDFLayoutAnalyzer analyzer(ASource);
  analyzer.AnalyzePage();
  const TPDFLayoutBlocks& blocks = analyzer.Blocks();
  const TPDFLayoutBlocks& lines = analyzer.Lines();
  f.Blocks = static_cast<int>(blocks.size());
  std::vector<size_t> first(blocks.size() + 1, 0);
  for (size_t k = 0; k < blocks.size(); ++k) first[k + 1] = first[k] + SplitLines(blocks[k].Text).size();
  if (first.back() != lines.size()) {
    f.Examples.push_back("the blocks' lines do not add up to the analyzer's lines");
    return f;
  }
  bool inSplit = false;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const bool cont = k > 0 && IsContinuation(lines[first[k] - 1], lines[first[k]], blocks[k]);
    if (cont) {
      ++f.Continuations;
      if (!inSplit) ++f.SplitParagraphs;
      if (f.Examples.size() < 6)
        f.Examples.push_back("page " + std::to_string(APage) + ": \"" + lines[first[k] - 1].Text + "\" / \"" +
                             lines[first[k]].Text + "\"");
    } else {
      ++f.Paragraphs;
    }
    inSplit = cont;
  }

  // What the composer reads for each block on the rule path.
  TPageCreator creator(ASource, ATarget);
  creator.SetPageNumber(APage);
  creator.SetLayoutMethod("RULE");
  creator.SetLanguagePair({"en", "ko"});
  creator.SetFontName(AFont);
  TEngineEndpoints endpoints;
  endpoints.Google = AEngineUrl;
  creator.SetEndpoints(endpoints);
  if (!creator.Execute()) {
    f.Examples.push_back("page " + std::to_string(APage) + " failed: " + creator.Message());
    f.LinesTwice = -1;
    return f;
  }
  // The composer answers the blocks without words (numbers) first, then the others, each
  // group in block order; display formulas are copied, not read.
  std::vector<size_t> order;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < blocks.size(); ++k)
      if (blocks[k].Kind != TLayoutBlockKind::lbkFormula && IsValidText(blocks[k].Text) == (pass == 1))
        order.push_back(k);
  const TArrayPdfRect& rects = creator.PDFRects();
  if (rects.size() != order.size()) {
    f.Examples.push_back("page " + std::to_string(APage) + ": " + std::to_string(rects.size()) + " blocks read for " +
                         std::to_string(order.size()) + " found");
    f.LinesTwice = -1;
    return f;
  }
  // A line is read twice when a block reads it although it is not one of the block's own
  // lines (and the block's own text does not say the same).
  std::vector<std::string> lineLetters;
  for (const TPDFLayoutBlock& line : lines) lineLetters.push_back(Letters(line.Text));
  std::vector<bool> counted(lines.size(), false);
  for (size_t j = 0; j < rects.size(); ++j) {
    const size_t k = order[j];
    const std::string read = Letters(rects[j].Text);
    const std::string own = Letters(blocks[k].Text);
    for (size_t l = first[k]; l < first[k + 1]; ++l) {
      // Hyphens at line ends may be dropped and words rejoined: the letters stay.
      if (!lineLetters[l].empty() && read.find(lineLetters[l]) == std::string::npos) {
        ++f.LinesLost;
        if (f.Examples.size() < 12)
          f.Examples.push_back("page " + std::to_string(APage) + " not read: \"" + lines[l].Text + "\"");
      }
    }
    for (size_t l = 0; l < lines.size(); ++l) {
      if ((l >= first[k] && l < first[k + 1]) || counted[l]) continue;
      const std::string& letters = lineLetters[l];
      if (letters.size() < 12) continue;  // short lines recur by chance (numbers, words)
      if (read.find(letters) == std::string::npos || own.find(letters) != std::string::npos) continue;
      counted[l] = true;
      ++f.LinesTwice;
      if (f.Examples.size() < 12)
        f.Examples.push_back("page " + std::to_string(APage) + " read twice: \"" + lines[l].Text + "\"");
    }
  }
  return f;
}

class ParagraphBlocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFont = FindFallbackFontFile("ko");
    if (FFont.empty()) GTEST_SKIP() << "no Korean font installed";
    FTarget.Document().NewDocument();
    FTarget.DocumentChanged();
    FTarget.LoadFont(FFont);
  }

  // Measures every page of the file; prints one line per page and the totals.
  TPageFigures MeasureFile(const fs::path& AFile) {
    TPdfPageFrame source;
    source.LoadFromFile(AFile.string());
    TPageFigures all;
    std::cout << AFile.filename().string() << "\n";
    for (int n = 1; n <= source.PageCount(); ++n) {
      const TPageFigures f = MeasurePage(source, FTarget, n, FFont, FGoogle.BaseUrl());
      std::cout << "  page " << n << ": " << f.Blocks << " blocks, " << f.Continuations << " continuations, "
                << f.LinesTwice << " lines read twice, " << f.LinesLost << " not read\n";
      all.Blocks += f.Blocks;
      all.Continuations += f.Continuations;
      all.SplitParagraphs += f.SplitParagraphs;
      all.Paragraphs += f.Paragraphs;
      all.LinesTwice += f.LinesTwice < 0 ? 1000 : f.LinesTwice;
      all.LinesLost += f.LinesLost;
      all.Examples.insert(all.Examples.end(), f.Examples.begin(), f.Examples.end());
    }
    const double whole = all.Paragraphs > 0 ? 100.0 * (all.Paragraphs - all.SplitParagraphs) / all.Paragraphs : 100;
    std::cout << "  total: " << all.Blocks << " blocks on " << source.PageCount() << " pages, " << all.Paragraphs
              << " paragraphs, " << std::fixed << std::setprecision(1) << whole << " % as one block, "
              << all.LinesTwice << " lines read twice, " << all.LinesLost << " not read\n";
    for (const std::string& e : all.Examples) std::cout << "    " << e << "\n";
    return all;
  }

  static double WholeShare(const TPageFigures& AF) {
    return AF.Paragraphs > 0 ? static_cast<double>(AF.Paragraphs - AF.SplitParagraphs) / AF.Paragraphs : 1;
  }

  std::string FFont;
  TPdfPageFrame FTarget;
  test::TFakeGoogle FGoogle{[](const std::string& AText, const std::string&) { return AText; }};
};

TEST_F(ParagraphBlocksTest, PdfTeXConferencePaperKeepsParagraphsWhole) {
  const TPageFigures f = MeasureFile(fs::path(PDFT_TEST_DATA_DIR) / "papers" / "conference.pdf");
  EXPECT_GE(f.Paragraphs, 40);
  EXPECT_GE(WholeShare(f), 0.95);
  EXPECT_EQ(f.LinesTwice, 0);
  EXPECT_EQ(f.LinesLost, 0);
}

TEST_F(ParagraphBlocksTest, SystemPdfTeXManualsKeepParagraphsWhole) {
  // PDFT_PARAGRAPH_FILES: more files to measure, separated by colons.
  std::vector<std::string> files = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};
  if (const char* more = std::getenv("PDFT_PARAGRAPH_FILES")) {
    std::stringstream list(more);
    for (std::string f; std::getline(list, f, ':');)
      if (!f.empty()) files.push_back(f);
  }
  int measured = 0;
  for (const std::string& file : files) {
    if (!fs::exists(file)) continue;
    ++measured;
    const TPageFigures f = MeasureFile(file);
    EXPECT_GE(WholeShare(f), 0.95) << file;
    EXPECT_EQ(f.LinesTwice, 0) << file;
    EXPECT_EQ(f.LinesLost, 0) << file;
  }
  if (measured == 0) GTEST_SKIP() << "no pdfTeX manual installed";
}

TEST_F(ParagraphBlocksTest, LibreOfficeLibertinePaperKeepsParagraphsWhole) {
  if (FindProgram("soffice").empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  if (!fs::exists("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf"))
    GTEST_SKIP() << "Linux Libertine O (fonts-linuxlibertine) is not installed";
  const fs::path dir = fs::temp_directory_path() / ("pdft_paragraphs_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  TPaperOptions options;
  options.SerifFont = "Linux Libertine O";
  options.SansFont = "Linux Biolinum O";
  {
    std::ofstream out(dir / "libertine.fodt", std::ios::binary);
    out << MakePaperFodt(options);
  }
  const TProcessResult conv =
      RunProcess({FindProgram("soffice"), "-env:UserInstallation=file://" + (dir / "lo_profile").string(), "--headless",
                  "--norestore", "--convert-to", "pdf", "--outdir", dir.string(), (dir / "libertine.fodt").string()},
                 dir, std::chrono::seconds(120), {{"HOME", (dir / "home").string()}});
  const fs::path pdf = dir / "libertine.pdf";
  if (conv.TimedOut || !fs::exists(pdf)) {
    fs::remove_all(dir);
    FAIL() << "LibreOffice could not convert the paper: " << conv.Err;
  }
  const TPageFigures f = MeasureFile(pdf);
  fs::remove_all(dir);
  EXPECT_GE(f.Paragraphs, 30);
  EXPECT_GE(WholeShare(f), 0.95);
  EXPECT_EQ(f.LinesTwice, 0);
  EXPECT_EQ(f.LinesLost, 0);
}

}  // namespace
