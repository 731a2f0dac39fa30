#pragma once
// Interactive form fields of a TPdfDocument: listing, filling by name, and the focused
// text field that the page view types into. Values are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include "core/pdf/PdfAnnotation.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

// One widget of a field (a radio group has one widget per button).
struct TPdfFormFieldInfo {
  std::string Name;  // fully qualified field name ("address.city")
  TPdfFormFieldType Type = TPdfFormFieldType::fftUnknown;
  std::string Value;    // text, chosen export value, or the button state ("Off" when off)
  std::string OnState;  // check boxes and radio buttons: the state this widget turns on
  int PageIndex = -1;
  TPdfRect Rect;  // page points, Top > Bottom
  bool ReadOnly = false;
  int MaxLength = 0;                 // text fields; 0 for no limit
  std::vector<std::string> Options;  // combo and list boxes: the export values
  std::vector<std::string> OptionLabels;  // the texts shown for them
  int WidgetIndex = -1;  // its place among the page's widgets
};

// The widget that has the keyboard focus. For a text field: its value as code points, the
// caret and the other end of the selection (equal when nothing is selected), both
// 0 ... Text.size(). Check boxes, radio buttons and choices have no text.
struct TPdfFormFocus {
  int PageIndex = -1;  // -1: no field has the focus
  int WidgetIndex = -1;
  TPdfFormFieldType Type = TPdfFormFieldType::fftUnknown;
  std::string Name;
  std::u32string Text;
  int Caret = 0;
  int Anchor = 0;
  TPdfRect Rect;
  int MaxLength = 0;
  bool Multiline = false;
  bool Composing = false;  // an input method's composition is on show in the field
  int ComposingLength = 0;  // its length in code points, shown at the selection's start
  // The boxes of the glyphs the field's appearance shows, in reading order (page points).
  std::vector<TPdfRect> Glyphs;
};

enum class TPdfFormSetResult : int {
  fsrOk = 0,
  fsrNotFound = 1,      // no field of that name
  fsrReadOnly = 2,      // the field refuses changes; nothing was changed
  fsrInvalidValue = 3,  // not a value of the field (not in the list, too long, not a state)
  fsrRejected = 4,      // the library or the document's validation refused it
};

// The message for a result that is not fsrOk, in Korean, naming the field.
std::string FormSetResultMessage(TPdfFormSetResult AResult, const std::string& AName);

// TPdfFormFieldType of a field type name as the command line writes it ("text",
// "checkbox", "radio", "combobox", "listbox", "button", "signature", "unknown").
const char* FormFieldTypeName(TPdfFormFieldType AType);

}  // namespace pdft
