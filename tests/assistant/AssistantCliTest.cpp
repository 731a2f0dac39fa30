// pdf-translator-cli summarize / explain / ask against a local chat server, with a
// settings folder and documents made here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pdf/PdfFixtures.h"
#include "support/LocalServer.h"

using namespace pdft;
using namespace pdft::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct TCliResult {
  int ExitCode = -1;
  std::string Out, Err;
};

// A file that cannot be opened reads as an empty string, so a missing output file looks like empty
// output.
std::string Slurp(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Makes one shell word of any text. Inside single quotes the shell expands nothing; a quote in the
// text closes the word, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& A) {
  std::string Q = "'";
  for (char C : A) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

// A document of APages pages, page n holding the one line "Page n text".
void WriteDocument(const std::string& AFile, int APages) {
  TPdfSampleBuilder B;
  for (int P = 1; P <= APages; ++P) {
    TPdfSamplePage Page;
    Page.Texts.push_back({72, 720, 12, "Page " + std::to_string(P) + " text", "Helvetica"});
    B.Pages.push_back(Page);
  }
  B.SaveToFile(AFile);
}

// Runs the real command-line program as a child process against a chat server inside the test
// process. A test writes its document and settings into Dir, calls Run, then compares the exit
// code and both output streams and looks at what the server captured.
class AssistantCli : public ::testing::Test {
protected:
  fs::path Dir;
  TLocalServer Server;
  bool OllamaError = false;
  std::string Reply = "## 요약\n**핵심**";

  void SetUp() override {
    // The folder carries the test's name, so tests of this fixture do not overwrite each other's
    // files; leftovers of an earlier run are removed first.
    Dir = fs::path(PDFT_BINARY_DIR) / "assistant_cli_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir / "config");
    // The handler reads OllamaError and Reply through this at the time of the request, so a test
    // can change them between two runs without registering the route again.
    auto Answer = [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(OllamaError ? json({{"error", "model not found"}}).dump()
                                  : json({{"message", {{"content", Reply}}}}).dump(),
                      "application/json");
    };
    Server.Post("/api/chat", Answer);
    Server.Post("/v1/messages", [this](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(json({{"content", {{{"text", Reply}}}}}).dump(), "application/json");
    });
    Server.Start();
    // Comes after Start because the settings file contains the server's address.
    WriteConfig("Ollama");
  }
  // Replaces the whole settings file, so nothing from an earlier call survives. AExtra lands
  // behind the [Endpoints] section and therefore has to open its own section first. The stream is
  // a temporary that closes at the end of the statement, so the file is complete before the
  // program starts.
  void WriteConfig(const std::string& AEngine, const std::string& AExtra = "") {
    std::ofstream(Dir / "config" / "Config.ini", std::ios::binary)
        << "[Tranlation]\nEngine=" << AEngine << "\nOllama=http://" << Server.Host() << "\nClaude=c-key\n"
        << "[Endpoints]\nAnthropic=" << Server.BaseUrl() << "v1/messages\n" << AExtra;
  }
  TCliResult Run(const std::vector<std::string>& AArgs) {
    // XDG_CONFIG_HOME points into the test folder to keep the user's own settings out of the run.
    std::string Cmd = "env XDG_CONFIG_HOME=" + Quote((Dir / "xdg").string()) + " " + Quote(PDFT_CLI_PATH);
    for (const auto& A : AArgs) Cmd += " " + Quote(A);
    Cmd += " --config " + Quote((Dir / "config").string());
    Cmd += " >" + Quote((Dir / "out.txt").string()) + " 2>" + Quote((Dir / "err.txt").string());
    int Status = std::system(Cmd.c_str());
    TCliResult R;
    // std::system returns a wait status, not an exit code; it has to be unpacked, and a process
    // that did not exit normally gives -1.
    R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Out = Slurp(Dir / "out.txt");
    R.Err = Slurp(Dir / "err.txt");
    return R;
  }
  // Returns the first message of the request at AIndex, counted from 0 in order of arrival. The
  // content is either a plain string, as sent to Ollama, or a list of blocks whose first text is
  // taken, as sent to Claude.
  std::string Prompt(size_t AIndex) {
    auto Body = json::parse(Server.Requests().at(AIndex).Body);
    return Body["messages"][0].contains("content") && Body["messages"][0]["content"].is_string()
               ? Body["messages"][0]["content"].get<std::string>()
               : Body["messages"][0]["content"][0]["text"].get<std::string>();
  }
};

}  // namespace

TEST_F(AssistantCli, SummarizeChunksAPageRangeOverTheLimit) {
  const std::string Doc = (Dir / "doc.pdf").string();
  WriteDocument(Doc, 25);
  WriteConfig("Ollama", "[LLM]\nMaxPage=20\n");
  // Ollama proposes every page; 25 pages over the limit of 20 go in chunks of ten.
  auto R = Run({"summarize", Doc});
  ASSERT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, Reply + "\n");
  // Pages 1-10, 11-20 and 21-25 make three requests, and the summary of the summaries is the
  // fourth.
  ASSERT_EQ(Server.RequestCount(), 4u);
  EXPECT_NE(Prompt(0).find("텍스트:\rPage 1 textPage 2 text"), std::string::npos) << Prompt(0);
  // Blocks are numbered from 0, so the third chunk carries the number 2.
  EXPECT_NE(Prompt(2).find("(2번째 블록)"), std::string::npos);
  EXPECT_NE(Prompt(2).find("텍스트:\rPage 21 text"), std::string::npos);
  EXPECT_EQ(Prompt(3).rfind("다음은 문서의 블록별 요약이다.", 0), 0u);
}

