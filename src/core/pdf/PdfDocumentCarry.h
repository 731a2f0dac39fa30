#pragma once
// What a translated document keeps of its source besides the pages' content: the outline,
// the link annotations, the information dictionary and the page labels. The pages of the
// translated document are described by where each one (or each half of one) comes from;
// links and outline entries leading to a source page lead to the output page chosen for it,
// and those leading to a page not in the output are left out.
//
// Thread rule: the thread that owns both documents. Failures of MuPDF are thrown as
// EPdfException; a damaged outline or annotation of the source is skipped.

#include <string>
#include <vector>

namespace pdft {

class TPdfDocument;

// One source page shown on an output page: source user space moved by (OffsetX, OffsetY)
// is the output page's user space (the crop box shift of a translated page, plus the left
// half's width for the right half of a side-by-side page). A page shown turned (a half of
// a side-by-side page showing a page with /Rotate) is turned first: the source point
// (x, y) lands at (A x + C y + OffsetX, B x + D y + OffsetY).
struct TPagePlacement {
  int SourcePage = -1;  // 0-based
  int TargetPage = -1;  // 0-based
  double OffsetX = 0;
  double OffsetY = 0;
  // Links and outline entries to SourcePage lead here (the translation, when a page is
  // shown both as source and as translation).
  bool Destination = true;
  double A = 1, B = 0, C = 0, D = 1;
};

struct TCarryResult {
  int OutlineEntries = 0;
  int Links = 0;
  bool PageLabels = false;
};

// The placements of a translation-only document: output page i translates source page
// ASourcePages[i] (0-based), shifted by the source page's crop box origin.
std::vector<TPagePlacement> TranslatedPagePlacements(TPdfDocument& ASource, const std::vector<int>& ASourcePages);

// Copies outline, links, information dictionary (Title, Author, Subject, Keywords and
// CreationDate as in the source; Creator and Producer this program; ModDate now) and page
// labels (when the source has any) from ASource into ATarget. Replaces an outline, labels
// and information ATarget had; adds links to the pages' annotations.
TCarryResult CarryDocumentStructure(TPdfDocument& ASource, TPdfDocument& ATarget,
                                    const std::vector<TPagePlacement>& APlacements);

// The label of a source page (its /PageLabels entry: prefix, style and start); empty when
// the document has none. Does not throw.
std::string PageLabel(TPdfDocument& ADocument, int APageIndex);

}  // namespace pdft
