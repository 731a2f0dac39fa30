#pragma once
// TPdfPage: one page of a TPdfDocument. The document owns its page objects; a page's
// library page can be closed (Close) while the object stays cached and reopens itself on
// the next use. Geometry is in PDF user space (points, y upwards, the coordinates the
// page's content uses); devices (bitmaps, the view) are pixels with y downwards.
//
// The text layer: characters in reading order, each with a box and a font size. Between
// words whose glyphs leave a gap a blank is generated, lines are separated by a generated
// CR LF pair, and a hyphen ending a line (before a following line) is reported as
// character code 2. Counts and indexes are in Unicode code points.
//
// GUI thread only (more precisely: one thread at a time per document).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfAnnotation.h"
#include "core/pdf/PdfBitmap.h"
#include "core/pdf/PdfForm.h"
#include "core/pdf/PdfRenderOptions.h"
#include "core/pdf/PdfTypes.h"

struct fz_page;
struct pdf_page;
struct fz_display_list;

namespace pdft {

class TPdfDocument;
class TPdfTextLayer;
class TPdfPageObject;
class TBitmap;

class TPdfPage {
public:
  // Pages are made by TPdfDocument (Pages, NewPage); APage is adopted (it is dropped
  // when the page closes). Runs the after-open steps. Throws EPdfException.
  TPdfPage(TPdfDocument& ADocument, int AIndex, pdf_page* APage);
  ~TPdfPage();
  TPdfPage(const TPdfPage&) = delete;
  TPdfPage& operator=(const TPdfPage&) = delete;

  // --- lifecycle and raw access -------------------------------------------------------
  // Reopens the library page when closed. Throws EPdfException ("PDF document is not
  // open", "Page does not exist or data error").
  void Open();
  // Releases the annotation objects, web links, search, text layer, display lists and the
  // library page. Does not throw.
  void Close();
  bool IsLoaded() const { return FPage != nullptr; }
  // The library page, opened when needed. Throws like Open.
  fz_page* MuPage();
  pdf_page* MuPdfPage();
  // 0-based position of the page in its document (kept current when pages are inserted).
  int Index() const { return FIndex; }
  TPdfDocument& Document() const { return FDocument; }
  // After the page's content or annotations were changed through the raw accessors:
  // drops the cached text layer, display lists, links and annotation objects and reads
  // the metrics again, so the next read sees the new content. Throws EPdfException when
  // the page cannot be reopened.
  void ApplyChanges();
  // The page's content (without annotations, as shown on screen) recorded once as a display
  // list, kept until the page closes or changes; renderings of parts of the page replay it
  // instead of interpreting the content again. Null when the recording was interrupted.
  // Throws EPdfException when the page cannot be opened or the memory ceiling was hit.
  fz_display_list* ContentsList();
  // Whether that list is recorded already (ContentsList then returns at once).
  bool HasContentsList() const { return FLists[0] != nullptr; }
  // Form flattening is not offered by this engine; answers false. Does not throw.
  bool Flatten(bool AFlatPrint);

  // --- geometry -----------------------------------------------------------------------
  // Size in points of the visible page (the crop box), rotated by the page's /Rotate.
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  bool Transparency() const { return FTransparency; }
  TPdfPageRotation Rotation() const { return FRotation; }
  // The effective crop box (the media box when there is no /CropBox, clipped to the media
  // box) and the media box, in user space, with Top > Bottom. Throw EPdfException.
  TPdfRect GetCropBox();
  TPdfRect GetMediaBox();

  // --- rendering ----------------------------------------------------------------------
  // Fills (X, Y, Width, Height) of the bitmap with APageBackground (0xRRGGBB, drawn
  // opaque), then the page content (with annotations for proAnnotations), then the form
  // fields when the document has a form. The page is fitted into the rectangle and
  // turned by ARotate on top of its own rotation. Pixels outside the bitmap are clipped.
  // proReverseByteOrder draws RGBA instead of BGRA; proPrinting draws what is meant for
  // print (optional content and annotation flags); the other options have no effect.
  // Damaged content draws as far as it can be read. Throws EPdfException when the page
  // cannot be opened, when drawing needs more than the memory ceiling or when an
  // interruption scope (PdfLimits.h) stops it.
  void Draw(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
            TPdfPageRotation ARotate = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {},
            uint32_t APageBackground = 0xFFFFFF);
  // Convenience: draws into a TBitmap's pixels (same rules).
  void Draw(TBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
            TPdfPageRotation ARotate = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {},
            uint32_t APageBackground = 0xFFFFFF);
  // Page content (and annotations for proAnnotations) only, over what is in the bitmap.
  void DrawToPdfBitmap(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
                       TPdfPageRotation ARotate = TPdfPageRotation::prNormal, TPdfPageRenderOptions AOptions = {});
  // The form fields (widget appearances) only; nothing when the document has no form.
  void DrawFormToPdfBitmap(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
                           TPdfPageRotation ARotate = TPdfPageRotation::prNormal,
                           TPdfPageRenderOptions AOptions = {});

