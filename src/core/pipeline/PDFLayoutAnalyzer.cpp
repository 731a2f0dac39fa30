#include "core/pipeline/PDFLayoutAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/pipeline/PDFLayoutRegions.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"

namespace pdft {

namespace {

// Texts that always join the preceding block, wherever they lie: nothing but blanks, a
// closing double quotation mark, or one apostrophe, comma or full stop.
bool IsAlwaysJoined(const std::string& ATrimmed) {
  if (ATrimmed.empty()) return true;
  if (ATrimmed == "\xE2\x80\x9D") return true;  // U+201D
  return ATrimmed.size() == 1 && (ATrimmed[0] == '\'' || ATrimmed[0] == ',' || ATrimmed[0] == '.');
}

// A gap between two objects of one line, in font sizes, from which on they are two words:
// a typeset word space is 0.25 to 0.33 sizes and shrinks below 0.2 in tightly justified
// lines (pdfTeX with font expansion sets 0.19), while kerning between the letters of a
// word stays far below. The page-object reader and MuPDF's text layer use the same limit.
constexpr float WordGap = 0.15f;

bool StartsWith(const std::string& S, const char* APrefix) { return S.rfind(APrefix, 0) == 0; }

bool IsRegexSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r'; }

// "^[0-9\.]+[\s][A-Z]+": a numbered heading in capitals such as "2.1 INTRODUCTION". The
// leading run cannot hold a blank, so its greedy match is the only one to try. A run of
// full stops without a digit is no number: a line that begins with the full stop of the
// sentence before it (". The ...", the stop after a word set in another font) goes on.
bool IsNumberedCapitalHeading(const std::string& S) {
  size_t i = 0;
  bool digit = false;
  while (i < S.size() && ((S[i] >= '0' && S[i] <= '9') || S[i] == '.')) digit |= S[i++] != '.';
  if (!digit || i + 1 >= S.size()) return false;
  return IsRegexSpace(S[i]) && S[i + 1] >= 'A' && S[i + 1] <= 'Z';
}

// V1 grows to the union of both bounds (page space, y up).
void Grow(TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (V2.Bounds.Left < V1.Bounds.Left) V1.Bounds.Left = V2.Bounds.Left;
  if (V2.Bounds.Right > V1.Bounds.Right) V1.Bounds.Right = V2.Bounds.Right;
  if (V2.Bounds.Top > V1.Bounds.Top) V1.Bounds.Top = V2.Bounds.Top;
  if (V2.Bounds.Bottom < V1.Bounds.Bottom) V1.Bounds.Bottom = V2.Bounds.Bottom;
}

}  // namespace

TPDFLayoutAnalyzer::TPDFLayoutAnalyzer(TPdfPageFrame& APdf) : FPdf(APdf) {}

namespace {

// The glyph band of an upright line of text: from a little below the baseline (the
// descenders) to a little above the x-height line (caps and ascenders), within the
// object's own bounds. The bounds read from the page span the font's whole ascender to
// descender range, which overlaps the neighbouring lines at ordinary leading, so no line
// would ever lie below the previous one and paragraphs would never be joined.
TPdfRect GlyphBand(const TPdfRect& ABounds, const TPdfMatrix& AMatrix, float AFontSize) {
  const bool upright = std::fabs(AMatrix.b) < 1e-3f && std::fabs(AMatrix.c) < 1e-3f && AMatrix.a > 0 && AMatrix.d > 0;
  if (!upright || !(AFontSize > 0)) return ABounds;
  const double baseline = AMatrix.f;
  TPdfRect band = ABounds;
  const double top = baseline + 0.8 * AFontSize;
  const double bottom = baseline - 0.22 * AFontSize;
  if (top < band.Top && top > band.Bottom) band.Top = top;
  if (bottom > band.Bottom && bottom < band.Top) band.Bottom = bottom;
  return band;
}

// The font size of a text object as the reader sees it: the size times the vertical scale
// of its matrix. The horizontal scale is left out: glyphs widened or narrowed to justify a
// line (font expansion, as pdfTeX's microtype writes it, gives every line a scale of its
// own) or drawn condensed keep their height, and the lines of one paragraph keep one size.
float ObjectFontSize(float ASize, const TPdfMatrix& AMatrix) {
  const float vertical = std::sqrt(AMatrix.c * AMatrix.c + AMatrix.d * AMatrix.d);
  return vertical > 0 ? ASize * vertical : ASize * AMatrix.a;
}

// A big delimiter or operator keeps its outline as its ink and counts as math, whatever
// character (or none) it stands for.
void MarkInk(TPDFLayoutBlock& ABlock) {
  ABlock.InkBounds = ABlock.Bounds;
  ABlock.MathChars = std::max(ABlock.MathChars, 1);
  ABlock.WordChars = 0;
}

// Text objects inside a form (a figure placed as a form XObject), at any depth, in order.
void CollectFormText(const TPdfPageObject& AForm, TPDFLayoutBlocks& ABlocks) {
  for (const TPdfPageObjectHandle& child : AForm.Children) {
    if (!child) continue;
    if (child->Type == TPageObjectType::potForm) {
      CollectFormText(*child, ABlocks);
    } else if (child->Type == TPageObjectType::potText) {
      TPDFLayoutBlock block;
      block.FontSize = ObjectFontSize(child->Font.FontSize, child->Matrix);
      block.Ink = child->InkBounds;
      block.Bounds = block.Ink ? child->Bounds : GlyphBand(child->Bounds, child->Matrix, block.FontSize);
      block.Text = child->Text;
      CountTextChars(block, child->Font.FontName);
      if (block.Ink) MarkInk(block);
      ABlocks.push_back(std::move(block));
    }
  }
}

}  // namespace

void TPDFLayoutAnalyzer::AnalyzePage() {
  FBlocks.clear();
  FLines.clear();
  const int count = FPdf.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = FPdf.GetObjectType(i);
    if (type == TPageObjectType::potForm) {
      // Text drawn through a form is page text as well; without it the labels of a
      // figure placed as a form would be lost with the form.
      if (const TPdfPageObjectHandle form = FPdf.GetObjectHandle(i)) CollectFormText(*form, FBlocks);
      continue;
    }
    if (type != TPageObjectType::potText) continue;
    TPDFLayoutBlock block;
    const TPdfPageObjectHandle object = FPdf.GetObjectHandle(i);
    block.FontSize = object ? ObjectFontSize(FPdf.GetObjectFontSize(i), object->Matrix) : FPdf.GetObjectFontSize(i);
    block.Bounds = FPdf.GetObjectBounds(i);
    block.Ink = object && object->InkBounds;
    if (object && !block.Ink) block.Bounds = GlyphBand(block.Bounds, object->Matrix, block.FontSize);
    block.Text = FPdf.GetObjectText(i);
    CountTextChars(block, object ? object->Font.FontName : std::string());
    if (block.Ink) MarkInk(block);
    FBlocks.push_back(std::move(block));
  }
  // Line numbers in the margin leave the flow before anything is joined: each stays a
  // block of its own, after the others.
  TPDFLayoutBlocks numbers = TakeLineNumbers(FBlocks);
  // The vertical rules of the page (a ruled table's column lines): words on either side of
  // one belong to different cells.
  std::vector<TPdfRect> rules;
  for (int i = 0; i < count; ++i) {
    if (FPdf.GetObjectType(i) != TPageObjectType::potPath) continue;
    const TPdfRect b = FPdf.GetObjectBounds(i);
    if (b.Right - b.Left <= 2.0 && b.Top - b.Bottom >= 6.0) rules.push_back(b);
  }
  if (FBlocks.size() > 1) FBlocks = MergeWords(FBlocks, rules);
  const TPDFLayoutBlocks lines = std::move(FBlocks);
  std::vector<std::vector<size_t>> groups;
  FBlocks = MergeLines(lines, &groups);
  // The lines in block order; the groups then count along them.
  std::vector<std::vector<size_t>> ordered;
  ordered.reserve(groups.size() + numbers.size());
  FLines.reserve(lines.size() + numbers.size());
  for (const std::vector<size_t>& group : groups) {
    ordered.emplace_back();
    for (size_t l : group) {
      ordered.back().push_back(FLines.size());
      FLines.push_back(lines[l]);
    }
  }
  for (TPDFLayoutBlock& number : numbers) {
    ordered.push_back({FLines.size()});
    FLines.push_back(number);
    FBlocks.push_back(std::move(number));
  }
  SetAlignments(FBlocks, FLines, ordered);
}

