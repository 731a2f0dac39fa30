// Form fields: listing the widgets, filling a field by name, and keeping the appearance
// streams in step so other viewers show what was filled.
#include "core/pdf/PdfForm.h"

#include <algorithm>
#include <cstring>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

using mu::MuTry;

namespace {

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

size_t CodePoints(const std::string& AText) {
  size_t n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool IsButton(TPdfFormFieldType AType) {
  return AType == TPdfFormFieldType::fftCheckBox || AType == TPdfFormFieldType::fftRadioButton;
}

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
    out.push_back(w);
    if (!MuTry([&](fz_context* ctx) { w = pdf_next_widget(ctx, w); })) break;
  }
  return out;
}

}  // namespace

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
        if (type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX)
          options = pdf_choice_widget_options(ctx, AWidget, 0, nullptr);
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
  if (IsButton(AOut.Type)) {
    AOut.OnState = on && *on ? on : "Yes";
    if (AOut.Value.empty()) AOut.Value = "Off";
  }
  AOut.PageIndex = APageIndex;
  AOut.Rect = TPdfRect::New(std::min(r.x0, r.x1), std::max(r.y0, r.y1), std::max(r.x0, r.x1), std::min(r.y0, r.y1));
  AOut.ReadOnly = readOnly != 0;
  AOut.MaxLength = std::max(0, maxLen);
  if (options > 0) {
    std::vector<const char*> exports(static_cast<size_t>(options), nullptr);
    std::vector<const char*> labels(static_cast<size_t>(options), nullptr);
    int ne = 0, nl = 0;
    MuTry([&](fz_context* ctx) {
      ne = pdf_choice_widget_options(ctx, AWidget, 1, exports.data());
      nl = pdf_choice_widget_options(ctx, AWidget, 0, labels.data());
    });
    int n = std::min({ne, nl, options});
    for (int i = 0; i < n; ++i) {
      AOut.Options.push_back(exports[i] ? exports[i] : "");
      AOut.OptionLabels.push_back(labels[i] ? labels[i] : "");
    }
  }
  return true;
}

std::vector<TPdfFormFieldInfo> TPdfDocument::GetFormFields() {
  CheckActive();
  std::vector<TPdfFormFieldInfo> out;
  if (!FHasForm) return out;
  for (int i = 0; i < PageCount(); ++i) {
    bool wasLoaded = IsPageLoaded(i);
    TPdfPage* page = nullptr;
    try {
      page = &Pages(i);
      page->Open();
    } catch (const EPdfException&) {
      continue;  // a damaged page lists nothing
    }
    for (pdf_annot* w : PageWidgets(page->MuPdfPage())) {
      TPdfFormFieldInfo info;
      if (ReadFormWidget(w, i, info)) out.push_back(std::move(info));
    }
    if (!wasLoaded) page->Close();
  }
  return out;
}

TPdfFormSetResult TPdfDocument::SetFormFieldValue(const std::string& AName, const std::string& AValue) {
  CheckActive();
  if (!FHasForm) return TPdfFormSetResult::fsrNotFound;
  struct TMatch {
    int Page;
    pdf_annot* Widget;
    TPdfFormFieldInfo Info;
  };
  std::vector<TMatch> matches;
  for (int i = 0; i < PageCount(); ++i) {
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
  const TPdfFormFieldInfo& first = matches.front().Info;
  if (first.ReadOnly) return TPdfFormSetResult::fsrReadOnly;
  int accepted = 0;
  bool ok = false;
  std::vector<int> touched;
  switch (first.Type) {
    case TPdfFormFieldType::fftTextField: {
      if (first.MaxLength > 0 && CodePoints(AValue) > static_cast<size_t>(first.MaxLength))
        return TPdfFormSetResult::fsrInvalidValue;
      pdf_annot* w = matches.front().Widget;
      const char* v = AValue.c_str();
      ok = MuTry([&](fz_context* ctx) { accepted = pdf_set_text_field_value(ctx, w, v); });
      break;
    }
    case TPdfFormFieldType::fftCheckBox:
    case TPdfFormFieldType::fftRadioButton: {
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
      if (turnOff && !target) {
        // Off: toggle the widget that is on, if any; a radio group that refuses to turn
        // off (NoToggleToOff) keeps its state and says so.
        for (const auto& m : matches)
          if (m.Info.Value == m.Info.OnState) target = &m;
        if (!target) {
          accepted = 1;
          ok = true;
          break;
        }
        pdf_annot* w = target->Widget;
        ok = MuTry([&](fz_context* ctx) { pdf_toggle_widget(ctx, w); });
        TPdfFormFieldInfo after;
        accepted = ok && ReadFormWidget(w, target->Page, after) && after.Value == "Off";
      } else {
        if (target->Info.Value != target->Info.OnState) {
          pdf_annot* w = target->Widget;
          ok = MuTry([&](fz_context* ctx) { pdf_toggle_widget(ctx, w); });
        } else {
          ok = true;
        }
        accepted = 1;
      }
      break;
    }
    case TPdfFormFieldType::fftComboBox:
    case TPdfFormFieldType::fftListBox: {
      std::string exportValue;
      bool found = false;
      for (size_t i = 0; i < first.Options.size() && !found; ++i)
        if (first.Options[i] == AValue || first.OptionLabels[i] == AValue) {
          exportValue = first.Options[i];
          found = true;
        }
      if (!found) return TPdfFormSetResult::fsrInvalidValue;
      pdf_annot* w = matches.front().Widget;
      const char* v = exportValue.c_str();
      ok = MuTry([&](fz_context* ctx) { accepted = pdf_set_choice_field_value(ctx, w, v); });
      break;
    }
    default: return TPdfFormSetResult::fsrInvalidValue;
  }
  mu::ThrowIfLimitHit();
  if (!ok || !accepted) return TPdfFormSetResult::fsrRejected;
  FFormModified = true;
  // New appearance streams for every widget of the field, on every page it is on.
  for (const auto& m : matches)
    if (std::find(touched.begin(), touched.end(), m.Page) == touched.end()) touched.push_back(m.Page);
  for (int p : touched) {
    try {
      TPdfPage& page = Pages(p);
      page.ApplyChanges();
      if (OnFormInvalidate)
        for (const auto& m : matches)
          if (m.Page == p) OnFormInvalidate(*this, page, m.Info.Rect);
    } catch (const EPdfException&) {
    }
  }
  return TPdfFormSetResult::fsrOk;
}

}  // namespace pdft
