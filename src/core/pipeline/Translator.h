#pragma once
// TTranslator turns the layout regions of one page into text blocks that carry both the
// source text and its translation. It reads each region's text from the source view (a
// TPdfPageFrame whose current page is the page being translated), decides which regions
// are translated, left as they are or left out, splits tables and figures into cells and
// pieces when asked to, and sends the blocks to the engine: the batch engines get the
// whole page as one paragraph batch (HtmlParagraphParser.h), the others one block at a
// time. Every request goes through TranslateText, which hands the translator's profile to
// the engine dispatch.
//
// All rectangles are view pixels (device space). Thread rule: one translator is used by
// one thread at a time (SendPrepared may be handed to another thread after PrepareBlocks,
// TBlockRequests.h); several may run at once as long as each has its own view or none.
//
// Failures: Translate throws std::runtime_error "PdfView is nil" without a view, and
// passes on the dispatch's exceptions for missing engine settings. Engine failures are not
// exceptions, also those an engine raises (Ollama): a block that cannot be translated keeps
// its cleaned source text as its translation, and Report() says which blocks and why.
// After a page batch that the engine reported as failed, the blocks keep their source text
// without being sent again one by one (the requests were already tried again by the HTTP
// layer); a batch answered with another paragraph count is translated block by block.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "core/pipeline/PageCharIndex.h"
#include "core/pipeline/PageTextModel.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/TranslationReport.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

// False for an empty text and for one made only of "%()+,-.0123456789" (a page number, a
// percentage, a bracketed number); any other character, non-ASCII included, makes it true.
bool IsValidText(const std::string& AText);

// A double rectangle rounded to whole pixels (nearest, halves to even).
TPdfDeviceRect RoundRect(double ALeft, double ATop, double ARight, double ABottom);
// Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TPdfDeviceRect& ARect, int AX, int AY);

class TTranslator {
public:
  // A translator without a view: only TranslateText and the batch writer can be used.
  TTranslator();
  // A translator reading from APdfControl (not owned).
  explicit TTranslator(TPdfPageFrame* APdfControl);

  // The model path: regions found by the layout detector, in device space, with Text and
  // the centre and size filled in. Returns the blocks of the page.
  TArrayPdfRect Translate(const TYOLODetections& ADetections);
  // The rule path: blocks of the rule analyzer (rectangles in device space).
  TArrayPdfRect Translate(const TArrayPdfRect& ARects);

  // Translate in two steps, so that the page's other work can go on while the engine
  // answers. PrepareBlocks does all the reading from the view (and, on the model path,
  // asks for the pieces of tables and figures): it returns the page's blocks with their
  // final rectangles, texts and sizes, the blocks that are not sent already with their
  // translation. SendPrepared then only talks to the engine, never to the view (so it
  // may run on another thread while the view's thread goes on), and fills in the others;
  // Translate is the one after the other. Both throw what Translate throws.
  TArrayPdfRect PrepareBlocks(const TYOLODetections& ADetections);
  TArrayPdfRect PrepareBlocks(const TArrayPdfRect& ARects);
  // ABlocks: what the last PrepareBlocks returned. AOnFinal(n), when set, is called on the
  // sending thread once the first n blocks have their final translation (in block order,
  // lastly with n = ABlocks.size() after the report is complete); AOnAsked after each
  // engine call that found the engine's settings complete (on the thread that made it).
  void SendPrepared(TArrayPdfRect& ABlocks, std::function<void(size_t)> AOnFinal = {},
                    std::function<void()> AOnAsked = {});
  // Whether the blocks of blank text still waiting for SendPrepared keep a blank
  // translation (only a page batch's reply can give them another).
  bool BlankTextsStayBlank(const TArrayPdfRect& ABlocks) const;
  // Where the rule path reads a block's text: the view's text in the block's rectangle,
  // unless a reader is set (a composer that knows each block's own lines reads those, so
  // no line is read into two blocks). AIndex is the block's place in the rectangles given
  // to Translate.
  using TBlockTextReader = std::function<std::string(size_t AIndex, const TPdfDeviceRect& ABox)>;
  void SetBlockTextReader(TBlockTextReader AValue) { FBlockTextReader = std::move(AValue); }
  // The model path's blocks of the page text that no region takes in: called once the
  // regions read (AUsed, one flag per detection: its text is translated or read) are known;
  // returns blocks (device rectangles, Text and FontSize filled in) that are translated with
  // the regions' blocks, or kept as they are when their text is only numbers.
  using TOutsideBlocksReader = std::function<TArrayPdfRect(const std::vector<bool>& AUsed)>;
  void SetOutsideBlocksReader(TOutsideBlocksReader AValue) { FOutsideBlocks = std::move(AValue); }

