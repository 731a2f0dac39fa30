#include "core/pipeline/PageCreator.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "core/layout/DocLayout.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"
#include "core/pipeline/BlockRequests.h"
#include "core/pipeline/LayoutModelPage.h"
#include "core/pipeline/PageBoxes.h"
#include "core/pipeline/PageCreatorShared.h"
#include "core/pipeline/PagePointGrid.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"

namespace pdft {

using namespace page_creator;

namespace {

const char* const MsgLayoutFailed = "페이지 레이아웃 분석에 실패했습니다.";
const char* const MsgSameLanguage = "동일 언어라서 번역은 하지 않습니다.";
const char* const MsgTranslationFailed = "번역에 실패했습니다.";


constexpr int ImageJpegQuality = 75;

// libjpeg reports errors through a callback that must not return; it jumps back here.
struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr ACinfo) {
  auto* err = reinterpret_cast<TJpegError*>(ACinfo->err);
  std::longjmp(err->Jump, 1);
}

// Whether every pixel of a BGRA row is opaque: the alpha bytes and-ed together, eight
// pixels a step in four independent words, so that the check stays a small part of
// encoding even for the largest pictures. Kept out of the encoder, whose locals live in
// memory across its jump point.
[[gnu::noinline]] bool RowOpaque(const uint8_t* ARow, int AWidth) {
  constexpr uint64_t Alphas = 0xFF000000FF000000ull;
  uint64_t a0 = Alphas, a1 = Alphas, a2 = Alphas, a3 = Alphas;
  const size_t n = static_cast<size_t>(AWidth);
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t p0, p1, p2, p3;
    std::memcpy(&p0, ARow + x * 4, 8);
    std::memcpy(&p1, ARow + x * 4 + 8, 8);
    std::memcpy(&p2, ARow + x * 4 + 16, 8);
    std::memcpy(&p3, ARow + x * 4 + 24, 8);
    a0 &= p0;
    a1 &= p1;
    a2 &= p2;
    a3 &= p3;
  }
  uint64_t all = a0 & a1 & a2 & a3;
  for (; x < n; ++x)
    if (ARow[x * 4 + 3] != 255) return false;
  return (all & Alphas) == Alphas;
}

// Encodes a BGRA bitmap laid onto white. The encoder reads the rows as they are (their
// fourth byte ignored); a row with a pixel that is not opaque is laid onto white in a row
// of its own first. Both give the same bytes as the same colours handed over as RGB. The
// row is made before the jump point and only its bytes change after it.
bool EncodeBgra(const TBitmap& ABitmap, int AQuality, unsigned char** AOut, unsigned long* AOutSize) {
  const int w = ABitmap.Width(), h = ABitmap.Height();
  std::vector<uint8_t> onWhite(static_cast<size_t>(w) * 4);
  jpeg_compress_struct cinfo;
  TJpegError err;
  cinfo.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegErrorExit;
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, AOut, AOutSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, AQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = ABitmap.ScanLine(static_cast<int>(cinfo.next_scanline));
    if (!RowOpaque(src, w)) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = src + x * 4;
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) onWhite[x * 4 + c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
        onWhite[x * 4 + 3] = 255;
      }
      src = onWhite.data();
    }
    JSAMPROW row = const_cast<JSAMPROW>(src);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace


TPageCreator::TPageCreator(TPdfPageFrame& APdfView, TPdfPageFrame& ATargetPdfView)
    : FPdfControl(APdfView), FTargetPdfView(ATargetPdfView) {
  FPdfPageWidth = RoundEven(PointsToPixels(FPdfControl.GetPageWidth(), FPdfControl.PixelsPerInchX()));
  FPdfPageHeight = RoundEven(PointsToPixels(FPdfControl.GetPageHeight(), FPdfControl.PixelsPerInchY()));
  FAnalyzer = std::make_unique<TPDFLayoutAnalyzer>(FPdfControl);
}

TPageCreator::~TPageCreator() = default;

int TPageCreator::GetCharacterCount() const { return FPdfControl.GetCharacterCount(); }

std::string TPageCreator::TextInRectangle(const TPdfDeviceRect& ARect) const {
  return FPdfControl.TextInRectangle(ARect);
}

