#include "core/pipeline/TextUtils.h"

#include <charconv>
#include <cmath>

#include "core/pipeline/PcreRegex.h"

namespace pdft {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The code point starting at APos and its byte length. An invalid or truncated sequence
// yields U+FFFD over one byte, so every byte belongs to exactly one character.
char32_t NextCodePoint(const std::string& S, size_t APos, size_t& ALength) {
  const auto b0 = static_cast<unsigned char>(S[APos]);
  ALength = 1;
  if (b0 < 0x80) return b0;
  size_t need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  if (APos + need >= S.size()) return 0xFFFD;
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(S[APos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  ALength = need + 1;
  return cp;
}

// The characters of S as UTF-8 pieces, one code point each.
TStringArray Utf8Chars(const std::string& S) {
  TStringArray chars;
  size_t pos = 0;
  while (pos < S.size()) {
    size_t len = 1;
    NextCodePoint(S, pos, len);
    chars.push_back(S.substr(pos, len));
    pos += len;
  }
  return chars;
}


bool Contains(const std::string& S, const std::string& ASub) { return S.find(ASub) != std::string::npos; }

const std::string Bullet = "\xE2\x80\xA2";  // U+2022
const std::string DotLeader = ". . . .";

// Wraps S at ALimit pixels as measured, breaking between any two characters.
TStringArray SplitByWidth(const TTextWidthMeasurer& AMeasure, const std::string& S, double ALimit) {
  TStringArray result;
  std::string line;
  for (const std::string& c : Utf8Chars(S)) {
    const double width = AMeasure ? AMeasure(line.empty() ? c : line + c) : 0.0;
    if (width > ALimit) {
      if (!line.empty()) {
        result.push_back(line);
        line = c;
      } else {
        // A single character wider than the box still gets a line of its own.
        result.push_back(c);
      }
    } else {
      line += c;
    }
  }
  if (!line.empty()) result.push_back(line);
  return result;
}

// Cuts S into consecutive pieces of exactly AMaxLen characters, the last holding the rest.
TStringArray SplitByCount(const std::string& S, int AMaxLen) {
  TStringArray result;
  std::string piece;
  int count = 0;
  for (const std::string& c : Utf8Chars(S)) {
    piece += c;
    if (++count == AMaxLen) {
      result.push_back(piece);
      piece.clear();
      count = 0;
    }
  }
  if (!piece.empty()) result.push_back(piece);
  return result;
}

void Append(TStringArray& ATo, const TStringArray& AFrom) { ATo.insert(ATo.end(), AFrom.begin(), AFrom.end()); }

bool FitsBytes(const std::string& S, int AMaxLen) { return static_cast<long long>(S.size()) <= AMaxLen; }

// The decision tree shared by both splitters; ASplit wraps one piece of text.
template <typename TSplit>
TStringArray SplitBlockText(const std::string& AText, int AMaxLen, TSplit ASplit) {
  TStringArray result;
  if (static_cast<long long>(AMaxLen) >= static_cast<long long>(Utf8CharCount(AText))) return TextToLines(AText);
  if (Contains(AText, Bullet)) {
    TStringArray parts;
    SplitTextByDelimiter(AText, Bullet, parts);
    for (const std::string& part : parts) {
      if (FitsBytes(part, AMaxLen)) {
        result.push_back(Bullet + part);
      } else {
        TStringArray pieces = ASplit(part);
        if (!pieces.empty()) pieces.front() = Bullet + pieces.front();
        Append(result, pieces);
      }
    }
    return result;
  }
  if (!Contains(AText, DotLeader)) {
    if (AText.empty() || !IsDigit(AText[0])) return ASplit(AText);
    TOrderTextParser parser(AText);
    if (!parser.Parse()) return ASplit(AText);
    for (const std::string& item : parser.Lines()) {
      if (FitsBytes(item, AMaxLen))
        result.push_back(item);
      else
        Append(result, ASplit(item));
    }
    return result;
  }
  result = TextToLines(AText);
  if (result.size() <= 1) return ASplit(AText);
  return result;
}

// Whole-text conversion of a number such as "3." or "1.2"; -1 when it is not a number.
double NumberValue(const std::string& S) {
  double value = 0;
  const char* first = S.data();
  const char* last = S.data() + S.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != last) {
    // from_chars may stop before a trailing decimal point ("3."); accept exactly that.
    if (ec == std::errc() && ptr + 1 == last && *ptr == '.') return value;
    return -1;
  }
  return value;
}

bool IsLeapYear(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

int DaysInMonth(int Y, int M) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Y) ? 29 : days[M - 1];
}

int TwoDigits(const std::string& S, size_t APos) { return (S[APos] - '0') * 10 + (S[APos + 1] - '0'); }

}  // namespace