TEST_F(AssistantCli, SummarizeWithinTheLimitIsOneRequestOfJoinedPages) {
  const std::string Doc = (Dir / "doc.pdf").string();
  WriteDocument(Doc, 5);
  auto R = Run({"summarize", Doc, "--pages", "2-3"});
  ASSERT_EQ(R.ExitCode, 0) << R.Err;
  ASSERT_EQ(Server.RequestCount(), 1u);
  const std::string P = Prompt(0);
  EXPECT_EQ(P.rfind("아래 텍스트를 요약해줘.\r", 0), 0u);
  // Here a blank precedes each page, the first one included, whereas the pages of a chunk follow
  // each other directly.
  EXPECT_EQ(P.substr(P.find("텍스트:\r")), "텍스트:\r Page 2 text Page 3 text");
}

TEST_F(AssistantCli, LimitsGroupsAndBadInput) {
  const std::string Doc = (Dir / "doc.pdf").string();
  WriteDocument(Doc, 30);
  // Claude with 30 pages and MaxPage 50: a range past the end keeps to the document (30 pages,
  auto R = Run({"summarize", Doc, "--engine", "Claude", "--pages", "1-60"});
  // within the limit of 30); over a smaller limit the range is refused and nothing is sent.
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  WriteConfig("Claude", "[LLM]\nMaxPage=10\n");
  // Resets the count, so the zero checked below covers the refused range and also the whole table
  // of cases.
  Server.ClearRequests();
  R = Run({"summarize", Doc, "--pages", "1-11"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Err, "요약은 API 비용 때문에 최대 10페이지까지만 가능합니다.\n");
  EXPECT_EQ(Server.RequestCount(), 0u);

  // Explain and ask refuse Deepseek, while the list in the summarize message includes it. In the
  // last case the range lies wholly behind page 30, so there is nothing to cut it down to.
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{"explain", "--text", "x", "--engine", "Deepseek"},
       "이 기능은 OpenAI, Gemini, Claude, Ollama, Custom API에서만 사용할 수 있습니다.\n"},
      {{"ask", Doc, "--pages", "1", "--question", "q", "--engine", "Google"},
       "이 기능은 OpenAI, Gemini, Claude, Ollama, Custom API에서만 사용할 수 있습니다.\n"},
      {{"summarize", Doc, "--engine", "DeepL Pro"},
       "이 기능은 OpenAI, Gemini, Claude, DeepSeek, Ollama, Custom API에서만 사용할 수 있습니다.\n"},
      {{"summarize", Doc, "--engine", "Ollama", "--pages", "31-40"},
       "페이지 범위가 문서에 없습니다. 1부터 30까지의 페이지를 입력하세요.\n"},
  };
  for (const auto& C : Cases) {
    R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 1) << C.Args[0];
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Out, "");
  }
  EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(AssistantCli, DocumentWithoutTextSendsNothing) {
  const std::string Doc = (Dir / "blank.pdf").string();
  TPdfSampleBuilder B;
  // Pages without any text entries.
  B.Pages.resize(2);
  B.SaveToFile(Doc);
  auto R = Run({"summarize", Doc});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Err, "선택한 페이지에 텍스트가 없습니다. 보낼 내용이 없어 요청하지 않았습니다.\n");
  EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(AssistantCli, ExplainAndAskSendTheirTexts) {
  const std::string Doc = (Dir / "doc.pdf").string();
  WriteDocument(Doc, 4);
  std::ofstream(Dir / "t.txt", std::ios::binary) << "Entropy is 100% fun";
  auto R = Run({"explain", "--text-file", (Dir / "t.txt").string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Err;
  // The percent sign has to arrive unchanged, so the text must not be treated as a format string.
  EXPECT_EQ(Prompt(0).substr(Prompt(0).find("텍스트:")), "텍스트:\rEntropy is 100% fun");
  R = Run({"ask", Doc, "--pages", "2-3", "--question", "무엇?"});
  ASSERT_EQ(R.ExitCode, 0) << R.Err;
  // Unlike in summarize, no blank stands before the first page.
  EXPECT_EQ(Prompt(1), "아래 텍스트를 읽고 내 질문에 답해 줘.\rPage 2 text Page 3 text\r\r질문: 무엇?");
}

TEST_F(AssistantCli, EngineFailureAndEmptyAnswerAreOneLineAndExitOne) {
  OllamaError = true;
  auto R = Run({"explain", "--text", "x"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Err, "API 호출 오류: Ollama API 오류: model not found\n");
  EXPECT_EQ(R.Out, "");
  // An answer of nothing but white space counts as empty. This run uses Claude because the Ollama
  // route still answers with the error.
  Reply = "  \n";
  R = Run({"explain", "--text", "x", "--engine", "Claude"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Err, "모델의 답이 비어 있습니다.\n");
  // A server that is not there: the Ollama hint, on one line.
  std::ofstream(Dir / "config" / "Config.ini", std::ios::binary)
      << "[Tranlation]\nEngine=Ollama\nOllama=" << RefusedBaseUrl() << "\n";
  R = Run({"explain", "--text", "x"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Err.rfind("HTTP 오류: ", 0), 0u) << R.Err;
  EXPECT_NE(R.Err.find(" Ollama 서버가 실행 중인지 확인해주세요.\n"), std::string::npos) << R.Err;
}
