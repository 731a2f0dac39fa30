#pragma once
// TBlockRequests: the engine requests of one page's prepared blocks (TTranslator::
// PrepareBlocks), sent on one of the process's request threads while the page's own thread
// goes on with the work that does not need the translations (pictures of regions, copying
// the page's objects, writing the blocks already answered). The requests are the ones
// Translate would send, in the same order, through the same request gate, so the engine
// sees the same requests and the page and its report come out the same.
//
// Thread rule: created, waited on and destroyed by the page's thread; the sending runs on
// a request thread (on the creating thread itself when no request thread can be started).
// The destructor waits for the sending to end.
//
// Failures: what SendPrepared throws (a missing engine setting) is kept and thrown again
// by the waiting members on the page's thread.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>

#include "core/pipeline/PageTextModel.h"
#include "core/pipeline/Translator.h"

namespace pdft {

class TBlockRequests {
public:
  // ATranslator has prepared ABlocks (its PrepareBlocks returned them); both are taken over.
  // With AOnThisThread every request is answered here before the constructor returns.
  // Does not throw except std::bad_alloc.
  TBlockRequests(TTranslator&& ATranslator, TArrayPdfRect ABlocks, bool AOnThisThread = false);
  ~TBlockRequests();
  TBlockRequests(const TBlockRequests&) = delete;
  TBlockRequests& operator=(const TBlockRequests&) = delete;

  // Whether a blank block's translation is known before it is answered (it stays blank).
  bool BlankTextsStayBlank() const { return FBlankStayBlank; }
  // Waits until an engine call found the engine's settings complete (then no later call
  // fails for want of one), or until the sending ended. Throws what the sending threw.
  void WaitSettingsChecked();
  // Waits until blocks 0 .. AEnd-1 have their final translation (when they have not yet:
  // until blocks up to AMore - 1 have) and returns how many blocks from the first have
  // theirs; throws what the sending threw. Block I of Blocks() may be read once a wait
  // returned more than I.
  size_t WaitFinal(size_t AEnd, size_t AMore = 0);
  const TArrayPdfRect& Blocks() const { return FState->Blocks; }
  // Waits for the sending to end; then the translator's report of the page. Throws what the
  // sending threw.
  const TPageTranslationReport& Report();

private:
  struct TState {
    TTranslator Translator;
    TArrayPdfRect Blocks;
    std::mutex Lock;
    std::condition_variable Changed;
    size_t Final = 0;
    size_t Wanted = 0;  // what the page's thread waits for (0: it does not wait)
    bool Asked = false;
    bool Ended = false;
    std::exception_ptr Error;
    TState(TTranslator&& ATranslator, TArrayPdfRect ABlocks)
        : Translator(std::move(ATranslator)), Blocks(std::move(ABlocks)) {}
  };
  static void Send(TState& AState);
  std::shared_ptr<TState> FState;
  bool FBlankStayBlank = true;
};

}  // namespace pdft
