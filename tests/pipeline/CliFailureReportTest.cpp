// The translate command says what it could not translate: progress lines, the last line,
// the exit status, the --report file; and a stop by SIGINT / SIGTERM saves what was done
// (a second signal ends the program and leaves nothing behind).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "pipeline/PageCreatorFixture.h"
#include "pipeline/SlowPagePdf.h"
#include "support/FaultyServer.h"

namespace fs = std::filesystem;
using namespace pdft;
using namespace pdft::test;

namespace {

std::string ReadAll(const fs::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class CliFailureReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (FindFallbackFontFile("ko").empty()) GTEST_SKIP() << "no Korean font installed";
    FDir = fs::temp_directory_path() / ("pdft_clifail_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir / "config");
    fs::create_directories(FDir / "home");
    TTestPdf pdf;
    pdf.Text(72, 720, 16, "Introduction to the method");
    pdf.Text(72, 600, 11, "The method reads every line of the page");
    pdf.Text(72, 480, 11, "Results are shown in the next section");
    pdf.SetPageCount(2);
    pdf.Save((FDir / "paper.pdf").string());
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Page after page: the plans below number the requests in page order. Without the
  // cache unless a test asks for it (each plan must see every request).
  void WriteConfig(const std::string& AEngine, const TFaultyServer& AServer, int AWaitLimit = 5) {
    std::ofstream f(FDir / "config" / "Config.ini");
    f << "[Tranlation]\nEngine=" << AEngine << "\nCache=" << (FCache ? 1 : 0) << "\nConcurrency=1\nLayoutMethod=RULE\nSourceLang=영어\nTargetLang=한국어\n"
      << "DeepLAPIKey=key\nOpenAIAPIKey=key\nOpenAIModel=m\nRetries=2\nRetryWaitLimit=" << AWaitLimit << "\n"
      << "[Endpoints]\n";
    for (const char* name : {"Google", "DeepLPro", "DeepLFree", "OpenAI"})
      f << name << "=" << AServer.BaseUrl() << (std::string(name) == "OpenAI" ? "v1/" : "") << "\n";
  }

  std::vector<std::string> Args(const std::string& APages = "1-2") const {
    return {PDFT_CLI_PATH, "translate", (FDir / "paper.pdf").string(), "--config", (FDir / "config").string(),
            "--pages", APages, "--report", (FDir / "report.json").string(), "-o", (FDir / "out.pdf").string()};
  }

  // Starts the program; its stderr goes to err.txt.
  pid_t Start(const std::vector<std::string>& AArgs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string err = (FDir / "err.txt").string();
      std::freopen(err.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      ::setenv("XDG_CONFIG_HOME", (FDir / "home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (FDir / "home").c_str(), 1);
      if (FCache) ::unsetenv("PDF_TRANSLATOR_CACHE");
      if (FFileSizeLimit > 0) {
        // Writing past it fails with EFBIG instead of ending the program.
        const rlimit limit{FFileSizeLimit, FFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
      }
      std::vector<char*> argv;
      for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }
  int Wait(pid_t APid) {
    int status = 0;
    ::waitpid(APid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Run(const std::vector<std::string>& AArgs) { return Wait(Start(AArgs)); }
  std::string Err() const { return ReadAll(FDir / "err.txt"); }
  nlohmann::json Report() const { return nlohmann::json::parse(ReadAll(FDir / "report.json")); }
  int OutPages() const {
    TPdfDocument doc;
    doc.LoadFromFile((FDir / "out.pdf").string());
    return doc.PageCount();
  }

  fs::path FDir;
  bool FCache = false;
  rlim_t FFileSizeLimit = 0;  // the program's, when set
};

struct TCliCase {
  const char* Name;
  const char* Engine;
  TFaultyServer::TPlan Plan;
  int Code;
  int KeptSource;        // in the report's totals
  const char* Progress;  // expected in the output
};

TEST_F(CliFailureReportTest, ExitStatusProgressAndReportFollowTheFailures) {
  const char* const Rate =
      "Google 번역 요청 실패: 너무 잦은 번역 요청으로 요청이 거부당했습니다. 나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요.";
  const TCliCase cases[] = {
      {"all translated", "Google", [](int) { return TFault::None; }, 0, 0, "[2/2] 페이지 2: 3개 블록 번역"},
      {"429 then success", "Google", [](int n) { return n == 0 ? TFault::RateLimit : TFault::None; }, 0, 0,
       "재시도 1회"},
      {"429 forever", "Google", [](int) { return TFault::RateLimit; }, 3, 6,
       "[1/2] 페이지 1: 3개 블록 중 3개 원문 유지 (Google 번역 요청 실패: 너무 잦은"},
      {"second page refused", "ChatGPT", [](int n) { return n < 1 ? TFault::None : TFault::Status401; }, 3, 3,
       "[2/2] 페이지 2: 3개 블록 중 3개 원문 유지 (작업 요청 중 에러가 발생했습니다.)"},
      {"500 always, per block", "DeepL Pro", [](int) { return TFault::Status500; }, 3, 6,
       "3개 블록 중 3개 원문 유지 (Internal Server Error)"},
  };
  for (const TCliCase& c : cases) {
    TFaultyServer server(c.Plan);
    WriteConfig(c.Engine, server);
    fs::remove(FDir / "out.pdf");
    EXPECT_EQ(Run(Args()), c.Code) << c.Name << "\n" << Err();
    EXPECT_NE(Err().find(c.Progress), std::string::npos) << c.Name << "\n" << Err();
    EXPECT_EQ(OutPages(), 2) << c.Name;
    const nlohmann::json report = Report();
    EXPECT_EQ(report["pages"].size(), 2u) << c.Name;
    EXPECT_EQ(report["totals"]["blocksFound"], 6) << c.Name;
    EXPECT_EQ(report["totals"]["blocksKeptSource"], c.KeptSource) << c.Name;
    EXPECT_EQ(report["totals"]["requests"], server.Requests()) << c.Name;
    EXPECT_FALSE(report["totals"].contains("stopped")) << c.Name;
    if (c.KeptSource > 0) EXPECT_NE(Err().find("개는 실패로 원문 그대로입니다"), std::string::npos) << Err();
    if (std::string(c.Name) == "429 forever") EXPECT_NE(Err().find(Rate), std::string::npos) << Err();
  }
}

TEST_F(CliFailureReportTest, NothingWrittenIsExitOne) {
  TFaultyServer server([](int) { return TFault::None; });
  WriteConfig("Google", server);
  EXPECT_EQ(Run(Args("5")), 1) << Err();  // a page past the end: nothing to write
  EXPECT_NE(Err().find("요청한 페이지 범위(5)가 문서에 없습니다. 문서는 2쪽입니다."), std::string::npos) << Err();
  EXPECT_FALSE(fs::exists(FDir / "out.pdf"));
  EXPECT_EQ(Report()["totals"]["pages"], 0);
  EXPECT_EQ(Run({PDFT_CLI_PATH, "translate", "--help"}), 0);
  // A range that cannot be read or begins before page 1 is refused before any request.
  const struct {
    const char* Pages;
    const char* Message;
  } bad[] = {{"abc", "페이지 범위를 읽을 수 없습니다: abc"},
             {"1,2", "페이지 범위를 읽을 수 없습니다: 1,2"},
             {"1-2-3", "페이지 범위를 읽을 수 없습니다: 1-2-3"},
             {"0", "요청한 페이지 범위(0)가 문서에 없습니다. 문서는 2쪽입니다."},
             {"0-1", "요청한 페이지 범위(0-1)가 문서에 없습니다. 문서는 2쪽입니다."},
             {"2-1", "페이지 범위의 첫 페이지(2)가 마지막 페이지(1)보다 뒤입니다: 2-1"},
             {"3-5", "요청한 페이지 범위(3-5)가 문서에 없습니다. 문서는 2쪽입니다."}};
  for (const auto& c : bad) {
    EXPECT_EQ(Run(Args(c.Pages)), 1) << c.Pages << "\n" << Err();
    EXPECT_NE(Err().find(c.Message), std::string::npos) << c.Pages << "\n" << Err();
    EXPECT_FALSE(fs::exists(FDir / "out.pdf")) << c.Pages;
    EXPECT_EQ(server.Requests(), 0) << c.Pages;
  }
  // The source named as the output: refused before any request, the source untouched.
  const std::string source = ReadAll(FDir / "paper.pdf");
  EXPECT_EQ(Run({PDFT_CLI_PATH, "translate", (FDir / "paper.pdf").string(), "--config", (FDir / "config").string(),
                 "-o", (FDir / "." / "paper.pdf").string()}),
            1);
  EXPECT_NE(Err().find("출력 파일이 원본 파일과 같습니다."), std::string::npos) << Err();
  EXPECT_EQ(ReadAll(FDir / "paper.pdf"), source);
  EXPECT_EQ(server.Requests(), 0);
  // A report that would replace the source or the output, or that cannot be written, is
  // refused before any request (it used to replace the source, or lose the translation
  // after the whole run under a message naming the PDF).
  fs::create_directories(FDir / "folder.json");
  const struct {
    fs::path Report;
    const char* Message;
  } reports[] = {{FDir / "paper.pdf", "보고서 파일이 원본 파일과 같습니다."},
                 {FDir / "." / "out.pdf", "보고서 파일이 출력 파일과 같습니다."},
                 {FDir / "missing" / "r.json", "보고서를 저장할 수 없습니다: "},
                 {FDir / "folder.json", "보고서를 저장할 수 없습니다: "}};
  for (const auto& c : reports) {
    std::vector<std::string> args = Args();
    args[8] = c.Report.string();
    EXPECT_EQ(Run(args), 1) << c.Report << "\n" << Err();
    EXPECT_NE(Err().find(c.Message), std::string::npos) << c.Report << "\n" << Err();
    EXPECT_EQ(server.Requests(), 0) << c.Report;
    EXPECT_FALSE(fs::exists(FDir / "out.pdf")) << c.Report;
  }
  EXPECT_EQ(ReadAll(FDir / "paper.pdf"), source);
}

// --jobs: pages in flight give the same document; an out-of-range count is refused.
TEST_F(CliFailureReportTest, JobsGiveTheSameDocument) {
  TFaultyServer server([](int) { return TFault::None; });
  WriteConfig("Google", server);
  const auto texts = [&] {
    TPdfDocument doc;
    doc.LoadFromFile((FDir / "out.pdf").string());
    std::vector<std::string> out;
    for (int i = 0; i < doc.PageCount(); ++i) out.push_back(doc.Pages(i).ReadText(0, doc.Pages(i).CharCount()));
    return out;
  };
  std::vector<std::string> args = Args();
  args.insert(args.begin() + 2, {"--jobs", "1"});
  ASSERT_EQ(Run(args), 0) << Err();
  const std::vector<std::string> one = texts();
  args[3] = "4";
  ASSERT_EQ(Run(args), 0) << Err();
  EXPECT_EQ(texts(), one);
  EXPECT_NE(Err().find("[1/2] 페이지 1"), std::string::npos) << Err();
  EXPECT_LT(Err().find("[1/2] 페이지 1"), Err().find("[2/2] 페이지 2")) << Err();
  for (const char* bad : {"0", "17", "x"}) {
    args[3] = bad;
    EXPECT_NE(Run(args), 0) << bad;
    EXPECT_NE(Err().find("--jobs is a number from 1 to 16"), std::string::npos) << Err();
  }
}

// A second run of the same pages sends no request; --no-cache and "cache clear" do.
TEST_F(CliFailureReportTest, ASecondRunIsServedFromTheCache) {
  FCache = true;
  TFaultyServer server([](int) { return TFault::None; });
  WriteConfig("Google", server);
  ASSERT_EQ(Run(Args()), 0) << Err();
  // The two pages are alike: the second is answered from the first one's replies.
  const int first = server.Requests();
  EXPECT_EQ(first, 3);
  ASSERT_EQ(Run(Args()), 0) << Err();
  EXPECT_EQ(server.Requests(), first);
  EXPECT_NE(Err().find("캐시에서 가져온 번역 6개 (요청 없음)."), std::string::npos) << Err();
  EXPECT_EQ(Report()["totals"]["cacheHits"], 6);
  EXPECT_EQ(Report()["totals"]["requests"], 0);
  EXPECT_EQ(OutPages(), 2);
  std::vector<std::string> noCache = Args();
  noCache.insert(noCache.begin() + 2, "--no-cache");
  ASSERT_EQ(Run(noCache), 0) << Err();
  EXPECT_EQ(server.Requests(), first + 6);
  EXPECT_EQ(Run({PDFT_CLI_PATH, "cache", "stats"}), 0);
  EXPECT_EQ(Run({PDFT_CLI_PATH, "cache", "clear"}), 0);
  ASSERT_EQ(Run(Args()), 0) << Err();
  EXPECT_EQ(server.Requests(), 2 * first + 6);
  EXPECT_EQ(Run({PDFT_CLI_PATH, "cache", "nothing"}), 2);
}

// The second page waits on a rate limit when the signal comes: the first page is saved,
// the second dropped, and the status tells which signal. The last line and the report say
// that the run was stopped and which pages of the range were not translated.
TEST_F(CliFailureReportTest, SignalSavesThePagesDone) {
  for (int sig : {SIGINT, SIGTERM}) {
    TFaultyServer server([](int n) { return n < 3 ? TFault::None : TFault::RateLimit; });
    WriteConfig("Google", server, 60000);
    fs::remove(FDir / "out.pdf");
    const pid_t pid = Start(Args());
    while (server.Requests() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, sig);
    EXPECT_EQ(Wait(pid), sig == SIGINT ? 130 : 143) << Err();
    EXPECT_EQ(OutPages(), 1);
    EXPECT_NE(Err().find("중단되어 2쪽 중 1쪽을"), std::string::npos) << Err();
    EXPECT_NE(Err().find("번역하지 않은 페이지: 2."), std::string::npos) << Err();
    const nlohmann::json report = Report();
    EXPECT_EQ(report["pages"].size(), 1u);
    EXPECT_EQ(report["totals"]["stopped"], true);
    EXPECT_EQ(report["totals"]["pagesNotDone"], nlohmann::json::array({2}));
  }
}

// A second signal ends the program at once: nothing at the output path, no temporary file
// beside it (the run may also have finished in between, then with its file complete).
TEST_F(CliFailureReportTest, ASecondSignalLeavesNoTemporaryFile) {
  for (int round = 0; round < 3; ++round) {
    TFaultyServer server([](int n) { return n < 3 ? TFault::None : TFault::RateLimit; });
    WriteConfig("Google", server, 60000);
    fs::remove(FDir / "out.pdf");
    const pid_t pid = Start(Args());
    while (server.Requests() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGINT);
    // Apart, so that they are two signals and not one pending twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGINT);
      EXPECT_FALSE(fs::exists(FDir / "out.pdf"));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 130) << Err();
      EXPECT_EQ(OutPages(), 1);
    }
    for (const auto& entry : fs::directory_iterator(FDir))
      EXPECT_EQ(entry.path().filename().string().rfind(".out.pdf", 0), std::string::npos) << entry.path();
  }
}

// A signal during a page that would take minutes to read ends that page at once: the
// pages before it are saved.
TEST_F(CliFailureReportTest, SignalEndsASlowPageAtOnce) {
  TFaultyServer server([](int) { return TFault::None; });
  WriteConfig("Google", server);
  const std::vector<uint8_t> slow = SlowSecondPagePdf();
  std::ofstream(FDir / "slow.pdf", std::ios::binary).write(reinterpret_cast<const char*>(slow.data()), slow.size());
  std::vector<std::string> args = Args();
  args[2] = (FDir / "slow.pdf").string();
  // Both pages start together, so the second one is being read when the first one's line
  // is out (one page at a time, the stop could come before the second page starts at all).
  args.insert(args.end(), {"--jobs", "2"});
  const pid_t pid = Start(args);
  while (Err().find("[1/2]") == std::string::npos) {
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGINT);
  // Far longer than the stop takes, far shorter than reading the page would.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the slow page was not stopped\n" << Err();
  }
  ASSERT_TRUE(WIFEXITED(status)) << Err();
  EXPECT_EQ(WEXITSTATUS(status), 130) << Err();
  EXPECT_EQ(OutPages(), 1);
  EXPECT_NE(Err().find("[2/2] 페이지 2: 중단되어 저장하지 않습니다."), std::string::npos) << Err();
}

// The output cannot be written (a file system that refuses its size, a folder that does not
// exist): one message naming the file, exit status 1, and nothing left at the output path
// or beside it.
TEST_F(CliFailureReportTest, AFailedWriteLeavesNoFile) {
  TFaultyServer server([](int) { return TFault::None; });
  WriteConfig("Google", server);
  struct TCase {
    const char* Name;
    rlim_t Limit;
    fs::path Output;
  };
  for (const TCase& c : {TCase{"file too large", 2048, FDir / "out.pdf"},
                         TCase{"no such folder", 0, FDir / "missing" / "out.pdf"}}) {
    FFileSizeLimit = c.Limit;
    const std::vector<std::string> args = {PDFT_CLI_PATH, "translate", (FDir / "paper.pdf").string(), "--config",
                                           (FDir / "config").string(), "-o", c.Output.string()};
    EXPECT_EQ(Run(args), 1) << c.Name << "\n" << Err();
    EXPECT_NE(Err().find("파일을 저장할 수 없습니다: " + c.Output.string() + " ("), std::string::npos) << c.Name << "\n"
                                                                                                    << Err();
    EXPECT_FALSE(fs::exists(c.Output)) << c.Name;
    for (const auto& entry : fs::directory_iterator(FDir))
      EXPECT_EQ(entry.path().filename().string().rfind(".out.pdf", 0), std::string::npos) << c.Name << ": " << entry.path();
  }
}

}  // namespace
