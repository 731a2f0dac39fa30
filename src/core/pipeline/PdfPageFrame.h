#pragma once
// TPdfPageFrame: the page view without a window. It owns one TPdfDocument, has a current
// page, and holds the whole geometry of the view: the client size (or, headless, the page at
// its zoom for a pixels-per-inch value), the scale mode and zoom, the rotation, the scroll
// positions and the resulting placement of the page (DrawX, DrawY, DrawWidth, DrawHeight).
// Every conversion between view pixels and page points, every rendering for the layout
// detector and the OCR engine and every piece of page authoring goes through it, so the
// translation pipeline works with a frame and never sees a widget. The page view widget
// wraps a frame: it feeds it the client size, the screen resolution, the scroll-bar
// thickness, scroll positions and zoom, reads the placement and the scroll ranges back, and
// paints the renderings; it keeps no geometry of its own.
//
// Device coordinates (TPdfDevicePoint, TPdfDeviceRect): pixels of the view, origin top-left,
// y downwards. Page coordinates: PDF points, y upwards (a TPdfRect of the page has Top >
// Bottom).
//
// Thread rule: a frame and its document are used by one thread at a time.
//
// Failures: members answer neutral values (0, empty, zero rectangles, empty bitmaps) without
// a valid page; the authoring members throw EPdfException for the documented misuses
// ("Cannot create text object", "Incorrect index", "invalid object type"); document errors of
// loading pass through as EPdfException, and so does the error of a current page that cannot
// be loaded ("Page does not exist or data error") from any member that reads the page.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/pdf/FontFaces.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfRenderFilter.h"
#include "core/pdf/PdfRenderOptions.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

class TPdfDocument;
class TPdfPage;
class TPdfAuthoring;

enum class TPdfControlScaleMode : int {
  smFitAuto = 0,
  smFitWidth = 1,
  smFitHeight = 2,
  smZoom = 3,
};

// Colours of the GUI framework: $00BBGGRR, with two special values.
constexpr uint32_t clNone = 0x1FFFFFFF;
constexpr uint32_t clDefault = 0x20000000;
constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clWhite = 0xFFFFFF;

class TPdfPageFrame {
public:
  TPdfPageFrame();
  ~TPdfPageFrame();
  TPdfPageFrame(const TPdfPageFrame&) = delete;
  TPdfPageFrame& operator=(const TPdfPageFrame&) = delete;

  // --- Document and page -------------------------------------------------------------
  TPdfDocument& Document() { return *FDocument; }
  const TPdfDocument& Document() const { return *FDocument; }
  // Loads into the owned document; whether or not that throws, the frame then shows the
  // first page (PageIndex 0, stored page number 0, page state reset with OnPageChange).
  void LoadFromFile(const std::string& AFileName, const std::string& APassword = {});
  // Closes, then takes ADocument as the owned document (ignored when null).
  void OpenWithDocument(std::unique_ptr<TPdfDocument> ADocument);
  // Closes the document; PageIndex 0; no OnPageChange.
  void Close();
  // Resets the page state after the caller changed the document directly (NewDocument,
  // NewPage, a load through Document()): geometry recomputed, OnPageChange raised.
  void DocumentChanged();

  int PageCount() const;
  int PageIndex() const { return FPageIndex; }
  // Goes to a page (clamped to 0 ... PageCount - 1); scroll positions go back to 0.
  void SetPageIndex(int AValue);
  // PageIndex + 1; writing n different from the current number goes to index n - 1.
  int PageNumber() const { return FPageIndex + 1; }
  void SetPageNumber(int AValue);
  bool GotoNextPage();
  bool GotoPrevPage();
  // The page at PageIndex when the document is open and the index is valid, else null.
  TPdfPage* CurrentPage();
  bool IsPageValid() const;
  // Raised when the shown page changed or was refreshed (UpdatePage).
  std::function<void()> OnPageChange;

