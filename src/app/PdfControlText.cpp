// TPdfControl: text selection, search highlights, links and the mouse.

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "app/PdfControl.h"
#include "app/QtText.h"
#include "core/pdf/PdfAnnotation.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {
// Press anywhere on the page selects from the nearest character.
constexpr double AnywhereTolerance = 65535;
// The I-beam shows only close to a character.
constexpr double CursorTolerance = 5;

// Word borders for SelectWord. Besides the listed codes the whole range 0x2000 to 0x200A counts,
// both ends included.
bool IsWhiteSpace(uint32_t ACode) {
  switch (ACode) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return ACode >= 0x2000 && ACode <= 0x200A;
  }
}
bool IsLineBreak(uint32_t ACode) { return ACode == 0x0D || ACode == 0x0A; }
}  // namespace

// --- Selection -----------------------------------------------------------------------------

int TPdfControl::SelStart() const {
  if (!FSelectionActive || !IsPageValid()) return 0;
  // The start index is the anchor where the drag began and may lie after the stop index when
  // dragging backwards, so the smaller one is the start.
  return std::min(FSelStartCharIndex, FSelStopCharIndex);
}

int TPdfControl::SelLength() const {
  if (!FSelectionActive || !IsPageValid()) return 0;
  // Both ends belong to the selection, hence the + 1. Anchor 9 and stop 5 give start 5 and length
  // 5; equal indexes give one character.
  return std::abs(FSelStartCharIndex - FSelStopCharIndex) + 1;
}

QString TPdfControl::SelText() const {
  if (!FSelectionActive || !IsPageValid()) return {};
  TPdfPage* page = const_cast<TPdfControl*>(this)->CurrentPage();
  return page ? FromUtf8(page->ReadText(SelStart(), SelLength())) : QString();
}

TPdfRectArray TPdfControl::TextRects(int ACharIndex, int ACount) const {
  TPdfPage* page = const_cast<TPdfControl*>(this)->CurrentPage();
  if (!page || ACount <= 0) return {};
  return page->GetTextRects(ACharIndex, ACount);
}

QVector<QRect> TPdfControl::GetSelectionRects() const {
  QVector<QRect> result;
  if (!FSelectionActive) return result;
  for (const TPdfRect& r : TextRects(SelStart(), SelLength())) result.append(PageToDevice(r));
  return result;
}

// The one place where the three selection fields change together. An inactive selection still
// stores its indexes: PressAt uses that to remember the anchor of a drag that has not selected
// anything yet.
void TPdfControl::SetSelection(bool AActive, int AStartIndex, int AStopIndex) {
  // A negative index, as CharIndexAt returns for no character, makes the selection inactive
  // whatever the caller asked for.
  const bool active = AActive && AStartIndex >= 0 && AStopIndex >= 0;
  if (active == FSelectionActive && AStartIndex == FSelStartCharIndex && AStopIndex == FSelStopCharIndex) return;
  // The old rectangles are computed from the fields, so they must be taken before the fields are
  // overwritten; afterwards the area to erase could not be found.
  const QVector<QRect> oldRects = GetSelectionRects();
  FSelStartCharIndex = AStartIndex;
  FSelStopCharIndex = AStopIndex;
  FSelectionActive = active;
  const QVector<QRect> newRects = GetSelectionRects();
  // Repaint only what changed.
  for (const QRect& r : oldRects)
    if (!newRects.contains(r)) viewport()->update(r);
  for (const QRect& r : newRects)
    if (!oldRects.contains(r)) viewport()->update(r);
}

// Selects ACount characters from ACharIndex; a count of -1 selects the whole page and 0 clears.
// The stop is cut at the last character: on a page of 10, index 7 with count 5 would end at 11 and
// ends at 9.
void TPdfControl::SelectText(int ACharIndex, int ACount) {
  if (ACount == 0 || !IsPageValid()) {
    ClearSelection();
    return;
  }
  const int count = GetCharacterCount();
  if (count <= 0) {
    ClearSelection();
    return;
  }
  if (ACount == -1)
    SetSelection(true, 0, count - 1);
  else
    SetSelection(true, ACharIndex, std::min(ACharIndex + ACount - 1, count - 1));
}

