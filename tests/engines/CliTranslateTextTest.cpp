// pdf-translator-cli translate-text against local servers, with a settings folder made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "support/LocalServer.h"

using namespace pdft::test;
namespace fs = std::filesystem;

namespace {

struct TCliResult {
  int ExitCode = -1;
  std::string Out, Err;
};

std::string Slurp(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

std::string Quote(const std::string& A) {
  std::string Q = "'";
  for (char C : A) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

class TranslateTextCli : public ::testing::Test {
protected:
  fs::path Dir;
  void SetUp() override {
    Dir = fs::path(PDFT_BINARY_DIR) / "cli_translate_text_test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir / "config");
  }
  void WriteConfig(const std::string& AText) { std::ofstream(Dir / "config" / "Config.ini", std::ios::binary) << AText; }
  TCliResult Run(const std::vector<std::string>& AArgs) {
    // The user's own folders point into the test folder: nothing outside it is touched.
    std::string Cmd = "env XDG_CONFIG_HOME=" + Quote((Dir / "xdg").string()) + " XDG_DATA_HOME=" +
                      Quote((Dir / "xdgdata").string()) + " " + Quote(PDFT_CLI_PATH) + " translate-text --config " +
                      Quote((Dir / "config").string());
    for (const auto& A : AArgs) Cmd += " " + Quote(A);
    Cmd += " >" + Quote((Dir / "out.txt").string()) + " 2>" + Quote((Dir / "err.txt").string());
    int Status = std::system(Cmd.c_str());
    TCliResult R;
    R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Out = Slurp(Dir / "out.txt");
    R.Err = Slurp(Dir / "err.txt");
    return R;
  }
};

}  // namespace

TEST_F(TranslateTextCli, StoredGoogleEngineAndLanguages) {
  TFakeGoogle Google;
  WriteConfig("[Tranlation]\nEngine=Google\nSourceLang=영어\nTargetLang=한국어\n[Endpoints]\nGoogle=" + Google.BaseUrl() + "\n");
  auto R = Run({"Hello world"});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, Google.Expected("Hello world\r\n"));
  auto Req = Google.Server().LastRequest();
  EXPECT_EQ(Req.QueryValue("sl"), "en");
  EXPECT_EQ(Req.QueryValue("tl"), "ko");
}

TEST_F(TranslateTextCli, LanguagesAndTextFileFromOptions) {
  TFakeGoogle Google;
  WriteConfig("[Endpoints]\nGoogle=" + Google.BaseUrl() + "\n");
  std::ofstream(Dir / "in.txt", std::ios::binary) << "Guten Tag.\nZweite Zeile";
  auto R = Run({"--source", "de", "--target", "ja", "--text-file", (Dir / "in.txt").string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  auto Req = Google.Server().LastRequest();
  EXPECT_EQ(Req.QueryValue("sl"), "de");
  EXPECT_EQ(Req.QueryValue("tl"), "ja");
  EXPECT_EQ(Req.QueryValue("q"), "Guten Tag.\r\nZweite Zeile\r\n");
}

TEST_F(TranslateTextCli, ChatEngineGetsEnglishNamesAndStoredKey) {
  TLocalServer Server;
  Server.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(R"({"choices":[{"message":{"content":"안녕"}}]})", "application/json");
  });
  Server.Start();
  WriteConfig("[Tranlation]\nEngine=Google\nOpenAIAPIKey=sk-test\n[Endpoints]\nOpenAI=" + Server.BaseUrl() + "v1/\n");
  auto R = Run({"--engine", "ChatGPT", "--target", "ja", "Hello"});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, "안녕\n");
  auto Req = Server.LastRequest();
  EXPECT_EQ(Req.Header("Authorization"), "Bearer sk-test");
  EXPECT_NE(Req.Body.find("\"model\":\"gpt-5-nano\""), std::string::npos) << Req.Body;
  EXPECT_NE(Req.Body.find("자연스러운 Japan 언어로"), std::string::npos) << Req.Body;
}

TEST_F(TranslateTextCli, MissingSettingPrintsTheDispatchMessage) {
  WriteConfig("[Tranlation]\nEngine=Claude\n");
  auto R = Run({"Hello"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "환경 설정에서 API 키를 먼저 설정해 주세요.\n");
}

TEST_F(TranslateTextCli, EngineFailurePrintsItsMessage) {
  WriteConfig("[Endpoints]\nGoogle=" + RefusedBaseUrl() + "\n");
  auto R = Run({"Hello"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.rfind("Google 번역 요청 실패: ", 0), 0u) << R.Err;
}

TEST_F(TranslateTextCli, MessageInSeveralPartsIsPrintedOnOneLine) {
  TLocalServer Server;
  Server.Get("/translate_a/single", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 429;
    Res.set_content("slow down", "text/plain");
  });
  Server.Start();
  WriteConfig("[Endpoints]\nGoogle=" + Server.BaseUrl() + "\n");
  auto R = Run({"Hello"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err,
            "Google 번역 요청 실패: 너무 잦은 번역 요청으로 요청이 거부당했습니다. "
            "나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요.\n");
}

TEST_F(TranslateTextCli, UnreadableTextFileIsAFailureOnOneLine) {
  WriteConfig("");
  fs::create_directories(Dir / "folder");
  std::ofstream(Dir / "empty.txt", std::ios::binary);
  for (const auto& Path : {Dir / "missing.txt", Dir / "folder"}) {
    auto R = Run({"--text-file", Path.string()});
    EXPECT_EQ(R.ExitCode, 1) << R.Err;
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "pdf-translator-cli translate-text: cannot read text file \"" + Path.string() + "\"\n");
  }
  // An empty file is an empty text: returned as it is, with no request.
  auto R = Run({"--text-file", (Dir / "empty.txt").string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, "\n");
}

TEST_F(TranslateTextCli, SameSourceAndTargetLanguageGivesTheTextWithoutRequest) {
  TFakeGoogle Google;
  WriteConfig("[Tranlation]\nSourceLang=한국어\nTargetLang=한국어\n[Endpoints]\nGoogle=" + Google.BaseUrl() + "\n");
  auto R = Run({"안녕하세요"});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, "안녕하세요\n");
  R = Run({"--source", "de", "--target", "de", "Guten Tag"});
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, "Guten Tag\n");
  EXPECT_TRUE(Google.Server().Requests().empty());
}

TEST_F(TranslateTextCli, UsageErrors) {
  WriteConfig("");
  for (const auto& Args : std::vector<std::vector<std::string>>{
           {"--engine", "Bing", "Hello"}, {"--source", "xx", "Hello"}, {}, {"a", "b"}}) {
    auto R = Run(Args);
    EXPECT_EQ(R.ExitCode, 2) << R.Err;
  }
}
