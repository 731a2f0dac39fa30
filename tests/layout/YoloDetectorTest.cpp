// Letterbox, decoding and suppression of the layout detector, checked on the arrays
// themselves (the model is only needed to construct the detector).

#include <gtest/gtest.h>

#include <cmath>

#include "LayoutTestSupport.h"
#include "core/layout/YoloDetector.h"
#include "core/pipeline/PageTextModel.h"

using namespace pdft;

namespace {

// Checks the layout detector one stage at a time, without running inference in the tests
// themselves. A bitmap goes through BitmapToYoloInput, which yields the planar input together with
// scale and padding; DecodeDocLayoutOutput takes such a scale and padding to turn handmade rows
// back into bitmap rectangles; PiR, ApplyNms and the sort then work on handmade detections. The
// fixture shares one model across its tests and hands out detectors that point to it, so they may
// not outlive the suite. The containment, helper and scaling tests call free functions and need no
// model.
constexpr float Grey = 114.0f / 255.0f;

class YoloDetectorFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ModelPath = layouttest::FixedOutputModel("detector", {1, 2, 3, 4, 0.5, 0});
    ASSERT_FALSE(ModelPath.empty());
    // Generating the file starts a Python process, so the model is made once for the suite and not
    // per test.
    Model = std::make_unique<TOnnxModel>(&layouttest::Runtime(), ModelPath, 1);
  }
  // The static pointer would otherwise be destroyed at program exit after the shared runtime,
  // which is constructed later and so goes first. Resetting it here closes the model while its
  // runtime still exists.
  static void TearDownTestSuite() { Model.reset(); }
  static TYoloDetector Detector(int ASize = 1024) {
    TYoloDetector d(Model.get(), "images", "output0", ASize, ASize, TYoloOutputLayout::yolChannelsFirst);
    // A new detector carries 80 COCO names; without this call class 0 would decode as "person"
    // instead of "title".
    d.SetClassNames(TYoloStringArray(LayoutClassNames.begin(), LayoutClassNames.end()));
    return d;
  }
  static inline std::string ModelPath;
  static inline std::unique_ptr<TOnnxModel> Model;
};

// Value of plane AChannel at (AX, AY) of a 1024 x 1024 input.
float At(const TOrtFloatArray& AInput, int AChannel, int AX, int AY, int ASide = 1024) {
  // Planes follow one another, each stored row by row. With side 64, channel 2 at (10, 44) is 2 *
  // 4096 + 44 * 64 + 10 = 11018.
  return AInput[static_cast<size_t>(AChannel) * ASide * ASide + static_cast<size_t>(AY) * ASide + AX];
}

TYoloDetection Det(float AConf, float L, float T, float R, float B, int AClass = 1) {
  TYoloDetection d;
  d.ClassId = AClass;
  // The name is just the number as text; tests tell detections apart by ClassId.
  d.ClassName = std::to_string(AClass);
  d.Confidence = AConf;
  d.Rect = MakeYoloRectF(L, T, R, B);
  return d;
}

}  // namespace

TEST_F(YoloDetectorFixture, ConstructionChecksItsArguments) {
  // The extra parentheses keep the macro from splitting the braced list at its commas, which
  // braces alone do not prevent.
  EXPECT_ORT_MESSAGE((TYoloDetector{nullptr, "images", "output0", 1024, 1024, TYoloOutputLayout::yolChannelsFirst}),
                     "YOLO model is nil");
  EXPECT_ORT_MESSAGE((TYoloDetector{Model.get(), "images", "output0", 0, 1024, TYoloOutputLayout::yolBoxesFirst}),
                     "Invalid input size");
  EXPECT_ORT_MESSAGE((TYoloDetector{Model.get(), "images", "output0", 1024, -5, TYoloOutputLayout::yolBoxesFirst}),
                     "Invalid input size");
  // Width and height may differ, and the layout passed in is kept as given.
  TYoloDetector d(Model.get(), "images", "output0", 640, 480, TYoloOutputLayout::yolBoxesFirst);
  ASSERT_EQ(d.ClassNames().size(), 80u);
  EXPECT_EQ(d.ClassNames()[0], "person");
  EXPECT_EQ(d.ClassNames()[9], "traffic light");
  EXPECT_EQ(d.ClassNames()[79], "toothbrush");
  EXPECT_EQ(d.OutputLayout(), TYoloOutputLayout::yolBoxesFirst);
  d.SetClassNames({"a", "b"});
  EXPECT_EQ(d.ClassNames(), (TYoloStringArray{"a", "b"}));
}

