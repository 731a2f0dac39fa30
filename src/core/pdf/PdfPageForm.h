#pragma once
// A page shown as a form XObject, as the halves of a side-by-side page show it: its crop
// box as the bounding box, turned by the page's /Rotate and moved so the page shows from
// (0, 0) as a viewer shows it, its content streams joined in q/Q. Used by the document
// composed at once and by the file written page by page, so both draw the same.
//
// Inside fz_try only (MuPDF calls, no C++ objects with destructors).

#include "core/pdf/MuPdfContext.h"

namespace pdft {

struct TPageFormGeometry {
  fz_rect Crop;      // the bounding box
  fz_matrix Shown;   // the page's user space to the page as shown
  float Width = 0;   // the size shown
  float Height = 0;
};

TPageFormGeometry PageFormGeometry(fz_context* ctx, pdf_obj* APage);

// The page's content streams, decoded and joined, in q/Q (so whatever state the page leaves
// does not leak). The caller drops the buffer.
fz_buffer* JoinedPageContent(fz_context* ctx, pdf_obj* APage);

// The form's dictionary without its resources (a direct object of ADoc, not added to it).
pdf_obj* NewPageFormDict(fz_context* ctx, pdf_document* ADoc, const TPageFormGeometry& AGeometry);

// The content of a side-by-side page drawing /PdftSrc, and /PdftTr ALeftWidth to its right.
fz_buffer* SideBySideContent(fz_context* ctx, float ALeftWidth);

}  // namespace pdft
