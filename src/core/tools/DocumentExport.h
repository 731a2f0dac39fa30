#pragma once
// Text and pictures out of a document: the lines of its text for a text file, and page
// renderings as JPEG files "<base>_page<N>.jpg". Thread rule: the document's thread.

#include <functional>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"

namespace pdft {

class TPdfDocument;
class TPdfPage;

// A page's text as lines: split at CR LF, CR or LF, a hyphen that ends a line (code 2 in
// the text layer) written as "-".
std::vector<std::string> PageTextLines(const std::string& APageText);
// Drops every line that is empty after trimming blanks.
void RemoveBlankLines(std::vector<std::string>& ALines);
// The lines of pages AFirst..ALast (1-based, clamped to the document); pages without a
// text layer are skipped. AProgress gets (page, page count) before each page read.
// Throws EPdfException when a page cannot be read.
std::vector<std::string> ExtractDocumentText(TPdfDocument& ADocument, int AFirst, int ALast,
                                             const std::function<void(int APage, int ACount)>& AProgress = {});
// The lines, each followed by a line feed, written all or nothing. Throws ETool.
void WriteTextLines(const std::vector<std::string>& ALines, const std::string& APath);

// "<ADir>/<ABase>_page<APage>.jpg" (no zero padding).
std::string PageImageFileName(const std::string& ADir, const std::string& ABase, int APage);
// The page rendered at ADpi (annotations included). Throws ETool when the rendering would
// exceed 400 million pixels, EPdfException when the page cannot be drawn.
TBitmap RenderPageAtDpi(TPdfPage& APage, int ADpi);
// The bitmap as a JPEG of quality 100, replacing a file of that name, all or nothing.
// Throws ETool.
void SavePageImage(const TBitmap& ABitmap, const std::string& APath);

}  // namespace pdft