TEST_F(YoloDetectorFixture, LetterboxGeometry) {
  struct TCase {
    int W, H;
    float Scale, PadX, PadY;
    int ImgX0, ImgX1, ImgY0, ImgY1;  // columns/rows of the input holding the image, half-open
  };
  // The padding is reported with its fraction, but the image starts at a whole column. For 816 x
  // 1056 the width is 816 * 1024 / 1056 = 791.3, so 791; the padding is (1024 - 791) / 2 = 116.5
  // and the image fills columns 116 to 906. The sliver keeps its scale of 0.2048 although its
  // width is raised to 1, giving (1024 - 1) / 2 = 511.5.
  const TCase cases[] = {
      {2048, 1024, 0.5f, 0, 256, 0, 1024, 256, 768},
      {1024, 2048, 0.5f, 256, 0, 256, 768, 0, 1024},
      {1000, 1000, 1.024f, 0, 0, 0, 1024, 0, 1024},
      // A letter page at 96 pixels per inch: 791 columns, a border of 116.5 on each side.
      {816, 1056, static_cast<float>(1024.0 / 1056.0), 116.5f, 0, 116, 907, 0, 1024},
      // A sliver: the scaled width rounds to 0 and becomes 1.
      {1, 5000, static_cast<float>(1024.0 / 5000.0), 511.5f, 0, 511, 512, 0, 1024},
      {1, 1, 1024.0f, 0, 0, 0, 1024, 0, 1024},
  };
  const TYoloDetector det = Detector();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    TBitmap bmp(c.W, c.H, 0xFF336699);
    // Starts with leftover values, so the size check below also proves that old content is
    // replaced and not appended to.
    TOrtFloatArray input{1, 2, 3};
    float scale = 0, padX = 0, padY = 0;
    det.BitmapToYoloInput(bmp, input, scale, padX, padY);
    EXPECT_FLOAT_EQ(scale, c.Scale);
    EXPECT_FLOAT_EQ(padX, c.PadX);
    EXPECT_FLOAT_EQ(padY, c.PadY);
    ASSERT_EQ(input.size(), 3u * 1024 * 1024);
    // Mismatches are counted and reported once; an expectation per pixel could print over a
    // million failures.
    int wrong = 0;
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x) {
        const bool inImage = x >= c.ImgX0 && x < c.ImgX1 && y >= c.ImgY0 && y < c.ImgY1;
        const float r = inImage ? 0x33 / 255.0f : Grey, g = inImage ? 0x66 / 255.0f : Grey,
                    b = inImage ? 0x99 / 255.0f : Grey;
        // Exact comparison works because scaling a single colour leaves it unchanged and the
        // expected values use the same float division by 255.
        if (At(input, 0, x, y) != r || At(input, 1, x, y) != g || At(input, 2, x, y) != b) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(YoloDetectorFixture, LetterboxIsPlanarRgbOfTheScaledImage) {
  // Four quadrants of different colours on a 200 x 100 bitmap into a 64 x 64 input:
  // scale 0.32, a 64 x 32 image 16 rows below the top.
  TBitmap bmp(200, 100);
  // The colour edges at x = 100 and y = 50 land on input column 32 and, with the 16 border rows,
  // on input row 32.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      bmp.SetPixel(x, y, y < 50 ? (x < 100 ? 0xFFFF0000 : 0xFF00FF00) : (x < 100 ? 0xFF0000FF : 0xFF808080));
  const TYoloDetector det = Detector(64);
  TOrtFloatArray input;
  float scale, padX, padY;
  det.BitmapToYoloInput(bmp, input, scale, padX, padY);
  EXPECT_FLOAT_EQ(scale, 0.32f);
  EXPECT_FLOAT_EQ(padY, 16.0f);
  // The side must be passed, since At assumes 1024 by default and would index far outside a 64 x
  // 64 input.
  auto px = [&](int x, int y) {
    return std::array<float, 3>{At(input, 0, x, y, 64), At(input, 1, x, y, 64), At(input, 2, x, y, 64)};
  };
  // The sampled points lie well away from the colour edges, so no blending reaches them: (10, 20)
  // comes from about x = 31, y = 12 in the bitmap.
  EXPECT_EQ(px(10, 20), (std::array<float, 3>{1, 0, 0}));    // red, top left
  EXPECT_EQ(px(50, 20), (std::array<float, 3>{0, 1, 0}));    // green, top right
  EXPECT_EQ(px(10, 44), (std::array<float, 3>{0, 0, 1}));    // blue, bottom left
  EXPECT_NEAR(px(50, 44)[0], 128 / 255.0f, 1e-6);          // grey 128, bottom right
  EXPECT_EQ(px(30, 5), (std::array<float, 3>{Grey, Grey, Grey}));   // border above
  EXPECT_EQ(px(30, 60), (std::array<float, 3>{Grey, Grey, Grey}));  // border below
  // The blend across the colour edge stays within the two colours.
  for (float v : px(31, 20)) EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST_F(YoloDetectorFixture, LetterboxRejectsMissingAndEmptyBitmaps) {
  const TYoloDetector det = Detector();
  TOrtFloatArray input{1, 2, 3};
  float s, px, py;
  EXPECT_ORT_MESSAGE(det.BitmapToYoloInput(nullptr, input, s, px, py), "Bitmap is nil");
  EXPECT_ORT_MESSAGE(det.BitmapToYoloInput(TBitmap(), input, s, px, py), "Invalid bitmap size");
  // A rejected bitmap must leave the array empty, so a caller reusing its buffer cannot mistake
  // earlier input for this page's.
  EXPECT_TRUE(input.empty());
  EXPECT_ORT_MESSAGE(det.BitmapToYoloInput(TBitmap(0, 10), input, s, px, py), "Invalid bitmap size");
  EXPECT_ORT_MESSAGE(det.BitmapToYoloInput(TBitmap(10, 0), input, s, px, py), "Invalid bitmap size");
}

TEST_F(YoloDetectorFixture, DecodeOutputRows) {
  const TYoloDetector det = Detector();
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // A 2048 x 1024 bitmap: scale 0.5, border 256 above.
  struct TCase {
    const char* What;
    // Left, top, right, bottom in input pixels, then score and class.
    std::vector<float> Row;
    // When false, the fields below are placeholders and are not compared.
    bool Kept;
    TYoloRectF Rect;
    std::string Name;
    int Id;
  };
  // Coordinates are undone as x / 0.5 and (y - 256) / 0.5, so 100, 300, 300, 400 becomes 200, 88,
  // 600, 288. Clamping ends at the last pixel: 1100 gives 2200 and then 2047. It also makes boxes
  // collapse: rows 10 and 200 give -492 and -112, both clamped to 0, and columns 1030 and 1100
  // both become 2047. Class 1e12 is finite but does not fit a 32-bit id, so its row is dropped
  // like the NaN ones.
  const TCase cases[] = {
      {"maps back to bitmap pixels", {100, 300, 300, 400, 0.9f, 0}, true, {200, 88, 600, 288}, "title", 0},
      {"score equal to the threshold", {100, 300, 300, 400, 0.25f, 1}, true, {200, 88, 600, 288}, "plain text", 1},
      {"score below the threshold", {100, 300, 300, 400, 0.2499f, 1}, false, {}, "", 0},
      {"clamped to the right edge", {900, 600, 1100, 700, 0.5f, 5}, true, {1800, 688, 2047, 888}, "table", 5},
      {"clamped to the left and top", {-10, 200, 50, 300, 0.5f, 5}, true, {0, 0, 100, 88}, "table", 5},
      {"collapses in the border", {10, 10, 200, 200, 0.95f, 3}, false, {}, "", 0},
      {"collapses to zero width", {1030, 300, 1100, 400, 0.5f, 3}, false, {}, "", 0},
      {"reversed box", {300, 300, 100, 400, 0.5f, 3}, false, {}, "", 0},
      {"class outside the names", {100, 300, 300, 400, 0.5f, 12}, true, {200, 88, 600, 288}, "12", 12},
      {"negative class", {100, 300, 300, 400, 0.5f, -1}, true, {200, 88, 600, 288}, "-1", -1},
      {"class rounds to nearest", {100, 300, 300, 400, 0.5f, 2.6f}, true, {200, 88, 600, 288}, "figure", 3},
      {"class half rounds to even", {100, 300, 300, 400, 0.5f, 2.5f}, true, {200, 88, 600, 288}, "abandon", 2},
      {"class half rounds to even up", {100, 300, 300, 400, 0.5f, 3.5f}, true, {200, 88, 600, 288}, "figure_caption", 4},
      {"NaN coordinate", {nan, 300, 300, 400, 0.9f, 0}, false, {}, "", 0},
      {"NaN score", {100, 300, 300, 400, nan, 0}, false, {}, "", 0},
      {"infinite class", {100, 300, 300, 400, 0.9f, inf}, false, {}, "", 0},
      {"class beyond 32 bits", {100, 300, 300, 400, 0.9f, 1e12f}, false, {}, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TYoloDetectionArray out = det.DecodeDocLayoutOutput(c.Row, 2048, 1024, 0.5f, 0, 256, 0.25f);
    ASSERT_EQ(out.size(), c.Kept ? 1u : 0u);
    if (!c.Kept) continue;
    EXPECT_EQ(out[0].ClassName, c.Name);
    EXPECT_EQ(out[0].ClassId, c.Id);
    // Row[4] is the score, which must pass through decoding unchanged.
    EXPECT_FLOAT_EQ(out[0].Confidence, c.Row[4]);
    EXPECT_FLOAT_EQ(out[0].Rect.Left, c.Rect.Left);
    EXPECT_FLOAT_EQ(out[0].Rect.Top, c.Rect.Top);
    EXPECT_FLOAT_EQ(out[0].Rect.Right, c.Rect.Right);
    EXPECT_FLOAT_EQ(out[0].Rect.Bottom, c.Rect.Bottom);
  }
}

TEST_F(YoloDetectorFixture, DecodeChecksTheRowLength) {
  const TYoloDetector det = Detector();
  // Twelve values pass the length check as two rows, but each box runs from 0.5 to 0.5 and has no
  // area, so nothing is kept even at threshold 0.
  EXPECT_EQ(det.DecodeDocLayoutOutput(TOrtFloatArray(12, 0.5f), 100, 100, 1, 0, 0, 0).size(), 0u);
  TOrtFloatArray two = {1, 1, 50, 50, 0.5f, 0, 60, 60, 90, 90, 0.6f, 1};
  EXPECT_EQ(det.DecodeDocLayoutOutput(two, 100, 100, 1, 0, 0, 0).size(), 2u);
  // No values means zero rows, which is a valid result and not a length error.
  EXPECT_TRUE(det.DecodeDocLayoutOutput({}, 100, 100, 1, 0, 0, 0).empty());
  // 13 is two full rows and one value left over; the whole output is refused rather than the two
  // rows decoded.
  EXPECT_ORT_MESSAGE(det.DecodeDocLayoutOutput(TOrtFloatArray(13, 0.5f), 100, 100, 1, 0, 0, 0),
                     "Unexpected YOLOv10/DocLayout output size. Output length=13, expected N*6");
  EXPECT_ORT_MESSAGE(det.DecodeDocLayoutOutput(TOrtFloatArray(5, 0.5f), 100, 100, 1, 0, 0, 0),
                     "Unexpected YOLOv10/DocLayout output size. Output length=5, expected N*6");
}

TEST(YoloContainment, PiRTestsTheSmallerBoxsCentre) {
  struct TCase {
    const char* What;
    TYoloRectF A, B;
    bool Expected;
  };
  // The centre decides, not the overlap: {80, 80, 110, 110} has its centre at (95, 95), inside A,
  // while {90, 40, 110, 60} has it at (100, 50), exactly on A's edge. For equal sizes the answer
  // is the same whichever box counts as smaller: at offset 6 the centres 5 and 11 lie outside the
  // other box, at offset 4 the centres 5 and 9 lie inside.
  const TCase cases[] = {
      {"small B inside A", {0, 0, 100, 100}, {10, 10, 30, 30}, true},
      {"small A inside B", {10, 10, 30, 30}, {0, 0, 100, 100}, true},
      {"centre of smaller B inside A though B sticks out", {0, 0, 100, 100}, {80, 80, 110, 110}, true},
      {"centre of smaller B outside A", {0, 0, 100, 100}, {95, 95, 130, 130}, false},
      {"centre on the edge is outside", {0, 0, 100, 100}, {90, 40, 110, 60}, false},
      {"equal boxes", {0, 0, 10, 10}, {0, 0, 10, 10}, true},
      {"equal boxes offset by more than half", {0, 0, 10, 10}, {6, 0, 16, 10}, false},
      {"equal boxes offset by less than half", {0, 0, 10, 10}, {4, 0, 14, 10}, true},
      {"disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(PiR(c.A, c.B), c.Expected);
  }
}

TEST(YoloContainment, NmsKeepsTheBetterOfTwoNestedRegionsWhicheverIsLarger) {
  // Larger box scores higher: the small one goes.
  TYoloDetectionArray out = ApplyNms({Det(0.5f, 10, 10, 30, 30, 1), Det(0.9f, 0, 0, 100, 100, 2)}, 0.45f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ClassId, 2);
  // Smaller box scores higher: the large one goes.
  out = ApplyNms({Det(0.5f, 0, 0, 100, 100, 1), Det(0.9f, 10, 10, 30, 30, 2)}, 0.45f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ClassId, 2);
  // Overlapping equal boxes whose centres lie outside each other both stay, any threshold.
  for (float thr : {0.0f, 0.45f, 1.0f}) {
    // These boxes share 40 of 160 units of area, an overlap ratio of 0.25. That is above the
    // threshold 0.0, yet both stay, so the threshold has no say here. The output is ordered by
    // score although the input is not.
    out = ApplyNms({Det(0.5f, 0, 0, 10, 10, 1), Det(0.9f, 6, 0, 16, 10, 2)}, thr);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].ClassId, 2);
    EXPECT_EQ(out[1].ClassId, 1);
  }
  EXPECT_TRUE(ApplyNms({}, 0.45f).empty());
}

TEST(YoloContainment, SuppressedRegionsDoNotSuppressOthers) {
  // B is dropped by A; C lies around B's centre only, so C stays.
  const TYoloDetectionArray out = ApplyNms(
      {Det(0.9f, 0, 0, 100, 100, 0), Det(0.8f, 60, 40, 120, 60, 1), Det(0.7f, 100, 45, 110, 55, 2)}, 0.45f);
  // B's centre (90, 50) lies in A, so B goes. C's centre (105, 50) is outside A but inside B, so C
  // would be lost if a dropped box could still suppress.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ClassId, 0);
  EXPECT_EQ(out[1].ClassId, 2);
}

TEST(YoloContainment, SortIsBySelectionOfTheFirstHighestScore) {
  // Ids equal the starting positions, so the sorted ids read directly as a permutation.
  TYoloDetectionArray d = {Det(0.5f, 0, 0, 1, 1, 0), Det(0.9f, 0, 0, 1, 1, 1), Det(0.5f, 0, 0, 1, 1, 2),
                           Det(0.9f, 0, 0, 1, 1, 3), Det(0.1f, 0, 0, 1, 1, 4)};
  SortDetectionsByConfidenceDesc(d);
  std::vector<int> ids;
  for (const auto& x : d) ids.push_back(x.ClassId);
  // Selection sort: the first 0.9 (id 1) swaps with id 0; then the second 0.9 (id 3) swaps
  // with id 0, now at position 1, which lands behind id 2: the order of the swaps, not
  // that of a stable sort.
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 2, 0, 4}));
}

