// The command-line translate and layout commands, run as the real program against a local
// stand-in for the Google web translation service.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"
#include "layout/LayoutTestSupport.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"

namespace fs = std::filesystem;

namespace {

// What one run of the program leaves behind, copied out of its output files so that a later run in
// the same test can overwrite them.
struct TRun {
  // Stays -1 when the process did not exit normally, a value no real exit status (0 to 255) can
  // take.
  int Code = -1;
  std::string Out;
  std::string Err;
};

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// GoogleTest builds a new fixture for each test, so every test gets its own directory and its own
// server with a fresh request count.
class PageCreatorCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (pdft::FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
    // The process id and the test name keep tests apart when several test processes run at once.
    FDir = fs::temp_directory_path() / ("pdft_cli_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run could otherwise bring old
    // files into this one.
    fs::remove_all(FDir);
    fs::create_directories(FDir / "config");
    // Run points both XDG directories here, which keeps the settings of the user running the tests
    // out of the results.
    fs::create_directories(FDir / "home");
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Sends the Google engine to the local server. AExtra lands after the [Endpoints] entries, so it
  // has to open its own section, as "[General]\nLayoutThreads=2\n" does. The stream closes on
  // return, so the file is complete before Run starts the program.
  void WriteConfig(const std::string& ALayout, const std::string& AExtra = {}) {
    std::ofstream f(FDir / "config" / "Config.ini");
    f << "[Tranlation]\nEngine=Google\nLayoutMethod=" << ALayout << "\nSourceLang=영어\nTargetLang=한국어\n"
      << "[Endpoints]\nGoogle=" << FGoogle.BaseUrl() << "\n"
      << AExtra;
  }

  // AArgs goes through the shell, which splits it at blanks. The two output streams go to separate
  // files because the layout tests parse Out as JSON, while progress and messages are looked for
  // in Err.
  TRun Run(const std::string& AArgs) {
    const fs::path out = FDir / "stdout.txt", err = FDir / "stderr.txt";
    const std::string cmd = "env XDG_CONFIG_HOME=" + (FDir / "home").string() + " XDG_DATA_HOME=" +
                            (FDir / "home").string() + " " + PDFT_CLI_PATH + " " + AArgs + " >" + out.string() +
                            " 2>" + err.string();
    TRun r;
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be unpacked before
    // a test can compare it with 1.
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadAll(out);
    r.Err = ReadAll(err);
    return r;
  }

  // Writes to the same paper.pdf on each call, so a second call in one test replaces the first
  // file.
  std::string Paper(int APages) {
    pdft::test::TTestPdf pdf = pdft::test::MakePaperPage();
    pdf.SetPageCount(APages);
    const fs::path p = FDir / "paper.pdf";
    pdf.Save(p.string());
    return p.string();
  }

  static int PageCount(const fs::path& AFile) {
    pdft::TPdfDocument doc;
    doc.LoadFromFile(AFile.string());
    return doc.PageCount();
  }

  fs::path FDir;
  // Built with the fixture, before SetUp, so its address is known when a test writes its
  // configuration.
  pdft::test::TFakeGoogle FGoogle{[](const std::string& AText, const std::string&) {
    return pdft::test::HalfHangulTransform(AText);
  }};
};

// The progress total counts the chosen pages, not those of the file: pages 2-3 of three give [1/2]
// and [2/2]. The request count shows that text really reached the local server.
TEST_F(PageCreatorCliTest, TranslatesARangeWithOneProgressLinePerPage) {
  WriteConfig("RULE");
  const std::string in = Paper(3);
  const fs::path out = FDir / "out.pdf";
  const TRun t = Run("translate " + in + " --config " + (FDir / "config").string() + " --pages 2-3 -o " + out.string());
  ASSERT_EQ(t.Code, 0) << t.Err;
  EXPECT_NE(t.Err.find("[1/2]"), std::string::npos) << t.Err;
  EXPECT_NE(t.Err.find("[2/2]"), std::string::npos) << t.Err;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(PageCount(out), 2);
  EXPECT_GT(FGoogle.Server().RequestCount(), 0u);
}

struct TRangeCase {
  const char* Range;
  int Pages;  // pages written (0: none, the run fails)
};

// An open end runs to the first or last page, so "2-" gives pages 2 and 3, and "1-10" is cut to
// the three that exist. A range that starts past the end ("12") or runs backwards ("3-2") selects
// nothing.
TEST_F(PageCreatorCliTest, PageRangesAreReadAsTheRangePrompt) {
  WriteConfig("RULE");
  const std::string in = Paper(3);
  const TRangeCase cases[] = {{"1-3", 3}, {"-2", 2}, {"2-", 2}, {"3", 1}, {"1-10", 3}, {"12", 0}, {"3-2", 0}};
  for (const auto& c : cases) {
    const fs::path out = FDir / "range.pdf";
    // All cases share one output name; without this, a file from the case before would pass for
    // the result of this one.
    fs::remove(out);
    const TRun r =
        Run("translate " + in + " --config " + (FDir / "config").string() + " --pages " + c.Range + " -o " + out.string());
    if (c.Pages == 0) {
      EXPECT_NE(r.Code, 0) << c.Range;
      EXPECT_FALSE(fs::exists(out)) << c.Range;
    } else {
      ASSERT_EQ(r.Code, 0) << c.Range << ": " << r.Err;
      EXPECT_EQ(PageCount(out), c.Pages) << c.Range;
    }
  }
}

// The command-line languages override the stored pair, which would translate. With en on both
// sides each page fails, so no output file may appear.
TEST_F(PageCreatorCliTest, FailedPagesAreReportedWithTheComposerMessage) {
  WriteConfig("RULE");
  const std::string in = Paper(2);
  const fs::path out = FDir / "same.pdf";
  const TRun r = Run("translate " + in + " --config " + (FDir / "config").string() +
                     " --source en --target en -o " + out.string());
  EXPECT_NE(r.Code, 0);
  EXPECT_NE(r.Err.find("동일 언어라서 번역은 하지 않습니다."), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("[2/2]"), std::string::npos) << "the run goes on after a failed page";
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PageCreatorCliTest, StoredLayoutMethodIsTheDefault) {
  WriteConfig("AI");
  const std::string in = Paper(1);
  const fs::path out = FDir / "ai.pdf";
  const TRun r = Run("translate " + in + " --config " + (FDir / "config").string() + " --model " +
                     (FDir / "missing.onnx").string() + " -o " + out.string());
  // The stored method is the model's: without its file the run ends before any page.
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Err.find("레이아웃 모델이 없습니다."), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("[1/1]"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(out));
  // The configuration still says AI, so success here shows that --layout wins over the stored
  // method and that the rules need no model file.
  const TRun rule = Run("translate " + in + " --config " + (FDir / "config").string() + " --layout rule -o " +
                        out.string());
  EXPECT_EQ(rule.Code, 0) << rule.Err;
}

TEST_F(PageCreatorCliTest, WithoutAStoredMethodOrAModelTheRulesAreUsed) {
  {
    // Written by hand because WriteConfig always stores a LayoutMethod, and this test needs it
    // absent.
    std::ofstream f(FDir / "config" / "Config.ini");
    f << "[Tranlation]\nEngine=Google\n[Endpoints]\nGoogle=" << FGoogle.BaseUrl() << "\n";
  }
  const std::string in = Paper(1);
  const fs::path out = FDir / "default.pdf";
  const TRun r = Run("translate " + in + " --config " + (FDir / "config").string() + " -o " + out.string());
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Err.find("규칙 기반"), std::string::npos) << r.Err;
  EXPECT_EQ(PageCount(out), 1);
}

TEST_F(PageCreatorCliTest, LayoutPrintsRuleBlocksAsJson) {
  const std::string in = Paper(1);
  const TRun r = Run("layout " + in + " --page 1 --method rule");
  ASSERT_EQ(r.Code, 0) << r.Err;
  const nlohmann::json blocks = nlohmann::json::parse(r.Out);
  ASSERT_TRUE(blocks.is_array());
  ASSERT_GT(blocks.size(), 10u);
  EXPECT_EQ(blocks[0]["text"], "Layout Preserving Translation of Papers");
  EXPECT_NEAR(blocks[0]["fontSize"].get<double>(), 16, 0.01);
  const nlohmann::json& bounds = blocks[0]["bounds"];
  // Block bounds are in page points with y growing upwards, so top is the larger number; the
  // model's detections below count y from the top instead.
  EXPECT_GT(bounds["top"].get<double>(), bounds["bottom"].get<double>());
  EXPECT_NEAR(bounds["left"].get<double>(), 120, 0.5);
  EXPECT_GT(bounds["right"].get<double>(), 400);

  const TRun ai = Run("layout " + in + " --page 1 --method ai --model " + (FDir / "missing.onnx").string());
  EXPECT_NE(ai.Code, 0);
  EXPECT_NE(ai.Err.find("레이아웃 모델이 없습니다."), std::string::npos) << ai.Err;
}

TEST_F(PageCreatorCliTest, ModelPathRunsTheLayoutModel) {
  // A model that always answers the same regions, in the letterboxed input of 1024 pixels
  // (the 816 x 1056 page is scaled by 1024 / 1056 and centred horizontally).
  const double scale = 1024.0 / 1056.0, padX = (1024 - 816 * scale) / 2;
  // Turns a rectangle in page points into a row of x1, y1, x2, y2, score and class in input
  // pixels. The y axis flips, so ATop gives y1: 760 becomes 32 points from the top, 42.7 view
  // pixels, then 41.4 input pixels. Across, 110 becomes 146.7 view pixels, then 142.2 plus a
  // padding of 116.4, about 258.6.
  auto box = [&](double AL, double ABottom, double AR, double ATop, double AScore, int AClass) {
    auto px = [](double APoints) { return APoints * 96.0 / 72.0; };
    return std::vector<double>{px(AL) * scale + padX, px(792 - ATop) * scale, px(AR) * scale + padX,
                               px(792 - ABottom) * scale, AScore, static_cast<double>(AClass)};
  };
  nlohmann::json values = nlohmann::json::array();
  // The boxes cover the title, the first paragraph on the left and the formula line, whose
  // baseline is at y 294. The checks below index the detections in this order, which is also that
  // of falling scores.
  for (const auto& row : {box(110, 736, 500, 760, 0.9, 0), box(50, 580, 300, 690, 0.8, 1),
                          box(360, 290, 520, 305, 0.7, 8)})
    for (double v : row) values.push_back(v);
  const std::string model = layouttest::FixedOutputModel("composer_cli_regions", values);
  if (model.empty()) GTEST_SKIP() << "python3-onnx cannot build test models here";

  WriteConfig("AI", "[General]\nLayoutThreads=2\n");
  const std::string in = Paper(1);
  const TRun layout =
      Run("layout " + in + " --page 1 --method ai --config " + (FDir / "config").string() + " --model " + model);
  ASSERT_EQ(layout.Code, 0) << layout.Err;
  const nlohmann::json detections = nlohmann::json::parse(layout.Out);
  ASSERT_EQ(detections.size(), 3u);
  EXPECT_EQ(detections[0]["className"], "title");
  EXPECT_EQ(detections[0]["classId"], 0);
  // The letterbox must be undone: the answer is back in view pixels, 110 points being 146.7, not
  // the 258.6 given to the model.
  EXPECT_NEAR(detections[0]["x1"].get<double>(), 110 * 4.0 / 3.0, 1.0);
  EXPECT_NEAR(detections[0]["y1"].get<double>(), (792 - 760) * 4.0 / 3.0, 1.0);
  EXPECT_EQ(detections[0]["text"], "Layout Preserving Translation of Papers");
  EXPECT_EQ(detections[2]["className"], "isolate_formula");

  const fs::path out = FDir / "ai.pdf";
  // No --layout is passed, so the stored AI method is what makes this run use the model.
  const TRun t = Run("translate " + in + " --config " + (FDir / "config").string() + " --model " + model + " -o " +
                     out.string());
  ASSERT_EQ(t.Code, 0) << t.Err;
  pdft::TPdfPageFrame frame;
  frame.LoadFromFile(out.string());
  int images = 0;
  for (int i = 0; i < frame.GetObjectCount(); ++i)
    if (frame.GetObjectType(i) == pdft::TPageObjectType::potImage) ++images;
  EXPECT_GE(images, 2) << "the page's image and the formula picture";
  EXPECT_NE(frame.PageText().find("\xEA"), std::string::npos);
}

}  // namespace
