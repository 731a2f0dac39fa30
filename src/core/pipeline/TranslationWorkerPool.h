#pragma once
// A fixed set of worker threads that translate independent texts (one page's text per
// job). The caller's thread submits jobs and polls for results; each worker takes jobs
// in submission order, translates through its own engine with its own copy of the
// option, and queues a result. Results come back in order of completion: match them by
// ID or PageIndex.
//
// Thread rule: Start, Submit, GetResult, IsFinished, Stop and WaitFor are called from
// one owning thread; the Worker* members run on the worker threads. Nothing here
// throws for engine failures: they come back in the result.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engines/TranslationEngine.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

struct TTranslationJob {
  int32_t ID = 0;
  int32_t PageIndex = 0;
  std::string Text;
  void* UserData = nullptr;  // carried unchanged
};

struct TTranslationResult {
  int32_t ID = 0;
  int32_t PageIndex = -1;
  std::string SourceText;
  std::string TranslatedText;
  void* UserData = nullptr;
  bool Success = false;
  std::string ErrorMessage;
};

// Makes one engine; called once on each worker thread. May be empty (no engine).
using TTranslationEngineFactory = std::function<ITranslationEnginePtr()>;

// A manual-reset event: SetEvent releases every thread waiting at that moment.
class TManualEvent {
public:
  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // True when the event is (or becomes) set within AMilliseconds.
  bool WaitFor(int AMilliseconds);

private:
  mutable std::mutex FLock;
  std::condition_variable FCond;
  bool FSet = false;
  uint64_t FGeneration = 0;  // counts SetEvent calls
};

class TTranslationWorkerPool;

// One worker thread; created idle, runs once Start is called.
class TTranslationWorker {
public:
  TTranslationWorker(TTranslationWorkerPool* APool, const TTranslationOption& AOption);
  ~TTranslationWorker();  // terminates and joins
  TTranslationWorker(const TTranslationWorker&) = delete;
  TTranslationWorker& operator=(const TTranslationWorker&) = delete;

  void Start();
  void Terminate() { FTerminated = true; }
  void WaitFor();

private:
  void Execute();

  TTranslationWorkerPool* FPool;  // not owned
  TTranslationOption FOption;
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
};

class TTranslationWorkerPool {
public:
  // AWorkerCount is clamped to 1..32. The workers stay idle until Start.
  TTranslationWorkerPool(int AWorkerCount, TTranslationEngineFactory AEngineFactory,
                         const TTranslationOption& AOption);
  // Stops, waits until every queued job is translated, and drops uncollected results.
  ~TTranslationWorkerPool();
  TTranslationWorkerPool(const TTranslationWorkerPool&) = delete;
  TTranslationWorkerPool& operator=(const TTranslationWorkerPool&) = delete;

  // Runs the workers; later calls do nothing.
  void Start();
  // Queues a job; false (nothing queued) for an empty text or after Stop.
  bool Submit(int32_t AID, int32_t APageIndex, const std::string& AText, void* AUserData = nullptr);
  // Hands out the oldest finished result; false (AResult reset) when there is none.
  bool GetResult(TTranslationResult& AResult);
  // True once at least one job was submitted and every submitted job has its result
  // queued. Never true for a pool that received no job.
  bool IsFinished();
  // Refuses new jobs and wakes idle workers; queued jobs are still translated.
  void Stop();
  // When started, waits for every worker thread to end (call Stop first).
  void WaitFor();

  int WorkerCount() const { return static_cast<int>(FWorkers.size()); }
  int32_t SubmittedJobs();
  int32_t CompletedJobs();
  int32_t ActiveJobs();

  // Worker side.
  ITranslationEnginePtr WorkerCreateEngine();
  std::unique_ptr<TTranslationJob> WorkerPopJob();
  void WorkerStarted();
  void WorkerPushResult(std::unique_ptr<TTranslationResult> AResult);
  void WorkerFinished();
  bool WorkerStopSignalled() const { return FStopEvent.IsSet(); }
  bool WorkerWaitForWork(int AMilliseconds) { return FWorkEvent.WaitFor(AMilliseconds); }

private:
  void Destroy();

  std::deque<std::unique_ptr<TTranslationJob>> FQueue;
  std::deque<std::unique_ptr<TTranslationResult>> FResultQueue;
  std::mutex FQueueLock;   // FQueue and the three counters
  std::mutex FResultLock;  // FResultQueue
  TManualEvent FWorkEvent;
  TManualEvent FStopEvent;
  std::vector<std::unique_ptr<TTranslationWorker>> FWorkers;
  TTranslationEngineFactory FEngineFactory;
  int32_t FActiveJobs = 0;
  int32_t FSubmittedJobs = 0;
  int32_t FCompletedJobs = 0;
  bool FStarted = false;
};

}  // namespace pdft