bool TPageCreator::Execute() {
  FMessage.clear();
  FRects.clear();
  FYOLODetections.clear();
  FPdfBlocks.clear();
  FFormulaRegions.clear();
  FFormulaGlyphs.clear();
  FRuleBlocksRead = false;
  FRequests.reset();
  FAnswersTaken = 0;
  FReport = TPageTranslationReport{};
  FReport.PageNumber = FPageNumber;
  if (FPageNumber > 0) FPdfControl.SetPageNumber(FPageNumber);

  if (FOcrEnabled && IsScannedPage()) return ExecuteScanned();
  if (GetCharacterCount() == 0) {
    CreatePage();
    FReport.Composed = true;
    return true;
  }
  if (UpperAscii(FLayoutMethod) == "AI")
    FYOLODetections = AnalyzeLayout(FPageNumber);
  else
    FPdfBlocks = AnalyzeLayoutByRule(FPageNumber);

  if (FYOLODetections.empty() && FPdfBlocks.empty() && FFormulaRegions.empty()) {
    if (FMessage.empty()) FMessage = MsgLayoutFailed;
    FReport.PageMessage = FMessage;
    return false;
  }
  // The engine answers while the page is composed (CreatePage takes the answers as it
  // needs them); a missing engine setting still fails the page before it is appended.
  // Whichever way Execute leaves, an exception too, the requests have ended by then.
  struct TRequestsEnd {
    std::unique_ptr<TBlockRequests>& Requests;
    ~TRequestsEnd() { Requests.reset(); }
  } requestsEnd{FRequests};
  if (!Translate() || !CreatePage()) {
    if (FMessage.empty()) FMessage = MsgTranslationFailed;
    FReport.PageMessage = FMessage;
    FReport.PageNumber = FPageNumber;
    return false;
  }
  FReport.Composed = true;
  return true;
}

TYOLODetections TPageCreator::AnalyzeLayout(int APageNumber) {
  if (APageNumber > 0) FPdfControl.SetPageNumber(APageNumber);
  if (!FDetector && !FYoloModel) return {};
  TYOLOResponse response;
  if (FDetector)
    response = FDetector(FPdfControl.RenderPage(TPdfPageRotation::prNormal, {}), LayoutInputSize, LayoutConfidence);
  else
    response = AnalyzePageLayout(FYoloModel, FPdfControl, LayoutInputSize, LayoutConfidence);
  if (!response.Success) return {};
  TYOLODetections detections = std::move(response.Detections);
  for (TYOLODetection& d : detections) {
    d.Text = TextInRectangle(RoundRect(d.X1, d.Y1, d.X2, d.Y2));
    d.CenterX = (d.X1 + d.X2) / 2;
    d.CenterY = (d.Y1 + d.Y2) / 2;
    d.Width = d.X2 - d.X1;
    d.Height = d.Y2 - d.Y1;
  }
  return detections;
}

TArrayPdfRect TPageCreator::AnalyzeLayoutByRule(int APageNumber) {
  if (APageNumber > 0) FPdfControl.SetPageNumber(APageNumber);
  FAnalyzer->AnalyzePage();
  TArrayPdfRect rects;
  rects.reserve(FAnalyzer->Blocks().size());
  FReadingBlocks.clear();
  FReadingTexts.clear();
  // Two device pixels in points: the widening of a block, also across its lines.
  const double ppi = FPdfControl.PixelsPerInchX() > 0 ? FPdfControl.PixelsPerInchX() : 96.0;
  const double margin = 2 * 72.0 / ppi;
  for (const TPDFLayoutBlock& block : FAnalyzer->Blocks()) {
    // A display formula is copied as it is and never sent to the engine.
    if (block.Kind == TLayoutBlockKind::lbkFormula) {
      FFormulaRegions.push_back(block.Bounds);
      continue;
    }
    // A line number keeps its place in the margin; it may grow into the margin (away
    // from the text beside it) when the page font writes its digits wider.
    TPdfRect bounds = block.Bounds;
    if (block.Kind == TLayoutBlockKind::lbkLineNumber) {
      const double room = block.FontSize > 0 ? block.FontSize : bounds.Top - bounds.Bottom;
      if (block.Alignment == TTextAlignment::taRight)
        bounds.Left -= room;
      else
        bounds.Right += room;
    }
    // Left <= Right also on a turned page, where the page's x runs along the device's y
    // (or backwards): the widening must widen.
    const TPdfDeviceRect r = NormalizedDevice(FPdfControl.PageToDevice(bounds));
    TTextRect rect;
    rect.Left = r.Left - 2;
    rect.Top = r.Top - 2;
    rect.Right = r.Right + 2;
    rect.Bottom = r.Bottom + 2;
    rect.FontSize = block.FontSize;
    rect.Text = block.Text;
    rect.Alignment = block.Alignment;
    rect.Indent = block.Indent;
    // The rectangle the block's text is read from: as wide, but only the strip between
    // the first line's x-height and the last line's baseline. Characters of the page's
    // text layer are boxed from the font's ascender to its descender, so at ordinary
    // leading the widened rectangle meets characters of the neighbouring lines, which
    // would be read (and translated) twice.
    TTextRect reading = rect;
    const double size = block.FontSize > 0 ? block.FontSize : 0;
    const double top = block.Bounds.Top - 0.2 * size;
    const double bottom = block.Bounds.Bottom + 0.32 * size;
    if (size > 0 && top > bottom) {
      const TPdfDeviceRect strip = NormalizedDevice(FPdfControl.PageToDevice(
          TPdfRect{block.Bounds.Left - margin, top, block.Bounds.Right + margin, bottom}));
      reading.Left = strip.Left;
      reading.Top = strip.Top;
      reading.Right = strip.Right;
      reading.Bottom = strip.Bottom;
    }
    FReadingBlocks.push_back(std::move(reading));
    rects.push_back(std::move(rect));
  }
  FReadingTexts = ReadOwnLines();
  FFormulaGlyphs = FormulaGlyphOrigins();
  return rects;
}

