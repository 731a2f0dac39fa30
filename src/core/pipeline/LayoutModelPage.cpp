/*
 * Links page frame and layout model in both directions: RenderPageForModel scales the page down or
 * up to the model's input and reports the scales, and AnalyzePageLayout divides the detections by
 * them.
 */
#include "core/pipeline/LayoutModelPage.h"

#include <algorithm>
#include <cmath>

namespace pdft {

TBitmap RenderPageForModel(const TPdfPageFrame& AFrame, int ASide, double& AScaleX, double& AScaleY) {
  AScaleX = AScaleY = 0;
  const TPdfDeviceRect page = AFrame.GetPageRect();
  const int viewW = page.Right - page.Left, viewH = page.Bottom - page.Top;
  if (ASide < 1 || viewW < 1 || viewH < 1) return {};
  const double s = static_cast<double>(ASide) / std::max(viewW, viewH);
  // A 612 x 792 view with ASide 1024 gives 791 x 1024. The lower bound keeps a very narrow page
  // from rounding to zero width.
  const int w = std::clamp(static_cast<int>(std::lround(viewW * s)), 1, ASide);
  const int h = std::clamp(static_cast<int>(std::lround(viewH * s)), 1, ASide);
  TBitmap bmp = AFrame.RenderPage(0, 0, w, h);
  if (bmp.Empty()) return bmp;
  // Taken from the rounded sizes, so the two scales can differ slightly. They stay 0 when the
  // bitmap is empty, so test that before dividing.
  AScaleX = static_cast<double>(w) / viewW;
  AScaleY = static_cast<double>(h) / viewH;
  return bmp;
}

TYOLOResponse AnalyzePageLayout(const TOnnxModel* AModel, const TPdfPageFrame& AFrame, int AImgSize,
                                double AConfidence) {
  // Must come before the slot below, which dereferences the model.
  if (!AModel) return AnalyzeImageStream(nullptr, nullptr, AImgSize, AConfidence);
  // The page's picture is made only when its run is next or under way.
  const TOnnxModel::TInputSlot place(*AModel);
  double sx = 0, sy = 0;
  const TBitmap page = RenderPageForModel(AFrame, AImgSize, sx, sy);
  if (page.Empty()) {
    TYOLOResponse none;
    none.Message = AImgSize < 1 ? "Invalid input size" : "Invalid bitmap size";
    return none;
  }
  TYOLOResponse response = AnalyzeImageStream(AModel, page, AImgSize, AConfidence);
  const TPdfDeviceRect origin = AFrame.GetPageRect();
  for (TYOLODetection& d : response.Detections) {
    // With origin.Left 100 and sx 791/612, X1 = 791 becomes 712.
    d.X1 = static_cast<float>(origin.Left + d.X1 / sx);
    d.X2 = static_cast<float>(origin.Left + d.X2 / sx);
    d.Y1 = static_cast<float>(origin.Top + d.Y1 / sy);
    d.Y2 = static_cast<float>(origin.Top + d.Y2 / sy);
  }
  return response;
}

}  // namespace pdft
