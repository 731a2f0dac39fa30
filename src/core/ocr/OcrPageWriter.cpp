/*
 * Puts recognised text and pictures on a new page of the target document. Write appends that page
 * first, so that what follows lands on it, and takes every position from image pixels to page
 * coordinates through the source frame's device mapping. WritePiece places the text and
 * CopyPicture the page pictures, both adding the crop-box shift, and GenerateContent runs once
 * after the last of them. The image size has to be set before Write, because without it image
 * pixels are taken as device pixels.
 */
#include "core/ocr/OcrPageWriter.h"

#include <algorithm>
#include <cmath>

#include "core/ocr/OcrText.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"
#include "core/pipeline/PageCreator.h"

namespace pdft {

namespace {

// Page Y grows upwards, so Top takes the larger value. On a turned page opposite corners can
// arrive swapped on either axis.
TPdfRect NormalizedRect(const TPdfRect& R) {
  return {std::min(R.Left, R.Right), std::max(R.Top, R.Bottom), std::max(R.Left, R.Right), std::min(R.Top, R.Bottom)};
}

bool IsPictureBlock(TessPolyBlockType AType) {
  return AType == PT_FLOWING_IMAGE || AType == PT_HEADING_IMAGE || AType == PT_PULLOUT_IMAGE;
}

}  // namespace

TBitmap RenderPageForOcr(const TPdfPageFrame& ASource, int ADpi, int& ADpiUsed) {
  ADpiUsed = ADpi;
  const double w = ASource.GetPageWidth(), h = ASource.GetPageHeight();
  // Written as !(w > 0) so that a NaN size is refused along with zero and negative ones.
  if (!(w > 0) || !(h > 0) || ADpi <= 0) return {};
  double dpi = ADpi;
  const double largest = std::max(w, h) * dpi / 72.0;
  // Rounding down keeps the longer side within the limit, also after the rounding to whole pixels
  // below.
  if (largest > MaxOcrImageSide) dpi = std::floor(MaxOcrImageSide * 72.0 / std::max(w, h));
  if (dpi < 1) return {};
  ADpiUsed = static_cast<int>(dpi);
  // 842 points at 300 dpi give 842 * 300 / 72 = 3508.3, so 3508 pixels; an extremely thin side
  // still gets one.
  const int pw = std::max(1, static_cast<int>(std::lround(w * ADpiUsed / 72.0)));
  const int ph = std::max(1, static_cast<int>(std::lround(h * ADpiUsed / 72.0)));
  return ASource.RenderPage(0, 0, pw, ph);
}

TPdfPoint TOcrPageWriter::ImageToPage(double AX, double AY) const {
  // The frame may be drawn at another size than the image. With 800 device pixels for 2400 image
  // pixels the scale is 1/3, and image X 1200 lies 400 device pixels right of DrawX.
  const double sx = FImageWidth > 0 ? static_cast<double>(FSource.DrawWidth()) / FImageWidth : 1.0;
  const double sy = FImageHeight > 0 ? static_cast<double>(FSource.DrawHeight()) / FImageHeight : 1.0;
  return FSource.DeviceToPage(FSource.DrawX() + AX * sx, FSource.DrawY() + AY * sy);
}

TPdfRect TOcrPageWriter::ImageToPage(const TOcrRect& ARect) const {
  const TPdfPoint a = ImageToPage(ARect.Left, ARect.Top);
  const TPdfPoint b = ImageToPage(ARect.Right, ARect.Bottom);
  return NormalizedRect({a.X, a.Y, b.X, b.Y});
}

// Taken as the distance between two converted points, because on a page turned by a quarter a step
// down the image changes X and not Y. An image at 300 dpi gives about 72 / 300 = 0.24.
double TOcrPageWriter::PointsPerPixel() const {
  const TPdfPoint a = ImageToPage(0, 0);
  const TPdfPoint b = ImageToPage(0, 1);
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

void TOcrPageWriter::AppendPage() {
  double width = FSource.GetPageWidth(), height = FSource.GetPageHeight();
  TPdfPage* source = FSource.CurrentPage();
  const bool turned = source && (source->Rotation() == TPdfPageRotation::pr90Clockwise ||
                                 source->Rotation() == TPdfPageRotation::pr90CounterClockwide);
  // The new page is created unturned and gets its rotation afterwards, so the sizes of a
  // quarter-turned page are swapped back first: one shown as 842 x 595 is created as 595 x 842.
  if (turned) std::swap(width, height);
  TPdfPage* page = FTarget.Document().NewPage(width, height, -1);
  if (page && source && source->Rotation() != TPdfPageRotation::prNormal) SetPageRotation(*page, source->Rotation());
  FTarget.DocumentChanged();
  // The new page becomes the target's current one, which the later text and picture calls write
  // to.
  FTarget.SetPageNumber(FTarget.PageCount());
}

void TOcrPageWriter::CopyPicture(const TPdfRect& AUserRect) {
  const TPdfRect r = NormalizedRect(AUserRect);
  // Leaves out empty regions, and those with a NaN side, before anything is rendered.
  if (!(r.Right - r.Left > 0) || !(r.Top - r.Bottom > 0)) return;
  const TBitmap bitmap = FSource.RenderPageRegion(r, FPictureDpi, TPdfRegionRenderOptions{});
  if (bitmap.Empty()) return;
  const std::vector<uint8_t> jpeg = TPageCreator::EncodeJpeg(bitmap, 90);
  if (jpeg.empty()) return;
  FTarget.AddJpegImage(jpeg, r.Left + FShiftX, r.Bottom + FShiftY, r.Right - r.Left, r.Top - r.Bottom);
}

void TOcrPageWriter::WritePiece(const std::string& AText, const TOcrRect& ABox, const TBaseLine& ABaseLine,
                                double ASize) {
  // Leading blanks are counted apart, because the box begins at the first word and not at the
  // blanks.
  size_t lead = 0;
  while (lead < AText.size() && AText[lead] == ' ') ++lead;
  const std::string body = AText.substr(lead);
  if (body.find_first_not_of(" \t\r\n") == std::string::npos || !(ASize > 0)) return;
  // The baseline the library found, at the piece's left edge; without one, a fifth of the
  // box above its bottom.
  double baseY = ABox.Bottom - 0.2 * ABox.Height();
  // Interpolates along a sloping baseline: from (100, 50) to (300, 60), a box starting at X 200
  // gets 50 + 10 * 100 / 200 = 55.
  if (ABaseLine.X2 != ABaseLine.X1)
    baseY = ABaseLine.Y1 + static_cast<double>(ABaseLine.Y2 - ABaseLine.Y1) * (ABox.Left - ABaseLine.X1) /
                               (ABaseLine.X2 - ABaseLine.X1);
  else if (ABaseLine.Y1 != 0)
    baseY = ABaseLine.Y1;
  // A line's baseline carried on to a distant word can leave its box, so it is held between the
  // box's edges.
  baseY = std::clamp<double>(baseY, ABox.Top, ABox.Bottom);
  const TPdfRect box = ImageToPage(ABox);
  const double boxWidth = box.Right - box.Left;
  const TPdfPoint origin = ImageToPage(ABox.Left, baseY);
  double size = ASize;
  // Measured without the leading blanks, to compare with the box. On a searchable page a text 40
  // points wide over a box of 50 gets the scale 1.25.
  const double width = FTarget.MeasureText(body, size);
  if (FSearchable) {
    // Invisible, stretched over the word's own box.
    const double scale = width > 0 ? std::clamp(boxWidth / width, 0.05, 20.0) : 1.0;
    FTarget.AddText(AText.substr(lead), static_cast<float>(size), origin.X + FShiftX, origin.Y + FShiftY, clBlack, 255,
                    3, scale);
    return;
  }
  // Never wider than the box: the text shrinks instead.
  if (width > boxWidth && width > 0) size = std::max(1.0, size * boxWidth / width);
  // Blanks before the text (a whole line begins with one) stand left of the box.
  const double leadWidth = lead > 0 ? FTarget.MeasureText(AText.substr(0, lead), size) : 0.0;
  // Moving the start left by the width of the blanks puts the first visible letter on the box's
  // left edge.
  FTarget.AddText(AText, static_cast<float>(size), origin.X - leadWidth + FShiftX, origin.Y + FShiftY, clBlack, 255);
}

int TOcrPageWriter::Write(const TTesseractPageLayout& ALayout) {
  AppendPage();
  // Turns pixel sizes into points and scales the size cap: at 0.25 points per pixel the cap is 15
  // / 0.25 = 60 pixels.
  const double ptPerPx = PointsPerPixel();
  if (FSearchable) {
    // The page as it shows (its crop box), as the background.
    const TPdfPoint a = FSource.DeviceToPage(FSource.DrawX(), FSource.DrawY());
    const TPdfPoint b =
        FSource.DeviceToPage(FSource.DrawX() + FSource.DrawWidth(), FSource.DrawY() + FSource.DrawHeight());
    CopyPicture({a.X, a.Y, b.X, b.Y});
  }
  // The target's font does the measuring, at sizes in image pixels, so the widths compare directly
  // with the word boxes.
  const TOcrMeasure measure = [this](const std::string& AText, double ASize) {
    return FTarget.MeasureText(AText, ASize);
  };
  int pieces = 0;
  for (const TTesseractParagraph* par : ALayout.Paragraphs()) {
    // The cap of one-line sizes is 20 pixels of a view at 96 DPI.
    const double sizePx = ParagraphFontSize(*par, measure, static_cast<int>(std::lround(15.0 / ptPerPx)));
    if (!(sizePx > 0)) continue;
    const double size = sizePx * ptPerPx;
    for (const auto& line : par->TextLines()) {
      const TOcrRect& lr = line->BoundingRect();
      // A searchable page keeps every word on its own box, so a selection follows the scan.
      if (!FSearchable && line->Words().size() > 1 && IsSentence(*line)) {
        WritePiece(GetLineText(*line), lr, line->BaseLine(), size);
        ++pieces;
        continue;
      }
      for (const auto& w : line->Words()) {
        const TOcrRect& wr = w->BoundingRect();
        // A visible word takes its line's top and bottom, so words of different heights share the
        // same limits and the same fallback baseline.
        WritePiece(w->Text(), FSearchable ? wr : TOcrRect{wr.Left, lr.Top, wr.Right, lr.Bottom}, line->BaseLine(),
                   size);
        ++pieces;
      }
    }
  }
  // A searchable page already shows everything in its background, so single pictures are copied
  // only for a visible one.
  if (!FSearchable) {
    for (const auto& block : ALayout.Blocks())
      if (IsPictureBlock(block->BlockType())) CopyPicture(ImageToPage(block->BoundingRect()));
    for (const TYOLODetection& d : FDetections) {
      if (d.ClassName != "figure" && d.ClassName != "isolate_formula" && d.ClassName != "table") continue;
      // Detections are in device pixels already, so the image scale of ImageToPage must not be
      // applied to them.
      const TPdfPoint a = FSource.DeviceToPage(d.X1, d.Y1);
      const TPdfPoint b = FSource.DeviceToPage(d.X2, d.Y2);
      CopyPicture({a.X, a.Y, b.X, b.Y});
    }
  }
  FTarget.GenerateContent();
  return pieces;
}

}  // namespace pdft
