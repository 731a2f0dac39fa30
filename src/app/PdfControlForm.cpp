// Form fields in the page view: presses, keys, the input method and the clipboard go to
// the form first; the focused field's selection and frame are drawn over the page.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/PdfControl.h"
#include "app/QtText.h"
#include "core/pdf/PdfDocument.h"

namespace pdft {

namespace {

// Packs the keyboard and button state into the single bit mask that the page's form events take.
// The bits are independent and simply add up: Ctrl+Shift with the left button gives 1 + 2 + 64 =
// 67. Key events leave the buttons at their default, so bits 64 and up stay clear.
uint32_t Modifiers(Qt::KeyboardModifiers AMods, Qt::MouseButtons AButtons = Qt::NoButton) {
  uint32_t m = 0;
  if (AMods & Qt::ShiftModifier) m |= 1;
  if (AMods & Qt::ControlModifier) m |= 2;
  if (AMods & Qt::AltModifier) m |= 4;
  if (AButtons & Qt::LeftButton) m |= 64;
  if (AButtons & Qt::MiddleButton) m |= 128;
  if (AButtons & Qt::RightButton) m |= 256;
  return m;
}

// Qt keys in the virtual-key numbering of the form events; 0 for keys a field ignores.
int VirtualKey(int AKey) {
  switch (AKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default:
      // Letters and digits are mapped by their offset from the first of their run, which relies on
      // Qt numbering them consecutively: Key_C is two after Key_A and gives 0x41 + 2 = 0x43.
      if (AKey >= Qt::Key_A && AKey <= Qt::Key_Z) return 0x41 + (AKey - Qt::Key_A);
      if (AKey >= Qt::Key_0 && AKey <= Qt::Key_9) return 0x30 + (AKey - Qt::Key_0);
      return 0;
  }
}

}  // namespace

// Installs the handlers on the document object. They capture this control by raw pointer, so the
// document must not fire them once the control is gone.
void TPdfControl::WireFormEvents() {
  TPdfDocument& doc = Document();
  doc.OnFormInvalidate = [this](TPdfDocument&, TPdfPage& APage, const TPdfRect& ARect) {
    // An event for a page other than the shown one has no place in the viewport, and its
    // coordinates would be mapped as if they belonged to the current page.
    if (&APage != CurrentPage()) return;
    DropCache();
    // The selected rectangles pile up one event at a time, so an invalidation empties the list;
    // otherwise rectangles of an earlier field selection would still be painted.
    FFormOutputSelectedRects.clear();
    // Mapping to device space can swap the edges, hence normalized(). The margin of 3 pixels also
    // repaints what is drawn slightly outside the field, such as part of a caret on its edge.
    viewport()->update(PageToDevice(ARect).normalized().adjusted(-3, -3, 3, 3));
  };
  doc.OnFormOutputSelectedRect = [this](TPdfDocument&, TPdfPage& APage, const TPdfRect& ARect) {
    if (&APage != CurrentPage()) return;
    FFormOutputSelectedRects.push_back(ARect);
    viewport()->update(PageToDevice(ARect).normalized());
  };
  doc.OnFormScriptMessage = [this](TPdfDocument&, const std::string& AMessage) {
    emit FormScriptMessage(FromUtf8(AMessage));
  };
  doc.OnFormFieldFocus = [this](TPdfDocument&, const std::string&, bool AFocused) {
    // Page text and a form field do not keep a selection at the same time: a focus change in
    // either direction drops the page's one.
    if (FSelectionActive) SetSelection(false, 0, 0);
    // This flag decides elsewhere whether a press may select page text, whether Tab moves between
    // fields and whether the clipboard and input method calls act on the field.
    FFormFieldFocused = AFocused;
    // Only a text field takes what an input method composes.
    setAttribute(Qt::WA_InputMethodEnabled, AFocused && Document().FormFocus().Type == TPdfFormFieldType::fftTextField);
    // Qt caches the answer to ImEnabled, so the input method has to be told to ask again after the
    // attribute changed.
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImEnabled);
    viewport()->update();
  };
}

bool TPdfControl::FormEventsActive() { return FAllowFormEvents && IsPageValid() && CurrentPage()->IsValidForm(); }

