// The texts of many regions at once: each character goes to the first region whose
// rectangles hold the centre of its box, however many regions a page has and wherever
// they lie (many, overlapping, scattered, empty, unbounded).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "support/PdfObjects.h"

using namespace pdft;

namespace {

// A 600 x 800 page of 40 lines of 8 words each, word (row, col) at x = 20 + 70 col,
// baseline y = 780 - 19 row.
std::vector<uint8_t> WordGridPage() {
  std::string content = "BT /F1 10 Tf\n";
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 8; ++col)
      content += "1 0 0 1 " + std::to_string(20 + 70 * col) + " " + std::to_string(780 - 19 * row) + " Tm (w" +
                 std::to_string(row) + "x" + std::to_string(col) + ") Tj\n";
  content += "ET";
  const std::string pdf = test::JoinPdfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

// The rectangle around word (row, col), page points (Top > Bottom).
TPdfRect Word(int ARow, int ACol) {
  const double x = 20 + 70 * ACol, y = 780 - 19 * ARow;
  return TPdfRect{x - 1, y + 8, x + 31, y - 3};
}

TEST(RegionTextsTest, EachCharacterGoesToTheFirstRegionHoldingIt) {
  TPdfDocument doc;
  doc.LoadFromBytes(WordGridPage());
  TPdfPage& page = doc.Pages(0);
  std::mt19937 rng(5);
  // Regions of one to four scattered words each, no word in two regions: each reads its
  // words in reading order (one line each).
  for (int round = 0; round < 4; ++round) {
    std::vector<std::pair<int, int>> words;
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 8; ++col) words.emplace_back(row, col);
    std::shuffle(words.begin(), words.end(), rng);
    std::vector<TPdfRectArray> regions;
    std::vector<std::string> expected;
    for (size_t i = 0; i < words.size();) {
      const size_t n = 1 + rng() % 4;
      TPdfRectArray region;
      std::vector<std::pair<int, int>> held;
      for (size_t k = 0; k < n && i < words.size(); ++k, ++i) {
        region.push_back(Word(words[i].first, words[i].second));
        held.push_back(words[i]);
      }
      std::sort(held.begin(), held.end());
      std::string text;
      for (const auto& [row, col] : held)
        text += (text.empty() ? "w" : "\r\nw") + std::to_string(row) + "x" + std::to_string(col);
      regions.push_back(region);
      expected.push_back(text);
      if (rng() % 7 == 0) {
        regions.push_back({});  // an empty region holds nothing
        expected.emplace_back();
      }
    }
    EXPECT_EQ(page.GetTextOfRegions(regions), expected);
  }
  // Overlapping regions: the first takes what they share, whichever of them is larger.
  const TPdfRectArray row0 = {Word(0, 0), Word(0, 1), Word(0, 2)};
  const TPdfRectArray whole = {TPdfRect{0, 800, 600, 0}};
  const TPdfRectArray unbounded = {TPdfRect{-std::numeric_limits<double>::infinity(), 800, 600, 0}};
  const std::string row0Alone = page.GetTextOfRegions({row0})[0];
  for (const char* word : {"w0x0", "w0x1", "w0x2"}) EXPECT_NE(row0Alone.find(word), std::string::npos);
  std::vector<std::string> texts = page.GetTextOfRegions({row0, whole, row0});
  EXPECT_EQ(texts[0], row0Alone);
  EXPECT_EQ(texts[1].find("w0x1"), std::string::npos);
  EXPECT_NE(texts[1].find("w39x7"), std::string::npos);
  EXPECT_EQ(texts[2], "");
  texts = page.GetTextOfRegions({whole, row0});
  EXPECT_EQ(texts[1], "");
  // A region without finite bounds still holds what its rectangle holds, in its place.
  texts = page.GetTextOfRegions({row0, unbounded, whole});
  EXPECT_EQ(texts[0], row0Alone);
  EXPECT_NE(texts[1].find("w39x7"), std::string::npos);
  EXPECT_EQ(texts[2], "");
}

}  // namespace
