// Long-lived worker threads: started on demand up to their bound, reused for later tasks,
// and helpers of a shared loop that come too late do nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/common/WorkerThreads.h"

using namespace pdft;

namespace {

// A gate tasks wait at until it opens; counts who is waiting.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Waiting = 0;
  void Pass() {
    std::unique_lock<std::mutex> lock(Lock);
    ++Waiting;
    Changed.notify_all();
    Changed.wait(lock, [&] { return Open; });
    --Waiting;
  }
  // False when AWaiting tasks did not arrive within a generous time (a fault, not a timing).
  bool WaitFor(int AWaiting) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::seconds(20), [&] { return Waiting >= AWaiting; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(Lock);
    Open = true;
    Changed.notify_all();
  }
};

TEST(WorkerThreadsTest, ThreadsStartOnDemandUpToTheirBoundAndServeLaterTasks) {
  std::atomic<int> starts{0};
  std::atomic<int> ran{0};
  std::mutex idsLock;
  std::set<std::thread::id> ids;
  TGate gate;
  {
    TWorkerThreads threads(3, [&] { ++starts; });
    // Ten tasks one after another are served by the threads started for the first ones.
    for (int i = 0; i < 10; ++i) {
      std::atomic<bool> done{false};
      threads.Post([&] {
        std::lock_guard<std::mutex> lock(idsLock);
        ids.insert(std::this_thread::get_id());
        ++ran;
        done = true;
      });
      while (!done) std::this_thread::yield();
    }
    EXPECT_LE(threads.ThreadCount(), 3);
    EXPECT_LE(ids.size(), static_cast<size_t>(threads.ThreadCount()));
    // Five tasks at once: three threads, the other two tasks wait their turn.
    for (int i = 0; i < 5; ++i)
      threads.Post([&] {
        gate.Pass();
        ++ran;
      });
    ASSERT_TRUE(gate.WaitFor(3));
    EXPECT_EQ(threads.ThreadCount(), 3);
    gate.Release();
  }  // every posted task ran before the threads ended
  EXPECT_EQ(ran.load(), 15);
  EXPECT_EQ(starts.load(), 3);
}

TEST(WorkerThreadsTest, HelpersShareTheWorkAndOnesThatComeLateDoNothing) {
  // Items taken from a shared counter, as the block requests of a page are.
  struct TLoop {
    std::atomic<int> Next{0};
    std::atomic<int> Done{0};
    std::atomic<int> Running{0};
    std::atomic<int> MostRunning{0};
    void operator()() {
      const int now = ++Running;
      for (int seen = MostRunning; now > seen && !MostRunning.compare_exchange_weak(seen, now);) {
      }
      while (Next++ < 200) {
        ++Done;
        std::this_thread::yield();
      }
      --Running;
    }
  };
  TWorkerThreads threads(8);
  {
    TLoop loop;
    RunWithHelpers(threads, 3, std::ref(loop));
    EXPECT_EQ(loop.Done.load(), 200);
    EXPECT_EQ(loop.Running.load(), 0);  // every helper that started has ended
    EXPECT_LE(loop.MostRunning.load(), 4);
  }
  // The only thread is busy: the caller does everything alone and does not wait for it.
  TWorkerThreads busy(1);
  TGate gate;
  busy.Post([&] { gate.Pass(); });
  ASSERT_TRUE(gate.WaitFor(1));
  {
    TLoop loop;
    RunWithHelpers(busy, 2, std::ref(loop));
    EXPECT_EQ(loop.Done.load(), 200);
    EXPECT_EQ(loop.MostRunning.load(), 1);
  }
  gate.Release();  // the stale helpers now run and touch nothing of the ended loop
  // What the caller's own run throws comes out once the helpers have ended.
  std::atomic<int> running{0};
  const std::thread::id caller = std::this_thread::get_id();
  EXPECT_THROW(RunWithHelpers(threads, 2,
                              [&] {
                                ++running;
                                if (std::this_thread::get_id() == caller) {
                                  --running;
                                  throw std::runtime_error("refused");
                                }
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                --running;
                              }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
}

}  // namespace
