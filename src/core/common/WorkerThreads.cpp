#include "core/common/WorkerThreads.h"

#include <algorithm>

namespace pdft {

TWorkerThreads::TWorkerThreads(int AMaxThreads, std::function<void()> AThreadStart)
    : FMaxThreads(std::max(1, AMaxThreads)), FThreadStart(std::move(AThreadStart)) {}

TWorkerThreads::~TWorkerThreads() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEnding = true;
  }
  FWork.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TWorkerThreads::Post(std::function<void()> ATask) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FTasks.push_back(std::move(ATask));
    // Tasks already waiting are each someone's: a new thread only when no idle one is left
    // for this task.
    if (FIdle < static_cast<int>(FTasks.size()) && static_cast<int>(FThreads.size()) < FMaxThreads) {
      try {
        FThreads.emplace_back([this] { Loop(); });
      } catch (...) {
        // With no thread at all the task would never run: the caller hears it.
        if (FThreads.empty()) {
          FTasks.pop_back();
          throw;
        }
      }
      return;
    }
  }
  FWork.notify_one();
}

int TWorkerThreads::ThreadCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FThreads.size());
}

void TWorkerThreads::Loop() {
  if (FThreadStart) FThreadStart();
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    ++FIdle;
    FWork.wait(lock, [this] { return FEnding || !FTasks.empty(); });
    --FIdle;
    if (FTasks.empty()) return;  // ending, nothing left to run
    std::function<void()> task = std::move(FTasks.front());
    FTasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the thread waits again
    lock.lock();
  }
}

void RunWithHelpers(TWorkerThreads& AThreads, int AHelpers, const std::function<void()>& AWork) {
  // Outlives the call: a helper that starts after the caller returned only reads it.
  struct TRun {
    std::mutex Lock;
    std::condition_variable Ended;
    int Running = 0;
    bool Closed = false;
  };
  auto run = std::make_shared<TRun>();
  const std::function<void()>* work = &AWork;
  for (int i = 0; i < AHelpers; ++i)
    AThreads.Post([run, work] {
      {
        std::lock_guard<std::mutex> lock(run->Lock);
        if (run->Closed) return;
        ++run->Running;
      }
      (*work)();
      std::lock_guard<std::mutex> lock(run->Lock);
      if (--run->Running == 0) run->Ended.notify_all();
    });
  const auto close = [&] {
    std::unique_lock<std::mutex> lock(run->Lock);
    run->Closed = true;
    run->Ended.wait(lock, [&] { return run->Running == 0; });
  };
  try {
    AWork();
  } catch (...) {
    close();
    throw;
  }
  close();
}

TWorkerThreads& RequestThreads() {
  // Never destroyed: its idle threads end with the process, and no task runs past the call
  // that posted it.
  static TWorkerThreads* threads = new TWorkerThreads(16);
  return *threads;
}

}  // namespace pdft