// Returns true when the form took the press, and PressAt then starts no text selection. Buttons
// other than left and right are left to the caller.
bool TPdfControl::FormMousePress(const QPoint& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods) {
  if (!FAllowFormEvents || !IsPageValid()) return false;
  TPdfPage* page = CurrentPage();
  const TPdfPoint pt = DeviceToPage(APos.x(), APos.y());
  const uint32_t shift = Modifiers(AMods, AButton);
  if (AButton == Qt::LeftButton) {
    // The button-down event is sent only if the focus event was not accepted, since || stops at
    // the first success. When both refuse, the press belongs to the page.
    if (!page->FormEventFocus(shift, pt.X, pt.Y) && !page->FormEventLButtonDown(shift, pt.X, pt.Y)) return false;
    TPdfFormFieldInfo f;
    if (page->FormFieldAt(pt.X, pt.Y, f) && !f.ReadOnly &&
        (f.Type == TPdfFormFieldType::fftComboBox || f.Type == TPdfFormFieldType::fftListBox))
      ShowChoiceMenu(f, APos);
    return true;
  }
  if (AButton == Qt::RightButton)
    return page->FormEventFocus(shift, pt.X, pt.Y) || page->FormEventRButtonDown(shift, pt.X, pt.Y);
  return false;
}

// Shows the options as a popup and writes the picked one into the field. Options and OptionLabels
// are read by the same index, so the labels must be at least as many as the options; an empty
// label falls back to the option itself.
void TPdfControl::ShowChoiceMenu(const TPdfFormFieldInfo& AField, const QPoint& APos) {
  QMenu menu(this);
  for (size_t i = 0; i < AField.Options.size(); ++i) {
    const std::string& label = AField.OptionLabels[i].empty() ? AField.Options[i] : AField.OptionLabels[i];
    QAction* a = menu.addAction(FromUtf8(label));
    a->setCheckable(true);
    a->setChecked(AField.Options[i] == AField.Value);
    // The action carries the option's value separately, because the visible label can differ from
    // what must be stored in the field.
    a->setData(FromUtf8(AField.Options[i]));
  }
  if (menu.isEmpty()) return;
  QAction* chosen = menu.exec(viewport()->mapToGlobal(APos));
  // exec() runs its own event loop, so the document may have been closed while the menu was open;
  // Active() is therefore asked again. A dismissed menu returns null and leaves the value alone.
  if (chosen && Active()) Document().SetFormFieldValue(AField.Name, ToUtf8(chosen->data().toString()));
}

// Returns true only if the page took the move and a field lies under the pointer. On false
// mouseMoveEvent goes on with its own cursor and selection logic, so the two do not fight over the
// cursor shape.
bool TPdfControl::FormMouseMove(const QPoint& APos, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AMods) {
  if (!FAllowFormEvents || !IsPageValid()) return false;
  TPdfPage* page = CurrentPage();
  const TPdfPoint pt = DeviceToPage(APos.x(), APos.y());
  if (!page->FormEventMouseMove(Modifiers(AMods, AButtons), pt.X, pt.Y)) return false;
  Qt::CursorShape shape;
  switch (page->HasFormFieldAtPoint(pt.X, pt.Y)) {
    case TPdfFormFieldType::fftUnknown: return false;
    case TPdfFormFieldType::fftComboBox:
    case TPdfFormFieldType::fftSignature: shape = Qt::PointingHandCursor; break;
    case TPdfFormFieldType::fftTextField: shape = Qt::IBeamCursor; break;
    default: shape = Qt::ArrowCursor; break;
  }
  if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
  return true;
}

bool TPdfControl::FormMouseRelease(const QPoint& APos, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods) {
  if (!FAllowFormEvents || !IsPageValid()) return false;
  TPdfPage* page = CurrentPage();
  const TPdfPoint pt = DeviceToPage(APos.x(), APos.y());
  const uint32_t shift = Modifiers(AMods, AButton);
  if (AButton == Qt::LeftButton && page->FormEventLButtonUp(shift, pt.X, pt.Y)) {
    // mouseReleaseEvent returns at once when the form took the release, so the pressed state that
    // PressAt set has to be undone here. Left set, it could make a later move look like a drag.
    FMousePressed = false;
    FAutoScrollTimer.stop();
    return true;
  }
  return AButton == Qt::RightButton && page->FormEventRButtonUp(shift, pt.X, pt.Y);
}

