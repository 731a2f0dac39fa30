/*
 * Presents one page of an owned PDF document as a view and writes new content to it. The geometry
 * setters lead to UpdatePageDrawInfo, which works out the draw rectangle that coordinate
 * conversion and whole-page rendering then share. Additions go through the authoring object, and
 * GenerateContent writes what is pending, at once or later when content is deferred. Reading goes
 * through Objects(), which first writes pending additions and then keeps the page's object list
 * until the page, the document or the content changes. The authoring object is built on the
 * document, so the two are replaced together.
 */
#include "core/pipeline/PdfPageFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <istream>
#include <iterator>
#include <unordered_map>

#include "core/pdf/PdfAuthoring.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PagePointGrid.h"

namespace pdft {

namespace {

// The largest raster a rendering makes (1 GiB of BGRA): a page at a zoom of thousands of
// percent is painted in tiles, never as one bitmap.
constexpr long long MaxRenderPixels = 1LL << 28;

// The product is formed in long long, where two int sizes cannot overflow it. 16384 x 16384 is
// exactly the limit and passes; 20000 x 20000 is 400,000,000 against 268,435,456 and is refused.
bool TooLarge(long long AWidth, long long AHeight) { return AWidth * AHeight > MaxRenderPixels; }

// Nearest integer, halves to even (the default rounding mode).
int RoundEven(double v) { return static_cast<int>(std::lrint(v)); }

// Characters of a text object's UTF-8 text, blanks left out.
size_t VisibleCharCount(const std::string& AText) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so each character is counted at its
  // lead byte: an accented e, a blank and an a are four bytes and count as 2. Only the four ASCII
  // blanks listed are left out; a no-break space counts.
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80 && c != ' ' && c != '\t' && c != '\r' && c != '\n') ++n;
  return n;
}

// The two halves of a UTF-16 pair, which codes a character above U+FFFF; WrapText tests both so
// that it keeps such a pair on one line.
bool IsSurrogateLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsSurrogateTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

TPdfPageFrame::TPdfPageFrame()
    : FDocument(std::make_unique<TPdfDocument>()), FAuthoring(std::make_unique<TPdfAuthoring>(*FDocument)) {}

TPdfPageFrame::~TPdfPageFrame() {
  // The authoring object was constructed on *FDocument, so it goes while the document still
  // exists, whatever the order of the members' declarations.
  FAuthoring.reset();
  FDocument.reset();
}

TPdfAuthoring& TPdfPageFrame::Authoring() { return *FAuthoring; }

// --- Document and page ----------------------------------------------------------------

void TPdfPageFrame::LoadFromFile(const std::string& AFileName, const std::string& APassword) {
  // Its destructor runs on both ways out of the load. Success and failure alike leave the frame on
  // page 0, unscrolled, with its geometry worked out for what the document now holds, while a load
  // error still reaches the caller.
  struct TReset {
    TPdfPageFrame* F;
    ~TReset() {
      F->FAuthoring->Reset();
      F->FPageIndex = 0;
      F->FPageNumber = 0;
      F->FHorzPos = F->FVertPos = 0;
      // Runs while a load error may be unwinding: nothing may escape.
      try {
        // This also calls the OnPageChange handler, so an exception thrown by the handler is
        // swallowed here as well.
        F->PageContentChanged(true);
      } catch (...) {
      }
    }
  } reset{this};
  FDocument->LoadFromFile(AFileName, APassword);
}

void TPdfPageFrame::OpenWithDocument(std::unique_ptr<TPdfDocument> ADocument) {
  Close();
  // Close has already run, so null leaves the frame holding its former document object, closed,
  // and raises no page change.
  if (!ADocument) return;
  // The old authoring object must go before the assignment below destroys the document it was
  // built on.
  FAuthoring.reset();
  FDocument = std::move(ADocument);
  FAuthoring = std::make_unique<TPdfAuthoring>(*FDocument);
  FPageIndex = 0;
  FPageNumber = 0;
  PageContentChanged(true);
}

// The document and authoring objects stay allocated, so FDocument and FAuthoring can be
// dereferenced without a null test after closing. The false argument keeps OnPageChange silent.
void TPdfPageFrame::Close() {
  FDocument->Close();
  FAuthoring->Reset();
  FPageIndex = 0;
  FHorzPos = FVertPos = 0;
  PageContentChanged(false);
}

// For callers that loaded or changed the document through Document(), as ComposePage does. An
// index past the end moves to the last page: index 7 of 5 pages becomes 4, and with no pages it
// becomes 0.
void TPdfPageFrame::DocumentChanged() {
  if (FPageIndex >= PageCount()) FPageIndex = std::max(0, PageCount() - 1);
  PageContentChanged(true);
}

// An inactive document counts as having no pages, which lets SetPageIndex settle on 0 and
// GotoNextPage answer false without tests of their own.
int TPdfPageFrame::PageCount() const { return FDocument->Active() ? FDocument->PageCount() : 0; }

bool TPdfPageFrame::IsPageValid() const {
  return FDocument->Active() && FPageIndex >= 0 && FPageIndex < FDocument->PageCount();
}

TPdfPage* TPdfPageFrame::CurrentPage() {
  if (!IsPageValid()) return nullptr;
  return &FDocument->Pages(FPageIndex);
}

void TPdfPageFrame::SetPageIndex(int AValue) {
  // The order of the two limits matters: with no pages the first gives -1 and the second lifts it
  // to 0.
  if (AValue >= PageCount()) AValue = PageCount() - 1;
  if (AValue < 0) AValue = 0;
  if (AValue == FPageIndex) return;
  int old = FPageIndex;
  // Only pages in use keep their library page open.
  if (FDocument->Active() && old >= 0 && old < FDocument->PageCount() && FDocument->IsPageLoaded(old)) {
    TPdfPage& page = FDocument->Pages(old);
    // In use means holding unwritten additions or loaded annotations. IsPageLoaded was asked
    // first, so Pages(old) is reached only for a page that is already loaded.
    if (!FAuthoring->HasPending(page) && !page.Annotations().AnnotationsLoaded()) page.Close();
  }
  FPageIndex = AValue;
  // Cleared before the geometry is worked out, because UpdatePageDrawInfo only clamps the
  // positions it finds and would otherwise carry the old page's scrolling over.
  FHorzPos = FVertPos = 0;
  PageContentChanged(true);
}

// Numbers are one-based: 3 selects index 2. Where a move is made, SetPageIndex brings numbers out
// of range to the first or last page.
void TPdfPageFrame::SetPageNumber(int AValue) {
  FPageNumber = AValue;
  if (AValue != PageNumber()) SetPageIndex(AValue - 1);
}

bool TPdfPageFrame::GotoNextPage() {
  if (FPageIndex >= PageCount() - 1) return false;
  SetPageIndex(FPageIndex + 1);
  return true;
}

