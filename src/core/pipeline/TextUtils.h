#pragma once
// Text helpers for the text of page blocks: cleaning line breaks, recognising tables of
// contents and enumerated lists, wrapping a block's text into lines that fit a width,
// splitting at a delimiter, telling single-byte scripts apart, decoding PDF dates and
// stripping markup tags.
//
// All texts are UTF-8. "Byte length" means std::string::size(); "characters" means
// Unicode code points. Every function here is reentrant and may run on any thread.
// None of them throws, except DecodePDFDate for a date outside the calendar.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdft {

using TStringArray = std::vector<std::string>;

// Removes blanks and control characters (every byte <= 0x20) from both ends.
std::string TrimBlanks(const std::string& AText);
// Every occurrence of AFrom replaced by ATo, in one pass; an empty AFrom changes nothing.
std::string ReplaceAllText(const std::string& S, const std::string& AFrom, const std::string& ATo);

// The text's own lines, split at CR LF, CR or LF. A line break at the very end does not
// start another (empty) line; an empty text has no lines.
TStringArray TextToLines(const std::string& AText);

// Number of Unicode code points (an invalid byte counts as one character).
size_t Utf8CharCount(const std::string& AText);

// Makes one line of a block's lines: CR LF, then lone CR, then lone LF become one blank
// each, the text being trimmed after every step. Inner blanks are not collapsed.
std::string TrimText(const std::string& AText);

// Whether S begins with a number ("^\d+(\.\d+)?") / ends with one ("\d+$"). False for an
// empty S; S is not trimmed.
bool StartsWithNumber(const std::string& S);
bool EndsWithNumber(const std::string& S);

// A table of contents: at least two lines, and at least four lines that start with a
// number (when the first does) or end with one (when the first does).
bool IsTocText(const std::string& AText);

// True when every code point is at most U+0100; an empty text is single-byte.
bool IsSingleByteText(const std::string& AText);

// AList := the non-empty parts of AText between occurrences of ADelimiter, untrimmed.
void SplitTextByDelimiter(const std::string& AText, const std::string& ADelimiter, TStringArray& AList);

// When AText holds a list to lay out one item per line (bullets, dot leaders, or an
// enumerated list "1. ... 2. ..."), appends its items to AList (not cleared first) and
// returns true; otherwise returns false and leaves AList alone.
bool SplitIfList(const std::string& AText, TStringArray& AList);

// Measures the width of a UTF-8 text in the canvas's current font, in pixels.
using TTextWidthMeasurer = std::function<double(const std::string&)>;

// The lines in which a block's text is drawn: the text is wrapped, character by
// character, at AWidth * AScale pixels as measured by AMeasure, unless it fits in
// AMaxLen characters or is a bullet, dot-leader or enumerated list (whose items keep
// their own lines when they are short enough). Returns a new list.
TStringArray SplitTextByCanvas(const TTextWidthMeasurer& AMeasure, const std::string& AText, int AMaxLen,
                               double AWidth, float AScale);

// The same decision tree without a canvas: long texts are cut into pieces of exactly
// AMaxLen characters (an AMaxLen below 1 is taken as 1). AList is cleared first.
void SplitText(const std::string& AText, int AMaxLen, TStringArray& AList);

// Parses an enumerated list "1. a 2. b 3. c" (numbering may start anywhere but must
// step by one) into its items, each trimmed and with its number.
class TOrderTextParser {
public:
  explicit TOrderTextParser(const std::string& AText);
  // True when the text is such a list with at least two items; Lines then holds them.
  bool Parse();
  const TStringArray& Lines() const { return FLines; }

private:
  std::string FText;
  size_t FPChar = 0;  // read position in FText; the end of FText ends every scan
  TStringArray FLines;
};

// A local date and time as written in the file (no zone applied).
struct TDateTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  bool operator==(const TDateTime&) const = default;
};

// A date or time value outside the calendar (month 13, hour 25, 30 February).
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Decodes "D:YYYYMMDDHHmmSS" followed by a zone "+HH'mm'", "-HH'mm'" or "ZHH'mm'".
// ADateTime is set as soon as the 14 digits are read, so it also holds the date when the
// zone is missing or malformed and the result is false. AZoneMinutes is the zone offset
// in minutes (negative west of Greenwich). Throws EConvertError when the digits do not
// form a valid date and time.
bool DecodePDFDate(const std::string& S, TDateTime& ADateTime, int& AZoneMinutes);

// Removes every markup tag ("<[^>]+>"), keeping the text between tags.
std::string RemoveHTMLTags(const std::string& AText);

}  // namespace pdft
