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
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

std::string ReadAll(const fs::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class PageCreatorCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (pdft::FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
    FDir = fs::temp_directory_path() / ("pdft_cli_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir / "config");
    fs::create_directories(FDir / "home");
  }
  void TearDown() override { fs::remove_all(FDir); }

  void WriteConfig(const std::string& ALayout, const std::string& AExtra = {}) {
    std::ofstream f(FDir / "config" / "Config.ini");
    f << "[Tranlation]\nEngine=Google\nLayoutMethod=" << ALayout << "\nSourceLang=영어\nTargetLang=한국어\n"
      << "[Endpoints]\nGoogle=" << FGoogle.BaseUrl() << "\n"
      << AExtra;
  }

  TRun Run(const std::string& AArgs) {
    const fs::path out = FDir / "stdout.txt", err = FDir / "stderr.txt";
    const std::string cmd = "env XDG_CONFIG_HOME=" + (FDir / "home").string() + " XDG_DATA_HOME=" +
                            (FDir / "home").string() + " " + PDFT_CLI_PATH + " " + AArgs + " >" + out.string() +
                            " 2>" + err.string();
    TRun r;
    const int status = std::system(cmd.c_str());
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadAll(out);
    r.Err = ReadAll(err);
    return r;
  }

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
  pdft::test::TFakeGoogle FGoogle{[](const std::string& AText, const std::string&) {
    return pdft::test::HalfHangulTransform(AText);
  }};
};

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

TEST_F(PageCreatorCliTest, PageRangesAreReadAsTheRangePrompt) {
  WriteConfig("RULE");
  const std::string in = Paper(3);
  const TRangeCase cases[] = {{"1-3", 3}, {"-2", 2}, {"2-", 2}, {"3", 1}, {"1-10", 3}, {"12", 0}, {"3-2", 0}};
  for (const auto& c : cases) {
    const fs::path out = FDir / "range.pdf";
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
  EXPECT_NE(r.Code, 0);
  EXPECT_NE(r.Err.find("페이지 레이아웃 분석에 실패했습니다."), std::string::npos) << r.Err;
  const TRun rule = Run("translate " + in + " --config " + (FDir / "config").string() + " --layout rule -o " +
                        out.string());
  EXPECT_EQ(rule.Code, 0) << rule.Err;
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
  EXPECT_GT(blocks[0]["top"].get<double>(), blocks[0]["bottom"].get<double>());
  EXPECT_NEAR(blocks[0]["left"].get<double>(), 120, 0.5);

  const TRun ai = Run("layout " + in + " --page 1 --method ai --model " + (FDir / "missing.onnx").string());
  EXPECT_NE(ai.Code, 0);
  EXPECT_NE(ai.Err.find("레이아웃 모델이 없습니다."), std::string::npos) << ai.Err;
}

}  // namespace
