#pragma once
// TPageCreator: turns one page of the source document into one new page of the translated
// document. It finds the page's text blocks (with the layout model, or with the rule
// analyzer over the page's text objects), has them translated by a TTranslator, appends a page
// of the source page's size to the target document, copies onto it what is not text (line
// paths, images, shadings, and as 300-DPI JPEG pictures formulas, text-poor figures and
// untranslated tables), and writes every translation into its block's rectangle at the
// largest size that fits (never above the source text's size, or the fixed size), measured
// with the very font the text is written in (a block whose source text is mostly bold or
// italic is written and measured in that face of the page font's family, FontFaces.h): no
// line leaves its block or the page, and the
// blocks' rectangles are made disjoint first, so lines of different blocks do not overlap.
// No picture keeps the source's glyphs where a block is written (shadings, forms and
// figure labels would otherwise show the source text under the translation); text running
// up or down the page is kept as a picture rather than written level; the new page gets
// the source page's rotation, so it shows the same way.
//
// Source and target are page frames (the headless page views): the source frame's
// current page is the page translated, and its device pixels are the space of the blocks;
// the target frame's document receives the page and must have the page font loaded
// (LoadFont) before Execute.
//
// Thread rule: one composer serves one page on the thread that owns both frames; it is
// created, configured, executed once, read and destroyed. Settings come in as values.
// Only the page's engine requests leave that thread (TBlockRequests, on a request thread,
// touching neither frame); Execute returns, also by an exception, only after they ended.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/ocr/OcrSetup.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfTypes.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/PageTextModel.h"
#include "core/pipeline/TextDecorations.h"
#include "core/pipeline/TranslationReport.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

class TTranslator;
class TBlockRequests;

class TOnnxModel;

// Line breaking of written translations keeps closing punctuation (".", ",", ")", "。" ...)
// with the text it closes: a line that would begin with such marks hands them to the line
// before when they fit there; otherwise the last piece of the line before (an ASCII word, or
// one character of other scripts) comes down with them, and a line grown past AWidth passes
// its last pieces on to the next line. ALines are the wrapper's lines with their blanks, so
// their concatenation, which this keeps unchanged, is the wrapped text. A mark after a blank
// or after an empty line stays. Does not throw except std::bad_alloc.
void KeepClosingMarksOffLineStarts(std::vector<std::string>& ALines,
                                   const std::function<double(const std::string&)>& AMeasure, double AWidth);

// Whether the current page of AFrame is a scan to recognise before it is translated: no
// characters and a picture covering at least 5 % of it, or (with AAutoOCR) fewer than 20
// characters on a page at least half covered by pictures.
bool LooksScanned(TPdfPageFrame& AFrame, bool AAutoOCR);

// The layout detector as the composer calls it: a page bitmap in, regions in bitmap
// pixels out. Lets a caller (or a test) stand in for the model.
using TLayoutDetectFunc = std::function<TYOLOResponse(const TBitmap& AImage, int AImgSize, double AConfidence)>;

class TPageCreator {
public:
  // Both frames are not owned and must outlive the composer. Does not throw.
  TPageCreator(TPdfPageFrame& APdfView, TPdfPageFrame& ATargetPdfView);
  ~TPageCreator();
  TPageCreator(const TPageCreator&) = delete;
  TPageCreator& operator=(const TPageCreator&) = delete;

  // The whole job. True when a page was appended (also a page without characters, copied
  // without text); false with Message set otherwise, and then no page is appended. Does
  // not throw for translation failures (their message goes to Message); errors of the PDF
  // layer while composing (EPdfException) propagate.
  bool Execute();

