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
#include "core/pipeline/LayoutModelPage.h"
#include "core/pipeline/PageBoxes.h"
#include "core/pipeline/PagePointGrid.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"

namespace pdft {

namespace {

const char* const MsgLayoutFailed = "페이지 레이아웃 분석에 실패했습니다.";
const char* const MsgSameLanguage = "동일 언어라서 번역은 하지 않습니다.";
const char* const MsgTranslationFailed = "번역에 실패했습니다.";

// Sizes tried below the smallest regular size when a translation does not fit its block
// even at 6 points: every text of the page stays on the page, if need be in small print.
constexpr double SmallestFontSize = 2.0;
constexpr double FontSizeStep = 0.5;
// Above this size the walk down to a size that fits searches by halves (see WriteBlock).
constexpr double FineFitFrom = 400.0;

constexpr int ImageJpegQuality = 75;

// Nearest integer, halves to even (the default rounding mode); held to the int range (a
// damaged file can give a page billions of points wide), NaN as 0.
int RoundEven(double AValue) {
  const double r = std::nearbyint(AValue);
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

// A page rectangle with Top >= Bottom and Right >= Left.
TPdfRect Normalized(const TPdfRect& R) {
  return TPdfRect{std::min(R.Left, R.Right), std::max(R.Top, R.Bottom), std::max(R.Left, R.Right),
                  std::min(R.Top, R.Bottom)};
}

TPdfDeviceRect NormalizedDevice(const TPdfDeviceRect& R) {
  return TPdfDeviceRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                        std::max(R.Top, R.Bottom)};
}

TPdfRect Shifted(const TPdfRect& R, double ADX, double ADY) {
  return TPdfRect{R.Left + ADX, R.Top + ADY, R.Right + ADX, R.Bottom + ADY};
}

// The part of R (normalised) inside the page box 0 ... AWidth x 0 ... AHeight.
TPdfRect ClampToPage(const TPdfRect& R, double AWidth, double AHeight) {
  TPdfRect n = Normalized(R);
  n.Left = std::clamp(n.Left, 0.0, AWidth);
  n.Right = std::clamp(n.Right, 0.0, AWidth);
  n.Bottom = std::clamp(n.Bottom, 0.0, AHeight);
  n.Top = std::clamp(n.Top, 0.0, AHeight);
  return n;
}

std::string ReplaceAll(std::string S, const std::string& AFrom, const std::string& ATo) {
  size_t pos = 0;
  while ((pos = S.find(AFrom, pos)) != std::string::npos) {
    S.replace(pos, AFrom.size(), ATo);
    pos += ATo.size();
  }
  return S;
}

std::string JoinLines(const TStringArray& ALines, const char* ASeparator) {
  std::string out;
  for (size_t i = 0; i < ALines.size(); ++i) {
    if (i > 0) out += ASeparator;
    out += ALines[i];
  }
  return out;
}

// libjpeg reports errors through a callback that must not return; it jumps back here.
struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr ACinfo) {
  auto* err = reinterpret_cast<TJpegError*>(ACinfo->err);
  std::longjmp(err->Jump, 1);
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
    bool opaque = true;
    for (int x = 0; x < w && opaque; ++x) opaque = src[x * 4 + 3] == 255;
    if (!opaque) {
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

// --- closing punctuation at line starts (KeepClosingMarksOffLineStarts) ---------------

// The code point starting at APos and its length in bytes (a stray byte counts as one).
char32_t CodePointAt(const std::string& AText, size_t APos, size_t& ALength) {
  const unsigned char c = static_cast<unsigned char>(AText[APos]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (APos + n > AText.size()) n = 1;
  ALength = n;
  if (n == 1) return c;
  char32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(AText[APos + k]) & 0x3F);
  return code;
}

bool IsClosingMark(char32_t C) {
  static const std::u32string marks =
      U".,;:!?)]}%\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F";
  return marks.find(C) != std::u32string::npos;
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

bool IsWordByte(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == '-';
}

std::string Stripped(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && IsBlank(S[b])) ++b;
  while (e > b && IsBlank(S[e - 1])) --e;
  return S.substr(b, e - b);
}

// Start of the piece before APos (blanks after it belong to it): an ASCII word, else one code point.
size_t PieceBefore(const std::string& ALine, size_t APos) {
  size_t start = APos;
  while (start > 0 && IsBlank(ALine[start - 1])) --start;
  if (start == 0) return 0;
  if (IsWordByte(ALine[start - 1])) {
    while (start > 0 && IsWordByte(ALine[start - 1])) --start;
  } else {
    --start;
    while (start > 0 && (static_cast<unsigned char>(ALine[start]) & 0xC0) == 0x80) --start;
  }
  return start;
}

// Start of the last piece of a line that may move to the next line, closing marks kept with
// the piece before them; npos when the line has only one such piece.
size_t LastMovablePiece(const std::string& ALine) {
  size_t start = PieceBefore(ALine, ALine.size());
  size_t len = 0;
  while (start > 0 && IsClosingMark(CodePointAt(ALine, start, len))) start = PieceBefore(ALine, start);
  return start == 0 || Stripped(ALine.substr(0, start)).empty() ? std::string::npos : start;
}

}  // namespace

void KeepClosingMarksOffLineStarts(std::vector<std::string>& ALines,
                                   const std::function<double(const std::string&)>& AMeasure, double AWidth) {
  auto width = [&](const std::string& S) { return AMeasure(Stripped(S)); };
  std::vector<bool> grown(ALines.size(), false);
  for (size_t i = 1; i < ALines.size(); ++i) {
    size_t lead = 0, len = 0;
    while (lead < ALines[i].size() && IsBlank(ALines[i][lead])) ++lead;
    // A mark after a blank or after an empty line stays where it is.
    if (lead == 0 && !ALines[i].empty() && IsClosingMark(CodePointAt(ALines[i], 0, len)) &&
        !Stripped(ALines[i - 1]).empty() && !IsBlank(ALines[i - 1].back())) {
      size_t end = 0;
      while (end < ALines[i].size() && IsClosingMark(CodePointAt(ALines[i], end, len))) end += len;
      if (width(ALines[i - 1] + ALines[i].substr(0, end)) <= AWidth) {
        // The marks fit after the text they close.
        ALines[i - 1] += ALines[i].substr(0, end);
        ALines[i].erase(0, end);
        if (Stripped(ALines[i]).empty()) {
          ALines[i - 1] += ALines[i];
          ALines.erase(ALines.begin() + static_cast<long>(i));
          grown.erase(grown.begin() + static_cast<long>(i));
          --i;
          continue;
        }
      } else if (const size_t piece = LastMovablePiece(ALines[i - 1]); piece != std::string::npos) {
        // Otherwise the last piece of the line before comes down with them.
        ALines[i] = ALines[i - 1].substr(piece) + ALines[i];
        ALines[i - 1].erase(piece);
        grown[i] = true;
      }
    }
    // A line that grew may be too wide now: its last pieces move on to the next line.
    while (grown[i] && width(ALines[i]) > AWidth) {
      const size_t tail = LastMovablePiece(ALines[i]);
      if (tail == std::string::npos) break;
      if (i + 1 == ALines.size()) {
        ALines.emplace_back();
        grown.push_back(false);
      }
      ALines[i + 1] = ALines[i].substr(tail) + ALines[i + 1];
      ALines[i].erase(tail);
      grown[i + 1] = true;
    }
  }
}

// The rectangle a block is written into, in points of the target page (shifted by the
// crop box and kept inside the page), and its device rectangle on the source view.
struct TPageCreator::TBlockBox {
  TPdfRect Bounds;
  TPdfDeviceRect Device;
  double Width() const { return Bounds.Right - Bounds.Left; }
  double Height() const { return Bounds.Top - Bounds.Bottom; }
};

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
  FRuleBlocksRead = false;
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
  if (!Translate()) {
    if (FMessage.empty()) FMessage = MsgTranslationFailed;
    FReport.PageMessage = FMessage;
    FReport.PageNumber = FPageNumber;
    return false;
  }
  CreatePage();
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
  return page->GetTextOfRegions(regions);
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
    if (!FYOLODetections.empty()) {
      translator.SetOutsideBlocksReader([this](const std::vector<bool>& AUsed) { return OutsideBlocks(AUsed); });
      FRects = translator.Translate(FYOLODetections);
      AlignModelBlocks();
    } else if (FReadingBlocks.size() == FPdfBlocks.size()) {
      if (FReadingTexts.size() == FReadingBlocks.size())
        translator.SetBlockTextReader([this](size_t AIndex, const TPdfDeviceRect&) { return FReadingTexts[AIndex]; });
      FRects = translator.Translate(FReadingBlocks);
      RestoreBlockRects();
    } else {
      FRects = translator.Translate(FPdfBlocks);
    }
    FReport = translator.Report();
    FReport.PageNumber = FPageNumber;
  } catch (const std::exception& e) {
    FMessage = e.what();
    return false;
  }
  return true;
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

namespace {

bool SameRect(const TPdfRect& A, const TPdfRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// Pages being composed at this moment in the process (CreatePage).
std::atomic<int> GPagesComposing{0};

}  // namespace

void TPageCreator::CreatePage() {
  double width = 0, height = 0;
  SourcePageSize(width, height);
  TPdfPage* page = FTargetPdfView.Document().NewPage(width, height, -1);
  // The new page is turned like the source, so it shows the way the source shows.
  TPdfPage* source = FPdfControl.CurrentPage();
  if (page && source && source->Rotation() != TPdfPageRotation::prNormal) SetPageRotation(*page, source->Rotation());
  FTargetPdfView.DocumentChanged();
  FTargetPdfView.SetPageNumber(FTargetPdfView.PageCount());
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
  // The page's content is written once, after everything was added.
  struct TDeferred {
    TPdfPageFrame& Frame;
    const bool Was;
    explicit TDeferred(TPdfPageFrame& AFrame) : Frame(AFrame), Was(AFrame.ContentDeferred()) {
      Frame.SetContentDeferred(true);
    }
    ~TDeferred() { Frame.SetContentDeferred(Was); }
  } deferred(FTargetPdfView);
  // Counted while it is composed; the region pictures made before go with the page.
  struct TComposing {
    std::vector<TRegionPicture>& Pictures;
    explicit TComposing(std::vector<TRegionPicture>& APictures) : Pictures(APictures) { ++GPagesComposing; }
    ~TComposing() {
      --GPagesComposing;
      Pictures.clear();
    }
  } composing(FRegionPictures);
  PrepareRegionPictures();
  DrawPageObject();
  WritePageText(FPdfControl);
  FTargetPdfView.GenerateContent();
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
    requests.push_back(std::move(request));
  }
  // One region is drawn when it is needed, as any other.
  if (requests.size() < 2) {
    FRegionPictures.clear();
    return;
  }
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
  if (AWithText) options.DropTextIn = FRewritten;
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
  const int count = FPdfControl.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = FPdfControl.GetObjectType(i);
    if (type == TPageObjectType::potText || type == TPageObjectType::potUnknown) continue;
    DrawObject(FPdfControl.GetObjectHandle(i), type, FPdfControl.GetObjectBounds(i),
               [&] { return FPdfControl.GetObjectBitmap(i); });
  }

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
      double offset = 0;
      if (w > 5 && h > 5) {
        FTargetPdfView.ClonePathObject(AObject, TPdfPoint{FShiftX, FShiftY});
      } else if (w < 5 && h > 10) {
        const double width = rule(n.Right - n.Left, offset);
        const double x = n.Left + offset + FShiftX;
        FTargetPdfView.DrawLine(x, n.Top + FShiftY, x, n.Bottom + FShiftY, clBlack, width);
      } else {
        const double width = rule(n.Top - n.Bottom, offset);
        const double y = n.Bottom + offset + FShiftY;
        FTargetPdfView.DrawLine(n.Left + FShiftX, y, n.Right + FShiftX, y, clBlack, width);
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

double TPageCreator::LineSpace(const std::vector<std::string>& ALines, double AFontSize, const TPdfRect& ABounds) {
  const double gap = std::max(0.12 * AFontSize, 3.0);
  double v = gap + AFontSize;
  const double height = ABounds.Top - ABounds.Bottom;
  const double lines = static_cast<double>(ALines.size());
  for (;;) {
    if (height > lines * (v + AFontSize)) return v;
    if (v <= 0) return 0;
    v -= 1;
  }
}

int TPageCreator::FindOptimalFontSize(const std::function<double(const std::string&, double)>& AMeasure,
                                      const std::string& S, double ABoxWidth, double ABoxHeight, int AMinFontSize,
                                      int AMaxFontSize) {
  // Word wrap as a text layout does it: words (with their following blanks) stay whole,
  // a line break starts a new line, a word wider than the box takes a line of its own.
  auto neededHeight = [&](int ASize) {
    int lines = 0;
    for (const std::string& paragraph : TextToLines(S)) {
      double lineWidth = 0;
      int paragraphLines = 1;
      size_t pos = 0;
      while (pos < paragraph.size()) {
        size_t end = paragraph.find(' ', pos);
        end = end == std::string::npos ? paragraph.size() : end + 1;
        const double w = AMeasure(paragraph.substr(pos, end - pos), ASize);
        if (lineWidth > 0 && lineWidth + w > ABoxWidth) {
          ++paragraphLines;
          lineWidth = w;
        } else {
          lineWidth += w;
        }
        pos = end;
      }
      lines += paragraphLines;
    }
    return lines * ASize * 1.2;
  };
  int low = AMinFontSize, high = AMaxFontSize, result = AMinFontSize;
  while (low <= high) {
    int mid = (high - low) / 2 + low;
    if (mid == 0) mid = 1;
    const double h = neededHeight(mid);
    if (h > 0 && h <= ABoxHeight) {
      result = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return result;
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

double TPageCreator::MeasureText(const std::string& AText, double ASize) const {
  return FTargetPdfView.MeasureText(AText, ASize);
}

void TPageCreator::WritePageText(TPdfPageFrame& APdfView) {
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  std::vector<TPdfRect> boxes;
  boxes.reserve(FRects.size());
  for (const TTextRect& block : FRects) {
    const TPdfRect pageRect =
        Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    boxes.push_back(ClampToPage(Shifted(pageRect, FShiftX, FShiftY), pageWidth, pageHeight));
  }
  // Text running up or down the page (a stamp in the margin, an axis label, a rotated
  // table) cannot be written turned: its blocks keep the source's glyphs as pictures, one
  // per region of turned blocks lying together, and take no room from the blocks around.
  const std::vector<bool>& vertical = FVertical;
  std::vector<TPdfRect> turned;
  for (size_t i = 0; i < FRects.size(); ++i) {
    if (!vertical[i]) continue;
    const TTextRect& block = FRects[i];
    turned.push_back(Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom))));
    boxes[i] = TPdfRect{};
  }
  for (const TPdfRect& region : TurnedRegions(turned, FRewritten)) CopyRegionAsPicture(region, true, true);
  std::vector<float> sizes;
  sizes.reserve(FRects.size());
  for (const TTextRect& block : FRects) sizes.push_back(block.FontSize);
  SeparateBoxes(boxes, sizes);
  const std::vector<TPdfRect> pictures = InlinePictures(APdfView, boxes);
  for (size_t i = 0; i < FRects.size(); ++i) {
    if (FOnProcessMessages) FOnProcessMessages();
    if (vertical[i]) continue;
    // The pictures standing inside this block's box (most of their area in it).
    FBlockObstacles.clear();
    for (const TPdfRect& p : pictures) {
      const TPdfRect& b = boxes[i];
      const double w = std::min(p.Right, b.Right) - std::max(p.Left, b.Left);
      const double h = std::min(p.Top, b.Top) - std::max(p.Bottom, b.Bottom);
      if (w > 0 && h > 0 && w * h * 2 >= (p.Right - p.Left) * (p.Top - p.Bottom)) FBlockObstacles.push_back(p);
    }
    // A bold or italic block is laid out and written in that face of the page font.
    FTargetPdfView.SelectFontStyle(i < FStyles.size() ? FStyles[i] : TFontStyle::fsRegular);
    WriteBlock(FRects[i], boxes[i], APdfView);
  }
  FBlockObstacles.clear();
  FTargetPdfView.SelectFontStyle(TFontStyle::fsRegular);
}

std::vector<TPdfRect> TPageCreator::InlinePictures(TPdfPageFrame& APdfView, const std::vector<TPdfRect>& ABoxes) {
  // The drawings copied as they are (paths cloned whole, images) that meet a block's box.
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  std::vector<TPdfRect> candidates;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = APdfView.GetObjectType(i);
    if (type != TPageObjectType::potPath && type != TPageObjectType::potImage) continue;
    const TPdfRect b = Normalized(APdfView.GetObjectBounds(i));
    if (type == TPageObjectType::potPath &&
        !(b.Left > 0 && b.Bottom > 0 && b.Right - b.Left > 5 && b.Top - b.Bottom > 5))
      continue;
    const TPdfRect placed = ClampToPage(Shifted(b, FShiftX, FShiftY), pageWidth, pageHeight);
    if (!(placed.Right > placed.Left && placed.Top > placed.Bottom)) continue;
    const bool meets = std::any_of(ABoxes.begin(), ABoxes.end(), [&](const TPdfRect& B) {
      return placed.Left < B.Right && placed.Right > B.Left && placed.Bottom < B.Top && placed.Top > B.Bottom;
    });
    if (meets) candidates.push_back(placed);
  }
  if (candidates.empty()) return candidates;
  // A drawing holding source text (a frame around words, a highlight, a background) is
  // part of the text around it, no picture standing in the line.
  TPdfPage* page = APdfView.CurrentPage();
  std::vector<TPdfPoint> centres;
  const int chars = page ? page->CharCount() : 0;
  for (int i = 0; i < chars; ++i) {
    if (page->IsGeneratedChar(i)) continue;
    const uint32_t c = page->ReadChar(i);
    if (c == ' ' || c == '\r' || c == '\n') continue;
    const TPdfRect b = page->GetCharBox(i);
    centres.push_back({(b.Left + b.Right) / 2 + FShiftX, (b.Top + b.Bottom) / 2 + FShiftY});
  }
  const TPagePointGrid grid(std::move(centres));
  std::erase_if(candidates, [&](const TPdfRect& R) {
    bool text = false;
    grid.ForEachInside(R, [&](int) { text = true; });
    return text;
  });
  return candidates;
}

std::vector<TFontStyle> TPageCreator::BlockStyles(TPdfPageFrame& APdfView) {
  // Text objects by the centre of their bounds, with their style and their number of
  // characters (blanks not counted).
  struct TRun {
    double X, Y;
    int Style;
    int Chars;
  };
  std::vector<TRun> runs;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (APdfView.GetObjectType(i) != TPageObjectType::potText) continue;
    const TPdfPageObjectHandle object = APdfView.GetObjectHandle(i);
    if (!object) continue;
    int chars = 0;
    for (unsigned char c : object->Text) chars += (c & 0xC0) != 0x80 && c > 0x20;
    if (chars == 0) continue;
    const TPdfRect& b = object->Bounds;
    runs.push_back({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2, static_cast<int>(FontStyleOf(object->Font)), chars});
  }
  // A block takes the style of most of its characters (regular on a tie).
  std::vector<TFontStyle> styles(FRects.size(), TFontStyle::fsRegular);
  for (size_t k = 0; k < FRects.size(); ++k) {
    const TTextRect& block = FRects[k];
    const TPdfRect r = Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    int chars[4] = {};
    for (const TRun& run : runs)
      if (run.X > r.Left && run.X < r.Right && run.Y > r.Bottom && run.Y < r.Top) chars[run.Style & 3] += run.Chars;
    int best = 0;
    for (int s = 1; s < 4; ++s)
      if (chars[s] > chars[best]) best = s;
    styles[k] = static_cast<TFontStyle>(best);
  }
  return styles;
}

