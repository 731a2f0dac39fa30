// Files are replaced whole: readers see the old or the new content, never a mix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/common/AtomicFile.h"

namespace fs = std::filesystem;
using namespace pdft;

namespace {

std::string ReadAll(const fs::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives each test an empty folder named after the process id, so test processes running at the
// same time stay apart.
class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("pdft_atomic_" + std::to_string(::getpid()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  // Counts links as well as files, so a temporary file left behind raises the number.
  size_t FilesIn() const { return static_cast<size_t>(std::distance(fs::directory_iterator(FDir), {})); }
  fs::path FDir;
};

TEST_F(AtomicFileTest, ReplacesKeepsModeFollowsLinksAndLeavesNoTemporary) {
  const fs::path file = FDir / "out.txt";
  WriteFileAtomically(file, "first");
  // Replacing a file puts a new one in its place, so the old mode survives only if it is carried
  // over.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  WriteFileAtomically(file, "second");
  EXPECT_EQ(ReadAll(file), "second");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = FDir / "link.txt";
  // The target is relative to the link's folder. Writing through the link has to change out.txt
  // and leave the link a link.
  fs::create_symlink("out.txt", link);
  WriteFileAtomically(link, "third");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(file), "third");
  // Just out.txt and link.txt.
  EXPECT_EQ(FilesIn(), 2u);
  WriteFileAtomically("/dev/null", "into a device, not over it");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A missing parent folder is not created, and a folder as target is refused; both raise
  // EAtomicWrite.
  EXPECT_THROW(WriteFileAtomically(FDir / "missing" / "x.txt", "x"), EAtomicWrite);
  EXPECT_THROW(WriteFileAtomically(FDir, "x"), EAtomicWrite);
}

// Two writers and a reader on one path: every read is one writer's whole content.
TEST_F(AtomicFileTest, TwoWritersNeverMix) {
  const fs::path file = FDir / "shared.bin";
  // Different letters and lengths make a mixed or cut-off read differ from both contents.
  const std::string a(200000, 'a'), b(150000, 'b');
  // The file has to exist before the reader starts, as a missing file reads as empty and would
  // count as mixed.
  WriteFileAtomically(file, a);
  std::atomic<bool> done{false};
  std::thread wa([&] {
    for (int i = 0; i < 40; ++i) WriteFileAtomically(file, a);
  });
  std::thread wb([&] {
    for (int i = 0; i < 40; ++i) WriteFileAtomically(file, b);
  });
  // Plain ints suffice: the reader thread alone changes them, and they are read after it has been
  // joined.
  int mixed = 0, reads = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string s = ReadAll(file);
      ++reads;
      if (s != a && s != b) ++mixed;
    }
  });
  wa.join();
  wb.join();
  // Set after both writers have ended, so the reader keeps checking through all 80 replacements.
  done = true;
  reader.join();
  EXPECT_EQ(mixed, 0) << "of " << reads;
  EXPECT_EQ(FilesIn(), 1u);
}

}  // namespace