bool TPdfPageFrame::GotoPrevPage() {
  if (FPageIndex <= 0) return false;
  SetPageIndex(FPageIndex - 1);
  return true;
}

// The handler comes last, so that it finds the new draw rectangle and reads the objects afresh.
void TPdfPageFrame::PageContentChanged(bool ARaise) {
  InvalidateObjects();
  UpdatePageDrawInfo();
  if (ARaise && OnPageChange) OnPageChange();
}

// --- Geometry --------------------------------------------------------------------------

void TPdfPageFrame::SetClientSize(int AWidth, int AHeight) {
  FClientWidth = AWidth;
  FClientHeight = AHeight;
  UpdatePageDrawInfo();
}

// A headless frame reports its drawn page as the client area. These numbers therefore do not tell
// the two kinds of frame apart, which is why CaptureGeometry records Headless as well and
// ApplyGeometry then passes 0 x 0 instead of the sizes.
int TPdfPageFrame::ClientWidth() const { return Headless() ? FDrawWidth : FClientWidth; }
int TPdfPageFrame::ClientHeight() const { return Headless() ? FDrawHeight : FClientHeight; }

void TPdfPageFrame::SetPixelsPerInch(double ADpiX, double ADpiY) {
  // The test is written so that zero, negative values and NaN all fall back to 96.
  FDpiX = ADpiX > 0 ? ADpiX : 96;
  FDpiY = ADpiY > 0 ? ADpiY : 96;
  UpdatePageDrawInfo();
}

void TPdfPageFrame::SetScrollBarExtent(int AVertBarWidth, int AHorzBarHeight) {
  FVertBarWidth = std::max(0, AVertBarWidth);
  FHorzBarHeight = std::max(0, AHorzBarHeight);
  UpdatePageDrawInfo();
}

void TPdfPageFrame::SetScaleMode(TPdfControlScaleMode AValue) {
  if (AValue == FScaleMode) return;
  FScaleMode = AValue;
  UpdatePageDrawInfo();
}

void TPdfPageFrame::SetZoomPercentage(int AValue) {
  // Clamped before the comparison, so asking for 20000 while at 10000 counts as no change and does
  // no work.
  AValue = std::clamp(AValue, 1, 10000);
  if (AValue == FZoomPercentage) return;
  FZoomPercentage = AValue;
  UpdatePageDrawInfo();
}

void TPdfPageFrame::SetRotation(TPdfPageRotation AValue) {
  if (AValue == FRotation) return;
  FRotation = AValue;
  UpdatePageDrawInfo();
}

void TPdfPageFrame::SetPageShadowColor(uint32_t AValue) {
  FPageShadowColor = AValue;
  UpdatePageDrawInfo();
}
void TPdfPageFrame::SetPageShadowSize(int AValue) {
  FPageShadowSize = AValue;
  UpdatePageDrawInfo();
}
void TPdfPageFrame::SetPageShadowPadding(int AValue) {
  FPageShadowPadding = AValue;
  UpdatePageDrawInfo();
}

// The corner is negative once a page larger than the view is scrolled: at scroll position 120,
// Left is -120.
TPdfDeviceRect TPdfPageFrame::GetPageRect() const {
  return TPdfDeviceRect{FDrawX, FDrawY, FDrawX + FDrawWidth, FDrawY + FDrawHeight};
}

// Gives the page's size in pixels for the limits passed. The caller has already exchanged width
// and height for a quarter turn. Headless frames use zoom whatever FScaleMode says, having no
// client area to fit into.
void TPdfPageFrame::ComputeSize(double APageWidth, double APageHeight, double ADpiX, double ADpiY, int AMaxWidth,
                                int AMaxHeight, int& AW, int& AH) const {
  TPdfControlScaleMode mode = Headless() ? TPdfControlScaleMode::smZoom : FScaleMode;
  switch (mode) {
    // The full height is tried first and the width only if that overflows. A 612 x 792 page in
    // 1000 x 600 becomes 464 x 600; in 300 x 600 the width 464 is too much, so it becomes 300 x
    // 388.
    case TPdfControlScaleMode::smFitAuto:
      AW = RoundEven(APageWidth / APageHeight * AMaxHeight);
      AH = AMaxHeight;
      if (AW > AMaxWidth) {
        AW = AMaxWidth;
        AH = RoundEven(APageHeight / APageWidth * AMaxWidth);
      }
      break;
    case TPdfControlScaleMode::smFitWidth:
      AW = AMaxWidth;
      AH = RoundEven(APageHeight / APageWidth * AMaxWidth);
      break;
    case TPdfControlScaleMode::smFitHeight:
      AW = RoundEven(APageWidth / APageHeight * AMaxHeight);
      AH = AMaxHeight;
      break;
    case TPdfControlScaleMode::smZoom:
      // Points to inches to pixels, then zoom: 612 points at 96 dpi and 150 percent are 816 * 1.5
      // = 1224 pixels.
      AW = RoundEven(APageWidth / 72.0 * ADpiX * FZoomPercentage / 100.0);
      AH = RoundEven(APageHeight / 72.0 * ADpiY * FZoomPercentage / 100.0);
      break;
  }
  // Room for the shadow is taken off after the mode's own calculation, so zoomed pages shrink by
  // it too: padding 44 and size 4 take 48 pixels from each dimension. In a tiny client area the
  // result can drop to zero or below, which RenderPage answers with an empty bitmap.
  if (!Headless() && FPageShadowColor != clNone && FPageShadowSize > 0 && FPageShadowPadding > 0) {
    AW -= FPageShadowPadding + FPageShadowSize;
    AH -= FPageShadowPadding + FPageShadowSize;
  }
}

