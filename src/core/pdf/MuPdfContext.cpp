#include "core/pdf/MuPdfContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/pdf/PdfLimits.h"

namespace pdft {

struct TPdfInterruptScope::TState {
  const std::atomic<bool>* Cancel = nullptr;
  std::chrono::milliseconds Grace{0};
  bool CancelSeen = false;
  std::chrono::steady_clock::time_point CancelDeadline{};
  bool HasDeadline = false;
  std::chrono::steady_clock::time_point Deadline{};
  bool Hit = false;
  fz_cookie Cookie{};
  TState* Outer = nullptr;
};

namespace mu {
namespace {

// ---- Allocator with a ceiling ----------------------------------------------------------
// Every block carries its size in a 16-byte header, so frees and reallocations keep the
// process-wide total exact.
constexpr size_t KHeader = 16;
std::atomic<size_t> GCeiling{KDefaultPdfMemoryCeiling};
std::atomic<size_t> GInUse{0};
std::atomic<size_t> GPeak{0};
// A refusal of this thread that no later allocation of at least its size recovered from
// (MuPDF drops its caches and asks again).
thread_local bool GCeilingHit = false;
thread_local size_t GCeilingRefused = 0;
thread_local TPdfInterruptScope::TState* GScope = nullptr;

// True when this thread's PDF work must stop; tells MuPDF through the scope's cookie.
bool ScopeStopped() {
  TPdfInterruptScope::TState* s = GScope;
  if (!s) return false;
  if (!s->Hit) {
    if (!s->CancelSeen && s->Cancel && s->Cancel->load(std::memory_order_relaxed)) {
      s->CancelSeen = true;
      s->CancelDeadline = std::chrono::steady_clock::now() + s->Grace;
    }
    if ((s->CancelSeen && (s->Grace.count() == 0 || std::chrono::steady_clock::now() >= s->CancelDeadline)) ||
        (s->HasDeadline && std::chrono::steady_clock::now() >= s->Deadline))
      s->Hit = true;
  }
  if (s->Hit) s->Cookie.abort = 1;
  return s->Hit;
}

bool Reserve(size_t ABytes) {
  if (ScopeStopped()) return false;
  size_t ceiling = GCeiling.load(std::memory_order_relaxed);
  size_t now = GInUse.fetch_add(ABytes, std::memory_order_relaxed) + ABytes;
  if (now > ceiling) {
    GInUse.fetch_sub(ABytes, std::memory_order_relaxed);
    GCeilingHit = true;
    GCeilingRefused = ABytes;
    return false;
  }
  if (GCeilingHit && ABytes >= GCeilingRefused) GCeilingHit = false;
  size_t peak = GPeak.load(std::memory_order_relaxed);
  while (now > peak && !GPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return true;
}

// MuPDF 1.21's list of the objects on a walk (page tree lookups, cycle checks) holds its
// first 8 entries in place and, on growing past them, moves to a block of 16 without
// copying them: the walk then compares with whatever that memory held before, and a page
// tree deeper than 8 levels reads as a cycle when an earlier walk left its numbers there.
// Blocks of that size are handed out zeroed (no object has the number 0).
constexpr size_t KMarkListGrown = 16 * sizeof(int);

void* AllocFn(void*, size_t ASize) {
  if (ASize > SIZE_MAX - KHeader || !Reserve(ASize)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(ASize + KHeader));
  if (!block) {
    GInUse.fetch_sub(ASize, std::memory_order_relaxed);
    return nullptr;
  }
  std::memcpy(block, &ASize, sizeof ASize);
  if (ASize == KMarkListGrown) std::memset(block + KHeader, 0, ASize);
  return block + KHeader;
}

void FreeFn(void*, void* APtr) {
  if (!APtr) return;
  auto* block = static_cast<unsigned char*>(APtr) - KHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  GInUse.fetch_sub(size, std::memory_order_relaxed);
  std::free(block);
}

void* ReallocFn(void* AUser, void* APtr, size_t ASize) {
  if (!APtr) return AllocFn(AUser, ASize);
  if (ASize == 0) {
    FreeFn(AUser, APtr);
    return nullptr;
  }
  if (ASize > SIZE_MAX - KHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(APtr) - KHeader;
  size_t old;
  std::memcpy(&old, block, sizeof old);
  if (ASize > old && !Reserve(ASize - old)) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, ASize + KHeader));
  if (!grown) {
    if (ASize > old) GInUse.fetch_sub(ASize - old, std::memory_order_relaxed);
    return nullptr;
  }
  if (ASize < old) GInUse.fetch_sub(old - ASize, std::memory_order_relaxed);
  std::memcpy(grown, &ASize, sizeof ASize);
  return grown + KHeader;
}

fz_alloc_context GAllocContext{nullptr, AllocFn, ReallocFn, FreeFn};

// The library takes FZ_LOCK_ALLOC around every allocation and every reference count
// change of its objects: tens of thousands of times a page, each held for a few
// instructions. A lock that spins (and then yields) costs half of a mutex there; the other
// locks are held around longer work (font rasterising, the store) and stay mutexes.
class TShortLock {
 public:
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  void lock() {
    for (int spins = 0; FHeld.exchange(true, std::memory_order_acquire);)
      while (FHeld.load(std::memory_order_relaxed)) {
        if (++spins < 128)
          Pause();
        else
          std::this_thread::yield();
      }
  }
  void unlock() { FHeld.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> FHeld{false};
};

TShortLock GAllocLock;
std::mutex GLocks[FZ_LOCK_MAX];

void LockFn(void*, int ALock) {
  if (ALock == FZ_LOCK_ALLOC)
    GAllocLock.lock();
  else
    GLocks[ALock].lock();
}
void UnlockFn(void*, int ALock) {
  if (ALock == FZ_LOCK_ALLOC)
    GAllocLock.unlock();
  else
    GLocks[ALock].unlock();
}

fz_locks_context GLocksContext{nullptr, LockFn, UnlockFn};

// The base context lives for the whole process; thread contexts are clones of it.
fz_context* BaseContext() {
  static fz_context* base = [] {
    fz_context* ctx = fz_new_context(&GAllocContext, &GLocksContext, FZ_STORE_DEFAULT);
    if (ctx) {
      fz_try(ctx) { fz_register_document_handlers(ctx); }
      fz_catch(ctx) {}
      // Warnings of damaged files would go to stderr; callers get exceptions instead.
      fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
      fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    }
    return ctx;
  }();
  return base;
}

struct TThreadContext {
  fz_context* Ctx = nullptr;
  ~TThreadContext() {
    if (Ctx && Ctx != BaseContext()) fz_drop_context(Ctx);
  }
};

thread_local TThreadContext GThreadContext;

// A clone shares the base context's store (decoded images, fonts, display lists) and
// glyph cache. With AOwnStore the clone gets a store of its own instead, freed with the
// context; everything else (allocator, locks, fonts, glyph cache) stays shared. The new
// context is not the work of the scope it happens to start in: a stopped scope refuses its
// memory, and the destructors that then need a context would fail.
fz_context* NewThreadContext(bool AOwnStore) {
  fz_context* base = BaseContext();
  if (!base) throw EPdfException("Cannot create the PDF library context");
  TPdfInterruptScope::TState* scope = GScope;
  GScope = nullptr;
  fz_context* ctx = fz_clone_context(base);
  if (ctx && AOwnStore) {
    bool made = true;
    fz_drop_store_context(ctx);  // the base keeps the shared store alive
    fz_try(ctx) { fz_new_store_context(ctx, FZ_STORE_DEFAULT); }
    fz_catch(ctx) { made = false; }
    if (!made) {
      ctx->store = fz_keep_store_context(base);
      fz_drop_context(ctx);
      ctx = nullptr;
    }
  }
  GScope = scope;
  if (!ctx) throw EPdfException("Cannot create the PDF library context");
  fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
  fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
  return ctx;
}

}  // namespace

fz_context* Ctx() {
  if (!GThreadContext.Ctx) GThreadContext.Ctx = NewThreadContext(false);
  return GThreadContext.Ctx;
}

bool LimitHit() { return GCeilingHit || (GScope && GScope->Hit); }

void ThrowIfLimitHit() {
  if (GCeilingHit) {
    GCeilingHit = false;
    throw EPdfException(KPdfMemoryExhausted);
  }
  if (GScope && GScope->Hit) throw EPdfException(KPdfInterrupted);
}

fz_cookie* CurrentCookie() { return GScope ? &GScope->Cookie : nullptr; }

bool Interrupted() { return ScopeStopped(); }

void ThrowLastError(fz_context* ACtx, const char* AMessage) {
  ThrowIfLimitHit();
  if (AMessage && *AMessage) throw EPdfException(AMessage);
  const char* msg = fz_caught_message(ACtx);
  throw EPdfException(msg && *msg ? msg : "Unknown error");
}

// MuPDF's own lookup of page N descends by the /Count of each node; it has no bound on
// depth and, when the kid it lands on is null inside a node that is a direct object, it
// loops for ever while its list of visited nodes grows. This walk takes the same path
// first and refuses a tree that would make it loop, cycle or go absurdly deep.
void CheckPageLookup(fz_context* ACtx, pdf_document* ADoc, int ANeedle) {
  constexpr int KMaxDepth = 256;
  pdf_obj* node = pdf_dict_getp(ACtx, pdf_trailer(ACtx, ADoc), "Root/Pages");
  if (!node) return;  // MuPDF reports a missing tree itself
  int path[KMaxDepth];
  int depth = 0;
  unsigned skip = static_cast<unsigned>(ANeedle);
  for (;;) {
    pdf_obj* kids = pdf_dict_get(ACtx, node, PDF_NAME(Kids));
    int len = pdf_array_len(ACtx, kids);
    if (len == 0) return;
    if (depth >= KMaxDepth) fz_throw(ACtx, FZ_ERROR_GENERIC, "page tree too deep");
    int num = pdf_to_num(ACtx, node);
    if (num > 0)
      for (int k = 0; k < depth; ++k)
        if (path[k] == num) fz_throw(ACtx, FZ_ERROR_GENERIC, "cycle in page tree");
    path[depth++] = num;
    pdf_obj* next = nullptr;
    for (int i = 0; i < len && !next; ++i) {
      pdf_obj* kid = pdf_array_get(ACtx, kids, i);
      pdf_obj* type = pdf_dict_get(ACtx, kid, PDF_NAME(Type));
      bool isNode = type ? pdf_name_eq(ACtx, type, PDF_NAME(Pages))
                         : pdf_dict_get(ACtx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ACtx, kid, PDF_NAME(MediaBox));
      if (isNode) {
        // Same (wrapping) int arithmetic as MuPDF's walk, so both take the same path.
        int count = pdf_dict_get_int(ACtx, kid, PDF_NAME(Count));
        if (static_cast<int>(skip) < count) next = kid;
        else skip -= static_cast<unsigned>(count);
      } else if (skip == 0) {
        if (!kid) fz_throw(ACtx, FZ_ERROR_GENERIC, "page %d is null in page tree", ANeedle + 1);
        return;
      } else {
        --skip;
      }
    }
    if (!next) return;  // not in the tree: MuPDF says so
    node = next;
  }
}

}  // namespace mu

void SetPdfMemoryCeiling(size_t ABytes) {
  mu::GCeiling.store(ABytes ? ABytes : KDefaultPdfMemoryCeiling, std::memory_order_relaxed);
}
size_t PdfMemoryCeiling() { return mu::GCeiling.load(std::memory_order_relaxed); }
size_t PdfMemoryInUse() { return mu::GInUse.load(std::memory_order_relaxed); }
size_t PdfMemoryPeak() { return mu::GPeak.load(std::memory_order_relaxed); }
void KeepPdfCachesToThisThread() {
  if (!mu::GThreadContext.Ctx) mu::GThreadContext.Ctx = mu::NewThreadContext(true);
}

void TrimPdfCaches() {
  try {
    mu::MuTry([](fz_context* ctx) { fz_empty_store(ctx); });
  } catch (const EPdfException&) {
    // No context for this thread: nothing of the library's to drop here.
  }
}

TPdfInterruptScope::TPdfInterruptScope(const std::atomic<bool>* ACancel, std::chrono::milliseconds ABudget,
                                       std::chrono::milliseconds AGrace)
    : FState(new TState) {
  FState->Cancel = ACancel;
  FState->Grace = std::max(AGrace, std::chrono::milliseconds::zero());
  if (ABudget.count() > 0) {
    FState->HasDeadline = true;
    FState->Deadline = std::chrono::steady_clock::now() + ABudget;
  }
  FState->Outer = mu::GScope;
  mu::GScope = FState;
}

TPdfInterruptScope::~TPdfInterruptScope() {
  mu::GScope = FState->Outer;
  delete FState;
}

bool TPdfInterruptScope::Interrupted() const {
  TState* saved = mu::GScope;
  mu::GScope = FState;
  bool hit = mu::ScopeStopped();
  mu::GScope = saved;
  return hit;
}

}  // namespace pdft