bool TPDFLayoutAnalyzer::IsSameLine(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  const float v2Top = static_cast<float>(V2.Bounds.Top);
  const float v2Bottom = static_cast<float>(V2.Bounds.Bottom);
  const float w = V2.FontSize > 1.0f ? V2.FontSize : v2Top - v2Bottom;
  const float v1Top = static_cast<float>(V1.Bounds.Top);
  const float v1Bottom = static_cast<float>(V1.Bounds.Bottom);
  // A big delimiter (or operator) is centred on its line's math axis but may reach into
  // the lines above and below: its centre must lie on the line, not the line's on it.
  if (V2.Ink && !V1.Ink) {
    const float centre = v2Bottom + (v2Top - v2Bottom) * 0.5f;
    return v1Bottom - 2.0f < centre && centre < v1Top + 2.0f &&
           static_cast<float>(V2.Bounds.Left) - static_cast<float>(V1.Bounds.Right) < 2.0f * w;
  }
  if (!V2.Ink && IsAlwaysJoined(TrimBlanks(V2.Text))) return true;
  const float centerY = v1Bottom + (v1Top - v1Bottom) * 0.5f;
  return v2Bottom - 2.0f < centerY && centerY < v2Top + 2.0f &&
         static_cast<float>(V2.Bounds.Left) - static_cast<float>(V1.Bounds.Right) < 2.0f * w;
}

