#include "core/pipeline/BlockRequests.h"

#include <algorithm>

#include "core/common/WorkerThreads.h"

namespace pdft {

TBlockRequests::TBlockRequests(TTranslator&& ATranslator, TArrayPdfRect ABlocks, bool AOnThisThread) {
  FBlankStayBlank = ATranslator.BlankTextsStayBlank(ABlocks);
  FState = std::make_shared<TState>(std::move(ATranslator), std::move(ABlocks));
  std::shared_ptr<TState> state = FState;
  if (AOnThisThread) {
    Send(*state);
    return;
  }
  try {
    RequestThreads().Post([state] { Send(*state); });
  } catch (const std::exception&) {
    // No request thread to be had (the task was not queued): the page's thread asks.
    Send(*state);
  }
}

TBlockRequests::~TBlockRequests() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Changed.wait(lock, [&] { return FState->Ended; });
}

void TBlockRequests::Send(TState& AState) {
  std::exception_ptr error;
  try {
    AState.Translator.SendPrepared(
        AState.Blocks,
        [&AState](size_t AFinal) {
          std::lock_guard<std::mutex> lock(AState.Lock);
          AState.Final = AFinal;
          // Woken only when what it waits for is in: a wake costs this thread, which is
          // the one the page waits for, more than the answer's bookkeeping.
          if (AState.Wanted > 0 && AFinal >= AState.Wanted) AState.Changed.notify_all();
        },
        [&AState] {
          std::lock_guard<std::mutex> lock(AState.Lock);
          if (AState.Asked) return;
          AState.Asked = true;
          AState.Changed.notify_all();
        });
  } catch (...) {
    error = std::current_exception();
  }
  // The last touch of the state by this thread: the page's thread may drop it right after.
  std::lock_guard<std::mutex> lock(AState.Lock);
  AState.Error = error;
  AState.Ended = true;
  AState.Changed.notify_all();
}

void TBlockRequests::WaitSettingsChecked() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Changed.wait(lock, [&] { return FState->Asked || FState->Ended; });
  if (FState->Error) std::rethrow_exception(FState->Error);
}

size_t TBlockRequests::WaitFinal(size_t AEnd, size_t AMore) {
  std::unique_lock<std::mutex> lock(FState->Lock);
  if (FState->Final < AEnd && !FState->Ended) {
    // Waiting for a block that is not in yet: more of them are waited for at once, so
    // the page's thread is woken seldom and then has a run of blocks to write.
    FState->Wanted = std::min(std::max(AEnd, AMore), FState->Blocks.size());
    FState->Changed.wait(lock, [&] { return FState->Final >= FState->Wanted || FState->Ended; });
    FState->Wanted = 0;
  }
  if (FState->Error) std::rethrow_exception(FState->Error);
  return FState->Ended ? FState->Blocks.size() : FState->Final;
}

const TPageTranslationReport& TBlockRequests::Report() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Changed.wait(lock, [&] { return FState->Ended; });
  if (FState->Error) std::rethrow_exception(FState->Error);
  return FState->Translator.Report();
}

}  // namespace pdft