  // --- View geometry -------------------------------------------------------------------
  // Client size of the view in pixels. A width or height of 0 or less (the default) makes
  // the frame headless: the client is the page at ZoomPercentage for the pixels per inch
  // (scale mode smZoom), placed at (0, 0), with no scroll bars.
  void SetClientSize(int AWidth, int AHeight);
  int ClientWidth() const;
  int ClientHeight() const;
  bool Headless() const { return FClientWidth <= 0 || FClientHeight <= 0; }
  // Pixels per inch of the view (the screen's; 96 by default). Values <= 0 become 96.
  void SetPixelsPerInch(double ADpiX, double ADpiY);
  void SetPixelsPerInch(double ADpi) { SetPixelsPerInch(ADpi, ADpi); }
  double PixelsPerInchX() const { return FDpiX; }
  double PixelsPerInchY() const { return FDpiY; }
  // Thickness of the widget's scroll bars, taken off the client when a bar is shown.
  void SetScrollBarExtent(int AVertBarWidth, int AHorzBarHeight);

  TPdfControlScaleMode ScaleMode() const { return FScaleMode; }
  void SetScaleMode(TPdfControlScaleMode AValue);
  int ZoomPercentage() const { return FZoomPercentage; }
  // Clamped to 1 ... 10000.
  void SetZoomPercentage(int AValue);
  TPdfPageRotation Rotation() const { return FRotation; }
  void SetRotation(TPdfPageRotation AValue);
  // Page frame: a shadow colour other than clNone with size and padding above 0 shrinks
  // the fitted page by padding + size.
  uint32_t PageShadowColor() const { return FPageShadowColor; }
  void SetPageShadowColor(uint32_t AValue);
  int PageShadowSize() const { return FPageShadowSize; }
  void SetPageShadowSize(int AValue);
  int PageShadowPadding() const { return FPageShadowPadding; }
  void SetPageShadowPadding(int AValue);
  uint32_t PageBorderColor() const { return FPageBorderColor; }
  void SetPageBorderColor(uint32_t AValue) { FPageBorderColor = AValue; }
  uint32_t PageColor() const { return FPageColor; }
  void SetPageColor(uint32_t AValue) { FPageColor = AValue; }

  // Placement of the page in view pixels (after scrolling).
  int DrawX() const { return FDrawX; }
  int DrawY() const { return FDrawY; }
  int DrawWidth() const { return FDrawWidth; }
  int DrawHeight() const { return FDrawHeight; }
  // (DrawX, DrawY, DrawX + DrawWidth, DrawY + DrawHeight).
  TPdfDeviceRect GetPageRect() const;
  // Recomputes the placement from the inputs above (done by every setter and page change).
  void UpdatePageDrawInfo();

  // Scroll bars: shown when the page is larger than the client; range 0 ... DrawWidth
  // (DrawHeight) with the visible client extent as page size.
  bool HorzScrollVisible() const { return FHorzVisible; }
  bool VertScrollVisible() const { return FVertVisible; }
  int HorzScrollPos() const { return FHorzPos; }
  int VertScrollPos() const { return FVertPos; }
  int HorzScrollRange() const { return FHorzVisible ? FDrawWidth : 0; }
  int VertScrollRange() const { return FVertVisible ? FDrawHeight : 0; }
  int HorzScrollPage() const { return FHorzPage; }
  int VertScrollPage() const { return FVertPage; }
  // Largest position a bar can take (range - page size, not below 0).
  int HorzScrollMax() const;
  int VertScrollMax() const;
  // Scrolls by pixels (clamped); true when anything moved.
  bool ScrollContent(int AXOffset, int AYOffset);
  // Scrolls so the positions become (AX, AY) (clamped).
  bool ScrollContentTo(int AX, int AY);

  // --- Coordinates ---------------------------------------------------------------------
  // View pixel to page point; (0, 0) without a current page.
  TPdfPoint DeviceToPage(double ADeviceX, double ADeviceY) const;
  // Converts (Left, Top) and (Right, Bottom); all zero without a current page.
  TPdfRect DeviceToPage(const TPdfDeviceRect& ARect) const;
  // Page point to view pixel (rounded); (0, 0) without a current page.
  TPdfDevicePoint PageToDevice(double APageX, double APageY) const;
  // Converts (Left, Top) and (Right, Bottom), then swaps top and bottom so that top <=
  // bottom; all zero without a current page.
  TPdfDeviceRect PageToDevice(const TPdfRect& ARect) const;
  // The same for many rectangles, the page's matrix computed once.
  std::vector<TPdfDeviceRect> PageToDevice(const std::vector<TPdfRect>& ARects) const;
  // The same conversion without rounding (X, Y in view pixels).
  TPdfPoint PageToDeviceF(double APageX, double APageY) const;

