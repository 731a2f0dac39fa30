// TPdfControl: document, geometry, painting, scrolling, keys and wheel. Selection,
// highlights and links are in PdfControlText.cpp.

#include "app/PdfControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <climits>

#include "app/PdfDocumentPrinter.h"
#include "app/QtText.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {

// Pages larger than this (and than the view) are drawn piece by piece instead of cached.
constexpr qint64 DirectDrawPixelLimit = 8847360;
// The cache keeps at most this many renderings and, beyond the newest, this many pixels.
constexpr size_t CacheMaxPages = 4;
// That is 26,542,080 pixels, about 101 MiB at the four bytes per pixel of ARGB32.
constexpr qint64 CacheMaxPixels = 3 * DirectDrawPixelLimit;

// Packs red into the low byte, then green, then blue: QColor(0x80, 0x40, 0x20) becomes 0x204080.
// Alpha is dropped, and an invalid colour turns into clNone.
uint32_t ToFrameColor(const QColor& AColor) {
  if (!AColor.isValid()) return clNone;
  return static_cast<uint32_t>(AColor.red()) | (static_cast<uint32_t>(AColor.green()) << 8) |
         (static_cast<uint32_t>(AColor.blue()) << 16);
}

QImage ToImage(const TBitmap& ABitmap) {
  if (ABitmap.Empty()) return {};
  QImage image(ABitmap.Bits(), ABitmap.Width(), ABitmap.Height(), ABitmap.BytesPerScanline(),
               QImage::Format_ARGB32);
  // The QImage above only wraps the bitmap's memory. The deep copy lets the result outlive the
  // bitmap, which in RenderWithinBudget is a temporary that ends with the return statement.
  return image.copy();
}

}  // namespace

TPdfControl::TPdfControl(QWidget* AParent) : QAbstractScrollArea(AParent), FFrame(std::make_unique<TPdfPageFrame>()) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt no longer erases the viewport before a paint, so paintEvent has to cover every exposed
  // pixel itself, the area around the page included.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events must arrive without a pressed button too.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  horizontalScrollBar()->setSingleStep(25);
  verticalScrollBar()->setSingleStep(25);
  resize(130, 180);
  FFrame->SetPageColor(ToFrameColor(FPageColor));
  FFrame->OnPageChange = [this] { FramePageChanged(); };
  // The page's content or layout may differ now, so cached images are dropped before the bars and
  // the viewport follow.
  FFrame->OnUpdatePage = [this] {
    DropCache();
    SyncScrollBars();
    viewport()->update();
  };
  FTrippleClickTimer.setSingleShot(true);
  connect(&FTrippleClickTimer, &QTimer::timeout, this, [this] { FCheckForTrippleClick = false; });
  // Each animation step moves the frame first and then copies its position to the scroll bars;
  // FSyncing keeps the bars from sending it back.
  connect(&FSmoothAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& AValue) {
    const QPoint p = AValue.toPoint();
    if (FFrame->ScrollContentTo(p.x(), p.y())) {
      SyncScrollBars();
      viewport()->update();
    }
  });
  FAutoScrollTimer.setInterval(50);
  connect(&FAutoScrollTimer, &QTimer::timeout, this, &TPdfControl::AutoScrollTick);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  WireFormEvents();
  SyncFrameGeometry();
}

// FFrame is declared before the cache, the timers and the selection state, so it is destroyed
// after them. The callbacks are cleared first, so that nothing the frame or its document does
// while going down calls into a half-destroyed widget.
TPdfControl::~TPdfControl() {
  FFrame->OnPageChange = nullptr;
  FFrame->OnUpdatePage = nullptr;
  TPdfDocument& doc = Document();
  doc.OnFormInvalidate = nullptr;
  doc.OnFormOutputSelectedRect = nullptr;
  doc.OnFormFieldFocus = nullptr;
  doc.OnFormScriptMessage = nullptr;
}

// --- Document and page ---------------------------------------------------------------

