// The glyphs of the display formulas the rules found. A formula is copied as it is, as a
// picture of its region; the pictures leave out the source's glyphs where a block is
// written again, and a paragraph's rectangle (the union of its lines, widened) can reach
// over the top of a formula set close below its last line: the upper limit of a sum, the
// top of an integral sign. Which glyphs a picture keeps is therefore decided by the line
// each character belongs to, not only by the rectangles: a character of a formula line is
// kept wherever it lies. The list is made once per page, from the analysis, before any
// picture is drawn, so every picture of the page (drawn on any thread) decides alike.

#include <cmath>
#include <limits>

#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageCreator.h"

namespace pdft {

namespace {

bool HoldsPoint(const TPdfRect& R, const TPdfPoint& P) {
  return P.X >= std::min(R.Left, R.Right) && P.X <= std::max(R.Left, R.Right) && P.Y >= std::min(R.Top, R.Bottom) &&
         P.Y <= std::max(R.Top, R.Bottom);
}

bool IsBlankCode(uint32_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == 2 || C == 0xA0; }

// Whether a line's big delimiters or operators reach to P: such a glyph is drawn from an
// origin at its top, which lies outside its line's glyph band (half a point of slack for
// the rounding of the outline's box).
bool HoldsInk(const TPDFLayoutBlock& ALine, const TPdfPoint& P) {
  const TPdfRect& r = ALine.InkBounds;
  return r.Top > r.Bottom && HoldsPoint(TPdfRect{r.Left - 0.5, r.Top + 0.5, r.Right + 0.5, r.Bottom - 0.5}, P);
}

// The baseline of a line: its glyph band reaches 0.22 sizes below it.
double LineBaseline(const TPDFLayoutBlock& ALine) { return std::min(ALine.Bounds.Bottom, ALine.Bounds.Top) + 0.22 * ALine.FontSize; }

}  // namespace

std::vector<TPdfPoint> TPageCreator::FormulaGlyphOrigins() const {
  const TPDFLayoutBlocks& blocks = FAnalyzer->Blocks();
  const TPDFLayoutBlocks& lines = FAnalyzer->Lines();
  // Which lines make up formulas (the lines come in block order), and where formulas are.
  std::vector<char> formulaLine;
  formulaLine.reserve(lines.size());
  std::vector<TPdfRect> formulas;
  for (const TPDFLayoutBlock& block : blocks) {
    size_t count = 1;
    for (size_t p = block.Text.find("\r\n"); p != std::string::npos; p = block.Text.find("\r\n", p + 2)) ++count;
    const bool formula = block.Kind == TLayoutBlockKind::lbkFormula;
    if (formula) formulas.push_back(block.Bounds);
    formulaLine.insert(formulaLine.end(), count, formula ? 1 : 0);
  }
  if (formulas.empty() || formulaLine.size() != lines.size()) return {};
  TPdfPage* page = FPdfControl.CurrentPage();
  if (!page) return {};
  std::vector<TPdfPoint> kept;
  const int count = page->CharCount();
  for (int i = 0; i < count; ++i) {
    if (page->IsGeneratedChar(i) || IsBlankCode(page->ReadChar(i))) continue;
    // A glyph is drawn from its origin on the baseline; a large operator of a math
    // extension font hangs below it, so neither its box nor its centre tells its line.
    const TPdfPoint origin = page->GetCharOrigin(i);
    bool near = false;
    for (const TPdfRect& f : formulas) near = near || HoldsPoint(f, origin);
    if (!near) continue;
    // The line whose glyph band holds the origin; of several, the one whose baseline is
    // nearest (an index set close under a paragraph's last line).
    size_t best = lines.size();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t l = 0; l < lines.size(); ++l) {
      if (!HoldsPoint(lines[l].Bounds, origin) && !HoldsInk(lines[l], origin)) continue;
      const double distance = std::fabs(origin.Y - LineBaseline(lines[l]));
      if (distance < bestDistance) {
        bestDistance = distance;
        best = l;
      }
    }
    if (best < lines.size() && formulaLine[best]) kept.push_back(origin);
  }
  return kept;
}

}  // namespace pdft
