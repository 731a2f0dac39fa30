#pragma once
// The plain records passed between the stages of page translation: layout regions from
// the detector and the rule analyzer, text blocks with source and translation, and the
// layout class vocabulary. Device space = pixels of the source view (y down); page space
// = PDF points (y up).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pdf/PdfTypes.h"

namespace pdft {

// How the lines of a block sit in its rectangle: along its left edge (also justified
// text), centred, or along its right edge.
enum class TTextAlignment : int { taLeft = 0, taCenter = 1, taRight = 2 };

// One text block of a page, in device space (Top < Bottom).
struct TTextRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  float FontSize = 0;      // points, as measured on the source page; 0 when unknown
  std::string Text;        // source text (UTF-8)
  std::string TargetText;  // translation; equal to Text for untranslated blocks
  TTextAlignment Alignment = TTextAlignment::taLeft;  // as the source's lines sit (rule layout)
  // Points the lines after the first start right of the first (a hanging indent), or,
  // when negative, the first line starts right of the others (a first-line indent).
  double Indent = 0;
};
using TArrayPdfRect = std::vector<TTextRect>;

// One layout region found on a rendered page, in device space.
struct TYOLODetection {
  std::string ClassName;
  int32_t ClassID = 0;
  double Confidence = 0;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  double CenterX = 0, CenterY = 0;
  double Width = 0, Height = 0;
  std::string Text;
  std::string TargetText;
};
using TYOLODetections = std::vector<TYOLODetection>;

struct TYOLOResponse {
  bool Success = false;
  std::string Message;
  double ProcessingTime = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t DetectionCount = 0;
  TYOLODetections Detections;
};

// What a block of the rule analyzer is: text to translate, a display formula (copied as
// it is, never sent to an engine), or one number of a column of line numbers in the
// page margin (kept as it is, in its place).
enum class TLayoutBlockKind : int { lbkText = 0, lbkFormula = 1, lbkLineNumber = 2 };

// One text block found by the rule analyzer, in page space (not shifted).
struct TPDFLayoutBlock {
  TPdfRect Bounds;
  float FontSize = 0;  // font size times the vertical scale of the text matrix (the glyphs' height)
  // Of a line joined from pieces of several sizes: the size of most of its characters when
  // that is not FontSize (the first piece's), else 0.
  float MainSize = 0;
  // Of a line: it begins with a raised note mark (a footnote's number).
  bool BeginsWithMark = false;
  // A big delimiter or operator of a math extension font (or a line of nothing else):
  // Bounds are its outline, reaching far above and below the line it belongs to.
  bool Ink = false;
  // Of a line holding such glyphs: the union of its glyph band and their outlines, what a
  // copy of the line as a picture must take in; unset (Top <= Bottom) otherwise.
  TPdfRect InkBounds;
  std::string Text;    // lines of a merged block joined by CR LF
  TLayoutBlockKind Kind = TLayoutBlockKind::lbkText;
  TTextAlignment Alignment = TTextAlignment::taLeft;
  double Indent = 0;  // as in TTextRect, in points
  // Characters of the text drawn in a math font or being math symbols, and characters of
  // words (letters of any script); digits, punctuation and blanks count as neither.
  int MathChars = 0;
  int WordChars = 0;
  // Non-blank characters drawn in a fixed-pitch (typewriter) face: a line made of nothing
  // else is a line of code, a file listing or terminal output.
  int FixedPitchChars = 0;
  // Characters of words (as WordChars) drawn in a bold face.
  int BoldWordChars = 0;
};
using TPDFLayoutBlocks = std::vector<TPDFLayoutBlock>;

// The ten layout classes, indexed by class id.
inline constexpr std::array<const char*, 10> LayoutClassNames{
    "title",  "plain text",    "abandon",        "figure",          "figure_caption",
    "table",  "table_caption", "table_footnote", "isolate_formula", "formula_caption"};

inline double PointsToPixels(double APoints, double APixelsPerInch) { return APoints * APixelsPerInch / 72.0; }

}  // namespace pdft
