// The rules by which recognised lines become text: IsSentence, GetLineText, BestFontSize
// and the paragraph size, on hand-made layout nodes.

#include <gtest/gtest.h>

#include "core/ocr/OcrText.h"

namespace pdft {
namespace {

TOcrFontAttributes NoFont() { return {}; }

// A line with words (text, left, right) on top..bottom.
std::unique_ptr<TTesseractTextLine> Line(std::vector<std::tuple<std::string, int, int>> AWords, int ATop, int ABottom,
                                         TTesseractParagraph* AOwner = nullptr) {
  const int left = AWords.empty() ? 0 : std::get<1>(AWords.front());
  const int right = AWords.empty() ? 0 : std::get<2>(AWords.back());
  auto line = std::make_unique<TTesseractTextLine>(AOwner, TOcrRect{left, ATop, right, ABottom}, TBaseLine{});
  for (auto& [t, l, r] : AWords)
    line->AddWord(std::make_unique<TTesseractWord>(line.get(), TOcrRect{l, ATop, r, ABottom}, t, 90.f, "eng", NoFont(),
                                                   "", true, false));
  return line;
}

TEST(OcrText, IsSentenceComparesTheGapsWithTheAverageCharacterWidth) {
  // 10 bytes on 200 pixels: CharW 20; a gap of 100 over 2 words gives 2.5.
  EXPECT_FALSE(IsSentence(*Line({{"Hello", 0, 50}, {"world", 150, 200}}, 0, 20)));
  // A gap of 40: 40 / (2 x 20) = 1, still a sentence.
  EXPECT_TRUE(IsSentence(*Line({{"Hello", 0, 80}, {"world", 120, 200}}, 0, 20)));
  EXPECT_TRUE(IsSentence(*Line({{"Hello", 0, 95}, {"world", 105, 200}}, 0, 20)));
  EXPECT_TRUE(IsSentence(*Line({{"alone", 0, 60}}, 0, 20)));
  EXPECT_FALSE(IsSentence(*Line({}, 0, 20)));
}

TEST(OcrText, LineTextBeginsWithABlank) {
  EXPECT_EQ(GetLineText(*Line({{"Hello", 0, 50}, {"world", 60, 110}}, 0, 20)), " Hello world");
  EXPECT_EQ(GetLineText(*Line({}, 0, 20)), "");
}

TEST(OcrText, BestFontSizeIsTheLargestSizeAtWhichEveryWordFitsCappedAt20) {
  // Each character is half the size wide.
  const TOcrMeasure half = [](const std::string& S, double ASize) { return S.size() * ASize * 0.5; };
  // Narrow measures at the line height 30: capped at 20.
  const TOcrMeasure tiny = [](const std::string&, double) { return 1.0; };
  EXPECT_EQ(BestFontSize(*Line({{"ab", 0, 100}}, 0, 30), tiny), 20);
  // "abcd" in 40 pixels: 4 x 0.5 x size <= 40 from size 20 down; the line is 16 high.
  EXPECT_EQ(BestFontSize(*Line({{"abcd", 0, 40}}, 0, 16), half), 16);
  EXPECT_EQ(BestFontSize(*Line({{"abcd", 0, 30}, {"ab", 40, 100}}, 0, 24), half), 15);
  // Nothing fits: down to 1.
  EXPECT_EQ(BestFontSize(*Line({{"abcd", 0, 1}}, 0, 24), half), 1);
}

TEST(OcrText, ParagraphSizeFromTheLinePitch) {
  const TOcrMeasure tiny = [](const std::string&, double) { return 1.0; };
  auto para = [](int ALines, int AHeight) {
    auto p = std::make_unique<TTesseractParagraph>(nullptr, TOcrRect{0, 0, 300, AHeight}, JUSTIFICATION_LEFT, false,
                                                   false, 0);
    for (int i = 0; i < ALines; ++i) p->AddTextLine(Line({{"word", 0, 100}}, i * 20, i * 20 + 18, p.get()));
    return p;
  };
  // Three lines in 60 pixels: 60 x 0.54 / 3.
  EXPECT_FLOAT_EQ(ParagraphFontSize(*para(3, 60), tiny), 10.8f);
  EXPECT_FLOAT_EQ(ParagraphFontSize(*para(1, 18), tiny), 18.f);
  EXPECT_FLOAT_EQ(ParagraphFontSize(*para(0, 60), tiny), 0.f);
  EXPECT_EQ(ParagraphText(*para(2, 40)), "word word");
}

}  // namespace
}  // namespace pdft
