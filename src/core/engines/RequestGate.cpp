#include "core/engines/RequestGate.h"

#include <algorithm>
#include <chrono>

#include "core/engines/RequestContext.h"

namespace pdft {

namespace {
// The place the thread holds (the outermost slot that took one).
thread_local TRequestSlot* GHeld = nullptr;
thread_local TRequestGate* GHeldGate = nullptr;
}  // namespace

TRequestGate::TRequestGate(int ALimit) : FLimit(std::max(1, ALimit)) {}

int TRequestGate::Limit() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLimit;
}

int TRequestGate::InUse() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FInUse;
}

bool TRequestGate::Acquire(int& AEpoch) {
  std::unique_lock<std::mutex> lock(FLock);
  // Woken by a place set free; the time-out only notices a cancel.
  while (FInUse >= FLimit) {
    if (RequestCancelled()) return false;
    FFree.wait_for(lock, std::chrono::milliseconds(20));
  }
  ++FInUse;
  AEpoch = FEpoch;
  return true;
}

void TRequestGate::Release() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    --FInUse;
  }
  // One place came free: one waiter can take it.
  FFree.notify_one();
}

void TRequestGate::RateLimited(int AEpoch) {
  std::lock_guard<std::mutex> lock(FLock);
  if (AEpoch != FEpoch || FLimit == 1) return;
  FLimit = std::max(1, FLimit / 2);
  ++FEpoch;
}

TRequestSlot::TRequestSlot(TRequestGate* AGate) {
  if (!AGate || GHeld) return;
  if (!AGate->Acquire(FEpoch)) return;
  FGate = AGate;
  GHeld = this;
  GHeldGate = AGate;
}

TRequestSlot::~TRequestSlot() {
  if (!FGate) return;
  GHeld = nullptr;
  GHeldGate = nullptr;
  FGate->Release();
}

void NoteRateLimitedReplyOnThread() {
  if (GHeld && GHeldGate) GHeldGate->RateLimited(GHeld->FEpoch);
}

}  // namespace pdft