TEST(YoloHelpers, ClampColourAndAppend) {
  EXPECT_EQ(ClampSingle(-1, 0, 10), 0);
  EXPECT_EQ(ClampSingle(11, 0, 10), 10);
  EXPECT_EQ(ClampSingle(5.5f, 0, 10), 5.5f);
  uint8_t r, g, b;
  // The top byte is alpha and has no output; red, green and blue follow from high to low.
  ColorToRGBBytes(0xFF123456, r, g, b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
  TYoloDetectionArray a;
  AddDetection(a, Det(0.3f, 1, 2, 3, 4, 7));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].ClassId, 7);
  // Four different values reveal any swapped pair of edges.
  const TYoloRectF rc = MakeYoloRectF(1, 2, 3, 4);
  EXPECT_EQ(rc.Left, 1);
  EXPECT_EQ(rc.Top, 2);
  EXPECT_EQ(rc.Right, 3);
  EXPECT_EQ(rc.Bottom, 4);
}

TEST(YoloScaling, SolidColoursStaySolidAndEdgesBlend) {
  // Source size, then target size: the first two cases enlarge one axis while shrinking the other,
  // and the third keeps the size.
  for (auto [w, h, nw, nh] : {std::array<int, 4>{10, 10, 37, 3}, {100, 7, 3, 50}, {5, 5, 5, 5}}) {
    TBitmap bmp(w, h, 0xFF0A141E);
    const std::vector<uint8_t> out = ScaleBitmapToRgb(bmp, nw, nh);
    // The result is interleaved, three bytes per pixel, unlike the planar network input.
    ASSERT_EQ(out.size(), static_cast<size_t>(nw) * nh * 3);
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_EQ(out[i], 0x0A);
      ASSERT_EQ(out[i + 1], 0x14);
      ASSERT_EQ(out[i + 2], 0x1E);
    }
  }
  // Halving a black/white column pattern averages pairs of columns.
  TBitmap stripes(8, 2);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y) stripes.SetPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
  const std::vector<uint8_t> half = ScaleBitmapToRgb(stripes, 4, 1);
  // Black and white average to 127.5, hence 128 with a tolerance of 1. Only the inner columns 1
  // and 2 are checked, not those at the bitmap's edge; x * 3 picks the red byte.
  for (int x = 1; x < 3; ++x) EXPECT_NEAR(half[x * 3], 128, 1);
}