// Derives the draw size, the scroll bars and the scroll positions, then has AdjustDrawPos place
// the page. Without a valid page, or with a page size that is not positive, it returns early and
// the previous values stay.
void TPdfPageFrame::UpdatePageDrawInfo() {
  if (!IsPageValid()) return;
  TPdfPage& page = FDocument->Pages(FPageIndex);
  double pw = page.Width(), ph = page.Height();
  if (!(pw > 0) || !(ph > 0)) return;
  double dpiX = FDpiX, dpiY = FDpiY;
  // A quarter turn lays the page on its side: 612 x 792 is measured as 792 x 612, so that the fit
  // modes work with the shape seen on screen. A half turn keeps the shape and needs no exchange.
  if (FRotation == TPdfPageRotation::pr90Clockwise || FRotation == TPdfPageRotation::pr90CounterClockwide) {
    std::swap(pw, ph);
    std::swap(dpiX, dpiY);
  }
  int w = 0, h = 0;
  if (Headless()) {
    // The zero limits are not read, since ComputeSize turns to zoom for a headless frame and only
    // the fit modes use them.
    ComputeSize(pw, ph, dpiX, dpiY, 0, 0, w, h);
    FDrawWidth = w;
    FDrawHeight = h;
    FHorzVisible = FVertVisible = false;
    FHorzPos = FVertPos = 0;
    FHorzPage = w;
    FVertPage = h;
    FDrawX = FDrawY = 0;
    return;
  }
  int maxW = FClientWidth, maxH = FClientHeight;
  ComputeSize(pw, ph, dpiX, dpiY, maxW, maxH, w, h);
  // A horizontal bar costs height, which may in turn call for a vertical bar, hence this order.
  // Client 800 x 600, bars of 17 and a zoomed page of 1000 x 590: 800 < 1000 leaves a height of
  // 583, which is less than 590, so the width drops to 783 and both bars show.
  if (maxW < w) {
    maxH -= FHorzBarHeight;
    // The fit modes take the size from the limits, so the page is measured again in the space the
    // bar leaves; in zoom mode the result is the same as before.
    ComputeSize(pw, ph, dpiX, dpiY, maxW, maxH, w, h);
  }
  if (maxH < h) {
    maxW -= FVertBarWidth;
    ComputeSize(pw, ph, dpiX, dpiY, maxW, maxH, w, h);
  }
  FHorzVisible = maxW < w;
  FVertVisible = maxH < h;
  FHorzPage = maxW;
  FVertPage = maxH;
  FDrawWidth = w;
  FDrawHeight = h;
  // HorzScrollMax and VertScrollMax read the visibility, page extent and draw size assigned above,
  // so those come first. A position of 300 whose new maximum is 200 becomes 200, and a direction
  // without a bar goes back to 0.
  FHorzPos = FHorzVisible ? std::clamp(FHorzPos, 0, HorzScrollMax()) : 0;
  FVertPos = FVertVisible ? std::clamp(FVertPos, 0, VertScrollMax()) : 0;
  AdjustDrawPos();
}

// Centres a page smaller than the free area and otherwise shifts it by the scroll position. With
// 800 pixels free, a page 600 wide starts at 100; one 1000 wide, scrolled by 50, starts at -50.
void TPdfPageFrame::AdjustDrawPos() {
  if (Headless()) {
    FDrawX = FDrawY = 0;
    return;
  }
  int availW = FClientWidth - (FVertVisible ? FVertBarWidth : 0);
  int availH = FClientHeight - (FHorzVisible ? FHorzBarHeight : 0);
  int x = std::max(0, (availW - FDrawWidth) / 2);
  int y = std::max(0, (availH - FDrawHeight) / 2);
  FDrawX = x - (FHorzVisible ? FHorzPos : 0);
  FDrawY = y - (FVertVisible ? FVertPos : 0);
}

// The part of the page that does not fit: a page 1000 wide with 783 visible scrolls from 0 to 217.
int TPdfPageFrame::HorzScrollMax() const { return FHorzVisible ? std::max(0, FDrawWidth - FHorzPage) : 0; }
int TPdfPageFrame::VertScrollMax() const { return FVertVisible ? std::max(0, FDrawHeight - FVertPage) : 0; }

// Takes offsets relative to the present position and answers true only if a position really moved,
// so a caller can skip repainting at the end of the range. A direction without a scroll bar is
// ignored. The sum is formed in long long because an extreme offset would overflow int.
bool TPdfPageFrame::ScrollContent(int AXOffset, int AYOffset) {
  int dx = 0, dy = 0;
  if (AYOffset != 0 && FVertVisible) {
    int old = FVertPos;
    FVertPos = static_cast<int>(std::clamp<long long>(static_cast<long long>(FVertPos) + AYOffset, 0, VertScrollMax()));
    dy = old - FVertPos;
  }
  if (AXOffset != 0 && FHorzVisible) {
    int old = FHorzPos;
    FHorzPos = static_cast<int>(std::clamp<long long>(static_cast<long long>(FHorzPos) + AXOffset, 0, HorzScrollMax()));
    dx = old - FHorzPos;
  }
  if (dx == 0 && dy == 0) return false;
  AdjustDrawPos();
  return true;
}

// Turns an absolute target into offsets for ScrollContent, which holds the result to the scroll
// range. As that range comes from the geometry in force, ApplyGeometry calls this after its other
// setters.
bool TPdfPageFrame::ScrollContentTo(int AX, int AY) {
  long long dx = static_cast<long long>(AX) - FHorzPos;
  long long dy = static_cast<long long>(AY) - FVertPos;
  return ScrollContent(static_cast<int>(std::clamp<long long>(dx, INT32_MIN, INT32_MAX)),
                       static_cast<int>(std::clamp<long long>(dy, INT32_MIN, INT32_MAX)));
}

// --- Coordinates -----------------------------------------------------------------------

TPdfPoint TPdfPageFrame::DeviceToPage(double ADeviceX, double ADeviceY) const {
  // Every conversion here hands the page the same draw rectangle and FRotation, so results of the
  // overloads fit each other and go out of date together when the geometry changes. Without a
  // valid page they answer default values.
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex)
      .DeviceToPage(FDrawX, FDrawY, FDrawWidth, FDrawHeight, ADeviceX, ADeviceY, FRotation);
}

TPdfRect TPdfPageFrame::DeviceToPage(const TPdfDeviceRect& ARect) const {
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex).DeviceToPage(FDrawX, FDrawY, FDrawWidth, FDrawHeight, ARect, FRotation);
}

TPdfDevicePoint TPdfPageFrame::PageToDevice(double APageX, double APageY) const {
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex).PageToDevice(FDrawX, FDrawY, FDrawWidth, FDrawHeight, APageX, APageY, FRotation);
}

TPdfDeviceRect TPdfPageFrame::PageToDevice(const TPdfRect& ARect) const {
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex).PageToDevice(FDrawX, FDrawY, FDrawWidth, FDrawHeight, ARect, FRotation);
}

std::vector<TPdfDeviceRect> TPdfPageFrame::PageToDevice(const std::vector<TPdfRect>& ARects) const {
  // Even without a valid page the answer has one entry per input rectangle, so callers may pair
  // the two vectors by index.
  if (!IsPageValid()) return std::vector<TPdfDeviceRect>(ARects.size());
  return FDocument->Pages(FPageIndex).PageToDevice(FDrawX, FDrawY, FDrawWidth, FDrawHeight, ARects, FRotation);
}

TPdfPoint TPdfPageFrame::PageToDeviceF(double APageX, double APageY) const {
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex)
      .PageToDeviceF(FDrawX, FDrawY, FDrawWidth, FDrawHeight, APageX, APageY, FRotation);
}

// --- Page facts ------------------------------------------------------------------------

float TPdfPageFrame::GetPageWidth() const { return IsPageValid() ? FDocument->Pages(FPageIndex).Width() : 0.0f; }
float TPdfPageFrame::GetPageHeight() const { return IsPageValid() ? FDocument->Pages(FPageIndex).Height() : 0.0f; }