  // --- Configuration -----------------------------------------------------------------
  // The font file translated text is written in (the target's loaded font is used to
  // measure; this name is kept for the caller's information).
  const std::string& FontName() const { return FFontName; }
  void SetFontName(const std::string& AValue) { FFontName = AValue; }
  // Fixed size of translated text; 0 = choose per block.
  int PDFFontSize() const { return FFontSIze; }
  void SetPDFFontSize(int AValue) { FFontSIze = AValue; }
  const TLanguagePair& LanguagePair() const { return FLanguagePair; }
  void SetLanguagePair(const TLanguagePair& AValue) { FLanguagePair = AValue; }
  // Width factor of the target language used when wrapping.
  double LanguageScale() const { return FLanguageScale; }
  void SetLanguageScale(double AValue) { FLanguageScale = AValue; }
  // The source page, counted from 1.
  int PageNumber() const { return FPageNumber; }
  void SetPageNumber(int AValue) { FPageNumber = AValue; }
  // Crop-box shift: the negated left and bottom edges of the source page's crop box.
  double ShiftX() const { return FShiftX; }
  void SetShiftX(double AValue) { FShiftX = AValue; }
  double ShiftY() const { return FShiftY; }
  void SetShiftY(double AValue) { FShiftY = AValue; }
  TTranslationEngine TranslationEngine() const { return FEngine; }
  void SetTranslationEngine(TTranslationEngine AValue) { FEngine = AValue; }
  // Server, key, model and DeepL flag of the engine (the profile read from the settings)
  // and where the hosted services are reached. The engine field of AValue is ignored:
  // TranslationEngine decides.
  const TEngineInfo& EngineInfo() const { return FEngineInfo; }
  void SetEngineInfo(const TEngineInfo& AValue) { FEngineInfo = AValue; }
  const TEngineEndpoints& Endpoints() const { return FEndpoints; }
  void SetEndpoints(const TEngineEndpoints& AValue) { FEndpoints = AValue; }
  // Block options: translate the text of figures; translate tables cell by cell instead
  // of copying them as pictures; do not copy form objects as pictures.
  bool Figure() const { return FFigure; }
  void SetFigure(bool AValue) { FFigure = AValue; }
  bool Table() const { return FTable; }
  void SetTable(bool AValue) { FTable = AValue; }
  bool NoFormImage() const { return FNoFormImage; }
  void SetNoFormImage(bool AValue) { FNoFormImage = AValue; }
  // The layout model (not owned; may be null) and, instead of it, any detector function.
  const TOnnxModel* YOLOMode() const { return FYoloModel; }
  void SetYOLOMode(const TOnnxModel* AValue) { FYoloModel = AValue; }
  void SetLayoutDetector(TLayoutDetectFunc AValue) { FDetector = std::move(AValue); }
  // "AI" in any case selects the model path, anything else the rule path.
  const std::string& LayoutMethod() const { return FLayoutMethod; }
  void SetLayoutMethod(const std::string& AValue) { FLayoutMethod = AValue; }
  // Scanned pages: a page without characters that carries a picture (with the setup's
  // AutoOCR also one with fewer than 20 characters that is mostly picture) is recognised
  // first; its paragraphs are the blocks, and the translation is written over the page's
  // own picture with those blocks' areas painted over (PageCreatorScanned.cpp). Off until
  // set: such a page is then copied without translation.
  void SetScannedPageOcr(const TOcrSetup& AValue) {
    FOcr = AValue;
    FOcrEnabled = true;
  }
  bool IsScannedPage();
  // Called once before each block is written (the window lets pending messages run).
  void SetOnProcessMessages(std::function<void()> AValue) { FOnProcessMessages = std::move(AValue); }
  // A flag that stops the engine requests of this page when set (not owned; may be null).
  void SetCancelFlag(const std::atomic<bool>* AValue) { FCancel = AValue; }
  // On (the default): the page's engine requests go out on a request thread while this
  // thread renders the page's pictures, copies its objects and writes each block as soon
  // as its translation is in. Off: every request is answered, on this thread, before the
  // page is composed. The page, its blocks and its report are the same either way.
  bool AskWhileComposing() const { return FAskWhileComposing; }
  void SetAskWhileComposing(bool AValue) { FAskWhileComposing = AValue; }

  // --- Outcome -----------------------------------------------------------------------
  const std::string& Message() const { return FMessage; }
  // The translated blocks, in device pixels of the source frame.
  const TArrayPdfRect& PDFRects() const { return FRects; }
  const TYOLODetections& Detections() const { return FYOLODetections; }
  // What became of the page's blocks: found, sent, translated, kept in the source text and
  // why, requests and retries; whether the page was composed and, if not, why.
  const TPageTranslationReport& Report() const { return FReport; }

