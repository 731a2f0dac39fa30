#pragma once
// The one boundary to MuPDF. Only files under src/core/pdf include this header (and
// <mupdf/...>); everything above works with the TPdf* classes.
//
// Contexts: one fz_context per thread, cloned from a process-wide base context that was
// created with FZ_LOCK_MAX mutexes, so the store and the glyph cache are shared safely.
// A document must be used by one thread at a time. A thread that works only on documents
// of its own may take a store of its own instead (KeepPdfCachesToThisThread, PdfLimits.h).
//
// Errors: MuPDF reports errors with setjmp/longjmp. MuCall runs a callable inside
// fz_try and turns an fz error into EPdfException after fz_catch, i.e. after MuPDF has
// popped its error stack. The callable must not own C++ objects with destructors (a
// longjmp would skip them) and must not throw; it only calls MuPDF and writes plain
// values captured by reference.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <string>

#include "core/pdf/PdfTypes.h"

namespace pdft::mu {

// This thread's context; created on first use. Throws EPdfException when MuPDF cannot
// create a context (out of memory).
fz_context* Ctx();

// Throws EPdfException(KPdfMemoryExhausted) when this thread's last failure was the memory
// ceiling, EPdfException(KPdfInterrupted) when its interruption scope has stopped it;
// otherwise returns.
void ThrowIfLimitHit();
bool LimitHit();

// The cookie of this thread's interruption scope (nullptr without one), for MuPDF's
// interpretation and rendering calls; and whether that scope has stopped the work.
fz_cookie* CurrentCookie();
bool Interrupted();

// Raises an fz error when looking up page ANeedle (0-based) in the page tree would loop,
// cycle or descend absurdly deep in MuPDF's own lookup. Call inside fz_try before
// pdf_load_page, pdf_lookup_page_obj or grafting a page of a document read from outside.
void CheckPageLookup(fz_context* ACtx, pdf_document* ADoc, int ANeedle);

// Hands the fonts of APage's resources (those of its forms and patterns too) that another
// document of the process loaded before, with the same content, to ADocument's store,
// where MuPDF's interpreter looks for a loaded font first; fonts seen for the first time
// are loaded now and kept (PdfFontReuse.h). Type 3 fonts, documents made in this process
// and encrypted ones are left to MuPDF. Does not throw; a font that fails to load is left
// to MuPDF's own handling.
void ReuseLoadedFonts(fz_context* ACtx, pdf_document* ADocument, pdf_obj* APage);

// Throws EPdfException with the limit messages above, else with AMessage, or with MuPDF's own message when AMessage is empty.
[[noreturn]] void ThrowLastError(fz_context* ACtx, const char* AMessage = nullptr);

// Runs AFunc(ctx) inside fz_try. On an fz error: throws EPdfException carrying
// AMessageOnError if given, else MuPDF's message.
template <class F>
void MuCall(F&& AFunc, const char* AMessageOnError = nullptr) {
  fz_context* ctx = Ctx();
  int failed = 0;
  fz_try(ctx) { AFunc(ctx); }
  fz_catch(ctx) { failed = 1; }
  if (failed) ThrowLastError(ctx, AMessageOnError);
}

// Same, but an fz error is swallowed and reported as false (for best-effort steps whose
// failure the caller handles, e.g. a damaged outline entry).
template <class F>
bool MuTry(F&& AFunc) {
  fz_context* ctx = Ctx();
  int failed = 0;
  fz_try(ctx) { AFunc(ctx); }
  fz_catch(ctx) { failed = 1; }
  return failed == 0;
}

}  // namespace pdft::mu