namespace {

// One size for the paragraph test: equal up to the rounding of the arithmetic that made
// them (a thousandth of the size), far below any step between two sizes a document uses.
bool IsSameSize(float A, float B) { return std::fabs(A - B) <= 1e-3f * std::max(std::fabs(A), std::fabs(B)); }

}  // namespace

namespace {

// One size for two lines: their first pieces' sizes, or a line's main size where it
// differs (a line that begins with a word in another face goes on as its text does).
bool IsSameLineSize(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (IsSameSize(V1.FontSize, V2.FontSize)) return true;
  if (V2.MainSize > 0 && IsSameSize(V1.FontSize, V2.MainSize)) return true;
  if (V1.MainSize > 0 && IsSameSize(V1.MainSize, V2.FontSize)) return true;
  return V1.MainSize > 0 && V2.MainSize > 0 && IsSameSize(V1.MainSize, V2.MainSize);
}

// The paragraph test without its left-edge test: one size, V2 below V1 and close under it,
// and V2 not beginning a dash or bullet item or a numbered heading in capitals.
bool ContinuesBelow(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (!IsSameLineSize(V1, V2)) return false;
  const float v1Top = static_cast<float>(V1.Bounds.Top);
  const float v1Bottom = static_cast<float>(V1.Bounds.Bottom);
  const float v2Top = static_cast<float>(V2.Bounds.Top);
  float w;
  if (V1.FontSize > 1.0f && V2.FontSize > 1.0f)
    w = V1.FontSize < V2.FontSize ? V1.FontSize : V2.FontSize;
  else
    w = v1Top - v1Bottom;
  if (!(v2Top < v1Bottom)) return false;
  if (v1Bottom - v2Top > 0.7f * w) return false;
  const std::string s = TrimBlanks(V2.Text);
  if (s.size() > 1 && (StartsWith(s, "\xE2\x80\x94") || StartsWith(s, "\xE2\x80\xA2"))) return false;
  if (IsNumberedCapitalHeading(s)) return false;
  return true;
}

// A following line may start up to 10 units right or 20 units left of the block.
bool LeftEdgesClose(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  const float v1Left = static_cast<float>(V1.Bounds.Left);
  const float v2Left = static_cast<float>(V2.Bounds.Left);
  return !(v2Left - v1Left > 10.0f || v1Left - v2Left > 20.0f);
}

}  // namespace

bool TPDFLayoutAnalyzer::IsSameBlock(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  return ContinuesBelow(V1, V2) && LeftEdgesClose(V1, V2);
}

std::string TPDFLayoutAnalyzer::JoinWords(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  const std::string& a = V1.Text;
  const std::string& b = V2.Text;
  if (a.empty() || b.empty()) return a + b;
  const bool blankAtJoin = static_cast<unsigned char>(a.back()) <= 0x20 || static_cast<unsigned char>(b.front()) <= 0x20;
  // Punctuation that always joins belongs to the word before it, whatever the gap.
  if (blankAtJoin || IsAlwaysJoined(TrimBlanks(b))) return a + b;
  const float v2Height = static_cast<float>(V2.Bounds.Top) - static_cast<float>(V2.Bounds.Bottom);
  const float unit = V2.FontSize > 1.0f ? V2.FontSize : v2Height;
  const float gap = static_cast<float>(V2.Bounds.Left) - static_cast<float>(V1.Bounds.Right);
  if (unit > 0.0f && gap >= WordGap * unit) return a + " " + b;
  return a + b;
}

