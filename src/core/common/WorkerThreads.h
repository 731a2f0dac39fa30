#pragma once
// Long-lived threads that run posted tasks, for work that would otherwise start a thread per
// item (a page of a document run, the block requests of a page). A thread is started when a
// task is posted and none is idle, up to the set's maximum; once started it stays until the
// set is destroyed, so what it keeps per thread (a PDF context, a heap arena, connections)
// serves every task it runs.
//
// Threads: Post may be called from any thread; a task runs on one of the set's threads, in
// the order tasks were posted. A task must not throw (an exception that leaves it ends the
// process, as it would end a thread of its own).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pdft {

class TWorkerThreads {
public:
  // At most AMaxThreads (at least 1) threads; AThreadStart runs once on each of them before
  // its first task (it must not throw either).
  explicit TWorkerThreads(int AMaxThreads, std::function<void()> AThreadStart = {});
  // Runs every task posted so far, then ends the threads.
  ~TWorkerThreads();
  TWorkerThreads(const TWorkerThreads&) = delete;
  TWorkerThreads& operator=(const TWorkerThreads&) = delete;

  void Post(std::function<void()> ATask);
  // Threads started so far.
  int ThreadCount() const;

private:
  void Loop();

  const int FMaxThreads;
  const std::function<void()> FThreadStart;
  mutable std::mutex FLock;
  std::condition_variable FWork;
  std::deque<std::function<void()>> FTasks;
  std::vector<std::thread> FThreads;
  int FIdle = 0;
  bool FEnding = false;
};

// Runs AWork on the calling thread and, at the same time, on up to AHelpers threads of
// AThreads that are free to start it before the caller's own run has ended (AWork takes its
// items from a shared counter, so a helper that comes late finds nothing left). Returns when
// every run that started has ended; a helper that had not started by then does nothing.
// Does not throw beyond what AWork throws on the calling thread (the helpers' AWork must not
// throw).
void RunWithHelpers(TWorkerThreads& AThreads, int AHelpers, const std::function<void()>& AWork);

// The process's threads for block requests sent at once (RunWithHelpers), shared by every
// page in flight; at most 16.
TWorkerThreads& RequestThreads();

}  // namespace pdft