// Selects the run of non-space characters around the index. An index on white space first moves
// forward to the next word: in "ab cd" index 2 moves to 3 and selects 3 to 4. Returns false, with
// nothing selected, if the index is out of range or only white space follows.
bool TPdfControl::SelectWord(int ACharIndex) {
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  ClearSelection();
  const int count = page->CharCount();
  if (ACharIndex < 0 || ACharIndex >= count) return false;
  while (ACharIndex < count && IsWhiteSpace(page->ReadChar(ACharIndex))) ++ACharIndex;
  if (ACharIndex >= count) return false;
  int start = ACharIndex;
  while (start > 0 && !IsWhiteSpace(page->ReadChar(start - 1))) --start;
  int stop = ACharIndex;
  while (stop + 1 < count && !IsWhiteSpace(page->ReadChar(stop + 1))) ++stop;
  SetSelection(true, start, stop);
  return true;
}

// Works like SelectWord but stops at line breaks, which stay outside the selection, and keeps
// spaces: in "ab cd", a line feed and "ef", index 1 selects 0 to 4.
bool TPdfControl::SelectLine(int ACharIndex) {
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  ClearSelection();
  const int count = page->CharCount();
  if (ACharIndex < 0 || ACharIndex >= count) return false;
  int start = ACharIndex;
  while (start > 0 && !IsLineBreak(page->ReadChar(start - 1))) --start;
  int stop = ACharIndex;
  while (stop + 1 < count && !IsLineBreak(page->ReadChar(stop + 1))) ++stop;
  SetSelection(true, start, stop);
  return true;
}

void TPdfControl::CopyToClipboard() { QApplication::clipboard()->setText(SelText()); }

// Returns -1 both without a page and when no character is close enough. The tolerance is applied
// after the point was converted, so it is in page units and does not change with the zoom.
int TPdfControl::CharIndexAt(int AX, int AY, double ATolerance) const {
  TPdfPage* page = const_cast<TPdfControl*>(this)->CurrentPage();
  if (!page) return -1;
  const TPdfPoint pt = DeviceToPage(AX, AY);
  return page->GetCharIndexAt(pt.X, pt.Y, ATolerance, ATolerance);
}

// Moves the free end of the selection to the character nearest to the point, leaving the anchor
// alone. The result tells whether a character was found, not whether a selection is now active.
bool TPdfControl::SetSelStopCharIndex(int AX, int AY) {
  TPdfPage* page = CurrentPage();
  if (!page) return false;
  int charIndex = CharIndexAt(AX, AY, AnywhereTolerance);
  const bool result = charIndex >= 0;
  // Without a character the last stop is kept, so the selection does not collapse.
  if (charIndex < 0) charIndex = FSelStopCharIndex;
  bool active = true;
  if (charIndex == FSelStartCharIndex) {
    // On the anchor character the selection starts only once the drag crossed its edge.
    const QRect box = PageToDevice(page->GetCharBox(charIndex));
    // Active only if exactly one of the press point and the current point lies in the character's
    // box. A click that stays inside the box selects nothing, while a drag from the margin into
    // the first character selects it.
    active = box.contains(FMouseDownPt) != box.contains(QPoint(AX, AY));
  }
  SetSelection(active, FSelStartCharIndex, charIndex);
  return result;
}

// --- Highlights --------------------------------------------------------------------------

void TPdfControl::HightlightText(const QString& ASearchText, bool AMatchCase, bool AMatchWholeWord) {
  FHighlightTexts.clear();
  AddHightlightText(ASearchText, AMatchCase, AMatchWholeWord);
  // AddHightlightText returns early for an empty text and would leave the old highlights on
  // screen, so the recalculation is done here in that case. For other texts it has already
  // happened.
  if (ASearchText.isEmpty()) CalcHighlightTextRects();
}

