#pragma once
// TPdfControl: the page view widget. It wraps a TPdfPageFrame, which owns the document and
// holds all geometry, conversion, rendering and text; the widget feeds the frame its client
// size, the screen's pixels per inch, the scroll-bar thickness and the scroll positions,
// and paints: the page (from a per-page, per-size cache, so scrolling and repaints never
// render again), the text selection and the search highlights, the page border.
// It also handles the mouse (selection by drag, double click = word, triple click = line,
// link clicks), the keys and the wheel (scrolling and page changes).
//
// GUI thread only. Members answer neutral values without a valid page; LoadFromFile
// passes the document's EPdfException on.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QVector>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfForm.h"
#include "core/pdf/PdfRenderOptions.h"
#include "core/pdf/PdfTypes.h"
#include "core/pipeline/PdfPageFrame.h"

namespace pdft {

class TPdfDocument;
class TPdfPage;
class TPdfPageWebLinksInfo;
class TPdfAnnotation;

enum class TPdfControlLinkOptionType : int {
  loAutoGoto = 0,
  loAutoRemoteGotoReplaceDocument = 1,
  loAutoOpenURI = 2,
  loAutoLaunch = 3,
  loAutoEmbeddedGotoReplaceDocument = 4,
  loTreatWebLinkAsUriAnnotationLink = 5,
  loAlwaysDetectWebAndUriLink = 6,
};
using TPdfControlLinkOptions = uint32_t;
constexpr TPdfControlLinkOptions LinkOptionFlag(TPdfControlLinkOptionType AOption) {
  return 1u << static_cast<int>(AOption);
}

// One text the view highlights on every page.
class THighlightTextInfo {
public:
  THighlightTextInfo(QString AText, bool AMatchCase, bool AMatchWholeWord)
      : FText(std::move(AText)), FMatchCase(AMatchCase), FMatchWholeWord(AMatchWholeWord) {}
  const QString& Text() const { return FText; }
  bool MatchCase() const { return FMatchCase; }
  bool MatchWholeWord() const { return FMatchWholeWord; }
  bool IsSame(const QString& AText, bool AMatchCase, bool AMatchWholeWord) const {
    return FMatchCase == AMatchCase && FMatchWholeWord == AMatchWholeWord && FText == AText;
  }

private:
  QString FText;
  bool FMatchCase;
  bool FMatchWholeWord;
};

class TPdfControl : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TPdfControl(QWidget* AParent = nullptr);
  ~TPdfControl() override;

  TPdfPageFrame& Frame() { return *FFrame; }
  const TPdfPageFrame& Frame() const { return *FFrame; }
  TPdfDocument& Document() { return FFrame->Document(); }

  // --- Document and page ---------------------------------------------------------------
  // Loads a file (APassword in UTF-8); whatever happens the view then shows the first page.
  // Throws EPdfException when the document cannot be opened (the password message among them).
  void LoadFromFile(const QString& AFileName, const std::string& APassword = {});
  void Close();
  // Closes what the view shows and starts a new empty document that writes with the font
  // file AFontFile (UTF-8). False with AError set, and the view closed, when it cannot.
  bool StartNewDocument(const std::string& AFontFile, std::string& AError);
  // The caller changed the document directly (a new or grown document).
  void DocumentChanged();
  bool Active() const;
  int PageCount() const;
  int PageIndex() const { return FFrame->PageIndex(); }
  void SetPageIndex(int AValue);
  int PageNumber() const { return FFrame->PageNumber(); }
  void SetPageNumber(int AValue);
  // With AScrollTransition a forward move shows the new page from its top, a backward move
  // from its bottom.
  bool GotoNextPage(bool AScrollTransition = false);
  bool GotoPrevPage(bool AScrollTransition = false);
  TPdfPage* CurrentPage() { return FFrame->CurrentPage(); }
  bool IsPageValid() const { return FFrame->IsPageValid(); }
  void UpdatePage();
  // The cached rendering is stale; the page area repaints.
  void InvalidatePage();

