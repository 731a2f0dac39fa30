/*
 * Pins down the text helpers that trim, classify and split page text, read PDF dates and strip
 * tags. Most tests run a table of inputs through one helper and print the input when a row fails.
 * Sizes and limits are in characters, not bytes, which the Korean rows check. The splitting tests
 * build on each other: bullets, numbered items and dot-leader lines are first recognised as lists,
 * then cut by character count or by measured width. Inputs of a million characters guard against
 * helpers whose time grows much faster than the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipeline/TextUtils.h"

using namespace pdft;

namespace {

// Kept as a separate string because a hex escape takes in each hex digit after it: "\xA2" written
// directly before "aaaa" or "cde" in one literal would swallow those letters.
const std::string B = "\xE2\x80\xA2";  // bullet

// An input and its expected output, also used for the tag removal cases.
struct TTrimCase {
  std::string In, Out;
};

// "\r\n" counts as one break, while a lone "\r" or "\n" is a break too. Blanks, tabs and breaks at
// both ends are dropped, so a text of breaks alone becomes empty.
TEST(TextUtils, TrimTextJoinsLinesWithOneBlank) {
  const std::vector<TTrimCase> cases = {
      {"  first line\r\nsecond line  ", "first line second line"},
      {"a\rb", "a b"},
      {"a\nb", "a b"},
      {"a\r\n\r\nb", "a  b"},    // each break its own blank; inner blanks not collapsed
      {"a  \r\n  b", "a     b"},  // inner blanks are kept
      {"\r\n\t x \t\r\n", "x"},
      {"", ""},
      {"\r\n", ""},
      {"한국어\n텍스트", "한국어 텍스트"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimText(c.In), c.Out) << c.In;
}

TEST(TextUtils, TrimTextOfManyLinesJoinsThemAll) {
  std::string text, expected;
  // The three kinds of break take turns. Letters always follow the lone "\r", so it never merges
  // with a "\n" into one break.
  for (int i = 0; i < 300000; ++i) {
    text += (i % 3 == 0 ? "ab\r\n" : i % 3 == 1 ? "cd\r" : "ef\n");
    expected += (i % 3 == 0 ? "ab " : i % 3 == 1 ? "cd " : "ef ");
  }
  // The last line ends in a break, which is trimmed instead of becoming a blank.
  expected.pop_back();
  EXPECT_EQ(TrimText(text), expected);
  EXPECT_EQ(TrimText("a" + std::string(1000000, '\n') + "b"), "a" + std::string(1000000, ' ') + "b");
}

// Only the very first or last character counts, so a blank before or after the digit gives false.
// The Arabic-Indic digit does not count as a number.
TEST(TextUtils, NumberTests) {
  struct TCase {
    std::string S;
    bool Starts, Ends;
  };
  const std::vector<TCase> cases = {
      {"", false, false},      {"1.2 Scope", true, false}, {"Intro ..... 12", false, true},
      {" 1 x", false, false},  {"12", true, true},         {"x 3 ", false, false},
      {"abc", false, false},   {"٣ arabic", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithNumber(c.S), c.Starts) << c.S;
    EXPECT_EQ(EndsWithNumber(c.S), c.Ends) << c.S;
  }
}

// One "\n" after the last digit is allowed, as with "$" in many regular expressions, but "\r\n",
// "\r" or a second "\n" is not. The row of a million digits before an "x" would take quadratic
// time if the match were tried again from each digit.
TEST(TextUtils, EndsWithNumberAsTheEndAnchoredPattern) {
  const struct {
    std::string S;
    bool Ends;
  } cases[] = {{"12\n", true},  {"1\n", true},    {"12\n\n", false}, {"12\r\n", false}, {"12\r", false},
               {"\n", false},   {"a1", true},     {"1a", false},     {"1", true},       {"", false},
               {std::string(1000000, '7') + "x", false}, {std::string(1000000, '7'), true}};
  // Only the first 20 characters are printed, so a failing long row does not flood the log.
  for (const auto& c : cases) EXPECT_EQ(EndsWithNumber(c.S), c.Ends) << c.S.substr(0, 20);
  // A table-of-contents test over a line of a million digits that does not end in one.
  EXPECT_FALSE(IsTocText("a 1\n" + std::string(1000000, '7') + "x\nb 2\nc 3"));
}

// The first line decides what is counted: lines starting with a number if it starts with one,
// otherwise lines ending with one. "1 Intro 3" does both and the start wins. Three counted lines
// are too few, four are enough, and a trailing break changes nothing.
TEST(TextUtils, IsTocText) {
  struct TCase {
    std::string Text;
    bool Toc;
  };
  const std::vector<TCase> cases = {
      {"", false},
      {"Introduction 1", false},
      {"Intro 1\r\nScope 2\r\nTerms 3\r\nNotes 4", true},
      {"Intro 1\nScope 2\nTerms 3", false},
      {"Intro 1\rScope 2\rplain\rTerms 3\rNotes 4", true},        // counted lines need not be adjacent
      {"1 Intro 3\r\nScope 4\r\nTerms 5\r\nNotes 6", false},       // first starts with a number: count those
      {"1 Intro 3\r\n2 Scope\r\n3 Terms\r\n4 Notes", true},
      {"Title\r\nIntro 1\r\nScope 2\r\nTerms 3\r\nNotes 4", false},  // first line is neither
      {"Intro 1\r\nScope 2\r\nTerms 3\r\nNotes 4\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTocText(c.Text), c.Toc) << c.Text;
}

// The limit is the code point, U+0100 included, and not the byte length: "é" takes two bytes in
// UTF-8 and still counts.
TEST(TextUtils, IsSingleByteText) {
  struct TCase {
    std::string Text;
    bool Single;
  };
  const std::vector<TCase> cases = {
      {"", true},
      {"Plain ASCII, 123!", true},
      {"Café déjà vu ÿ", true},
      {"\xC4\x80", true},   // U+0100 still counts
      {"\xC4\x81", false},  // U+0101
      {"Hello 한", false},
      {"alpha α", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSingleByteText(c.Text), c.Single) << c.Text;
}

// The list is replaced, not extended, so "stale" must vanish. Empty pieces are dropped, both
// between doubled delimiters and at the end, but blanks around a piece stay.
TEST(TextUtils, SplitTextByDelimiter) {
  TStringArray list{"stale"};
  SplitTextByDelimiter("a--b----c--", "--", list);
  EXPECT_EQ(list, (TStringArray{"a", "b", "c"}));
  SplitTextByDelimiter(" x , y ", ",", list);
  EXPECT_EQ(list, (TStringArray{" x ", " y "}));
  SplitTextByDelimiter("", ",", list);
  EXPECT_TRUE(list.empty());
}

// A list needs at least two items, must begin at the start of the text and must count up by one,
// though not necessarily from 1. A number that does not continue the count stays inside its item,
// as in "Page 5 of the text".
TEST(TextUtils, OrderTextParser) {
  struct TCase {
    std::string Text;
    bool Parsed;
    TStringArray Items;
  };
  const std::vector<TCase> cases = {
      {"1. Scope 2. Terms 3. Notes", true, {"1. Scope", "2. Terms", "3. Notes"}},
      {"2. x 3. y", true, {"2. x", "3. y"}},
      {"1. x", false, {}},
      {"1. x 1. y", false, {}},
      {"1. A 3. B", false, {}},
      {"x 1. a 2. b", false, {}},
      {"1. Page 5 of the text 2. Next", true, {"1. Page 5 of the text", "2. Next"}},
      {"9. nine 10. ten 11. eleven", true, {"9. nine", "10. ten", "11. eleven"}},
      {"1.1 Intro 1.2 Scope", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    TOrderTextParser parser(c.Text);
    EXPECT_EQ(parser.Parse(), c.Parsed) << c.Text;
    // What Lines() holds after a failed parse is not checked.
    if (c.Parsed) {
      EXPECT_EQ(parser.Lines(), c.Items) << c.Text;
    }
  }
}

// Unlike the other splitters here, this one appends to the list and leaves it as it was when the
// text is no list. A caller that wants only the new items must clear it first, as done before the
// numbered case.
TEST(TextUtils, SplitIfList) {
  TStringArray list;
  EXPECT_TRUE(SplitIfList(B + " a " + B + " b", list));
  EXPECT_EQ(list, (TStringArray{B + " a ", B + " b"}));

  list = {"kept"};
  EXPECT_TRUE(SplitIfList("Intro . . . . 1\r\nScope . . . . 2", list));
  EXPECT_EQ(list, (TStringArray{"kept", "Intro . . . . 1", "Scope . . . . 2"}));

  list.clear();
  EXPECT_TRUE(SplitIfList("1. one 2. two", list));
  EXPECT_EQ(list, (TStringArray{"1. one", "2. two"}));

  list = {"kept"};
  EXPECT_FALSE(SplitIfList("An ordinary sentence.", list));
  EXPECT_FALSE(SplitIfList("1. only one item", list));
  EXPECT_EQ(list, (TStringArray{"kept"}));
}

// The list is replaced on each call. Line breaks and list items are separated first, and only a
// part longer than the limit is cut, without regard to words.
TEST(TextUtils, SplitTextCutsIntoFixedPieces) {
  TStringArray list{"stale"};
  SplitText(std::string(150, 'a'), 70, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], std::string(70, 'a'));
  EXPECT_EQ(list[1], std::string(70, 'a'));
  EXPECT_EQ(list[2], std::string(10, 'a'));

  SplitText("short\r\nlines", 70, list);
  EXPECT_EQ(list, (TStringArray{"short", "lines"}));

  // Characters, not bytes: three Korean syllables per piece.
  SplitText("가나다라마바사", 3, list);
  EXPECT_EQ(list, (TStringArray{"가나다", "라마바", "사"}));

  // The bullet is not counted in the limit of 5: the ten letters are cut into five and five, and
  // the bullet is put before the first piece, which then has six characters.
  SplitText(B + "aaaa" + B + "bbbbbbbbbb", 5, list);
  EXPECT_EQ(list, (TStringArray{B + "aaaa", B + "bbbbb", "bbbbb"}));

  // The item number does count: "2. a much " is exactly ten characters, and the trailing blank is
  // kept.
  SplitText("1. alpha 2. a much longer item", 10, list);
  EXPECT_EQ(list, (TStringArray{"1. alpha", "2. a much ", "longer ite", "m"}));

  // Two or more dot-leader lines are kept whole even when longer than the limit, here 15
  // characters against 5. A single one is cut like ordinary text, into three pieces of five.
  SplitText("Intro . . . . 1\r\nScope . . . . 2", 5, list);
  EXPECT_EQ(list, (TStringArray{"Intro . . . . 1", "Scope . . . . 2"}));
  SplitText("Intro . . . . 1", 5, list);
  EXPECT_EQ(list, (TStringArray{"Intro", " . . ", ". . 1"}));

  SplitText("", 5, list);
  EXPECT_TRUE(list.empty());
  // A width below one character cannot loop forever.
  SplitText("abc", 0, list);
  EXPECT_EQ(list, (TStringArray{"a", "b", "c"}));
}

// Every character is 10 pixels wide.
double FixedWidth(const std::string& S) { return 10.0 * static_cast<double>(Utf8CharCount(S)); }

// The arguments after the text are MaxLen in characters, the box width and the scale. A part
// longer than MaxLen is filled with characters while it fits width times scale: 35 at scale 2
// gives 70 pixels, so seven letters.
TEST(TextUtils, SplitTextByCanvasWrapsByMeasuredWidth) {
  // No longer than MaxLen: unwrapped even though wider than the box.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "abcdefghij", 10, 30, 1.0f), (TStringArray{"abcdefghij"}));
  // Breaks in the text split it even when no part needs wrapping. Each part is 20 pixels wide in a
  // box of 10, but has only two characters.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "ab\r\ncd", 10, 10, 1.0f), (TStringArray{"ab", "cd"}));
  // MaxLen counts characters: three Korean syllables (nine bytes) fit a MaxLen of 3.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "한국어", 3, 5, 1.0f), (TStringArray{"한국어"}));

  // 35 pixels hold three characters; breaks fall inside words.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "abcdefgh", 2, 35, 1.0f), (TStringArray{"abc", "def", "gh"}));
  // The scale widens the box.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "abcdefgh", 2, 35, 2.0f), (TStringArray{"abcdefg", "h"}));

  // A character wider than the box gets a line of its own and keeps its own text.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "한국어", 1, 5, 1.0f), (TStringArray{"한", "국", "어"}));

  // Bullets: short parts as they are, long ones wrapped with the bullet before the first line.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, B + "ab" + B + "cdefgh", 3, 35, 1.0f),
            (TStringArray{B + "ab", B + "cde", "fgh"}));

  // Enumerated lists: one item per line when short enough.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "1. ab 2. cd", 5, 1000, 1.0f), (TStringArray{"1. ab", "2. cd"}));
  // The box holds five characters and the item number takes up part of them, so "2. cd" fills the
  // first line. A bullet, in contrast, is added to a line that is already full.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "1. ab 2. cdefgh", 5, 55, 1.0f),
            (TStringArray{"1. ab", "2. cd", "efgh"}));

  // Dot leaders: own lines, or wrapped when there is only one.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "A . . . . 1\r\nB . . . . 2", 3, 35, 1.0f),
            (TStringArray{"A . . . . 1", "B . . . . 2"}));
  // 45 pixels hold four characters, so the eleven are cut into four, four and three.
  EXPECT_EQ(SplitTextByCanvas(FixedWidth, "A . . . . 1", 3, 45, 1.0f), (TStringArray{"A . ", ". . ", ". 1"}));
}

// Result and DateSet are separate because the date can be written although the call returns false,
// when only the zone part is wrong. Zone is compared only when Result is true.
struct TDateCase {
  std::string S;
  bool Result;
  bool DateSet;
  TDateTime Date;
  int Zone;
};

// The zone is in signed minutes: +09'00' is 9 * 60 = 540 and -05'30' is -(5 * 60 + 30) = -330.
// After "Z" only zeros are accepted.
TEST(TextUtils, DecodePDFDate) {
  const TDateTime d{2023, 4, 5, 13, 7, 9, 0};
  const std::vector<TDateCase> cases = {
      {"D:20230405130709+09'00'", true, true, d, 540},
      {"D:20230405130709-05'30'", true, true, d, -330},
      {"D:20230405130709Z00'00'", true, true, d, 0},
      {"D:20230405130709Z01'00'", false, true, d, 0},
      {"D:20230405130709Z", false, true, d, 0},
      {"D:2023040513070", false, false, {}, 0},   // 15 bytes
      {"D:20230405130709", false, false, {}, 0},  // exactly 16 bytes, no zone
      {"D:202304051307099", false, true, d, 0},   // 15 digits: set, then false
      {"D:20230405130709+24'00'", false, true, d, 0},
      {"D:20230405130709+09'60'", false, true, d, 0},
      {"D:20230405130709+09'00", false, true, d, 0},
      {"D:2023x405130709+09'00'", false, false, {}, 0},
      {"20230405130709+09'00'xx", false, false, {}, 0},
  };
  for (const auto& c : cases) {
    // A start value unlike the expected date shows whether the call wrote to it.
    TDateTime got{1, 1, 1, 0, 0, 0, 0};
    const TDateTime before = got;
    int zone = 12345;
    EXPECT_EQ(DecodePDFDate(c.S, got, zone), c.Result) << c.S;
    EXPECT_EQ(got, c.DateSet ? c.Date : before) << c.S;
    if (c.Result) {
      EXPECT_EQ(zone, c.Zone) << c.S;
    }
  }
  TDateTime dt;
  int zone = 0;
  // Well-formed digits that name no real moment throw instead of returning false: month 13, 30
  // February, hour 25. 29 February 2024 exists in a leap year and is accepted.
  EXPECT_THROW(DecodePDFDate("D:20231305130709+09'00'", dt, zone), EConvertError);
  EXPECT_THROW(DecodePDFDate("D:20230230130709+09'00'", dt, zone), EConvertError);
  EXPECT_THROW(DecodePDFDate("D:20230405250709+09'00'", dt, zone), EConvertError);
  EXPECT_TRUE(DecodePDFDate("D:20240229000000+00'00'", dt, zone));
}

// A tag runs from "<" to the next ">" with at least one character between, whatever it is, so " b
// and c " is lost from a comparison. It may span a line break.
TEST(TextUtils, RemoveHTMLTags) {
  const std::vector<TTrimCase> cases = {
      {"<b>bold</b> and <i class=\"x\">it</i>", "bold and it"},
      {"a < b and c > d", "a  d"},
      {"no tags", "no tags"},
      {"<>kept", "<>kept"},  // an empty tag is not a tag
      {"line<br\n/>break", "linebreak"},
      {"unclosed <tag", "unclosed <tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveHTMLTags(c.In), c.Out) << c.In;
}

}  // namespace
