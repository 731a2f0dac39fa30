#include "core/pipeline/PDFLayoutRegions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/pipeline/TextUtils.h"

namespace pdft {

namespace {

// The code point at APos and its length (a stray byte counts as one character).
char32_t NextCodePoint(const std::string& S, size_t APos, size_t& ALength) {
  const unsigned char c = static_cast<unsigned char>(S[APos]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (APos + n > S.size()) n = 1;
  ALength = n;
  if (n == 1) return c;
  char32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(S[APos + k]) & 0x3F);
  return code;
}

bool IsBlankCode(char32_t C) { return C <= 0x20 || C == 0xA0 || C == 0x3000 || (C >= 0x2000 && C <= 0x200B); }

// Symbols that only formulas use. Greek letters are not among them: they are the letters
// of Greek text (in a formula they come in a math font).
bool IsMathSymbol(char32_t C) {
  if (C == '=' || C == '+' || C == '<' || C == '>' || C == '^' || C == '|' || C == '~') return true;
  if (C == 0xB1 || C == 0xD7 || C == 0xF7 || C == 0xAC) return true;  // plus-minus, times, divide, not
  if (C >= 0x2032 && C <= 0x2037) return true;                         // primes
  if (C >= 0x2190 && C <= 0x21FF) return true;                         // arrows
  if (C >= 0x2200 && C <= 0x22FF) return true;                         // operators and relations
  if (C >= 0x2308 && C <= 0x230B) return true;                         // ceilings and floors
  if (C >= 0x27C0 && C <= 0x27EF) return true;
  if (C >= 0x2980 && C <= 0x2AFF) return true;
  if (C >= 0x1D400 && C <= 0x1D7FF) return true;  // mathematical letters and digits
  return false;
}

// Marks that begin list items; never math, also in a symbol font.
bool IsListMark(char32_t C) { return C == 0x2022 || C == 0x2023 || C == 0x25E6 || C == 0x2043 || C == 0x2219 || C == 0x00B7 || C == 0x2013 || C == 0x2014; }

bool IsWordCode(char32_t C) {
  if (C < 0x80) return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
  if (C < 0xC0 || C == 0xD7 || C == 0xF7) return false;  // Latin-1 signs (a macron, a degree sign)
  if (C >= 0x2000 && C <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (C >= 0x3000 && C <= 0x303F) return false;  // CJK punctuation
  if (C >= 0xFF00 && C <= 0xFF0F) return false;
  return C != 0xFFFD;
}

std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

double Height(const TPdfRect& R) { return R.Top - R.Bottom; }
double CentreX(const TPdfRect& R) { return (R.Left + R.Right) / 2; }

double SizeOf(const TPDFLayoutBlock& B) {
  return B.FontSize > 1.0f ? static_cast<double>(B.FontSize) : std::max(1.0, Height(B.Bounds));
}

bool IsLineNumberText(const std::string& AText, int& AValue) {
  const std::string t = TrimBlanks(AText);
  if (t.empty() || t.size() > 4) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  AValue = std::atoi(t.c_str());
  return true;
}

}  // namespace

bool IsMathFontName(const std::string& AFontName) {
  const std::string n = UpperAscii(AFontName);
  for (const char* key : {"CMMI", "CMSY", "CMEX", "MSAM", "MSBM", "MATH", "SYMBOL"})
    if (n.find(key) != std::string::npos) return true;
  return false;
}

bool IsFixedPitchFontName(const std::string& AFontName) {
  const std::string n = UpperAscii(AFontName);
  for (const char* key : {"MONO", "COURIER", "CMTT", "SFTT", "LMTT", "ECTT", "TCTT", "NIMBUSMON", "CONSOLA", "MENLO",
                          "TYPEWRITER", "SOURCECODE"})
    if (n.find(key) != std::string::npos) return true;
  return false;
}

void CountTextChars(TPDFLayoutBlock& ABlock, const std::string& AFontName) {
  const bool mathFont = IsMathFontName(AFontName);
  const bool fixedPitch = IsFixedPitchFontName(AFontName);
  // A word processor sets a formula's variables as lone letters in the italic of the text
  // face: there a letter standing alone counts as math.
  const std::string upper = UpperAscii(AFontName);
  const bool italic = upper.find("ITALIC") != std::string::npos || upper.find("OBLIQUE") != std::string::npos;
  const bool bold = upper.find("BOLD") != std::string::npos || upper.find("BLACK") != std::string::npos ||
                    upper.find("HEAVY") != std::string::npos;
  const std::string& s = ABlock.Text;
  ABlock.MathChars = 0;
  ABlock.WordChars = 0;
  ABlock.FixedPitchChars = 0;
  ABlock.BoldWordChars = 0;
  std::vector<char32_t> codes;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    codes.push_back(NextCodePoint(s, i, n));
    i += n;
  }
  for (size_t k = 0; k < codes.size(); ++k) {
    const char32_t c = codes[k];
    if (IsBlankCode(c)) continue;
    if (fixedPitch) ++ABlock.FixedPitchChars;
    if (IsListMark(c)) continue;
    // Digits and punctuation are neither, also in a math font (where dot leaders and the
    // commas of indices are set).
    const bool neutral = (c >= '0' && c <= '9') || (c < 0x80 && std::string_view(".,;:!?'\"()[]{}/-*").find(static_cast<char>(c)) != std::string_view::npos);
    const bool lone = italic && IsWordCode(c) && (k == 0 || !IsWordCode(codes[k - 1])) &&
                      (k + 1 == codes.size() || !IsWordCode(codes[k + 1]));
    if (IsMathSymbol(c) || (mathFont && !neutral) || lone)
      ++ABlock.MathChars;
    else if (IsWordCode(c)) {
      ++ABlock.WordChars;
      if (bold) ++ABlock.BoldWordChars;
    }
  }
}

TPDFLayoutBlocks TakeLineNumbers(TPDFLayoutBlocks& AObjects) {
  struct TCandidate {
    size_t Index;
    int Value;
  };
  std::vector<TCandidate> candidates;
  for (size_t i = 0; i < AObjects.size(); ++i) {
    int value = 0;
    if (IsLineNumberText(AObjects[i].Text, value) && Height(AObjects[i].Bounds) > 0) candidates.push_back({i, value});
  }
  if (candidates.size() < 3) return {};
  std::vector<int> column(AObjects.size(), -1);  // the column an object was taken into
  std::vector<TTextAlignment> alignment;
  // Right-aligned columns first (the usual numbering), then left-aligned ones.
  for (const TTextAlignment side : {TTextAlignment::taRight, TTextAlignment::taLeft}) {
    auto edge = [&](const TCandidate& C) {
      const TPdfRect& b = AObjects[C.Index].Bounds;
      return side == TTextAlignment::taRight ? b.Right : b.Left;
    };
    std::vector<TCandidate> free;
    for (const TCandidate& c : candidates)
      if (column[c.Index] < 0) free.push_back(c);
    std::sort(free.begin(), free.end(), [&](const TCandidate& A, const TCandidate& B) { return edge(A) < edge(B); });
    for (size_t start = 0; start < free.size();) {
      size_t end = start + 1;
      while (end < free.size() && edge(free[end]) - edge(free[start]) <= 1.0) ++end;
      std::vector<TCandidate> members(free.begin() + static_cast<long>(start), free.begin() + static_cast<long>(end));
      start = end;
      if (members.size() < 3) continue;
      // From the top of the page down: one number per line, counting up.
      std::sort(members.begin(), members.end(), [&](const TCandidate& A, const TCandidate& B) {
        return AObjects[A.Index].Bounds.Top > AObjects[B.Index].Bounds.Top;
      });
      bool counting = true;
      double left = AObjects[members[0].Index].Bounds.Left, right = AObjects[members[0].Index].Bounds.Right;
      double size = 0;
      for (size_t k = 0; k < members.size(); ++k) {
        const TPDFLayoutBlock& b = AObjects[members[k].Index];
        left = std::min(left, b.Bounds.Left);
        right = std::max(right, b.Bounds.Right);
        size = std::max(size, SizeOf(b));
        if (k == 0) continue;
        const TPDFLayoutBlock& above = AObjects[members[k - 1].Index];
        if (members[k].Value <= members[k - 1].Value || above.Bounds.Bottom - b.Bounds.Bottom < 0.5 * SizeOf(b))
          counting = false;
      }
      if (!counting) continue;
      const double top = AObjects[members.front().Index].Bounds.Top;
      const double bottom = AObjects[members.back().Index].Bounds.Bottom;
      // In a margin: all other text at the height of the column lies on one side of it.
      std::vector<bool> member(AObjects.size(), false);
      for (const TCandidate& c : members) member[c.Index] = true;
      bool textRight = true, textLeft = true;
      int beside = 0;
      for (size_t i = 0; i < AObjects.size(); ++i) {
        if (member[i] || column[i] >= 0) continue;
        const TPdfRect& b = AObjects[i].Bounds;
        const double cy = (b.Top + b.Bottom) / 2;
        if (cy > top || cy < bottom || TrimBlanks(AObjects[i].Text).empty()) continue;
        ++beside;
        if (b.Left < right + 0.3 * size) textRight = false;
        if (b.Right > left - 0.3 * size) textLeft = false;
      }
      if (beside == 0 || !(textRight || textLeft)) continue;
      const int id = static_cast<int>(alignment.size());
      alignment.push_back(side);
      for (const TCandidate& c : members) column[c.Index] = id;
    }
  }
  TPDFLayoutBlocks numbers;
  TPDFLayoutBlocks rest;
  rest.reserve(AObjects.size());
  for (size_t i = 0; i < AObjects.size(); ++i) {
    if (column[i] < 0) {
      rest.push_back(std::move(AObjects[i]));
      continue;
    }
    TPDFLayoutBlock b = std::move(AObjects[i]);
    b.Kind = TLayoutBlockKind::lbkLineNumber;
    b.Alignment = alignment[static_cast<size_t>(column[i])];
    numbers.push_back(std::move(b));
  }
  AObjects = std::move(rest);
  return numbers;
}

namespace {

// Mostly math: at least two math characters, twice as many as word characters, and more
// than half of all its characters.
bool IsFormulaSeed(const TPDFLayoutBlock& L) {
  if (L.MathChars < 2 || L.MathChars < 2 * L.WordChars) return false;
  size_t chars = 0;
  for (unsigned char c : L.Text) chars += c > 0x20 && (c & 0xC0) != 0x80;
  return 2 * static_cast<size_t>(L.MathChars) > chars;
}

// A piece a formula may take in: few words, or more math than words.
bool IsFormulaPiece(const TPDFLayoutBlock& L) {
  return L.MathChars + L.WordChars > 0 ? (L.WordChars <= 6 || L.MathChars >= L.WordChars)
                                       : !TrimBlanks(L.Text).empty() && Utf8CharCount(TrimBlanks(L.Text)) <= 6;
}

// Whether L lies beside R (overlapping it vertically by more than ASlack below zero) and
// within one and a half font sizes of it horizontally.
bool Touches(const TPdfRect& R, double ASize, const TPdfRect& L, double ASlack) {
  const double reach = 1.5 * ASize;
  return L.Bottom < R.Top + ASlack && L.Top > R.Bottom - ASlack && L.Left <= R.Right + reach &&
         L.Right >= R.Left - reach;
}

void Unite(TPdfRect& R, const TPdfRect& B) {
  R.Left = std::min(R.Left, B.Left);
  R.Right = std::max(R.Right, B.Right);
  R.Top = std::max(R.Top, B.Top);
  R.Bottom = std::min(R.Bottom, B.Bottom);
}

}  // namespace

namespace {

size_t VisibleChars(const std::string& AText) {
  size_t chars = 0;
  for (unsigned char c : AText) chars += c > 0x20 && (c & 0xC0) != 0x80;
  return chars;
}

// A display's number at its end, set off by a blank: "(2)", "(3.1)", "(4a)".
bool EndsWithEquationNumber(const std::string& AText) {
  const std::string t = TrimBlanks(AText);
  if (t.size() < 4 || t.back() != ')') return false;
  const size_t open = t.rfind('(');
  if (open == std::string::npos || open == 0 || t[open - 1] != ' ' || t.size() - open > 8) return false;
  bool digit = false;
  for (size_t i = open + 1; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '.' && !(c >= 'a' && c <= 'z')) return false;
  }
  return digit && t[open + 1] >= '0' && t[open + 1] <= '9';
}

// How many of the sorted edges lie within a point of AX.
long EdgesNear(const std::vector<double>& AEdges, double AX) {
  return std::upper_bound(AEdges.begin(), AEdges.end(), AX + 1.0) - std::lower_bound(AEdges.begin(), AEdges.end(), AX - 1.0);
}

// The lines set as displays whose operator names are words of the text face ("CRC0(M(x),
// v(x)) =", "MulByXpowD(a(x)) = (a(x) · xD) mod P(x)."): three or more math characters, at
// least half as many as word characters, and standing apart from the text around them,
// neither starting where three or more lines start, itself counted (a paragraph's edge or
// indent), nor ending where three or more end (a justified line's edge). Prose with as much inline
// math runs from edge to edge or starts at one; code is never a display.
std::vector<bool> FindDisplayLines(const TPDFLayoutBlocks& ALines, const std::vector<bool>& ASeeds) {
  std::vector<double> lefts, rights;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (ASeeds[i]) continue;
    lefts.push_back(ALines[i].Bounds.Left);
    rights.push_back(ALines[i].Bounds.Right);
  }
  std::sort(lefts.begin(), lefts.end());
  std::sort(rights.begin(), rights.end());
  std::vector<bool> display(ALines.size(), false);
  for (size_t i = 0; i < ALines.size(); ++i) {
    const TPDFLayoutBlock& l = ALines[i];
    if (ASeeds[i] || l.Kind != TLayoutBlockKind::lbkText || l.MathChars < 3 || 2 * l.MathChars < l.WordChars) continue;
    if (10 * static_cast<size_t>(l.FixedPitchChars) >= 9 * VisibleChars(l.Text)) continue;
    if (EdgesNear(lefts, l.Bounds.Left) >= 3) continue;
    if (EdgesNear(rights, l.Bounds.Right) >= 3 && !EndsWithEquationNumber(l.Text)) continue;
    display[i] = true;
  }
  return display;
}

}  // namespace