  // --- View ------------------------------------------------------------------------------
  TPdfControlScaleMode ScaleMode() const { return FFrame->ScaleMode(); }
  void SetScaleMode(TPdfControlScaleMode AValue);
  int ZoomPercentage() const { return FFrame->ZoomPercentage(); }
  void SetZoomPercentage(int AValue);
  TPdfPageRotation Rotation() const { return FFrame->Rotation(); }
  void SetRotation(TPdfPageRotation AValue);
  // The colour around the page (grey by default).
  QColor Color() const { return FColor; }
  void SetColor(const QColor& AValue);
  QColor PageColor() const { return FPageColor; }
  void SetPageColor(const QColor& AValue);
  // An invalid colour means none.
  QColor PageBorderColor() const { return FPageBorderColor; }
  void SetPageBorderColor(const QColor& AValue);
  QColor PageShadowColor() const { return FPageShadowColor; }
  void SetPageShadowColor(const QColor& AValue);
  TPdfPageRenderOptions DrawOptions() const { return FDrawOptions; }
  void SetDrawOptions(TPdfPageRenderOptions AValue) {
    FDrawOptions = AValue;
    InvalidatePage();
  }
  bool BufferedPageDraw() const { return FBufferedPageDraw; }
  void SetBufferedPageDraw(bool AValue) { FBufferedPageDraw = AValue; }
  bool SmoothScroll() const { return FSmoothScroll; }
  void SetSmoothScroll(bool AValue) { FSmoothScroll = AValue; }
  bool ChangePageOnMouseScrolling() const { return FChangePageOnMouseScrolling; }
  void SetChangePageOnMouseScrolling(bool AValue) { FChangePageOnMouseScrolling = AValue; }
  bool AllowUserTextSelection() const { return FAllowUserTextSelection; }
  void SetAllowUserTextSelection(bool AValue) { FAllowUserTextSelection = AValue; }
  bool AllowUserPageChange() const { return FAllowUserPageChange; }
  void SetAllowUserPageChange(bool AValue) { FAllowUserPageChange = AValue; }
  bool ScrollTimer() const { return FScrollTimer; }
  void SetScrollTimer(bool AValue) { FScrollTimer = AValue; }
  TPdfControlLinkOptions LinkOptions() const { return FLinkOptions; }
  void SetLinkOptions(TPdfControlLinkOptions AValue) { FLinkOptions = AValue; }
  bool HasLinkOption(TPdfControlLinkOptionType AOption) const { return FLinkOptions & LinkOptionFlag(AOption); }

  int DrawX() const { return FFrame->DrawX(); }
  int DrawY() const { return FFrame->DrawY(); }
  int DrawWidth() const { return FFrame->DrawWidth(); }
  int DrawHeight() const { return FFrame->DrawHeight(); }
  QRect GetPageRect() const;
  TPdfPoint DeviceToPage(int AX, int AY) const { return FFrame->DeviceToPage(AX, AY); }
  TPdfRect DeviceToPage(const QRect& ARect) const;
  QPoint PageToDevice(double AX, double AY) const;
  // Converted and normalised (left <= right, top <= bottom).
  QRect PageToDevice(const TPdfRect& ARect) const;
  float GetPageWidth() const { return FFrame->GetPageWidth(); }
  float GetPageHeight() const { return FFrame->GetPageHeight(); }
  void GetCropBox(float& ALeft, float& ABottom, float& ARight, float& ATop) const {
    FFrame->GetCropBox(ALeft, ABottom, ARight, ATop);
  }
  QString PageText() const;
  // The first read of a page's text runs under the paint budget (see SetPaintBudget): a
  // page whose text takes longer reads as having none until it is opened again.
  int GetCharacterCount() const;
  QString GetTextInRect(const QRect& ARect) const;
  QString TextInRectangle(const QRect& ARect) const { return GetTextInRect(ARect); }

  bool ScrollContent(int AXOffset, int AYOffset, bool ASmooth = false);
  bool ScrollContentTo(int AX, int AY, bool ASmooth = false);

