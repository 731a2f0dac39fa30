#pragma once
// The rules by which recognised lines become text on a page: whether a line's words are
// set closely enough to be written as one run, the line's text, and the font sizes.
// Everything here is in pixels of the recognised image; text widths come from a measure
// function (width of a text at a size, in the same units as the size).

#include <functional>
#include <string>

#include "core/ocr/TesseractPageLayout.h"

namespace pdft {

using TOcrMeasure = std::function<double(const std::string& AText, double ASize)>;

// The gaps between the words add up to at most one average character width per word:
// TotalSpace / (n x CharW) <= 1 with CharW = line width / total UTF-8 bytes of the words.
// False for a line without words.
bool IsSentence(const TTesseractTextLine& ALine);
// A blank before each word: " Hello world".
std::string GetLineText(const TTesseractTextLine& ALine);
// The largest whole size, starting at the line's height and not below 1, at which every
// word measured fits the width of its own box; at most AMaxSize (20 view pixels; an image
// at another resolution scales it).
int BestFontSize(const TTesseractTextLine& ALine, const TOcrMeasure& AMeasure, int AMaxSize = 20);
// A paragraph's size: height x 0.54 / lines for several lines, BestFontSize of the line
// for one (at most AMaxSize), 0 for none.
float ParagraphFontSize(const TTesseractParagraph& AParagraph, const TOcrMeasure& AMeasure, int AMaxSize = 20);
// The text of a paragraph as one block: its lines joined by blanks, words by blanks (but
// syllables of Hangul set close together, which the library gives as words, joined).
std::string ParagraphText(const TTesseractParagraph& AParagraph);

}  // namespace pdft