// Builds the result in one pass: replacing in place would move the rest of the text
// once per occurrence, which for a text made mostly of occurrences takes minutes.
std::string ReplaceAllText(const std::string& S, const std::string& AFrom, const std::string& ATo) {
  if (AFrom.empty()) return S;
  std::string out;
  out.reserve(S.size());
  size_t pos = 0;
  size_t hit;
  while ((hit = S.find(AFrom, pos)) != std::string::npos) {
    out.append(S, pos, hit - pos);
    out += ATo;
    pos = hit + AFrom.size();
  }
  out.append(S, pos, std::string::npos);
  return out;
}

std::string TrimBlanks(const std::string& AText) {
  size_t first = 0;
  size_t last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= 0x20) --last;
  return AText.substr(first, last - first);
}

TStringArray TextToLines(const std::string& AText) {
  TStringArray lines;
  size_t start = 0;
  size_t i = 0;
  while (i < AText.size()) {
    const char c = AText[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(AText.substr(start, i - start));
      if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < AText.size()) lines.push_back(AText.substr(start));
  return lines;
}

size_t Utf8CharCount(const std::string& AText) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t len = 1;
    NextCodePoint(AText, pos, len);
    pos += len;
    ++count;
  }
  return count;
}

std::string TrimText(const std::string& AText) {
  // Most lines hold no line break: then the replacements change nothing.
  if (AText.find_first_of("\r\n") == std::string::npos) return TrimBlanks(AText);
  std::string s = TrimBlanks(ReplaceAllText(AText, "\r\n", " "));
  s = TrimBlanks(ReplaceAllText(s, "\r", " "));
  return TrimBlanks(ReplaceAllText(s, "\n", " "));
}

bool StartsWithNumber(const std::string& S) {
  static const TPcreRegex re("^\\d+(\\.\\d+)?");
  return !S.empty() && re.IsMatch(S);
}

bool EndsWithNumber(const std::string& S) {
  // What "\d+$" matches, tested directly: a digit at the end, or right before a final LF
  // (where "$" also matches). Searching the pattern would retry every digit of a long run
  // that does not end the text, which for a line of many digits takes minutes.
  size_t end = S.size();
  if (end > 0 && S[end - 1] == '\n') --end;
  return end > 0 && IsDigit(S[end - 1]);
}

bool IsTocText(const std::string& AText) {
  const TStringArray lines = TextToLines(AText);
  if (lines.size() <= 1) return false;
  bool (*test)(const std::string&) = nullptr;
  if (StartsWithNumber(lines[0]))
    test = &StartsWithNumber;
  else if (EndsWithNumber(lines[0]))
    test = &EndsWithNumber;
  else
    return false;
  int counted = 0;
  for (const std::string& line : lines) {
    if (test(line) && ++counted == 4) break;
  }
  return counted == 4;
}

bool IsSingleByteText(const std::string& AText) {
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t len = 1;
    if (NextCodePoint(AText, pos, len) > 256) return false;
    pos += len;
  }
  return true;
}

void SplitTextByDelimiter(const std::string& AText, const std::string& ADelimiter, TStringArray& AList) {
  AList.clear();
  if (ADelimiter.empty()) {
    if (!AText.empty()) AList.push_back(AText);
    return;
  }
  size_t start = 0;
  while (true) {
    const size_t hit = AText.find(ADelimiter, start);
    const std::string part = AText.substr(start, hit == std::string::npos ? std::string::npos : hit - start);
    if (!part.empty()) AList.push_back(part);
    if (hit == std::string::npos) break;
    start = hit + ADelimiter.size();
  }
}

bool SplitIfList(const std::string& AText, TStringArray& AList) {
  if (Contains(AText, Bullet)) {
    TStringArray parts;
    SplitTextByDelimiter(AText, Bullet, parts);
    for (const std::string& part : parts) AList.push_back(Bullet + part);
    return true;
  }
  if (Contains(AText, DotLeader)) {
    Append(AList, TextToLines(AText));
    return true;
  }
  if (!AText.empty() && IsDigit(AText[0])) {
    TOrderTextParser parser(AText);
    if (parser.Parse()) {
      Append(AList, parser.Lines());
      return true;
    }
  }
  return false;
}

