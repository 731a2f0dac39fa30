#pragma once
// The bound function tables of the OCR and image libraries (see TesseractLib.h). Only the
// OCR folder includes this: it brings in the libraries' own C headers, for their types.

#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

namespace pdft::ocrapi {

struct TTessApi {
#define PDFT_TESS_FN(N) decltype(&::N) N = nullptr;
#include "core/ocr/TesseractFunctions.inc"
#undef PDFT_TESS_FN
};

#define PDFT_LEPT_FUNCTIONS(X)                                                                      \
  X(pixRead) X(pixDestroy) X(boxaGetBox) X(boxaGetCount) X(boxDestroy) X(boxaDestroy) X(pixReadMem) \
  X(pixWriteMemPng) X(pixWriteMemBmp) X(pixDeskew) X(lept_free) X(pixGetWidth) X(pixGetHeight)          \
  X(pixClipRectangle) X(boxCreate)

struct TLeptApi {
#define PDFT_LEPT_FN(N) decltype(&::N) N = nullptr;
  PDFT_LEPT_FUNCTIONS(PDFT_LEPT_FN)
#undef PDFT_LEPT_FN
  // Optional: quiets the library's own error lines on stderr when present.
  decltype(&::setMsgSeverity) setMsgSeverity = nullptr;
};

// The tables; valid (non-null members) only while the library is loaded.
const TTessApi& Tess();
const TLeptApi& Lept();

}  // namespace pdft::ocrapi
