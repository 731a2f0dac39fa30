/*
 * Finds layout regions on a page picture by resampling it into a model's input tensor, running the
 * model and turning the returned rows into named boxes. DetectDocLayoutYoloV10 drives the whole
 * path: BitmapToYoloInput fills the tensor, the model runs, DecodeDocLayoutOutput filters the rows
 * and ApplyNms optionally thins them. The scale and the two pads produced by the letterbox step
 * must reach the decoder unchanged, since it inverts them to get back to bitmap pixels. Both the
 * tensor and the packed RGB output of ScaleBitmapToRgb come from one row-by-row resampler,
 * ScaleRows, whose weights MakeTaps works out once per axis.
 */
#include "core/layout/YoloDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace pdft {

namespace {

// The grey of the letterbox border, as the model was trained with it.
constexpr float LetterboxGrey = 114.0f / 255.0f;
// Floats per output row: corners at 0 to 3, score at 4, class at 5. The text in
// FormatOutputSizeError spells out the same 6.
constexpr int RowFloats = 6;

// Source taps and weights of one output sample of a 1-D resampling.
struct TTaps {
  // Weights[k] belongs to source sample First + k; MakeTaps leaves at least one weight, and all
  // the samples lie inside the source.
  int First = 0;
  std::vector<float> Weights;
};

// Both lengths must be above 0, as each is used as a divisor. Shrinking 4 samples to 2 gives scale
// 0.5 and radius 2; output 0 has its centre at 0.5, so samples 0, 1 and 2 weigh 0.75, 0.75 and
// 0.25, which become about 0.43, 0.43 and 0.14 after dividing by their sum, 1.75.
std::vector<TTaps> MakeTaps(int ASrc, int ADst) {
  std::vector<TTaps> taps(ADst);
  const double scale = static_cast<double>(ADst) / ASrc;
  // Shrinking widens the triangle to cover every source pixel (an area-like average);
  // enlarging keeps it at one pixel, which is bilinear interpolation.
  const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
  for (int d = 0; d < ADst; ++d) {
    // The half-pixel shifts line up pixel centres rather than left edges, so both ends of the axis
    // are treated alike.
    const double centre = (d + 0.5) / scale - 0.5;
    // The + 1 here and the - 1 below leave out samples exactly one radius away, whose weight would
    // be 0. At equal sizes this leaves a single tap of weight 1, an exact copy.
    int first = static_cast<int>(std::floor(centre - radius)) + 1;
    int last = static_cast<int>(std::ceil(centre + radius)) - 1;
    first = std::max(first, 0);
    last = std::min(last, ASrc - 1);
    // An empty range falls back to the nearest valid sample, so Weights[0] exists further down.
    if (last < first) first = last = std::clamp(static_cast<int>(std::lround(centre)), 0, ASrc - 1);
    TTaps& t = taps[d];
    t.First = first;
    double sum = 0;
    for (int s = first; s <= last; ++s) {
      double w = 1.0 - std::fabs(s - centre) / radius;
      if (w < 0) w = 0;
      t.Weights.push_back(static_cast<float>(w));
      sum += w;
    }
    if (sum <= 0) {
      t.Weights.assign(t.Weights.size(), 0.0f);
      t.Weights[0] = 1.0f;
    } else {
      // Clamping at the borders cuts off part of the triangle; dividing by what is left keeps the
      // brightness there. Enlarging 2 to 4, output 0 has only sample 0 with weight 0.75, which
      // becomes 1.
      for (float& w : t.Weights) w = static_cast<float>(w / sum);
    }
  }
  return taps;
}

std::string FormatOutputSizeError(size_t ALength) {
  char msg[128];
  std::snprintf(msg, sizeof msg, "Unexpected YOLOv10/DocLayout output size. Output length=%lld, expected N*6",
                static_cast<long long>(ALength));
  return msg;
}

// ARow must have RowFloats readable values; the decoder ensures this by checking the output length
// first.
bool AllFinite(const float* ARow) {
  for (int i = 0; i < RowFloats; ++i)
    if (!std::isfinite(ARow[i])) return false;
  return true;
}

}  // namespace

