/*
 * Translates queued texts on a fixed set of threads, each with its own engine. Submit queues a job
 * and sets FWorkEvent; a worker pops it, translates it and pushes a result, which the caller
 * fetches by polling GetResult. FQueueLock guards the queue and the job counters, FResultLock the
 * results. Stop refuses new jobs but lets the workers drain the queue, so it has to come before
 * WaitFor.
 */
#include "core/pipeline/TranslationWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace pdft {

// --- TManualEvent ---

void TManualEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = true;
    ++FGeneration;
  }
  FCond.notify_all();
}

void TManualEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(FLock);
  FSet = false;
}

bool TManualEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FSet;
}

bool TManualEvent::WaitFor(int AMilliseconds) {
  // Like a platform event, setting releases every thread waiting at that moment, even
  // when another thread resets the event before they run again.
  std::unique_lock<std::mutex> guard(FLock);
  // If the generation is 5 here and another thread sets and resets the event, FSet is false again
  // but the generation is 6, so the wait still ends with true. A timeout gives false.
  const uint64_t generation = FGeneration;
  return FCond.wait_for(guard, std::chrono::milliseconds(AMilliseconds),
                        [&] { return FSet || FGeneration != generation; });
}

// --- TTranslationWorker ---

TTranslationWorker::TTranslationWorker(TTranslationWorkerPool* APool, const TTranslationOption& AOption)
    : FPool(APool), FOption(AOption) {}

TTranslationWorker::~TTranslationWorker() {
  // The thread must be joined before FThread is destroyed, or std::thread ends the program. A
  // translation in progress is finished first.
  Terminate();
  WaitFor();
}

void TTranslationWorker::Start() {
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TTranslationWorker::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TTranslationWorker::Execute() {
  // One engine for the life of the thread; released when the thread ends.
  ITranslationEnginePtr engine = FPool->WorkerCreateEngine();
  while (!FTerminated) {
    std::unique_ptr<TTranslationJob> job = FPool->WorkerPopJob();
    if (!job) {
      // Tested only after a pop found nothing, so jobs queued before the stop are still
      // translated.
      if (FPool->WorkerStopSignalled()) break;
      // The limit of 100 ms matters: another worker's pop may reset the event just after Stop set
      // it, and this thread then notices the stop on its next round.
      FPool->WorkerWaitForWork(100);
      continue;
    }
    FPool->WorkerStarted();
    auto result = std::make_unique<TTranslationResult>();
    result->ID = job->ID;
    result->PageIndex = job->PageIndex;
    result->SourceText = job->Text;
    result->UserData = job->UserData;
    try {
      // Thrown inside the try, so a missing engine turns into a failed result for the job instead
      // of ending the thread.
      if (!engine) throw std::runtime_error("Translation engine is nil.");
      result->TranslatedText = engine->Translate(job->Text, FOption);
      result->Success = true;
    } catch (const std::exception& e) {
      result->Success = false;
      result->ErrorMessage = e.what();
    } catch (...) {
      result->Success = false;
      result->ErrorMessage = "Unknown error";
    }
    // The result goes in before the job counts as completed; once IsFinished returns true, the
    // results are already there for GetResult.
    FPool->WorkerPushResult(std::move(result));
    job.reset();
    FPool->WorkerFinished();
  }
}

// --- TTranslationWorkerPool ---

TTranslationWorkerPool::TTranslationWorkerPool(int AWorkerCount, TTranslationEngineFactory AEngineFactory,
                                               const TTranslationOption& AOption)
    : FEngineFactory(std::move(AEngineFactory)) {
  // 0 becomes 1 worker and 100 becomes 32.
  const int count = std::clamp(AWorkerCount, 1, 32);
  FWorkers.reserve(count);
  for (int i = 0; i < count; ++i) FWorkers.push_back(std::make_unique<TTranslationWorker>(this, AOption));
}

TTranslationWorkerPool::~TTranslationWorkerPool() { Destroy(); }

void TTranslationWorkerPool::Destroy() {
  Stop();
  // Joining comes before the queues are cleared, since running workers still use them. Results not
  // yet fetched are dropped.
  WaitFor();
  FWorkers.clear();
  {
    std::lock_guard<std::mutex> guard(FQueueLock);
    FQueue.clear();
  }
  {
    std::lock_guard<std::mutex> guard(FResultLock);
    FResultQueue.clear();
  }
}

void TTranslationWorkerPool::Start() {
  if (FStarted) return;
  FStarted = true;
  for (auto& worker : FWorkers) worker->Start();
}

bool TTranslationWorkerPool::Submit(int32_t AID, int32_t APageIndex, const std::string& AText, void* AUserData) {
  if (AText.empty() || FStopEvent.IsSet()) return false;
  auto job = std::make_unique<TTranslationJob>();
  job->ID = AID;
  job->PageIndex = APageIndex;
  job->Text = AText;
  job->UserData = AUserData;
  {
    // Queued and counted under one lock, so IsFinished cannot see the job without its count.
    std::lock_guard<std::mutex> guard(FQueueLock);
    FQueue.push_back(std::move(job));
    ++FSubmittedJobs;
  }
  FWorkEvent.SetEvent();
  return true;
}

bool TTranslationWorkerPool::GetResult(TTranslationResult& AResult) {
  // Cleared first, so a false return leaves an empty result. Results arrive in order of
  // completion, not submission; ID and PageIndex tell them apart.
  AResult = TTranslationResult{};
  std::lock_guard<std::mutex> guard(FResultLock);
  if (FResultQueue.empty()) return false;
  AResult = std::move(*FResultQueue.front());
  FResultQueue.pop_front();
  return true;
}

bool TTranslationWorkerPool::IsFinished() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  // Between WorkerPopJob and WorkerStarted the queue can be empty with no job active; the
  // completed count, still below the submitted one, keeps this false.
  return FSubmittedJobs >= 1 && FCompletedJobs >= FSubmittedJobs && FQueue.empty() && FActiveJobs == 0;
}