void TPdfControl::AddHightlightText(const QString& ASearchText, bool AMatchCase, bool AMatchWholeWord) {
  if (ASearchText.isEmpty()) return;
  // The same text with different flags counts as a separate entry; only a full match of text and
  // both flags is ignored.
  for (const auto& info : FHighlightTexts)
    if (info->IsSame(ASearchText, AMatchCase, AMatchWholeWord)) return;
  FHighlightTexts.push_back(std::make_unique<THighlightTextInfo>(ASearchText, AMatchCase, AMatchWholeWord));
  CalcHighlightTextRects();
}

void TPdfControl::ClearHighlightText() {
  FHighlightTexts.clear();
  CalcHighlightTextRects();
}

// Rebuilds the rectangles of all search texts for the current page. Without a valid page the list
// simply ends up empty.
void TPdfControl::CalcHighlightTextRects() {
  TPdfRectArray old;
  // The former rectangles are kept aside because their areas need a repaint too, or highlights
  // that no longer exist would remain visible.
  old.swap(FHighlightTextRects);
  TPdfPage* page = IsPageValid() ? CurrentPage() : nullptr;
  if (page) {
    for (const auto& info : FHighlightTexts) {
      if (info->Text().isEmpty()) continue;
      // The page holds the state of one search at a time here: each text is begun, read to its
      // last match and ended before the next one starts.
      if (page->BeginFind(ToUtf8(info->Text()), info->MatchCase(), info->MatchWholeWord(), false)) {
        int index = 0;
        int count = 0;
        while (page->FindNext(index, count)) {
          const TPdfRectArray rects = page->GetTextRects(index, count);
          FHighlightTextRects.insert(FHighlightTextRects.end(), rects.begin(), rects.end());
        }
      }
      page->EndFind();
    }
  }
  for (const TPdfRect& r : old) viewport()->update(PageToDevice(r));
  for (const TPdfRect& r : FHighlightTextRects) viewport()->update(PageToDevice(r));
}

// --- Links -----------------------------------------------------------------------------

void TPdfControl::LoadWebLinks() {
  // Despite the name nothing is loaded here. The stored links are discarded, and WebLinks builds
  // them again at the next query. Pointers it returned earlier become invalid.
  FWebLinkInfo.reset();
  FWebLinksLoaded = false;
}

// Builds the link list on first use and keeps it until LoadWebLinks resets it. The control owns
// the result, and null is a normal answer that callers must check.
const TPdfPageWebLinksInfo* TPdfControl::WebLinks() const {
  if (!FWebLinksLoaded) {
    auto* self = const_cast<TPdfControl*>(this);
    // Set before the attempt, so a page whose links cannot be read is tried once and not again on
    // every mouse move.
    self->FWebLinksLoaded = true;
    TPdfPage* page = IsPageValid() ? self->CurrentPage() : nullptr;
    if (page) {
      try {
        self->FWebLinkInfo = std::make_unique<TPdfPageWebLinksInfo>(*page);
      } catch (const EPdfException&) {
        self->FWebLinkInfo.reset();
      }
    }
  }
  return FWebLinkInfo.get();
}

bool TPdfControl::IsWebLinkAt(int AX, int AY, QString* AUrl) const {
  // Cleared first, so a caller never sees an old address when the function returns early.
  if (AUrl) AUrl->clear();
  const TPdfPageWebLinksInfo* links = IsPageValid() ? WebLinks() : nullptr;
  if (!links) return false;
  const TPdfPoint pt = DeviceToPage(AX, AY);
  std::string url;
  const bool found = links->IsWebLinkAt(pt.X, pt.Y, url);
  if (AUrl) *AUrl = FromUtf8(url);
  return found;
}