void TPdfPageFrame::GetCropBox(float& ALeft, float& ABottom, float& ARight, float& ATop) const {
  // The arguments are left untouched without a valid page, so callers must initialise them, as
  // ComposePage does with zeros.
  if (!IsPageValid()) return;
  TPdfRect r = FDocument->Pages(FPageIndex).GetCropBox();
  ALeft = static_cast<float>(r.Left);
  ABottom = static_cast<float>(r.Bottom);
  ARight = static_cast<float>(r.Right);
  ATop = static_cast<float>(r.Top);
}

std::string TPdfPageFrame::PageText() const {
  if (!IsPageValid()) return {};
  TPdfPage& page = FDocument->Pages(FPageIndex);
  return page.ReadText(0, page.CharCount());
}

int TPdfPageFrame::GetCharacterCount() const {
  if (!IsPageValid()) return 0;
  return FDocument->Pages(FPageIndex).CharCount();
}

std::string TPdfPageFrame::GetTextInRect(const TPdfDeviceRect& ARect) const {
  if (!IsPageValid()) return {};
  return FDocument->Pages(FPageIndex).GetTextAt(DeviceToPage(ARect));
}

// --- Rendering -------------------------------------------------------------------------

TBitmap TPdfPageFrame::RenderPage(int ALeft, int ATop, int AWidth, int AHeight, TPdfPageRotation ARotation,
                                  TPdfPageRenderOptions AOptions) const {
  if (!FDocument->Active() || !IsPageValid() || AWidth < 1 || AHeight < 1 || TooLarge(AWidth, AHeight)) return {};
  // An unfilled raster is black; only the page's own rectangle is painted white.
  TBitmap bmp(AWidth, AHeight, 0xFF000000);
  // The bitmap has the size of the page's rectangle, not of the client area, so ALeft and ATop
  // other than zero shift the page within it.
  FDocument->Pages(FPageIndex).Draw(bmp, ALeft, ATop, AWidth, AHeight, ARotation, AOptions, 0xFFFFFF);
  return bmp;
}

TBitmap TPdfPageFrame::RenderPage(TPdfPageRotation ARotation, TPdfPageRenderOptions AOptions) const {
  return RenderPage(FDrawX, FDrawY, FDrawWidth, FDrawHeight, ARotation, AOptions);
}

TBitmap TPdfPageFrame::RenderTile(int ALeft, int ATop, int AWidth, int AHeight, int APageWidth, int APageHeight,
                                  TPdfPageRotation ARotation, TPdfPageRenderOptions AOptions) const {
  // Only the tile is held to the pixel limit, not APageWidth x APageHeight; this is what allows a
  // page at a very high zoom to be painted piece by piece.
  if (!FDocument->Active() || !IsPageValid() || AWidth < 1 || AHeight < 1 || TooLarge(AWidth, AHeight)) return {};
  TBitmap bmp(AWidth, AHeight, 0xFFFFFFFF);
  TPdfBitmap target(bmp);
  // The negative offsets bring the tile's corner to the bitmap's origin: for a tile at 2048
  // across, the page is drawn from -2048.
  FDocument->Pages(FPageIndex).DrawToPdfBitmap(target, -ALeft, -ATop, APageWidth, APageHeight, ARotation, AOptions);
  return bmp;
}

// AX and AY are the region's top left corner in points, with y up. At 300 dpi a region of 72 x 36
// points gives 300 x 150 pixels.
TBitmap TPdfPageFrame::RenderPageRegion(double AX, double AY, double AWidth, double AHeight, int ADpi) const {
  if (!FDocument->Active() || !IsPageValid() || !(AWidth > 0) || !(AHeight > 0) || ADpi <= 0) return {};
  double scale = ADpi / 72.0;
  double wd = AWidth * scale, hd = AHeight * scale;
  // Checked on the doubles, before rounding to int; in this negated form an infinite or NaN area
  // is refused too.
  if (!(wd * hd <= static_cast<double>(MaxRenderPixels))) return {};
  int w = RoundEven(wd), h = RoundEven(hd);
  if (w < 1 || h < 1 || TooLarge(w, h)) return {};
  TBitmap bmp(w, h, 0xFFFFFFFF);
  TPdfPage& page = FDocument->Pages(FPageIndex);
  double pw = page.Width(), ph = page.Height();
  // The page at Scale pixels per point, moved so that (AX, AY) lands on pixel (0, 0).
  TPdfBitmap target(bmp);
  // Page y runs up and bitmap y down, so the vertical shift is measured from the page's top: for
  // AY = 720 on a page 792 high at 300 dpi, (720 - 792) * 300 / 72 = -300, which puts the page's
  // top 300 pixels above the bitmap.
  page.DrawToPdfBitmap(target, RoundEven(-AX * scale), RoundEven((AY - ph) * scale), RoundEven(pw * scale),
                       RoundEven(ph * scale), TPdfPageRotation::prNormal, {});
  return bmp;
}

TBitmap TPdfPageFrame::RenderPageRegion(const TPdfRect& ARect, int ADpi, TPdfRegionRenderOptions AOptions) const {
  if (!FDocument->Active() || !IsPageValid()) return {};
  return RenderPageUserRegion(FDocument->Pages(FPageIndex), ARect, ADpi, AOptions);
}

// --- Authoring -------------------------------------------------------------------------

void TPdfPageFrame::LoadFont(const std::string& AFontFile) {
  // Opening the file first separates two failures: a file that cannot be opened throws, while one
  // that opens but holds no usable font only leaves FFont null.
  std::ifstream probe(AFontFile, std::ios::binary);
  if (!probe) throw EPdfException("Cannot open font file \"" + AFontFile + "\"");
  probe.close();
  try {
    FFont = TPdfFont::LoadFromFile(AFontFile);
  } catch (const EPdfException&) {
    // A file that is not a usable font leaves the frame without a font, like a font the
    // library refused; the text members then behave as without one.
    FFont = nullptr;
  }
  // Kept apart from FFont, because SelectFontStyle switches FFont to a styled face and needs the
  // plain one to return to.
  FLoadedFont = FFont;
  // The styled faces belong to the font loaded before. The flags are cleared with them, or
  // SelectFontStyle would not look for faces of the new font.
  for (int i = 0; i < 4; ++i) {
    FStyledFaces[i] = nullptr;
    FStyledFaceLooked[i] = false;
  }
}

TPdfFontHandle TPdfPageFrame::Font() const { return FFont; }

void TPdfPageFrame::SetFontFaceTags(bool AValue) { Authoring().SetFaceTags(AValue); }

void TPdfPageFrame::SetSubsetTaggedFonts(bool AValue) { Authoring().SetSubsetTaggedFonts(AValue); }