  // --- Selection -------------------------------------------------------------------------
  int SelStart() const;
  int SelLength() const;
  QString SelText() const;
  bool SelectionActive() const { return FSelectionActive; }
  void SetSelection(bool AActive, int AStartIndex, int AStopIndex);
  void ClearSelection() { SetSelection(false, 0, 0); }
  void SelectAll() { SelectText(0, -1); }
  void SelectText(int ACharIndex, int ACount);
  bool SelectWord(int ACharIndex);
  bool SelectLine(int ACharIndex);
  void CopyToClipboard();
  QVector<QRect> GetSelectionRects() const;

  // --- Highlights ------------------------------------------------------------------------
  void HightlightText(const QString& ASearchText, bool AMatchCase, bool AMatchWholeWord);
  void AddHightlightText(const QString& ASearchText, bool AMatchCase, bool AMatchWholeWord);
  void ClearHighlightText();
  const TPdfRectArray& HighlightTextRects() const { return FHighlightTextRects; }

  // --- Links -----------------------------------------------------------------------------
  bool IsWebLinkAt(int AX, int AY, QString* AUrl = nullptr) const;
  bool IsUriAnnotationLinkAt(int AX, int AY) const;
  // A go-to link under the pixel: its 0-based target page, else -1.
  int GotoLinkPageAt(int AX, int AY) const;
  bool IsClickableLinkAt(int AX, int AY) const;
  bool LinkHandlingNeeded() const;

  // Prints the document on the current printer unless a PrintDocumentRequested handler
  // takes over; false when nothing was printed (no document, no printer).
  bool PrintDocument(QString* AErrorMessage = nullptr);

  // Number of page renderings done so far (a measure for tests and benchmarks).
  int RenderCount() const { return FRenderCount; }
  // How many renderings the cache holds right now.
  int CachedPageCount() const { return static_cast<int>(FCache.size()); }
  // Pages are drawn on the window's thread: a page that takes longer than this to draw
  // (or that the PDF library refuses to draw) shows why in its place, and is not tried
  // again until the page, the document or the view's size changes.
  void SetPaintBudget(std::chrono::milliseconds ABudget) { FPaintBudget = ABudget; }
  // Why the current page is not drawn ("" when it is).
  QString PaintFailure() const { return FUndrawablePage == PageIndex() ? FUndrawableMessage : QString(); }

  // --- Form fields -------------------------------------------------------------------------
  // Presses, keys and the input method go to the page's form first (on by default).
  bool AllowFormEvents() const { return FAllowFormEvents; }
  void SetAllowFormEvents(bool AValue) { FAllowFormEvents = AValue; }
  // A text field of the form has the focus.
  bool FormFieldFocused() const { return FFormFieldFocused; }
  const TPdfRectArray& FormOutputSelectedRects() const { return FFormOutputSelectedRects; }
  void CopyFormTextToClipboard();
  void CutFormTextToClipboard();
  void PasteFormTextFromClipboard();

  // Keys reach this handler before the view's own handling; true = consumed.
  std::function<bool(int AKey, Qt::KeyboardModifiers AModifiers)> OnKeyDown;
  // Replaces the built-in printing when set.
  std::function<void(TPdfControl*)> OnPrintDocument;

signals:
  void PageChanged();
  // Raised after the view painted, with the painter still on the viewport.
  void Painted(QPainter& APainter);
  void WebLinkClicked(const QString& AUrl);
  // A URI link that the view did not open (automatic opening is off).
  void UriLinkClicked(const QString& AUrl);
  void MouseDown(QMouseEvent* AEvent);
  void MouseMoved(QMouseEvent* AEvent);
  // The document's form scripts were switched off (a Korean message for the user).
  void FormScriptMessage(const QString& AMessage);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  bool focusNextPrevChild(bool ANext) override;

private:
  struct TCachedPage {
    int PageIndex;
    int Width;
    int Height;
    TPdfPageRotation Rotation;
    QImage Image;
  };

