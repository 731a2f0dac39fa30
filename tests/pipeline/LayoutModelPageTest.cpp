// The layout model on a page frame's current page: the page drawn once at the model's
// input size, what the model sees there, and detections brought back to view pixels, also
// for a window's frame whose page is centred and scrolled.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/pipeline/LayoutModelPage.h"
#include "layout/LayoutTestSupport.h"
#include "pipeline/PageCreatorFixture.h"

using namespace pdft;
using nlohmann::json;

namespace {

// A letter page, white but for a black square of 144 points whose lower-left corner is
// at (72, 576) in page space: view pixels 96..288 across, 96..288 down at 96 per inch.
std::string BlackSquarePage() {
  test::TTestPdf pdf;
  pdf.FillRect(72, 576, 144, 144, 0);
  const std::filesystem::path p = layouttest::TempDir() / "square.pdf";
  pdf.Save(p.string());
  return p.string();
}

// Input pixels of a letter page (816 x 1056 view pixels at 96 per inch) drawn at 1024:
// 1024 / 1056 per view pixel, centred across.
constexpr double Scale = 1024.0 / 1056.0;
const double PadX = (1024 - std::lround(816 * Scale)) / 2.0;

double InX(double AView) { return AView * Scale + PadX; }
double InY(double AView) { return AView * Scale; }

// Rows scored by the red mean of a region of the input: one inside the square (black,
// score 0, dropped at 0.25), one on white page (score 1), one by the grey border.
const std::string& RegionModel() {
  static const std::string path = [] {
    auto row = [](double AL, double AT, double AR, double AB, int AClass) {
      const int x0 = static_cast<int>(std::ceil(InX(AL))), x1 = static_cast<int>(InX(AR));
      const int y0 = static_cast<int>(std::ceil(InY(AT))), y1 = static_cast<int>(InY(AB));
      return json{{"channel", 0},
                  {"y", {y0, y1}},
                  {"x", {x0, x1}},
                  {"box", {InX(AL), InY(AT), InX(AR), InY(AB)}},
                  {"class", AClass}};
    };
    json rows = json::array({row(110, 110, 270, 270, 3), row(400, 600, 700, 900, 1)});
    // Scored by the border left of the page, placed on the page's foot.
    rows.push_back({{"channel", 0}, {"y", {0, 1024}}, {"x", {0, 8}}, {"box", {200, 950, 400, 1000}}, {"class", 2}});
    return layouttest::GenerateModel("region_means.py", {{"input_size", 1024}, {"rows", rows}}, "page-regions");
  }();
  return path;
}

TEST(LayoutModelPage, PageIsDrawnWholeAtTheModelsInputSize) {
  test::TTestPdf portrait;
  test::TTestPdf landscape(792, 612);
  struct TCase {
    test::TTestPdf* Pdf;
    int W, H;
  };
  for (const TCase& c : {TCase{&portrait, 791, 1024}, TCase{&landscape, 1024, 791}}) {
    const std::filesystem::path p = layouttest::TempDir() / "size.pdf";
    c.Pdf->Save(p.string());
    TPdfPageFrame frame;
    frame.SetPixelsPerInch(96);
    frame.LoadFromFile(p.string());
    double sx = 0, sy = 0;
    const TBitmap bmp = RenderPageForModel(frame, 1024, sx, sy);
    EXPECT_EQ(bmp.Width(), c.W);
    EXPECT_EQ(bmp.Height(), c.H);
    EXPECT_NEAR(sx, Scale, 0.002);
    EXPECT_NEAR(sy, Scale, 0.002);
    EXPECT_TRUE(RenderPageForModel(frame, 0, sx, sy).Empty());
  }
}

TEST(LayoutModelPage, ModelSeesThePageAndAnswersInViewPixels) {
  if (RegionModel().empty()) GTEST_SKIP() << "python3-onnx cannot build test models here";
  TOnnxModel model(&layouttest::Runtime(), RegionModel(), 2);
  TPdfPageFrame headless;
  headless.SetPixelsPerInch(96);
  headless.LoadFromFile(BlackSquarePage());
  // A window's frame: a wider client centres the page, a scrolled one moves it up.
  TPdfPageFrame window;
  window.SetPixelsPerInch(96);
  window.SetClientSize(1400, 700);
  window.SetScaleMode(TPdfControlScaleMode::smZoom);
  window.SetZoomPercentage(125);
  window.LoadFromFile(BlackSquarePage());
  window.ScrollContentTo(0, 150);
  ASSERT_GT(window.DrawX(), 0);
  ASSERT_LT(window.DrawY(), 0);

  for (const TPdfPageFrame* frame : {&headless, &window}) {
    SCOPED_TRACE(frame == &window ? "window" : "headless");
    const TYOLOResponse r = AnalyzePageLayout(&model, *frame);
    ASSERT_TRUE(r.Success) << r.Message;
    // The square is black to the model, the page white, the border grey (114/255).
    ASSERT_EQ(r.Detections.size(), 2u);
    EXPECT_EQ(r.Detections[0].ClassName, "plain text");
    EXPECT_NEAR(r.Detections[0].Confidence, 1.0, 0.01);
    EXPECT_EQ(r.Detections[1].ClassName, "abandon");
    EXPECT_NEAR(r.Detections[1].Confidence, 114 / 255.0, 0.01);
    // The page's view pixels, at the frame's scale and origin.
    const double k = frame->DrawWidth() / 816.0;
    const TYOLODetection& d = r.Detections[0];
    EXPECT_NEAR(d.X1, frame->DrawX() + 400 * k, 1.0);
    EXPECT_NEAR(d.Y1, frame->DrawY() + 600 * k, 1.0);
    EXPECT_NEAR(d.X2, frame->DrawX() + 700 * k, 1.0);
    EXPECT_NEAR(d.Y2, frame->DrawY() + 900 * k, 1.0);
  }
}

TEST(LayoutModelPage, FailuresComeBackInTheResponse) {
  TPdfPageFrame frame;
  frame.SetPixelsPerInch(96);
  frame.LoadFromFile(BlackSquarePage());
  EXPECT_EQ(AnalyzePageLayout(nullptr, frame).Message, "Layout 모델이 설정되어 있지 않습니다.");
  if (RegionModel().empty()) GTEST_SKIP() << "python3-onnx cannot build test models here";
  TOnnxModel model(&layouttest::Runtime(), RegionModel(), 1);
  EXPECT_EQ(AnalyzePageLayout(&model, frame, 0).Message, "Invalid input size");
  TPdfPageFrame empty;
  const TYOLOResponse none = AnalyzePageLayout(&model, empty);
  EXPECT_FALSE(none.Success);
  EXPECT_FALSE(none.Message.empty());
}

}  // namespace