// Sends a key in two stages: first as a key-down, then, for a text field, as the characters it
// produces. False means the form did not want the key and the caller may use it.
bool TPdfControl::FormKeyPress(QKeyEvent* AEvent) {
  if (!FormEventsActive()) return false;
  TPdfPage* page = CurrentPage();
  // Keys of the numeric pad carry an extra modifier that would defeat the exact comparisons below,
  // for example Ctrl+Insert typed on the pad.
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  const uint32_t shift = Modifiers(mods);
  const int key = AEvent->key();
  const int vk = key == Qt::Key_Backtab ? 9 : VirtualKey(key);
  // Qt reports Shift+Tab as a key of its own, so it is sent as Tab with the Shift bit forced on.
  // Keys without a mapping go out as 0, and the page decides whether to accept them.
  if (!page->FormEventKeyDown(vk, key == Qt::Key_Backtab ? (shift | 1) : shift)) return false;
  const TPdfFormFocus& focus = Document().FormFocus();
  if (focus.Type != TPdfFormFieldType::fftTextField) {
    // Space opens a focused combo or list box like a press does.
    if (key == Qt::Key_Space && focus.PageIndex == PageIndex())
      for (const TPdfFormFieldInfo& f : Document().GetFormFields())
        if (f.PageIndex == focus.PageIndex && f.WidgetIndex == focus.WidgetIndex &&
            (f.Type == TPdfFormFieldType::fftComboBox || f.Type == TPdfFormFieldType::fftListBox)) {
          // The keyboard gives no pointer position, so the menu opens at the lower left corner of
          // the field.
          const QRect r = PageToDevice(f.Rect).normalized();
          ShowChoiceMenu(f, r.bottomLeft());
          break;
        }
    return true;
  }
  // The modifiers must be exactly Ctrl. Each such combination ends here and types nothing, while
  // Ctrl+Alt passes on to the text loop, so characters typed with AltGr still arrive.
  if (mods == Qt::ControlModifier) {
    if (key == Qt::Key_C || key == Qt::Key_Insert) CopyFormTextToClipboard();
    else if (key == Qt::Key_X) CutFormTextToClipboard();
    else if (key == Qt::Key_V) PasteFormTextFromClipboard();
    return true;
  }
  if (mods == Qt::ShiftModifier) {
    if (key == Qt::Key_Insert) return PasteFormTextFromClipboard(), true;
    if (key == Qt::Key_Delete) return CutFormTextToClipboard(), true;
  }
  const QString text = AEvent->text();
  // Going through UCS-4 joins surrogate pairs, so a character beyond the 16-bit range is sent as
  // one code. Control codes are dropped because keys such as Backspace and Enter have already
  // acted through the key-down event.
  for (char32_t c : text.toUcs4())
    if (c >= 0x20 && c != 0x7F) page->FormEventKeyPress(static_cast<int>(c), shift);
  return true;
}

void TPdfControl::CopyFormTextToClipboard() {
  if (!FFormFieldFocused || !IsPageValid()) return;
  const std::string text = CurrentPage()->FormGetSelectedText();
  // With nothing selected the clipboard keeps its former content.
  if (!text.empty()) QApplication::clipboard()->setText(FromUtf8(text));
}

void TPdfControl::CutFormTextToClipboard() {
  if (!FFormFieldFocused || !IsPageValid()) return;
  // Copying must come first, since replacing the selection with empty text removes what would be
  // copied.
  CopyFormTextToClipboard();
  CurrentPage()->FormReplaceSelection({});
}

void TPdfControl::PasteFormTextFromClipboard() {
  if (!FFormFieldFocused || !IsPageValid()) return;
  const QString text = QApplication::clipboard()->text();
  // An empty clipboard, or one without text, must not reach the replacement, which would delete
  // the selection instead of pasting.
  if (!text.isEmpty()) CurrentPage()->FormReplaceSelection(ToUtf8(text));
}

