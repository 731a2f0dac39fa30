// Form fields: listing the widgets, filling a field by name, and keeping the appearance
// streams in step so other viewers show what was filled.
#include "core/pdf/PdfForm.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

using mu::MuTry;

namespace {

// Widget types not listed here become fftUnknown, which TakesFocus turns away and
// SetFormFieldValueOnPage answers with fsrInvalidValue.
TPdfFormFieldType MapWidgetType(int AType) {
  switch (AType) {
    case PDF_WIDGET_TYPE_BUTTON: return TPdfFormFieldType::fftPushButton;
    case PDF_WIDGET_TYPE_CHECKBOX: return TPdfFormFieldType::fftCheckBox;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return TPdfFormFieldType::fftRadioButton;
    case PDF_WIDGET_TYPE_COMBOBOX: return TPdfFormFieldType::fftComboBox;
    case PDF_WIDGET_TYPE_LISTBOX: return TPdfFormFieldType::fftListBox;
    case PDF_WIDGET_TYPE_TEXT: return TPdfFormFieldType::fftTextField;
    case PDF_WIDGET_TYPE_SIGNATURE: return TPdfFormFieldType::fftSignature;
    default: return TPdfFormFieldType::fftUnknown;
  }
}

// Counts the bytes of UTF-8 text that are not continuation bytes (10xxxxxx), so a field's maximum
// length is measured in characters. "é" is C3 A9: C3 counts, A9 masks to 0x80 and does not, giving
// 1.
size_t CodePoints(const std::string& AText) {
  size_t n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The two types that carry an on state. A push button is not among them, so it gets no OnState and
// its empty value is not turned into "Off".
bool IsButton(TPdfFormFieldType AType) {
  return AType == TPdfFormFieldType::fftCheckBox || AType == TPdfFormFieldType::fftRadioButton;
}

// Lowers ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through unchanged.
std::string Lower(std::string AText) {
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

// The widgets of a page, in the page's order. Does not throw; an unreadable list is empty.
std::vector<pdf_annot*> PageWidgets(pdf_page* APage) {
  std::vector<pdf_annot*> out;
  pdf_annot* w = nullptr;
  if (!MuTry([&](fz_context* ctx) { w = pdf_first_widget(ctx, APage); })) return out;
  // A damaged annotation list cannot make this loop: MuPDF holds it as a finite chain.
  while (w) {
    // The position in this vector is the WidgetIndex used by the focus and the field list. A
    // widget that ReadFormWidget later fails on still takes up its number, so callers must not
    // compact the list.
    out.push_back(w);
    // A failed step leaves w where it was, so going on would add the same widget forever. The
    // widgets gathered so far are still returned.
    if (!MuTry([&](fz_context* ctx) { w = pdf_next_widget(ctx, w); })) break;
  }
  return out;
}

}  // namespace

// The strings are literals, so the caller may keep the pointer and must not free it.
const char* FormFieldTypeName(TPdfFormFieldType AType) {
  switch (AType) {
    case TPdfFormFieldType::fftPushButton: return "button";
    case TPdfFormFieldType::fftCheckBox: return "checkbox";
    case TPdfFormFieldType::fftRadioButton: return "radio";
    case TPdfFormFieldType::fftComboBox: return "combobox";
    case TPdfFormFieldType::fftListBox: return "listbox";
    case TPdfFormFieldType::fftTextField: return "text";
    case TPdfFormFieldType::fftSignature: return "signature";
    default: return "unknown";
  }
}

// The message is in Korean with the field's name quoted in it, and is empty for fsrOk. A caller
// can therefore take an empty string as success.
std::string FormSetResultMessage(TPdfFormSetResult AResult, const std::string& AName) {
  switch (AResult) {
    case TPdfFormSetResult::fsrOk: return {};
    case TPdfFormSetResult::fsrNotFound: return "양식 필드 \"" + AName + "\"이(가) 없습니다.";
    case TPdfFormSetResult::fsrReadOnly: return "양식 필드 \"" + AName + "\"은(는) 읽기 전용이라 바꿀 수 없습니다.";
    case TPdfFormSetResult::fsrInvalidValue: return "양식 필드 \"" + AName + "\"에 넣을 수 없는 값입니다.";
    case TPdfFormSetResult::fsrRejected: return "양식 필드 \"" + AName + "\"이(가) 값을 거부했습니다.";
  }
  return {};
}

// Reads one widget. False when its dictionary cannot be read.
bool ReadFormWidget(pdf_annot* AWidget, int APageIndex, TPdfFormFieldInfo& AOut) {
  // Declared outside the lambda so that the results are at hand once MuTry returns, and so that
  // name can be freed on both the failing and the normal way out.
  char* name = nullptr;
  const char* value = nullptr;
  const char* on = nullptr;
  int type = 0, readOnly = 0, maxLen = 0, options = 0;
  fz_rect r = fz_empty_rect;
  if (!MuTry([&](fz_context* ctx) {
        pdf_obj* obj = pdf_annot_obj(ctx, AWidget);
        type = pdf_widget_type(ctx, AWidget);
        value = pdf_field_value(ctx, obj);
        readOnly = pdf_widget_is_readonly(ctx, AWidget);
        r = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
        if (type == PDF_WIDGET_TYPE_TEXT) maxLen = pdf_text_widget_max_len(ctx, AWidget);
        if (type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON)
          on = pdf_to_name(ctx, pdf_button_field_on_state(ctx, obj));
        // With a null array the call only counts the options. The count sizes the two arrays
        // further down.
        if (type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX)
          options = pdf_choice_widget_options(ctx, AWidget, 0, nullptr);
        // The name is the one result here that has to be freed. It is fetched last, so a failure
        // in an earlier call leaves nothing allocated.
        name = pdf_field_name(ctx, obj);
      })) {
    MuTry([&](fz_context* ctx) { fz_free(ctx, name); });
    return false;
  }
  AOut = TPdfFormFieldInfo{};
  AOut.Name = name ? name : "";
  MuTry([&](fz_context* ctx) { fz_free(ctx, name); });
  AOut.Type = MapWidgetType(type);
  AOut.Value = value ? value : "";
  // Fills in defaults so that Value == OnState means "on" for every check box and radio button: a
  // missing on state becomes "Yes" and an empty value becomes "Off". SetFormFieldValueOnPage and
  // ToggleFocusedButton rely on this comparison.
  if (IsButton(AOut.Type)) {
    AOut.OnState = on && *on ? on : "Yes";
    if (AOut.Value.empty()) AOut.Value = "Off";
  }
  AOut.PageIndex = APageIndex;
  // A Rect entry may name its corners in either order. Page space grows upwards, so the greater y
  // is the top: y values 700 and 720 give Top 720 and Bottom 700, as Holds expects.
  AOut.Rect = TPdfRect::New(std::min(r.x0, r.x1), std::max(r.y0, r.y1), std::max(r.x0, r.x1), std::min(r.y0, r.y1));
  AOut.ReadOnly = readOnly != 0;
  // Zero stands for "no limit" wherever MaxLength is tested, so a negative length is folded into
  // it.
  AOut.MaxLength = std::max(0, maxLen);
  if (options > 0) {
    std::vector<const char*> exports(static_cast<size_t>(options), nullptr);
    std::vector<const char*> labels(static_cast<size_t>(options), nullptr);
    int ne = 0, nl = 0;
    MuTry([&](fz_context* ctx) {
      ne = pdf_choice_widget_options(ctx, AWidget, 1, exports.data());
      nl = pdf_choice_widget_options(ctx, AWidget, 0, labels.data());
    });
    // The smallest of the three counts keeps the index inside both arrays. If either list could
    // not be read its count is still 0, and the field lists no options.
    int n = std::min({ne, nl, options});
    for (int i = 0; i < n; ++i) {
      // Both vectors grow together, a null entry becoming an empty string. SetFormFieldValueOnPage
      // reads them with one index and depends on their equal length.
      AOut.Options.push_back(exports[i] ? exports[i] : "");
      AOut.OptionLabels.push_back(labels[i] ? labels[i] : "");
    }
  }
  return true;
}

// Lists the fields in page order and, within a page, in PageWidgets order. FocusNextFormField uses
// this order for Tab.
std::vector<TPdfFormFieldInfo> TPdfDocument::GetFormFields() {
  CheckActive();
  std::vector<TPdfFormFieldInfo> out;
  if (!FHasForm) return out;
  for (int i = 0; i < PageCount(); ++i) {
    // Asked before the page is opened, since opening it would change the answer.
    bool wasLoaded = IsPageLoaded(i);
    TPdfPage* page = nullptr;
    try {
      page = &Pages(i);
      page->Open();
    } catch (const EPdfException&) {
      continue;  // a damaged page lists nothing
    }
    std::vector<pdf_annot*> widgets = PageWidgets(page->MuPdfPage());
    for (size_t k = 0; k < widgets.size(); ++k) {
      TPdfFormFieldInfo info;
      if (!ReadFormWidget(widgets[k], i, info)) continue;
      // The index counts unreadable widgets too, so it can be handed straight to FocusFormWidget.
      info.WidgetIndex = static_cast<int>(k);
      out.push_back(std::move(info));
    }
    // Only pages opened by this call are closed again. Widget pointers held elsewhere for a page
    // that was already open stay valid.
    if (!wasLoaded) page->Close();
  }
  return out;
}

// The -1 asks for all pages, so every widget carrying the name is matched and renewed.
TPdfFormSetResult TPdfDocument::SetFormFieldValue(const std::string& AName, const std::string& AValue) {
  return SetFormFieldValueOnPage(AName, AValue, -1);
}

// APageOnly >= 0 looks at that page only (typing into a field renews just the widget
// being typed into; the other widgets of the field follow when the typing ends).
TPdfFormSetResult TPdfDocument::SetFormFieldValueOnPage(const std::string& AName, const std::string& AValue,
                                                        int APageOnly) {
  CheckActive();
  if (!FHasForm) return TPdfFormSetResult::fsrNotFound;
  struct TMatch {
    int Page;
    pdf_annot* Widget;
    TPdfFormFieldInfo Info;
  };
  // Holds each widget of the field on the pages looked at. The pages are not closed in this method
  // because the annotation pointers kept here belong to them.
  std::vector<TMatch> matches;
  for (int i = 0; i < PageCount(); ++i) {
    if (APageOnly >= 0 && i != APageOnly) continue;
    TPdfPage* page = nullptr;
    try {
      page = &Pages(i);
      page->Open();
    } catch (const EPdfException&) {
      continue;
    }
    for (pdf_annot* w : PageWidgets(page->MuPdfPage())) {
      TPdfFormFieldInfo info;
      if (ReadFormWidget(w, i, info) && info.Name == AName) matches.push_back({i, w, std::move(info)});
    }
  }
  if (matches.empty()) return TPdfFormSetResult::fsrNotFound;
  // The first widget found speaks for the whole field: its type, read-only flag, maximum length
  // and options decide how the value is checked.
  const TPdfFormFieldInfo& first = matches.front().Info;
  if (first.ReadOnly) return TPdfFormSetResult::fsrReadOnly;
  int accepted = 0;
  // Both results start as failure, so the answer is fsrRejected unless the change runs through and
  // is accepted.
  bool ok = false;
  // What to change, once the value is known to fit the field. It runs the document's
  // scripts (keystroke, validate, calculate, format) when they are on.
  std::function<void()> change;
  switch (first.Type) {
    case TPdfFormFieldType::fftTextField: {
      // The limit is compared in characters, not bytes: with a MaxLength of 3, "가나다" fits although
      // it is 9 bytes long.
      if (first.MaxLength > 0 && CodePoints(AValue) > static_cast<size_t>(first.MaxLength))
        return TPdfFormSetResult::fsrInvalidValue;
      pdf_annot* w = matches.front().Widget;
      // The widget is captured by value because w goes out of scope with this case, while change
      // runs after the switch. The same holds for target and exportValue in the other cases.
      change = [&, w] {
        const char* v = AValue.c_str();
        ok = MuTry([&](fz_context* ctx) { accepted = pdf_set_text_field_value(ctx, w, v); });
      };
      break;
    }
    case TPdfFormFieldType::fftCheckBox:
    case TPdfFormFieldType::fftRadioButton: {
      // The on and off words are matched in any case, but a state name must match AValue exactly.
      // For a radio group with the states A and B, "B" picks the second button, "off" clears the
      // group, and "on" is an invalid value because it does not say which button.
      std::string v = Lower(AValue);
      bool turnOff = v == "off" || v == "false" || v == "no" || v == "0";
      bool turnOn = v == "on" || v == "true" || v == "yes" || v == "1";
      // The widget whose state is asked for: by its own state name, or the first one
      // for a plain "on" of a check box.
      const TMatch* target = nullptr;
      for (const auto& m : matches)
        if (m.Info.OnState == AValue) target = &m;
      if (!target && turnOn && first.Type == TPdfFormFieldType::fftCheckBox) target = &matches.front();
      if (!target && !turnOff) return TPdfFormSetResult::fsrInvalidValue;
      // A state name wins over an off word: if a button's own on state is called "0", the value
      // "0" turns that button on instead of clearing the field.
      if (turnOff && !target) {
        // Off: toggle the widget that is on, if any; a radio group that refuses to turn
        // off (NoToggleToOff) keeps its state and says so.
        for (const auto& m : matches)
          if (m.Info.Value == m.Info.OnState) target = &m;
        // Nothing is on, so "off" already holds. It counts as accepted without toggling a widget.
        if (!target) {
          change = [&] { ok = true, accepted = 1; };
          break;
        }
        change = [&, target] {
          pdf_annot* w = target->Widget;
          ok = MuTry([&](fz_context* ctx) { pdf_toggle_widget(ctx, w); });
          TPdfFormFieldInfo after;
          // The toggle running without an error does not prove that the button went off, so the
          // widget is read again and its new value decides.
          accepted = ok && ReadFormWidget(w, target->Page, after) && after.Value == "Off";
        };
      } else {
        change = [&, target] {
          pdf_annot* w = target->Widget;
          // A widget that is already on is left alone, because toggling it would turn it off.
          ok = target->Info.Value == target->Info.OnState || MuTry([&](fz_context* ctx) { pdf_toggle_widget(ctx, w); });
          accepted = 1;
        };
      }
      break;
    }
    case TPdfFormFieldType::fftComboBox:
    case TPdfFormFieldType::fftListBox: {
      // The caller may give either the export value or the label, but the export value is what is
      // written. With export "KR" and label "Korea", both inputs store "KR". The first option that
      // matches is taken.
      std::string exportValue;
      bool found = false;
      for (size_t i = 0; i < first.Options.size() && !found; ++i)
        if (first.Options[i] == AValue || first.OptionLabels[i] == AValue) {
          exportValue = first.Options[i];
          found = true;
        }
      if (!found) return TPdfFormSetResult::fsrInvalidValue;
      pdf_annot* w = matches.front().Widget;
      change = [&, w, exportValue] {
        const char* v = exportValue.c_str();
        ok = MuTry([&](fz_context* ctx) { accepted = pdf_set_choice_field_value(ctx, w, v); });
      };
      break;
    }
    // Push buttons, signatures and unknown types have no value that can be set here.
    default: return TPdfFormSetResult::fsrInvalidValue;
  }
  // New appearance streams for every widget of the field, on every page it is on; with
  // scripts, calculated fields elsewhere change too, so every open page is renewed.
  std::vector<int> touched;
  for (const auto& m : matches)
    if (std::find(touched.begin(), touched.end(), m.Page) == touched.end()) touched.push_back(m.Page);
  const bool scripted = FScripts != nullptr;
  RunFormScripted([&] {
    ok = false;
    accepted = 0;
    change();
    // After a refused value no page is renewed, and the method goes on to report fsrRejected.
    if (!ok || !accepted) return;
    for (int p = 0; p < PageCount(); ++p) {
      const bool mine = std::find(touched.begin(), touched.end(), p) != touched.end();
      // A field on pages 2 and 5 renews just those two without scripts. With scripts on, page 7 is
      // renewed as well if it is loaded, since a calculation may have changed a field there.
      if (!mine && !(scripted && IsPageLoaded(p))) continue;
      try {
        Pages(p).ApplyChanges();
      } catch (const EPdfException&) {
      }
    }
  });
  // Comes before the result is judged: if it throws, the form is not marked as modified and the
  // view is not told of a change.
  mu::ThrowIfLimitHit();
  if (!ok || !accepted) return TPdfFormSetResult::fsrRejected;
  FFormModified = true;
  if (OnFormInvalidate) {
    for (int p = 0; p < PageCount(); ++p) {
      const bool mine = std::find(touched.begin(), touched.end(), p) != touched.end();
      if (!mine && !(scripted && IsPageLoaded(p))) continue;
      try {
        TPdfPage& page = Pages(p);
        if (scripted) {
          // A script may have changed fields anywhere on the page, so one rectangle far larger
          // than the page stands for all of it, in place of one call for each matching widget.
          OnFormInvalidate(*this, page, TPdfRect::New(-1e5, 1e5, 1e5, -1e5));
          continue;
        }
        for (const auto& m : matches)
          if (m.Page == p) OnFormInvalidate(*this, page, m.Info.Rect);
      } catch (const EPdfException&) {
      }
    }
  }
  return TPdfFormSetResult::fsrOk;
}

// --- the focused text field --------------------------------------------------------------

namespace {

// Decodes UTF-8 so that Caret, Anchor and the maximum length count whole characters. The lead byte
// gives the length: EA B0 80 has EA >> 4 == 14, so three bytes, and 0xA, 0x30 and 0x00 join to
// U+AC00. A byte that starts no sequence is taken as a character of its own value, and a sequence
// cut short by the end of the text yields the bits read so far.
std::u32string ToUtf32(const std::string& AText) {
  std::u32string out;
  for (size_t i = 0; i < AText.size();) {
    unsigned char c = static_cast<unsigned char>(AText[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < AText.size(); ++k) cp = (cp << 6) | (AText[i + k] & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

// The reverse of ToUtf32: U+AC00 gives EA, B0, 80. It does not check its input. FormEventKeyPress
// drops surrogates and values above 0x10FFFF before it encodes a typed character.
std::string ToUtf8(const std::u32string& AText) {
  std::string out;
  for (char32_t c : AText) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Key codes of the form events (the virtual-key numbering) and modifier flags.
constexpr int KKeyBack = 8, KKeyTab = 9, KKeyReturn = 13, KKeyEscape = 27, KKeySpace = 32, KKeyEnd = 35, KKeyHome = 36,
              KKeyLeft = 37, KKeyRight = 39, KKeyDelete = 46, KKeyA = 0x41;
constexpr uint32_t KModShift = 1, KModCtrl = 2, KModAlt = 4;

// The edges count as inside, so a point on the border shared by two widgets lies in both.
// FormFieldAt then settles on the later one.
bool Holds(const TPdfRect& AR, double AX, double AY) {
  return AX >= AR.Left && AX <= AR.Right && AY >= AR.Bottom && AY <= AR.Top;
}

// The field types that take the keyboard focus.
bool TakesFocus(TPdfFormFieldType AType) {
  switch (AType) {
    case TPdfFormFieldType::fftTextField:
    case TPdfFormFieldType::fftCheckBox:
    case TPdfFormFieldType::fftRadioButton:
    case TPdfFormFieldType::fftComboBox:
    case TPdfFormFieldType::fftListBox: return true;
    // FocusFormWidget refuses the remaining types and FocusNextFormField passes over them.
    default: return false;
  }
}

// The boxes of the glyphs a widget's appearance draws, in drawing order (page points).
// Empty when the appearance cannot be read.
std::vector<TPdfRect> WidgetGlyphs(pdf_page* APage, pdf_annot* AWidget) {
  std::vector<TPdfRect> out;
  // Kept outside the lambda so that the second MuTry can drop both objects even when the first one
  // failed halfway.
  fz_stext_page* text = nullptr;
  fz_device* dev = nullptr;
  bool ok = MuTry([&](fz_context* ctx) {
    fz_rect box;
    fz_matrix ctm;
    pdf_page_transform(ctx, APage, &box, &ctm);
    fz_stext_options opts{};
    // One character per glyph drawn: no blanks made up for gaps, none merged.
    opts.flags = FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_INHIBIT_SPACES;
    text = fz_new_stext_page(ctx, box);
    dev = fz_new_stext_device(ctx, text, &opts);
    pdf_run_annot(ctx, AWidget, dev, fz_identity, nullptr);
    fz_close_device(ctx, dev);
    // The text device records quads after the page transform. The inverse brings them back to page
    // points, the space of the field rectangles and of the mouse positions.
    const fz_matrix toUser = fz_invert_matrix(ctm);
    for (fz_stext_block* b = text->first_block; b; b = b->next) {
      if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
        for (fz_stext_char* c = l->first_char; c; c = c->next) {
          const fz_rect r = fz_rect_from_quad(fz_transform_quad(c->quad, toUser));
          out.push_back(TPdfRect::New(r.x0, r.y1, r.x1, r.y0));
        }
    }
  });
  MuTry([&](fz_context* ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_stext_page(ctx, text);
  });
  // A partial list would match the wrong glyph to a text position, so a failure gives none at all.
  if (!ok) out.clear();
  return out;
}

// How many glyphs the text draws: every character but the line breaks.
size_t GlyphsBefore(const std::u32string& AText) {
  // Turns a text position into a glyph index when given the text before that position. For
  // "ab\ncd" and position 4 the text before is "ab\nc", which gives 3.
  return static_cast<size_t>(std::count_if(AText.begin(), AText.end(), [](char32_t c) { return c != U'\n' && c != U'\r'; }));
}

// The selection of a focused text field as one rectangle per line it covers.
std::vector<TPdfRect> SelectionRects(const TPdfFormFocus& AFocus) {
  // Anchor may lie on either side of Caret, depending on which way the selection was made, so the
  // two are put in order first.
  const int a = std::min(AFocus.Anchor, AFocus.Caret), b = std::max(AFocus.Anchor, AFocus.Caret);
  const size_t from = GlyphsBefore(AFocus.Text.substr(0, a)), to = GlyphsBefore(AFocus.Text.substr(0, b));
  std::vector<TPdfRect> out;
  if (to <= AFocus.Glyphs.size()) {
    for (size_t i = from; i < to; ++i) {
      const TPdfRect& g = AFocus.Glyphs[i];
      TPdfRect* line = out.empty() ? nullptr : &out.back();
      // A glyph whose middle lies within the last rectangle's height is on its line.
      const double mid = (g.Top + g.Bottom) / 2;
      // With the last rectangle at 720 to 708, a glyph whose middle is 714 widens it and one whose
      // middle is 700 starts a new line. Top and Bottom grow with taller or lower glyphs, so the
      // rectangle covers the whole line.
      if (line && mid <= line->Top && mid >= line->Bottom) {
        line->Left = std::min(line->Left, g.Left);
        line->Right = std::max(line->Right, g.Right);
        line->Top = std::max(line->Top, g.Top);
        line->Bottom = std::min(line->Bottom, g.Bottom);
      } else {
        out.push_back(g);
      }
    }
    // A selection of nothing but line breaks draws no glyph and gives no rectangle. It must not
    // fall through to the estimate below.
    if (!out.empty() || from == to) return out;
  }
  // The appearance shows other glyphs than the value's (a format, a comb): the share of
  // the field that the selection covers.
  const TPdfRect& r = AFocus.Rect;
  // At least 1, so that an empty text does not divide by zero. The 4 leaves 2 points free at each
  // side: in a field 104 wide with 10 characters, a selection from 2 to 5 runs from Left + 22 to
  // Left + 52.
  const double n = std::max<size_t>(1, AFocus.Text.size()), inner = r.Width() - 4;
  if (a == 0 && static_cast<size_t>(b) == AFocus.Text.size())
    return {TPdfRect::New(r.Left + 1, r.Top - 1, r.Right - 1, r.Bottom + 1)};
  return {TPdfRect::New(r.Left + 2 + inner * a / n, r.Top - 2, r.Left + 2 + inner * b / n, r.Bottom + 2)};
}

}  // namespace

bool TPdfDocument::FocusFormField(int APageIndex, const std::string& AName, bool ASelectAll) {
  CheckActive();
  if (APageIndex < 0 || APageIndex >= PageCount()) return false;
  try {
    TPdfPage& page = Pages(APageIndex);
    page.Open();
    std::vector<pdf_annot*> widgets = PageWidgets(page.MuPdfPage());
    for (size_t i = 0; i < widgets.size(); ++i) {
      TPdfFormFieldInfo info;
      // The first widget of that name on the page decides. If it is read-only or of a type without
      // focus the answer is false, and later widgets of the name are not tried.
      if (ReadFormWidget(widgets[i], APageIndex, info) && info.Name == AName)
        return FocusFormWidget(APageIndex, static_cast<int>(i), ASelectAll);
    }
  } catch (const EPdfException&) {
  }
  return false;
}

bool TPdfDocument::FocusFormWidget(int APageIndex, int AWidgetIndex, bool ASelectAll) {
  CheckActive();
  if (APageIndex < 0 || APageIndex >= PageCount()) return false;
  TPdfFormFieldInfo found;
  int flags = 0;
  try {
    TPdfPage& page = Pages(APageIndex);
    page.Open();
    std::vector<pdf_annot*> widgets = PageWidgets(page.MuPdfPage());
    if (AWidgetIndex < 0 || AWidgetIndex >= static_cast<int>(widgets.size())) return false;
    pdf_annot* w = widgets[AWidgetIndex];
    if (!ReadFormWidget(w, APageIndex, found)) return false;
    MuTry([&](fz_context* ctx) { flags = pdf_field_flags(ctx, pdf_annot_obj(ctx, w)); });
  } catch (const EPdfException&) {
    return false;
  }
  // Every check comes before the old focus is given up, so a refused request leaves the current
  // field focused.
  if (found.ReadOnly || !TakesFocus(found.Type)) return false;
  // Must come before FFormFocus is overwritten, because KillFormFocus takes the text from it to
  // bring the field's other widgets up to date.
  if (HasFormFocus()) KillFormFocus();
  FFormFocus = TPdfFormFocus{};
  FFormFocus.PageIndex = APageIndex;
  FFormFocus.WidgetIndex = AWidgetIndex;
  FFormFocus.Type = found.Type;
  FFormFocus.Name = found.Name;
  FFormFocus.Rect = found.Rect;
  if (found.Type == TPdfFormFieldType::fftTextField) {
    FFormFocus.Text = ToUtf32(found.Value);
    FFormFocus.Caret = static_cast<int>(FFormFocus.Text.size());
    // Selecting everything puts the anchor at 0 and the caret at the end. Otherwise the two
    // coincide and nothing is selected.
    FFormFocus.Anchor = ASelectAll ? 0 : FFormFocus.Caret;
    FFormFocus.MaxLength = found.MaxLength;
    FFormFocus.Multiline = (flags & 4096) != 0;
    // Needs PageIndex, WidgetIndex and Type in place, since ReadFocusGlyphs finds the widget
    // through them.
    ReadFocusGlyphs();
  }
  if (OnFormFieldFocus) OnFormFieldFocus(*this, found.Value, true);
  FormFocusChanged();
  // Runs once the focus is fully set up and the view has been told, so the action meets a finished
  // state.
  RunWidgetAction(APageIndex, AWidgetIndex, TPdfWidgetAction::waFocus);
  return true;
}

bool TPdfDocument::KillFormFocus() {
  if (!HasFormFocus()) return false;
  // The focus is copied and cleared before anything else runs. If the value change, the blur
  // action or a callback ends up here again, it finds no focus and returns at once.
  TPdfFormFocus old = FFormFocus;
  FFormFocus = TPdfFormFocus{};
  // Other widgets of the same field (on other pages) take the final value.
  if (FDocument && old.Type == TPdfFormFieldType::fftTextField) SetFormFieldValue(old.Name, ToUtf8(old.Text));
  // The blur action follows the final value, so it sees the text as it was left on every page.
  if (FDocument) RunWidgetAction(old.PageIndex, old.WidgetIndex, TPdfWidgetAction::waBlur);
  if (OnFormFieldFocus) OnFormFieldFocus(*this, std::string(), false);
  // The page count is checked again here because the value change and the blur action have run in
  // between.
  if (OnFormInvalidate && FDocument && old.PageIndex < PageCount()) {
    try {
      OnFormInvalidate(*this, Pages(old.PageIndex), old.Rect);
    } catch (const EPdfException&) {
    }
  }
  return true;
}

bool TPdfDocument::FocusNextFormField(bool ABackward) {
  std::vector<TPdfFormFieldInfo> fields;
  for (auto& f : GetFormFields())
    if (TakesFocus(f.Type) && !f.ReadOnly) fields.push_back(std::move(f));
  if (fields.empty()) return false;
  int at = -1;
  // Both numbers are compared because WidgetIndex starts again at 0 on each page.
  for (size_t i = 0; i < fields.size(); ++i)
    if (HasFormFocus() && fields[i].WidgetIndex == FFormFocus.WidgetIndex && fields[i].PageIndex == FFormFocus.PageIndex)
      at = static_cast<int>(i);
  int n = static_cast<int>(fields.size());
  // The fields form a ring. With four of them, going forward from 3 gives (3 + 1) % 4 = 0, and
  // going back from 0 gives (0 + 3) % 4 = 3. Adding n - 1 instead of subtracting 1 keeps the
  // operand from turning negative. Without a focused field it starts at the first or the last.
  int next = at < 0 ? (ABackward ? n - 1 : 0) : ((at + (ABackward ? n - 1 : 1)) % n);
  return FocusFormWidget(fields[next].PageIndex, fields[next].WidgetIndex, true);
}

void TPdfDocument::ReadFocusGlyphs() {
  // Cleared first, so a page that cannot be read leaves an empty list. PlaceFormCaret then does
  // nothing, while FormCaretRect and SelectionRects estimate from the field's rectangle. Every
  // change of the focused widget's appearance must be followed by this method, or the boxes
  // describe the old text.
  FFormFocus.Glyphs.clear();
  if (!HasFormFocus() || FFormFocus.Type != TPdfFormFieldType::fftTextField) return;
  try {
    TPdfPage& page = Pages(FFormFocus.PageIndex);
    page.Open();
    std::vector<pdf_annot*> widgets = PageWidgets(page.MuPdfPage());
    if (FFormFocus.WidgetIndex < static_cast<int>(widgets.size()))
      FFormFocus.Glyphs = WidgetGlyphs(page.MuPdfPage(), widgets[FFormFocus.WidgetIndex]);
  } catch (const EPdfException&) {
  }
}

void TPdfDocument::PlaceFormCaret(double AX, double AY, bool AExtend) {
  TPdfFormFocus& f = FFormFocus;
  if (!HasFormFocus() || f.Type != TPdfFormFieldType::fftTextField || f.Glyphs.empty()) return;
  // The glyph boundary nearest to the point, on the line nearest to it.
  double bestLine = 1e30, bestX = 1e30;
  size_t best = 0;
  for (size_t i = 0; i < f.Glyphs.size(); ++i) {
    const TPdfRect& g = f.Glyphs[i];
    // Zero while the point is within the glyph's height, otherwise the distance to its nearer
    // edge.
    const double dy = AY > g.Top ? AY - g.Top : AY < g.Bottom ? g.Bottom - AY : 0;
    // Each glyph offers two boundaries: i at its left edge and i + 1 at its right.
    for (size_t side = 0; side < 2; ++side) {
      const double dx = std::abs(AX - (side ? g.Right : g.Left));
      // The line is decided first and the horizontal distance only among glyphs equally near in
      // height, with 0.01 absorbing rounding. For glyphs spanning 10 to 16 and 16 to 22, a point
      // at x = 15 is 5 from the first edge and 1 from the second, so the boundary is 1.
      if (dy < bestLine - 0.01 || (dy <= bestLine + 0.01 && dx < bestX)) {
        bestLine = std::min(bestLine, dy);
        bestX = dx;
        best = i + side;
      }
    }
  }
  // From the glyph count back to a position in the text, which also holds line breaks.
  int pos = 0;
  // Walks until as many drawn characters have passed as the boundary counts. In "ab\ncd" a
  // boundary of 3 ends at position 4, as the line break moves pos on without adding to seen.
  for (size_t seen = 0; pos < static_cast<int>(f.Text.size()) && seen < best; ++pos)
    if (f.Text[pos] != U'\n' && f.Text[pos] != U'\r') ++seen;
  f.Caret = pos;
  if (!AExtend) f.Anchor = pos;
  FormFocusChanged();
}

void TPdfDocument::ToggleFocusedButton() {
  const TPdfFormFocus f = FFormFocus;
  if (!HasFormFocus() || (f.Type != TPdfFormFieldType::fftCheckBox && f.Type != TPdfFormFieldType::fftRadioButton))
    return;
  try {
    TPdfPage& page = Pages(f.PageIndex);
    std::vector<pdf_annot*> widgets = PageWidgets(page.MuPdfPage());
    // The state is read anew from the widget, because the focus record keeps no value for buttons
    // and a script or another button may have changed it since.
    TPdfFormFieldInfo info;
    if (f.WidgetIndex >= static_cast<int>(widgets.size()) || !ReadFormWidget(widgets[f.WidgetIndex], f.PageIndex, info))
      return;
    // A check box turns over; a radio button turns on (its group's other buttons off).
    if (info.Type == TPdfFormFieldType::fftCheckBox)
      SetFormFieldValue(info.Name, info.Value == info.OnState ? "off" : info.OnState);
    else if (info.Value != info.OnState)
      SetFormFieldValue(info.Name, info.OnState);
  } catch (const EPdfException&) {
  }
  FormFocusChanged();
}

// Gives a rectangle without width. It tries the left edge of the glyph after the caret, then the
// right edge of the glyph before it, and last an estimate from the field's own rectangle.
TPdfRect TPdfDocument::FormCaretRect() const {
  const TPdfFormFocus& f = FFormFocus;
  if (!HasFormFocus() || f.Type != TPdfFormFieldType::fftTextField) return TPdfRect::Empty();
  const int lo = std::min(f.Anchor, f.Caret);
  // The text before the caret as the field shows it: with a composition, the caret
  // stands after the composed text.
  const std::u32string before = f.Composing ? f.Text.substr(0, lo) : f.Text.substr(0, f.Caret);
  // The glyph boxes show the composed text, while Text does not hold it yet. With "abcde", the
  // caret at 3 and two characters being composed, the caret stands at glyph 3 + 2 = 5.
  const size_t glyph = GlyphsBefore(before) + (f.Composing ? f.ComposingLength : 0);
  // Right before a line break the next glyph belongs to the following line, so the caret has to be
  // placed by the glyph before it instead.
  const bool atBreak = !f.Composing && static_cast<size_t>(f.Caret) < f.Text.size() && f.Text[f.Caret] == U'\n';
  const TPdfRect& r = f.Rect;
  if (glyph < f.Glyphs.size() && !atBreak) {
    const TPdfRect& g = f.Glyphs[glyph];
    return TPdfRect::New(g.Left, g.Top, g.Left, g.Bottom);
  }
  // At a line's end: after the glyph before it, or at the start of the lines that the
  // line breaks before the caret open.
  size_t breaks = 0;
  for (auto it = before.rbegin(); it != before.rend() && *it == U'\n'; ++it) ++breaks;
  if (glyph > 0 && glyph <= f.Glyphs.size()) {
    const TPdfRect& g = f.Glyphs[glyph - 1];
    if (breaks == 0) return TPdfRect::New(g.Right, g.Top, g.Right, g.Bottom);
    const double h = g.Top - g.Bottom;
    // Each break lowers the caret by one height of the last glyph. For "ab\n\n" with b at 720 to
    // 708, two breaks of 12 give 696 to 684, at the field's left margin.
    return TPdfRect::New(r.Left + 2, g.Top - h * breaks, r.Left + 2, g.Bottom - h * breaks);
  }
  // An empty field: at its start, one line high.
  const double h = std::min(r.Height() - 4, 14.0);
  // A single-line field centres the caret: between 720 and 700 the height is 14, so the top is
  // (720 + 700 + 14) / 2 = 717 and the bottom 703. A multiline field starts at its top edge and
  // moves down by the breaks.
  const double top = f.Multiline ? r.Top - 2 - h * breaks : (r.Top + r.Bottom + h) / 2;
  return TPdfRect::New(r.Left + 2, top, r.Left + 2, top - h);
}

std::string TPdfDocument::FormSelectedText() const {
  if (!HasFormFocus()) return {};
  int a = std::min(FFormFocus.Anchor, FFormFocus.Caret), b = std::max(FFormFocus.Anchor, FFormFocus.Caret);
  return ToUtf8(FFormFocus.Text.substr(a, b - a));
}

// Puts AText in place of the selection, or at the caret when nothing is selected. Typing and
// pasted text both arrive here, so this is where line breaks and the maximum length are dealt with
// for them.
bool TPdfDocument::ReplaceFormSelection(const std::string& AText) {
  if (!HasFormFocus() || FFormFocus.Type != TPdfFormFieldType::fftTextField) return false;
  std::u32string insert = ToUtf32(AText);
  if (!FFormFocus.Multiline)
    insert.erase(std::remove_if(insert.begin(), insert.end(), [](char32_t c) { return c == '\r' || c == '\n'; }),
                 insert.end());
  int a = std::min(FFormFocus.Anchor, FFormFocus.Caret), b = std::max(FFormFocus.Anchor, FFormFocus.Caret);
  std::u32string text = FFormFocus.Text.substr(0, a) + insert + FFormFocus.Text.substr(b);
  // Text beyond the field's maximum length is not taken (the field keeps what fits).
  if (FFormFocus.MaxLength > 0 && text.size() > static_cast<size_t>(FFormFocus.MaxLength)) {
    // What fits is the limit less the characters that stay. With a limit of 5 and "abcd" with "bc"
    // selected, 2 stay and 3 fit, so inserting "wxyz" gives "awxyd".
    size_t room = FFormFocus.MaxLength - (FFormFocus.Text.size() - (b - a));
    // When the characters that stay already exceed the limit, the unsigned subtraction above wraps
    // round to a huge number. Nothing fits then, so room becomes 0.
    if (FFormFocus.Text.size() - (b - a) > static_cast<size_t>(FFormFocus.MaxLength)) room = 0;
    insert.resize(std::min(insert.size(), room));
    text = FFormFocus.Text.substr(0, a) + insert + FFormFocus.Text.substr(b);
  }
  return SetFocusedText(text, a + static_cast<int>(insert.size()));
}

// Makes AText the value of the focused text field and puts the caret at ACaret with no selection.
// Only the widget's own page is renewed, and KillFormFocus carries the text to the others. The
// result is true even when the field refuses the value, since the key has been dealt with.
bool TPdfDocument::SetFocusedText(const std::u32string& AText, int ACaret) {
  std::u32string old = FFormFocus.Text;
  FFormFocus.Text = AText;
  FFormFocus.Caret = FFormFocus.Anchor = std::clamp(ACaret, 0, static_cast<int>(AText.size()));
  // A composition on show is replaced by the value even when the text is unchanged.
  if (AText != old || FFormFocus.Composing) {
    FFormFocus.Composing = false;
    TPdfFormSetResult r = SetFormFieldValueOnPage(FFormFocus.Name, ToUtf8(AText), FFormFocus.PageIndex);
    if (r != TPdfFormSetResult::fsrOk) {
      // The field kept its former value, so the text goes back to it and the caret is held within
      // its length.
      FFormFocus.Text = old;
      FFormFocus.Caret = FFormFocus.Anchor = std::min(FFormFocus.Caret, static_cast<int>(old.size()));
    }
    ReadFocusGlyphs();
  }
  FormFocusChanged();
  return true;
}

// Writes the composed text into the widget only, leaving Text, Anchor and Caret as they are, so
// the next call starts from the same value. With "abc", the caret at 1 and "ㅎ" composed, the field
// shows "aㅎbc" while Text stays "abc".
bool TPdfDocument::SetFormComposition(const std::string& APreedit) {
  if (!HasFormFocus() || FFormFocus.Type != TPdfFormFieldType::fftTextField) return false;
  // The text being composed shows in the field without becoming part of its value yet.
  // An empty composition (cancelled) shows the value as it is.
  int a = std::min(FFormFocus.Anchor, FFormFocus.Caret), b = std::max(FFormFocus.Anchor, FFormFocus.Caret);
  std::u32string shown = FFormFocus.Text;
  if (!APreedit.empty()) shown = FFormFocus.Text.substr(0, a) + ToUtf32(APreedit) + FFormFocus.Text.substr(b);
  FFormFocus.Composing = !APreedit.empty();
  // Counted in characters, as FormCaretRect adds it to a glyph index.
  FFormFocus.ComposingLength = FFormFocus.Composing ? static_cast<int>(ToUtf32(APreedit).size()) : 0;
  SetFormFieldValueOnPage(FFormFocus.Name, ToUtf8(shown), FFormFocus.PageIndex);
  ReadFocusGlyphs();
  return true;
}

// Tells the view what to redraw and which rectangle shows the selected text.
void TPdfDocument::FormFocusChanged() {
  if (!HasFormFocus() || FFormFocus.PageIndex >= PageCount()) return;
  try {
    TPdfPage& page = Pages(FFormFocus.PageIndex);
    if (OnFormInvalidate) OnFormInvalidate(*this, page, FFormFocus.Rect);
    // During a composition the glyph boxes belong to the text on show and not to Text, so
    // selection rectangles worked out from them would be misplaced.
    if (OnFormOutputSelectedRect && FFormFocus.Anchor != FFormFocus.Caret && !FFormFocus.Composing)
      for (const TPdfRect& sel : SelectionRects(FFormFocus)) OnFormOutputSelectedRect(*this, page, sel);
  } catch (const EPdfException&) {
  }
}

// --- events of a page --------------------------------------------------------------------

bool TPdfPage::FormFieldAt(double AX, double AY, TPdfFormFieldInfo& AOut) {
  if (!IsValidForm()) return false;
  bool found = false;
  std::vector<pdf_annot*> widgets = PageWidgets(FPage);
  for (size_t k = 0; k < widgets.size(); ++k) {
    TPdfFormFieldInfo info;
    // The last widget drawn is the one on top.
    if (ReadFormWidget(widgets[k], FIndex, info) && Holds(info.Rect, AX, AY)) {
      // ReadFormWidget does not set the index, so it is added here. FocusIsOn and FocusFormWidget
      // need it.
      info.WidgetIndex = static_cast<int>(k);
      AOut = std::move(info);
      found = true;
    }
  }
  return found;
}

// Only takes the focus away, when the press is beside the fields or on another widget. Giving the
// focus is left to FormEventLButtonDown, and the result is false either way.
bool TPdfPage::FormEventFocus(uint32_t, double APageX, double APageY) {
  TPdfFormFieldInfo f;
  if (!FormFieldAt(APageX, APageY, f)) {
    // A press beside the fields takes the focus away from the field that had it.
    FDocument.KillFormFocus();
    return false;
  }
  if (FDocument.HasFormFocus() && !FocusIsOn(f)) FDocument.KillFormFocus();
  return false;
}

// Compares the widget and not the name, so another widget of the same field does not count as
// focused.
bool TPdfPage::FocusIsOn(const TPdfFormFieldInfo& AField) const {
  const TPdfFormFocus& focus = FDocument.FormFocus();
  return FDocument.HasFormFocus() && focus.PageIndex == FIndex && focus.WidgetIndex == AField.WidgetIndex;
}

bool TPdfPage::FormEventLButtonDown(uint32_t AShift, double APageX, double APageY) {
  TPdfFormFieldInfo f;
  if (!FormFieldAt(APageX, APageY, f)) return false;
  // A press on a read-only field is used up without moving the focus.
  if (f.ReadOnly) return true;
  // The pressed widget takes the focus, so that Tab goes on from it.
  const bool had = FocusIsOn(f);
  // Types that take no focus, such as push buttons, end here. The press still counts as handled,
  // and their action follows in FormEventLButtonUp.
  if (!had && !FDocument.FocusFormWidget(FIndex, f.WidgetIndex, false)) return true;
  switch (f.Type) {
    case TPdfFormFieldType::fftTextField:
      FDocument.PlaceFormCaret(APageX, APageY, had && (AShift & KModShift));
      break;
    case TPdfFormFieldType::fftCheckBox:
    case TPdfFormFieldType::fftRadioButton:
      FDocument.ToggleFocusedButton();
      break;
    default:
      break;
  }
  return true;
}

bool TPdfPage::FormEventMouseMove(uint32_t, double APageX, double APageY) {
  TPdfFormFieldInfo f;
  return FormFieldAt(APageX, APageY, f);
}

bool TPdfPage::FormEventLButtonUp(uint32_t, double APageX, double APageY) {
  TPdfFormFieldInfo f;
  if (!FormFieldAt(APageX, APageY, f)) return false;
  // The action goes to the widget under the point of release, whether or not the press was on it.
  if (!f.ReadOnly) FDocument.RunWidgetAction(FIndex, f.WidgetIndex, TPdfWidgetAction::waUp);
  return true;
}
bool TPdfPage::FormEventRButtonDown(uint32_t AShift, double APageX, double APageY) {
  return FormEventMouseMove(AShift, APageX, APageY);
}
bool TPdfPage::FormEventRButtonUp(uint32_t AShift, double APageX, double APageY) {
  return FormEventMouseMove(AShift, APageX, APageY);
}
// The wheel always scrolls the page (list boxes are chosen from a menu).
bool TPdfPage::FormEventMouseWheel(uint32_t, int, double, double) { return false; }

bool TPdfPage::FormEventKeyDown(int AKeyCode, uint32_t AShift) {
  if (!IsValidForm() || !FDocument.HasFormFocus() || FDocument.FormFocus().PageIndex != FIndex) return false;
  // This is a reference to the live focus, so KillFormFocus and FocusNextFormField change it
  // underneath. The branches that call them return without reading f again.
  TPdfFormFocus& f = FDocument.FFormFocus;
  if (f.Type != TPdfFormFieldType::fftTextField) {
    // A button or a choice takes Tab, Esc and Space; the view keeps the other keys.
    switch (AKeyCode) {
      case KKeyTab: return FDocument.FocusNextFormField(AShift & KModShift);
      case KKeyEscape: FDocument.KillFormFocus(); return true;
      case KKeySpace:
        // Space ticks a box or picks a radio button; a choice is opened by the view.
        if (f.Type == TPdfFormFieldType::fftCheckBox || f.Type == TPdfFormFieldType::fftRadioButton)
          FDocument.ToggleFocusedButton();
        return true;
      default: return false;
    }
  }
  const int len = static_cast<int>(f.Text.size());
  const bool shift = AShift & KModShift, ctrl = AShift & KModCtrl;
  int a = std::min(f.Anchor, f.Caret), b = std::max(f.Anchor, f.Caret);
  // Moves the caret within 0 to len. With Shift the anchor stays, so from 5 a Shift+Left leaves
  // the anchor at 5 and the caret at 4, selecting one character.
  auto moveTo = [&](int APos) {
    f.Caret = std::clamp(APos, 0, len);
    if (!shift) f.Anchor = f.Caret;
    FDocument.FormFocusChanged();
  };
  switch (AKeyCode) {
    case KKeyBack:
      if (a != b) return FDocument.SetFocusedText(f.Text.substr(0, a) + f.Text.substr(b), a);
      // Without a selection the character before the caret goes. At position 0 there is none, and
      // the key is used up without effect.
      if (a > 0) return FDocument.SetFocusedText(f.Text.substr(0, a - 1) + f.Text.substr(a), a - 1);
      return true;
    case KKeyDelete:
      if (shift) return true;  // Shift+Delete cuts; the view does it through the selection
      if (a != b) return FDocument.SetFocusedText(f.Text.substr(0, a) + f.Text.substr(b), a);
      if (a < len) return FDocument.SetFocusedText(f.Text.substr(0, a) + f.Text.substr(a + 1), a);
      return true;
    // Without Shift a selection collapses to its near end instead of moving one step: with 2 to 5
    // selected, Left goes to 2 and Right to 5.
    case KKeyLeft: moveTo(!shift && a != b ? a : f.Caret - 1); return true;
    case KKeyRight: moveTo(!shift && a != b ? b : f.Caret + 1); return true;
    case KKeyHome: moveTo(0); return true;
    case KKeyEnd: moveTo(len); return true;
    case KKeyTab: return FDocument.FocusNextFormField(shift);
    case KKeyEscape: FDocument.KillFormFocus(); return true;
    case KKeyReturn:
      // Return ends the typing in a single-line field. In a multiline one the key is only used up
      // here, and the line break is inserted by FormEventKeyPress.
      if (!f.Multiline) FDocument.KillFormFocus();
      return true;
    case KKeyA:
      // Without Ctrl this is the letter itself, which comes in as text through FormEventKeyPress.
      if (ctrl) {
        f.Anchor = 0;
        f.Caret = len;
        FDocument.FormFocusChanged();
      }
      return true;
    default: return true;  // the focused field takes every key
  }
}

bool TPdfPage::FormEventKeyUp(int AKeyCode, uint32_t) {
  if (!IsValidForm() || !FDocument.HasFormFocus() || FDocument.FormFocus().PageIndex != FIndex) return false;
  const TPdfFormFieldType type = FDocument.FormFocus().Type;
  // Claims the releases of the same keys that FormEventKeyDown takes, so the view does not act on
  // half of a key stroke.
  return type == TPdfFormFieldType::fftTextField || AKeyCode == KKeyTab || AKeyCode == KKeySpace ||
         AKeyCode == KKeyEscape;
}

bool TPdfPage::FormEventKeyPress(int AKeyCode, uint32_t AShift) {
  if (!IsValidForm() || !FDocument.HasFormFocus() || FDocument.FormFocus().PageIndex != FIndex) return false;
  // FormEventKeyDown has already acted on the space for a button or a choice, so its character is
  // used up here.
  if (FDocument.FormFocus().Type != TPdfFormFieldType::fftTextField) return AKeyCode == ' ';
  // Ctrl together with Alt is let through, because AltGr is reported that way on Windows and
  // produces ordinary characters.
  if ((AShift & (KModCtrl | KModAlt)) == KModCtrl) return true;  // shortcuts, not text
  char32_t c = static_cast<char32_t>(AKeyCode);
  if (c == '\r' && FDocument.FormFocus().Multiline) c = '\n';
  // Control characters, DEL, surrogates and values beyond Unicode are used up without being
  // inserted. In a single-line field this also covers Return, which was not turned into a line
  // break above.
  if ((c < 0x20 && c != '\n') || c == 0x7F || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return true;
  return FDocument.ReplaceFormSelection(ToUtf8(std::u32string(1, c)));
}

bool TPdfPage::FormEventKillFocus() { return IsValidForm() && FDocument.KillFormFocus(); }

std::string TPdfPage::FormGetSelectedText() {
  // The selection belongs to the document's one focused field, so a page without that field
  // answers with nothing.
  if (!IsValidForm() || FDocument.FormFocus().PageIndex != FIndex) return {};
  return FDocument.FormSelectedText();
}

bool TPdfPage::FormReplaceSelection(const std::string& ANewText) {
  if (!IsValidForm()) return false;
  // Text is inserted only when the focused field is on this page. The result tells that the page
  // has a form, not that something was replaced.
  if (FDocument.FormFocus().PageIndex == FIndex) FDocument.ReplaceFormSelection(ANewText);
  return true;
}

}  // namespace pdft
