#pragma once
// What became of the blocks of a translated page: how many were found, sent to the engine
// and translated, which kept their source text and why, and what the requests cost. The
// translator fills it while it translates, the page composer adds the page's outcome. A
// plain value record: copy it freely, hand it between threads, keep one per page.
//
// A block counts as translated when the engine answered it without reporting a failure,
// even when the answer equals the source (numbers, names, text already in the target
// language): the engine's report decides, never a comparison of the texts.

#include <string>
#include <vector>

namespace pdft {

enum class TBlockFailureKind {
  bfkEngineError,    // the engine reported a failure (its message) or raised
  bfkBatchMismatch,  // the page batch came back with another paragraph count, and the block alone failed too
  bfkEmptyReply,     // the engine answered with nothing
  bfkCancelled,      // the user stopped the work
};

struct TBlockFailure {
  TBlockFailureKind Kind = TBlockFailureKind::bfkEngineError;
  std::string Reason;  // the engine's message, or the system's words for the kind
  std::string Text;    // the start of the block's source text, to recognise it by
};

struct TPageTranslationReport {
  int PageNumber = 0;
  bool Composed = false;     // a page was appended to the translated document
  std::string PageMessage;   // why the page could not be composed ("" when it was)
  int BlocksFound = 0;       // blocks of the page, the untranslatable ones (bare numbers) included
  int BlocksSent = 0;        // blocks whose text was sent to the engine
  int BlocksTranslated = 0;  // of those, blocks the engine translated
  int BlocksKeptSource = 0;  // of those, blocks that kept their source text because of a failure
  std::vector<TBlockFailure> Failures;  // one per block that kept its source text
  // Layout model path: blocks made of text that no detected region took in (counted in
  // BlocksFound; translated like the others instead of being lost).
  int BlocksOutsideRegions = 0;
  int Requests = 0;          // HTTP requests, every try counted
  int Retries = 0;           // tries after a refusal
  int CacheHits = 0;         // translations taken from the cache instead of a request
  double EngineSeconds = 0;  // time spent waiting on the engine, waits between tries included
  double RetryWaitSeconds = 0;
  bool Cancelled = false;    // a block lost its translation because the user stopped the work

  // The reason of the first block that kept its source text, else the page's message.
  std::string FirstReason() const;
  // Whether something of this page was lost to a failure (a block, or the whole page).
  bool HasFailure() const { return BlocksKeptSource > 0 || !Composed; }
  // Records one failed block.
  void AddFailure(TBlockFailureKind AKind, const std::string& AReason, const std::string& AText);
};

// The sums over the pages of a document run.
struct TTranslationReportTotals {
  int Pages = 0;
  int PagesComposed = 0;
  int PagesWithFailures = 0;
  int BlocksFound = 0;
  int BlocksSent = 0;
  int BlocksTranslated = 0;
  int BlocksKeptSource = 0;
  int BlocksOutsideRegions = 0;
  int Requests = 0;
  int Retries = 0;
  int CacheHits = 0;
  double EngineSeconds = 0;
  double RetryWaitSeconds = 0;
};
TTranslationReportTotals SumReports(const std::vector<TPageTranslationReport>& APages);

// Words for the failure kinds (Korean, as the user reads them).
std::string FailureKindText(TBlockFailureKind AKind);
// A reason on one line: line breaks become blanks, runs of blanks one blank.
std::string OneLine(const std::string& AText);

// A document run the user stopped: the pages of its range that were never translated (not
// reached, or cut short by the stop and not saved), in page order.
struct TRunStop {
  bool Stopped = false;
  std::vector<int> PagesNotDone;
};

// The reports as JSON: {"pages": [ {...}, ... ], "totals": {...}}, UTF-8, indented.
// "blocksOutsideRegions" appears only where there were such blocks; "stopped" and
// "pagesNotDone" only in the totals of a stopped run, so that the file read alone never
// passes a stopped run off as a complete one.
std::string ReportsToJson(const std::vector<TPageTranslationReport>& APages, const TRunStop& AStop = {});

}  // namespace pdft
