// The translation cache: what is stored and found, what misses, a damaged file, several
// processes at once, and the dispatch that serves every caller from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/engines/RequestContext.h"
#include "core/engines/TranslationCache.h"
#include "core/engines/TranslationEngine.h"
#include "support/FaultyServer.h"

namespace fs = std::filesystem;
using namespace pdft;
using namespace pdft::test;

namespace {

// Gives each test a cache file of its own and checks the cache both directly and through
// TranslateText. Direct tests build a TTranslationCache on that file; dispatch tests call
// UseProcessCache first, which allows caching and points the process's shared instance at it. What
// came from the cache is judged by the server's request count, which stays still on a hit. Because
// the instance and the permission are shared by the process, TearDown has to put both back.
class TranslationCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep runs at the same time out of each other's directory.
    FDir = fs::temp_directory_path() / ("pdft_cache_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    // "sub" is not created here, so opening the cache has to make the directory itself.
    FFile = FDir / "sub" / "translations.sqlite";
  }
  void TearDown() override {
    // Moves the shared instance off this test's file before the directory is deleted.
    TTranslationCache::Instance().Reopen(TTranslationCache::DefaultFile());
    SetTranslationCacheAllowed(false);
    fs::remove_all(FDir);
  }
  // The process's cache, on this test's file, as the dispatch uses it.
  TTranslationCache& UseProcessCache() {
    SetTranslationCacheAllowed(true);
    TTranslationCache::Instance().Reopen(FFile);
    return TTranslationCache::Instance();
  }
  // The same option for each call apart from the model, so two calls with the same text share a
  // cache key unless a test changes something.
  static TTranslationOption Chat(const TFaultyServer& AServer, const std::string& AModel = "m") {
    TTranslationOption o;
    o.EngineInfo.Engine = TTranslationEngine::teOpenAI;
    o.EngineInfo.APIKey = "key";
    o.EngineInfo.Model = AModel;
    o.LanguagePair = {"English", "Korean"};
    o.Endpoints = AServer.Endpoints();
    return o;
  }

  fs::path FDir, FFile;
};

TEST_F(TranslationCacheTest, FindsWhatWasStoredUnderTheSameKeyOnly) {
  TTranslationCache cache(FFile);
  const TCacheKey key{"ChatGPT", "m", "http://h/", "English", "Korean"};
  EXPECT_FALSE(cache.Find(key, "Hello"));
  cache.Store(key, "Hello", "안녕");
  EXPECT_EQ(cache.Find(key, "Hello").value_or(""), "안녕");
  // The text is matched byte for byte: one trailing blank makes it a different entry.
  EXPECT_FALSE(cache.Find(key, "Hello "));
  // Each of these differs from the stored key in one field, so every field is shown to count.
  for (TCacheKey other : {TCacheKey{"Gemini", "m", "http://h/", "English", "Korean"},
                          TCacheKey{"ChatGPT", "m2", "http://h/", "English", "Korean"},
                          TCacheKey{"ChatGPT", "m", "http://other/", "English", "Korean"},
                          TCacheKey{"ChatGPT", "m", "http://h/", "English", "Japanese"},
                          TCacheKey{"ChatGPT", "m", "http://h/", "German", "Korean"}})
    EXPECT_FALSE(cache.Find(other, "Hello")) << other.Engine << other.Model << other.Host << other.Source << other.Target;
  // Fields never run together: "ab" + "c" is not "a" + "bc".
  EXPECT_FALSE(cache.Find({"ChatGPT", "", "mhttp://h/", "English", "Korean"}, "Hello"));
  struct stat st{};
  ASSERT_EQ(::stat(FFile.c_str(), &st), 0);
  // The mask drops the file type bits. File and directory are open to their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(FFile.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(cache.Stats().Entries, 1);
  EXPECT_TRUE(cache.Clear());
  EXPECT_EQ(cache.Stats().Entries, 0);
  EXPECT_FALSE(cache.Find(key, "Hello"));
  EXPECT_EQ(cache.TakeWarning(), "");
}

TEST_F(TranslationCacheTest, TheSizeLimitDropsTheOldestFirst) {
  TTranslationCache cache(FFile);
  const TCacheKey key{"Google", "", "http://h/", "en", "ko"};
  cache.SetSizeLimit(1000);
  // The 40 source texts are 46 or 47 bytes long, 1870 bytes together, so they cannot all stay
  // within a limit of 1000.
  for (int i = 0; i < 40; ++i) cache.Store(key, "text " + std::to_string(i) + std::string(40, 'x'), "t");
  const TCacheStats stats = cache.Stats();
  EXPECT_LE(stats.Bytes, 1000);
  // Guards against a limit that is kept by emptying the whole cache.
  EXPECT_GT(stats.Entries, 5);
  EXPECT_FALSE(cache.Find(key, "text 0" + std::string(40, 'x')));
  EXPECT_TRUE(cache.Find(key, "text 39" + std::string(40, 'x')));
}