// Null stands for no page, no link at the point and a failed lookup alike, so the mouse handlers
// calling this need no exception handling of their own.
TPdfAnnotation* TPdfControl::AnnotationLinkAt(int AX, int AY) const {
  TPdfPage* page = const_cast<TPdfControl*>(this)->CurrentPage();
  if (!page) return nullptr;
  const TPdfPoint pt = DeviceToPage(AX, AY);
  try {
    return page->GetLinkAtPoint(pt.X, pt.Y);
  } catch (const EPdfException&) {
    return nullptr;
  }
}

bool TPdfControl::IsUriAnnotationLinkAt(int AX, int AY) const {
  const TPdfAnnotation* link = AnnotationLinkAt(AX, AY);
  return link && link->LinkType() == TPdfAnnotationLinkType::altURI;
}

// Gives the target page of a link inside the document, or -1 for no link, another link type or an
// unreadable destination. The index is not compared with the page count here; LinkClickAt does
// that before it jumps.
int TPdfControl::GotoLinkPageAt(int AX, int AY) const {
  const TPdfAnnotation* link = AnnotationLinkAt(AX, AY);
  if (!link || link->LinkType() != TPdfAnnotationLinkType::altGoto) return -1;
  std::unique_ptr<TPdfLinkGotoDestination> dest;
  try {
    if (!link->GetLinkGotoDestination(dest) || !dest) return -1;
  } catch (const EPdfException&) {
    return -1;
  }
  return dest->PageIndex();
}

// True if a click could have an effect: somebody is connected to one of the link signals or an
// automatic action is switched on. The options that only affect how web links are treated do not
// count by themselves.
bool TPdfControl::LinkHandlingNeeded() const {
  using O = TPdfControlLinkOptionType;
  return receivers(SIGNAL(WebLinkClicked(QString))) > 0 || receivers(SIGNAL(UriLinkClicked(QString))) > 0 ||
         HasLinkOption(O::loAutoGoto) || HasLinkOption(O::loAutoRemoteGotoReplaceDocument) ||
         HasLinkOption(O::loAutoOpenURI) || HasLinkOption(O::loAutoLaunch) ||
         HasLinkOption(O::loAutoEmbeddedGotoReplaceDocument);
}

bool TPdfControl::IsClickableLinkAt(int AX, int AY) const {
  using O = TPdfControlLinkOptionType;
  if (!LinkHandlingNeeded()) return false;
  const bool uriHandler = receivers(SIGNAL(UriLinkClicked(QString))) > 0;
  const bool webHandler = receivers(SIGNAL(WebLinkClicked(QString))) > 0;
  // An annotation takes precedence: once one is found its type decides the answer, and web
  // addresses detected in the text beneath are not consulted.
  if (const TPdfAnnotation* link = AnnotationLinkAt(AX, AY)) {
    if (uriHandler) return true;
    switch (link->LinkType()) {
      case TPdfAnnotationLinkType::altGoto: return HasLinkOption(O::loAutoGoto);
      case TPdfAnnotationLinkType::altRemoteGoto: return HasLinkOption(O::loAutoRemoteGotoReplaceDocument);
      case TPdfAnnotationLinkType::altURI:
        return HasLinkOption(O::loAutoOpenURI) || HasLinkOption(O::loAlwaysDetectWebAndUriLink) || webHandler;
      case TPdfAnnotationLinkType::altLaunch: return HasLinkOption(O::loAutoLaunch);
      case TPdfAnnotationLinkType::altEmbeddedGoto: return HasLinkOption(O::loAutoEmbeddedGotoReplaceDocument);
      default: return false;
    }
  }
  if (IsWebLinkAt(AX, AY)) {
    if (webHandler || HasLinkOption(O::loAlwaysDetectWebAndUriLink)) return true;
    if (HasLinkOption(O::loTreatWebLinkAsUriAnnotationLink)) return uriHandler || HasLinkOption(O::loAutoOpenURI);
  }
  return false;
}

