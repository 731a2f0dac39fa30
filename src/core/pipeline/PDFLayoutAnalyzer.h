#pragma once
// TPDFLayoutAnalyzer: finds the text blocks of a page without the layout model, from the
// page's own text objects. Every text object becomes a block; neighbours in object order
// that continue one line are joined into line blocks, then lines that continue one
// paragraph into paragraph blocks. Everything is in page space (points, y up, not
// shifted by the crop box).
//
// Thread rule: one analyzer works on one frame on the frame's thread; it holds no state
// besides the blocks of its last analysis.

#include <string>
#include <vector>

#include "core/pipeline/PageTextModel.h"

namespace pdft {

class TPdfPageFrame;

class TPDFLayoutAnalyzer {
public:
  // APdf is not owned and must outlive the analyzer; its current page is analysed.
  explicit TPDFLayoutAnalyzer(TPdfPageFrame& APdf);

  // Analyses the current page of the frame and replaces Blocks. The caller sets the
  // frame's page first. A page without text objects gives no blocks. Errors of the PDF
  // layer (EPdfException) propagate.
  void AnalyzePage();

  const TPDFLayoutBlocks& Blocks() const { return FBlocks; }
  // The lines the blocks were joined from, in block order: a block of n lines (n - 1 CR LF
  // in its text) is made of the next n of them. Line numbers taken out of the margin come
  // last, each a block of one line.
  const TPDFLayoutBlocks& Lines() const { return FLines; }

  // The two merging passes of AnalyzePage, on the current Blocks.
  void MergeWords();
  void MergeLines();
  // The same passes over any list: only neighbours in order are merged into the block
  // being grown; the result is a new list. A line keeps its first piece's size; the size of
  // most of its characters, where it differs, is its MainSize, which the paragraph test
  // accepts as well.
  // ARules: thin vertical rules of the page (page space); pieces on either side of one
  // are never joined (the cells of a ruled table).
  static TPDFLayoutBlocks MergeWords(const TPDFLayoutBlocks& ABlocks, const std::vector<TPdfRect>& ARules = {});
  // MergeLines also makes each display formula one block (kind lbkFormula, its bounds
  // taking in the whole formula) and ends paragraphs at them; a paragraph follows its own
  // indent (hanging or first-line) as well as the pairwise test. AGroups, when given,
  // receives the lines of ALines each block is made of, in order.
  static TPDFLayoutBlocks MergeLines(const TPDFLayoutBlocks& ALines,
                                     std::vector<std::vector<size_t>>* AGroups = nullptr);

  // Does V2, the next block in object order, continue the line of V1 / the paragraph of
  // V1 (the block being grown)?
  static bool IsSameLine(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2);
  static bool IsSameBlock(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2);

  // The text of V1 and V2 joined on one line: a blank is put between them when a visible
  // gap (0.15 font sizes or more, below the narrowest word space of a tightly justified
  // line) separates them and neither side already has a blank at the join, so words drawn
  // as separate objects stay separate words.
  static std::string JoinWords(const TPDFLayoutBlock& V1, const TPDFLayoutBlock& V2);

private:
  TPdfPageFrame& FPdf;
  TPDFLayoutBlocks FBlocks;
  TPDFLayoutBlocks FLines;
};

}  // namespace pdft