// The text of every rule block, read from its own lines: a character of the page belongs
// to the block whose line holds the centre of its box, and to no other. A block's
// rectangle can take in lines of other blocks (a short last line beside a table cell, a
// line of another size set close below), which would be read, translated and written twice.
std::vector<std::string> TPageCreator::ReadOwnLines() const {
  const TPDFLayoutBlocks& blocks = FAnalyzer->Blocks();
  const TPDFLayoutBlocks& lines = FAnalyzer->Lines();
  TPdfPage* page = FPdfControl.CurrentPage();
  if (!page) return {};
  std::vector<TPdfRectArray> regions;
  size_t next = 0;
  for (const TPDFLayoutBlock& block : blocks) {
    size_t count = 1;
    for (size_t p = block.Text.find("\r\n"); p != std::string::npos; p = block.Text.find("\r\n", p + 2)) ++count;
    if (next + count > lines.size()) return {};
    if (block.Kind == TLayoutBlockKind::lbkFormula) {
      next += count;
      continue;
    }
    TPdfRectArray own;
    for (size_t l = next; l < next + count; ++l) own.push_back(lines[l].Bounds);
    regions.push_back(std::move(own));
    next += count;
  }
  if (next != lines.size()) return {};
  return page->GetTextOfRegions(regions, true);
}

void TPageCreator::ConfigureTranslator(TTranslator& ATranslator) const {
  ATranslator.SetTranslationEngine(FEngine);
  ATranslator.SetSourceLang(FLanguagePair.Source);
  ATranslator.SetTargetLang(FLanguagePair.Target);
  if (!FEngineInfo.Server.empty()) ATranslator.SetServer(FEngineInfo.Server);
  if (!FEngineInfo.APIKey.empty()) ATranslator.SetAPIKey(FEngineInfo.APIKey);
  if (!FEngineInfo.Model.empty()) ATranslator.SetModel(FEngineInfo.Model);
  ATranslator.SetDeepLPro(FEngineInfo.DeepLPro);
  ATranslator.SetEndpoints(FEndpoints);
  ATranslator.SetCancelFlag(FCancel);
}

bool TPageCreator::Translate() {
  if (FLanguagePair.Source == FLanguagePair.Target) {
    FMessage = MsgSameLanguage;
    return false;
  }
  // A page of display formulas only: nothing to send.
  if (FYOLODetections.empty() && FPdfBlocks.empty()) return true;
  try {
    TTranslator translator(&FPdfControl);
    ConfigureTranslator(translator);
    translator.SetFigure(FFigure);
    translator.SetTable(FTable);
    // The blocks are read from the page here; their requests go out on a request thread
    // (TBlockRequests) while this thread goes on with the page.
    const bool model = !FYOLODetections.empty();
    const bool reading = !model && FReadingBlocks.size() == FPdfBlocks.size();
    if (model) {
      translator.SetOutsideBlocksReader([this](const std::vector<bool>& AUsed) { return OutsideBlocks(AUsed); });
      FRects = translator.PrepareBlocks(FYOLODetections);
    } else if (reading) {
      if (FReadingTexts.size() == FReadingBlocks.size())
        translator.SetBlockTextReader([this](size_t AIndex, const TPdfDeviceRect&) { return FReadingTexts[AIndex]; });
      FRects = translator.PrepareBlocks(FReadingBlocks);
    } else {
      FRects = translator.PrepareBlocks(FPdfBlocks);
    }
    FRequests = std::make_unique<TBlockRequests>(std::move(translator), FRects, !FAskWhileComposing);
    // Answered already: a missing setting fails the page here.
    if (!FAskWhileComposing) FRequests->WaitSettingsChecked();
    if (model)
      AlignModelBlocks();
    else if (reading)
      RestoreBlockRects();
  } catch (const std::exception& e) {
    FRequests.reset();
    FMessage = e.what();
    return false;
  }
  return true;
}

