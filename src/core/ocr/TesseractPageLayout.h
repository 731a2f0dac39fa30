#pragma once
// TTesseractPageLayout: the tree of one recognised page (blocks, paragraphs, text lines,
// words, symbols), each node with its bounding box in pixels of the recognised image and
// the attributes the OCR library reports, plus one flat list per level in reading order
// that refers to the same nodes. Built by AnalyseLayout from the engine's last
// recognition (TTesseractOCR5 runs it at the end of a recognition with layout analysis).
//
// Ownership: the blocks own their paragraphs, which own their lines, and so on; the flat
// lists only refer to nodes, which are valid until the next AnalyseLayout or Clear.
//
// Thread rule: the thread that recognised (or, after the end event, the engine's owner).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdft {

struct TOcrRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TOcrRect&) const = default;
};

struct TBaseLine {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

enum TessPageIteratorLevel : int { RIL_BLOCK = 0, RIL_PARA = 1, RIL_TEXTLINE = 2, RIL_WORD = 3, RIL_SYMBOL = 4 };
enum TessPolyBlockType : int {
  PT_UNKNOWN = 0, PT_FLOWING_TEXT, PT_HEADING_TEXT, PT_PULLOUT_TEXT, PT_EQUATION, PT_INLINE_EQUATION,
  PT_TABLE, PT_VERTICAL_TEXT, PT_CAPTION_TEXT, PT_FLOWING_IMAGE, PT_HEADING_IMAGE, PT_PULLOUT_IMAGE,
  PT_HORZ_LINE, PT_VERT_LINE, PT_NOISE
};
enum TessParagraphJustification : int {
  JUSTIFICATION_UNKNOWN = 0, JUSTIFICATION_LEFT = 1, JUSTIFICATION_CENTER = 2, JUSTIFICATION_RIGHT = 3
};
enum TessOrientation : int {
  ORIENTATION_PAGE_UP = 0, ORIENTATION_PAGE_RIGHT = 1, ORIENTATION_PAGE_DOWN = 2, ORIENTATION_PAGE_LEFT = 3
};
enum TessWritingDirection : int {
  WRITING_DIRECTION_LEFT_TO_RIGHT = 0, WRITING_DIRECTION_RIGHT_TO_LEFT = 1, WRITING_DIRECTION_TOP_TO_BOTTOM = 2
};
enum TessTextlineOrder : int {
  TEXTLINE_ORDER_LEFT_TO_RIGHT = 0, TEXTLINE_ORDER_RIGHT_TO_LEFT = 1, TEXTLINE_ORDER_TOP_TO_BOTTOM = 2
};

class TTesseractBlock;
class TTesseractParagraph;
class TTesseractTextLine;
class TTesseractWord;

class TTesseractSymbol {
public:
  TTesseractSymbol(TTesseractWord* AOwner, const TOcrRect& ABoundingRect, std::string ACharacter, float AConfidence,
                   bool AIsSuperscript, bool AIsSubscript, bool AIsDropcap)
      : FOwner(AOwner), FBoundingRect(ABoundingRect), FCharacter(std::move(ACharacter)), FConfidence(AConfidence),
        FIsSuperscript(AIsSuperscript), FIsSubscript(AIsSubscript), FIsDropcap(AIsDropcap) {}
  TTesseractWord* Owner() const { return FOwner; }
  const TOcrRect& BoundingRect() const { return FBoundingRect; }
  const std::string& Character() const { return FCharacter; }
  float Confidence() const { return FConfidence; }
  bool IsSuperscript() const { return FIsSuperscript; }
  bool IsSubscript() const { return FIsSubscript; }
  bool IsDropcap() const { return FIsDropcap; }

private:
  TTesseractWord* FOwner;
  TOcrRect FBoundingRect;
  std::string FCharacter;
  float FConfidence;
  bool FIsSuperscript, FIsSubscript, FIsDropcap;
};

struct TOcrFontAttributes {
  bool IsBold = false, IsItalic = false, IsUnderlined = false, IsMonospace = false, IsSerif = false,
       IsSmallCaps = false;
  int32_t PointSize = 0;
  int32_t FontId = 0;
};

class TTesseractWord {
public:
  TTesseractWord(TTesseractTextLine* AOwner, const TOcrRect& ABoundingRect, std::string AText, float AConfidence,
                 std::string ALanguage, const TOcrFontAttributes& AFont, std::string AFontName, bool AInDictionary,
                 bool AIsNumeric)
      : FOwner(AOwner), FBoundingRect(ABoundingRect), FText(std::move(AText)), FConfidence(AConfidence),
        FLanguage(std::move(ALanguage)), FFont(AFont), FFontName(std::move(AFontName)),
        FInDictionary(AInDictionary), FIsNumeric(AIsNumeric) {}
  TTesseractTextLine* Owner() const { return FOwner; }
  const TOcrRect& BoundingRect() const { return FBoundingRect; }
  const std::string& Text() const { return FText; }
  float Confidence() const { return FConfidence; }
  const std::string& Language() const { return FLanguage; }
  bool IsBold() const { return FFont.IsBold; }
  bool IsItalic() const { return FFont.IsItalic; }
  bool IsUnderlined() const { return FFont.IsUnderlined; }
  bool IsMonospace() const { return FFont.IsMonospace; }
  bool IsSerif() const { return FFont.IsSerif; }
  bool IsSmallCaps() const { return FFont.IsSmallCaps; }
  int32_t PointSize() const { return FFont.PointSize; }
  int32_t FontId() const { return FFont.FontId; }
  const std::string& FontName() const { return FFontName; }
  bool InDictionary() const { return FInDictionary; }
  bool IsNumeric() const { return FIsNumeric; }
  const std::vector<std::unique_ptr<TTesseractSymbol>>& Symbols() const { return FSymbols; }
  TTesseractSymbol* AddSymbol(std::unique_ptr<TTesseractSymbol> A) { return FSymbols.emplace_back(std::move(A)).get(); }

private:
  TTesseractTextLine* FOwner;
  TOcrRect FBoundingRect;
  std::string FText;
  float FConfidence;
  std::string FLanguage;
  TOcrFontAttributes FFont;
  std::string FFontName;
  bool FInDictionary, FIsNumeric;
  std::vector<std::unique_ptr<TTesseractSymbol>> FSymbols;
};

class TTesseractTextLine {
public:
  TTesseractTextLine(TTesseractParagraph* AOwner, const TOcrRect& ABoundingRect, const TBaseLine& ABaseLine)
      : FOwner(AOwner), FBoundingRect(ABoundingRect), FBaseLine(ABaseLine) {}
  TTesseractParagraph* Owner() const { return FOwner; }
  const TOcrRect& BoundingRect() const { return FBoundingRect; }
  const TBaseLine& BaseLine() const { return FBaseLine; }
  const std::vector<std::unique_ptr<TTesseractWord>>& Words() const { return FWords; }
  TTesseractWord* AddWord(std::unique_ptr<TTesseractWord> A) { return FWords.emplace_back(std::move(A)).get(); }

private:
  TTesseractParagraph* FOwner;
  TOcrRect FBoundingRect;
  TBaseLine FBaseLine;
  std::vector<std::unique_ptr<TTesseractWord>> FWords;
};

class TTesseractParagraph {
public:
  TTesseractParagraph(TTesseractBlock* AOwner, const TOcrRect& ABoundingRect, TessParagraphJustification AJustification,
                      bool AIsListItem, bool AIsCrown, int32_t AFirstLineIndent)
      : FOwner(AOwner), FBoundingRect(ABoundingRect), FJustification(AJustification), FIsListItem(AIsListItem),
        FIsCrown(AIsCrown), FFirstLineIndent(AFirstLineIndent) {}
  TTesseractBlock* Owner() const { return FOwner; }
  const TOcrRect& BoundingRect() const { return FBoundingRect; }
  TessParagraphJustification Justification() const { return FJustification; }
  bool IsListItem() const { return FIsListItem; }
  bool IsCrown() const { return FIsCrown; }
  int32_t FirstLineIndent() const { return FFirstLineIndent; }
  const std::vector<std::unique_ptr<TTesseractTextLine>>& TextLines() const { return FTextLines; }
  TTesseractTextLine* AddTextLine(std::unique_ptr<TTesseractTextLine> A) {
    return FTextLines.emplace_back(std::move(A)).get();
  }

private:
  TTesseractBlock* FOwner;
  TOcrRect FBoundingRect;
  TessParagraphJustification FJustification;
  bool FIsListItem, FIsCrown;
  int32_t FFirstLineIndent;
  std::vector<std::unique_ptr<TTesseractTextLine>> FTextLines;
};

class TTesseractBlock {
public:
  TTesseractBlock(const TOcrRect& ABoundingRect, TessPolyBlockType ABlockType, const TBaseLine& ABaseLine)
      : FBoundingRect(ABoundingRect), FBlockType(ABlockType), FBaseLine(ABaseLine) {}
  const TOcrRect& BoundingRect() const { return FBoundingRect; }
  TessPolyBlockType BlockType() const { return FBlockType; }
  const TBaseLine& BaseLine() const { return FBaseLine; }
  const std::vector<std::unique_ptr<TTesseractParagraph>>& Paragraphs() const { return FParagraphs; }
  TTesseractParagraph* AddParagraph(std::unique_ptr<TTesseractParagraph> A) {
    return FParagraphs.emplace_back(std::move(A)).get();
  }

private:
  TOcrRect FBoundingRect;
  TessPolyBlockType FBlockType;
  TBaseLine FBaseLine;
  std::vector<std::unique_ptr<TTesseractParagraph>> FParagraphs;
};

class TTesseractPageLayout {
public:
  // ABaseAPI: the engine's recognition handle (not owned; may be null: AnalyseLayout then
  // finds no iterator).
  explicit TTesseractPageLayout(void* ABaseAPI) : FTessBaseAPI(ABaseAPI) {}
  ~TTesseractPageLayout() = default;
  TTesseractPageLayout(const TTesseractPageLayout&) = delete;
  TTesseractPageLayout& operator=(const TTesseractPageLayout&) = delete;

