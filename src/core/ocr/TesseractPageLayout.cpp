/*
 * Copies the OCR library's iterator results into a tree of heap nodes, so the tree stays readable
 * once the iterators are gone. AnalyseLayout empties the old tree, reads the page-wide values and
 * starts Walk at block level; Walk then calls itself once per level down to symbols, linking each
 * new node to its parent and to a flat list. Boxes and baselines are shifted by the offset as
 * nodes are built, so SetOffset has to come before AnalyseLayout to have an effect.
 */
#include "core/ocr/TesseractPageLayout.h"

#include "core/ocr/TesseractApi.h"

namespace pdft {

namespace {

using ocrapi::Tess;

// The library's text, copied and released.
std::string TakeText(char* AText) {
  if (!AText) return {};
  std::string s(AText);
  // The library allocated this buffer and hands it over to the caller, so it goes back through the
  // library's own release function, not free or delete.
  Tess().TessDeleteText(AText);
  return s;
}

// For strings the library keeps ownership of, such as the font name: copied but not released,
// unlike TakeText.
std::string CopyText(const char* AText) { return AText ? std::string(AText) : std::string(); }

// A plain cast is enough because RIL_BLOCK to RIL_SYMBOL have the same numbers, 0 to 4, here and
// in the library.
tesseract::PageIteratorLevel Level(int A) { return static_cast<tesseract::PageIteratorLevel>(A); }

TOcrRect Box(const TessPageIterator* APi, int ALevel) {
  int l = 0, t = 0, r = 0, b = 0;
  // An element without a box yields the all-zero rectangle, which Moved recognises.
  if (!Tess().TessPageIteratorBoundingBox(APi, Level(ALevel), &l, &t, &r, &b)) return {};
  return {l, t, r, b};
}

TBaseLine Base(const TessPageIterator* APi, int ALevel) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!Tess().TessPageIteratorBaseline(APi, Level(ALevel), &x1, &y1, &x2, &y2)) return {};
  return {x1, y1, x2, y2};
}

// Deletes an iterator copy when its level's loop ends, also on an exception.
struct TIteratorCopy {
  TessResultIterator* It;
  ~TIteratorCopy() {
    if (It) Tess().TessResultIteratorDelete(It);
  }
};

}  // namespace

// An all-zero rectangle means that no box was reported and stays zero, so the offset cannot turn
// it into a plausible position. With offset (100, 50), {10, 20, 60, 40} becomes {110, 70, 160,
// 90}.
TOcrRect TTesseractPageLayout::Moved(TOcrRect A) const {
  if (A == TOcrRect{}) return A;
  return {A.Left + FOffsetX, A.Top + FOffsetY, A.Right + FOffsetX, A.Bottom + FOffsetY};
}

TBaseLine TTesseractPageLayout::Moved(TBaseLine A) const {
  if (A.X1 == 0 && A.Y1 == 0 && A.X2 == 0 && A.Y2 == 0) return A;
  return {A.X1 + FOffsetX, A.Y1 + FOffsetY, A.X2 + FOffsetX, A.Y2 + FOffsetY};
}

void TTesseractPageLayout::Clear() {
  FDeskewAngle = 0;
  FMeanWordConfidence = 0;
  FDataReady = false;
  // The flat lists are emptied before the blocks, so they do not hold pointers to nodes that are
  // already destroyed.
  FParagraphs.clear();
  FTextLines.clear();
  FWords.clear();
  FSymbols.clear();
  FBlocks.clear();
}

bool TTesseractPageLayout::AnalyseLayout() {
  Clear();
  if (!FTessBaseAPI || !Tess().TessBaseAPIGetIterator) {
    // DataReady says that an analysis has ended, not that it found something; the return value
    // tells that.
    FDataReady = true;
    return false;
  }
  auto* api = static_cast<TessBaseAPI*>(FTessBaseAPI);
  TIteratorCopy result{Tess().TessBaseAPIGetIterator(api)};
  bool ok = false;
  try {
    TessPageIterator* page = result.It ? Tess().TessResultIteratorGetPageIterator(result.It) : nullptr;
    if (page) {
      // The unqualified enum names are this namespace's own, those with a leading :: are the
      // library's; values pass between them by number.
      TessOrientation orientation{};
      TessWritingDirection direction{};
      TessTextlineOrder order{};
      float deskew = 0;
      ::TessOrientation o{};
      ::TessWritingDirection w{};
      ::TessTextlineOrder to{};
      Tess().TessPageIteratorOrientation(page, &o, &w, &to, &deskew);
      orientation = static_cast<TessOrientation>(o);
      direction = static_cast<TessWritingDirection>(w);
      order = static_cast<TessTextlineOrder>(to);
      FOrientation = orientation;
      FWritingDirection = direction;
      FTextlineOrder = order;
      FDeskewAngle = deskew;
      FMeanWordConfidence = Tess().TessBaseAPIMeanTextConf(api);
      Tess().TessPageIteratorBegin(page);
      Walk(RIL_BLOCK, result.It, nullptr);
      ok = true;
    }
  } catch (...) {
    // A walk that throws also counts as ended; nodes built up to then stay until the next Clear.
    FDataReady = true;
    throw;
  }
  FDataReady = true;
  return ok;
}