TStringArray SplitTextByCanvas(const TTextWidthMeasurer& AMeasure, const std::string& AText, int AMaxLen,
                               double AWidth, float AScale) {
  const double limit = AWidth * static_cast<double>(AScale);
  return SplitBlockText(AText, AMaxLen, [&](const std::string& S) { return SplitByWidth(AMeasure, S, limit); });
}

void SplitText(const std::string& AText, int AMaxLen, TStringArray& AList) {
  AList.clear();
  const int maxLen = AMaxLen < 1 ? 1 : AMaxLen;
  AList = SplitBlockText(AText, maxLen, [&](const std::string& S) { return SplitByCount(S, maxLen); });
}

TOrderTextParser::TOrderTextParser(const std::string& AText) : FText(AText), FPChar(0) {}

bool TOrderTextParser::Parse() {
  const size_t n = FText.size();
  FPChar = 0;
  if (n == 0 || !IsDigit(FText[0])) return false;
  FLines.clear();
  size_t itemStart = 0;
  bool hasPrev = false;
  double prev = 0;
  while (FPChar < n) {
    if (!IsDigit(FText[FPChar])) {
      while (FPChar < n && !IsDigit(FText[FPChar])) ++FPChar;
      continue;
    }
    ++FPChar;
    if (FPChar >= n || FText[FPChar] != '.') continue;
    ++FPChar;
    while (FPChar < n && IsDigit(FText[FPChar])) ++FPChar;
    const double value = NumberValue(FText.substr(itemStart, FPChar - itemStart));
    if (value == -1) return false;
    if (hasPrev && !(std::fabs(value - (prev + 1)) < 0.00001)) return false;
    // Next item: a number directly followed by "."; the item starts at the first digit
    // of that number, so that "10." and later are read whole.
    const size_t scanStart = FPChar;
    while (FPChar < n && !(IsDigit(FText[FPChar]) && FPChar + 1 < n && FText[FPChar + 1] == '.')) ++FPChar;
    if (FPChar < n) {
      while (FPChar > scanStart && IsDigit(FText[FPChar - 1])) --FPChar;
    }
    FLines.push_back(TrimBlanks(FText.substr(itemStart, FPChar - itemStart)));
    itemStart = FPChar;
    prev = value;
    hasPrev = true;
  }
  return FLines.size() >= 2;
}

bool DecodePDFDate(const std::string& S, TDateTime& ADateTime, int& AZoneMinutes) {
  if (S.size() <= 16 || S.compare(0, 2, "D:") != 0) return false;
  for (size_t i = 2; i < 16; i += 2) {
    if (!IsDigit(S[i]) || !IsDigit(S[i + 1])) return false;
  }
  TDateTime dt;
  dt.Year = TwoDigits(S, 2) * 100 + TwoDigits(S, 4);
  dt.Month = TwoDigits(S, 6);
  dt.Day = TwoDigits(S, 8);
  dt.Hour = TwoDigits(S, 10);
  dt.Minute = TwoDigits(S, 12);
  dt.Second = TwoDigits(S, 14);
  if (dt.Year < 1 || dt.Month < 1 || dt.Month > 12 || dt.Day < 1 || dt.Day > DaysInMonth(dt.Year, dt.Month))
    throw EConvertError("Invalid argument to date encode");
  if (dt.Hour > 23 || dt.Minute > 59 || dt.Second > 59) throw EConvertError("Invalid argument to time encode");
  ADateTime = dt;

  const char sign = S[16];
  if (sign != '+' && sign != '-' && sign != 'Z') return false;
  if (S.size() < 23) return false;
  if (!IsDigit(S[17]) || !IsDigit(S[18]) || S[19] != '\'') return false;
  const int hours = TwoDigits(S, 17);
  if (hours > 23) return false;
  if (!IsDigit(S[20]) || !IsDigit(S[21]) || S[22] != '\'') return false;
  const int minutes = TwoDigits(S, 20);
  if (minutes > 59) return false;
  AZoneMinutes = hours * 60 + minutes;
  if (sign == '-') AZoneMinutes = -AZoneMinutes;
  if (sign == 'Z') return AZoneMinutes == 0;
  return true;
}

std::string RemoveHTMLTags(const std::string& AText) {
  static const TPcreRegex re("<[^>]+>");
  return re.ReplaceAll(AText, "");
}

}  // namespace pdft
