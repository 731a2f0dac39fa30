// The hand-written readers on arbitrary bytes: no crash, no hang, output only from input.
#include <gtest/gtest.h>

#include <random>

#include "core/engines/GoogleEngine.h"
#include "core/engines/SentenceParser.h"

namespace {

std::string RandomText(std::mt19937& AGen, size_t AMaxLen) {
  // Biased towards the bytes the readers react to.
  static const std::string Special = "[]\",\\u.!?( )\r\n0aZ\xED\xA0";
  std::uniform_int_distribution<size_t> Len(0, AMaxLen);
  std::uniform_int_distribution<int> Kind(0, 3), Byte(0, 255);
  std::uniform_int_distribution<size_t> Pick(0, Special.size() - 1);
  std::string S(Len(AGen), ' ');
  for (char& C : S) C = Kind(AGen) == 0 ? static_cast<char>(Byte(AGen)) : Special[Pick(AGen)];
  return S;
}

}  // namespace

TEST(Robustness, GoogleReplyReaderOnArbitraryBytes) {
  std::mt19937 Gen(12345);
  for (int I = 0; I < 20000; ++I) {
    std::string Reply = RandomText(Gen, 200);
    std::string Out = pdft::ParseGoogleReply(Reply);
    // Every \u escape yields at most 4 bytes for 6 input bytes; plain bytes one for one.
    EXPECT_LE(Out.size(), Reply.size()) << I;
  }
}

TEST(Robustness, SentenceParserKeepsEveryNonBlankByte) {
  std::mt19937 Gen(777);
  for (int I = 0; I < 20000; ++I) {
    std::string Text = RandomText(Gen, 300);
    pdft::TSentenceParser P(Text);
    P.SetMaxLen(static_cast<int>(Gen() % 40));
    P.Parse();
    std::string Kept, Joined;
    for (unsigned char C : Text)
      if (C > 0x20) Kept += static_cast<char>(C);
    for (const auto& L : P.Lines())
      for (unsigned char C : L)
        if (C > 0x20) Joined += static_cast<char>(C);
    ASSERT_EQ(Joined, Kept) << I;
  }
}
