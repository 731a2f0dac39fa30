#pragma once
// Reading page objects from MuPDF; only files under src/core/pdf include this.

#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfPageObject.h"

namespace pdft::mu {

// The objects of a page's content (annotations are not part of it) in page order, in page
// points. Damaged operators are skipped by MuPDF; content that breaks off gives the objects
// before the break. Throws EPdfException only when nothing could be read and MuPDF failed.
std::vector<TPdfPageObjectHandle> ReadPageObjects(pdf_document* ADoc, pdf_page* APage);

// Shares an fz_image with the object records (drops the reference with this thread's
// context).
std::shared_ptr<fz_image> ShareImage(fz_image* AImage);

}  // namespace pdft::mu