std::vector<int> FindFormulaLines(const TPDFLayoutBlocks& ALines) {
  std::vector<int> region(ALines.size(), -1);
  int regions = 0;
  std::vector<bool> seeds(ALines.size());
  for (size_t i = 0; i < ALines.size(); ++i) seeds[i] = IsFormulaSeed(ALines[i]);
  const std::vector<bool> display = FindDisplayLines(ALines, seeds);
  for (size_t seed = 0; seed < ALines.size(); ++seed) {
    if (region[seed] >= 0 || !(seeds[seed] || display[seed])) continue;
    const int id = regions++;
    region[seed] = id;
    TPdfRect bounds = ALines[seed].Bounds;
    double size = SizeOf(ALines[seed]);
    for (bool grown = true; grown;) {
      grown = false;
      for (size_t j = 0; j < ALines.size(); ++j) {
        // Mostly math may also sit just above or below (a big operator's band, the next
        // row of a fraction); other pieces must stand beside.
        const double slack = IsFormulaSeed(ALines[j]) ? 0.5 * size : 0.0;
        if (region[j] >= 0 || !IsFormulaPiece(ALines[j]) || !Touches(bounds, size, ALines[j].Bounds, slack)) continue;
        region[j] = id;
        Unite(bounds, ALines[j].Bounds);
        size = std::max(size, SizeOf(ALines[j]));
        grown = true;
      }
    }
  }
  return region;
}

