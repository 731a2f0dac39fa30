// Page layout analysis end to end through the real runtime, with generated models: fixed
// detection rows (decoding, thresholds, clamping, suppression, class names, mapping back
// to bitmap pixels) and rows scored by what the model saw (the letterbox).

#include <gtest/gtest.h>

#include <map>

#include "LayoutTestSupport.h"
#include "core/layout/DocLayout.h"
#include "core/layout/YoloDetector.h"

using namespace pdft;
using nlohmann::json;

namespace {

struct TExpected {
  std::string Name;
  int Id;
  double Conf;
  double X1, Y1, X2, Y2;
};

void ExpectDetections(const TYOLODetections& AGot, const std::vector<TExpected>& AWant) {
  ASSERT_EQ(AGot.size(), AWant.size());
  for (size_t i = 0; i < AWant.size(); ++i) {
    SCOPED_TRACE(i);
    const TYOLODetection& g = AGot[i];
    const TExpected& w = AWant[i];
    EXPECT_EQ(g.ClassName, w.Name);
    EXPECT_EQ(g.ClassID, w.Id);
    EXPECT_NEAR(g.Confidence, w.Conf, 1e-6);
    EXPECT_DOUBLE_EQ(g.X1, w.X1);
    EXPECT_DOUBLE_EQ(g.Y1, w.Y1);
    EXPECT_DOUBLE_EQ(g.X2, w.X2);
    EXPECT_DOUBLE_EQ(g.Y2, w.Y2);
    // Left for the caller.
    EXPECT_EQ(g.CenterX, 0);
    EXPECT_EQ(g.Width, 0);
    EXPECT_TRUE(g.Text.empty());
  }
}

// Rows in network input pixels of a 1024 input for a 2048 x 1024 bitmap (scale 0.5,
// 256 rows of border above): x maps to 2x, y to 2(y - 256).
const json FixedRows = json::array({
    100, 300, 300, 400, 0.9, 0,         // A: title
    400, 300, 500, 350, 0.25, 1,        // B: score at the threshold, kept
    600, 300, 700, 350, 0.2499, 1,      // below the threshold
    900, 600, 1100, 700, 0.8, 5,        // D: runs off the right edge, clamped
    10, 10, 200, 200, 0.95, 3,          // only in the border: collapses, dropped
    100, 500, 200, 600, 0.7, 12,        // F: class outside the ten names
    300, 500, 400, 600, 0.6, 2.6,       // G: class rounds to 3
    500, 500, 600, 600, 0.55, 2.5,      // H: class 2.5 rounds to 2
    150, 320, 200, 380, 0.85, 8,        // inside A, lower score: suppressed
    0, 300, 1024, 700, 0.3, 1,          // contains A's centre, lower score: suppressed
    "nan", 300, 50, 310, 0.99, 0,       // not a number: dropped
});

const std::vector<TExpected> FixedExpected = {
    {"title", 0, 0.9, 200, 88, 600, 288},          {"table", 5, 0.8, 1800, 688, 2047, 888},
    {"12", 12, 0.7, 200, 488, 400, 688},           {"figure", 3, 0.6, 600, 488, 800, 688},
    {"abandon", 2, 0.55, 1000, 488, 1200, 688},    {"plain text", 1, 0.25, 800, 88, 1000, 188},
};

class DocLayoutFixed : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Path = layouttest::FixedOutputModel("fixed-rows", FixedRows);
    ASSERT_FALSE(Path.empty());
  }
  static inline std::string Path;
};

}  // namespace

TEST_F(DocLayoutFixed, AnalysisDecodesFiltersAndMapsBackToBitmapPixels) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TOnnxModel model(&layouttest::Runtime(), Path, threads);
    const TBitmap page(2048, 1024);
    const TYOLOResponse r = AnalyzeImageStream(&model, page, 1024, 0.25);
    EXPECT_TRUE(r.Success);
    EXPECT_TRUE(r.Message.empty());
    EXPECT_EQ(r.DetectionCount, 0);
    EXPECT_EQ(r.ImageWidth, 0);
    ExpectDetections(r.Detections, FixedExpected);
  }
}