std::vector<bool> TPageCreator::VerticalBlocks(TPdfPageFrame& APdfView) {
  // Text objects by the centre of their bounds, and whether their baseline runs closer to
  // the page's vertical than to its horizontal.
  struct TRun {
    double X, Y;
    bool Vertical;
  };
  std::vector<TRun> runs;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (APdfView.GetObjectType(i) != TPageObjectType::potText) continue;
    const TPdfPageObjectHandle object = APdfView.GetObjectHandle(i);
    if (!object || TrimBlanks(object->Text).empty()) continue;
    const TPdfRect& b = object->Bounds;
    runs.push_back({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2,
                    std::fabs(object->Matrix.b) > std::fabs(object->Matrix.a)});
  }
  std::vector<TPdfPoint> centres;
  centres.reserve(runs.size());
  for (const TRun& run : runs) centres.push_back({run.X, run.Y});
  const TPagePointGrid grid(std::move(centres));
  std::vector<bool> vertical(FRects.size(), false);
  for (size_t k = 0; k < FRects.size(); ++k) {
    const TTextRect& block = FRects[k];
    const TPdfRect r = Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    int up = 0, level = 0;
    grid.ForEachInside(r, [&](int AIndex) { ++(runs[static_cast<size_t>(AIndex)].Vertical ? up : level); });
    vertical[k] = up > level;
  }
  return vertical;
}

