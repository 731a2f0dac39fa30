#pragma once
// Renderings of a part of a page in the page's own user space, optionally without the
// page's text, and the page rotation of a written page.
//
// The translated page is composed in the source page's user space (points, y upwards, not
// turned by /Rotate), so the pictures copied onto it are rendered in that space too: a
// region rendered here lies upright in user space whatever the page's rotation, and placed
// at the same user-space rectangle on the new page it covers exactly what it showed.
//
// Without text, every text drawing of the content (filled, stroked, clipping and
// invisible text, Type 3 glyphs included) is dropped while paths, images, shadings,
// clips, groups and masks are drawn as usual; or only the glyphs lying in given
// rectangles are dropped (the places a translation is written over). A picture copied under a translation then
// carries the background of its region (a grey box, a gradient) but not the source words
// that the translation replaces. Content clipped by text (text used as a clipping path)
// is dropped with it.
//
// One thread at a time per document, like every page member.

#include <functional>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

class TPdfPage;

struct TPdfRegionRenderOptions {
  bool NoText = false;  // leave out all text of the page content
  // Without NoText: leave out the glyphs lying in these rectangles (user space; a glyph
  // lies where the middle of its lower part is), keep all other text.
  std::vector<TPdfRect> DropTextIn;
  // Glyphs drawn at one of these origins (user space, within 0.02 points) are
  // kept even where they lie in a DropTextIn rectangle: text that belongs to something
  // copied as it is (a display formula) and only reaches into a rewritten block's place.
  std::vector<TPdfPoint> KeepTextAt;
};

// The rectangle ARect (user space of APage, any corner order) rendered at ADpi pixels per
// inch: bitmap pixel (0, 0) is the rectangle's upper-left corner (smallest x, largest y).
// Page content only (no annotations), onto white. Empty bitmap when the rectangle is empty,
// ADpi is not above 0 or the raster would exceed 2^28 pixels. Damaged content draws as far
// as it can be read. Throws EPdfException only when the page cannot be opened.
TBitmap RenderPageUserRegion(TPdfPage& APage, const TPdfRect& ARect, int ADpi, TPdfRegionRenderOptions AOptions = {});

struct TPdfRegionRequest {
  TPdfRect Rect;
  int Dpi = 300;
  TPdfRegionRenderOptions Options;
};

// Every request rendered as RenderPageUserRegion renders it, each bitmap handed to
// AUse(index of the request, bitmap) once, in no particular order. With AThreads above 1,
// up to that many threads (this one among them) draw regions at once from the page's
// recorded content, and AUse is called on them, several at a time: it must be safe for
// that and keep what it needs. A region a helper could not draw (no recorded content, a
// limit hit) is drawn on this thread afterwards. When this thread's interruption scope
// stops, the helpers stop too. Throws what RenderPageUserRegion and AUse throw, on this
// thread only.
void RenderPageUserRegions(TPdfPage& APage, const std::vector<TPdfRegionRequest>& ARequests, int AThreads,
                           const std::function<void(size_t, TBitmap&)>& AUse);

// Writes /Rotate (0, 90, 180 or 270 degrees for ARotation) into the page's dictionary
// and lets the page read its geometry again (TPdfPage::ApplyChanges). The content stays
// where it is in user space; only the way the page is shown turns. Throws EPdfException
// when the page cannot be opened or the document is not a PDF.
void SetPageRotation(TPdfPage& APage, TPdfPageRotation ARotation);

}  // namespace pdft
