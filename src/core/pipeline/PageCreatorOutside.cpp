// The layout model path's text outside every region: a region the model missed, or one
// the detector dropped for overlapping another (a table whose box took in its caption),
// leaves characters that no block reads and no picture shows. They are not lost: the
// rule analyzer's lines and paragraphs, cut down to those characters, become blocks of
// their own (display formulas among them are copied as they are). The regions' blocks
// take the alignment the rules find for their lines (a centred title, an author line).

#include <algorithm>

#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"

namespace pdft {

namespace {

// Whether the rectangle holds the point, edges included (as the page's region texts read).
bool Holds(const TPdfRect& R, double AX, double AY) {
  return AX >= std::min(R.Left, R.Right) && AX <= std::max(R.Left, R.Right) && AY >= std::min(R.Top, R.Bottom) &&
         AY <= std::max(R.Top, R.Bottom);
}

bool IsBlankCode(uint32_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == 2 || C == 0xA0; }

void Extend(TPdfRect& R, const TPdfRect& B, bool AFirst) {
  const TPdfRect b{std::min(B.Left, B.Right), std::max(B.Top, B.Bottom), std::max(B.Left, B.Right),
                   std::min(B.Top, B.Bottom)};
  if (AFirst) {
    R = b;
    return;
  }
  R.Left = std::min(R.Left, b.Left);
  R.Right = std::max(R.Right, b.Right);
  R.Top = std::max(R.Top, b.Top);
  R.Bottom = std::min(R.Bottom, b.Bottom);
}

}  // namespace

bool TPageCreator::IsPictureRegion(const TYOLODetection& ADetection) const {
  if (ADetection.ClassName == "isolate_formula") return true;
  // A figure full of text is rewritten as text only when figures are translated; else
  // nothing would be written in it and its text would be lost, so it is a picture too.
  if (ADetection.ClassName == "figure") return IsValidFigure(ADetection) || !FFigure;
  return ADetection.ClassName == "table" && !FTable;
}

TArrayPdfRect TPageCreator::OutsideBlocks(const std::vector<bool>& AUsed) {
  TPdfPage* page = FPdfControl.CurrentPage();
  if (!page) return {};
  // Where the page's text is read into a block or shown by a picture.
  TPdfRectArray covered;
  for (size_t i = 0; i < FYOLODetections.size(); ++i) {
    const TYOLODetection& d = FYOLODetections[i];
    if ((i < AUsed.size() && AUsed[i]) || IsPictureRegion(d))
      covered.push_back(FPdfControl.DeviceToPage(RoundRect(d.X1, d.Y1, d.X2, d.Y2)));
  }
  struct TLoose {
    double X, Y;
    TPdfRect Box;
  };
  std::vector<TLoose> loose;
  const int count = page->CharCount();
  for (int i = 0; i < count; ++i) {
    if (page->IsGeneratedChar(i) || IsBlankCode(page->ReadChar(i))) continue;
    const TPdfRect b = page->GetCharBox(i);
    const double x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
    if (std::any_of(covered.begin(), covered.end(), [&](const TPdfRect& R) { return Holds(R, x, y); })) continue;
    loose.push_back({x, y, b});
  }
  if (loose.empty()) return {};

  FAnalyzer->AnalyzePage();
  FRuleBlocksRead = true;
  const TPDFLayoutBlocks& blocks = FAnalyzer->Blocks();
  const TPDFLayoutBlocks& analyzed = FAnalyzer->Lines();
  // The lines of each paragraph (each paragraph one line if they do not add up).
  std::vector<size_t> firstLine, lineCount;
  size_t next = 0;
  for (const TPDFLayoutBlock& block : blocks) {
    size_t n = 1;
    for (size_t p = block.Text.find("\r\n"); p != std::string::npos; p = block.Text.find("\r\n", p + 2)) ++n;
    firstLine.push_back(next);
    lineCount.push_back(n);
    next += n;
  }
  const bool byLines = next == analyzed.size();
  const TPDFLayoutBlocks& lines = byLines ? analyzed : blocks;
  if (!byLines)
    for (size_t b = 0; b < blocks.size(); ++b) {
      firstLine[b] = b;
      lineCount[b] = 1;
    }

  // Each line's own characters outside the regions: the regions read theirs first.
  std::vector<TPdfRectArray> regions{covered};
  for (const TPDFLayoutBlock& line : lines) regions.push_back({line.Bounds});
  const std::vector<std::string> texts = page->GetTextOfRegions(regions, true);
  std::vector<TPdfRect> extent(lines.size());
  std::vector<bool> seen(lines.size(), false);
  for (const TLoose& c : loose)
    for (size_t l = 0; l < lines.size(); ++l)
      if (Holds(lines[l].Bounds, c.X, c.Y)) {
        Extend(extent[l], c.Box, !seen[l]);
        seen[l] = true;
        break;
      }

  TArrayPdfRect out;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const TPDFLayoutBlock& block = blocks[b];
    TPdfRect bounds;
    std::string text;
    size_t taken = 0;
    for (size_t l = firstLine[b]; l < firstLine[b] + lineCount[b]; ++l) {
      if (!seen[l] || l + 1 >= texts.size() || TrimBlanks(texts[l + 1]).empty()) continue;
      Extend(bounds, extent[l], taken == 0);
      if (!text.empty()) text += "\r\n";
      text += texts[l + 1];
      ++taken;
    }
    if (taken == 0) continue;
    // A display formula is copied as it is, like the regions the model finds.
    if (block.Kind == TLayoutBlockKind::lbkFormula) {
      FFormulaRegions.push_back(bounds);
      continue;
    }
    const TPdfDeviceRect r = FPdfControl.PageToDevice(bounds);
    TTextRect rect;
    rect.Left = std::min(r.Left, r.Right) - 2;
    rect.Top = std::min(r.Top, r.Bottom) - 2;
    rect.Right = std::max(r.Left, r.Right) + 2;
    rect.Bottom = std::max(r.Top, r.Bottom) + 2;
    rect.FontSize = block.FontSize;
    rect.Text = std::move(text);
    // The paragraph's alignment and indent hold when all of its lines are kept.
    if (taken == lineCount[b]) {
      rect.Alignment = block.Alignment;
      rect.Indent = block.Indent;
    }
    out.push_back(std::move(rect));
  }
  return out;
}

void TPageCreator::AlignModelBlocks() {
  if (FRects.empty()) return;
  if (!FRuleBlocksRead) {
    FAnalyzer->AnalyzePage();
    FRuleBlocksRead = true;
  }
  const TPDFLayoutBlocks& rules = FAnalyzer->Blocks();
  for (TTextRect& block : FRects) {
    if (block.Alignment != TTextAlignment::taLeft || block.Indent != 0) continue;
    const TPdfRect r = FPdfControl.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom));
    // The paragraphs the rules find in the region, by their centres: all centred (or all
    // set right) make the region so.
    int inside = 0, centred = 0, right = 0;
    for (const TPDFLayoutBlock& rule : rules) {
      if (rule.Kind != TLayoutBlockKind::lbkText) continue;
      const double x = (rule.Bounds.Left + rule.Bounds.Right) / 2, y = (rule.Bounds.Top + rule.Bounds.Bottom) / 2;
      if (!Holds(r, x, y)) continue;
      ++inside;
      centred += rule.Alignment == TTextAlignment::taCenter;
      right += rule.Alignment == TTextAlignment::taRight;
    }
    if (inside > 0 && centred == inside) block.Alignment = TTextAlignment::taCenter;
    else if (inside > 0 && right == inside) block.Alignment = TTextAlignment::taRight;
  }
}

}  // namespace pdft