// Lays AText out at AFontSize in the box: the lines (empty ones dropped) and the pitch
// between baselines. True when every line fits the box's width and all lines its height.
bool TPageCreator::LayoutLines(const std::string& AText, double AFontSize, const TBlockBox& ABox, bool AWrapByWords,
                               bool AIsToc, std::vector<std::string>& ALines, double& APitch) const {
  ALines.clear();
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  const double descender = font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25;
  const double lineHeight = ascender + descender;  // the glyph band of one line, in sizes
  const double width = ABox.Width();
  auto measure = [&](const std::string& S) { return MeasureText(S, AFontSize); };

  TStringArray raw;
  if (AWrapByWords) {
    raw = FTargetPdfView.WrapText(AText, AFontSize, width);
  } else {
    // In doubles: a damaged page's corners can be a whole int range apart.
    const double dw = static_cast<double>(ABox.Device.Right) - ABox.Device.Left;
    const double perSize = IsSingleByteText(AText) ? 1.2 : 0.95;
    const int maxLen = RoundEven(dw * perSize / AFontSize);
    raw = AIsToc ? TextToLines(AText) : SplitTextByCanvas(measure, AText, maxLen, width, static_cast<float>(FLanguageScale));
  }
  if (!AIsToc) KeepClosingMarksOffLineStarts(raw, measure, width);
  for (const std::string& line : raw) {
    std::string t = TrimText(line);
    if (t.empty()) continue;
    if (measure(t) > width) {
      // A line kept whole (by the character budget, or a word longer than the box is wide)
      // but wider than the box is wrapped by measure, so no line runs past the block's
      // right edge and one long word does not shrink the whole block.
      for (const std::string& piece : SplitTextByCanvas(measure, t, 0, width, 1.0f)) {
        std::string p = TrimText(piece);
        if (!p.empty()) ALines.push_back(std::move(p));
      }
    } else {
      ALines.push_back(std::move(t));
    }
  }
  // A contents line (dot leaders, page numbers) keeps its lines as they are.
  if (!AIsToc) KeepClosingMarksOffLineStarts(ALines, measure, width);
  if (AWrapByWords) {
    APitch = std::max(1.2, lineHeight) * AFontSize;
  } else {
    APitch = LineSpace(ALines, AFontSize, ABox.Bounds) + AFontSize;
    APitch = std::max(APitch, lineHeight * AFontSize);
  }
  if (ALines.empty()) return true;
  for (const std::string& line : ALines)
    if (measure(line) > width + 0.01) return false;
  if (!FBlockObstacles.empty()) {
    // Lines step over the pictures standing in the block.
    double y = ABox.Bounds.Top - ascender * AFontSize;
    for (size_t i = 0; i < ALines.size(); ++i) {
      y = BaselineClearOfPictures(y, AFontSize, APitch, ABox);
      if (i + 1 < ALines.size()) y -= APitch;
    }
    return ABox.Bounds.Top - y + descender * AFontSize <= ABox.Height() + 0.01;
  }
  const double needed = ascender * AFontSize + (ALines.size() - 1) * APitch + descender * AFontSize;
  return needed <= ABox.Height() + 0.01;
}