  // The engine dispatch for this translator's profile. Returns AText unchanged for a blank
  // text (AErrorMessage untouched); otherwise AErrorMessage is cleared and receives the
  // engine's message on failure. Throws the dispatch's missing-setting messages.
  std::string TranslateText(const std::string& AText, std::string& AErrorMessage);

  // Sends blocks AStartIdx... of AArr as one block batch; the translations in block order,
  // or nullopt when the reply's paragraph count differs from the number of blocks sent.
  std::optional<TStringArray> TranslateBatch(const TArrayPdfRect& AArr, int AStartIdx);

  // The cells of a table / the pieces of a figure (untranslated), in device space.
  TArrayPdfRect ExtractTableText(const TYOLODetection& ADetection);
  TArrayPdfRect ExtractFigureText(const TYOLODetection& ADetection);
  // The cells / pieces of detection AIndex of the current detections with their
  // translations (one piece batch, or piece by piece when the reply does not match).
  TArrayPdfRect TranslateTable(int AIndex);
  TArrayPdfRect TranslateFigure(int AIndex);

  // The average font size of the characters of AText that start inside the box; 0 when
  // no measurable character is found.
  float GetFontSize(const TYOLODetection& ADetection, const std::string& AText);
  float GetFontSize(const TTextRect& ARect, const std::string& AText);

  // Whether a block keeps its line breaks when sent: a dot leader ". . . ." after its
  // first character, or a table of contents.
  static bool KeepReturn(const std::string& AText);
  // Whether detection AIndex of the current detections is kept: false for a repeat of an
  // earlier detection of the same text and for a region inside a taller text region.
  bool IsValidBox(int AIndex) const;

  // The view's text in a device rectangle (UTF-8); empty without a view.
  std::string TextInRectangle(const TPdfDeviceRect& ARect);
  // Character access on the view's current page; neutral values without a page.
  int CharacterCount();
  TPdfDeviceRect CharacterRectangle(int AIndex);
  float CharFontSize(int AIndex);
  char32_t ReadChar(int AIndex);

  // What became of the blocks of the last Translate (PageNumber and the page's outcome are
  // left to the composer).
  const TPageTranslationReport& Report() const { return FReport; }
  // A flag that stops the requests of this translator when set (not owned; may be null).
  void SetCancelFlag(const std::atomic<bool>* AValue) { FCancel = AValue; }

  // The profile as the dispatch takes it.
  TTranslationOption Option() const;
  // Copies engine, server, key, model, flags, endpoints and the language pair.
  void AssignOption(const TTranslationOption& AOption);

