#include "core/pdf/MuPdfContext.h"

#include <mutex>

namespace pdft::mu {
namespace {

std::mutex GLocks[FZ_LOCK_MAX];

void LockFn(void*, int ALock) { GLocks[ALock].lock(); }
void UnlockFn(void*, int ALock) { GLocks[ALock].unlock(); }

fz_locks_context GLocksContext{nullptr, LockFn, UnlockFn};

// The base context lives for the whole process; thread contexts are clones of it.
fz_context* BaseContext() {
  static fz_context* base = [] {
    fz_context* ctx = fz_new_context(nullptr, &GLocksContext, FZ_STORE_DEFAULT);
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

}  // namespace

fz_context* Ctx() {
  thread_local TThreadContext local;
  if (!local.Ctx) {
    fz_context* base = BaseContext();
    if (!base) throw EPdfException("Cannot create the PDF library context");
    local.Ctx = fz_clone_context(base);
    if (!local.Ctx) throw EPdfException("Cannot create the PDF library context");
    fz_set_warning_callback(local.Ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(local.Ctx, [](void*, const char*) {}, nullptr);
  }
  return local.Ctx;
}

void ThrowLastError(fz_context* ACtx, const char* AMessage) {
  if (AMessage && *AMessage) throw EPdfException(AMessage);
  const char* msg = fz_caught_message(ACtx);
  throw EPdfException(msg && *msg ? msg : "Unknown error");
}

}  // namespace pdft::mu
