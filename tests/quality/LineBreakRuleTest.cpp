// Line breaking of written translations: closing punctuation never starts a line.
// Widths here are one unit per character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipeline/PageCreator.h"

namespace {

double Units(const std::string& AText) {
  double n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) n += 1;
  return n;
}

std::string Joined(const std::vector<std::string>& ALines) {
  std::string s;
  for (const std::string& l : ALines) s += "[" + l + "]";
  return s;
}

std::string Concatenated(const std::vector<std::string>& ALines) {
  std::string s;
  for (const std::string& l : ALines) s += l;
  return s;
}

struct TCase {
  std::vector<std::string> Lines;  // as the wrapper made them (blanks kept at line ends)
  double Width;
  const char* Expected;
};

TEST(LineBreakRule, ClosingMarksStayWithTheTextTheyClose) {
  const TCase cases[] = {
      // The mark fits after the line before.
      {{"가나다라", ", 마바사"}, 5, "[가나다라,][ 마바사]"},
      // It does not: the last character of the line before comes down with it.
      {{"가나다라마", ", 바사"}, 5, "[가나다라][마, 바사]"},
      // Lines as the measuring splitter makes them: blanks at the start of the next line,
      // words broken anywhere.
      {{"가나다 라마바", ". 사아자"}, 7, "[가나다 라마][바. 사아자]"},
      {{"def, gh", ". jkl"}, 7, "[def, ][gh. jkl]"},
      // A line of nothing but a full stop.
      {{"가나다라마", "."}, 5, "[가나다라][마.]"},
      {{"가나다", "."}, 5, "[가나다.]"},
      // Several marks move together; CJK marks count too.
      {{"가나다라마", ")." , "바"}, 5, "[가나다라][마).][바]"},
      {{"가나다라마", "\xE3\x80\x82\xEB\xB0\x94"}, 5, "[가나다라][마\xE3\x80\x82\xEB\xB0\x94]"},
      // An ASCII word comes down whole; the grown line passes its tail on.
      {{"abc defgh", ". next word"}, 9, "[abc ][defgh. ][next word]"},
      {{"aa bb", ". cc dd ", "ee"}, 5, "[aa ][bb. ][cc dd ][ee]"},
      {{"가나다라마", ",바사아자차", "카타"}, 5, "[가나다라][마,바사아][자차카타]"},
      // Nothing to do, or nothing that can be done.
      {{"가나다", "라마바"}, 5, "[가나다][라마바]"},
      {{"가", ","}, 1, "[가][,]"},
      {{"abc defgh ", ", x"}, 9, "[abc defgh ][, x]"},  // a mark after a blank stays
      {{"abc defgh", " , x"}, 9, "[abc defgh][ , x]"},
      {{"", ". x"}, 5, "[][. x]"},
      {{"가나"}, 5, "[가나]"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> lines = c.Lines;
    const std::string before = Concatenated(lines);
    pdft::KeepClosingMarksOffLineStarts(lines, Units, c.Width);
    EXPECT_EQ(Joined(lines), c.Expected) << Joined(c.Lines);
    std::string after = Concatenated(lines);
    EXPECT_EQ(after, before) << "the text itself is unchanged: " << Joined(c.Lines);
  }
}

TEST(LineBreakRule, NoLineGrowsPastTheWidth) {
  std::vector<std::string> lines = {"가나다라마", ",바사아자차", ".카타파하", "."};
  pdft::KeepClosingMarksOffLineStarts(lines, Units, 5);
  for (const std::string& l : lines) {
    EXPECT_LE(Units(l), 5) << Joined(lines);
    if (!l.empty()) EXPECT_NE(l[0], ',') << Joined(lines);
    if (!l.empty()) EXPECT_NE(l[0], '.') << Joined(lines);
  }
}

}  // namespace