  TTranslationEngine TranslationEngine() const { return FTranslationEngine; }
  void SetTranslationEngine(TTranslationEngine AValue) { FTranslationEngine = AValue; }
  const std::string& Server() const { return FServer; }
  void SetServer(const std::string& AValue) { FServer = AValue; }
  const std::string& SourceLang() const { return FSourceLang; }
  void SetSourceLang(const std::string& AValue) { FSourceLang = AValue; }
  const std::string& TargetLang() const { return FTargetLang; }
  void SetTargetLang(const std::string& AValue) { FTargetLang = AValue; }
  const std::string& APIKey() const { return FAPIKey; }
  void SetAPIKey(const std::string& AValue) { FAPIKey = AValue; }
  const std::string& Model() const { return FModel; }
  void SetModel(const std::string& AValue) { FModel = AValue; }
  bool Glossary() const { return FGlossary; }
  void SetGlossary(bool AValue) { FGlossary = AValue; }
  bool DeepLPro() const { return FDeepLPro; }
  void SetDeepLPro(bool AValue) { FDeepLPro = AValue; }
  bool Figure() const { return FFigure; }
  void SetFigure(bool AValue) { FFigure = AValue; }
  bool Table() const { return FTable; }
  void SetTable(bool AValue) { FTable = AValue; }
  const TEngineEndpoints& Endpoints() const { return FEndpoints; }
  void SetEndpoints(const TEngineEndpoints& AValue) { FEndpoints = AValue; }
  TPdfPageFrame* PdfControl() const { return FPdfControl; }

private:
  TArrayPdfRect ExtractPieces(const TYOLODetection& ADetection, bool ATable);
  TArrayPdfRect TranslatePieces(TArrayPdfRect APieces, bool AFigure);
  std::vector<std::string> OwnRegionTexts(const std::vector<bool>& AUsed) const;
  float MeasureFontSize(const TPdfDeviceRect& ABox, const std::string& AText, bool ADetectionForm);
  int FirstCharInBox(const TPdfDeviceRect& ABox);
  const TPageCharIndex& CharIndex();
  // Cleans a block's text for a single request and translates it; the cleaned text
  // stands in when the engine reports a failure.
  // AFailureKind: how a failure is recorded (an engine error, or the failed fallback of a
  // batch whose paragraph count did not match).
  std::string TranslateSingle(const std::string& AText, bool AKeepReturn, TBlockFailureKind AFailureKind);
  void TranslateOneByOne(TArrayPdfRect& ABlocks, size_t AStart, bool ASkipBlank, bool ATocTest,
                         TBlockFailureKind AFailureKind);
  // One dispatch call, counted in the report; a failure the engine raised comes back as
  // its message (missing settings still throw).
  struct TAnswer {
    std::string Text;
    std::string Error;
  };
  TAnswer Ask(const std::string& AText);
  void TranslateAtOnce(TArrayPdfRect& ABlocks, size_t AStart, bool ASkipBlank, bool ATocTest,
                       TBlockFailureKind AFailureKind, int AInFlight);
  // Records a failed block: cancelled, the engine's error, or an empty reply.
  void RecordFailure(TBlockFailureKind AKind, const std::string& AError, const std::string& AText);
  // Assigns a batch's answers to blocks AStart...; false when the batch must be translated
  // again block by block (another paragraph count, the engine reporting no failure).
  bool ApplyBatch(TArrayPdfRect& ABlocks, size_t AStart);
  bool Cancelled() const;
  // The report's block counts and outcome once every block is answered.
  void Finish(const TArrayPdfRect& AResult);

  TYOLODetections FDetections;
  TTranslationEngine FTranslationEngine = TTranslationEngine::teGoogle;
  std::string FServer;
  std::string FSourceLang;
  std::string FTargetLang;
  std::string FAPIKey;
  std::string FModel;
  bool FGlossary = false;
  bool FDeepLPro = true;
  bool FFigure = false;
  bool FTable = true;
  TPdfPageFrame* FPdfControl = nullptr;  // not owned
  struct TCharIndexKey {
    const TPdfPage* Page = nullptr;
    int Count = 0, DrawX = 0, DrawY = 0, DrawWidth = 0, DrawHeight = 0, Rotation = 0;
    bool operator==(const TCharIndexKey&) const = default;
  };
  TPageCharIndex FCharIndex;
  TCharIndexKey FCharIndexKey;
  TEngineEndpoints FEndpoints;
  TPageTranslationReport FReport;
  std::string FLastBatchError;  // the engine's failure message of the last batch, "" when none
  const std::atomic<bool>* FCancel = nullptr;  // not owned
  TBlockTextReader FBlockTextReader;
  TOutsideBlocksReader FOutsideBlocks;
  // What SendPrepared sends of the blocks PrepareBlocks returned: blocks Start... as one
  // batch first (Batch), then (or only) block by block, blank ones skipped (SkipBlank),
  // contents lines kept (TocTest), failures recorded as Kind.
  struct TPending {
    size_t Start = 0;
    bool Batch = false;
    bool SkipBlank = false;
    bool TocTest = false;
    TBlockFailureKind Kind = TBlockFailureKind::bfkEngineError;
  };
  TPending FPending;
  std::function<void(size_t)> FOnFinal;  // set during SendPrepared
  std::function<void()> FOnAsked;        // set during SendPrepared
};

}  // namespace pdft
