// Runs the loading fuzz target over a seed corpus generated here: the replay driver in
// the ordinary build, the libFuzzer binary in the sanitizer build (clang) for a bounded
// number of runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;
namespace fs = std::filesystem;

namespace {

// Fills the directory with the stored seeds and four variants of one sample: whole, cut to half,
// scrambled and password-protected. The password is set only after the first three are written, so
// just the last one is built with it.
void MakeCorpus(const TTempDir& ADir) {
  fs::path seeds = fs::path(PDFT_SOURCE_DIR) / "fuzz" / "corpus" / "pdf_load";
  for (const auto& e : fs::directory_iterator(seeds))
    fs::copy_file(e.path(), ADir.Path() / e.path().filename(), fs::copy_options::overwrite_existing);
  TPdfSampleBuilder b = TPdfSampleBuilder::Demo();
  b.Attachments = {{"a.txt", BytesOf("x")}};
  auto bytes = b.Build();
  WriteBytes(ADir.File("demo.pdf"), bytes);
  WriteBytes(ADir.File("demo-cut.pdf"), Truncated(bytes, bytes.size() / 2));
  WriteBytes(ADir.File("demo-scrambled.pdf"), Scrambled(bytes, bytes.size() / 3, 64, 3));
  b.UserPassword = "pw";
  WriteBytes(ADir.File("demo-locked.pdf"), b.Build());
}

// std::system returns a wait status, not the exit code, so it has to be unpacked. An end by signal
// gives -1, which cannot pass for the 0 the tests expect.
int RunShell(const std::string& ACommand) {
  int status = std::system(ACommand.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PdfFuzz, ReplayDriverLoadsTheSeedCorpus) {
  fs::path bin = fs::path(PDFT_BINARY_DIR) / "bin" / "fuzz_pdf_load";
  if (!fs::exists(bin)) GTEST_SKIP() << "the replay driver is built by the ordinary build";
  TTempDir corpus;
  MakeCorpus(corpus);
  EXPECT_EQ(RunShell("'" + bin.string() + "' '" + corpus.Path().string() + "' > /dev/null"), 0);
}

TEST(PdfFuzz, LibFuzzerRunsABoundedNumberOfInputs) {
  fs::path bin = fs::path(PDFT_BINARY_DIR) / "bin" / "fuzz_pdf_load_libfuzzer";
  if (!fs::exists(bin)) GTEST_SKIP() << "libFuzzer binaries are built by the sanitizer build (clang)";
  TTempDir corpus;
  MakeCorpus(corpus);
  // The run count bounds the work and the fixed seed makes the random choices repeatable. An input
  // that takes over 30 seconds or memory beyond 2048 MB makes libFuzzer stop with an error code,
  // which fails the check below.
  std::string cmd = "'" + bin.string() + "' -runs=2000 -max_len=16384 -timeout=30 -rss_limit_mb=2048 -seed=1 '" +
                    corpus.Path().string() + "' > '" + corpus.File("log.txt") + "' 2>&1";
  EXPECT_EQ(RunShell(cmd), 0) << "see the fuzzer's log";
}
