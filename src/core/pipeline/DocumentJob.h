#pragma once
// The translation of a range of pages into a new document, with up to K pages in flight.
//
// The thread that calls Run owns both documents: it copies each page into a one-page
// document (ExtractPage; the next page while the pages in flight are composed), hands the
// bytes to one of K long-lived worker threads that composes the page on documents of its
// own (ComposePage), and appends the finished pages to the target in page
// order, so the output does not depend on K. Only bytes and values cross between the
// threads; the callbacks run on the thread that called Run. Memory stays flat over the
// run: each page's bytes and what the library decoded for it are dropped once the page is
// appended, and an image several pages draw is one object of the target (the source's own,
// copied with the first of them). The fonts the pages were composed with become one per face when the target
// is saved with SaveTranslatedDocument.
//
// With a TPdfStreamWriter in place of the target, each worker serializes its page for the
// file where it composed it, and Run writes the pages to the file in page order as they
// finish (images and fonts shared as above, fonts merged when the file is finished): no
// document holds the output, and no page is saved and read back on its way.
//
//   TDocumentTranslationJob job(source, target);
//   job.SetRange(1, source.PageCount());
//   job.SetConcurrency(4);
//   job.SetSettings(settings);
//   job.OnPage = [](const TDocumentPageOutcome& AOutcome) { ... };   // in page order
//   TDocumentJobSummary summary = job.Run();
//
// Stop (any thread): no new page is started; pages in flight finish (or end at once when
// their requests are aborted, see SetAbortFlag) and every finished page is kept.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/pdf/PdfDualDocument.h"
#include "core/pipeline/PageJob.h"

namespace pdft {

class TPdfDocument;
class TPdfStreamWriter;

constexpr int DefaultConcurrency = 4;
constexpr int MaxConcurrency = 16;

// What became of one page of the range.
struct TDocumentPageOutcome {
  int PageNumber = 0;  // 1-based page of the source
  int Position = 0;    // 1-based position in the range
  TPageJobResult Result;  // its Page bytes are released once appended
  bool Appended = false;  // the page is in the target document or file (or handed over, see SetHandOverPages)
  bool CutShort = false;  // a stop aborted its requests (its Report says which blocks)
  double Milliseconds = 0;  // from the start of its work to its end
};

struct TDocumentJobSummary {
  int PagesAppended = 0;
  bool Stopped = false;  // Stop was seen before the last page was started
  std::vector<TPageTranslationReport> Reports;  // of every page that was worked on, in page order
};

class TDocumentTranslationJob {
public:
  TDocumentTranslationJob(TPdfDocument& ASource, TPdfDocument& ATarget) : FSource(ASource), FTarget(&ATarget) {}
  // The finished pages go to AWriter's file instead of a document: each page is serialized
  // by the worker that composed it and written in page order (AWriter is not finished
  // here). Run then throws what AWriter throws; the pages written before stay written.
  TDocumentTranslationJob(TPdfDocument& ASource, TPdfStreamWriter& AWriter) : FSource(ASource), FWriter(&AWriter) {}
  TDocumentTranslationJob(const TDocumentTranslationJob&) = delete;
  TDocumentTranslationJob& operator=(const TDocumentTranslationJob&) = delete;

  // Page numbers; a number below 1 is the first page (as the page view clamps it). A range
  // whose first page is above its last translates nothing.
  void SetRange(int AFirst, int ALast) {
    FFirst = AFirst;
    FLast = ALast;
  }
  // Pages in flight, clamped to 1..MaxConcurrency; it is also the bound on the engine
  // requests of the whole run in flight at once, pages and block requests together
  // (RequestGate.h). A reply 429 (too many requests) during the run halves both for the
  // rest of the run (at least 1); Concurrency tells the value in use.
  void SetConcurrency(int AK);
  int Concurrency() const { return FConcurrency; }
  void SetSettings(const TPageJobSettings& ASettings) { FSettings = ASettings; }
  // The geometry every page is composed with (a headless view at 96 pixels per inch when
  // not set).
  void SetGeometry(const TFrameGeometry& AGeometry) { FGeometry = AGeometry; }
  // Handed to every page: set, it ends the page's engine waits and requests at once.
  void SetAbortFlag(std::shared_ptr<std::atomic<bool>> AFlag) { FAbort = std::move(AFlag); }
  // A page whose requests were aborted is kept with what was translated (otherwise it is
  // left out).
  void SetKeepCutShortPages(bool AValue) { FKeepCutShort = AValue; }
  // The finished pages are not appended to the target: OnPage gets each page that would
  // be, with its bytes still in Result.Page (and Appended set), for a caller that appends
  // them to a document of another thread (the window's translated view).
  void SetHandOverPages(bool AValue) { FHandOver = AValue; }
  // With a writer, the bilingual layout of the file: dlAlternate puts each source page as it
  // is before its translation, dlSideBySide both on one page twice as wide.
  void SetDualLayout(TDualLayout ALayout) { FDual = ALayout; }
  // An outside stop flag, read as often as Stop (for a signal handler).
  void SetStopFlag(const std::atomic<bool>* AFlag) { FStopFlag = AFlag; }

  void Stop() { FStop = true; }
  bool StopRequested() const { return FStop || (FStopFlag && FStopFlag->load()); }

  // Called on Run's thread: a page finished (AFinished of ATotal, in order of completion)
  // and, in page order, each page's outcome once it was appended or left out.
  std::function<void(int AFinished, int ATotal)> OnProgress;
  std::function<void(const TDocumentPageOutcome&)> OnPage;
  // Called on Run's thread before a page is started (ANumber: its page number).
  std::function<void(int ANumber)> OnPageStarted;

  // Translates the range. Throws only what the target document throws on append.
  TDocumentJobSummary Run();

private:
  TPdfDocument& FSource;
  TPdfDocument* FTarget = nullptr;
  TPdfStreamWriter* FWriter = nullptr;
  int FFirst = 1;
  int FLast = 0;
  int FConcurrency = DefaultConcurrency;
  TPageJobSettings FSettings;
  TFrameGeometry FGeometry;
  bool FKeepCutShort = false;
  bool FHandOver = false;
  TDualLayout FDual = TDualLayout::dlTranslationOnly;
  std::shared_ptr<std::atomic<bool>> FAbort;
  const std::atomic<bool>* FStopFlag = nullptr;
  std::atomic<bool> FStop{false};
};

}  // namespace pdft