// Sets the face that later text calls draw and measure with, so it must be called before WrapText
// or MeasureText for text of that style. The search for a face is made once per style: a miss is
// remembered as null with its flag set, and the loaded font is used instead.
TPdfFontHandle TPdfPageFrame::SelectFontStyle(TFontStyle AStyle) {
  const int k = static_cast<int>(AStyle) & 3;
  FFont = FLoadedFont;
  if (!FLoadedFont || AStyle == TFontStyle::fsRegular) return FFont;
  if (!FStyledFaceLooked[k]) {
    FStyledFaces[k] = LoadStyledFace(*FLoadedFont, AStyle);
    FStyledFaceLooked[k] = true;
  }
  if (FStyledFaces[k]) FFont = FStyledFaces[k];
  return FFont;
}

void TPdfPageFrame::AddText(const std::string& AText, float AFontSize, double AX, double AY, uint32_t AColor,
                            uint8_t AAlpha) {
  if (!FDocument->Active()) return;
  // Tested before the page, so a missing font throws even where there is no page to write on.
  if (!FFont) throw EPdfException("Cannot create text object");
  TPdfPage* page = CurrentPage();
  if (!page) return;
  // AColor has red in its low byte, and the ARGB value is split again into the channels of
  // TPdfColor: 0x0000FF with alpha 255 becomes 0xFFFF0000, thus red 255, green 0, blue 0, alpha
  // 255.
  uint32_t argb = ColorToARGB(AColor, AAlpha);
  TPdfColor fill{(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24};
  TPdfMatrix m{1, 0, 0, 1, static_cast<float>(AX), static_cast<float>(AY)};
  FAuthoring->AddText(*page, FFont, AText, AFontSize, m, 0, fill, fill);
  ContentAdded();
}

void TPdfPageFrame::AddText(const std::string& AText, float AFontSize, double AX, double AY, uint32_t AColor,
                            uint8_t AAlpha, int ARenderMode, double AHorzScale) {
  if (!FDocument->Active()) return;
  if (!FFont) throw EPdfException("Cannot create text object");
  TPdfPage* page = CurrentPage();
  if (!page) return;
  uint32_t argb = ColorToARGB(AColor, AAlpha);
  TPdfColor fill{(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24};
  // Only the horizontal entry carries the scale: 0.9 sets the text at 90 percent of its width and
  // leaves its height alone.
  TPdfMatrix m{static_cast<float>(AHorzScale), 0, 0, 1, static_cast<float>(AX), static_cast<float>(AY)};
  FAuthoring->AddText(*page, FFont, AText, AFontSize, m, ARenderMode, fill, fill);
  ContentAdded();
}

void TPdfPageFrame::AddText(const std::string& AText, const TFontInfo& AFontInfo, double AX, double AY,
                            uint32_t AColor, uint8_t AAlpha) {
  if (!FDocument->Active()) return;
  // The frame's own font goes first; the one in AFontInfo serves only when the frame has none, and
  // it must be embeddable.
  TPdfFontHandle font = FFont ? FFont : AFontInfo.Font;
  if (!font || !font->CanEmbed()) throw EPdfException("Cannot create text object");
  TPdfPage* page = CurrentPage();
  if (!page) return;
  uint32_t argb = ColorToARGB(AColor, AAlpha);
  TPdfColor fill{(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24};
  // Only the two scale entries are taken over, so a rotation or slant in the source matrix is
  // dropped.
  TPdfMatrix m{AFontInfo.Matrix.a, 0, 0, AFontInfo.Matrix.d, static_cast<float>(AX), static_cast<float>(AY)};
  FAuthoring->AddText(*page, font, AText, AFontInfo.FontSize, m, 0, fill, fill);
  ContentAdded();
}

// Fills lines greedily. ASCII text gathers in token up to and including a blank, then moves as a
// whole; other characters are placed one by one, so a line may break on either side of them. With
// characters 5 wide and a maximum of 18, "ab cd" gives "ab " (15) and "cd", since 15 + 10 is too
// much. A word wider than the maximum gets a line of its own and sticks out.
std::vector<std::string> TPdfPageFrame::WrapText(const std::string& AText, double AFontSize, double AMaxWidth) const {
  std::vector<std::string> lines;
  if (!FFont) return lines;
  std::u16string text = Utf8ToUtf16(AText);
  std::u16string current, token;
  double currentWidth = 0, tokenWidth = 0;
  // A block's text repeats its characters: the width of each at this size is asked of the
  // font once (the font gives the same value every time).
  // Other characters of the Basic Multilingual Plane are read from the font's own table.
  std::array<double, 0x80> asciiWidth;
  // asciiWidth is not initialised; an entry may be read only once its flag here is set.
  std::array<bool, 0x80> asciiKnown{};
  auto unitWidth = [&](std::u16string_view u) {
    if (u.size() != 1) return FFont->TextWidth(u, AFontSize);
    const char16_t c = u[0];
    if (c < 0x80) {
      if (!asciiKnown[c]) {
        asciiWidth[c] = FFont->WrittenWidth(c, AFontSize);
        asciiKnown[c] = true;
      }
      return asciiWidth[c];
    }
    return FFont->WrittenWidth(c, AFontSize);
  };
  auto push = [&](const std::u16string& s) { lines.push_back(Utf16ToUtf8(s)); };
  auto flush = [&]() {
    if (token.empty()) return;
    if (currentWidth + tokenWidth <= AMaxWidth) {
      current += token;
      currentWidth += tokenWidth;
    } else {
      // The test for an empty line keeps an overlong first word from producing a blank line before
      // it.
      if (!current.empty()) push(current);
      current = token;
      currentWidth = tokenWidth;
    }
    token.clear();
    tokenWidth = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // CR is dropped and LF alone breaks, so the CR LF between the lines of a merged block counts
    // as one break.
    if (c == 0x0D) continue;
    if (c == 0x0A) {
      flush();
      // Pushed even when empty, so blank lines in the text survive: "a", LF, LF, "b" gives three
      // lines. An LF at the very end adds none, because the last push asks for a non-empty line.
      push(current);
      current.clear();
      currentWidth = 0;
    } else if (c == 0x20) {
      token += c;
      tokenWidth += unitWidth(std::u16string_view(&text[i], 1));
      flush();
    } else if (c >= 0x80) {
      // The waiting ASCII word is placed first; otherwise this character would get ahead of it.
      flush();
      // A surrogate pair is one character: it is never split.
      size_t n = IsSurrogateLead(c) && i + 1 < text.size() && IsSurrogateTrail(text[i + 1]) ? 2 : 1;
      std::u16string_view unit(&text[i], n);
      double w = unitWidth(unit);
      if (currentWidth + w <= AMaxWidth) {
        current += unit;
        currentWidth += w;
      } else {
        if (!current.empty()) push(current);
        current = std::u16string(unit);
        currentWidth = w;
      }
      // The loop itself advances by one, so only the second half of a pair is added here.
      i += n - 1;
    } else {
      token += c;
      tokenWidth += unitWidth(std::u16string_view(&text[i], 1));
    }
  }
  flush();
  if (!current.empty()) push(current);
  return lines;
}

int TPdfPageFrame::MissingCharacterCount() const { return FAuthoring->MissingCharacterCount(); }

double TPdfPageFrame::MeasureText(const std::string& AText, double ASize) const {
  return FFont ? FFont->TextWidth(std::string_view(AText), ASize) : 0.0;
}

// Wraps the text at falling font sizes until it fits the height of ARect, then writes it line by
// line from the top. If no size fits, the text is still written and runs past the bottom.
void TPdfPageFrame::AddTextInRect(const TFontInfo& AFontInfo, const TPdfRect& ARect, const std::string& AText) {
  if (!FDocument->Active() || !FFont) return;
  TPdfPage* page = CurrentPage();
  if (!page) return;
  double fontSize = static_cast<double>(AFontInfo.Matrix.a) * AFontInfo.FontSize;
  // A size that is not a number (from a damaged page) would never step below the minimum.
  if (!std::isfinite(fontSize) || fontSize > 100000) return;
  // At most about 3 points are given up, and none below 5: a size of 12 has the minimum 9, a size
  // of 7 has 5.
  double minFontSize = std::max(fontSize - 3.0, 5.0);
  double width = ARect.Right - ARect.Left;
  double height = std::fabs(ARect.Top - ARect.Bottom);
  std::vector<std::string> lines;
  for (;;) {
    // Wrapping comes before the test for the minimum, so lines always belongs to the size used for
    // drawing. From 12 the sizes run 11.5, 11 and so on; if 9 does not fit either, the loop wraps
    // once more at 8.5 and stops there.
    lines = WrapText(AText, fontSize, width);
    if (fontSize < minFontSize) break;
    // A single line needs just its size; several need 1.2 times the size each, so 3 lines at 12
    // take 43.2 points.
    double textHeight = lines.size() <= 1 ? fontSize : lines.size() * fontSize * 1.2;
    if (textHeight <= height) break;
    fontSize -= 0.5;
  }
  TPdfColor fill{AFontInfo.FillR, AFontInfo.FillG, AFontInfo.FillB, AFontInfo.FillA};
  TPdfColor stroke{AFontInfo.StrokeR, AFontInfo.StrokeG, AFontInfo.StrokeB, AFontInfo.StrokeA};
  // The first baseline lies one font size below the top edge: with Top 700 and size 10 the lines
  // stand at 690, 678, 666.
  double y = ARect.Top - fontSize;
  for (const std::string& line : lines) {
    TPdfMatrix m{1, 0, 0, 1, static_cast<float>(ARect.Left), static_cast<float>(y)};
    FAuthoring->AddText(*page, FFont, line, static_cast<float>(fontSize), m, AFontInfo.RenderMode, fill, stroke);
    ContentAdded();
    y -= fontSize * 1.2;
  }
}

// Describes the text of a rectangle by the run of text objects whose centres lie in it: the mean
// font size, the render mode and matrix of the last one, and the prevailing colours. Where nothing
// lies inside, the size and the matrix stay zero, which callers can test for.
TFontInfo TPdfPageFrame::FontInRectangle(const TPdfRect& ARect) {
  TFontInfo result;
  result.Matrix = TPdfMatrix{0, 0, 0, 0, 0, 0};
  result.FontSize = 0;
  if (!IsPageValid()) return result;
  int count = 0;
  double total = 0;
  // Fetched before the generations are compared, since this call may read the page again and raise
  // FObjectsGeneration.
  const std::vector<TPdfPageObjectHandle>& objects = Objects();
  // The text objects by the centres of their bounds, once per page content: the scan
  // starts at the first one inside (those before it change nothing).
  if (!FTextCentres || FTextCentresFor != FObjectsGeneration) {
    // One entry per object, text or not, keeps the grid's indices equal to the object indices. The
    // grid leaves out the NaN entries of the others.
    std::vector<TPdfPoint> centres(objects.size(), TPdfPoint{NAN, NAN});
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->Type == TPageObjectType::potText) {
        const TPdfRect& b = objects[i]->Bounds;
        centres[i] = {(b.Left + b.Right) / 2, (b.Bottom + b.Top) / 2};
      }
    FTextCentres = std::make_unique<TPagePointGrid>(std::move(centres));
    FTextCentresFor = FObjectsGeneration;
  }
  // The colours are those of most of the characters (a few words set in red or blue do
  // not colour the whole block); the first colour met wins a tie. Objects without
  // characters count only where no object has any.
  struct TColourCount {
    TFontInfo Colour;
    size_t Chars = 0;
  };
  std::vector<TColourCount> colours;
  const TFontInfo* lastColour = nullptr;
  auto sameColour = [](const TFontInfo& A, const TFontInfo& B) {
    return A.FillR == B.FillR && A.FillG == B.FillG && A.FillB == B.FillB && A.FillA == B.FillA &&
           A.StrokeR == B.StrokeR && A.StrokeG == B.StrokeG && A.StrokeB == B.StrokeB && A.StrokeA == B.StrokeA;
  };
  auto tallyColour = [&](const TFontInfo& AFont, size_t AChars) {
    // Points into the object list, which stays in place for the rest of this call; its colours are
    // used when no object had a visible character.
    lastColour = &AFont;
    if (AChars == 0) return;
    for (TColourCount& c : colours)
      if (sameColour(c.Colour, AFont)) {
        c.Chars += AChars;
        return;
      }
    colours.push_back({AFont, AChars});
  };
  size_t first = objects.size();
  // The grid visits its points in no order, so the smallest index is sought. If none is inside,
  // first stays at objects.size() and the scan below does not run.
  FTextCentres->ForEachInside(ARect, [&](int AIndex) { first = std::min(first, static_cast<size_t>(AIndex)); });
  for (size_t k = first; k < objects.size(); ++k) {
    const TPdfPageObjectHandle& obj = objects[k];
    if (obj->Type != TPageObjectType::potText) continue;
    const TPdfRect& b = obj->Bounds;
    double cx = (b.Left + b.Right) / 2, cy = (b.Bottom + b.Top) / 2;
    // The same strict comparisons as in ForEachInside, so the object the grid found first also
    // counts as inside here.
    bool inside = ARect.Left < cx && cx < ARect.Right && ARect.Bottom < cy && cy < ARect.Top;
    if (!inside) {
      // The run ends at the first text object outside, so text of the rectangle that comes later
      // in the page's order is not looked at. Objects of other types were skipped above and do not
      // end it.
      if (count > 0) break;
      continue;
    }
    result.FontSize = obj->Font.FontSize;
    tallyColour(obj->Font, VisibleCharCount(obj->Text));
    result.RenderMode = obj->Font.RenderMode;
    result.Matrix = obj->Matrix;
    // Objects of size 1 or less stay out of the mean, and since count does not grow they do not
    // let the run end either. Sizes 10, 12 and 1 average to 11; if only such small ones are found,
    // the last one's size is returned.
    if (obj->Font.FontSize > 1) {
      ++count;
      total += obj->Font.FontSize > 0 ? obj->Font.FontSize : 9.0;
    }
  }
  if (count > 0) result.FontSize = static_cast<float>(total / count);
  const TFontInfo* colour = lastColour;
  size_t most = 0;
  for (const TColourCount& c : colours)
    if (c.Chars > most) {
      most = c.Chars;
      colour = &c.Colour;
    }
  if (colour) {
    result.FillR = colour->FillR;
    result.FillG = colour->FillG;
    result.FillB = colour->FillB;
    result.FillA = colour->FillA;
    result.StrokeR = colour->StrokeR;
    result.StrokeG = colour->StrokeG;
    result.StrokeB = colour->StrokeB;
    result.StrokeA = colour->StrokeA;
  }
  return result;
}

bool TPdfPageFrame::AddJpegImage(const std::vector<uint8_t>& AJpegImage, double AX, double AY, double AWidth,
                                 double AHeight) {
  if (!FDocument->Active()) return false;
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  if (!FAuthoring->AddJpegImage(*page, AJpegImage, AX, AY, AWidth, AHeight)) return false;
  ContentAdded();
  return true;
}

bool TPdfPageFrame::AddBilevelImage(const std::vector<uint8_t>& AInk, int AWidthPx, int AHeightPx, double AX,
                                    double AY, double AWidth, double AHeight) {
  if (!FDocument->Active()) return false;
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  if (!FAuthoring->AddBilevelImage(*page, AInk, AWidthPx, AHeightPx, AX, AY, AWidth, AHeight)) return false;
  ContentAdded();
  return true;
}

bool TPdfPageFrame::AddJpegImage(std::istream& AJpegImage, double AX, double AY, double AWidth, double AHeight) {
  if (!FDocument->Active()) return false;
  // A stream that was read before may carry a fail bit, with which seekg does nothing, so the
  // state is cleared first. The image is then read from the stream's beginning, wherever it stood.
  AJpegImage.clear();
  AJpegImage.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(AJpegImage)), std::istreambuf_iterator<char>());
  if (AJpegImage.bad()) return false;
  return AddJpegImage(bytes, AX, AY, AWidth, AHeight);
}