namespace {

// The baseline of a block made from one upright text object: its glyph band reaches 0.22
// font sizes below it (GlyphBand).
double Baseline(const TPDFLayoutBlock& AB) { return AB.Bounds.Bottom + 0.22 * AB.FontSize; }

// Is APiece a raised or lowered piece of the line ALine: a superscript or subscript (a
// footnote mark, an index), set smaller and off the line's baseline?
bool IsOffBaseline(const TPDFLayoutBlock& APiece, const TPDFLayoutBlock& ALine) {
  if (!(APiece.FontSize > 1.0f) || !(ALine.FontSize > 1.0f) || !(APiece.FontSize < 0.9f * ALine.FontSize)) return false;
  return std::fabs(Baseline(APiece) - Baseline(ALine)) > 0.15 * ALine.FontSize;
}

// The sizes of the pieces set on one line's baseline, with the characters each carries:
// the size of most of them is the line's main size, kept beside the first piece's size
// when the two differ (a line of body text that begins with a typewriter name). The
// characters of the text face count first: a typewriter name or a math symbol is often set
// a little larger or smaller than the words around it, and a long name ("\pdfpageattr
// primitive.", or "\pdflastobj." with only its full stop in the text face) must not give
// the line its size. Digits do not count there (a line of code with its number in the
// text face); a line with none of those characters takes the size of most of its own.
class TLineSizes {
public:
  void Clear() { FSizes.clear(); }
  void Add(const TPDFLayoutBlock& APiece) {
    int chars = 0;
    for (unsigned char c : APiece.Text) chars += c > 0x20 && (c & 0xC0) != 0x80;
    int digits = 0;
    for (unsigned char c : APiece.Text) digits += c >= '0' && c <= '9';
    const int text = APiece.FixedPitchChars > 0 ? 0 : std::max(0, chars - APiece.MathChars - digits);
    for (TEntry& entry : FSizes)
      if (entry.Size == APiece.FontSize) {
        entry.Chars += chars;
        entry.TextChars += text;
        return;
      }
    FSizes.push_back({APiece.FontSize, chars, text});
  }
  void Apply(TPDFLayoutBlock& ALine) const {
    ALine.MainSize = 0;
    if (FSizes.size() < 2) return;
    const bool anyText = std::any_of(FSizes.begin(), FSizes.end(), [](const TEntry& E) { return E.TextChars > 0; });
    const auto most = std::max_element(FSizes.begin(), FSizes.end(), [&](const TEntry& A, const TEntry& B) {
      return anyText ? A.TextChars < B.TextChars : A.Chars < B.Chars;
    });
    if (most->Size > 1.0f && most->Size != ALine.FontSize) ALine.MainSize = most->Size;
  }

private:
  struct TEntry {
    float Size;
    int Chars;      // non-blank characters
    int TextChars;  // of them, in neither a typewriter nor a math face, digits aside
  };
  std::vector<TEntry> FSizes;  // in the order met; few per line
};

// Is AMark, set off the baseline at the start of ALine, a raised note mark: one to three
// digits, letters or note symbols (*, daggers, section sign) above the line's baseline, as
// a footnote begins with its number?
bool IsNoteMark(const TPDFLayoutBlock& AMark, const TPDFLayoutBlock& ALine) {
  if (!(Baseline(AMark) > Baseline(ALine))) return false;
  const std::string mark = TrimBlanks(AMark.Text);
  if (mark.empty() || mark.size() > 6) return false;
  static const char* const symbols[] = {"*", "\xE2\x80\xA0", "\xE2\x80\xA1", "\xC2\xA7"};  // * † ‡ §
  for (const char* symbol : symbols)
    if (mark == symbol) return true;
  if (mark.size() > 3) return false;
  return std::all_of(mark.begin(), mark.end(), [](char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
  });
}

void GrowAcross(TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (V2.Bounds.Left < V1.Bounds.Left) V1.Bounds.Left = V2.Bounds.Left;
  if (V2.Bounds.Right > V1.Bounds.Right) V1.Bounds.Right = V2.Bounds.Right;
}

// V1's ink grows by V2's (its outline, or its glyph band when it has none).
void UniteInk(TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  TPdfRect& ink = V1.InkBounds;
  if (!(ink.Top > ink.Bottom)) ink = V1.Bounds;
  const TPdfRect& add = V2.InkBounds.Top > V2.InkBounds.Bottom ? V2.InkBounds : V2.Bounds;
  ink.Left = std::min(ink.Left, add.Left);
  ink.Right = std::max(ink.Right, add.Right);
  ink.Top = std::max(ink.Top, add.Top);
  ink.Bottom = std::min(ink.Bottom, add.Bottom);
}

}  // namespace

// Lines are measured by their own text: a superscript or subscript widens its line but
// does not raise or lower it (a raised footnote mark would otherwise reach into the line
// above, which then no longer lies above it), and a line that begins with one takes the
// size and height of the text that follows it, not of the mark.
namespace {

// Does one of the vertical rules stand in the gap between the line ALine and the next piece
// ANext, across the piece's glyph band and at least two font sizes tall? A table's column
// rule runs past its row; a bar drawn within the text's height (a logo such as "exPkv|def")
// is part of the line.
bool RuleBetween(const TPDFLayoutBlock& ALine, const TPDFLayoutBlock& ANext, const std::vector<TPdfRect>& ARules) {
  if (!(ANext.Bounds.Left > ALine.Bounds.Right)) return false;
  const double centre = (ANext.Bounds.Top + ANext.Bounds.Bottom) / 2;
  const double tall =
      2.0 * (ANext.FontSize > 1.0f ? ANext.FontSize : std::max(1.0, ANext.Bounds.Top - ANext.Bounds.Bottom));
  for (const TPdfRect& r : ARules)
    if (r.Left >= ALine.Bounds.Right - 0.5 && r.Right <= ANext.Bounds.Left + 0.5 && r.Bottom < centre && r.Top > centre &&
        r.Top - r.Bottom >= tall)
      return true;
  return false;
}

}  // namespace