  // --- page <-> device ----------------------------------------------------------------
  // For a page drawn at (AX, AY) with size AWidth x AHeight and rotation ARotate, as Draw
  // draws it. PageToDevice rounds to whole pixels; PageToDeviceF does not. None throws
  // except when the page cannot be opened (EPdfException).
  TPdfPoint DeviceToPage(int AX, int AY, int AWidth, int AHeight, double ADeviceX, double ADeviceY,
                         TPdfPageRotation ARotate = TPdfPageRotation::prNormal);
  TPdfDevicePoint PageToDevice(int AX, int AY, int AWidth, int AHeight, double APageX, double APageY,
                               TPdfPageRotation ARotate = TPdfPageRotation::prNormal);
  TPdfPoint PageToDeviceF(int AX, int AY, int AWidth, int AHeight, double APageX, double APageY,
                          TPdfPageRotation ARotate = TPdfPageRotation::prNormal);
  // (Left, Top) from (R.Left, R.Top) and (Right, Bottom) from (R.Right, R.Bottom).
  TPdfRect DeviceToPage(int AX, int AY, int AWidth, int AHeight, const TPdfDeviceRect& AR,
                        TPdfPageRotation ARotate = TPdfPageRotation::prNormal);
  // Converts both corners, then swaps top and bottom when top > bottom (left and right
  // stay as converted).
  TPdfDeviceRect PageToDevice(int AX, int AY, int AWidth, int AHeight, const TPdfRect& AR,
                              TPdfPageRotation ARotate = TPdfPageRotation::prNormal);
  // The same conversion for many rectangles (each exactly as the one above), the matrix
  // computed once.
  std::vector<TPdfDeviceRect> PageToDevice(int AX, int AY, int AWidth, int AHeight, const std::vector<TPdfRect>& ARects,
                                           TPdfPageRotation ARotate = TPdfPageRotation::prNormal);

  // --- text layer (built on first use; every member answers 0 / empty without one) ----
  // The text-layer members below throw EPdfException only when the page cannot be opened.
  bool BeginText();
  // From now until the page is closed its text layer reads as empty, without another
  // try (for a viewer whose time budget the layer did not fit in).
  void GiveUpText();
  int CharCount();
  // Code point of a character (2 for a line-ending hyphen, 13/10 for the generated line
  // break, 32 for a generated blank); 0 outside the range.
  uint32_t ReadChar(int ACharIndex);
  // True for the generated CR LF and for blanks added between separately drawn runs of
  // text; a blank the library itself inferred inside one run reads as an ordinary blank.
  bool IsGeneratedChar(int ACharIndex);
  double GetCharFontSize(int ACharIndex);
  // The glyph box in page points, Top > Bottom on an unrotated page; empty outside.
  TPdfRect GetCharBox(int ACharIndex);
  // The baseline origin of a character in page points.
  TPdfPoint GetCharOrigin(int ACharIndex);
  // Index of the character at the point, or of the nearest one whose box lies within the
  // tolerances; -1 when there is none.
  int GetCharIndexAt(double APageX, double APageY, double AToleranceX, double AToleranceY);
  // UTF-8 text of ACount characters from ACharIndex (clipped to the layer).
  std::string ReadText(int ACharIndex, int ACount);
  // Text of the characters whose boxes meet the rectangle (page points, ATop the upper
  // edge), with blanks and line breaks between them as in the layer.
  std::string GetTextAt(double ALeft, double ATop, double ARight, double ABottom);
  std::string GetTextAt(const TPdfRect& AR) { return GetTextAt(AR.Left, AR.Top, AR.Right, AR.Bottom); }
  // The texts of regions given as lists of rectangles (page points), every character read
  // into one region at most: the first whose rectangles hold the centre of its box.
  std::vector<std::string> GetTextOfRegions(const std::vector<TPdfRectArray>& ARegions, bool ARaisedDigits = false);
  // The rectangles covering a character run, one per line piece; GetTextRect reads those
  // of the last GetTextRectCount.
  int GetTextRectCount(int ACharIndex, int ACount);
  TPdfRect GetTextRect(int ARectIndex);
  TPdfRectArray GetTextRects(int ACharIndex, int ACount);

  // --- search (throws only when the page cannot be opened) ----------------------------
  // Starts a search (ending a running one). A run of blanks or line breaks in the
  // search text matches any run of blanks or line breaks in the page. False when the
  // page has no text layer or the search text is empty.
  bool BeginFind(const std::string& ASearchString, bool AMatchCase, bool AMatchWholeWord, bool AFromEnd = false);
  // The next hit (the previous one when the search started from the end); false with
  // both outputs 0 when there is none or no search runs.
  bool FindNext(int& ACharIndex, int& ACount);
  void EndFind();