void TPageCreator::TakeAnswers(size_t AEnd) {
  if (!FRequests) return;
  AEnd = std::min(AEnd, FRects.size());
  if (AEnd <= FAnswersTaken) return;
  // When it must wait, it waits for half of the blocks still to come, and takes all that
  // are in: a page's thread writes blocks faster than an engine answers them.
  const size_t more = AEnd + (FRects.size() - AEnd) / 2;
  const size_t final = std::min(FRequests->WaitFinal(AEnd, more), FRects.size());
  const TArrayPdfRect& answered = FRequests->Blocks();
  for (size_t i = FAnswersTaken; i < final && i < answered.size(); ++i) FRects[i].TargetText = answered[i].TargetText;
  FAnswersTaken = std::max(FAnswersTaken, final);
}

bool TPageCreator::AwaitBeforePage(bool AAllAnswers) {
  if (!FRequests) return true;
  try {
    if (AAllAnswers) TakeAnswers(FRects.size());
    FRequests->WaitSettingsChecked();
  } catch (const std::exception& e) {
    FRequests.reset();
    FMessage = e.what();
    return false;
  }
  return true;
}

void TPageCreator::FinishRequests() {
  if (!FRequests) return;
  TakeAnswers(FRects.size());
  FReport = FRequests->Report();
  FReport.PageNumber = FPageNumber;
  FRequests.reset();
}

// The translator answers the blocks whose text is only numbers first, then the others,
// each group in block order; the blocks get back their own (widened) rectangles, and the
// analyzer's font size where none could be measured from the strip.
void TPageCreator::RestoreBlockRects() {
  if (FRects.size() != FPdfBlocks.size()) return;
  std::vector<size_t> order;
  for (size_t i = 0; i < FPdfBlocks.size(); ++i)
    if (!IsValidText(FPdfBlocks[i].Text)) order.push_back(i);
  for (size_t i = 0; i < FPdfBlocks.size(); ++i)
    if (IsValidText(FPdfBlocks[i].Text)) order.push_back(i);
  for (size_t k = 0; k < FRects.size(); ++k) {
    const TTextRect& block = FPdfBlocks[order[k]];
    TTextRect& r = FRects[k];
    r.Left = block.Left;
    r.Top = block.Top;
    r.Right = block.Right;
    r.Bottom = block.Bottom;
    r.Alignment = block.Alignment;
    r.Indent = block.Indent;
    if (!(r.FontSize > 0)) r.FontSize = block.FontSize;
  }
}

// The source page's size in its own coordinates: for a page turned by a quarter its shown
// width is the height of the space its content is drawn in. The new page takes the
// unturned size (and the source's rotation), so everything copied or written in page
// coordinates lands on it and the page shows the way the source shows.
void TPageCreator::SourcePageSize(double& AWidth, double& AHeight) const {
  AWidth = FPdfControl.GetPageWidth();
  AHeight = FPdfControl.GetPageHeight();
  TPdfPage* page = FPdfControl.CurrentPage();
  if (page && (page->Rotation() == TPdfPageRotation::pr90Clockwise ||
               page->Rotation() == TPdfPageRotation::pr90CounterClockwide))
    std::swap(AWidth, AHeight);
}

void TPageCreator::AppendTargetPage() {
  double width = 0, height = 0;
  SourcePageSize(width, height);
  TPdfPage* page = FTargetPdfView.Document().NewPage(width, height, -1);
  // The new page is turned like the source, so it shows the way the source shows.
  TPdfPage* source = FPdfControl.CurrentPage();
  if (page && source && source->Rotation() != TPdfPageRotation::prNormal) SetPageRotation(*page, source->Rotation());
  FTargetPdfView.DocumentChanged();
  FTargetPdfView.SetPageNumber(FTargetPdfView.PageCount());
}