TPDFLayoutBlocks TPDFLayoutAnalyzer::MergeWords(const TPDFLayoutBlocks& ABlocks, const std::vector<TPdfRect>& ARules) {
  TPDFLayoutBlocks merged;
  if (ABlocks.empty()) return merged;
  merged.reserve(ABlocks.size());
  merged.push_back(ABlocks.front());
  size_t pieces = 1;
  TLineSizes sizes;
  sizes.Add(ABlocks.front());
  for (size_t i = 1; i < ABlocks.size(); ++i) {
    TPDFLayoutBlock& last = merged.back();
    const TPDFLayoutBlock& next = ABlocks[i];
    if (!IsSameLine(last, next) || RuleBetween(last, next, ARules)) {
      sizes.Apply(last);
      merged.push_back(next);
      pieces = 1;
      sizes.Clear();
      sizes.Add(next);
      continue;
    }
    std::string text = JoinWords(last, next);
    if (next.Ink || last.Ink) UniteInk(last, next);
    if (next.Ink && !last.Ink) {
      // A big delimiter or operator widens its line; the line keeps its own glyph band.
      GrowAcross(last, next);
    } else if (last.Ink && !next.Ink) {
      // A line that begins with big delimiters is measured by the text that follows them.
      GrowAcross(last, next);
      last.Ink = false;
      last.Bounds.Top = next.Bounds.Top;
      last.Bounds.Bottom = next.Bounds.Bottom;
      last.FontSize = next.FontSize;
      sizes.Clear();
      sizes.Add(next);
    } else if (next.Ink) {
      Grow(last, next);
    } else if (IsOffBaseline(next, last)) {
      GrowAcross(last, next);
    } else if (pieces == 1 && IsOffBaseline(last, next)) {
      last.BeginsWithMark = IsNoteMark(last, next);
      GrowAcross(last, next);
      last.Bounds.Top = next.Bounds.Top;
      last.Bounds.Bottom = next.Bounds.Bottom;
      last.FontSize = next.FontSize;
      sizes.Clear();
      sizes.Add(next);
    } else {
      Grow(last, next);
      sizes.Add(next);
    }
    last.Text = std::move(text);
    last.MathChars += next.MathChars;
    last.WordChars += next.WordChars;
    last.FixedPitchChars += next.FixedPitchChars;
    last.BoldWordChars += next.BoldWordChars;
    ++pieces;
  }
  sizes.Apply(merged.back());
  return merged;
}

namespace {

// A separator line: four or more rule characters and nothing else ("-----", "=====",
// "_____", a row of dashes or box-drawing lines). It parts what is above it from what is
// below it (the head of a table from its rows), so it is a block of its own.
bool IsSeparatorLine(const std::string& AText) {
  const std::string s = TrimBlanks(AText);
  int count = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '-' || c == '_' || c == '=' || c == '~' || c == '*') {
      ++i;
    } else if (s.compare(i, 3, "\xE2\x80\x93") == 0 || s.compare(i, 3, "\xE2\x80\x94") == 0 ||
               s.compare(i, 3, "\xE2\x94\x80") == 0 || s.compare(i, 3, "\xE2\x95\x90") == 0) {  // – — ─ ═
      i += 3;
    } else if (c == ' ') {
      ++i;
      continue;
    } else {
      return false;
    }
    ++count;
  }
  return count >= 4;
}

// The label an item begins with: "[12]", "(3)", "4." or "5)" (one to three digits or one
// letter), followed by a blank; 0 when the text begins otherwise.
int ItemLabelKind(const std::string& AText) {
  size_t i = 0;
  while (i < AText.size() && static_cast<unsigned char>(AText[i]) <= 0x20) ++i;
  auto body = [&](size_t AFrom) {
    size_t j = AFrom;
    while (j < AText.size() && j - AFrom < 3 && AText[j] >= '0' && AText[j] <= '9') ++j;
    if (j == AFrom && j < AText.size() && ((AText[j] >= 'a' && AText[j] <= 'z') || (AText[j] >= 'A' && AText[j] <= 'Z'))) ++j;
    return j;
  };
  auto endsLabel = [&](size_t AAfter) {
    return AAfter >= AText.size() || static_cast<unsigned char>(AText[AAfter]) <= 0x20;
  };
  if (i >= AText.size()) return 0;
  if (AText[i] == '[' || AText[i] == '(') {
    const char close = AText[i] == '[' ? ']' : ')';
    const size_t j = body(i + 1);
    if (j > i + 1 && j < AText.size() && AText[j] == close && endsLabel(j + 1)) return close == ']' ? 1 : 2;
    return 0;
  }
  const size_t j = body(i);
  // A letter with a stop is a word of its own too ("A. Author"); only digits count there.
  if (j > i && j < AText.size() && (AText[j] == '.' || AText[j] == ')') && endsLabel(j + 1)) {
    const bool digits = AText[i] >= '0' && AText[i] <= '9';
    if (AText[j] == ')') return 3;
    if (digits) return 4;
  }
  return 0;
}