  // --- Page facts ----------------------------------------------------------------------
  // Size in points of the current page (as shown, i.e. after its own rotation); 0 without
  // a valid page.
  float GetPageWidth() const;
  float GetPageHeight() const;
  // The current page's crop box; the outputs stay untouched without a valid page.
  void GetCropBox(float& ALeft, float& ABottom, float& ARight, float& ATop) const;
  // The whole text of the current page's text layer (its last character included); empty
  // without a valid page.
  std::string PageText() const;
  // Character count of the current page's text layer; 0 without a valid page.
  int GetCharacterCount() const;
  // The text whose characters lie in a rectangle of view pixels; empty without a page.
  std::string GetTextInRect(const TPdfDeviceRect& ARect) const;
  std::string TextInRectangle(const TPdfDeviceRect& ARect) const { return GetTextInRect(ARect); }

  // --- Rendering (bitmaps belong to the caller; empty bitmap = none) ----------------------
  // A raster above 2^28 pixels (1 GiB) is not made (empty bitmap): at very high zoom the
  // widget paints the visible part with RenderTile.
  // The page drawn at (ALeft, ATop) with size AWidth x AHeight into a bitmap of that size,
  // white where the page lies (black elsewhere, as an unfilled raster).
  TBitmap RenderPage(int ALeft, int ATop, int AWidth, int AHeight,
                     TPdfPageRotation ARotation = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {}) const;
  // RenderPage(DrawX, DrawY, DrawWidth, DrawHeight): bitmap pixel (x, y) is view pixel (x, y).
  TBitmap RenderPage(TPdfPageRotation ARotation = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {}) const;
  // The part of the page rendered at APageWidth x APageHeight that starts at (ALeft, ATop).
  TBitmap RenderTile(int ALeft, int ATop, int AWidth, int AHeight, int APageWidth, int APageHeight,
                     TPdfPageRotation ARotation = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {}) const;
  // The page area AX ... AX + AWidth, AY - AHeight ... AY at ADpi pixels per inch, in points
  // of the page as shown (origin at the visible page's lower-left corner, so add the crop-box
  // shift to user-space positions; AY is the upper edge); empty when AWidth or AHeight is not
  // above 0.
  TBitmap RenderPageRegion(double AX, double AY, double AWidth, double AHeight, int ADpi) const;
  // The rectangle ARect of the current page in the page's own user space (not shifted by
  // the crop box, not turned by the page's rotation) at ADpi pixels per inch, upright in
  // that space: pixel (0, 0) is the rectangle's upper-left corner. With AOptions.NoText the
  // page's text is left out (its background, lines and images stay). Page content only,
  // onto white. Empty without a valid page, for an empty rectangle or a raster above 2^28
  // pixels.
  TBitmap RenderPageRegion(const TPdfRect& ARect, int ADpi, TPdfRegionRenderOptions AOptions) const;

