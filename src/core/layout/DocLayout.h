#pragma once
// Page layout analysis with the DocLayout-YOLO model: one detector call wrapped for the
// page pipeline, returning the shared TYOLOResponse with boxes in pixels of the bitmap.

#include <string>

#include "core/common/Bitmap.h"
#include "core/layout/OnnxModel.h"
#include "core/pipeline/PageTextModel.h"

namespace pdft {

// The model file the program looks for, beside the program or in the data folder.
inline constexpr const char* LayoutModelFileName = "doclayout_yolo.onnx";
// The network input side and the score threshold the page pipeline uses.
inline constexpr int LayoutInputSize = 1024;
inline constexpr double LayoutConfidence = 0.25;

// Runs the layout model (input "images", output "output0", the ten layout classes) on
// Image letterboxed to ImgSize x ImgSize. Detections come highest score first, with
// ClassName, ClassID, Confidence and X1..Y2 in pixels of Image; the other fields stay zero
// for the caller. Success is true when at least one region was found. Never throws: a
// null Model gives "Layout 모델이 설정되어 있지 않습니다.", any failure its message.
TYOLOResponse AnalyzeImageStream(const TOnnxModel* Model, const TBitmap* Image, int ImgSize, double Confidence);
inline TYOLOResponse AnalyzeImageStream(const TOnnxModel* Model, const TBitmap& Image,
                                        int ImgSize = LayoutInputSize, double Confidence = LayoutConfidence) {
  return AnalyzeImageStream(Model, &Image, ImgSize, Confidence);
}

}  // namespace pdft