// The pitch of two lines of one size: the distance of their glyph bands' bottoms.
double Pitch(const TPDFLayoutBlock& AUpper, const TPDFLayoutBlock& ALower) { return AUpper.Bounds.Bottom - ALower.Bounds.Bottom; }

double UnitOf(const TPDFLayoutBlock& B) {
  return B.FontSize > 1.0f ? static_cast<double>(B.FontSize) : std::max(1.0, B.Bounds.Top - B.Bounds.Bottom);
}

// The number a footnote set on the baseline begins with, as a word processor writes it
// ("1The source ...", "2 All measurements ..."): one to three digits, at most one blank,
// then a capital letter; -1 when the text begins otherwise.
int BaselineNoteNumber(const std::string& AText) {
  size_t i = 0;
  while (i < AText.size() && static_cast<unsigned char>(AText[i]) <= 0x20) ++i;
  int number = 0;
  const size_t from = i;
  while (i < AText.size() && i - from < 3 && AText[i] >= '0' && AText[i] <= '9') number = number * 10 + (AText[i++] - '0');
  if (i == from) return -1;
  if (i < AText.size() && AText[i] == ' ') ++i;
  return i < AText.size() && AText[i] >= 'A' && AText[i] <= 'Z' ? number : -1;
}

// Does ALine continue the paragraph made of ALines[AGroup] (grown into ABlock)? The
// paragraph test of IsSameBlock, and beyond it the paragraph's own indent: once its first
// two lines show a first line set left of the others (a list item or reference with a
// hanging indent) or right of them (a first-line indent), a line at the first line's
// position begins the next item or paragraph, and in a hanging paragraph only lines at the
// continuation's position, at the paragraph's pitch, go on. The second line of a hanging
// paragraph may start up to six font sizes right of the first when the first line was
// broken at the column's edge (ALefts, ARights: the left and right edges of all lines,
// sorted). Two lines sharing their centre, the second not starting where three lines of
// the page start, are a centred block, and lines centred alike go on. A line beginning with the same kind of label as the paragraph ("[2]"
// after "[1]", "2." after "1.") begins a new item. In print smaller than the page's body
// size (ABodySize), a line beginning with the number after the one the paragraph begins
// with, on the baseline and right before a capital, begins the next footnote.
bool ContinuesParagraph(const TPDFLayoutBlock& ABlock, const TPDFLayoutBlocks& ALines,
                        const std::vector<size_t>& AGroup, const TPDFLayoutBlock& ALine,
                        const std::vector<double>& ALefts, const std::vector<double>& ARights, float ABodySize) {
  if (!ContinuesBelow(ABlock, ALine)) return false;
  // A line that begins with a raised note mark begins the next footnote.
  if (ALine.BeginsWithMark) return false;
  if (IsSeparatorLine(ALine.Text) || IsSeparatorLine(ALines[AGroup.back()].Text)) return false;
  const TPDFLayoutBlock& first = ALines[AGroup.front()];
  if (ALine.FontSize < ABodySize && !IsSameSize(ALine.FontSize, ABodySize)) {
    const int note = BaselineNoteNumber(ALine.Text);
    if (note > 0 && BaselineNoteNumber(first.Text) == note - 1) return false;
  }
  const int label = ItemLabelKind(first.Text);
  if (label != 0 && ItemLabelKind(ALine.Text) == label) return false;
  const double size = UnitOf(first);
  const double tol = std::max(1.5, 0.2 * size);
  const bool close = LeftEdgesClose(ABlock, ALine);
  auto near = [](const std::vector<double>& AEdges, double AX) {
    return std::upper_bound(AEdges.begin(), AEdges.end(), AX + 1.0) - std::lower_bound(AEdges.begin(), AEdges.end(), AX - 1.0);
  };
  if (AGroup.size() == 1) {
    // A line set wholly in bold that ends short, over a line that is not bold: a heading
    // or a term on a line of its own ("<fontconfig>" over its description).
    if (first.WordChars > 0 && 10 * first.BoldWordChars >= 9 * first.WordChars && 2 * ALine.BoldWordChars < ALine.WordChars &&
        first.Bounds.Right < ALine.Bounds.Right - 2 * size)
      return false;
    if (close) return true;
    // Two centred lines (a title broken in two), the second not starting where three
    // lines of the page start (as a paragraph's full line under a centred heading does).
    if (std::fabs((ALine.Bounds.Left + ALine.Bounds.Right) - (first.Bounds.Left + first.Bounds.Right)) <= 2 * tol &&
        near(ALefts, ALine.Bounds.Left) < 3)
      return true;
    // The first line must have been broken where the column ends: it ends where other
    // lines of the page end (a justified column's edge), or where the second line does.
    // A short line over an indented one (a sentence before a code example, a term over
    // its description) goes on as before.
    const double hang = ALine.Bounds.Left - first.Bounds.Left;
    if (!(hang > 10.0 && hang <= 6.0 * size)) return false;
    const double right = first.Bounds.Right;
    const auto from = std::lower_bound(ARights.begin(), ARights.end(), right - 1.0);
    const auto to = std::upper_bound(ARights.begin(), ARights.end(), right + 1.0);
    return to - from >= 3 || std::fabs(right - ALine.Bounds.Right) <= tol;
  }
  // Paragraphs set without an indent are parted by a little extra space: a line that lies
  // further below than the paragraph's last two lines lie apart, after a line that ends
  // short of the paragraph's right edge, begins the next one. (A line pushed down by a
  // tall formula follows a full line and goes on.)
  const TPDFLayoutBlock& last = ALines[AGroup.back()];
  const double pitch = Pitch(ALines[AGroup[AGroup.size() - 2]], last);
  if (pitch > 0 && Pitch(last, ALine) > pitch + std::max(1.5, 0.25 * size) &&
      last.Bounds.Right < ABlock.Bounds.Right - 2 * size)
    return false;
  const TPDFLayoutBlock& second = ALines[AGroup[1]];
  const double indent = second.Bounds.Left - first.Bounds.Left;  // > 0: the first line hangs left
  const double firstWidth = first.Bounds.Right - first.Bounds.Left;
  const double secondWidth = second.Bounds.Right - second.Bounds.Left;
  const bool centred = std::fabs((first.Bounds.Left + first.Bounds.Right) - (second.Bounds.Left + second.Bounds.Right)) <=
                           2 * tol &&
                       std::fabs(firstWidth - secondWidth) > 2 * tol;
  // The lines of a centred block share their centre, whatever their lengths.
  if (centred) return close || std::fabs((ALine.Bounds.Left + ALine.Bounds.Right) - (first.Bounds.Left + first.Bounds.Right)) <= 2 * tol;
  if (std::fabs(indent) < std::max(3.0, 0.6 * size)) return close;
  if (std::fabs(ALine.Bounds.Left - first.Bounds.Left) <= tol) return false;
  if (indent > 10.0)
    return std::fabs(ALine.Bounds.Left - second.Bounds.Left) <= tol &&
           std::fabs(Pitch(ALines[AGroup.back()], ALine) - Pitch(first, second)) <= 0.25 * size;
  return close;
}