namespace {

bool SameRect(const TPdfRect& A, const TPdfRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// Pages being composed at this moment in the process (CreatePage).
std::atomic<int> GPagesComposing{0};

}  // namespace

bool TPageCreator::CreatePage() {
  // Counted while it is composed; the region pictures made before go with the page.
  struct TComposing {
    std::vector<TRegionPicture>& Pictures;
    explicit TComposing(std::vector<TRegionPicture>& APictures) : Pictures(APictures) { ++GPagesComposing; }
    ~TComposing() {
      --GPagesComposing;
      Pictures.clear();
    }
  } composing(FRegionPictures);
  // What needs only the source page and the blocks' places is done while the engine
  // answers; the new page is appended once an engine call found the settings complete.
  // A page batch may give a blank block a translation, which decides whether the
  // pictures keep its glyphs: then they wait for the answers.
  if (FRequests && !FRequests->BlankTextsStayBlank() && !AwaitBeforePage(true)) return false;
  // Where text is written again: no picture keeps the source's glyphs there.
  FVertical = VerticalBlocks(FPdfControl);
  FStyles = BlockStyles(FPdfControl);
  FRewritten.clear();
  for (size_t i = 0; i < FRects.size(); ++i) {
    const TTextRect& block = FRects[i];
    if (FVertical[i] || (TrimBlanks(block.TargetText).empty() && TrimBlanks(block.Text).empty())) continue;
    FRewritten.push_back(
        Normalized(FPdfControl.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom))));
  }
  PrepareRegionPictures();
  if (!AwaitBeforePage(false)) return false;

  AppendTargetPage();
  // The page's content is written once, after everything was added.
  struct TDeferred {
    TPdfPageFrame& Frame;
    const bool Was;
    explicit TDeferred(TPdfPageFrame& AFrame) : Frame(AFrame), Was(AFrame.ContentDeferred()) {
      Frame.SetContentDeferred(true);
    }
    ~TDeferred() { Frame.SetContentDeferred(Was); }
  } deferred(FTargetPdfView);
  DrawPageObject();
  // Each block is written as soon as its translation is in (TakeAnswers).
  WritePageText(FPdfControl);
  FinishRequests();
  FTargetPdfView.GenerateContent();
  return true;
}

// Whether a picture shows only black or grey text on white: no colour, and grey only
// where glyph edges are smoothed (about as many pixels as the glyphs' dark cores), not in
// grey areas or pictures. Then AInk holds its dark half, one byte per pixel.
static bool IsBlackTextOnWhite(const TBitmap& ABitmap, std::vector<uint8_t>& AInk) {
  const int w = ABitmap.Width(), h = ABitmap.Height();
  const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
  AInk.assign(total, 0);
  size_t dark = 0, mid = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = ABitmap.ScanLine(y);
    uint8_t* ink = AInk.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 4) {
      // BGRA with straight alpha, laid onto white. Most of a picture of text is white
      // (opaque, or not covered at all): nothing to weigh there.
      uint32_t pixel = 0;
      std::memcpy(&pixel, p, 4);
      if (pixel == 0xFFFFFFFFu || p[3] == 0) {
        ink[x] = 0;
        continue;
      }
      const unsigned a = p[3];
      const int b = static_cast<int>((p[0] * a + 255 * (255 - a) + 127) / 255);
      const int g = static_cast<int>((p[1] * a + 255 * (255 - a) + 127) / 255);
      const int r = static_cast<int>((p[2] * a + 255 * (255 - a) + 127) / 255);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 24) return false;
      const int luma = (r * 299 + g * 587 + b * 114) / 1000;
      if (luma < 96) ++dark;
      else if (luma < 245) ++mid;
      ink[x] = luma < 128;
    }
  }
  return dark > 0 && mid <= 2 * dark + total / 100;
}

bool TPageCreator::PictureRect(const TPdfRect& APageRect, TPdfRect& ASource, TPdfRect& APlaced) const {
  // Only the part on the page is copied: nothing is drawn outside the new page.
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  APlaced = ClampToPage(Shifted(APageRect, FShiftX, FShiftY), pageWidth, pageHeight);
  if (APlaced.Right - APlaced.Left <= 0 || APlaced.Top - APlaced.Bottom <= 0) return false;
  // Rendered in the source's user space, which the new page shares (moved by the shift),
  // so the picture covers its own place also on a turned page.
  ASource = Shifted(APlaced, -FShiftX, -FShiftY);
  return true;
}