  // Added to every box and baseline the library reports (the recognised image was cut
  // out of a larger one at this position).
  void SetOffset(int32_t AX, int32_t AY) {
    FOffsetX = AX;
    FOffsetY = AY;
  }
  // Deskew angle, mean confidence and DataReady back to zero/false; all lists emptied
  // (which destroys the tree). Orientation, writing direction and line order stay.
  void Clear();
  // Rebuilds everything from the handle's last recognition; true when the library offered
  // a page iterator. DataReady is set in every case.
  bool AnalyseLayout();

  TessOrientation Orientation() const { return FOrientation; }
  TessWritingDirection WritingDirection() const { return FWritingDirection; }
  TessTextlineOrder TextlineOrder() const { return FTextlineOrder; }
  float DeskewAngle() const { return FDeskewAngle; }
  int32_t MeanWordConfidence() const { return FMeanWordConfidence; }
  bool DataReady() const { return FDataReady; }

  const std::vector<std::unique_ptr<TTesseractBlock>>& Blocks() const { return FBlocks; }
  const std::vector<TTesseractParagraph*>& Paragraphs() const { return FParagraphs; }
  const std::vector<TTesseractTextLine*>& TextLines() const { return FTextLines; }
  const std::vector<TTesseractWord*>& Words() const { return FWords; }
  const std::vector<TTesseractSymbol*>& Symbols() const { return FSymbols; }

private:
  void Walk(int ALevel, void* AIterator, void* AParent);
  TOcrRect Moved(TOcrRect A) const;
  TBaseLine Moved(TBaseLine A) const;

  void* FTessBaseAPI;
  int32_t FOffsetX = 0;
  int32_t FOffsetY = 0;
  TessOrientation FOrientation = ORIENTATION_PAGE_UP;
  TessWritingDirection FWritingDirection = WRITING_DIRECTION_LEFT_TO_RIGHT;
  TessTextlineOrder FTextlineOrder = TEXTLINE_ORDER_LEFT_TO_RIGHT;
  float FDeskewAngle = 0;
  int32_t FMeanWordConfidence = 0;
  bool FDataReady = false;
  std::vector<std::unique_ptr<TTesseractBlock>> FBlocks;
  std::vector<TTesseractParagraph*> FParagraphs;
  std::vector<TTesseractTextLine*> FTextLines;
  std::vector<TTesseractWord*> FWords;
  std::vector<TTesseractSymbol*> FSymbols;
};

}  // namespace pdft