TYoloRectF MakeYoloRectF(float ALeft, float ATop, float ARight, float ABottom) {
  return TYoloRectF{ALeft, ATop, ARight, ABottom};
}

const TYoloStringArray& CocoClassNames() {
  // The position in the list is the class id, so the order matters: id 0 is "person". The list is
  // built once, on first use, and C++ makes that initialisation thread-safe.
  static const TYoloStringArray names = {
      "person",        "bicycle",      "car",          "motorcycle",    "airplane",     "bus",
      "train",         "truck",        "boat",         "traffic light", "fire hydrant", "stop sign",
      "parking meter", "bench",        "bird",         "cat",           "dog",          "horse",
      "sheep",         "cow",          "elephant",     "bear",          "zebra",        "giraffe",
      "backpack",      "umbrella",     "handbag",      "tie",           "suitcase",     "frisbee",
      "skis",          "snowboard",    "sports ball",  "kite",          "baseball bat", "baseball glove",
      "skateboard",    "surfboard",    "tennis racket", "bottle",       "wine glass",   "cup",
      "fork",          "knife",        "spoon",        "bowl",          "banana",       "apple",
      "sandwich",      "orange",       "broccoli",     "carrot",        "hot dog",      "pizza",
      "donut",         "cake",         "chair",        "couch",         "potted plant", "bed",
      "dining table",  "toilet",       "tv",           "laptop",        "mouse",        "remote",
      "keyboard",      "cell phone",   "microwave",    "oven",          "toaster",      "sink",
      "refrigerator",  "book",         "clock",        "vase",          "scissors",     "teddy bear",
      "hair drier",    "toothbrush"};
  return names;
}

// The class names start as a copy of the COCO list, so a model with other classes needs
// SetClassNames before its detections are named.
TYoloDetector::TYoloDetector(const TOnnxModel* AModel, const std::string& AInputName, const std::string& AOutputName,
                             int AInputWidth, int AInputHeight, TYoloOutputLayout AOutputLayout)
    : FModel(AModel),
      FInputName(AInputName),
      FOutputName(AOutputName),
      FInputWidth(AInputWidth),
      FInputHeight(AInputHeight),
      FClassNames(CocoClassNames()),
      FOutputLayout(AOutputLayout) {
  if (!FModel) throw EOnnxRuntime("YOLO model is nil");
  // A non-positive side would make the tensor size meaningless (or negative).
  if (FInputWidth <= 0 || FInputHeight <= 0) throw EOnnxRuntime("Invalid input size");
}

namespace {

// Scales ABitmap to ANewWidth x ANewHeight one output row at a time: the source rows under
// the row's vertical taps are blended into one float row (cache-sized), then blended
// horizontally and quantised to bytes, the precision of a 24-bit working bitmap. ASink
// receives (row, packed RGB bytes of the row).
template <typename TSink>
void ScaleRows(const TBitmap& ABitmap, int ANewWidth, int ANewHeight, TSink&& ASink) {
  // The bitmap and both target sides must be non-empty, because MakeTaps divides by them; both
  // callers check or enforce this first.
  const int w = ABitmap.Width(), h = ABitmap.Height();
  const std::vector<TTaps> xt = MakeTaps(w, ANewWidth);
  const std::vector<TTaps> yt = MakeTaps(h, ANewHeight);
  std::vector<float> acc(static_cast<size_t>(w) * 3);
  std::vector<uint8_t> rgb(static_cast<size_t>(ANewWidth) * 3);
  for (int y = 0; y < ANewHeight; ++y) {
    const TTaps& vt = yt[y];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (size_t k = 0; k < vt.Weights.size(); ++k) {
      const float wgt = vt.Weights[k];
      const uint8_t* src = ABitmap.ScanLine(vt.First + static_cast<int>(k));
      float* a = acc.data();
      // Source pixels are 4 bytes in B, G, R, A order and the accumulator holds R, G, B, hence the
      // reversed indices; alpha is not read.
      for (int x = 0; x < w; ++x, src += 4, a += 3) {
        a[0] += wgt * src[2];
        a[1] += wgt * src[1];
        a[2] += wgt * src[0];
      }
    }
    uint8_t* dst = rgb.data();
    for (int x = 0; x < ANewWidth; ++x, dst += 3) {
      const TTaps& t = xt[x];
      const float* a = acc.data() + static_cast<size_t>(t.First) * 3;
      float r = 0, g = 0, b = 0;
      for (float wgt : t.Weights) {
        r += wgt * a[0];
        g += wgt * a[1];
        b += wgt * a[2];
        a += 3;
      }
      // The weights are non-negative and sum to 1, so the sums stay within 0..255 up to
      // rounding error.
      dst[0] = static_cast<uint8_t>(std::min(r + 0.5f, 255.0f));
      // Adding 0.5 before the cast truncates rounds to the nearest byte: 127.6 becomes 128. The
      // cap keeps full white, 255.5 at this point, and any rounding excess at 255.
      dst[1] = static_cast<uint8_t>(std::min(g + 0.5f, 255.0f));
      dst[2] = static_cast<uint8_t>(std::min(b + 0.5f, 255.0f));
    }
    // The row buffer is reused for the next row, so the sink must copy or consume it before
    // returning.
    ASink(y, rgb.data());
  }
}

}  // namespace