// The body size of a page: the size of most of its lines' characters.
float BodySize(const TPDFLayoutBlocks& ALines) {
  std::vector<std::pair<float, size_t>> sizes;
  for (const TPDFLayoutBlock& line : ALines) {
    size_t chars = 0;
    for (unsigned char c : line.Text) chars += c > 0x20 && (c & 0xC0) != 0x80;
    auto at = std::find_if(sizes.begin(), sizes.end(), [&](const auto& S) { return IsSameSize(S.first, line.FontSize); });
    if (at == sizes.end())
      sizes.emplace_back(line.FontSize, chars);
    else
      at->second += chars;
  }
  const auto most = std::max_element(sizes.begin(), sizes.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
  return most == sizes.end() ? 0.0f : most->first;
}

bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// A line of TeX input set in a text face (an italic or slanted listing style): it holds a
// control word ("\newdimen") and no word standing free, every run of letters being part of
// a control word or right after a brace, a bracket or other code ("\ourdim=150pt",
// "\protected\ekvdef{our}{width}"). Or it closes a group: nothing but braces, brackets
// and dollar signs. Running text that names a macro has free words around it.
bool IsTexInputLine(const std::string& AText) {
  const std::string s = TrimBlanks(AText);
  if (s.empty()) return false;
  if (s.size() <= 3 && s.find_first_not_of("{}[]()$") == std::string::npos) return true;
  bool control = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && IsAsciiLetter(s[i + 1])) {
      control = true;
      while (i + 1 < s.size() && (IsAsciiLetter(s[i + 1]) || s[i + 1] == '@')) ++i;
      continue;
    }
    // A free word: two or more letters at the line's start or after a blank.
    if (IsAsciiLetter(s[i]) && (i == 0 || s[i - 1] == ' ') && i + 1 < s.size() && IsAsciiLetter(s[i + 1])) return false;
    if (static_cast<unsigned char>(s[i]) >= 0x80 && (i == 0 || s[i - 1] == ' ')) return false;
  }
  return control;
}

// A line of code: nine tenths or more of its characters in a typewriter face, leaving out
// what is set in a math face (the angle brackets of "<fontconfig>" taken from the math
// italic), or a line of TeX input in a text face.
bool IsCodeLine(const TPDFLayoutBlock& ALine) {
  if (ALine.FixedPitchChars == 0) return IsTexInputLine(ALine.Text);
  int chars = 0;
  for (unsigned char c : ALine.Text) chars += c > 0x20 && (c & 0xC0) != 0x80;
  return 10 * ALine.FixedPitchChars >= 9 * std::max(chars - ALine.MathChars, 0);
}