  void FramePageChanged();
  void WireFormEvents();
  bool FormEventsActive();
  bool FormMousePress(const QPoint& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods);
  bool FormMouseMove(const QPoint& APos, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AMods);
  bool FormMouseRelease(const QPoint& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods);
  bool FormKeyPress(QKeyEvent* AEvent);
  void ShowChoiceMenu(const TPdfFormFieldInfo& AField, const QPoint& APos);
  void DrawFormOverlays(QPainter& APainter, const QRect& AClip);
  void PageLayoutChanged();
  void SyncFrameGeometry();
  void SyncScrollBars();
  // The whole page at the view's size times ADevicePixelRatio, tagged with that ratio.
  const QImage* CachedRendering(qreal ADevicePixelRatio);
  // ARender under the paint budget; a null image (and the page remembered as undrawable)
  // when it fails.
  QImage RenderWithinBudget(const std::function<TBitmap()>& ARender);
  void DropCache();
  void DrawRects(QPainter& APainter, const TPdfRectArray& ARects, const QColor& AColor, const QRect& AClip);
  void CalcHighlightTextRects();
  void LoadWebLinks();
  const TPdfPageWebLinksInfo* WebLinks() const;
  bool SetSelStopCharIndex(int AX, int AY);
  void PressAt(const QPoint& APos, bool ADoubleClick, Qt::MouseButton AButton);
  void AutoScrollTick();
  void LinkClickAt(int AX, int AY);
  TPdfAnnotation* AnnotationLinkAt(int AX, int AY) const;
  void UpdateCursorAt(int AX, int AY);
  int CharIndexAt(int AX, int AY, double ATolerance) const;
  TPdfRectArray TextRects(int ACharIndex, int ACount) const;

  std::unique_ptr<TPdfPageFrame> FFrame;
  bool FSyncing = false;
  QColor FColor = QColor(0x80, 0x80, 0x80);
  QColor FPageColor = Qt::white;
  QColor FPageBorderColor;
  QColor FPageShadowColor;
  bool FBufferedPageDraw = true;
  bool FSmoothScroll = false;
  bool FChangePageOnMouseScrolling = false;
  bool FAllowUserTextSelection = true;
  bool FAllowUserPageChange = true;
  bool FAllowFormEvents = true;
  bool FFormFieldFocused = false;
  TPdfRectArray FFormOutputSelectedRects;
  bool FScrollTimer = true;
  TPdfPageRenderOptions FDrawOptions{TPdfPageRenderOptionType::proAnnotations};
  TPdfControlLinkOptions FLinkOptions = LinkOptionFlag(TPdfControlLinkOptionType::loAutoGoto) |
                                        LinkOptionFlag(TPdfControlLinkOptionType::loTreatWebLinkAsUriAnnotationLink) |
                                        LinkOptionFlag(TPdfControlLinkOptionType::loAlwaysDetectWebAndUriLink);

  // Rendering cache: a few pages at the drawn size, most recent first, bounded in pixels.
  std::list<TCachedPage> FCache;
  int FRenderCount = 0;
  std::chrono::milliseconds FPaintBudget{5000};
  int FUndrawablePage = -1;
  QString FUndrawableMessage;

  bool FMousePressed = false;
  bool FSelectionActive = false;
  int FSelStartCharIndex = 0;
  int FSelStopCharIndex = 0;
  QPoint FMouseDownPt;
  bool FCheckForTrippleClick = false;
  QTimer FTrippleClickTimer;
  QTimer FAutoScrollTimer;
  QVariantAnimation FSmoothAnimation;
  QPoint FScrollMousePos;

  std::vector<std::unique_ptr<THighlightTextInfo>> FHighlightTexts;
  TPdfRectArray FHighlightTextRects;
  // Web links of the shown page, collected on first use (a hidden view never needs them).
  std::unique_ptr<TPdfPageWebLinksInfo> FWebLinkInfo;
  bool FWebLinksLoaded = false;
};

}  // namespace pdft