void TPageCreator::PrepareRegionPictures() {
  FRegionPictures.clear();
  TPdfPage* page = FPdfControl.CurrentPage();
  if (!page) return;
  // The same regions, in the same way, as DrawPageObject and DrawObject copy with text.
  std::vector<TPdfRect> wanted;
  std::function<void(TPageObjectType, const TPdfRect&, const TPdfPageObjectHandle&)> visit =
      [&](TPageObjectType AType, const TPdfRect& B, const TPdfPageObjectHandle& AObject) {
        if (AType == TPageObjectType::potShading) {
          if (IsValidObject(B)) wanted.push_back(B);
        } else if (AType == TPageObjectType::potForm && FYOLODetections.empty()) {
          if (!FNoFormImage) {
            if (IsValidObject(B) && TPdfPageFrame::FormContainsImage(AObject)) wanted.push_back(B);
          } else if (AObject) {
            for (const TPdfPageObjectHandle& child : AObject->Children)
              if (child && child->Type != TPageObjectType::potText && child->Type != TPageObjectType::potUnknown)
                visit(child->Type, child->Bounds, child);
          }
        }
      };
  const int count = FPdfControl.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = FPdfControl.GetObjectType(i);
    if (type == TPageObjectType::potShading || type == TPageObjectType::potForm)
      visit(type, FPdfControl.GetObjectBounds(i), FPdfControl.GetObjectHandle(i));
  }
  for (const TYOLODetection& d : FYOLODetections)
    if (IsPictureRegion(d)) wanted.push_back(FPdfControl.DeviceToPage(RoundRect(d.X1, d.Y1, d.X2, d.Y2)));
  for (const TPdfRect& formula : FFormulaRegions) wanted.push_back(formula);

  std::vector<TPdfRegionRequest> requests;
  for (const TPdfRect& region : wanted) {
    TPdfRect source, placed;
    if (!PictureRect(region, source, placed)) continue;
    if (std::any_of(FRegionPictures.begin(), FRegionPictures.end(),
                    [&](const TRegionPicture& APicture) { return SameRect(APicture.Source, source); }))
      continue;
    FRegionPictures.push_back({source, {}});
    TPdfRegionRequest request;
    request.Rect = source;
    request.Options.DropTextIn = FRewritten;
    request.Options.KeepTextAt = FFormulaGlyphs;
    requests.push_back(std::move(request));
  }
  // A single region is drawn here too (on this thread): made now, it is made while the
  // engine answers instead of after.
  if (requests.empty()) return;
  const int threads =
      GPagesComposing.load() <= 1 ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
  RenderPageUserRegions(*page, requests, threads,
                        [&](size_t AIndex, TBitmap& ABitmap) { FRegionPictures[AIndex].Jpeg = EncodeJpeg(ABitmap); });
}

void TPageCreator::CopyRegionAsPicture(const TPdfRect& APageRect, bool AWithText, bool ATextPicture) {
  TPdfRect source, r;
  if (!PictureRect(APageRect, source, r)) return;
  const double w = r.Right - r.Left;
  const double h = r.Top - r.Bottom;
  // Made before for this page (PrepareRegionPictures).
  if (AWithText && !ATextPicture)
    for (const TRegionPicture& picture : FRegionPictures)
      if (SameRect(picture.Source, source)) {
        if (!picture.Jpeg.empty()) FTargetPdfView.AddJpegImage(picture.Jpeg, r.Left, r.Bottom, w, h);
        return;
      }
  TPdfRegionRenderOptions options;
  options.NoText = !AWithText;
  if (AWithText) {
    options.DropTextIn = FRewritten;
    options.KeepTextAt = FFormulaGlyphs;
  }
  const TBitmap bitmap = FPdfControl.RenderPageRegion(source, 300, options);
  if (bitmap.Empty()) return;
  // Text kept as a picture (turned text) is black and white where the source is.
  std::vector<uint8_t> ink;
  if (ATextPicture && IsBlackTextOnWhite(bitmap, ink) &&
      FTargetPdfView.AddBilevelImage(ink, bitmap.Width(), bitmap.Height(), r.Left, r.Bottom, w, h))
    return;
  const std::vector<uint8_t> jpeg = EncodeJpeg(bitmap);
  if (jpeg.empty()) return;
  FTargetPdfView.AddJpegImage(jpeg, r.Left, r.Bottom, w, h);
}