void TPdfPageFrame::DrawLine(double AStartX, double AStartY, double AEndX, double AEndY, uint32_t AColor,
                             double ALineWidth) {
  if (!FDocument->Active()) return;
  TPdfPage* page = CurrentPage();
  if (!page) return;
  TPdfPageObject path;
  path.Type = TPageObjectType::potPath;
  path.Segments.push_back({TPdfPathSegmentType::pstMoveTo, {AStartX, AStartY}, false});
  path.Segments.push_back({TPdfPathSegmentType::pstLineTo, {AEndX, AEndY}, true});
  uint32_t argb = ColorToARGB(AColor, 255);
  path.StrokeColor = TPdfColor{(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24};
  path.StrokeWidth = static_cast<float>(ALineWidth);
  // Two points enclose no area, so the line is made by its stroke alone.
  path.FillMode = TPdfFillMode::pfmNone;
  path.Stroke = true;
  FAuthoring->AddPath(*page, path);
  ContentAdded();
}

bool TPdfPageFrame::CloneImageObject(const TPdfPageObjectHandle& ASrcImage, const TPdfPoint& AOffset,
                                     const TPdfDocument& ASource) {
  if (!ASrcImage || !FDocument->Active() || ASrcImage->Type != TPageObjectType::potImage) return false;
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  // The record's matrix takes the image's top row to the unit square's y = 0, as the
  // renderer draws it; an image XObject's own space has its top row at y = 1.
  const TPdfMatrix& r = ASrcImage->Matrix;
  // This puts the flip y -> 1 - y before the record's matrix. An image 200 x 100 with its lower
  // left corner at (50, 300) has the record {200, 0, 0, -100, 50, 400}; the result is {200, 0, 0,
  // 100, 50, 300}.
  TPdfMatrix m{r.a, r.b, -r.c, -r.d, r.c + r.e, r.d + r.f};
  m.e += static_cast<float>(AOffset.X);
  m.f += static_cast<float>(AOffset.Y);
  // ContentAdded is not called here, nor in ClonePathObject, so cloned objects are not written one
  // by one even when content is not deferred. GenerateContent writes them, or Objects() when it
  // finds them pending.
  return FAuthoring->AddSourceImage(*page, ASource, *ASrcImage, m);
}

// Builds the whole copy before adding it, so a path with a malformed segment sequence adds nothing
// at all instead of a part of itself.
void TPdfPageFrame::ClonePathObject(const TPdfPageObjectHandle& ASrcPath, const TPdfPoint& AOffset) {
  if (!ASrcPath || !IsPageValid() || ASrcPath->Type != TPageObjectType::potPath) return;
  const auto& src = ASrcPath->Segments;
  if (src.empty() || src[0].Type != TPdfPathSegmentType::pstMoveTo) return;
  TPdfPageObject copy;
  copy.Type = TPageObjectType::potPath;
  auto moved = [&](const TPdfPathSegment& s) {
    // Close starts as false and is set again below only for a line and for the last point of a
    // curve, so a move never carries it over.
    return TPdfPathSegment{s.Type, {s.Point.X + AOffset.X, s.Point.Y + AOffset.Y}, false};
  };
  copy.Segments.push_back(moved(src[0]));
  for (size_t i = 1; i < src.size();) {
    const TPdfPathSegment& s = src[i];
    if (s.Type == TPdfPathSegmentType::pstMoveTo) {
      copy.Segments.push_back(moved(s));
      i += 1;
    } else if (s.Type == TPdfPathSegmentType::pstLineTo) {
      TPdfPathSegment seg = moved(s);
      seg.Close = s.Close;
      copy.Segments.push_back(seg);
      i += 1;
    } else if (s.Type == TPdfPathSegmentType::pstBezierTo) {
      // A curve is three segments in a row, all Bezier points.
      if (i + 2 >= src.size() || src[i + 1].Type != TPdfPathSegmentType::pstBezierTo ||
          src[i + 2].Type != TPdfPathSegmentType::pstBezierTo)
        return;
      for (size_t k = 0; k < 3; ++k) copy.Segments.push_back(moved(src[i + k]));
      copy.Segments.back().Close = src[i + 2].Close;
      i += 3;
    } else {
      return;
    }
  }
  copy.FillColor = ASrcPath->FillColor;
  copy.StrokeColor = ASrcPath->StrokeColor;
  copy.FillMode = ASrcPath->FillMode;
  copy.Stroke = ASrcPath->Stroke;
  copy.StrokeWidth = ASrcPath->StrokeWidth;
  // A negative cap or join means that the source has none set; the copy then keeps its own
  // default.
  if (ASrcPath->LineCap >= 0) copy.LineCap = ASrcPath->LineCap;
  if (ASrcPath->LineJoin >= 0) copy.LineJoin = ASrcPath->LineJoin;
  if (!ASrcPath->DashArray.empty()) {
    copy.DashArray = ASrcPath->DashArray;
    copy.DashPhase = ASrcPath->DashPhase;
  }
  copy.Matrix = ASrcPath->Matrix;
  copy.Active = ASrcPath->Active;
  if (!copy.Active) return;  // an inactive object is not drawn
  FAuthoring->AddPath(*CurrentPage(), copy);
  InvalidateObjects();
}

void TPdfPageFrame::GenerateContent() {
  TPdfPage* page = CurrentPage();
  if (!page) return;
  // The object list is dropped only when something was written, so calling this with nothing
  // pending does not cost another reading of the page.
  if (FAuthoring->GenerateContent(*page)) InvalidateObjects();
}

void TPdfPageFrame::ContentAdded() {
  if (!FContentDeferred) GenerateContent();
}

// Lets many additions be written in one go. Switching it off writes nothing by itself: pending
// content waits for GenerateContent, Objects() or the next addition.
void TPdfPageFrame::SetContentDeferred(bool AValue) { FContentDeferred = AValue; }

// The reference is to the frame's own list, which a later call may refill after new content or a
// page change, so it must not be kept across such a step.
const std::vector<TPdfPageObjectHandle>& TPdfPageFrame::Objects() {
  TPdfPage* page = CurrentPage();
  if (!page) {
    FObjects.clear();
    FObjectsValid = false;
    return FObjects;
  }
  // Written before the list is read, so that the list includes the additions; this also happens
  // while content is deferred.
  if (FAuthoring->HasPending(*page)) GenerateContent();
  // The page index and the MuPDF document are compared as well, so a list read from another page
  // or an earlier document is not handed out.
  if (!FObjectsValid || FObjectsPage != FPageIndex || FObjectsDoc != FDocument->MuPdfDocument()) {
    FObjects = ReadPageObjects(*page);
    // Lets FontInRectangle notice that its grid of text centres belongs to an older list.
    ++FObjectsGeneration;
    FObjectsValid = true;
    FObjectsPage = FPageIndex;
    FObjectsDoc = FDocument->MuPdfDocument();
  }
  return FObjects;
}

int TPdfPageFrame::GetObjectCount() {
  if (!FDocument->Active() || !IsPageValid()) return 0;
  return static_cast<int>(Objects().size());
}

const TPdfPageObjectHandle& TPdfPageFrame::ObjectAt(int AIndex) {
  // The layout and the composer ask for objects by index many times a page: the objects
  // are looked up once per call and not copied.
  if (!FDocument->Active() || !IsPageValid()) throw EPdfException("Incorrect index");
  const std::vector<TPdfPageObjectHandle>& objects = Objects();
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= objects.size()) throw EPdfException("Incorrect index");
  return objects[static_cast<size_t>(AIndex)];
}