// Negative sides count as 0, so they give an empty result instead of wrapping to a huge size. An
// empty bitmap with a valid target size gives a full-size buffer of zeros.
std::vector<uint8_t> ScaleBitmapToRgb(const TBitmap& ABitmap, int ANewWidth, int ANewHeight) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(0, ANewWidth)) * std::max(0, ANewHeight) * 3);
  if (ABitmap.Empty() || ANewWidth <= 0 || ANewHeight <= 0) return out;
  const size_t rowBytes = static_cast<size_t>(ANewWidth) * 3;
  ScaleRows(ABitmap, ANewWidth, ANewHeight,
            [&](int AY, const uint8_t* ARow) { std::copy(ARow, ARow + rowBytes, out.data() + AY * rowBytes); });
  return out;
}

void TYoloDetector::BitmapToYoloInput(const TBitmap* ABitmap, TOrtFloatArray& AInput, float& AScale, float& APadX,
                                      float& APadY) const {
  if (!ABitmap) throw EOnnxRuntime("Bitmap is nil");
  AInput.clear();
  const int w = ABitmap->Width(), h = ABitmap->Height();
  if (w < 1 || h < 1) throw EOnnxRuntime("Invalid bitmap size");

  // The smaller ratio makes both sides fit. An 800 x 1000 bitmap in a 1024 x 1024 input gets
  // min(1.28, 1.024) = 1.024 and becomes 819 x 1024, with APadX 102.5 and APadY 0; the image then
  // starts at column 102, leaving 103 grey columns on the right.
  AScale = static_cast<float>(std::min(static_cast<double>(FInputWidth) / w, static_cast<double>(FInputHeight) / h));
  // nearbyint rounds halves to even in the default rounding mode.
  const int newW = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(w) * AScale)));
  // At least 1 pixel is kept on each side: a 5000 x 1 strip scaled by 0.2048 would otherwise round
  // to height 0, which MakeTaps cannot take.
  const int newH = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(h) * AScale)));
  APadX = static_cast<float>((FInputWidth - newW) * 0.5);
  APadY = static_cast<float>((FInputHeight - newH) * 0.5);

  const size_t plane = static_cast<size_t>(FInputWidth) * FInputHeight;
  // The whole tensor is filled with grey first, so the border needs no pass of its own after the
  // image is written.
  AInput.assign(plane * 3, LetterboxGrey);
  const int offX = static_cast<int>(std::trunc(APadX));
  const int offY = static_cast<int>(std::trunc(APadY));
  // Only the part of the scaled image that lands inside the input is written.
  const int xFrom = std::max(0, -offX), xTo = std::min(newW, FInputWidth - offX);
  float* r = AInput.data();
  float* g = r + plane;
  float* b = g + plane;
  // Byte / 255 as the division gives it, looked up.
  static const std::array<float, 256> unit = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
    return t;
  }();
  // Rows go straight from the resampler into the three planes, so no complete scaled picture is
  // held in memory.
  ScaleRows(*ABitmap, newW, newH, [&](int AY, const uint8_t* ARow) {
    const int row = AY + offY;
    if (row < 0 || row >= FInputHeight) return;
    const uint8_t* src = ARow + static_cast<size_t>(xFrom) * 3;
    size_t idx = static_cast<size_t>(row) * FInputWidth + (xFrom + offX);
    for (int x = xFrom; x < xTo; ++x, ++idx, src += 3) {
      r[idx] = unit[src[0]];
      g[idx] = unit[src[1]];
      b[idx] = unit[src[2]];
    }
  });
}