  // --- Building blocks, public for tests ----------------------------------------------
  // Line gap V for ALines lines at AFontSize in a box ABounds (page points): the pitch
  // V + AFontSize starts at 2 * AFontSize + max(0.12 * AFontSize, 3) and shrinks by one
  // point until all lines fit the box height (not below AFontSize).
  static double LineSpace(const std::vector<std::string>& ALines, double AFontSize, const TPdfRect& ABounds);
  // Largest whole size from AMinFontSize to AMaxFontSize at which S, word-wrapped at
  // ABoxWidth, fits ABoxHeight (binary search; widths from AMeasure (text, size)).
  static int FindOptimalFontSize(const std::function<double(const std::string&, double)>& AMeasure,
                                 const std::string& S, double ABoxWidth, double ABoxHeight, int AMinFontSize,
                                 int AMaxFontSize);
  // A figure region holding little text (copied as a picture): bytes x 15 / area < 0.2.
  bool IsValidFigure(const TYOLODetection& ADetection) const;
  // A region of the model path copied as a picture with its text: a formula, a figure
  // (unless it is full of text and figures are translated), a table unless tables are.
  bool IsPictureRegion(const TYOLODetection& ADetection) const;
  // All bounds >= 0 and at least 10 x 10 units.
  static bool IsValidObject(const TPdfRect& ABounds);
  // JPEG bytes of a bitmap (alpha composed onto white); empty for an empty bitmap.
  static std::vector<uint8_t> EncodeJpeg(const TBitmap& ABitmap, int AQuality = 85);

private:
  int GetCharacterCount() const;
  bool ExecuteScanned();
  TYOLODetections AnalyzeLayout(int APageNumber);
  TArrayPdfRect AnalyzeLayoutByRule(int APageNumber);
  bool Translate();
  // The engine, languages, settings, endpoints and cancel flag of this page.
  void ConfigureTranslator(TTranslator& ATranslator) const;
  void RestoreBlockRects();
  // Model path: blocks of the page's text that no region used (AUsed) or copied as a
  // picture holds (PageCreatorOutside.cpp); display formulas among it join FFormulaRegions.
  TArrayPdfRect OutsideBlocks(const std::vector<bool>& AUsed);
  // Model path: a block whose paragraphs (as the rules find them) are all centred, or all
  // set right, is written so.
  void AlignModelBlocks();
  std::vector<std::string> ReadOwnLines() const;
  // Rule path: the origins of the page's characters that belong to display formulas
  // (PageCreatorFormulaText.cpp); the pictures keep these glyphs wherever they lie.
  std::vector<TPdfPoint> FormulaGlyphOrigins() const;
  // Appends and composes the new page; false (Message set, nothing appended) when the
  // engine's settings are found incomplete. A failure of the requests found after the
  // page was appended (none is known) propagates as an exception.
  bool CreatePage();
  // The page's engine requests, asked by Translate on a request thread: the blocks'
  // translations before AEnd are waited for and copied into FRects (throws what the
  // requests threw; nothing without requests).
  void TakeAnswers(size_t AEnd);
  // Before the new page is appended: waits (with AAllAnswers for every answer, else until
  // an engine call found the settings complete); false with Message set when the requests
  // failed.
  bool AwaitBeforePage(bool AAllAnswers);
  // Every answer taken, the report of the requests in FReport.
  void FinishRequests();
  void SourcePageSize(double& AWidth, double& AHeight) const;
  // Appends the page being composed to the target, of the source page's size and turned like it.
  void AppendTargetPage();
  void DrawPageObject();
  // Places a 300-DPI picture of a source page region (user space) at its place on the new
  // page. With AWithText the picture keeps the source's text except the glyphs inside the
  // blocks written on the page (FRewritten); without, it carries no text at all. A picture
  // of text (ATextPicture) that shows black text on white is kept in black and white.
  void CopyRegionAsPicture(const TPdfRect& APageRect, bool AWithText, bool ATextPicture = false);
  // The source rectangle CopyRegionAsPicture renders for APageRect (the part on the page)
  // and the place of its picture on the new page; false when nothing of it is on the page.
  bool PictureRect(const TPdfRect& APageRect, TPdfRect& ASource, TPdfRect& APlaced) const;
  // The pictures with text that DrawPageObject is going to copy, made before it all at
  // once: on several threads when no other page is being composed at the same time.
  void PrepareRegionPictures();
  void DrawObject(const TPdfPageObjectHandle& AObject, TPageObjectType AType, const TPdfRect& ABounds,
                  const std::function<TBitmap()>& ABitmap);
  void WritePageText(TPdfPageFrame& APdfView);
  // For each block of FRects: whether most of its text runs up or down the page.
  std::vector<bool> VerticalBlocks(TPdfPageFrame& APdfView);
  static std::vector<TPdfRect> TurnedRegions(const std::vector<TPdfRect>& ATurned,
                                             const std::vector<TPdfRect>& AWritten);
  // For each block of FRects: the style (bold, italic) of most of its characters.
  std::vector<TFontStyle> BlockStyles(TPdfPageFrame& APdfView);
  std::string TextInRectangle(const TPdfDeviceRect& ARect) const;