TPdfPageObjectHandle TPdfPageFrame::GetObjectHandle(int AIndex) { return ObjectAt(AIndex); }

TPageObjectType TPdfPageFrame::GetObjectType(int AIndex) {
  TPageObjectType t = ObjectAt(AIndex)->Type;
  int v = static_cast<int>(t);
  // Type values outside 1 to 5 are reported as potUnknown, so callers need to handle only the
  // known ones.
  return v >= 1 && v <= 5 ? t : TPageObjectType::potUnknown;
}

TPdfRect TPdfPageFrame::GetObjectBounds(int AIndex) { return ObjectAt(AIndex)->Bounds; }

TBitmap TPdfPageFrame::GetObjectBitmap(int AIndex) { return ImageObjectBitmap(*GetObjectHandle(AIndex)); }

std::string TPdfPageFrame::GetObjectText(int AIndex) {
  // Unlike the other lookups by index, this one answers an index out of range with an empty string
  // instead of an exception.
  if (AIndex < 0 || AIndex >= GetObjectCount()) return {};
  const TPdfPageObject& obj = *ObjectAt(AIndex);
  return obj.Type == TPageObjectType::potText ? obj.Text : std::string();
}

TFontInfo TPdfPageFrame::GetObjectFontInfo(int AIndex) {
  auto obj = GetObjectHandle(AIndex);
  TFontInfo info;
  // These defaults hold unless the object has a font with a name: the size is taken over only
  // together with the name, so an unnamed font is reported as Helvetica at 8.
  info.FontName = "Helvetica";
  info.FontSize = 8;
  if (obj->Type != TPageObjectType::potText) throw EPdfException("invalid object type");
  if (obj->Font.Font) {
    info.Font = obj->Font.Font;
    if (!obj->Font.FontName.empty()) {
      info.FontName = obj->Font.FontName;
      info.FontSize = obj->Font.FontSize;
    }
  }
  return info;
}

