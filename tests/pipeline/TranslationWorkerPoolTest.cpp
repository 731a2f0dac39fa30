// The pool is tested mostly with in-process engines: what is under test is the queueing,
// the counters and the thread lifecycle, not any engine's behaviour. The last tests use
// the real engine factory against a local server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/pipeline/TextUtils.h"
#include "core/pipeline/TranslationWorkerPool.h"

using namespace pdft;

namespace {

// Shared state of the fake engines of one test.
struct TFakeState {
  // Workers raise the two counters while the test thread reads them without Lock, so they are
  // atomic; Lock guards the gate and LastTarget.
  std::atomic<int> EnginesMade{0};
  std::atomic<int> Translations{0};
  std::mutex Lock;
  std::condition_variable Cond;
  bool GateOpen = true;  // texts starting with "wait" block until the gate opens
  std::string LastTarget;

  // The flag changes under Lock so that a worker which has just tested it and is about to sleep
  // cannot miss the wake-up. The lock is released before notifying, and all waiters are woken
  // because several workers can be held at once.
  void OpenGate() {
    {
      std::lock_guard<std::mutex> g(Lock);
      GateOpen = true;
    }
    Cond.notify_all();
  }
};

// Keeps only a reference to the state, so the state must outlive the pool; the tests declare it
// first, and it is therefore destroyed last.
class TFakeEngine : public ITranslationEngine {
public:
  explicit TFakeEngine(TFakeState& AState) : FState(AState) {}
  std::string Translate(const std::string& ASourceText, TTranslationOption AOption) override {
    // Searching backwards from position 0 can match only at the start: "wait a" is held, "a wait"
    // would not be.
    if (ASourceText.rfind("wait", 0) == 0) {
      // The lock ends with this block. Lock is not recursive, so still holding it at the second
      // lock below would block the worker on itself.
      std::unique_lock<std::mutex> g(FState.Lock);
      FState.Cond.wait(g, [this] { return FState.GateOpen; });
    }
    // Thrown before the counter is raised, so a failed text is not part of Translations.
    if (ASourceText == "throw") throw std::runtime_error("engine failed");
    {
      std::lock_guard<std::mutex> g(FState.Lock);
      FState.LastTarget = AOption.LanguagePair.Target;
    }
    ++FState.Translations;
    return "[" + AOption.LanguagePair.Target + "] " + ASourceText;
  }

private:
  TFakeState& FState;
};

// Each call counts and makes a separate engine, all sharing the one state, which lets a test tell
// how many workers asked for an engine.
TTranslationEngineFactory FactoryFor(TFakeState& AState) {
  return [&AState]() -> ITranslationEnginePtr {
    ++AState.EnginesMade;
    return std::make_shared<TFakeEngine>(AState);
  };
}

TTranslationOption KoreanOption() {
  TTranslationOption option;
  option.LanguagePair = {"en", "ko"};
  return option;
}

// Polls like the main window does, with a generous safety limit so a fault cannot hang.
template <typename TPred>
bool WaitUntil(TPred APred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition runs at least once and is not run again after it succeeds. This matters when it
  // has an effect, as with GetResult, which takes a result out of the queue.
  while (!APred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(TranslationWorkerPool, WorkerCountIsClamped) {
  TFakeState state;
  // The allowed range is 1 to 32: 0 and -5 are raised to 1, 50 is lowered to 32, and both limits
  // pass unchanged. The count can be read without Start.
  const std::vector<std::pair<int, int>> cases = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {32, 32}, {50, 32}};
  for (auto [asked, made] : cases) {
    TTranslationWorkerPool pool(asked, FactoryFor(state), KoreanOption());
    EXPECT_EQ(pool.WorkerCount(), made) << asked;
  }
}

TEST(TranslationWorkerPool, SubmitRefusesEmptyTextsAndAnythingAfterStop) {
  TFakeState state;
  TTranslationWorkerPool pool(2, FactoryFor(state), KoreanOption());
  EXPECT_FALSE(pool.IsFinished());  // nothing submitted: never finished
  // A refused text is not counted as submitted, so the pool stays in its "nothing submitted"
  // state.
  EXPECT_FALSE(pool.Submit(1, 0, ""));
  EXPECT_EQ(pool.SubmittedJobs(), 0);
  EXPECT_FALSE(pool.IsFinished());
  EXPECT_TRUE(pool.Submit(2, 1, "text"));
  EXPECT_EQ(pool.SubmittedJobs(), 1);
  pool.Stop();
  EXPECT_FALSE(pool.Submit(3, 2, "late"));
  EXPECT_EQ(pool.SubmittedJobs(), 1);
}

TEST(TranslationWorkerPool, OneWorkerReturnsResultsInSubmissionOrder) {
  TFakeState state;
  // Only a single worker makes the order of results predictable; with more, a quick job can
  // overtake a slow one.
  TTranslationWorkerPool pool(1, FactoryFor(state), KoreanOption());
  int tag = 7;
  // Submitted before Start: the jobs wait in the queue.
  ASSERT_TRUE(pool.Submit(10, 0, "one", &tag));
  ASSERT_TRUE(pool.Submit(11, 1, "two", &tag));
  ASSERT_TRUE(pool.Submit(12, 2, "three", &tag));
  TTranslationResult result;
  EXPECT_FALSE(pool.GetResult(result));
  // With no result ready the call returns false and PageIndex reads -1, which cannot be mistaken
  // for page 0.
  EXPECT_EQ(result.PageIndex, -1);
  pool.Start();
  pool.Start();  // a second Start does nothing
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  // Finished means every result is already queued.
  const std::vector<std::pair<int, std::string>> expected = {{10, "one"}, {11, "two"}, {12, "three"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(pool.GetResult(result));
    EXPECT_EQ(result.ID, expected[i].first);
    EXPECT_EQ(result.PageIndex, static_cast<int>(i));
    EXPECT_EQ(result.SourceText, expected[i].second);
    EXPECT_EQ(result.TranslatedText, "[ko] " + expected[i].second);
    EXPECT_EQ(result.UserData, &tag);
    EXPECT_TRUE(result.Success);
    EXPECT_TRUE(result.ErrorMessage.empty());
  }
  EXPECT_FALSE(pool.GetResult(result));
  EXPECT_EQ(pool.CompletedJobs(), 3);
  EXPECT_EQ(pool.ActiveJobs(), 0);
  // A second set of workers from the repeated Start would have made a second engine here.
  EXPECT_EQ(state.EnginesMade.load(), 1);
}

TEST(TranslationWorkerPool, FastJobSubmittedLastMayComeFirst) {
  TFakeState state;
  // Closed before the pool exists, so no worker can slip through or read the flag while it is
  // being changed.
  state.GateOpen = false;
  TTranslationWorkerPool pool(4, FactoryFor(state), KoreanOption());
  pool.Start();
  ASSERT_TRUE(pool.Submit(1, 0, "wait a"));
  ASSERT_TRUE(pool.Submit(2, 1, "wait b"));
  ASSERT_TRUE(pool.Submit(3, 2, "wait c"));
  ASSERT_TRUE(pool.Submit(4, 3, "fast"));
  TTranslationResult first;
  // Three workers are held by the gate, so the fourth job can only finish on its own.
  ASSERT_TRUE(WaitUntil([&] { return pool.GetResult(first); }));
  EXPECT_EQ(first.ID, 4);
  // One result has been taken but three jobs are still running, so an empty result queue alone
  // does not mean finished.
  EXPECT_FALSE(pool.IsFinished());
  state.OpenGate();
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  // The three held workers finish in no fixed order once the gate opens, so results are compared
  // by ID.
  std::map<int, std::string> rest;
  TTranslationResult r;
  while (pool.GetResult(r)) rest[r.ID] = r.TranslatedText;
  EXPECT_EQ(rest, (std::map<int, std::string>{{1, "[ko] wait a"}, {2, "[ko] wait b"}, {3, "[ko] wait c"}}));
  pool.Stop();
  pool.WaitFor();
  EXPECT_EQ(state.EnginesMade.load(), 4);  // one engine per worker thread
}

TEST(TranslationWorkerPool, EngineFailuresComeBackInTheResult) {
  TFakeState state;
  TTranslationWorkerPool pool(2, FactoryFor(state), KoreanOption());
  pool.Start();
  // The engine's exception is caught on the worker thread and its text becomes ErrorMessage; the
  // source text stays in the result, and the other job is not affected.
  ASSERT_TRUE(pool.Submit(1, 0, "throw"));
  ASSERT_TRUE(pool.Submit(2, 1, "fine"));
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  std::map<int, TTranslationResult> byId;
  TTranslationResult r;
  while (pool.GetResult(r)) byId[r.ID] = r;
  ASSERT_EQ(byId.size(), 2u);
  EXPECT_FALSE(byId[1].Success);
  EXPECT_EQ(byId[1].ErrorMessage, "engine failed");
  EXPECT_EQ(byId[1].SourceText, "throw");
  EXPECT_TRUE(byId[2].Success);
}

TEST(TranslationWorkerPool, WithoutFactoryEveryJobFails) {
  // A missing factory does not stop the workers: they take the jobs and answer each with a
  // failure, so a caller waiting for IsFinished still gets there.
  TTranslationWorkerPool pool(3, nullptr, KoreanOption());
  pool.Start();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Submit(i, i, "text " + std::to_string(i)));
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  int count = 0;
  TTranslationResult r;
  while (pool.GetResult(r)) {
    ++count;
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ErrorMessage, "Translation engine is nil.");
    EXPECT_TRUE(r.TranslatedText.empty());
  }
  EXPECT_EQ(count, 5);
}

TEST(TranslationWorkerPool, FailingFactoryLeavesWorkersWithoutEngine) {
  // The factory's exception must not escape the worker thread, which would end the process. The
  // worker runs on without an engine, and its jobs report the missing engine, not the factory's
  // own text.
  TTranslationWorkerPool pool(
      1, []() -> ITranslationEnginePtr { throw std::runtime_error("no engine today"); }, KoreanOption());
  pool.Start();
  ASSERT_TRUE(pool.Submit(1, 0, "text"));
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  TTranslationResult r;
  ASSERT_TRUE(pool.GetResult(r));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorMessage, "Translation engine is nil.");
}

