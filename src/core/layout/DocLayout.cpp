/*
 * Runs the layout detector on one page image and copies its detections into the response type of
 * the page pipeline, turning exceptions into a message.
 */
#include "core/layout/DocLayout.h"

#include <exception>

#include "core/layout/YoloDetector.h"

namespace pdft {

namespace {

constexpr float LayoutNmsThreshold = 0.45f;

TYoloStringArray DocLayoutClassNames() { return TYoloStringArray(LayoutClassNames.begin(), LayoutClassNames.end()); }

}  // namespace

TYOLOResponse AnalyzeImageStream(const TOnnxModel* Model, const TBitmap* Image, int ImgSize, double Confidence) {
  TYOLOResponse response;
  if (!Model) {
    response.Message = "Layout 모델이 설정되어 있지 않습니다.";
    return response;
  }
  try {
    // Built anew for each call; only the loaded model is shared between calls.
    TYoloDetector detector(Model, "images", "output0", ImgSize, ImgSize, TYoloOutputLayout::yolChannelsFirst);
    detector.SetClassNames(DocLayoutClassNames());
    const TYoloDetectionArray dets =
        detector.DetectDocLayoutYoloV10(Image, static_cast<float>(Confidence), true, LayoutNmsThreshold);
    // Finding nothing is not an error: Success stays false but no Message is set, unlike a
    // failure.
    response.Success = !dets.empty();
    response.Detections.reserve(dets.size());
    for (const TYoloDetection& d : dets) {
      TYOLODetection out;
      out.ClassName = d.ClassName;
      out.ClassID = d.ClassId;
      out.Confidence = d.Confidence;
      out.X1 = d.Rect.Left;
      out.Y1 = d.Rect.Top;
      out.X2 = d.Rect.Right;
      out.Y2 = d.Rect.Bottom;
      response.Detections.push_back(std::move(out));
    }
  } catch (const std::exception& e) {
    // Starts from an empty response, so a failure halfway through the copying leaves no partial
    // detections or Success behind.
    response = TYOLOResponse{};
    response.Message = e.what();
  }
  return response;
}

}  // namespace pdft