TPdfRect FormulaBounds(const TPDFLayoutBlocks& ALines, const std::vector<size_t>& AMembers) {
  if (AMembers.empty()) return {};
  TPdfRect r = ALines[AMembers.front()].Bounds;
  double size = 0;
  std::vector<bool> member(ALines.size(), false);
  for (size_t m : AMembers) {
    Unite(r, ALines[m].Bounds);
    size = std::max(size, SizeOf(ALines[m]));
    member[m] = true;
  }
  TPdfRect e{r.Left - 0.3 * size, r.Top + 0.6 * size, r.Right + 0.3 * size, r.Bottom - 0.6 * size};
  // Big delimiters and operators reach as far as their outlines do.
  for (size_t m : AMembers) {
    const TPdfRect& ink = ALines[m].InkBounds;
    if (!(ink.Top > ink.Bottom)) continue;
    e.Left = std::min(e.Left, ink.Left);
    e.Right = std::max(e.Right, ink.Right);
    e.Top = std::max(e.Top, ink.Top);
    e.Bottom = std::min(e.Bottom, ink.Bottom);
  }
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (member[i]) continue;
    const TPdfRect& b = ALines[i].Bounds;
    const bool acrossX = b.Left < e.Right && b.Right > e.Left;
    const bool acrossY = b.Bottom < r.Top && b.Top > r.Bottom;
    if (acrossX && b.Bottom >= r.Top) e.Top = std::min(e.Top, b.Bottom);
    if (acrossX && b.Top <= r.Bottom) e.Bottom = std::max(e.Bottom, b.Top);
    if (acrossY && b.Left >= r.Right) e.Right = std::min(e.Right, b.Left);
    if (acrossY && b.Right <= r.Left) e.Left = std::max(e.Left, b.Right);
  }
  return e;
}