void TPdfControl::inputMethodEvent(QInputMethodEvent* AEvent) {
  if (!FFormFieldFocused || !FormEventsActive()) return QAbstractScrollArea::inputMethodEvent(AEvent);
  TPdfDocument& doc = Document();
  // Finished text goes in before the new composition is set, because one event can commit a word
  // and already start the next.
  if (!AEvent->commitString().isEmpty()) doc.ReplaceFormSelection(ToUtf8(AEvent->commitString()));
  if (!AEvent->preeditString().isEmpty()) doc.SetFormComposition(ToUtf8(AEvent->preeditString()));
  else if (doc.FormFocus().Composing) doc.SetFormComposition({});  // ended or cancelled
  AEvent->accept();
}

// Tells the input method where the caret is and what surrounds it. The const_cast is needed
// because the query is const while the document accessors are not.
QVariant TPdfControl::inputMethodQuery(Qt::InputMethodQuery AQuery) const {
  auto* self = const_cast<TPdfControl*>(this);
  if (!FFormFieldFocused || !self->Active()) return QAbstractScrollArea::inputMethodQuery(AQuery);
  const TPdfFormFocus& f = self->Document().FormFocus();
  switch (AQuery) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
      const TPdfRect caret = self->Document().FormCaretRect();
      // Without a caret rectangle the field's own rectangle is used, so the candidate window still
      // opens near the field.
      return self->PageToDevice(caret == TPdfRect::Empty() ? f.Rect : caret).normalized();
    }
    case Qt::ImSurroundingText: return QString::fromStdU32String(f.Text);
    // Caret and Anchor count whole code points, but Qt expects UTF-16 units, so the text before
    // them is converted and measured. With one emoji and one letter before the caret, Caret is 2
    // and the answer is 3.
    case Qt::ImCursorPosition: return QString::fromStdU32String(f.Text.substr(0, f.Caret)).size();
    case Qt::ImAnchorPosition: return QString::fromStdU32String(f.Text.substr(0, f.Anchor)).size();
    case Qt::ImCurrentSelection: return FromUtf8(self->Document().FormSelectedText());
    default: return QAbstractScrollArea::inputMethodQuery(AQuery);
  }
}

void TPdfControl::focusOutEvent(QFocusEvent* AEvent) {
  // A menu of a choice field or the input method's window do not end the typing.
  if (AEvent->reason() != Qt::PopupFocusReason && AEvent->reason() != Qt::ActiveWindowFocusReason &&
      FAllowFormEvents && IsPageValid())
    CurrentPage()->FormEventKillFocus();
  QAbstractScrollArea::focusOutEvent(AEvent);
}

bool TPdfControl::focusNextPrevChild(bool ANext) {
  // Tab moves between the fields while one has the focus.
  if (FFormFieldFocused && Active() && Document().FocusNextFormField(!ANext)) return true;
  return QAbstractScrollArea::focusNextPrevChild(ANext);
}

void TPdfControl::DrawFormOverlays(QPainter& APainter, const QRect& AClip) {
  // The selected rectangles are drawn before the focus test, so they do not depend on a field
  // being focused.
  DrawRects(APainter, FFormOutputSelectedRects, QColor(50, 142, 254), AClip);
  if (!FFormFieldFocused || !Active()) return;
  const TPdfFormFocus& f = Document().FormFocus();
  if (f.PageIndex != PageIndex()) return;
  // The focused field gets a frame.
  const QRect r = PageToDevice(f.Rect).normalized();
  APainter.setPen(QPen(QColor(50, 142, 254), 1, Qt::DashLine));
  APainter.setBrush(Qt::NoBrush);
  // A one pixel pen draws one pixel past the rectangle's width and height, so the frame is shrunk
  // to stay inside the field.
  APainter.drawRect(r.adjusted(0, 0, -1, -1));
  // The caret of a text field, where the next character goes.
  const TPdfRect caret = Document().FormCaretRect();
  if (caret == TPdfRect::Empty()) return;
  const QRect c = PageToDevice(caret).normalized();
  // The caret grows with the zoom but never vanishes: a height of 40 pixels gives 2.5, rounded to
  // 3, and a height of 5 rounds to 0 and is raised to 1.
  const int width = std::max(1, qRound(c.height() / 16.0));
  APainter.fillRect(QRect(c.left() - width / 2, c.top(), width, std::max(1, c.height())), QColor(0, 0, 0));
}

}  // namespace pdft