TEST_F(DocLayoutFixed, DetectorWithoutSuppressionKeepsOutputOrder) {
  TOnnxModel model(&layouttest::Runtime(), Path, 1);
  TYoloDetector det(&model, "images", "output0", 1024, 1024, TYoloOutputLayout::yolChannelsFirst);
  const TBitmap page(2048, 1024);
  const TYoloDetectionArray raw = det.DetectDocLayoutYoloV10(page, 0.25f, false, 0.45f);
  std::vector<int> ids;
  for (const auto& d : raw) ids.push_back(d.ClassId);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 5, 12, 3, 2, 8, 1}));
  // A new detector names classes after COCO.
  EXPECT_EQ(raw[0].ClassName, "person");
  EXPECT_EQ(raw[2].ClassName, "bus");
  EXPECT_EQ(raw[3].ClassName, "parking meter");
  // A higher threshold keeps fewer rows.
  EXPECT_EQ(det.DetectDocLayoutYoloV10(page, 0.8f, false, 0.45f).size(), 3u);
  EXPECT_EQ(det.DetectDocLayoutYoloV10(page, 0.8f, true, 0.45f).size(), 2u);
}

TEST_F(DocLayoutFixed, FailuresComeBackInTheResponse) {
  TOnnxModel model(&layouttest::Runtime(), Path, 1);
  const TBitmap page(100, 100);
  struct TCase {
    const char* What;
    TYOLOResponse Response;
    std::string Message;  // empty: any non-empty message
  };
  const std::string wrongName = layouttest::FixedOutputModel("wrong-input", {1, 2, 3, 4, 0.5, 0},
                                                             {{"input_name", "input"}});
  const std::string thirteen = layouttest::FixedOutputModel("thirteen", json(std::vector<float>(13, 0.5f)),
                                                            {{"shape", {1, 13}}});
  const std::string small = layouttest::FixedOutputModel("small", {1, 2, 3, 4, 0.5, 0}, {{"input_size", 640}});
  ASSERT_FALSE(wrongName.empty());
  ASSERT_FALSE(thirteen.empty());
  ASSERT_FALSE(small.empty());
  TOnnxModel wrongModel(&layouttest::Runtime(), wrongName, 1);
  TOnnxModel thirteenModel(&layouttest::Runtime(), thirteen, 1);
  TOnnxModel smallModel(&layouttest::Runtime(), small, 1);
  const TCase cases[] = {
      {"no model", AnalyzeImageStream(nullptr, page), "Layout 모델이 설정되어 있지 않습니다."},
      {"no bitmap", AnalyzeImageStream(&model, nullptr, 1024, 0.25), "Bitmap is nil"},
      {"empty bitmap", AnalyzeImageStream(&model, TBitmap(0, 50), 1024, 0.25), "Invalid bitmap size"},
      {"output not rows of six", AnalyzeImageStream(&thirteenModel, page, 1024, 0.25),
       "Unexpected YOLOv10/DocLayout output size. Output length=13, expected N*6"},
      {"model input is not named images", AnalyzeImageStream(&wrongModel, page, 1024, 0.25), ""},
      {"model of another input size", AnalyzeImageStream(&smallModel, page, 1024, 0.25), ""},
      {"input size zero", AnalyzeImageStream(&model, page, 0, 0.25), "Invalid input size"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(c.Response.Success);
    EXPECT_EQ(c.Response.DetectionCount, 0);
    EXPECT_TRUE(c.Response.Detections.empty());
    if (c.Message.empty())
      EXPECT_FALSE(c.Response.Message.empty());
    else
      EXPECT_EQ(c.Response.Message, c.Message);
  }
}

TEST(DocLayout, NothingFoundIsNoSuccessWithoutMessage) {
  for (auto [name, values] : {std::pair<const char*, json>{"low-scores", {10, 10, 50, 50, 0.1, 0}},
                              {"no-rows", json::array()}}) {
    SCOPED_TRACE(name);
    const std::string path = layouttest::FixedOutputModel(name, values, {{"shape", {1, values.size() / 6, 6}}});
    ASSERT_FALSE(path.empty());
    TOnnxModel model(&layouttest::Runtime(), path, 1);
    const TYOLOResponse r = AnalyzeImageStream(&model, TBitmap(300, 200));
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Message.empty());
    EXPECT_TRUE(r.Detections.empty());
  }
}

