#pragma once
// The parts of a page that the rule analyzer keeps out of the paragraphs: columns of line
// numbers in the page margin (manuscript line numbering), display formulas, and how the
// lines of a block are aligned. Everything is in page space (points, y up). Nothing here
// throws except std::bad_alloc.

#include <string>
#include <vector>

#include "core/pipeline/PageTextModel.h"

namespace pdft {

// Counts the characters of ABlock.Text into MathChars and WordChars: every non-blank
// character drawn in a math font (a name containing CMMI, CMSY, CMEX, MSAM, MSBM, Math or
// Symbol, in any case) and every math symbol (operators, relations, arrows, the
// mathematical letters) is a math character; letters of any script are word characters;
// digits, punctuation and list bullets are neither. Every non-blank character counts into
// FixedPitchChars when the font is a typewriter face (IsFixedPitchFontName); word characters
// count into BoldWordChars as well when the name says Bold, Black or Heavy.
void CountTextChars(TPDFLayoutBlock& ABlock, const std::string& AFontName);
bool IsMathFontName(const std::string& AFontName);
// A fixed-pitch face by its name, in any case: one with Mono or Courier in it, the TeX
// typewriter faces (CMTT, SFTT, LMTT, ECTT, TCTT, and Nimbus Mono as NimbusMon), or
// Consolas, Inconsolata, Menlo, Typewriter or SourceCode.
bool IsFixedPitchFontName(const std::string& AFontName);

// Takes the numbers of line-number columns out of AObjects (text objects in page order)
// and returns them, each one block of kind lbkLineNumber, aligned as its column is. A
// column is at least three objects of one to four digits sharing their right (or left)
// edge, counting up from top to bottom, one per line, with every other text beside them
// on the page lying right of the column (a left margin) or left of it (a right margin).
// Table columns of numbers and figure axis labels have text on both sides or count the
// other way; they stay.
TPDFLayoutBlocks TakeLineNumbers(TPDFLayoutBlocks& AObjects);

// For each line of ALines (line blocks in page order), the display formula it belongs to
// (0, 1, ...) or -1. A formula starts at a line that is mostly math (at least two math
// characters, twice as many as word characters and more than half of all its characters:
// a line of signs and digits such as "#1 = * / #2" is no formula) and takes in every line of few words
// (a limit, a fraction's part, "exp", an operator) that overlaps it vertically and lies
// within one and a half font sizes of it, and every such mostly-math line up to half a
// size above or below it, until nothing more joins.
std::vector<int> FindFormulaLines(const TPDFLayoutBlocks& ALines);

// The rectangle a formula made of ALines[AMembers] is copied from: the lines' union,
// widened to take in the parts of big operators, limits and accents that reach past the
// lines' glyph bands, but never into another line of the page.
TPdfRect FormulaBounds(const TPDFLayoutBlocks& ALines, const std::vector<size_t>& AMembers);

// Sets the alignment of every text block of ABlocks, whose lines are AGroups[k] of
// ALines, against the block's column (the widest column holding it, a column being where
// three or more full lines start and end together, a full line one that starts where
// three lines start and ends where three lines end; the page's text as a whole where no
// column holds it): lines of a block sharing their centres but not their left edges are
// centred; lines ending together at the column's right edge, starting well inside it and
// not together, are right-aligned. A block of one line that does not start at its
// column's left edge or where three lines start (within 0.3 points), has no line
// starting where it does just above or below it, and has its row in the column to itself
// is centred when its centre is the column's centre (within 1.5 points, inset from both
// edges by a font size) or the page text's (inset by two), right-aligned when it ends at
// the column's right edge and starts two font sizes or more inside it. A left-aligned
// block whose lines after the first share their left edge gets that edge's distance from
// the first line's as its Indent, when it is at least 0.6 font sizes (and 3 points) and at
// most 6 font sizes.
void SetAlignments(TPDFLayoutBlocks& ABlocks, const TPDFLayoutBlocks& ALines,
                   const std::vector<std::vector<size_t>>& AGroups);

}  // namespace pdft
