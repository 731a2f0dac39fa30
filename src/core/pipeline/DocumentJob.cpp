#include "core/pipeline/DocumentJob.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "core/common/WorkerThreads.h"
#include "core/engines/RequestGate.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfStreamWriter.h"

namespace pdft {

void TDocumentTranslationJob::SetConcurrency(int AK) { FConcurrency = std::clamp(AK, 1, MaxConcurrency); }

TDocumentJobSummary TDocumentTranslationJob::Run() {
  using clock = std::chrono::steady_clock;
  // With the system allocator (the programs link TCMalloc when it is installed, and then
  // this and malloc_trim below change nothing): buffers of a page (its bytes, decoded
  // images, font files) are allocated and freed by the hundred over a run; above this size
  // they are mapped on their own and go back to the system when freed. Without a fixed
  // threshold the allocator raises it to the largest block freed so far and the process
  // grows with the run through heap fragments.
  static const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 0;
  (void)mapped;
  TDocumentJobSummary summary;
  const int pageCount = FSource.PageCount();
  const int total = FLast >= FFirst ? FLast - FFirst + 1 : 0;
  if (total == 0 || pageCount <= 0) return summary;

  // Finished pages wait here (by position) until every page before them is appended.
  struct TShared {
    std::mutex Lock;
    std::condition_variable Done;
    std::map<int, TDocumentPageOutcome> Finished;
    int Completed = 0;
  } shared;
  int nextToStart = 1;   // positions, 1-based
  int nextToAppend = 1;
  int inFlight = 0;
  int finishedCount = 0;
  // Pages finished out of order are held as bytes; never more than this many ahead of the
  // next page to append.
  const int window = 2 * FConcurrency;
  // All engine requests of the run, of every page and block, share one bound of K in
  // flight (the settings may bring a gate of their own). After a 429 the gate halves, and
  // the pages in flight follow it, for the rest of the run (at least one).
  std::shared_ptr<TRequestGate> gate = FSettings.Option.Endpoints.Gate;
  if (!gate) gate = std::make_shared<TRequestGate>(FConcurrency);
  const auto watchRateLimit = [&] { FConcurrency = std::max(1, std::min(FConcurrency, gate->Limit())); };
  // K threads for the whole run, each composing one page after another on documents of its
  // own. What the library decodes for a page (images, fonts, display lists) is kept for its
  // thread alone, and the thread empties that store when the page is done, so it holds
  // nothing of one page when it starts the next. Declared after `shared`, which its tasks
  // use: on the way out (an exception too) the pages in flight finish first.
  TWorkerThreads pageThreads(FConcurrency, [] {
    try {
      KeepPdfCachesToThisThread();
    } catch (const std::exception&) {
      // no context of its own: ComposePage reports the failure of the shared one
    }
  });

  // A page's bytes, read from the source on this thread.
  struct TPrepared {
    int Position = 0;
    TPageJobInput Input;
    TDocumentPageOutcome Outcome;
    clock::duration Reading{};
    bool Failed = false;
  };
  const auto prepare = [&](int APosition) {
    TPrepared p;
    p.Position = APosition;
    const int number = std::clamp(FFirst + APosition - 1, 1, pageCount);
    p.Input.Geometry = FGeometry;
    p.Input.Settings = FSettings;
    p.Input.Settings.Option.Endpoints.Gate = gate;
    p.Input.Cancel = FAbort;
    p.Input.Writer = FWriter;
    p.Input.WriterForm = FWriter && FDual == TDualLayout::dlSideBySide;
    p.Outcome.PageNumber = number;
    p.Outcome.Position = APosition;
    const auto started = clock::now();
    try {
      p.Input.SourcePage = ExtractPage(FSource, number - 1);
    } catch (const std::exception& e) {
      p.Failed = true;
      p.Outcome.Result.Failed = true;
      p.Outcome.Result.Message = e.what();
    }
    p.Reading = clock::now() - started;
    return p;
  };
  // The next page, read while the pages in flight are composed (one at most).
  std::optional<TPrepared> prepared;

  const auto startPage = [&](int APosition) {
    TPrepared p = prepared && prepared->Position == APosition ? std::move(*prepared) : prepare(APosition);
    prepared.reset();
    if (OnPageStarted) OnPageStarted(p.Outcome.PageNumber);
    ++inFlight;
    if (p.Failed) {
      std::lock_guard<std::mutex> lock(shared.Lock);
      shared.Finished.emplace(APosition, std::move(p.Outcome));
      ++shared.Completed;
      shared.Done.notify_all();
      return;
    }
    // The page's time counts its reading, not the wait for a free thread.
    const auto started = clock::now() - p.Reading;
    // std::function copies what it holds: the page's bytes go in behind a pointer.
    auto work = std::make_shared<std::pair<TPageJobInput, TDocumentPageOutcome>>(std::move(p.Input), std::move(p.Outcome));
    pageThreads.Post([&shared, work, started] {
      auto& [pageInput, pageOutcome] = *work;
      pageOutcome.Result = ComposePage(pageInput);
      pageInput = TPageJobInput{};
      TrimPdfCaches();
      pageOutcome.Milliseconds = std::chrono::duration<double, std::milli>(clock::now() - started).count();
      std::lock_guard<std::mutex> lock(shared.Lock);
      shared.Finished.emplace(pageOutcome.Position, std::move(pageOutcome));
      ++shared.Completed;
      shared.Done.notify_all();
    });
  };

  constexpr int KPagesPerTrim = 16;
  int pagesSinceTrim = 0;
  const auto finishPage = [&](TDocumentPageOutcome& AOutcome) {
    TPageJobResult& r = AOutcome.Result;
    r.Report.PageNumber = AOutcome.PageNumber;
    AOutcome.CutShort = r.Report.Cancelled && (StopRequested() || (FAbort && *FAbort));
    const bool keep = r.Success && !r.Failed && (!AOutcome.CutShort || FKeepCutShort);
    if (keep && FWriter && !r.Streamed.Empty()) {
      AOutcome.Appended = true;
      try {
        if (FDual == TDualLayout::dlAlternate) FWriter->WriteSourcePage(FSource, AOutcome.PageNumber - 1);
        if (FDual == TDualLayout::dlSideBySide)
          FWriter->WriteSideBySidePage(FSource, AOutcome.PageNumber - 1, std::move(r.Streamed));
      } catch (const EPdfException& e) {
        // A source page that cannot be copied leaves its pair out.
        AOutcome.Appended = false;
        r.Message = e.what();
      }
      if (AOutcome.Appended && FDual != TDualLayout::dlSideBySide) FWriter->WritePage(std::move(r.Streamed));
    } else if (keep) {
      AOutcome.Appended = FHandOver ? !r.Page.empty() : AppendComposedPage(*FTarget, r.Page);
    }
    r.Streamed = TStreamedPage{};
    if (!FHandOver) {
      r.Page.clear();
      r.Page.shrink_to_fit();
    }
    if (AOutcome.Appended) ++summary.PagesAppended;
    r.Report.Composed = AOutcome.Appended;
    if (!AOutcome.Appended && r.Report.PageMessage.empty()) r.Report.PageMessage = r.Message;
    summary.Reports.push_back(r.Report);
    if (OnPage) OnPage(AOutcome);
    r.Page.clear();
    r.Page.shrink_to_fit();
    // What the library decoded for the page (images, fonts, display lists) goes with it.
    // The memory the pages' threads freed goes back to the system every few pages: a trim
    // after each page made the next one fault its buffers in again (a third of a page's
    // time), while the heap stays as flat with a trim every 16 pages.
    TrimPdfCaches();
    if (++pagesSinceTrim >= KPagesPerTrim) {
      ::malloc_trim(0);
      pagesSinceTrim = 0;
    }
  };

  for (;;) {
    watchRateLimit();
    while (!StopRequested() && nextToStart <= total && inFlight < FConcurrency &&
           nextToStart - nextToAppend < window)
      startPage(nextToStart++);
    if (inFlight == 0) break;
    if (!prepared && !StopRequested() && nextToStart <= total) prepared = prepare(nextToStart);
    std::vector<TDocumentPageOutcome> ready;
    {
      std::unique_lock<std::mutex> lock(shared.Lock);
      // Woken by a finished page; the time-out only notices a stop flag set from outside.
      shared.Done.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared.Completed > finishedCount; });
      while (finishedCount < shared.Completed) {
        ++finishedCount;
        --inFlight;
        if (OnProgress) {
          lock.unlock();
          OnProgress(finishedCount, total);
          lock.lock();
        }
      }
      for (auto it = shared.Finished.find(nextToAppend); it != shared.Finished.end();
           it = shared.Finished.find(nextToAppend)) {
        ready.push_back(std::move(it->second));
        shared.Finished.erase(it);
        ++nextToAppend;
      }
    }
    for (TDocumentPageOutcome& outcome : ready) finishPage(outcome);
  }
  // What the last pages freed goes back before the caller writes the document out.
  if (pagesSinceTrim > 0) ::malloc_trim(0);
  // Pages never started because of a stop come after every page that was.
  summary.Stopped = nextToStart <= total;
  return summary;
}

}  // namespace pdft