  // --- web links in the text: http://, https://, www. (given http://) and e-mail
  // addresses (given mailto:); throw only when the page cannot be opened ---------------
  bool BeginWebLinks();
  int GetWebLinkCount();
  std::string GetWebLinkURL(int ALinkIndex);
  int GetWebLinkRectCount(int ALinkIndex);
  TPdfRect GetWebLinkRect(int ALinkIndex, int ARectIndex);

  // --- link annotations and forms -----------------------------------------------------
  // The annotation list. Its members throw as documented there.
  TPdfAnnotationList& Annotations() { return *FAnnotations; }
  // The link annotation at the point has a URI action. Throws EPdfException when closed.
  bool IsUriLinkAtPoint(double AX, double AY);
  // The link annotation at the point; nullptr when none or of an unsupported kind.
  // Throws EPdfException when the document is closed.
  TPdfAnnotation* GetLinkAtPoint(double AX, double AY);
  // The type of the form field at the point; fftUnknown when none. Does not throw.
  TPdfFormFieldType HasFormFieldAtPoint(double AX, double AY);
  // The document has a form and the page is open.
  bool IsValidForm() const;
  // The topmost form widget at the point (page points); false when none. Does not throw.
  bool FormFieldAt(double AX, double AY, TPdfFormFieldInfo& AOut);
  // Form events, points in page points, modifiers as or-ed flags (Shift 1, Ctrl 2, Alt 4,
  // buttons 64/128/256), key codes in the virtual-key numbering, characters as code
  // points. Each answers true when the form took the event: the mouse ones over a
  // widget, the key ones while a text field of this page has the focus. A press on a
  // check box or radio button sets it; on a text field it gives the field the focus.
  // False on a page without a form. Do not throw.
  bool FormEventFocus(uint32_t AShift, double APageX, double APageY);
  bool FormEventMouseMove(uint32_t AShift, double APageX, double APageY);
  bool FormEventLButtonDown(uint32_t AShift, double APageX, double APageY);
  bool FormEventLButtonUp(uint32_t AShift, double APageX, double APageY);
  bool FormEventRButtonDown(uint32_t AShift, double APageX, double APageY);
  bool FormEventRButtonUp(uint32_t AShift, double APageX, double APageY);
  bool FormEventMouseWheel(uint32_t AShift, int AWheelDelta, double APageX, double APageY);
  bool FormEventKeyDown(int AKeyCode, uint32_t AShift);
  bool FormEventKeyUp(int AKeyCode, uint32_t AShift);
  bool FormEventKeyPress(int AKeyCode, uint32_t AShift);
  bool FormEventKillFocus();
  std::string FormGetSelectedText();
  bool FormReplaceSelection(const std::string& ANewText);

private:
  friend class TPdfDocument;
  friend std::vector<std::shared_ptr<const TPdfPageObject>> ReadPageObjects(TPdfPage& APage);
  bool FocusIsOn(const TPdfFormFieldInfo& AField) const;
  void AfterOpen();
  void DropCaches();
  fz_display_list* List(int AWhich);
  void RunList(int AWhich, TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate,
               bool AReverseByteOrder);
  TPdfTextLayer* Text();
  // The matrix from user space to the device rectangle (6 doubles of an fz_matrix).
  void DeviceMatrix(int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate, float AOut[6]);
  // Page space to device: the page's own transformation, then DeviceMatrix.
  void PageToDeviceMatrix(int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate, float AOut[6]);

  struct TSearch;

  TPdfDocument& FDocument;
  int FIndex;
  pdf_page* FPage = nullptr;
  float FWidth = 0;
  float FHeight = 0;
  bool FTransparency = false;
  TPdfPageRotation FRotation = TPdfPageRotation::prNormal;
  float FPageCtm[6] = {1, 0, 0, 1, 0, 0};  // user space -> fz page space (y down)
  std::unique_ptr<TPdfAnnotationList> FAnnotations;
  std::unique_ptr<TPdfTextLayer> FTextLayer;
  bool FTextTried = false;
  // The objects read in the text layer's pass (the document's ReadsObjectsWithText), kept
  // until ReadPageObjects takes them or the page changes or closes.
  std::unique_ptr<std::vector<std::shared_ptr<const TPdfPageObject>>> FKeptObjects;
  std::unique_ptr<TSearch> FSearch;
  bool FWebLinksLoaded = false;
  struct TWebLink {
    std::string Url;
    TPdfRectArray Rects;
  };
  std::vector<TWebLink> FWebLinks;
  TPdfRectArray FLastTextRects;
  // Contents, annotations, widgets as shown, then the same as printed.
  fz_display_list* FLists[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

}  // namespace pdft