TEST(TranslationWorkerPool, DestroyTranslatesQueuedJobsThenDropsResults) {
  TFakeState state;
  state.GateOpen = false;
  // Declared outside the block so that it can be joined after the pool is gone.
  std::thread opener;
  {
    TTranslationWorkerPool pool(1, FactoryFor(state), KoreanOption());
    pool.Start();
    ASSERT_TRUE(pool.Submit(0, 0, "wait first"));
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(pool.Submit(i, i, "queued " + std::to_string(i)));
    // The worker holds the first job; the others are still queued when the pool goes.
    ASSERT_TRUE(WaitUntil([&] { return pool.ActiveJobs() == 1; }));
    // The destructor waits for the worker, and the worker waits for the gate. Opening it only
    // after the block would never happen, so another thread does it while the destructor is
    // waiting.
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      state.OpenGate();
    });
  }
  opener.join();
  // The held job and the five queued ones: 1 + 5 = 6.
  EXPECT_EQ(state.Translations.load(), 6);
}

TEST(TranslationWorkerPool, StopEndsIdleWorkersButFinishesQueuedJobs) {
  TFakeState state;
  TTranslationWorkerPool pool(2, FactoryFor(state), KoreanOption());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.Submit(i, i, "page " + std::to_string(i)));
  // Stop comes before Start here: the four accepted jobs stay in the queue, and the workers
  // started afterwards still empty it before they end.
  pool.Stop();
  pool.Start();
  pool.WaitFor();  // returns because every worker ends once the queue is empty
  EXPECT_TRUE(pool.IsFinished());
  int count = 0;
  TTranslationResult r;
  while (pool.GetResult(r)) ++count;
  EXPECT_EQ(count, 4);
  // Read without Lock, as WaitFor has already ended the threads that write it.
  EXPECT_EQ(state.LastTarget, "ko");
}