namespace {

// Sorted positions and how many of them lie within a point of a value.
struct TEdges {
  std::vector<double> Values;
  void Sort() { std::sort(Values.begin(), Values.end()); }
  long CountNear(double AX, double ATolerance = 1.0) const {
    return std::upper_bound(Values.begin(), Values.end(), AX + ATolerance) -
           std::lower_bound(Values.begin(), Values.end(), AX - ATolerance);
  }
};

}  // namespace

void SetAlignments(TPDFLayoutBlocks& ABlocks, const TPDFLayoutBlocks& ALines,
                   const std::vector<std::vector<size_t>>& AGroups) {
  if (ABlocks.size() != AGroups.size() || ALines.empty()) return;
  double bodyLeft = 0, bodyRight = 0;
  bool any = false;
  TEdges lefts, rights;
  for (const TPDFLayoutBlock& l : ALines) {
    if (l.Kind == TLayoutBlockKind::lbkLineNumber) continue;
    bodyLeft = any ? std::min(bodyLeft, l.Bounds.Left) : l.Bounds.Left;
    bodyRight = any ? std::max(bodyRight, l.Bounds.Right) : l.Bounds.Right;
    any = true;
    lefts.Values.push_back(l.Bounds.Left);
    rights.Values.push_back(l.Bounds.Right);
  }
  if (!any) return;
  lefts.Sort();
  rights.Sort();
  // The columns: where three or more full lines (starting and ending where other lines
  // do, as justified lines) start and end together.
  std::vector<std::pair<double, double>> full;
  for (const TPDFLayoutBlock& l : ALines)
    if (l.Kind != TLayoutBlockKind::lbkLineNumber && lefts.CountNear(l.Bounds.Left) >= 3 &&
        rights.CountNear(l.Bounds.Right) >= 3)
      full.emplace_back(l.Bounds.Left, l.Bounds.Right);
  std::sort(full.begin(), full.end());
  std::vector<std::pair<double, double>> columns;
  std::vector<bool> used(full.size(), false);
  for (size_t i = 0; i < full.size(); ++i) {
    if (used[i]) continue;
    size_t count = 0;
    for (size_t j = i; j < full.size() && full[j].first - full[i].first <= 1.0; ++j)
      if (!used[j] && std::fabs(full[j].second - full[i].second) <= 1.0) {
        used[j] = true;
        ++count;
      }
    if (count >= 3) columns.push_back(full[i]);
  }
  // The column a line lies in: the widest one holding it, else the page's text as a whole.
  auto columnOf = [&](const TPdfRect& B, double& ALeft, double& ARight) {
    ALeft = bodyLeft;
    ARight = bodyRight;
    double widest = -1;
    for (const auto& c : columns)
      if (c.first <= B.Left + 1.0 && c.second >= B.Right - 1.0 && c.second - c.first > widest) {
        widest = c.second - c.first;
        ALeft = c.first;
        ARight = c.second;
      }
  };
  // Another line in the same row of the same column: the line is a piece of a row.
  auto rowMate = [&](size_t AIndex, double ALeft, double ARight) {
    const TPdfRect& b = ALines[AIndex].Bounds;
    const double half = 0.5 * Height(b);
    for (size_t i = 0; i < ALines.size(); ++i) {
      if (i == AIndex || ALines[i].Kind == TLayoutBlockKind::lbkLineNumber) continue;
      const TPdfRect& o = ALines[i].Bounds;
      if (o.Right <= ALeft + 2.0 || o.Left >= ARight - 2.0) continue;
      if (std::min(o.Top, b.Top) - std::max(o.Bottom, b.Bottom) >= half) return true;
    }
    return false;
  };
  for (size_t k = 0; k < ABlocks.size(); ++k) {
    TPDFLayoutBlock& block = ABlocks[k];
    const std::vector<size_t>& group = AGroups[k];
    if (block.Kind != TLayoutBlockKind::lbkText || group.empty()) continue;
    const double size = SizeOf(block);
    const double tol = std::max(2.0, 0.2 * size);
    double colLeft = 0, colRight = 0;
    columnOf(block.Bounds, colLeft, colRight);
    const double colWidth = colRight - colLeft;
    if (group.size() == 1) {
      const TPdfRect& b = ALines[group[0]].Bounds;
      // A line starting where other lines start (an indented description, a list's
      // continuation) is left-aligned, whatever its centre.
      if (std::fabs(b.Left - colLeft) <= 1.0 || lefts.CountNear(b.Left, 0.3) >= 3 || rowMate(group[0], colLeft, colRight))
        continue;
      // Nor is a line with a line of its own left edge just above or below it (a paragraph
      // broken into blocks where its size changes).
      bool underOrOver = false;
      for (size_t i = 0; i < ALines.size() && !underOrOver; ++i) {
        const TPdfRect& o = ALines[i].Bounds;
        underOrOver = i != group[0] && ALines[i].Kind != TLayoutBlockKind::lbkLineNumber &&
                      std::fabs(o.Left - b.Left) <= 0.3 && std::max(o.Bottom - b.Top, b.Bottom - o.Top) <= size;
      }
      if (underOrOver) continue;
      // Centred in its column (inset from both edges by a font size), or on the page's text
      // as a whole (a page number under two columns; inset by two).
      auto centredIn = [&](double ALeft, double ARight, double AInset) {
        return b.Left - ALeft >= AInset && ARight - b.Right >= AInset &&
               std::fabs(CentreX(b) - (ALeft + ARight) / 2) <= 1.5;
      };
      if (centredIn(colLeft, colRight, size) || centredIn(bodyLeft, bodyRight, 2 * size))
        block.Alignment = TTextAlignment::taCenter;
      else if (std::fabs(b.Right - colRight) <= tol && b.Left - colLeft >= 2 * size && lefts.CountNear(b.Left) < 3)
        block.Alignment = TTextAlignment::taRight;
      continue;
    }
    double minLeft = ALines[group[0]].Bounds.Left, maxLeft = minLeft;
    double minRight = ALines[group[0]].Bounds.Right, maxRight = minRight;
    double minCentre = CentreX(ALines[group[0]].Bounds), maxCentre = minCentre;
    double restMinLeft = 0, restMaxLeft = 0;
    for (size_t m = 0; m < group.size(); ++m) {
      const TPdfRect& b = ALines[group[m]].Bounds;
      minLeft = std::min(minLeft, b.Left);
      maxLeft = std::max(maxLeft, b.Left);
      minRight = std::min(minRight, b.Right);
      maxRight = std::max(maxRight, b.Right);
      minCentre = std::min(minCentre, CentreX(b));
      maxCentre = std::max(maxCentre, CentreX(b));
      if (m == 1) restMinLeft = restMaxLeft = b.Left;
      if (m >= 1) {
        restMinLeft = std::min(restMinLeft, b.Left);
        restMaxLeft = std::max(restMaxLeft, b.Left);
      }
    }
    // A line starting at an edge where other lines start, without ending where others
    // end, is a paragraph's line (a short last line, a list item's continuation): whatever
    // its centre, the block is no centred one.
    bool ragged = false;
    for (size_t m : group)
      ragged |= lefts.CountNear(ALines[m].Bounds.Left) >= 3 && rights.CountNear(ALines[m].Bounds.Right) < 3;
    if (!ragged && maxCentre - minCentre <= tol && maxLeft - minLeft > 2 * tol) {
      block.Alignment = TTextAlignment::taCenter;
    } else if (maxRight - minRight <= tol && std::fabs(maxRight - colRight) <= tol && maxLeft - minLeft > 2 * tol &&
               minLeft - colLeft >= 0.25 * colWidth) {
      // Lines ending at their column's right edge and starting well inside it, each
      // somewhere else: no paragraph's indent does that.
      block.Alignment = TTextAlignment::taRight;
    } else if (restMaxLeft - restMinLeft <= tol) {
      // A hanging or first-line indent, the same for all lines after the first.
      const double indent = ALines[group[1]].Bounds.Left - ALines[group[0]].Bounds.Left;
      if (std::fabs(indent) >= std::max(3.0, 0.6 * size) && std::fabs(indent) <= 6 * size) block.Indent = indent;
    }
  }
}

}  // namespace pdft