// An empty output passes the length check and gives no detections. Surviving rows keep the model's
// order.
TYoloDetectionArray TYoloDetector::DecodeDocLayoutOutput(const TOrtFloatArray& AOutput, int ABitmapWidth,
                                                         int ABitmapHeight, float AScale, float APadX, float APadY,
                                                         float AConfidenceThreshold) const {
  if (AOutput.size() % RowFloats != 0) throw EOnnxRuntime(FormatOutputSizeError(AOutput.size()));
  TYoloDetectionArray result;
  const float maxX = static_cast<float>(ABitmapWidth - 1);
  const float maxY = static_cast<float>(ABitmapHeight - 1);
  for (size_t i = 0; i + RowFloats <= AOutput.size(); i += RowFloats) {
    const float* row = AOutput.data() + i;
    // A row with NaN or infinity carries no box and no class; it is dropped rather than
    // turned into an undefined integer or a NaN rectangle.
    if (!AllFinite(row)) continue;
    const float score = row[4];
    if (score < AConfidenceThreshold) continue;
    const float cls = std::nearbyint(row[5]);
    // Converting an out-of-range float to an integer is undefined, so the range is tested first.
    // The upper test is >= because the largest int32, 2147483647, rounds up to 2147483648 as a
    // float.
    if (cls < static_cast<float>(std::numeric_limits<int32_t>::min()) ||
        cls >= static_cast<float>(std::numeric_limits<int32_t>::max()))
      continue;
    const int32_t classId = static_cast<int32_t>(cls);
    // Undoes the letterbox: with scale 1.024 and pad 102.5, input column 358.5 maps to 256 / 1.024
    // = 250 in the bitmap.
    float x1 = (row[0] - APadX) / AScale;
    float y1 = (row[1] - APadY) / AScale;
    float x2 = (row[2] - APadX) / AScale;
    float y2 = (row[3] - APadY) / AScale;
    x1 = ClampSingle(x1, 0, maxX);
    x2 = ClampSingle(x2, 0, maxX);
    y1 = ClampSingle(y1, 0, maxY);
    y2 = ClampSingle(y2, 0, maxY);
    // A box lying wholly in the grey border has both edges clamped to the same value and is
    // dropped here, as is one with swapped corners.
    if (x2 <= x1 || y2 <= y1) continue;
    TYoloDetection d;
    d.ClassId = classId;
    // An id without a name, negative ones included, is shown as its number, such as "80" with the
    // COCO list.
    d.ClassName = classId >= 0 && static_cast<size_t>(classId) < FClassNames.size() ? FClassNames[classId]
                                                                                    : std::to_string(classId);
    d.Confidence = score;
    d.Rect = MakeYoloRectF(x1, y1, x2, y2);
    AddDetection(result, d);
  }
  return result;
}