void TPdfControl::LoadFromFile(const QString& AFileName, const std::string& APassword) {
  DropCache();
  // The frame needs the current client size and resolution before it lays out the first page.
  SyncFrameGeometry();
  // A view that fills forms runs their scripts too (each run bounded).
  Document().SetRunFormScripts(FAllowFormEvents);
  // An exception passes straight through to the caller, so the script message below is emitted
  // only after a load that returned normally.
  FFrame->LoadFromFile(ToUtf8(AFileName), APassword);
  if (Document().Active() && !Document().FormScriptMessage().empty())
    emit FormScriptMessage(FromUtf8(Document().FormScriptMessage()));
}

// The old document is closed before the new one is tried, so a failure does not bring it back. If
// creating the document or loading the font throws, the second Close() discards the half-made
// document and the exception text goes into AError.
bool TPdfControl::StartNewDocument(const std::string& AFontFile, std::string& AError) {
  Close();
  try {
    Document().NewDocument();
    Frame().LoadFont(AFontFile);
  } catch (const std::exception& e) {
    Close();
    AError = e.what();
    return false;
  }
  DocumentChanged();
  return true;
}

// Resets everything that refers to the closed document: selection indexes, rectangles, form focus,
// web links and cached images. FHighlightTexts is left alone, so the texts to highlight survive;
// only their rectangles go.
void TPdfControl::Close() {
  FAutoScrollTimer.stop();
  FFrame->Close();
  FSelectionActive = false;
  FSelStartCharIndex = FSelStopCharIndex = 0;
  FHighlightTextRects.clear();
  FFormOutputSelectedRects.clear();
  FFormFieldFocused = false;
  setAttribute(Qt::WA_InputMethodEnabled, false);
  FWebLinkInfo.reset();
  FWebLinksLoaded = false;
  DropCache();
  SyncScrollBars();
  viewport()->update();
}

void TPdfControl::DocumentChanged() {
  // Cache entries are keyed by page index, size and rotation, not by document. Without this a new
  // document with the same page size would show the old one's image.
  DropCache();
  SyncFrameGeometry();
  FFrame->DocumentChanged();
}

bool TPdfControl::Active() const { return FFrame->Document().Active(); }

int TPdfControl::PageCount() const { return FFrame->PageCount(); }

void TPdfControl::SetPageIndex(int AValue) { FFrame->SetPageIndex(AValue); }

void TPdfControl::SetPageNumber(int AValue) { FFrame->SetPageNumber(AValue); }

bool TPdfControl::GotoNextPage(bool AScrollTransition) {
  // The frame shows a new page from its top, which is also the forward transition.
  (void)AScrollTransition;
  return FFrame->GotoNextPage();
}

bool TPdfControl::GotoPrevPage(bool AScrollTransition) {
  if (!FFrame->GotoPrevPage()) return false;
  // INT_MAX asks for the bottom of the page. ScrollContentTo subtracts the current position from
  // it, which stays within int as long as that position is not negative.
  if (AScrollTransition) ScrollContentTo(0, INT_MAX);
  return true;
}

void TPdfControl::UpdatePage() {
  if (!IsPageValid()) return;
  DropCache();
  FFrame->UpdatePage();
}

void TPdfControl::InvalidatePage() {
  DropCache();
  viewport()->update(GetPageRect());
}

// Brings the per-page state in line after the frame switched pages. Selection indexes count
// characters of the old page, so they are reset. The cache is kept, because its entries carry
// their page index and a return to a page can reuse its image. PageChanged comes last, so that
// handlers see the finished state.
void TPdfControl::FramePageChanged() {
  // The frame may have taken another document object.
  FUndrawablePage = -1;
  WireFormEvents();
  FFormOutputSelectedRects.clear();
  FSelectionActive = false;
  FSelStartCharIndex = FSelStopCharIndex = 0;
  CalcHighlightTextRects();
  LoadWebLinks();
  SyncScrollBars();
  viewport()->update();
  emit PageChanged();
}

// --- Geometry ----------------------------------------------------------------------------

void TPdfControl::SyncFrameGeometry() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  FFrame->SetScrollBarExtent(extent, extent);
  FFrame->SetPixelsPerInch(logicalDpiX(), logicalDpiY());
  // This is the size of the whole widget, not of the viewport: the viewport shrinks when a bar
  // appears, while the frame gets the bar thickness separately.
  FFrame->SetClientSize(width(), height());
  SyncScrollBars();
}