void TPageCreator::DrawPageObject() {
  // The regions copied whole as pictures; line paths lying inside one are in its picture.
  FPictureRegions.clear();
  for (const TYOLODetection& d : FYOLODetections)
    if (IsPictureRegion(d)) FPictureRegions.push_back(Normalized(FPdfControl.DeviceToPage(RoundRect(d.X1, d.Y1, d.X2, d.Y2))));
  for (const TPdfRect& formula : FFormulaRegions) FPictureRegions.push_back(Normalized(formula));
  FUnderlines = std::make_unique<TUnderlinedText>(FPdfControl.CurrentPage(), FRewritten);
  const int count = FPdfControl.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = FPdfControl.GetObjectType(i);
    if (type == TPageObjectType::potText || type == TPageObjectType::potUnknown) continue;
    DrawObject(FPdfControl.GetObjectHandle(i), type, FPdfControl.GetObjectBounds(i),
               [&] { return FPdfControl.GetObjectBitmap(i); });
  }
  FUnderlines.reset();

  // The regions copied whole come last, over the objects: a background copied as a
  // picture (without text) would otherwise cover a formula or figure lying on it. Each
  // region's picture holds everything the source shows there anyway.
  for (const TYOLODetection& d : FYOLODetections) {
    if (!IsPictureRegion(d)) continue;
    // They keep the source's own glyphs, except where a block is written over them (the
    // labels of a figure whose text is translated).
    CopyRegionAsPicture(FPdfControl.DeviceToPage(RoundRect(d.X1, d.Y1, d.X2, d.Y2)), true);
  }
  // The display formulas the rules found, the same way.
  for (const TPdfRect& formula : FFormulaRegions) CopyRegionAsPicture(formula, true);
}