TEST(TranslationWorkerPool, DestroyWithoutStartFreesQueuedJobs) {
  TFakeState state;
  {
    TTranslationWorkerPool pool(4, FactoryFor(state), KoreanOption());
    ASSERT_TRUE(pool.Submit(1, 0, "never started"));
  }
  EXPECT_EQ(state.Translations.load(), 0);
  // Engines are not made by the constructor or for a waiting job, only once workers run.
  EXPECT_EQ(state.EnginesMade.load(), 0);
}

}  // namespace

#include "support/LocalServer.h"

namespace {

// The pool with the real engine factory, talking to a local stand-in for the Google
// service, as the parallel document translation uses it.
TEST(TranslationWorkerPool, RealEnginesAgainstLocalGoogle) {
  pdft::test::TFakeGoogle google;
  TTranslationOption option = KoreanOption();
  option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  option.Endpoints.Google = google.BaseUrl();
  TTranslationWorkerPool pool(4, CreateTranslationEngine, option);
  pool.Start();
  // ID and page index differ by 100, so a result that mixed up the two would fail the checks
  // below.
  for (int page = 0; page < 8; ++page) ASSERT_TRUE(pool.Submit(100 + page, page, "page text " + std::to_string(page)));
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  std::map<int, TTranslationResult> byPage;
  TTranslationResult r;
  while (pool.GetResult(r)) byPage[r.PageIndex] = r;
  ASSERT_EQ(byPage.size(), 8u);
  for (const auto& [page, result] : byPage) {
    EXPECT_TRUE(result.Success) << page;
    EXPECT_EQ(result.ID, 100 + page);
    EXPECT_EQ(TrimBlanks(result.TranslatedText), TrimBlanks(google.Expected("page text " + std::to_string(page))));
  }
  // Eight jobs give exactly eight requests, so nothing was sent twice or merged.
  EXPECT_EQ(google.Server().RequestCount(), 8u);
}

// A missing setting raised by the dispatch comes back as a failed result.
TEST(TranslationWorkerPool, MissingSettingIsAFailedResult) {
  TTranslationOption option = KoreanOption();
  option.EngineInfo.Engine = TTranslationEngine::teDeepL;  // needs a key
  // Should a request be made after all, it is refused locally; the message expected below is about
  // the key, not about a connection.
  const std::string nowhere = pdft::test::RefusedBaseUrl();
  option.Endpoints.DeepLPro = option.Endpoints.DeepLFree = nowhere;
  TTranslationWorkerPool pool(1, CreateTranslationEngine, option);
  pool.Start();
  ASSERT_TRUE(pool.Submit(1, 0, "text"));
  ASSERT_TRUE(WaitUntil([&] { return pool.IsFinished(); }));
  TTranslationResult r;
  ASSERT_TRUE(pool.GetResult(r));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorMessage, "환경 설정에서 API 키를 먼저 설정해 주세요.");
}

}  // namespace