// Copies the frame's scroll state to the Qt bars. Changing a bar's value makes Qt call
// scrollContentsBy, which would write half-updated positions back into the frame; FSyncing blocks
// that.
void TPdfControl::SyncScrollBars() {
  FSyncing = true;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  setHorizontalScrollBarPolicy(FFrame->HorzScrollVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(FFrame->VertScrollVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The range has to be set before the value, because QScrollBar clamps a value to its current
  // range.
  h->setRange(0, FFrame->HorzScrollMax());
  h->setPageStep(std::max(1, FFrame->HorzScrollPage()));
  h->setValue(FFrame->HorzScrollPos());
  v->setRange(0, FFrame->VertScrollMax());
  v->setPageStep(std::max(1, FFrame->VertScrollPage()));
  v->setValue(FFrame->VertScrollPos());
  FSyncing = false;
}

void TPdfControl::PageLayoutChanged() {
  DropCache();
  SyncScrollBars();
  viewport()->update();
}

void TPdfControl::SetScaleMode(TPdfControlScaleMode AValue) {
  if (AValue == FFrame->ScaleMode()) return;
  FFrame->SetScaleMode(AValue);
  PageLayoutChanged();
}

void TPdfControl::SetZoomPercentage(int AValue) {
  const int old = FFrame->ZoomPercentage();
  FFrame->SetZoomPercentage(AValue);
  // Compares what the frame reports before and after, so a value that leaves the zoom unchanged
  // costs no new rendering.
  if (FFrame->ZoomPercentage() != old) PageLayoutChanged();
}

void TPdfControl::SetRotation(TPdfPageRotation AValue) {
  if (AValue == FFrame->Rotation()) return;
  FFrame->SetRotation(AValue);
  PageLayoutChanged();
}

void TPdfControl::SetColor(const QColor& AValue) {
  if (AValue == FColor) return;
  FColor = AValue;
  viewport()->update();
}

void TPdfControl::SetPageColor(const QColor& AValue) {
  if (AValue == FPageColor) return;
  FPageColor = AValue;
  // An invalid page colour falls back to the colour around the page.
  FFrame->SetPageColor(ToFrameColor(AValue.isValid() ? AValue : FColor));
  InvalidatePage();
}

void TPdfControl::SetPageBorderColor(const QColor& AValue) {
  FPageBorderColor = AValue;
  FFrame->SetPageBorderColor(ToFrameColor(AValue));
  InvalidatePage();
}

void TPdfControl::SetPageShadowColor(const QColor& AValue) {
  FPageShadowColor = AValue;
  FFrame->SetPageShadowColor(ToFrameColor(AValue));
  // The shadow lies outside the page rectangle, so InvalidatePage, which repaints only that
  // rectangle, would not be enough.
  PageLayoutChanged();
}

QRect TPdfControl::GetPageRect() const {
  return QRect(FFrame->DrawX(), FFrame->DrawY(), FFrame->DrawWidth(), FFrame->DrawHeight());
}

TPdfRect TPdfControl::DeviceToPage(const QRect& ARect) const {
  // QRect::right() and bottom() name the last pixel inside, while the device rectangle ends one
  // past it. QRect(10, 20, 100, 50) has right 109 and bottom 69 and is passed as 10, 20, 110, 70.
  return FFrame->DeviceToPage(TPdfDeviceRect{ARect.left(), ARect.top(), ARect.right() + 1, ARect.bottom() + 1});
}

QPoint TPdfControl::PageToDevice(double AX, double AY) const {
  const TPdfDevicePoint p = FFrame->PageToDevice(AX, AY);
  return QPoint(p.X, p.Y);
}

QRect TPdfControl::PageToDevice(const TPdfRect& ARect) const {
  const TPdfDeviceRect r = FFrame->PageToDevice(ARect);
  // Rotation and the upward page axis can swap the edges, so they are sorted first. The end is
  // exclusive, hence the -1: edges 110 and 10 give a QRect from 10 to 109, width 100.
  const int l = std::min(r.Left, r.Right);
  const int rr = std::max(r.Left, r.Right);
  const int t = std::min(r.Top, r.Bottom);
  const int b = std::max(r.Top, r.Bottom);
  return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

int TPdfControl::GetCharacterCount() const {
  TPdfPage* page = IsPageValid() ? const_cast<TPdfControl*>(this)->CurrentPage() : nullptr;
  if (!page) return 0;
  try {
    TPdfInterruptScope scope(nullptr, FPaintBudget);
    return page->CharCount();
  } catch (const EPdfException&) {
    // Marks the text as given up, so that later calls do not spend the paint budget on the same
    // page again.
    page->GiveUpText();
    return 0;
  }
}

QString TPdfControl::PageText() const { return FromUtf8(FFrame->PageText()); }

QString TPdfControl::GetTextInRect(const QRect& ARect) const {
  return FromUtf8(FFrame->GetTextInRect(TPdfDeviceRect{ARect.left(), ARect.top(), ARect.right() + 1, ARect.bottom() + 1}));
}

void TPdfControl::resizeEvent(QResizeEvent* AEvent) {
  QAbstractScrollArea::resizeEvent(AEvent);
  SyncFrameGeometry();
  viewport()->update();
}

// --- Scrolling ---------------------------------------------------------------------------

bool TPdfControl::ScrollContent(int AXOffset, int AYOffset, bool ASmooth) {
  const int fromX = FFrame->HorzScrollPos();
  const int fromY = FFrame->VertScrollPos();
  // The frame makes the move at once and reports whether anything changed; wheelEvent relies on
  // false to tell that the page is at its end.
  if (!FFrame->ScrollContent(AXOffset, AYOffset)) return false;
  if (ASmooth) {
    // Slide from the old position to the new one over 150 ms; the cached page makes
    // every step a plain copy.
    const int toX = FFrame->HorzScrollPos();
    const int toY = FFrame->VertScrollPos();
    // The move above served to find the position that can really be reached. The frame now goes
    // back to the start, and the animation's valueChanged handler carries it to the end.
    FFrame->ScrollContentTo(fromX, fromY);
    FSmoothAnimation.stop();
    FSmoothAnimation.setDuration(150);
    FSmoothAnimation.setStartValue(QPoint(fromX, fromY));
    FSmoothAnimation.setEndValue(QPoint(toX, toY));
    FSmoothAnimation.start();
    return true;
  }
  SyncScrollBars();
  viewport()->update();
  return true;
}

bool TPdfControl::ScrollContentTo(int AX, int AY, bool ASmooth) {
  // Turns the absolute target into an offset: from position 300, a target of 120 becomes -180.
  return ScrollContent(AX - FFrame->HorzScrollPos(), AY - FFrame->VertScrollPos(), ASmooth);
}

void TPdfControl::scrollContentsBy(int, int) {
  // Only moves that come from the bars themselves go on to the frame; changes made by
  // SyncScrollBars already match it.
  if (FSyncing) return;
  if (FFrame->ScrollContentTo(horizontalScrollBar()->value(), verticalScrollBar()->value())) viewport()->update();
}

void TPdfControl::wheelEvent(QWheelEvent* AEvent) {
  const int delta = AEvent->angleDelta().y() != 0 ? AEvent->angleDelta().y() : AEvent->angleDelta().x();
  const Qt::KeyboardModifiers mods = AEvent->modifiers();
  if (mods & Qt::ControlModifier) {
    if (ScaleMode() == TPdfControlScaleMode::smZoom) {
      // Integer division counts whole notches of 120: a delta of 240 adds 10 percent, -120 takes 5
      // away, and 60 changes nothing.
      SetZoomPercentage(ZoomPercentage() + (delta / 120) * 5);
      AEvent->accept();
    } else {
      AEvent->ignore();
    }
    return;
  }
  // The sign is reversed because a positive delta means scrolling towards the top or left. Shift
  // sends the wheel to the horizontal direction.
  const bool moved = (mods & Qt::ShiftModifier) ? ScrollContent(-delta, 0, FSmoothScroll)
                                                 : ScrollContent(0, -delta, FSmoothScroll);
  // A page turn is considered only when the page could not move and the option is on.
  if (moved || !FChangePageOnMouseScrolling) {
    // Nothing to scroll here: let the enclosing scroll box have the wheel.
    if (moved) AEvent->accept(); else AEvent->ignore();
    return;
  }
  if (delta < 0) {
    GotoNextPage(false);
  } else if (delta > 0 && PageIndex() > 0) {
    GotoPrevPage(false);
    ScrollContentTo(0, INT_MAX, false);
  }
  AEvent->accept();
}

void TPdfControl::keyPressEvent(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  // Keypad keys carry an extra modifier that would defeat the exact comparisons with
  // ControlModifier below.
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  // The order sets the priority: a form field gets the key first, then the OnKeyDown handler, then
  // the view's own keys. The first that consumes it ends the handling.
  if (FormKeyPress(AEvent)) {
    AEvent->accept();
    return;
  }
  if (OnKeyDown && OnKeyDown(key, AEvent->modifiers())) {
    AEvent->accept();
    return;
  }
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const int page = FFrame->VertScrollPage();
  switch (key) {
    case Qt::Key_PageDown:
      // Scrolls while there is page left below, and turns the page when the end is reached or no
      // vertical bar is shown. With user page changes off it only ever scrolls.
      if (!FAllowUserPageChange || FFrame->VertScrollVisible()) {
        if (FAllowUserPageChange && FFrame->VertScrollPos() >= FFrame->VertScrollMax())
          GotoNextPage(true);
        else
          ScrollContent(0, page, FSmoothScroll);
      } else {
        GotoNextPage(true);
      }
      break;
    case Qt::Key_PageUp:
      if (!FAllowUserPageChange || FFrame->VertScrollVisible()) {
        // Mirrors Page Down: the page turns back only from position 0, and the previous page then
        // opens at its bottom.
        if (!FAllowUserPageChange || FFrame->VertScrollPos() != 0)
          ScrollContent(0, -page, FSmoothScroll);
        else
          GotoPrevPage(true);
      } else {
        GotoPrevPage(true);
      }
      break;
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool home = key == Qt::Key_Home;
      if (ctrl) {
        SetPageIndex(home ? 0 : PageCount() - 1);
        if (!home) ScrollContentTo(0, INT_MAX);
      } else if (shift) {
        ScrollContent(home ? -FFrame->HorzScrollRange() : FFrame->HorzScrollRange(), 0, FSmoothScroll);
      } else {
        ScrollContent(0, home ? -FFrame->VertScrollRange() : FFrame->VertScrollRange(), FSmoothScroll);
      }
      break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int step = shift ? 50 : 25;
      ScrollContent(key == Qt::Key_Left ? -step : step, 0, FSmoothScroll);
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int step = shift ? 50 : 25;
      ScrollContent(0, key == Qt::Key_Up ? -step : step, FSmoothScroll);
      break;
    }
    case Qt::Key_C:
    case Qt::Key_Insert:
      // The modifiers must be exactly Ctrl; Ctrl+Shift+C, for example, goes to the base class, and
      // the early return skips the accept() at the end.
      if (!(FAllowUserTextSelection && mods == Qt::ControlModifier)) return QAbstractScrollArea::keyPressEvent(AEvent);
      if (FSelectionActive) CopyToClipboard();
      break;
    case Qt::Key_A:
      if (!(FAllowUserTextSelection && mods == Qt::ControlModifier)) return QAbstractScrollArea::keyPressEvent(AEvent);
      SelectAll();
      break;
    default:
      QAbstractScrollArea::keyPressEvent(AEvent);
      return;
  }
  AEvent->accept();
}

// --- Painting ----------------------------------------------------------------------------

void TPdfControl::DropCache() {
  FCache.clear();
  // Forgetting the failure gives the page another try at the next paint.
  FUndrawablePage = -1;
}

QImage TPdfControl::RenderWithinBudget(const std::function<TBitmap()>& ARender) {
  // A page that failed is not tried again on each repaint; otherwise every paint event could block
  // the window for the whole budget, 5000 ms by default.
  if (FUndrawablePage == PageIndex()) return {};
  // Counts attempts, so a rendering that fails is included.
  ++FRenderCount;
  try {
    TPdfInterruptScope scope(nullptr, FPaintBudget);
    return ToImage(ARender());
  } catch (const std::exception& e) {
    // Remembers the page and the reason; PaintFailure() hands the text to paintEvent while this
    // page is shown.
    FUndrawablePage = PageIndex();
    FUndrawableMessage = QStringLiteral("이 페이지를 그리지 못했습니다: ") + FromUtf8(e.what());
    return {};
  }
}

const QImage* TPdfControl::CachedRendering(qreal ADevicePixelRatio) {
  // Rendered at device pixels, so that a high-density screen gets a sharp page instead of
  // an enlarged one; the cache holds device sizes.
  const int index = PageIndex();
  // A page drawn at 800 x 1000 on a screen with ratio 1.5 is rendered and looked up as 1200 x
  // 1500.
  const int w = qRound(DrawWidth() * ADevicePixelRatio);
  const int h = qRound(DrawHeight() * ADevicePixelRatio);
  const TPdfPageRotation rotation = Rotation();
  for (auto it = FCache.begin(); it != FCache.end(); ++it) {
    if (it->PageIndex == index && it->Width == w && it->Height == h && it->Rotation == rotation) {
      // Moves the hit to the front without copying its image, so the list stays ordered by last
      // use and the least recently used entries are dropped first.
      FCache.splice(FCache.begin(), FCache, it);
      return &FCache.front().Image;
    }
  }
  QImage image = RenderWithinBudget([&] { return FFrame->RenderPage(0, 0, w, h, rotation, FDrawOptions); });
  if (image.isNull()) return nullptr;
  image.setDevicePixelRatio(ADevicePixelRatio);
  FCache.push_front(TCachedPage{index, w, h, rotation, std::move(image)});
  // Keep memory flat: drop the oldest renderings beyond the limits (never the newest).
  qint64 pixels = 0;
  size_t kept = 0;
  for (auto it = FCache.begin(); it != FCache.end();) {
    const qint64 area = static_cast<qint64>(it->Width) * it->Height;
    // With renderings of 8,000,000 pixels each, three fit (24,000,000) and a fourth would make
    // 32,000,000, so it goes although the count allows four. The scan continues, and a smaller,
    // older entry may still fit.
    if (kept > 0 && (kept >= CacheMaxPages || pixels + area > CacheMaxPixels)) {
      it = FCache.erase(it);
      continue;
    }
    pixels += area;
    ++kept;
    ++it;
  }
  // The pointer belongs to the cache and holds only until that entry is dropped, so callers use it
  // at once.
  return &FCache.front().Image;
}

void TPdfControl::DrawRects(QPainter& APainter, const TPdfRectArray& ARects, const QColor& AColor,
                            const QRect& AClip) {
  if (ARects.empty()) return;
  QColor c = AColor;
  // Half transparent, so the text under the rectangle stays readable.
  c.setAlpha(127);
  for (const TPdfRect& r : ARects) {
    const QRect dr = PageToDevice(r);
    if (dr.intersects(AClip)) APainter.fillRect(dr, c);
  }
}

// Paints in layers: surroundings, page image, failure text, selection, form overlays, highlights,
// border and shadow. Everything after the page image is drawn fresh each time, so a changed
// selection or highlight needs no new rendering.
void TPdfControl::paintEvent(QPaintEvent* AEvent) {
  QPainter p(viewport());
  const qreal dpr = viewport()->devicePixelRatioF();
  const QRect clip = AEvent->rect();
  const int w = viewport()->width();
  const int h = viewport()->height();
  if (!IsPageValid()) {
    DropCache();
    p.fillRect(clip, FColor);
    emit Painted(p);
    return;
  }
  const QRect pr = GetPageRect();
  // Four strips surround the page: full width above and below, page height at the sides. In an 800
  // x 600 viewport with a 600 x 500 page at (100, 50), they are 50 high above and below and 100
  // wide at each side. The max(0, ...) calls cover a page that reaches past the viewport.
  p.fillRect(QRect(0, 0, w, std::max(0, pr.top())), FColor);
  p.fillRect(QRect(0, pr.top(), std::max(0, pr.left()), pr.height()), FColor);
  p.fillRect(QRect(pr.left() + pr.width(), pr.top(), std::max(0, w - pr.left() - pr.width()), pr.height()), FColor);
  p.fillRect(QRect(0, pr.top() + pr.height(), w, std::max(0, h - pr.top() - pr.height())), FColor);

  const qint64 drawArea = static_cast<qint64>(pr.width()) * pr.height();
  const qint64 viewArea = static_cast<qint64>(width()) * height();
  // A 3000 x 4000 page has 12,000,000 pixels, above the limit, and is drawn directly if it is also
  // larger than the view; a 2000 x 3000 page stays cached.
  const bool direct = !FBufferedPageDraw || (drawArea > viewArea && drawArea > DirectDrawPixelLimit);
  if (direct) {
    // Only the exposed part of a very large page is rendered, straight into the paint.
    FCache.clear();
    const QRect part = clip.intersected(pr);
    if (!part.isEmpty()) {
      auto dev = [dpr](int AValue) { return qRound(AValue * dpr); };
      QImage tile = RenderWithinBudget([&] {
        // Offset, tile size and full page size are all scaled to device pixels, with the offset
        // measured from the page's corner and not the viewport's.
        return FFrame->RenderTile(dev(part.left() - pr.left()), dev(part.top() - pr.top()), dev(part.width()),
                                  dev(part.height()), dev(pr.width()), dev(pr.height()), Rotation(), FDrawOptions);
      });
      if (!tile.isNull()) {
        tile.setDevicePixelRatio(dpr);
        p.drawImage(part.topLeft(), tile);
      }
    }
  } else if (const QImage* image = CachedRendering(dpr)) {
    // Only the part of the page inside the paint request is copied.
    const QRect source = clip.translated(-pr.topLeft()).intersected(QRect(0, 0, pr.width(), pr.height()));
    // The source rectangle is relative to the page in logical pixels. The target shifts it back to
    // the viewport, while drawImage wants the source in image pixels: at ratio 2, x = 50 reads
    // from column 100.
    if (!source.isEmpty())
      p.drawImage(QRectF(source.translated(pr.topLeft())), *image,
                  QRectF(source.x() * dpr, source.y() * dpr, source.width() * dpr, source.height() * dpr));
  }

  if (const QString failure = PaintFailure(); !failure.isEmpty()) {
    p.fillRect(pr, Qt::white);
    p.setPen(Qt::black);
    p.drawText(pr.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, failure);
  }
  if (FSelectionActive) DrawRects(p, TextRects(SelStart(), SelLength()), QColor(50, 142, 254), clip);
  DrawFormOverlays(p, clip);
  DrawRects(p, FHighlightTextRects, QColor(254, 142, 50), clip);

  if (FPageBorderColor.isValid()) {
    // The border is four strips one pixel thick, laid just inside the page rectangle.
    p.fillRect(QRect(pr.left(), pr.top(), pr.width(), 1), FPageBorderColor);
    p.fillRect(QRect(pr.left(), pr.top(), 1, pr.height()), FPageBorderColor);
    p.fillRect(QRect(pr.left() + pr.width() - 1, pr.top(), 1, pr.height()), FPageBorderColor);
    p.fillRect(QRect(pr.left(), pr.top() + pr.height() - 1, pr.width(), 1), FPageBorderColor);
  }
  const int s = FFrame->PageShadowSize();
  if (FPageShadowColor.isValid() && s > 0) {
    // The shadow is moved right and down by s: with s = 4 and a 600 x 800 page at (0, 0), the
    // right strip starts at (600, 4) and the bottom one at (4, 800).
    p.fillRect(QRect(pr.left() + pr.width(), pr.top() + s, s, pr.height()), FPageShadowColor);
    p.fillRect(QRect(pr.left() + s, pr.top() + pr.height(), pr.width(), s), FPageShadowColor);
  }
  emit Painted(p);
}

bool TPdfControl::PrintDocument(QString* AErrorMessage) {
  if (!Active()) return false;
  // A handler takes over completely, and the call then reports true whatever the handler did.
  if (OnPrintDocument) {
    OnPrintDocument(this);
    return true;
  }
  // The print title is the part of the path after the last slash: "/docs/a.pdf" gives "a.pdf".
  return TPdfDocumentQtPrinter::PrintDocument(&Document(), FromUtf8(Document().FileName()).section('/', -1),
                                              AErrorMessage);
}

}  // namespace pdft
