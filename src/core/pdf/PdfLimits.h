#pragma once
// Bounds on what one hostile file can cost: a process-wide ceiling on the memory the PDF
// library may hold, and an interruption scope for the PDF work of one thread (cancel flag,
// time budget). No MuPDF types here.

#include <atomic>
#include <chrono>
#include <cstddef>

namespace pdft {

inline constexpr std::size_t KDefaultPdfMemoryCeiling = std::size_t(2) << 30;  // 2 GiB

// Message of an exhausted memory budget.
inline constexpr const char* KPdfMemoryExhausted = "문서를 처리하는 데 메모리가 너무 많이 필요합니다.";
// Message of PDF work stopped by its time budget or by cancel.
inline constexpr const char* KPdfInterrupted = "문서 처리가 중단되었습니다 (시간 초과 또는 취소).";

// The most the PDF library may hold at once, for all documents and threads together. An
// allocation beyond it fails; the library first drops its caches, and a call that still
// cannot get its memory raises EPdfException(KPdfMemoryExhausted). 0 restores the default.
void SetPdfMemoryCeiling(std::size_t ABytes);
std::size_t PdfMemoryCeiling();
// Bytes the PDF library holds now, and the most it has held since the process started.
std::size_t PdfMemoryInUse();
std::size_t PdfMemoryPeak();
// Drops what the PDF library keeps for reuse and nothing uses now (decoded images, loaded
// fonts, display lists), for all threads: a long run calls it when a page is done, so its
// memory does not grow with the pages behind it. Does not throw.
void TrimPdfCaches();

// For a thread that works only on documents it opens itself (a worker of a document run):
// from now on what the library decodes for this thread (images, fonts, display lists) is
// kept for this thread alone and goes when the thread ends. Call it before the thread's
// first PDF work; later calls do nothing. A cache shared by all threads is searched by
// comparing objects, and comparing with objects of documents that other threads are
// using at that moment is neither safe nor of any use to them.
void KeepPdfCachesToThisThread();

// While alive, the PDF work of this thread (page loading, rendering, text and object
// reading) stops when *ACancel becomes true (AGrace after it was first seen true, when a
// grace is given) or when ABudget has passed; the interrupted call raises
// EPdfException(KPdfInterrupted) or, where a call reads as far as it can, keeps what it
// read. Scopes nest; the innermost one counts.
class TPdfInterruptScope {
 public:
  explicit TPdfInterruptScope(const std::atomic<bool>* ACancel,
                              std::chrono::milliseconds ABudget = std::chrono::milliseconds::zero(),
                              std::chrono::milliseconds AGrace = std::chrono::milliseconds::zero());
  ~TPdfInterruptScope();
  TPdfInterruptScope(const TPdfInterruptScope&) = delete;
  TPdfInterruptScope& operator=(const TPdfInterruptScope&) = delete;

  // True once the cancel flag was seen set or the budget ran out.
  bool Interrupted() const;

  struct TState;

 private:
  TState* FState;
};

}  // namespace pdft