float TPdfPageFrame::GetObjectFontSize(int AIndex) {
  const TPdfPageObjectHandle& obj = ObjectAt(AIndex);
  if (obj->Type != TPageObjectType::potText) throw EPdfException("invalid object type");
  // Callers get a positive size in any case; 9 stands for an object without one.
  return obj->Font.FontSize > 0 ? obj->Font.FontSize : 9.0f;
}

bool TPdfPageFrame::FormContainsImage(const TPdfPageObjectHandle& AFormObj) { return pdft::FormContainsImage(AFormObj); }

uint32_t TPdfPageFrame::ColorToARGB(uint32_t AColor, uint8_t AAlpha) {
  if (AColor > 0xFEFFFFFFu) {
    // System colours, by index, as a desktop with the default scheme shows them ($00BBGGRR).
    static const uint32_t sys[31] = {
        0xC8D0D4, 0x984E00, 0x6A240A, 0x808080, 0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
        0xD4D0C8, 0xD4D0C8, 0x808080, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
        0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800,
        0xF0F0F0};
    // The low 24 bits are the index: 0xFF000005 is entry 5, white. An index past the table gives
    // black. The entries have red in the low byte like ordinary colours, so the conversion below
    // serves both.
    uint32_t index = AColor & 0xFFFFFF;
    AColor = index < 31 ? sys[index] : 0;
  }
  // Exchanges red and blue and puts alpha on top: 0x984E00 with alpha 255 becomes 0xFF004E98.
  return (static_cast<uint32_t>(AAlpha) << 24) | ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

void TPdfPageFrame::UpdatePage() {
  if (!IsPageValid()) return;
  GenerateContent();
  // GenerateContent drops the list only if it wrote something; dropping it here regardless makes
  // changes made directly to the page show up too. The handlers run last and so find objects and
  // geometry up to date.
  InvalidateObjects();
  UpdatePageDrawInfo();
  if (OnUpdatePage) OnUpdatePage();
  if (OnPageChange) OnPageChange();
}

}  // namespace pdft
