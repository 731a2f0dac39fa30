#pragma once
// The layout model run on the current page of a page frame: the page is drawn once at the
// model's input size (its longer side the input side), so the letterbox only copies it,
// and the detections come back in view pixels of the frame, as the text queries take them.

#include "core/common/Bitmap.h"
#include "core/layout/DocLayout.h"
#include "core/pipeline/PdfPageFrame.h"

namespace pdft {

// The current page of AFrame drawn whole (not the part a window shows) with the frame's
// page size and proportions, scaled so that its longer side is ASide pixels. AScaleX and
// AScaleY receive bitmap pixels per view pixel. Empty without a valid page or for a
// non-positive side. Does not throw.
TBitmap RenderPageForModel(const TPdfPageFrame& AFrame, int ASide, double& AScaleX, double& AScaleY);

// AnalyzeImageStream on RenderPageForModel(AFrame, AImgSize), with the detections moved
// to view pixels of AFrame (the frame's draw origin added). Never throws: a null model or
// a page that cannot be drawn gives an unsuccessful response with its message.
TYOLOResponse AnalyzePageLayout(const TOnnxModel* AModel, const TPdfPageFrame& AFrame,
                                int AImgSize = LayoutInputSize, double AConfidence = LayoutConfidence);

}  // namespace pdft