double TPageCreator::BaselineClearOfPictures(double AY, double AFontSize, double APitch, const TBlockBox& ABox) const {
  if (FBlockObstacles.empty() || !(APitch > 0)) return AY;
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  const double descender = font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25;
  // A line whose glyph band meets a picture (by more than a quarter of the size: glyph
  // bands of neighbouring lines may touch it) moves down a line pitch at a time, never
  // further than the box goes.
  const double slack = 0.25 * AFontSize;
  for (double y = AY; y - descender * AFontSize >= ABox.Bounds.Bottom - APitch; y -= APitch) {
    const double top = y + ascender * AFontSize - slack, bottom = y - descender * AFontSize + slack;
    const bool blocked = std::any_of(FBlockObstacles.begin(), FBlockObstacles.end(),
                                     [&](const TPdfRect& R) { return R.Bottom < top && R.Top > bottom; });
    if (!blocked) return y;
  }
  return AY;
}

void TPageCreator::DrawLines(const std::vector<std::string>& ALines, double AFontSize, double APitch,
                             const TBlockBox& ABox, const TFontInfo* AFontInfo, TTextAlignment AAlignment,
                             double AIndent) {
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  double y = ABox.Bounds.Top - ascender * AFontSize;
  for (size_t i = 0; i < ALines.size(); ++i) {
    const std::string& line = ALines[i];
    y = BaselineClearOfPictures(y, AFontSize, APitch, ABox);
    // A centred or right-aligned block keeps its lines so in the rectangle; a block with
    // an indent keeps it (the lines were laid out that much narrower).
    double shift = i == 0 ? std::max(0.0, -AIndent) : std::max(0.0, AIndent);
    if (AAlignment != TTextAlignment::taLeft) {
      const double room = std::max(0.0, ABox.Width() - MeasureText(line, AFontSize));
      shift = AAlignment == TTextAlignment::taCenter ? room / 2 : room;
    }
    if (AFontInfo) {
      // One line per call, with the source text's colours and render mode; the rectangle
      // is one line high, so the line is written as laid out here.
      TFontInfo info = *AFontInfo;
      info.FontSize = static_cast<float>(AFontSize);
      info.Matrix = TPdfMatrix{};
      TPdfRect lineRect{ABox.Bounds.Left + shift, y + AFontSize, ABox.Bounds.Right + shift, y - 1};
      FTargetPdfView.AddTextInRect(info, lineRect, line);
    } else {
      FTargetPdfView.AddText(line, static_cast<float>(AFontSize), ABox.Bounds.Left + shift, y, clBlack, 255);
    }
    y -= APitch;
  }
}

