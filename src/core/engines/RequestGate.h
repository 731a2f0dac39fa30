#pragma once
// One bound on the engine requests of a document run that are in flight at once, shared by
// all its pages and all their block requests: with K pages in flight, each sending up to K
// block requests, the engine still sees at most K requests at a time.
//
// The dispatch holds a place (TRequestSlot) around every engine call of an option whose
// endpoints carry a gate; a call made while the thread already holds a place takes no
// second one. A reply 429 (too many requests) on a thread that holds a place halves the
// bound for the rest of the run (at least 1). Refusals of requests that started before
// the last halving do not halve again: a burst of refusals halves once, a refusal of a
// request started since halves again.
//
// Threads: every member may be called from any thread.

#include <condition_variable>
#include <mutex>

namespace pdft {

class TRequestGate {
public:
  explicit TRequestGate(int ALimit);
  TRequestGate(const TRequestGate&) = delete;
  TRequestGate& operator=(const TRequestGate&) = delete;

  // Requests allowed in flight now.
  int Limit() const;
  // Requests in flight now.
  int InUse() const;

private:
  friend class TRequestSlot;
  friend void NoteRateLimitedReplyOnThread();
  // Waits for a free place; false (no place taken) when the thread's requests were
  // cancelled meanwhile (the engine call then fails at once by itself).
  bool Acquire(int& AEpoch);
  void Release();
  void RateLimited(int AEpoch);

  mutable std::mutex FLock;
  std::condition_variable FFree;
  int FLimit;
  int FInUse = 0;
  int FEpoch = 0;  // halvings so far
};

// A place in AGate for the calling thread's engine call, for the slot's lifetime. Null
// gate: nothing.
class TRequestSlot {
public:
  explicit TRequestSlot(TRequestGate* AGate);
  ~TRequestSlot();
  TRequestSlot(const TRequestSlot&) = delete;
  TRequestSlot& operator=(const TRequestSlot&) = delete;

private:
  friend void NoteRateLimitedReplyOnThread();
  TRequestGate* FGate = nullptr;  // null: no place held by this slot
  int FEpoch = 0;
};

// A 429 reply arrived on this thread: the gate of the place it holds, if any, halves.
void NoteRateLimitedReplyOnThread();

}  // namespace pdft
