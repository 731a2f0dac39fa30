#include "core/pipeline/PDFLayoutAnalyzer.h"

#include <algorithm>
#include <cmath>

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
// a typeset word space is 0.25 to 0.33 sizes and shrinks to about 0.22 in justified lines,
// while kerning between the letters of a word stays far below.
constexpr float WordGap = 0.2f;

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

template <class TTest, class TJoin>
TPDFLayoutBlocks MergeNeighbours(const TPDFLayoutBlocks& ABlocks, TTest ATest, TJoin AJoin) {
  TPDFLayoutBlocks merged;
  if (ABlocks.empty()) return merged;
  merged.reserve(ABlocks.size());
  merged.push_back(ABlocks.front());
  for (size_t i = 1; i < ABlocks.size(); ++i) {
    TPDFLayoutBlock& last = merged.back();
    const TPDFLayoutBlock& next = ABlocks[i];
    if (ATest(last, next)) {
      std::string text = AJoin(last, next);
      Grow(last, next);
      last.Text = std::move(text);
    } else {
      merged.push_back(next);
    }
  }
  return merged;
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

// Text objects inside a form (a figure placed as a form XObject), at any depth, in order.
void CollectFormText(const TPdfPageObject& AForm, TPDFLayoutBlocks& ABlocks) {
  for (const TPdfPageObjectHandle& child : AForm.Children) {
    if (!child) continue;
    if (child->Type == TPageObjectType::potForm) {
      CollectFormText(*child, ABlocks);
    } else if (child->Type == TPageObjectType::potText) {
      TPDFLayoutBlock block;
      block.FontSize = ObjectFontSize(child->Font.FontSize, child->Matrix);
      block.Bounds = GlyphBand(child->Bounds, child->Matrix, block.FontSize);
      block.Text = child->Text;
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
    if (object) block.Bounds = GlyphBand(block.Bounds, object->Matrix, block.FontSize);
    block.Text = FPdf.GetObjectText(i);
    FBlocks.push_back(std::move(block));
  }
  if (FBlocks.size() > 1) MergeWords();
  FLines = FBlocks;
  if (FBlocks.size() > 1) MergeLines();
}

bool TPDFLayoutAnalyzer::IsSameLine(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  const float v2Top = static_cast<float>(V2.Bounds.Top);
  const float v2Bottom = static_cast<float>(V2.Bounds.Bottom);
  const float w = V2.FontSize > 1.0f ? V2.FontSize : v2Top - v2Bottom;
  if (IsAlwaysJoined(TrimBlanks(V2.Text))) return true;
  const float v1Top = static_cast<float>(V1.Bounds.Top);
  const float v1Bottom = static_cast<float>(V1.Bounds.Bottom);
  const float centerY = v1Bottom + (v1Top - v1Bottom) * 0.5f;
  return v2Bottom - 2.0f < centerY && centerY < v2Top + 2.0f &&
         static_cast<float>(V2.Bounds.Left) - static_cast<float>(V1.Bounds.Right) < 2.0f * w;
}

namespace {

// One size for the paragraph test: equal up to the rounding of the arithmetic that made
// them (a thousandth of the size), far below any step between two sizes a document uses.
bool IsSameSize(float A, float B) { return std::fabs(A - B) <= 1e-3f * std::max(std::fabs(A), std::fabs(B)); }

}  // namespace

bool TPDFLayoutAnalyzer::IsSameBlock(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (!IsSameSize(V1.FontSize, V2.FontSize)) return false;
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
  const float v1Left = static_cast<float>(V1.Bounds.Left);
  const float v2Left = static_cast<float>(V2.Bounds.Left);
  if (v2Left - v1Left > 10.0f || v1Left - v2Left > 20.0f) return false;
  const std::string s = TrimBlanks(V2.Text);
  if (s.size() > 1 && (StartsWith(s, "\xE2\x80\x94") || StartsWith(s, "\xE2\x80\xA2"))) return false;
  if (IsNumberedCapitalHeading(s)) return false;
  return true;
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

void GrowAcross(TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) {
  if (V2.Bounds.Left < V1.Bounds.Left) V1.Bounds.Left = V2.Bounds.Left;
  if (V2.Bounds.Right > V1.Bounds.Right) V1.Bounds.Right = V2.Bounds.Right;
}

}  // namespace

// Lines are measured by their own text: a superscript or subscript widens its line but
// does not raise or lower it (a raised footnote mark would otherwise reach into the line
// above, which then no longer lies above it), and a line that begins with one takes the
// size and height of the text that follows it, not of the mark.
TPDFLayoutBlocks TPDFLayoutAnalyzer::MergeWords(const TPDFLayoutBlocks& ABlocks) {
  TPDFLayoutBlocks merged;
  if (ABlocks.empty()) return merged;
  merged.reserve(ABlocks.size());
  merged.push_back(ABlocks.front());
  size_t pieces = 1;
  for (size_t i = 1; i < ABlocks.size(); ++i) {
    TPDFLayoutBlock& last = merged.back();
    const TPDFLayoutBlock& next = ABlocks[i];
    if (!IsSameLine(last, next)) {
      merged.push_back(next);
      pieces = 1;
      continue;
    }
    std::string text = JoinWords(last, next);
    if (IsOffBaseline(next, last)) {
      GrowAcross(last, next);
    } else if (pieces == 1 && IsOffBaseline(last, next)) {
      GrowAcross(last, next);
      last.Bounds.Top = next.Bounds.Top;
      last.Bounds.Bottom = next.Bounds.Bottom;
      last.FontSize = next.FontSize;
    } else {
      Grow(last, next);
    }
    last.Text = std::move(text);
    ++pieces;
  }
  return merged;
}

TPDFLayoutBlocks TPDFLayoutAnalyzer::MergeLines(const TPDFLayoutBlocks& ABlocks) {
  return MergeNeighbours(ABlocks, &TPDFLayoutAnalyzer::IsSameBlock,
                         [](const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2) { return V1.Text + "\r\n" + V2.Text; });
}

void TPDFLayoutAnalyzer::MergeWords() { FBlocks = MergeWords(FBlocks); }

void TPDFLayoutAnalyzer::MergeLines() { FBlocks = MergeLines(FBlocks); }

}  // namespace pdft