// The dispatch keeps the cache within the option's size ("CacheSizeMB").
TEST_F(TranslationCacheTest, TheDispatchKeepsTheCacheWithinItsSize) {
  TFaultyServer server([](int) { return TFault::None; });
  TTranslationCache& cache = UseProcessCache();
  TTranslationOption o = Chat(server);
  o.Endpoints.CacheSizeMB = 1;
  std::string error;
  std::vector<std::string> texts;
  for (char c : {'a', 'b', 'c', 'd'}) {
    // Each text is 153,602 bytes and made of its own letter, so no two share an entry.
    texts.push_back(std::string(1, c) + " " + std::string(150 * 1024, c));
    TranslateText(o, texts.back(), error);
    EXPECT_EQ(error, "");
  }
  EXPECT_LE(cache.Stats().Bytes, 1024 * 1024);
  // The newest is answered from the cache, the oldest was dropped and is asked again.
  EXPECT_EQ(server.Requests(), 4);
  TranslateText(o, texts.back(), error);
  // Still 4, so this one was a hit; asking for the first text then raises the count to 5.
  EXPECT_EQ(server.Requests(), 4);
  TranslateText(o, texts.front(), error);
  EXPECT_EQ(server.Requests(), 5);
}

TEST_F(TranslationCacheTest, ADamagedFileIsBypassedWithOneWarning) {
  // Made by hand here, since writing the file does not create its directory.
  fs::create_directories(FFile.parent_path());
  // 8192 letters are not an SQLite database, so the file exists but cannot be opened as one.
  std::ofstream(FFile) << std::string(8192, 'Z');
  TFaultyServer server([](int) { return TFault::None; });
  UseProcessCache();
  std::string error;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(TranslateText(Chat(server), "Hello", error), FakeHangulTransform("Hello"));
  EXPECT_EQ(error, "");
  // Two equal calls make two requests: translation works as usual, and nothing is remembered.
  EXPECT_EQ(server.Requests(), 2);
  TTranslationCache& cache = TTranslationCache::Instance();
  EXPECT_TRUE(cache.Bypassed());
  const std::string warning = cache.TakeWarning();
  EXPECT_NE(warning.find("번역 캐시를 쓸 수 없어 캐시 없이 번역합니다"), std::string::npos) << warning;
  // Taking the warning clears it, so it is reported once although two calls met the damaged file.
  EXPECT_EQ(cache.TakeWarning(), "");
  EXPECT_EQ(fs::file_size(FFile), 8192u);  // the user's file is left as it was
}

TEST_F(TranslationCacheTest, TheDispatchKeepsSuccessesOnly) {
  // Request 0 is refused with 401, which is not retried, and the later ones succeed.
  TFaultyServer server([](int n) { return n == 0 ? TFault::Status401 : TFault::None; });
  UseProcessCache();
  std::string error;
  TranslateText(Chat(server), "Hello", error);
  EXPECT_NE(error, "");  // refused: nothing kept
  // The same text has to reach the server again. If the failed result had been kept, the count
  // would stay at 1.
  EXPECT_EQ(TranslateText(Chat(server), "Hello", error), FakeHangulTransform("Hello"));
  EXPECT_EQ(error, "");
  EXPECT_EQ(server.Requests(), 2);
  TRequestStats stats;
  {
    // Brings in counters only, to show that a hit is counted as a hit and not as a request.
    TRequestScope scope(nullptr, &stats, nullptr);
    EXPECT_EQ(TranslateText(Chat(server), "Hello", error), FakeHangulTransform("Hello"));
  }
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_EQ(stats.CacheHits, 1);
  EXPECT_EQ(stats.Requests, 0);
  // Another model, or a missing setting, is never answered from the cache.
  TranslateText(Chat(server, "other"), "Hello", error);
  EXPECT_EQ(server.Requests(), 3);
  TTranslationOption noKey = Chat(server);
  noKey.EngineInfo.APIKey.clear();
  // The entry for this text and model is in the cache, yet the missing key is reported first. No
  // request is sent either, as the count goes from 3 to 4 with the next call.
  EXPECT_THROW(TranslateText(noKey, "Hello", error), EEngineSetting);
  // Turned off in the settings: a request every time.
  TTranslationOption off = Chat(server);
  off.Endpoints.Cache = false;
  TranslateText(off, "Hello", error);
  EXPECT_EQ(server.Requests(), 4);
}

TEST_F(TranslationCacheTest, TwoProcessesWritingAtOnceLoseNothing) {
  { TTranslationCache(FFile).Stats(); }  // created before the writers start
  // Runs in a forked child and leaves by _exit, so the child does not go on to run the fixture's
  // TearDown, which would delete the directory under the other writer. Destructors are skipped as
  // well, so what is counted below must have been written by Store itself. Exit code 1 tells the
  // parent that the cache gave up.
  const auto writer = [&](int AWho) {
    TTranslationCache cache(FFile);
    for (int i = 0; i < 150; ++i)
      cache.Store({"Google", "", "h", "en", "ko"}, std::to_string(AWho) + "/" + std::to_string(i), "t");
    ::_exit(cache.Bypassed() ? 1 : 0);
  };
  std::vector<pid_t> pids;
  for (int who = 0; who < 2; ++who) {
    const pid_t pid = ::fork();
    // The writer does not return, so the child never reaches the next line or forks again.
    if (pid == 0) writer(who);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TTranslationCache cache(FFile);
  // Two writers with 150 texts each, all different from "0/0" to "1/149", so one lost write would
  // show as fewer than 300.
  EXPECT_EQ(cache.Stats().Entries, 300);
  EXPECT_TRUE(cache.Find({"Google", "", "h", "en", "ko"}, "1/149"));
}

}  // namespace