void TTranslationWorkerPool::Stop() {
  // Set before the work event, so that a worker woken by the latter finds the stop signalled.
  FStopEvent.SetEvent();
  FWorkEvent.SetEvent();
}

void TTranslationWorkerPool::WaitFor() {
  if (!FStarted) return;
  for (auto& worker : FWorkers) worker->WaitFor();
}

int32_t TTranslationWorkerPool::SubmittedJobs() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  return FSubmittedJobs;
}

int32_t TTranslationWorkerPool::CompletedJobs() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  return FCompletedJobs;
}

int32_t TTranslationWorkerPool::ActiveJobs() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  return FActiveJobs;
}

// Runs on the worker's own thread, so the factory may be called by several threads at once.
ITranslationEnginePtr TTranslationWorkerPool::WorkerCreateEngine() {
  if (!FEngineFactory) return nullptr;
  // A factory that fails leaves the worker without an engine; its jobs then report it.
  try {
    return FEngineFactory();
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TTranslationJob> TTranslationWorkerPool::WorkerPopJob() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  std::unique_ptr<TTranslationJob> job;
  if (!FQueue.empty()) {
    job = std::move(FQueue.front());
    FQueue.pop_front();
  }
  // Reset under the queue lock: a Submit that pushes afterwards sets the event again, so its
  // wake-up is not lost.
  if (FQueue.empty()) FWorkEvent.ResetEvent();
  return job;
}

void TTranslationWorkerPool::WorkerStarted() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  ++FActiveJobs;
}

void TTranslationWorkerPool::WorkerPushResult(std::unique_ptr<TTranslationResult> AResult) {
  std::lock_guard<std::mutex> guard(FResultLock);
  FResultQueue.push_back(std::move(AResult));
}

void TTranslationWorkerPool::WorkerFinished() {
  std::lock_guard<std::mutex> guard(FQueueLock);
  --FActiveJobs;
  ++FCompletedJobs;
}

}  // namespace pdft
