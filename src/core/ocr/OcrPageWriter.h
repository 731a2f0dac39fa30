#pragma once
// TOcrPageWriter: puts the recognised text of a page onto a new page of the target
// document, at the places where it was found.
//
// The source frame's current page is the page that was recognised, rendered whole into an
// image of ImageWidth x ImageHeight pixels (TPdfPageFrame::RenderPage(0, 0, W, H)); the
// layout's boxes are in that image's pixels. The new page has the source page's size.
//
// Two kinds of page:
// - visible (the default): every line whose words are set closely is written as one run,
//   other lines word by word, in black, at the paragraph's size (converted from image
//   pixels to points) on the line's baseline, never wider than its box; the picture
//   blocks the recognition found and the picture regions given (figures, tables,
//   formulas of the layout model) are copied from the page as pictures;
// - searchable: the page's own rendering is the background and every word is written
//   invisibly (text render mode 3) over its own box, stretched to its width, so the copy
//   looks like the scan and its text can be searched and selected.
//
// Thread rule: the thread that owns both frames. The target frame must have a font
// loaded. PDF errors propagate as EPdfException.

#include <string>

#include "core/ocr/TesseractPageLayout.h"
#include "core/pipeline/PageTextModel.h"
#include "core/pipeline/PdfPageFrame.h"

namespace pdft {

// The source frame's current page rendered whole for recognition at ADpi pixels per inch
// (lowered so that no side exceeds MaxOcrImageSide); empty without a page. ADpiUsed
// receives the resolution used.
TBitmap RenderPageForOcr(const TPdfPageFrame& ASource, int ADpi, int& ADpiUsed);

class TOcrPageWriter {
public:
  TOcrPageWriter(TPdfPageFrame& ASource, TPdfPageFrame& ATarget) : FSource(ASource), FTarget(ATarget) {}

  void SetImageSize(int AWidth, int AHeight) {
    FImageWidth = AWidth;
    FImageHeight = AHeight;
  }
  // Crop-box shift of the source page (the negated left and bottom of its crop box).
  void SetShift(double AX, double AY) {
    FShiftX = AX;
    FShiftY = AY;
  }
  void SetSearchable(bool AValue) { FSearchable = AValue; }
  // Resolution of the background of a searchable page and of copied pictures.
  void SetPictureDpi(int AValue) { FPictureDpi = AValue; }
  // Regions of the layout model in device pixels of the source frame; figures, tables and
  // formulas among them are copied as pictures on a visible page.
  void SetDetections(const TYOLODetections& AValue) { FDetections = AValue; }

  // Appends the page and writes the layout onto it; the number of text pieces written.
  int Write(const TTesseractPageLayout& ALayout);

  // Image pixels to the source page's own coordinates (not shifted).
  TPdfPoint ImageToPage(double AX, double AY) const;
  TPdfRect ImageToPage(const TOcrRect& ARect) const;
  // Points per image pixel (vertically).
  double PointsPerPixel() const;

private:
  void AppendPage();
  void CopyPicture(const TPdfRect& AUserRect);
  void WritePiece(const std::string& AText, const TOcrRect& ABox, const TBaseLine& ABaseLine, double ASize);

  TPdfPageFrame& FSource;
  TPdfPageFrame& FTarget;
  int FImageWidth = 0;
  int FImageHeight = 0;
  double FShiftX = 0;
  double FShiftY = 0;
  bool FSearchable = false;
  int FPictureDpi = 300;
  TYOLODetections FDetections;
};

}  // namespace pdft