void TPageCreator::WriteBlock(const TTextRect& ABlock, const TPdfRect& ABox, TPdfPageFrame& APdfView) {
  std::string rectText = ABlock.TargetText;
  if (rectText.empty()) return;
  const bool isToc = IsTocText(ABlock.Text);
  if (isToc)
    rectText = ReplaceAll(rectText, ".\r\n", ".");
  else
    rectText = TrimText(rectText);
  if (TrimBlanks(rectText).empty()) rectText = isToc ? ABlock.Text : TrimText(ABlock.Text);
  if (TrimBlanks(rectText).empty()) return;

  TBlockBox box;
  box.Device = RoundRect(ABlock.Left, ABlock.Top, ABlock.Right, ABlock.Bottom);
  const TPdfRect pageRect = Normalized(APdfView.DeviceToPage(box.Device));
  box.Bounds = ABox;
  if (box.Width() <= 0 || box.Height() <= 0) return;

  std::vector<std::string> lines;
  double pitch = 0;
  // A size at which even one line is taller than the box cannot fit: the walk down starts
  // at the first size of its steps below that (a damaged page can ask for 10,000 points,
  // 20,000 layouts of the block).
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double lineHeight =
      (font ? std::max(1.0, font->Ascender()) : 1.0) + (font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25);
  const double tallest = std::max((box.Height() + 0.01) / lineHeight, SmallestFontSize);
  // A hanging or first-line indent is kept when it leaves the lines room: the lines are
  // laid out narrower by it and the first line, or the others, start that much further in.
  double indent = ABlock.Alignment == TTextAlignment::taLeft && !isToc ? ABlock.Indent : 0.0;
  if (std::fabs(indent) * 3 > box.Width()) indent = 0;
  auto narrowed = [&]() {
    TBlockBox b = box;
    b.Bounds.Right -= std::fabs(indent);
    const double ppiX = FPdfControl.PixelsPerInchX() > 0 ? FPdfControl.PixelsPerInchX() : 96.0;
    b.Device.Right -= RoundEven(std::fabs(indent) * ppiX / 72.0);
    return b;
  };
  auto fitDown = [&](double AStart, bool AWrapByWords) {
    const TBlockBox layoutBox = narrowed();
    auto fits = [&](double ASize) {
      return LayoutLines(rectText, ASize, layoutBox, AWrapByWords, isToc, lines, pitch);
    };
    double size = AStart;
    if (size > tallest) size -= std::floor((size - tallest) / FontSizeStep) * FontSizeStep;
    // Far above any text's size (a damaged page; a tall box) the largest size of the steps
    // that fits is searched by halves, between one that fits and one that does not.
    if (size > FineFitFrom && !fits(size)) {
      long failing = 0;  // steps below size
      long fitting = static_cast<long>(std::floor((size - FineFitFrom) / FontSizeStep));
      if (fits(size - fitting * FontSizeStep)) {
        while (fitting - failing > 1) {
          const long mid = failing + (fitting - failing) / 2;
          (fits(size - mid * FontSizeStep) ? fitting : failing) = mid;
        }
        size -= fitting * FontSizeStep;
        fits(size);  // the lines of that size
        return size;
      }
      size -= fitting * FontSizeStep;
    }
    while (!fits(size) && size - FontSizeStep >= SmallestFontSize) size -= FontSizeStep;
    return size;
  };

  if (FFontSIze > 0) {
    const double size = fitDown(FFontSIze, false);
    DrawLines(lines, size, pitch, box, nullptr, ABlock.Alignment, indent);
    return;
  }

  const TFontInfo info = APdfView.FontInRectangle(
      TPdfRect{pageRect.Left - 5, pageRect.Top + 5, pageRect.Right + 5, pageRect.Bottom - 5});
  const double sourceSize = static_cast<double>(info.Matrix.a) * info.FontSize;
  if (sourceSize > 0) {
    TStringArray items;
    if (SplitIfList(rectText, items)) {
      // A bullet with nothing after it (a stray bullet read with the block) is no item.
      std::erase_if(items, [](const std::string& AItem) {
        const std::string t = TrimBlanks(AItem);
        return t.empty() || t == "\xE2\x80\xA2";
      });
      if (!items.empty()) rectText = JoinLines(items, "\n");
      // Several items in one block each begin a line of their own; one indent cannot serve them.
      if (items.size() > 1) indent = 0;
    }
    TFontInfo writeInfo = info;
    // Invisible source text (an OCR layer) must not make the translation invisible.
    if (writeInfo.RenderMode == 3 || writeInfo.RenderMode == 7) writeInfo.RenderMode = 0;
    if (writeInfo.FillA == 0) writeInfo.FillA = 255;
    const double size = fitDown(sourceSize, true);
    DrawLines(lines, size, pitch, box, &writeInfo, ABlock.Alignment, indent);
    return;
  }

  const double ppi = FPdfControl.PixelsPerInchX() > 0 ? FPdfControl.PixelsPerInchX() : 96.0;
  const double dw = static_cast<double>(box.Device.Right) - box.Device.Left;
  const double dh = static_cast<double>(box.Device.Bottom) - box.Device.Top;
  double size;
  const double textWidthPx = MeasureText(rectText, RoundEven(ABlock.FontSize)) * ppi / 72.0;
  if (ABlock.FontSize > 1 && textWidthPx * ABlock.FontSize < dw * dh) {
    size = ABlock.FontSize;
  } else {
    size = FindOptimalFontSize([this](const std::string& S, double ASize) { return MeasureText(S, ASize); },
                               ABlock.Text, box.Width(), box.Height(), 6, 40);
  }
  size = fitDown(size, false);
  DrawLines(lines, size, pitch, box, nullptr, ABlock.Alignment, indent);
}

}  // namespace pdft