  // --- Authoring on the current page -------------------------------------------------
  // Reads a font file and makes it the font of every text member. Throws EPdfException when
  // the file cannot be opened (the old font then stays); a file that is not a usable font
  // leaves the frame without a font (Font() is null). The font is not
  // tied to one document: after NewDocument or a new load it is embedded into the new
  // document on first use (loading it again is harmless).
  void LoadFont(const std::string& AFontFile);
  // The font the text members write and measure with: the font loaded by LoadFont, or
  // the face of its family SelectFontStyle chose (null before LoadFont).
  TPdfFontHandle Font() const;
  // Fonts written from now on name their face, so pages composed on documents of their own
  // can share one font per face once gathered (TPdfAuthoring::SetFaceTags).
  void SetFontFaceTags(bool AValue);
  // Off: face-tagged fonts keep their whole file at save (TPdfAuthoring::SetSubsetTaggedFonts).
  void SetSubsetTaggedFonts(bool AValue);
  // Makes the loaded font's bold, italic or bold italic face (FontFaces.h: installed or
  // beside the font file; the nearest face the family has) the font of every text member,
  // until the next call or LoadFont; the loaded font itself for fsRegular and when its
  // family has no such face. Returns the font now in use (null without a loaded font).
  TPdfFontHandle SelectFontStyle(TFontStyle AStyle);
  // One line of text with its baseline origin at page point (AX, AY). Nothing without an
  // open document; throws "Cannot create text object" without a loaded font.
  void AddText(const std::string& AText, float AFontSize, double AX, double AY,
               uint32_t AColor = clBlack, uint8_t AAlpha = 255);
  // The same with a text render mode (3: invisible, as under a scanned page's picture) and
  // a horizontal scale of the glyphs (1: as measured).
  void AddText(const std::string& AText, float AFontSize, double AX, double AY, uint32_t AColor, uint8_t AAlpha,
               int ARenderMode, double AHorzScale);
  // The same with size FontInfo.FontSize and transformation (Matrix.a, 0, 0, Matrix.d, AX,
  // AY); the font is the loaded one, else FontInfo.Font; neither throws "Cannot create
  // text object".
  void AddText(const std::string& AText, const TFontInfo& AFontInfo, double AX, double AY,
               uint32_t AColor = clBlack, uint8_t AAlpha = 255);
  // Wraps AText into lines that fit ARect's width, shrinking the size (0.5-point steps, at
  // most 3 points) until the lines fit its height, and writes one text object per line,
  // left-aligned, the first baseline one size below ARect.Top. Nothing without a font.
  void AddTextInRect(const TFontInfo& AFontInfo, const TPdfRect& ARect, const std::string& AText);
  // Size, colours, render mode and matrix of the text lying in ARect of the current page.
  TFontInfo FontInRectangle(const TPdfRect& ARect);
  // Places a JPEG (kept as DCT in the file) with its lower-left corner at (AX, AY) and the
  // given size in points. False without a document, or when the bytes are not a JPEG.
  bool AddJpegImage(const std::vector<uint8_t>& AJpegImage, double AX, double AY, double AWidth, double AHeight);
  bool AddJpegImage(std::istream& AJpegImage, double AX, double AY, double AWidth, double AHeight);
  // Places a black-and-white picture (one byte per pixel, row by row from the top,
  // non-zero for black; see TPdfAuthoring::AddBilevelImage) the same way.
  bool AddBilevelImage(const std::vector<uint8_t>& AInk, int AWidthPx, int AHeightPx, double AX, double AY,
                       double AWidth, double AHeight);
  // A stroked line from start to end (closed path), colour $00BBGGRR.
  void DrawLine(double AStartX, double AStartY, double AEndX, double AEndY, uint32_t AColor, double ALineWidth);
  // Copies a path object (of any document's page) onto the current page, its segment
  // points moved by AOffset (in the path's own coordinates); does not regenerate the page.
  void ClonePathObject(const TPdfPageObjectHandle& ASrcPath, const TPdfPoint& AOffset);
  // Copies an image object of a page of ASource onto the current page as the source's own
  // image (stream, filters, colour space and masks as they are), at its matrix moved by
  // AOffset (an inline image from its own data); false when the object carries no image.
  // Does not regenerate the page.
  bool CloneImageObject(const TPdfPageObjectHandle& ASrcImage, const TPdfPoint& AOffset, const TPdfDocument& ASource);
  // Writes objects added since the last generation into the current page's content.
  void GenerateContent();
  // While deferred, the members that add text, lines and pictures leave them pending and
  // the page's content is written in one piece at the next GenerateContent (or when the
  // page's objects are read) instead of once per call: composing a page with many lines
  // rewrites its content once. What is pending when the deferral ends waits for the next
  // GenerateContent (saving writes it too).
  void SetContentDeferred(bool AValue);
  bool ContentDeferred() const { return FContentDeferred; }

