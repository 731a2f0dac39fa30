#pragma once
// One font object per face for pages composed apart: every page composed with face tags
// (TPdfAuthoring::SetFaceTags) carries Type0 fonts of its own, each naming its face and
// covering the glyphs of that page. Gathered into one document, or written one by one into
// one file, the pages of a face can all draw with one Type0 font covering every page's
// glyphs, with one subset of the face's file (glyph ids kept, so every page's codes stay
// valid) and one ToUnicode map.
//
// The steps, usable by any writer of such pages:
//   ReadFaceUse     what one page's font uses of its face (codes, their texts);
//   TFaceFontSet    gathers the uses in page order and tells at once which merged font each
//                   one goes into, then writes each merged font once into a document.
// ShareFontFaces does all of it for a document holding the pages.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pdf_obj;
struct pdf_document;

namespace pdft {

class TPdfDocument;

// What one face-tagged Type0 font of a page uses of its face.
struct TFaceUse {
  std::string Tag;       // the face, as written in the font (a tag of this process)
  std::string BaseName;  // the font's BaseFont
  std::map<int, std::u32string> Codes;  // every code the font has a width for -> its text
};

// The use of AType0 (a Type0 font dictionary as the page writer makes it); nullopt when it
// carries no face tag of this process or cannot be read. Thread: the thread that owns
// AType0's document. Does not throw.
std::optional<TFaceUse> ReadFaceUse(pdf_obj* AType0);
// The uses of the face-tagged fonts of page APageIndex of ADocument, in the order of its
// font resources. Does not throw.
std::vector<TFaceUse> ReadFaceUses(TPdfDocument& ADocument, int APageIndex);

// The merged fonts of a run. A glyph has one entry in a ToUnicode map, and characters a face
// draws alike (a soft hyphen and a dash) may give it different texts on different pages:
// uses that disagree on a code's text go into different merged fonts of the face, so every
// page reads back as it was written. Not thread-safe; fonts are loaded on the calling thread.
class TFaceFontSet {
public:
  TFaceFontSet();
  ~TFaceFontSet();
  TFaceFontSet(const TFaceFontSet&) = delete;
  TFaceFontSet& operator=(const TFaceFontSet&) = delete;

  // The key of the merged font AUse goes into, fixed from here on; -1 when its face's file
  // cannot be read (the page then keeps its own font). Does not throw.
  int Add(const TFaceUse& AUse);
  // Writes every merged font that AMinimumUses or more uses went into into ADoc: Type0,
  // CIDFont, descriptor, one subset of the face's file of the glyphs of all its uses (the
  // whole file when the subset fails) and one ToUnicode map. Gives key -> object number of
  // its Type0 dictionary in ADoc; a font that could not be written is left out. Thread:
  // the thread that owns ADoc. Throws EPdfException only when ADoc is null.
  std::map<int, int> Write(pdf_document* ADoc, int AMinimumUses = 1);

private:
  struct TData;
  std::unique_ptr<TData> FData;
};

// The whole of it for ADocument: the face-tagged fonts of each face are replaced in every
// page's resources by the merged font their use goes into, where two or more fonts go into
// it. The fonts replaced stay in the document unreferenced, so a page loaded before keeps
// working. A face whose file can no longer be read keeps the pages' own fonts. Throws
// EPdfException only for a document that is not open.
void ShareFontFaces(TPdfDocument& ADocument);

}  // namespace pdft
