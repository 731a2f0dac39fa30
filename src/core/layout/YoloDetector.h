#pragma once
// The document layout detector: turns a page bitmap into a DocLayout-YOLO input tensor
// (letterboxed, planar RGB in 0..1), runs the model, decodes its end-to-end output of one
// row (x1, y1, x2, y2, score, class) per detection, drops low scores and regions contained
// in better ones, and maps the boxes back to bitmap pixels.
//
// Threads: a detector holds no mutable state besides its class names; several threads may
// run detections on one model at once, each with its own detector.

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/layout/OnnxModel.h"

namespace pdft {

// A box in pixels of the analysed bitmap.
struct TYoloRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};
TYoloRectF MakeYoloRectF(float ALeft, float ATop, float ARight, float ABottom);

// The detector's own result record (the pipeline's record is TYOLODetection).
struct TYoloDetection {
  int32_t ClassId = 0;
  std::string ClassName;
  float Confidence = 0;
  TYoloRectF Rect;
};
using TYoloDetectionArray = std::vector<TYoloDetection>;
using TYoloStringArray = std::vector<std::string>;

// Stored by the detector for other YOLO heads; document detection does not depend on it.
enum class TYoloOutputLayout : int { yolChannelsFirst = 0, yolBoxesFirst = 1 };

// The 80 COCO classes, the class names of a new detector.
const TYoloStringArray& CocoClassNames();

class TYoloDetector {
public:
  // AModel is not owned and must outlive the detector. Throws EOnnxRuntime "YOLO model is
  // nil" for a null model and "Invalid input size" for a non-positive input side.
  TYoloDetector(const TOnnxModel* AModel, const std::string& AInputName, const std::string& AOutputName,
                int AInputWidth, int AInputHeight, TYoloOutputLayout AOutputLayout);

  void SetClassNames(const TYoloStringArray& ANames) { FClassNames = ANames; }
  const TYoloStringArray& ClassNames() const { return FClassNames; }
  int InputWidth() const { return FInputWidth; }
  int InputHeight() const { return FInputHeight; }
  TYoloOutputLayout OutputLayout() const { return FOutputLayout; }

  // Letterbox: the bitmap scaled to fit the input keeping its aspect ratio, centred on grey
  // 114/255, as planar RGB floats (channel, row, column). AScale is input pixels per bitmap
  // pixel; APadX/APadY the border before the image. Throws EOnnxRuntime "Bitmap is nil" or
  // "Invalid bitmap size".
  void BitmapToYoloInput(const TBitmap* ABitmap, TOrtFloatArray& AInput, float& AScale, float& APadX,
                         float& APadY) const;
  void BitmapToYoloInput(const TBitmap& ABitmap, TOrtFloatArray& AInput, float& AScale, float& APadX,
                         float& APadY) const {
    BitmapToYoloInput(&ABitmap, AInput, AScale, APadX, APadY);
  }

  // Runs the model on the bitmap and returns the detections in bitmap pixels with a score
  // of at least AConfidenceThreshold; with AApplyNms, contained regions are dropped and the
  // rest is ordered by falling score (ANmsThreshold is accepted for the interface only).
  // Throws EOnnxRuntime (the letterbox messages, the runtime's, or "Unexpected
  // YOLOv10/DocLayout output size. Output length=%d, expected N*6").
  TYoloDetectionArray DetectDocLayoutYoloV10(const TBitmap* ABitmap, float AConfidenceThreshold, bool AApplyNms,
                                             float ANmsThreshold) const;
  TYoloDetectionArray DetectDocLayoutYoloV10(const TBitmap& ABitmap, float AConfidenceThreshold, bool AApplyNms,
                                             float ANmsThreshold) const {
    return DetectDocLayoutYoloV10(&ABitmap, AConfidenceThreshold, AApplyNms, ANmsThreshold);
  }

  // Decodes raw model output for a bitmap of ABitmapWidth x ABitmapHeight letterboxed with
  // AScale, APadX, APadY (the steps of DetectDocLayoutYoloV10 after inference). Throws the
  // N*6 message.
  TYoloDetectionArray DecodeDocLayoutOutput(const TOrtFloatArray& AOutput, int ABitmapWidth, int ABitmapHeight,
                                            float AScale, float APadX, float APadY,
                                            float AConfidenceThreshold) const;

private:
  const TOnnxModel* FModel = nullptr;
  std::string FInputName;
  std::string FOutputName;
  int32_t FInputWidth = 0;
  int32_t FInputHeight = 0;
  TYoloStringArray FClassNames;
  TYoloOutputLayout FOutputLayout = TYoloOutputLayout::yolChannelsFirst;
};

// Keeps, in order of falling score, every detection whose centre does not lie in a kept
// one (and that does not contain a kept one's centre, see PiR). ANmsThreshold takes no part.
TYoloDetectionArray ApplyNms(const TYoloDetectionArray& ADetections, float ANmsThreshold);
// Selection sort by falling confidence; among equal scores the first one found moves up.
void SortDetectionsByConfidenceDesc(TYoloDetectionArray& ADetections);
void AddDetection(TYoloDetectionArray& ADetections, const TYoloDetection& ADetection);
// True when the centre of the smaller of the two boxes lies strictly inside the other
// (A's centre in B when both have the same area).
bool PiR(const TYoloRectF& A, const TYoloRectF& B);
float ClampSingle(float AValue, float AMin, float AMax);
// Splits a TBitmap colour (0xAARRGGBB) into its red, green and blue bytes.
void ColorToRGBBytes(uint32_t AColor, uint8_t& R, uint8_t& G, uint8_t& B);

// Scales a BGRA bitmap to ANewWidth x ANewHeight with a triangle filter widened to the
// scale when shrinking; the result is packed RGB, 3 bytes a pixel, rows top-down.
std::vector<uint8_t> ScaleBitmapToRgb(const TBitmap& ABitmap, int ANewWidth, int ANewHeight);

}  // namespace pdft
