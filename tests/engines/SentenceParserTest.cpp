// Sentence splitting of the Google engine and the text tab.
#include <gtest/gtest.h>

#include "core/engines/SentenceParser.h"

using pdft::TSentenceParser;
using Lines = std::vector<std::string>;

static Lines ParseLines(const std::string& AText, int AMaxLen = 255) {
  TSentenceParser P(AText);
  P.SetMaxLen(AMaxLen);
  P.Parse();
  return P.Lines();
}

TEST(SentenceParser, DefaultMaxLenIs255) { EXPECT_EQ(TSentenceParser("x").MaxLen(), 255); }

TEST(SentenceParser, SplitsAtTerminatorsTable) {
  struct TCase {
    std::string Text;
    Lines Expected;
  };
  const TCase Cases[] = {
      {"Hello world. It costs 3.5 dollars! Really?", {"Hello world.", "It costs 3.5 dollars!", "Really?", ""}},
      {"See e.g. this", {"See e.g.", "this"}},
      {"No terminator", {"No terminator"}},
      {"", {""}},
      {"He said \"Stop. Now!\" and left.", {"He said \"Stop. Now!\" and left.", ""}},
      {"Open \"quote. never closed! ok?", {"Open \"quote. never closed! ok?"}},
      {"Values (a. b! c?) stay. Next", {"Values (a. b! c?) stay.", "Next"}},
      {"Unclosed (paren. rest! here", {"Unclosed (paren. rest! here"}},
      {"Line one.\r\nLine two.", {"Line one.", "Line two.", ""}},
      {"한국어 문장입니다. 다음!", {"한국어 문장입니다.", "다음!", ""}},
      {"Wow!! Ok", {"Wow!", "!", "Ok"}},
      // A note mark after the stop belongs to the sentence it closes.
      {"in the target language.\u00B9 We measured", {"in the target language.\u00B9", "We measured"}},
      {"sizes\u00B2. Then runs.\u2074\u00B2 The", {"sizes\u00B2.", "Then runs.\u2074\u00B2", "The"}},
      {"Really?\u00B3 Yes", {"Really?\u00B3", "Yes"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(ParseLines(C.Text), C.Expected) << C.Text;
}

TEST(SentenceParser, GetAsTextEndsEverySentenceWithCrLf) {
  TSentenceParser P("One. Two");
  P.Parse();
  EXPECT_EQ(P.GetAsText(), "One.\r\nTwo\r\n");
}

// A sentence longer than MaxLen is cut at the first blank at byte MaxLen+1 or later.
TEST(SentenceParser, LongSentenceIsCutAtFirstBlankPastMaxLen) {
  for (int MaxLen : {255, 128}) {
    std::string Text;
    // words of 9 letters plus a blank: blanks at 1-based positions 10, 20, 30, ...
    while (Text.size() < 300) Text += "abcdefghi ";
    Lines Got = ParseLines(Text, MaxLen);
    ASSERT_GE(Got.size(), 2u) << MaxLen;
    size_t FirstBlankPast = ((MaxLen + 1 + 9) / 10) * 10;  // first multiple of 10 >= MaxLen+1
    EXPECT_EQ(Got[0].size(), FirstBlankPast - 1) << MaxLen;  // the ending blank is trimmed
    std::string Joined;
    for (auto& L : Got) Joined += L;
    std::string NoBlanks;
    for (char C : Text)
      if (C != ' ') NoBlanks += C;
    std::string JoinedNoBlanks;
    for (char C : Joined)
      if (C != ' ') JoinedNoBlanks += C;
    EXPECT_EQ(JoinedNoBlanks, NoBlanks);
  }
}

TEST(SentenceParser, ParseTwiceGivesSameLines) {
  TSentenceParser P("A. B.");
  P.Parse();
  P.Parse();
  EXPECT_EQ(P.Lines(), (Lines{"A.", "B.", ""}));
}
