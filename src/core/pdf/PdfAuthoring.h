#pragma once
// Writing new content into PDF pages on MuPDF, which has no mutable page-object model.
//
// Objects added to a page (text lines, JPEG images, paths) wait in a per-page list until
// GenerateContent writes them: the page's original content is wrapped in q/Q once, and the
// added objects are appended as operators to one content stream of this program's own
// (marked in its stream dictionary), clipped to the media box, with their fonts, images and
// transparency states added to the page's resources under names of their own. After that
// the objects are part of the page like any other and are read back through the page-object
// reader; reading or saving a page first writes what is still waiting.
//
// Fonts are embedded as Type0 / Identity-H with a ToUnicode map of the glyphs in use, so
// text extracts back as written. A line is written in runs by font: characters its font
// lacks go to an installed face that has them (embedded the same way), so nothing of a
// translation is lost to the choice of font. Text in scripts that need shaping (Arabic, Hebrew, the
// Indic scripts, Thai and their neighbours) is shaped with HarfBuzz; right-to-left runs are
// drawn from the right (numbers and Latin words inside them left to right) and written in
// logical order, so they read back in order. Vertical mark offsets are not applied. Other
// text is one glyph per character, as measured. When the document is saved (a before-save handler of the
// document), every embedded font file is replaced by a HarfBuzz subset of the glyphs the
// document uses, glyph ids kept.
//
// Between calls the writer keeps object numbers only, checked before use, and none across a
// save (which may renumber objects); its content stream is found again by a marker in its
// dictionary. It holds a reference to the document it wrote into, so a new document can
// never be mistaken for the old one; the reference goes with the next call on another
// document, with Reset and with the writer.
//
// Thread rule: the thread that owns the document. Failures of MuPDF are thrown as
// EPdfException.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/PdfFontSharing.h"  // fonts of pages composed apart, one per face
#include "core/pdf/PdfPageObject.h"

namespace pdft {

class TPdfDocument;
class TPdfPage;

class TPdfAuthoring {
public:
  // Registers the before-save handler with ADocument; the document must outlive the writer
  // or be saved only while the writer lives (the handler does nothing once it is gone).
  explicit TPdfAuthoring(TPdfDocument& ADocument);
  ~TPdfAuthoring();
  TPdfAuthoring(const TPdfAuthoring&) = delete;
  TPdfAuthoring& operator=(const TPdfAuthoring&) = delete;

  // One line of text: glyphs of AFont, size ASize, text matrix AMatrix (the baseline origin
  // at (e, f)), a render mode and colours. Characters the font lacks are written in their
  // fallback face (AFont->FallbackFont, embedded like AFont), so the line is as wide as
  // AFont->TextWidth measures it; a character no installed face has leaves a gap of one
  // size (counted by MissingCharacterCount). Throws EPdfException when AFont cannot be
  // embedded.
  void AddText(TPdfPage& APage, const TPdfFontHandle& AFont, std::string_view AUtf8, float ASize,
               const TPdfMatrix& AMatrix, int ARenderMode, const TPdfColor& AFill, const TPdfColor& AStroke);
  // A JPEG stretched over the unit square transformed by (w, 0, 0, h, x, y); the bytes are
  // embedded as they are (DCT). False, with the page unchanged, when they are not a JPEG.
  bool AddJpegImage(TPdfPage& APage, const std::vector<uint8_t>& AJpeg, double AX, double AY, double AWidth,
                    double AHeight);
  // A black-and-white picture over the same square: AInk holds one byte per pixel, row
  // by row from the top (AWidthPx x AHeightPx), non-zero for black. Embedded as a one-bit
  // grey image compressed as CCITT group 4, as scanned text is: a picture of text costs a
  // tenth of its JPEG. False, with the page unchanged, for an empty or mis-sized picture.
  bool AddBilevelImage(TPdfPage& APage, const std::vector<uint8_t>& AInk, int AWidthPx, int AHeightPx, double AX,
                       double AY, double AWidth, double AHeight);
  // The bytes of an image file (JPEG, PNG, BMP, TIFF, GIF and the other formats the library
  // reads) over the same square: a JPEG is embedded as it is (DCT), any other image with
  // its decoded pixels, losslessly compressed (Flate), its alpha as a soft mask. False,
  // with the page unchanged, when the bytes are not an image the library can read.
  bool AddImage(TPdfPage& APage, const std::vector<uint8_t>& ABytes, double AX, double AY, double AWidth,
                double AHeight);
  // The source's own image XObject of AImage (an image object read from a page of
  // ASource: same stream and filters, colour space, decode array, masks), copied into this
  // document once however often it is placed, and drawn over the unit square transformed
  // by AMatrix; a stencil mask is painted in AImage's fill colour. False, with the page
  // unchanged, when AImage carries no image. An inline image (no XObject of ASource) is
  // written from its own data, as MuPDF holds it.
  bool AddSourceImage(TPdfPage& APage, const TPdfDocument& ASource, const TPdfPageObject& AImage,
                      const TPdfMatrix& AMatrix);
  // A path with its segments, paint and matrix.
  void AddPath(TPdfPage& APage, const TPdfPageObject& APath);
  // Writes what is waiting for the page; true when anything was written.
  bool GenerateContent(TPdfPage& APage);
  bool HasPending(TPdfPage& APage) const;
  // Writes every page's waiting objects and subsets the fonts (the before-save step).
  void PrepareForSave();
  // Forgets fonts and waiting objects (after the document was closed or replaced).
  void Reset();
  // With tags, every Type0 font written names its face (a font file and face index of
  // this process, never a path), so pages composed in documents of their own and gathered
  // into one document can share one font per face there (PdfFontSharing.h). Off until set.
  void SetFaceTags(bool AValue);
  // Off: at save the face-tagged fonts keep their whole font file instead of a subset.
  // For a page whose fonts a writer replaces by the merged fonts of its faces
  // (TFaceFontSet) before writing it out: the page's own font files are never written, so
  // subsetting them is wasted. A page saved anyway is complete, only larger. On until set.
  void SetSubsetTaggedFonts(bool AValue);
  // Characters written as gaps so far because no installed face has a glyph for them
  // (since the writer was made or last forgot its document).
  int MissingCharacterCount() const;

  struct TState;

private:
  static void PrepareState(TState& AState);
  std::shared_ptr<TState> FState;
};

}  // namespace pdft