// One level of the walk on a copy of the iterator of the level above; the node of each
// element that begins here is made and its lower level walked. A copy of a result
// iterator is a page iterator too, so the two always stand on the same element.
void TTesseractPageLayout::Walk(int ALevel, void* AIterator, void* AParent) {
  const auto& T = Tess();
  // The walk advances its own copy, because the caller's iterator must still stand on the parent
  // element when this level returns.
  TIteratorCopy copy{T.TessResultIteratorCopy(static_cast<TessResultIterator*>(AIterator))};
  if (!copy.It) return;
  TessResultIterator* ri = copy.It;
  TessPageIterator* pi = T.TessResultIteratorGetPageIterator(ri);
  const auto level = Level(ALevel);
  for (;;) {
    if (T.TessPageIteratorIsAtBeginningOf(pi, level)) {
      void* node = nullptr;
      const TOcrRect box = Moved(Box(pi, ALevel));
      switch (ALevel) {
        case RIL_BLOCK: {
          auto b = std::make_unique<TTesseractBlock>(box, static_cast<TessPolyBlockType>(T.TessPageIteratorBlockType(pi)),
                                                     Moved(Base(pi, RIL_BLOCK)));
          // The raw pointer stays valid while the vector grows, since only the unique_ptr moves
          // and not the node.
          node = FBlocks.emplace_back(std::move(b)).get();
          break;
        }
        case RIL_PARA: {
          ::TessParagraphJustification just{};
          BOOL isList = 0, isCrown = 0;
          int indent = 0;
          T.TessPageIteratorParagraphInfo(pi, &just, &isList, &isCrown, &indent);
          // AParent is the node made one level up, so its real type follows from ALevel; a call
          // with any other pairing would make this cast invalid.
          auto* owner = static_cast<TTesseractBlock*>(AParent);
          auto* p = owner->AddParagraph(std::make_unique<TTesseractParagraph>(
              owner, box, static_cast<TessParagraphJustification>(just), isList != 0, isCrown != 0, indent));
          FParagraphs.push_back(p);
          node = p;
          break;
        }
        case RIL_TEXTLINE: {
          auto* owner = static_cast<TTesseractParagraph*>(AParent);
          auto* l = owner->AddTextLine(std::make_unique<TTesseractTextLine>(owner, box, Moved(Base(pi, RIL_TEXTLINE))));
          FTextLines.push_back(l);
          node = l;
          break;
        }
        case RIL_WORD: {
          auto* owner = static_cast<TTesseractTextLine*>(AParent);
          const float conf = T.TessResultIteratorConfidence(ri, level);
          const std::string lang = CopyText(T.TessResultIteratorWordRecognitionLanguage(ri));
          BOOL bold = 0, italic = 0, underlined = 0, mono = 0, serif = 0, smallcaps = 0;
          int pointSize = 0, fontId = 0;
          const std::string fontName = CopyText(T.TessResultIteratorWordFontAttributes(
              ri, &bold, &italic, &underlined, &mono, &serif, &smallcaps, &pointSize, &fontId));
          TOcrFontAttributes font{bold != 0, italic != 0, underlined != 0, mono != 0, serif != 0, smallcaps != 0,
                                  pointSize, fontId};
          const bool dict = T.TessResultIteratorWordIsFromDictionary(ri) != 0;
          const bool numeric = T.TessResultIteratorWordIsNumeric(ri) != 0;
          // The recognised text is handed over by the library, so it goes through TakeText, while
          // language and font name above are only copied.
          std::string text = TakeText(T.TessResultIteratorGetUTF8Text(ri, level));
          auto* w = owner->AddWord(std::make_unique<TTesseractWord>(owner, box, std::move(text), conf, lang, font,
                                                                    fontName, dict, numeric));
          FWords.push_back(w);
          node = w;
          break;
        }
        // Symbol level, the last one: node stays null, so there is no further descent.
        default: {
          auto* owner = static_cast<TTesseractWord*>(AParent);
          const float conf = T.TessResultIteratorConfidence(ri, level);
          const bool sup = T.TessResultIteratorSymbolIsSuperscript(ri) != 0;
          const bool sub = T.TessResultIteratorSymbolIsSubscript(ri) != 0;
          const bool drop = T.TessResultIteratorSymbolIsDropcap(ri) != 0;
          std::string ch = TakeText(T.TessResultIteratorGetUTF8Text(ri, level));
          FSymbols.push_back(
              owner->AddSymbol(std::make_unique<TTesseractSymbol>(owner, box, std::move(ch), conf, sup, sub, drop)));
          break;
        }
      }
      // Descends before advancing, so the flat lists fill in reading order.
      if (node && ALevel < RIL_SYMBOL) Walk(ALevel + 1, ri, node);
    }
    // Stops at the parent's last element: in a line of three words the third pass ends here,
    // before Next could step into the following line. Blocks have no parent level, so their loop
    // ends when Next fails.
    if (ALevel > RIL_BLOCK && T.TessPageIteratorIsAtFinalElement(pi, Level(ALevel - 1), level)) break;
    if (!T.TessResultIteratorNext(ri, level)) break;
    // An element of the enclosing level without elements of this one (a picture block
    // has no paragraphs) must not hand its successor's elements to this node.
    if (ALevel > RIL_BLOCK && T.TessPageIteratorIsAtBeginningOf(pi, Level(ALevel - 1))) break;
  }
}

}  // namespace pdft