// The lines of listings: runs of two or more lines of code, each right below the one
// before at its size. A listing keeps its lines (a file, a program, terminal output read
// as a paragraph would lose its structure), so each is a block of its own. A lone line in
// a typewriter face (a command, an address) goes on with the text around it, and so does a
// run that a paragraph goes through, its text going on right above and right below it at
// its left edge (a sentence naming one command a line).
std::vector<bool> FindListingLines(const TPDFLayoutBlocks& ALines) {
  const size_t n = ALines.size();
  std::vector<bool> code(n), listing(n, false);
  for (size_t i = 0; i < n; ++i) code[i] = IsCodeLine(ALines[i]);
  for (size_t first = 0; first < n;) {
    size_t last = first;
    while (code[first] && last + 1 < n && code[last + 1] && ContinuesBelow(ALines[last], ALines[last + 1])) ++last;
    if (last > first) {
      const bool through = first > 0 && !code[first - 1] && TPDFLayoutAnalyzer::IsSameBlock(ALines[first - 1], ALines[first]) &&
                           last + 1 < n && !code[last + 1] && TPDFLayoutAnalyzer::IsSameBlock(ALines[last], ALines[last + 1]);
      if (!through) std::fill(listing.begin() + static_cast<long>(first), listing.begin() + static_cast<long>(last) + 1, true);
    }
    first = last + 1;
  }
  return listing;
}

}  // namespace

TPDFLayoutBlocks TPDFLayoutAnalyzer::MergeLines(const TPDFLayoutBlocks& ALines,
                                                std::vector<std::vector<size_t>>* AGroups) {
  // Display formulas first: their lines form blocks of their own and end the paragraph
  // before them.
  const std::vector<int> formula = FindFormulaLines(ALines);
  const std::vector<bool> listing = FindListingLines(ALines);
  struct TGroup {
    TPDFLayoutBlock Block;
    std::vector<size_t> Lines;
  };
  std::vector<TGroup> groups;
  std::vector<int> formulaGroup;
  std::vector<double> lefts, rights;  // where the lines start and end, in order
  lefts.reserve(ALines.size());
  rights.reserve(ALines.size());
  for (const TPDFLayoutBlock& line : ALines) {
    lefts.push_back(line.Bounds.Left);
    rights.push_back(line.Bounds.Right);
  }
  std::sort(lefts.begin(), lefts.end());
  std::sort(rights.begin(), rights.end());
  const float bodySize = BodySize(ALines);
  size_t open = std::string::npos;
  for (size_t i = 0; i < ALines.size(); ++i) {
    const TPDFLayoutBlock& line = ALines[i];
    if (formula[i] >= 0) {
      open = std::string::npos;
      const size_t id = static_cast<size_t>(formula[i]);
      if (id >= formulaGroup.size()) formulaGroup.resize(id + 1, -1);
      if (formulaGroup[id] < 0) {
        formulaGroup[id] = static_cast<int>(groups.size());
        groups.push_back({line, {i}});
        groups.back().Block.Kind = TLayoutBlockKind::lbkFormula;
      } else {
        TGroup& g = groups[static_cast<size_t>(formulaGroup[id])];
        g.Block.Text += "\r\n" + line.Text;
        g.Lines.push_back(i);
      }
      continue;
    }
    if (open != std::string::npos && !listing[i] && !listing[groups[open].Lines.back()] &&
        ContinuesParagraph(groups[open].Block, ALines, groups[open].Lines, line, lefts, rights, bodySize)) {
      TGroup& g = groups[open];
      Grow(g.Block, line);
      g.Block.Text += "\r\n" + line.Text;
      g.Block.MathChars += line.MathChars;
      g.Block.WordChars += line.WordChars;
      g.Block.BoldWordChars += line.BoldWordChars;
      g.Lines.push_back(i);
      continue;
    }
    open = groups.size();
    groups.push_back({line, {i}});
  }
  TPDFLayoutBlocks blocks;
  blocks.reserve(groups.size());
  if (AGroups) AGroups->clear();
  for (TGroup& g : groups) {
    if (g.Block.Kind == TLayoutBlockKind::lbkFormula) g.Block.Bounds = FormulaBounds(ALines, g.Lines);
    blocks.push_back(std::move(g.Block));
    if (AGroups) AGroups->push_back(std::move(g.Lines));
  }
  return blocks;
}

void TPDFLayoutAnalyzer::MergeWords() { FBlocks = MergeWords(FBlocks); }

void TPDFLayoutAnalyzer::MergeLines() { FBlocks = MergeLines(FBlocks, nullptr); }

}  // namespace pdft
