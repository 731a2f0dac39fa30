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

// One pass over APage's content for two readers: its objects (AObjects, as ReadPageObjects
// gives them; AObjectsRead false when that reading would have failed or was interrupted, and
// the objects are to be read again) and the content run into AText as
// fz_run_page_contents does with the identity transform (a run that breaks off leaves AText
// as MuPDF's runner leaves it). The content is read once; each reader has its own
// interpreter, so both see exactly what they would see alone. Answers whether AText had the
// content; when false nothing was run into it. Does not throw except std::bad_alloc.
bool RunContentWithObjects(pdf_document* ADoc, pdf_page* APage, fz_device* AText,
                           std::vector<TPdfPageObjectHandle>& AObjects, bool& AObjectsRead);

// Whether a font of this name may draw big delimiters and operators without a character
// of their own (TeX's extension fonts, OpenType math fonts): such glyphs are read as
// objects boxed by their outlines (TPdfPageObject::InkBounds).
bool MayDrawExtensionGlyphs(const char* AFontName);

// Shares an fz_image with the object records (drops the reference with this thread's
// context).
std::shared_ptr<fz_image> ShareImage(fz_image* AImage);

}  // namespace pdft::mu