void TPageCreator::DrawObject(const TPdfPageObjectHandle& AObject, TPageObjectType AType, const TPdfRect& B,
                              const std::function<TBitmap()>& ABitmap) {
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  switch (AType) {
    case TPageObjectType::potPath: {
      if (!(B.Left > 0 && B.Top > 0 && B.Right > 0 && B.Bottom > 0)) break;
      // A path inside a region copied as a picture is shown by the picture; drawn again
      // under it, a thin rule redrawn as a line would peek out at the picture's edge.
      const TPdfRect n = Normalized(B);
      if (std::any_of(FPictureRegions.begin(), FPictureRegions.end(), [&](const TPdfRect& R) {
            return n.Left >= R.Left - 1 && n.Right <= R.Right + 1 && n.Bottom >= R.Bottom - 1 && n.Top <= R.Top + 1;
          }))
        break;
      const float w = std::fabs(static_cast<float>(B.Left) - static_cast<float>(B.Right));
      const float h = std::fabs(static_cast<float>(B.Top) - static_cast<float>(B.Bottom));
      // A thin path becomes a rule line along its left (or bottom) edge, inside the path
      // and as thick as the path up to 1 point: a 0.5-point table rule stays 0.5 points
      // where it was, instead of a 1-point line half outside it (beside a table copied as
      // a picture, it would show under the picture's edge). A path of no measurable
      // thickness gets a 1-point line on the edge.
      auto rule = [](double AThickness, double& AOffset) {
        const double width = AThickness > 0.05 ? std::min(AThickness, 1.0) : 1.0;
        AOffset = AThickness > 0.05 ? width / 2 : 0;
        return width;
      };
      // The line is painted as the path is: in its stroke colour when it is stroked (a stroke
      // covers a thin path's fill), else in its fill colour. A path painted fully transparent
      // stays unseen.
      const bool stroked = AObject && AObject->Stroke;
      const TPdfColor paint = !AObject ? TPdfColor{} : stroked ? AObject->StrokeColor : AObject->FillColor;
      const uint32_t colour = paint.B << 16 | paint.G << 8 | paint.R;  // $00BBGGRR
      double offset = 0;
      if (w > 5 && h > 5) {
        FTargetPdfView.ClonePathObject(AObject, TPdfPoint{FShiftX, FShiftY});
      } else if (paint.A == 0) {
        break;
      } else if (w < 5 && h > 10) {
        const double width = rule(n.Right - n.Left, offset);
        const double x = n.Left + offset + FShiftX;
        FTargetPdfView.DrawLine(x, n.Top + FShiftY, x, n.Bottom + FShiftY, colour, width);
      } else if (FUnderlines && FUnderlines->IsUnderline(n)) {
        // The words it underlined are written again elsewhere in their block.
        break;
      } else {
        const double width = rule(n.Top - n.Bottom, offset);
        const double y = n.Bottom + offset + FShiftY;
        FTargetPdfView.DrawLine(n.Left + FShiftX, y, n.Right + FShiftX, y, colour, width);
      }
      break;
    }
    case TPageObjectType::potImage: {
      const TPdfRect placed = Normalized(Shifted(B, FShiftX, FShiftY));
      const TPdfRect onPage = ClampToPage(placed, pageWidth, pageHeight);
      const double pw = placed.Right - placed.Left;
      const double ph = placed.Top - placed.Bottom;
      if (pw <= 0 || ph <= 0 || onPage.Right <= onPage.Left || onPage.Top <= onPage.Bottom) break;
      // The source's own image where it is an XObject: same bytes, colour space and masks,
      // at the source's matrix (the page's clip keeps it on the page).
      if (FTargetPdfView.CloneImageObject(AObject, TPdfPoint{FShiftX, FShiftY}, FPdfControl.Document())) break;
      // Only an image MuPDF no longer holds is decoded and written again.
      const TBitmap bitmap = ABitmap();
      if (bitmap.Empty()) break;
      // Images at the encoder's usual quality, which keeps the copy near the source's size;
      // rendered regions (formulas, tables) keep a higher one for their fine lines.
      if (onPage == placed) {
        const std::vector<uint8_t> jpeg = EncodeJpeg(bitmap, ImageJpegQuality);
        if (!jpeg.empty()) FTargetPdfView.AddJpegImage(jpeg, placed.Left, placed.Bottom, pw, ph);
      } else {
        // An image running off the page: only the part on the page is kept.
        const int x0 = RoundEven((onPage.Left - placed.Left) / pw * bitmap.Width());
        const int x1 = RoundEven((onPage.Right - placed.Left) / pw * bitmap.Width());
        const int y0 = RoundEven((placed.Top - onPage.Top) / ph * bitmap.Height());
        const int y1 = RoundEven((placed.Top - onPage.Bottom) / ph * bitmap.Height());
        if (x1 <= x0 || y1 <= y0) break;
        const std::vector<uint8_t> jpeg = EncodeJpeg(bitmap.Crop(x0, y0, x1 - x0, y1 - y0), ImageJpegQuality);
        if (!jpeg.empty())
          FTargetPdfView.AddJpegImage(jpeg, onPage.Left, onPage.Bottom, onPage.Right - onPage.Left,
                                      onPage.Top - onPage.Bottom);
      }
      break;
    }
    // Shadings and forms are pictures only because they cannot be carried over as
    // objects; the text lying on them is written again (translated), so the source's
    // glyphs are left out of their pictures where a block is written.
    case TPageObjectType::potShading:
      if (IsValidObject(B)) CopyRegionAsPicture(B, true);
      break;
    case TPageObjectType::potForm:
      // With detections, figures are covered by the picture regions.
      if (!FYOLODetections.empty()) break;
      if (!FNoFormImage) {
        if (IsValidObject(B) && TPdfPageFrame::FormContainsImage(AObject)) CopyRegionAsPicture(B, true);
        break;
      }
      // Not copied as a picture: its paths, images and shadings are copied one by one, so
      // a figure placed as a form keeps its drawing (its text is written with the page's).
      if (AObject)
        for (const TPdfPageObjectHandle& child : AObject->Children)
          if (child && child->Type != TPageObjectType::potText && child->Type != TPageObjectType::potUnknown)
            DrawObject(child, child->Type, child->Bounds, [&] { return ImageObjectBitmap(*child); });
      break;
    default:
      break;
  }
}

bool TPageCreator::IsValidFigure(const TYOLODetection& ADetection) const {
  const TPdfDeviceRect box = RoundRect(ADetection.X1, ADetection.Y1, ADetection.X2, ADetection.Y2);
  const double area = static_cast<double>(box.Right - box.Left) * static_cast<double>(box.Bottom - box.Top);
  if (area <= 0) return false;
  const std::string text = TextInRectangle(box);
  return static_cast<double>(text.size()) * 15.0 / area < 0.2;
}

bool TPageCreator::IsValidObject(const TPdfRect& ABounds) {
  return ABounds.Left >= 0 && ABounds.Top >= 0 && ABounds.Right >= 0 && ABounds.Bottom >= 0 &&
         ABounds.Right - ABounds.Left >= 10 && ABounds.Top - ABounds.Bottom >= 10;
}

std::vector<uint8_t> TPageCreator::EncodeJpeg(const TBitmap& ABitmap, int AQuality) {
  if (ABitmap.Empty()) return {};
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = EncodeBgra(ABitmap, AQuality, &out, &outSize);
  std::vector<uint8_t> jpeg;
  if (ok && out) jpeg.assign(out, out + outSize);
  std::free(out);
  return jpeg;
}

}  // namespace pdft
