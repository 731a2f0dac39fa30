#pragma once
// Geometry of the blocks of a composed page (the turned regions are TPageCreator::TurnedRegions).

#include <vector>

#include "core/pdf/PdfTypes.h"

namespace pdft {

// Blocks whose rectangles overlap are made disjoint before anything is written, so the
// lines written into one block cannot run over the lines of another. A thin overlap (the
// two-pixel margins of neighbouring lines) is shared: the boundary moves to its middle.
// Otherwise the one cut that loses the least area is made: one rectangle's edge moves to
// the other's facing edge (a line of one block reaching into another block's line; a
// rectangle holding another gives up the side of it that costs the least).
// Cuts only move edges inwards, so only pairs that overlap at the start can overlap later:
// those are found once (by a sweep across the page) and then taken in the order of the
// blocks, as a comparison of every pair would take them.
// A cut that would leave a block too little room to be read (narrower than a quarter of
// its rectangle and than four sizes of its text, or lower than a quarter of it and than
// one size) is not made: another cut is, or the two keep their rectangles.
// AFontSizes: the size of each box's text (0 where none was measured).
void SeparateBoxes(std::vector<TPdfRect>& ABoxes, const std::vector<float>& AFontSizes);

}  // namespace pdft