  // Page objects of the current page in page order (forms hold their children).
  int GetObjectCount();
  // Throws EPdfException "Incorrect index" for an index outside 0 ... GetObjectCount - 1.
  TPdfPageObjectHandle GetObjectHandle(int AIndex);
  TPageObjectType GetObjectType(int AIndex);
  TPdfRect GetObjectBounds(int AIndex);
  // The image object's own bitmap; empty when it has none.
  TBitmap GetObjectBitmap(int AIndex);
  // The text of a text object; empty for other objects.
  std::string GetObjectText(int AIndex);
  // Font, base name and size of a text object; throws "invalid object type" for others.
  TFontInfo GetObjectFontInfo(int AIndex);
  // Font size of a text object (9 when it has none); throws "invalid object type" for others.
  float GetObjectFontSize(int AIndex);
  static bool FormContainsImage(const TPdfPageObjectHandle& AFormObj);
  // $00BBGGRR (system colours above $FEFFFFFF resolved) to 0xAARRGGBB.
  static uint32_t ColorToARGB(uint32_t AColor, uint8_t AAlpha);

  // Width of a text at ASize points as it is written: in the loaded font, characters it
  // lacks in their fallback face (TPdfFont::TextWidth); each character no installed face
  // has counts ASize. 0 without a font.
  double MeasureText(const std::string& AText, double ASize) const;
  // Characters of the text written so far into the document that no installed face has a
  // glyph for (each left as a gap of one size); counted when the content is generated.
  int MissingCharacterCount() const;
  // Wrapping as AddTextInRect does it: ASCII words break at spaces only, other characters
  // anywhere; CR is ignored, LF ends a line (empty lines kept).
  std::vector<std::string> WrapText(const std::string& AText, double AFontSize, double AMaxWidth) const;

  // Redoes the page state after content was added: generates pending content, recomputes
  // the geometry, raises OnUpdatePage (the widget repaints) and OnPageChange.
  void UpdatePage();
  std::function<void()> OnUpdatePage;

private:
  void PageContentChanged(bool ARaise);
  void InvalidateObjects() { FObjectsValid = false; }
  // After an authoring member added something: written at once unless deferred.
  void ContentAdded();
  const std::vector<TPdfPageObjectHandle>& Objects();
  // Object AIndex of the current page; throws as GetObjectHandle does.
  const TPdfPageObjectHandle& ObjectAt(int AIndex);
  void ComputeSize(double APageWidth, double APageHeight, double ADpiX, double ADpiY, int AMaxWidth,
                   int AMaxHeight, int& AW, int& AH) const;
  void AdjustDrawPos();
  TPdfAuthoring& Authoring();

  std::unique_ptr<TPdfDocument> FDocument;
  std::unique_ptr<TPdfAuthoring> FAuthoring;
  int FPageIndex = 0;
  int FPageNumber = 0;

  int FClientWidth = 0;
  int FClientHeight = 0;
  double FDpiX = 96;
  double FDpiY = 96;
  int FVertBarWidth = 0;
  int FHorzBarHeight = 0;
  TPdfControlScaleMode FScaleMode = TPdfControlScaleMode::smFitAuto;
  int FZoomPercentage = 100;
  TPdfPageRotation FRotation = TPdfPageRotation::prNormal;
  uint32_t FPageShadowColor = clNone;
  int FPageShadowSize = 4;
  int FPageShadowPadding = 44;
  uint32_t FPageBorderColor = clNone;
  uint32_t FPageColor = clWhite;

  int FDrawX = 0;
  int FDrawY = 0;
  int FDrawWidth = 0;
  int FDrawHeight = 0;
  bool FHorzVisible = false;
  bool FVertVisible = false;
  int FHorzPos = 0;
  int FVertPos = 0;
  int FHorzPage = 0;
  int FVertPage = 0;

  bool FContentDeferred = false;
  TPdfFontHandle FFont;        // the font in use (FLoadedFont or one of its faces)
  TPdfFontHandle FLoadedFont;  // the font LoadFont read
  TPdfFontHandle FStyledFaces[4];
  bool FStyledFaceLooked[4] = {};
  std::vector<TPdfPageObjectHandle> FObjects;
  bool FObjectsValid = false;
  int FObjectsPage = -1;
  const void* FObjectsDoc = nullptr;
  uint64_t FObjectsGeneration = 0;  // counts the readings of FObjects
  std::unique_ptr<class TPagePointGrid> FTextCentres;
  uint64_t FTextCentresFor = 0;
};

}  // namespace pdft
