#pragma once
// Small MuPDF helpers shared by the files of src/core/pdf. Every function here calls
// MuPDF directly and therefore must run inside fz_try (MuCall/MuTry): they may longjmp.

#include <utility>

#include "core/pdf/MuPdfContext.h"

namespace pdft::mu {

// AData (ALen bytes) as a zlib stream in a new buffer, at a level of PdfDeflate.h. Raises
// an fz error when memory runs out. Any thread.
fz_buffer* DeflateBuffer(fz_context* ctx, const unsigned char* AData, size_t ALen, int ALevel);

// The page index a destination leads to (explicit array, named destination as string or
// name, or a dictionary with /D), -1 when none. AOutArray receives the explicit
// destination array (or nullptr). Depth-limited, so self-referencing names do not loop.
int ResolveDestPage(fz_context* ctx, pdf_document* ADoc, pdf_obj* ADest, pdf_obj** AOutArray);

// The destination of a link or outline item: /Dest, else /D of a /GoTo action; nullptr.
pdf_obj* DirectOrActionDest(fz_context* ctx, pdf_obj* AItem);

// Identity of an object for cycle checks: its object number when it is a reference,
// else its address. References to one object are distinct pdf_obj values.
inline std::pair<int, const void*> ObjKey(fz_context* ctx, pdf_obj* AObj) {
  if (pdf_is_indirect(ctx, AObj)) return {pdf_to_num(ctx, AObj), nullptr};
  return {0, AObj};
}

// fz_matrix <-> the float[6] kept in headers that cannot see fz_matrix.
inline fz_matrix ToMatrix(const float AM[6]) { return fz_make_matrix(AM[0], AM[1], AM[2], AM[3], AM[4], AM[5]); }
inline void FromMatrix(fz_matrix AM, float AOut[6]) {
  AOut[0] = AM.a; AOut[1] = AM.b; AOut[2] = AM.c; AOut[3] = AM.d; AOut[4] = AM.e; AOut[5] = AM.f;
}

}  // namespace pdft::mu
