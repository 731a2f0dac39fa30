#pragma once
// Bilingual documents made of a source document and its translation: each source page
// followed by its translation, or both on one page twice as wide (source left,
// translation right; a page turned by /Rotate is shown turned in its half of an upright
// page). The result's placements tell CarryDocumentStructure where each source
// page is shown, so links and the outline follow the layout.
//
// Thread rule: the thread that owns the documents. Throws EPdfException when MuPDF fails.

#include <optional>
#include <string>
#include <vector>

#include "core/pdf/PdfDocumentCarry.h"

namespace pdft {

class TPdfDocument;
class TPdfStreamWriter;

enum class TDualLayout : int { dlTranslationOnly = 0, dlAlternate = 1, dlSideBySide = 2 };

// "alternate", "side-by-side" (and "none" / "" for translation only); nullopt otherwise.
std::optional<TDualLayout> ParseDualLayout(const std::string& AName);

// Fills AOut (made new) from ASource and ATranslated, whose page i translates source page
// ASourcePages[i] (0-based). For dlTranslationOnly AOut is a copy of ATranslated. Objects
// several pages use are copied once. ATranslated is prepared as SaveTranslatedDocument
// says. Answers the placements of source pages on AOut's pages.
std::vector<TPagePlacement> ComposeDualDocument(TPdfDocument& ASource, TPdfDocument& ATranslated,
                                                const std::vector<int>& ASourcePages, TDualLayout ALayout,
                                                TPdfDocument& AOut);

// The translation saved as AFileName in the layout chosen, with the source's outline,
// links, information and page labels (CarryDocumentStructure). ATranslated keeps its pages
// and content; what its writers still held is written into it, and the fonts its pages
// were composed with apart become one font per face (ShareFontFaces). The file is written
// as it is made, without merging duplicates (the pages share their fonts and images by
// construction). Throws EPdfException (nothing is written then).
void SaveTranslatedDocument(TPdfDocument& ASource, TPdfDocument& ATranslated, const std::vector<int>& ASourcePages,
                            TDualLayout ALayout, const std::string& AFileName);

// Completes a translation written page by page: the pages AWriter wrote, in order, translate
// source pages ASourcePages (0-based), each preceded by that source page itself for
// dlAlternate, or beside it for dlSideBySide (TDocumentTranslationJob::SetDualLayout); the
// file gets the source's outline, links, information and page labels as
// SaveTranslatedDocument gives them. Throws EAtomicWrite (the file) or EPdfException.
void FinishStreamedTranslation(TPdfDocument& ASource, TPdfStreamWriter& AWriter, const std::vector<int>& ASourcePages,
                               TDualLayout ALayout = TDualLayout::dlTranslationOnly);

}  // namespace pdft