void TPdfControl::LinkClickAt(int AX, int AY) {
  using O = TPdfControlLinkOptionType;
  // mouseReleaseEvent updates the selection just before calling this, so a drag that ended on a
  // link keeps its selection and does not follow the link.
  if (FSelectionActive || !LinkHandlingNeeded()) return;
  QString url;
  if (TPdfAnnotation* link = AnnotationLinkAt(AX, AY)) {
    switch (link->LinkType()) {
      case TPdfAnnotationLinkType::altGoto:
        if (HasLinkOption(O::loAutoGoto)) {
          const int target = GotoLinkPageAt(AX, AY);
          // The target comes from the document and can be -1 or beyond the last page, so it is
          // checked before the jump.
          if (target >= 0 && target < PageCount()) SetPageIndex(target);
        }
        return;
      case TPdfAnnotationLinkType::altURI:
        url = FromUtf8(link->LinkUri());
        break;
      default:
        // Other documents and programs are never opened from a page.
        return;
    }
  } else if (!IsWebLinkAt(AX, AY, &url)) {
    return;
  } else if (!HasLinkOption(O::loTreatWebLinkAsUriAnnotationLink)) {
    // A web address found in the text is reported by its own signal unless the option makes it
    // behave like a URI annotation; then it shares the steps below.
    emit WebLinkClicked(url);
    return;
  }
  if (url.isEmpty()) return;
  // Opening the address replaces the signal: with the option on, UriLinkClicked is not emitted.
  if (HasLinkOption(O::loAutoOpenURI))
    QDesktopServices::openUrl(QUrl(url));
  else
    emit UriLinkClicked(url);
}

// --- Mouse ---------------------------------------------------------------------------------

void TPdfControl::PressAt(const QPoint& APos, bool ADoubleClick, Qt::MouseButton AButton) {
  // The pressed state and position are stored before the form sees the event, because
  // FormMouseRelease and the drag code rely on them whoever takes the press.
  if (AButton == Qt::LeftButton) {
    FAutoScrollTimer.stop();
    setFocus(Qt::MouseFocusReason);
    FMousePressed = true;
    FMouseDownPt = APos;
  }
  if (!IsPageValid()) return;
  if (FormMousePress(APos, AButton, QGuiApplication::keyboardModifiers())) return;
  if (AButton != Qt::LeftButton || !FAllowUserTextSelection || FFormFieldFocused) return;
  const int charIndex = CharIndexAt(APos.x(), APos.y(), AnywhereTolerance);
  // The third press counts only inside the word the double click selected. For a word from 5 to 9
  // the length is 5, so indexes 5 to 9 pass and 10 does not. Without a selection the length is 0
  // and the test fails.
  if (FCheckForTrippleClick && charIndex >= SelStart() && charIndex < SelStart() + SelLength()) {
    FMousePressed = false;
    FTrippleClickTimer.stop();
    FCheckForTrippleClick = false;
    SelectLine(charIndex);
    return;
  }
  if (ADoubleClick) {
    // With the pressed state cleared, the coming release neither moves the end of the selection
    // nor follows a link, so the selected word survives.
    FMousePressed = false;
    SelectWord(charIndex);
    // Arms the check for a third press and starts the timer with the system's double click
    // interval.
    FCheckForTrippleClick = true;
    FTrippleClickTimer.start(QApplication::doubleClickInterval());
    return;
  }
  FCheckForTrippleClick = false;
  // Stores the pressed character as both anchor and stop while keeping the selection inactive;
  // SetSelStopCharIndex activates it once the drag goes far enough.
  SetSelection(false, charIndex, charIndex);
}

void TPdfControl::mousePressEvent(QMouseEvent* AEvent) {
  emit MouseDown(AEvent);
  PressAt(AEvent->position().toPoint(), false, AEvent->button());
}

void TPdfControl::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  emit MouseDown(AEvent);
  PressAt(AEvent->position().toPoint(), true, AEvent->button());
}