TYoloDetectionArray TYoloDetector::DetectDocLayoutYoloV10(const TBitmap* ABitmap, float AConfidenceThreshold,
                                                          bool AApplyNms, float ANmsThreshold) const {
  float scale = 0, padX = 0, padY = 0;
  // Declared outside the block so that decoding runs after the slot has been given back.
  TOrtFloatArray output;
  {
    // The input tensor (12 MiB at 1024 x 1024) exists only while this caller's run is due.
    const TOnnxModel::TRunSlot slot(*FModel);
    // Destroyed before the slot, being declared after it, so the tensor's memory is freed before
    // another caller is let through. A null bitmap throws in the next call, ahead of the
    // dereference further down.
    TOrtFloatArray input;
    BitmapToYoloInput(ABitmap, input, scale, padX, padY);
    // Batch, channel, height, width: height comes before width, matching the row-by-row planes
    // written above.
    const std::vector<int64_t> shape = {1, 3, FInputHeight, FInputWidth};
    output = FModel->RunFloat(FInputName, input, shape, FOutputName);
  }
  TYoloDetectionArray dets =
      DecodeDocLayoutOutput(output, ABitmap->Width(), ABitmap->Height(), scale, padX, padY, AConfidenceThreshold);
  return AApplyNms ? ApplyNms(dets, ANmsThreshold) : dets;
}

// Swapping can reorder equal scores: for 0.5 (a), 0.5 (b), 0.9 the result is 0.9, b, a. With
// ApplyNms this can decide which of two equal boxes is kept.
void SortDetectionsByConfidenceDesc(TYoloDetectionArray& ADetections) {
  const size_t n = ADetections.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < n; ++j)
      if (ADetections[j].Confidence > ADetections[best].Confidence) best = j;
    if (best != i) std::swap(ADetections[i], ADetections[best]);
  }
}

void AddDetection(TYoloDetectionArray& ADetections, const TYoloDetection& ADetection) {
  ADetections.push_back(ADetection);
}

// For A = (0, 0, 10, 10) and B = (6, 0, 12, 10), B is smaller and its centre (9, 5) lies in A, so
// the result is true. With B.Left at 8 the centre falls on A's edge at x = 10 and the result is
// false.
bool PiR(const TYoloRectF& A, const TYoloRectF& B) {
  const float areaA = (A.Right - A.Left) * (A.Bottom - A.Top);
  const float areaB = (B.Right - B.Left) * (B.Bottom - B.Top);
  const TYoloRectF& inner = areaB < areaA ? B : A;
  const TYoloRectF& outer = areaB < areaA ? A : B;
  const float cx = (inner.Left + inner.Right) * 0.5f;
  const float cy = (inner.Top + inner.Bottom) * 0.5f;
  return outer.Left < cx && cx < outer.Right && outer.Top < cy && cy < outer.Bottom;
}

// Going from the best score down, each kept box strikes out later ones that PiR pairs with it,
// whichever of the two is larger; a large box scoring 0.6 around a kept small one at 0.9 is
// dropped. A struck-out box strikes out nothing itself.
TYoloDetectionArray ApplyNms(const TYoloDetectionArray& ADetections, float /*ANmsThreshold*/) {
  TYoloDetectionArray sorted = ADetections;
  SortDetectionsByConfidenceDesc(sorted);
  std::vector<bool> suppressed(sorted.size(), false);
  TYoloDetectionArray kept;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (suppressed[i]) continue;
    AddDetection(kept, sorted[i]);
    for (size_t j = i + 1; j < sorted.size(); ++j)
      if (!suppressed[j] && PiR(sorted[i].Rect, sorted[j].Rect)) suppressed[j] = true;
  }
  return kept;
}

// NaN fails both comparisons and comes back unchanged, so the decoder discards non-finite rows
// before clamping.
float ClampSingle(float AValue, float AMin, float AMax) {
  if (AValue < AMin) return AMin;
  if (AValue > AMax) return AMax;
  return AValue;
}

// 0xFF336699 gives R 0x33, G 0x66 and B 0x99; the alpha byte is ignored.
void ColorToRGBBytes(uint32_t AColor, uint8_t& R, uint8_t& G, uint8_t& B) {
  R = static_cast<uint8_t>((AColor >> 16) & 0xFF);
  G = static_cast<uint8_t>((AColor >> 8) & 0xFF);
  B = static_cast<uint8_t>(AColor & 0xFF);
}

}  // namespace pdft