// Each row's score is the mean of one input region and its class the row's index, so the
// response tells what the model saw there.
TEST(DocLayout, ModelSeesTheLetterboxedPageAsPlanarRgb) {
  struct TRegion {
    int Channel;
    int Y0, Y1, X0, X1;
    double Expected;
  };
  struct TCase {
    const char* What;
    int W, H;
    std::vector<TRegion> Regions;
  };
  const double grey = 114.0 / 255.0;
  // Left half red, right half 0x004080 (green 64, blue 128).
  const TCase cases[] = {
      {"landscape: border above and below",
       2048,
       1024,
       {{0, 0, 256, 0, 1024, grey},
        {0, 256, 768, 0, 512, 1.0},
        {0, 256, 768, 512, 1024, 0.0},
        {1, 256, 768, 512, 1024, 64 / 255.0},
        {2, 256, 768, 512, 1024, 128 / 255.0},
        {2, 768, 1024, 0, 1024, grey},
        {1, 256, 768, 0, 512, 0.0}}},
      {"portrait: border left and right",
       512,
       1024,
       {{1, 0, 1024, 0, 256, grey},
        {0, 0, 1024, 256, 512, 1.0},
        {2, 0, 1024, 512, 768, 128 / 255.0},
        {0, 0, 1024, 768, 1024, grey}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    json rows = json::array();
    for (size_t i = 0; i < c.Regions.size(); ++i) {
      const TRegion& r = c.Regions[i];
      // Small disjoint boxes inside the image part, so none suppresses another.
      const double bx = c.W > c.H ? 20 + 100.0 * i : 300 + 40.0 * i;
      const double by = c.W > c.H ? 300 : 100;
      rows.push_back({{"channel", r.Channel},
                      {"y", {r.Y0, r.Y1}},
                      {"x", {r.X0, r.X1}},
                      {"box", {bx, by, bx + 30, by + 30}},
                      {"class", i}});
    }
    const std::string path =
        layouttest::GenerateModel("region_means.py", {{"input_size", 1024}, {"rows", rows}}, "regions");
    ASSERT_FALSE(path.empty());
    TOnnxModel model(&layouttest::Runtime(), path, 2);
    TBitmap page(c.W, c.H);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) page.SetPixel(x, y, x < c.W / 2 ? 0xFFFF0000 : 0xFF004080);
    const TYOLOResponse r = AnalyzeImageStream(&model, page, 1024, 0.0);
    ASSERT_TRUE(r.Success) << r.Message;
    ASSERT_EQ(r.Detections.size(), c.Regions.size());
    std::map<int, double> seen;
    for (const TYOLODetection& d : r.Detections) seen[d.ClassID] = d.Confidence;
    for (size_t i = 0; i < c.Regions.size(); ++i) {
      SCOPED_TRACE(i);
      // The resampling filter blends one column at the colour edge: at most 1/512 of a region.
      EXPECT_NEAR(seen[static_cast<int>(i)], c.Regions[i].Expected, 0.003);
    }
    // Highest score first.
    for (size_t i = 1; i < r.Detections.size(); ++i)
      EXPECT_GE(r.Detections[i - 1].Confidence, r.Detections[i].Confidence);
  }
}