// A link wins over text, so linked words show the hand and not the I-beam. The small tolerance
// keeps the arrow over empty parts of the page.
void TPdfControl::UpdateCursorAt(int AX, int AY) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (IsPageValid()) {
    if (IsClickableLinkAt(AX, AY))
      shape = Qt::PointingHandCursor;
    else if (CharIndexAt(AX, AY, CursorTolerance) >= 0)
      shape = Qt::IBeamCursor;
  }
  if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
}

void TPdfControl::mouseMoveEvent(QMouseEvent* AEvent) {
  emit MouseMoved(AEvent);
  const QPoint pos = AEvent->position().toPoint();
  // Both the stored state and the button in the event are required, so a release that never
  // arrived does not continue the drag.
  const bool dragging = FMousePressed && (AEvent->buttons() & Qt::LeftButton) && !FFormFieldFocused;
  // During a text drag the form gets no moves, so the selection can run across fields without
  // being interrupted.
  if (!dragging && FormMouseMove(pos, AEvent->buttons(), AEvent->modifiers())) return;
  if (!FAllowUserTextSelection) return;
  if (!dragging) {
    UpdateCursorAt(pos.x(), pos.y());
    return;
  }
  // Kept for AutoScrollTick, which runs from a timer and has no event to take the position from.
  FScrollMousePos = pos;
  const QWidget* vp = viewport();
  // A direction without a scroll bar counts as inside, because there is nothing to scroll to and
  // the timer would run for no purpose.
  const bool insideV = !FFrame->VertScrollVisible() || (pos.y() >= 0 && pos.y() <= vp->height());
  const bool insideH = !FFrame->HorzScrollVisible() || (pos.x() >= 0 && pos.x() <= vp->width());
  if (insideV && insideH)
    FAutoScrollTimer.stop();
  else if (FScrollTimer && !FAutoScrollTimer.isActive())
    FAutoScrollTimer.start();
  if (SetSelStopCharIndex(pos.x(), pos.y()) && viewport()->cursor().shape() != Qt::IBeamCursor)
    viewport()->setCursor(Qt::IBeamCursor);
}

void TPdfControl::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (FormMouseRelease(AEvent->position().toPoint(), AEvent->button(), AEvent->modifiers())) return;
  // After a double or triple click the pressed state is already cleared, and the release ends
  // here.
  if (AEvent->button() != Qt::LeftButton || !FMousePressed) return;
  FMousePressed = false;
  FAutoScrollTimer.stop();
  const QPoint pos = AEvent->position().toPoint();
  // This must run before the link is handled, since LinkClickAt reads the resulting selection to
  // tell a click from a drag.
  if (FAllowUserTextSelection && !FFormFieldFocused) SetSelStopCharIndex(pos.x(), pos.y());
  LinkClickAt(pos.x(), pos.y());
}

void TPdfControl::AutoScrollTick() {
  // The real button state is asked as well, so scrolling also ends if the release went unnoticed.
  if (!FMousePressed || !(QApplication::mouseButtons() & Qt::LeftButton)) {
    FAutoScrollTimer.stop();
    return;
  }
  const QWidget* vp = viewport();
  // One tick scrolls in one direction only, horizontal first: a pointer to the left of and below
  // the view scrolls left until it is back within the width.
  if (FScrollMousePos.x() < 0)
    ScrollContent(-25, 0, FSmoothScroll);
  else if (FScrollMousePos.x() >= vp->width())
    ScrollContent(25, 0, FSmoothScroll);
  else if (FScrollMousePos.y() < 0)
    ScrollContent(0, -25, FSmoothScroll);
  else if (FScrollMousePos.y() >= vp->height())
    ScrollContent(0, 25, FSmoothScroll);
}

void TPdfControl::leaveEvent(QEvent* AEvent) {
  const Qt::CursorShape shape = viewport()->cursor().shape();
  // Only the two shapes used for text and links are reset; another cursor that was set on the
  // viewport stays.
  if (shape == Qt::IBeamCursor || shape == Qt::PointingHandCursor) viewport()->setCursor(Qt::ArrowCursor);
  QAbstractScrollArea::leaveEvent(AEvent);
}

}  // namespace pdft