  // Writing one block (see PageCreator.cpp).
  struct TBlockBox;
  void WriteBlock(const TTextRect& ABlock, const TPdfRect& ABox, TPdfPageFrame& APdfView);
  bool LayoutLines(const std::string& AText, double AFontSize, const TBlockBox& ABox, bool AWrapByWords, bool AIsToc,
                   std::vector<std::string>& ALines, double& APitch) const;
  void DrawLines(const std::vector<std::string>& ALines, double AFontSize, double APitch, const TBlockBox& ABox,
                 const TFontInfo* AFontInfo, TTextAlignment AAlignment, double AIndent);
  double MeasureText(const std::string& AText, double ASize) const;
  // Inline pictures (paths copied whole, images) meeting the boxes (target page points)
  // and holding no source text: the lines of a block step over them.
  std::vector<TPdfRect> InlinePictures(TPdfPageFrame& APdfView, const std::vector<TPdfRect>& ABoxes);
  // AY, or the first baseline below it, a pitch at a time, whose line meets none of the
  // block's pictures (FBlockObstacles); AY when none is free inside the box.
  double BaselineClearOfPictures(double AY, double AFontSize, double APitch, const TBlockBox& ABox) const;

  std::string FFontName;
  int FFontSIze = 0;
  TLanguagePair FLanguagePair;
  double FLanguageScale = 1.0;
  int FPageNumber = 1;
  TPdfPageFrame& FPdfControl;
  TPdfPageFrame& FTargetPdfView;
  double FShiftX = 0;
  std::string FMessage;
  TTranslationEngine FEngine = TTranslationEngine::teGoogle;
  double FShiftY = 0;
  TYOLODetections FYOLODetections;
  TArrayPdfRect FRects;
  double FPdfPageWidth = 0;
  double FPdfPageHeight = 0;
  TArrayPdfRect FPdfBlocks;
  std::vector<TPdfRect> FFormulaRegions;  // display formulas the rules found, copied as they are
  std::vector<TPdfPoint> FFormulaGlyphs;  // origins of their glyphs, kept in every picture
  TArrayPdfRect FReadingBlocks;  // FPdfBlocks with the rectangles their text is read from
  std::vector<std::string> FReadingTexts;  // each block's text, read from its own lines only
  const TOnnxModel* FYoloModel = nullptr;
  std::unique_ptr<TPDFLayoutAnalyzer> FAnalyzer;
  std::string FLayoutMethod = "AI";

  TEngineInfo FEngineInfo;
  TEngineEndpoints FEndpoints;
  bool FFigure = false;
  bool FTable = false;
  bool FNoFormImage = true;
  TLayoutDetectFunc FDetector;
  std::vector<bool> FVertical;       // per block of FRects: its text runs up or down the page
  std::vector<TFontStyle> FStyles;   // per block of FRects: the face it is written in
  std::vector<TPdfRect> FRewritten;  // page rectangles of the blocks written on the new page
  std::vector<TPdfRect> FPictureRegions;  // page rectangles of the regions copied as pictures
  std::unique_ptr<TUnderlinedText> FUnderlines;  // while DrawPageObject runs: underlines of rewritten words
  struct TRegionPicture {
    TPdfRect Source;            // the source rectangle rendered
    std::vector<uint8_t> Jpeg;  // its picture (empty: nothing to place)
  };
  std::vector<TRegionPicture> FRegionPictures;  // made by PrepareRegionPictures for this page
  std::vector<TPdfRect> FBlockObstacles;  // the pictures inside the block being written
  std::unique_ptr<TPageTextColours> FTextColours;  // while WritePageText runs
  std::vector<TColouredWord> FColouredWords;  // words of the block being written that keep their colour
  bool FRuleBlocksRead = false;  // model path: FAnalyzer holds this page's blocks
  std::function<void()> FOnProcessMessages;
  const std::atomic<bool>* FCancel = nullptr;  // not owned
  TPageTranslationReport FReport;
  TOcrSetup FOcr;
  bool FOcrEnabled = false;
  std::unique_ptr<TBlockRequests> FRequests;  // the page's requests while they are answered
  size_t FAnswersTaken = 0;                   // blocks of FRects with their final translation
  bool FAskWhileComposing = true;
};

}  // namespace pdft
