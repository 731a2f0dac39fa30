/*
 * Turns the entries of a page's /Annots array into objects that tell where a link leads, what kind
 * of form field a widget is and what lies under a point. Items builds an annotation on first
 * request and keeps it by index, and the hit tests and the field list go through it. The
 * constructor reads type, rectangle and link target once, while URI, file name and destination are
 * read when asked. The PDF objects are borrowed from the document, so annotations must not outlive
 * it. MuPDF runs inside MuCall or MuTry lambdas that hand out plain values, from which C++ strings
 * and objects are built afterwards.
 */
#include "core/pdf/PdfAnnotation.h"

#include <cstring>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

using mu::MuCall;
using mu::MuTry;

namespace {

// Decides by the action's /S name alone; a chain of further actions under /Next is not followed. A
// missing /S, or another action such as /Named or /JavaScript, gives altUnsupported.
TPdfAnnotationLinkType ActionType(fz_context* ctx, pdf_obj* AAction) {
  pdf_obj* s = pdf_dict_get(ctx, AAction, PDF_NAME(S));
  if (pdf_name_eq(ctx, s, PDF_NAME(GoTo))) return TPdfAnnotationLinkType::altGoto;
  if (pdf_name_eq(ctx, s, PDF_NAME(GoToR))) return TPdfAnnotationLinkType::altRemoteGoto;
  if (pdf_name_eq(ctx, s, PDF_NAME(URI))) return TPdfAnnotationLinkType::altURI;
  if (pdf_name_eq(ctx, s, PDF_NAME(Launch))) return TPdfAnnotationLinkType::altLaunch;
  if (pdf_is_name(ctx, s) && strcmp(pdf_to_name(ctx, s), "GoToE") == 0) return TPdfAnnotationLinkType::altEmbeddedGoto;
  return TPdfAnnotationLinkType::altUnsupported;
}

// /FT and /Ff may sit on a parent field, hence the inheritable lookups; a missing /Ff counts as 0.
// For a button the push-button flag is tested before the radio flag. With /FT /Btn, /Ff 65536 (1
// << 16) gives a push button, 32768 (1 << 15) a radio button and 0 a check box.
TPdfFormFieldType WidgetType(fz_context* ctx, pdf_obj* AWidget) {
  pdf_obj* ft = pdf_dict_get_inheritable(ctx, AWidget, PDF_NAME(FT));
  int ff = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, AWidget, PDF_NAME(Ff)));
  if (pdf_name_eq(ctx, ft, PDF_NAME(Btn))) {
    if (ff & (1 << 16)) return TPdfFormFieldType::fftPushButton;
    if (ff & (1 << 15)) return TPdfFormFieldType::fftRadioButton;
    return TPdfFormFieldType::fftCheckBox;
  }
  if (pdf_name_eq(ctx, ft, PDF_NAME(Ch)))
    return (ff & (1 << 17)) ? TPdfFormFieldType::fftComboBox : TPdfFormFieldType::fftListBox;
  if (pdf_name_eq(ctx, ft, PDF_NAME(Tx))) return TPdfFormFieldType::fftTextField;
  if (pdf_name_eq(ctx, ft, PDF_NAME(Sig))) return TPdfFormFieldType::fftSignature;
  return TPdfFormFieldType::fftUnknown;
}

TPdfRect ToPdfRect(fz_rect AR) {
  // PDF's y axis points up, so the larger y becomes the top: corners (100, 700) and (200, 720)
  // give left 100, top 720, right 200, bottom 700.
  return TPdfRect::New(std::min(AR.x0, AR.x1), std::max(AR.y0, AR.y1), std::max(AR.x0, AR.x1), std::min(AR.y0, AR.y1));
}

// The edges count as inside, so a point on the border shared by two rectangles is held by both.
bool Holds(const TPdfRect& AR, double AX, double AY) {
  return AX >= AR.Left && AX <= AR.Right && AY >= AR.Bottom && AY <= AR.Top;
}

// A file specification's name: a string, or /UF, else /F of a dictionary.
std::string FileSpecName(pdf_obj* ASpec) {
  // The text belongs to the PDF object; it is copied into a std::string only after MuTry, because
  // a longjmp out of the lambda would skip a destructor.
  const char* name = nullptr;
  MuTry([&](fz_context* ctx) {
    if (pdf_is_string(ctx, ASpec)) {
      name = pdf_to_text_string(ctx, ASpec);
    } else if (pdf_is_dict(ctx, ASpec)) {
      pdf_obj* v = pdf_dict_get(ctx, ASpec, PDF_NAME(UF));
      if (!pdf_is_string(ctx, v)) v = pdf_dict_get(ctx, ASpec, PDF_NAME(F));
      if (pdf_is_string(ctx, v)) name = pdf_to_text_string(ctx, v);
    }
  });
  return name ? std::string(name) : std::string();
}

}  // namespace

TPdfAnnotation::TPdfAnnotation(TPdfPage& APage, pdf_obj* AHandle) : FPage(APage), FHandle(AHandle) {
  const char* subtype = nullptr;
  fz_rect rect = fz_empty_rect;
  pdf_obj* action = nullptr;
  pdf_obj* dest = nullptr;
  TPdfAnnotationLinkType linkType = TPdfAnnotationLinkType::altUnsupported;
  TPdfFormFieldType fieldType = TPdfFormFieldType::fftUnknown;
  pdf_document* doc = APage.Document().MuPdfDocument();
  // MuCall rather than MuTry: an annotation that cannot be read makes the constructor throw, so no
  // half-filled object exists.
  MuCall([&](fz_context* ctx) {
    pdf_obj* st = pdf_dict_get(ctx, AHandle, PDF_NAME(Subtype));
    if (pdf_is_name(ctx, st)) subtype = pdf_to_name(ctx, st);
    rect = pdf_to_rect(ctx, pdf_dict_get(ctx, AHandle, PDF_NAME(Rect)));
    if (pdf_name_eq(ctx, st, PDF_NAME(Link))) {
      action = pdf_dict_get(ctx, AHandle, PDF_NAME(A));
      if (pdf_is_dict(ctx, action)) {
        linkType = ActionType(ctx, action);
      } else {
        // /Dest is consulted only when /A is not a dictionary, so at most one of action and dest
        // is set. GetLinkGotoDestination relies on this to choose its source.
        action = nullptr;
        dest = pdf_dict_get(ctx, AHandle, PDF_NAME(Dest));
        // A named destination the document does not define leads nowhere: not a link.
        pdf_obj* explicitDest = nullptr;
        // The returned page number is ignored here; an explicit destination is enough to make this
        // a go-to link. Whether it names a page is settled in GetLinkGotoDestination.
        if (dest) mu::ResolveDestPage(ctx, doc, dest, &explicitDest);
        if (explicitDest) linkType = TPdfAnnotationLinkType::altGoto;
        else dest = nullptr;
      }
    } else if (pdf_name_eq(ctx, st, PDF_NAME(Widget))) {
      fieldType = WidgetType(ctx, AHandle);
    }
  });
  if (subtype) FSubTypeName = subtype;
  FRect = ToPdfRect(rect);
  FAction = action;
  FLinkDest = dest;
  FLinkType = linkType;
  // IsWidget looks at FSubTypeName, so this must come after that member is set.
  if (IsWidget()) FFormField = std::make_unique<TPdfFormField>(*this, fieldType);
}

TPdfAnnotation::~TPdfAnnotation() = default;

std::string TPdfAnnotation::LinkUri() const {
  if (FLinkType != TPdfAnnotationLinkType::altURI || !FAction) return {};
  const char* data = nullptr;
  size_t len = 0;
  pdf_obj* action = FAction;
  MuTry([&](fz_context* ctx) {
    pdf_obj* uri = pdf_dict_get(ctx, action, PDF_NAME(URI));
    // Raw bytes with their length, without text decoding; a zero byte inside the URI does not cut
    // it short.
    if (pdf_is_string(ctx, uri)) data = pdf_to_string(ctx, uri, &len);
  });
  return data ? std::string(data, len) : std::string();
}

std::string TPdfAnnotation::LinkFileName() const {
  if (!FAction || (FLinkType != TPdfAnnotationLinkType::altRemoteGoto && FLinkType != TPdfAnnotationLinkType::altLaunch))
    return {};
  pdf_obj* spec = nullptr;
  pdf_obj* action = FAction;
  MuTry([&](fz_context* ctx) { spec = pdf_dict_get(ctx, action, PDF_NAME(F)); });
  return spec ? FileSpecName(spec) : std::string();
}

bool TPdfAnnotation::GetLinkGotoDestination(std::unique_ptr<TPdfLinkGotoDestination>& ADestination,
                                            TPdfDocument* ARemoteDocument) const {
  if (!FAction && !FLinkDest) return false;
  if (FLinkType != TPdfAnnotationLinkType::altGoto && FLinkType != TPdfAnnotationLinkType::altRemoteGoto &&
      FLinkType != TPdfAnnotationLinkType::altEmbeddedGoto)
    return false;
  TPdfDocument* doc = &FPage.Document();
  if (FLinkType == TPdfAnnotationLinkType::altRemoteGoto) {
    if (!ARemoteDocument) throw EPdfException("A remote goto annotation link requires a remote document");
    ARemoteDocument->CheckActive();
    // A remote link's destination refers to the pages of the other file, so it has to be resolved
    // against that document and not the one holding the link.
    doc = ARemoteDocument;
  }
  doc->CheckActive();
  pdf_document* mdoc = doc->MuPdfDocument();
  pdf_obj* dest = FLinkDest;
  pdf_obj* action = FAction;
  int pageIndex = -1;
  int kind = 0, nparams = 0;
  float params[4] = {0, 0, 0, 0};
  int hasX = 0, hasY = 0, hasZoom = 0;
  float x = 0, y = 0, zoom = 0;
  MuTry([&](fz_context* ctx) {
    // A link without /Dest carries its destination in the action's /D.
    if (!dest) dest = pdf_dict_get(ctx, action, PDF_NAME(D));
    pdf_obj* arr = nullptr;
    pageIndex = mu::ResolveDestPage(ctx, mdoc, dest, &arr);
    if (!arr) return;
    static const char* kinds[] = {"", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    // Element 0 is the page and element 1 the view name. A missing or unknown name matches nothing
    // in the loop and leaves kind at 0, lgdvUnknown; the empty entry 0 only keeps the indexes
    // equal to the enum values.
    const char* name = pdf_to_name(ctx, pdf_array_get(ctx, arr, 1));
    for (int k = 1; k <= 8; ++k)
      if (strcmp(name, kinds[k]) == 0) kind = k;
    int n = pdf_array_len(ctx, arr) - 2;
    // Up to four numbers after the view name are kept, with null read as 0. For [page /XYZ 100
    // null 2] n is 3 and params become 100, 0, 2. An array holding just the page gives n = -1 and
    // no parameters.
    for (int i = 0; i < n && i < 4; ++i) params[nparams++] = pdf_to_real(ctx, pdf_array_get(ctx, arr, 2 + i));
    if (kind == 1) {
      pdf_obj* ox = pdf_array_get(ctx, arr, 2);
      pdf_obj* oy = pdf_array_get(ctx, arr, 3);
      pdf_obj* oz = pdf_array_get(ctx, arr, 4);
      // In /XYZ a null means "leave unchanged", which the value 0 cannot express. In the example
      // above hasX and hasZoom are set and hasY is not.
      hasX = pdf_is_number(ctx, ox);
      hasY = pdf_is_number(ctx, oy);
      hasZoom = pdf_is_number(ctx, oz);
      x = pdf_to_real(ctx, ox);
      y = pdf_to_real(ctx, oy);
      zoom = pdf_to_real(ctx, oz);
    }
  });
  // ADestination is left untouched when no page was found.
  if (pageIndex < 0) return false;
  ADestination = std::make_unique<TPdfLinkGotoDestination>(
      pageIndex, hasX != 0, hasY != 0, hasZoom != 0, x, y, zoom, static_cast<TPdfLinkGotoDestinationViewKind>(kind),
      std::vector<float>(params, params + nparams));
  return true;
}

// --- list ------------------------------------------------------------------------------

int TPdfAnnotationList::Count() {
  FPage.Document().CheckActive();
  pdf_page* page = FPage.MuPdfPage();
  int n = 0;
  // Counts every array entry, also those that are not dictionaries. Items throws for such entries,
  // which is why the loops over Count catch EPdfArgumentOutOfRange. A page without /Annots gives
  // 0.
  MuTry([&](fz_context* ctx) { n = pdf_array_len(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Annots))); });
  return n;
}

TPdfAnnotation& TPdfAnnotationList::Items(int AIndex) {
  FPage.Document().CheckActive();
  if (AIndex >= 0 && AIndex < static_cast<int>(FItems.size()) && FItems[AIndex]) return *FItems[AIndex];
  pdf_page* page = FPage.MuPdfPage();
  pdf_obj* annot = nullptr;
  MuTry([&](fz_context* ctx) {
    annot = pdf_array_get(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Annots)), AIndex);
    if (!pdf_is_dict(ctx, annot)) annot = nullptr;
  });
  if (AIndex < 0 || !annot) throw EPdfArgumentOutOfRange("Index", AIndex);
  // FItems may have gaps: a first call with index 4 makes five slots and leaves 0 to 3 empty.
  // Growing the vector moves only the pointers, so references handed out earlier stay valid until
  // CloseAnnotations.
  if (static_cast<int>(FItems.size()) <= AIndex) FItems.resize(AIndex + 1);
  // If the constructor throws, the slot stays empty and the next call tries again.
  FItems[AIndex] = std::make_unique<TPdfAnnotation>(FPage, annot);
  return *FItems[AIndex];
}

bool TPdfAnnotationList::AnnotationsLoaded() const {
  // The size of FItems proves nothing, since it can hold empty slots only.
  for (const auto& a : FItems)
    if (a) return true;
  return false;
}

void TPdfAnnotationList::CloseAnnotations() { FItems.clear(); }

TPdfAnnotation* TPdfAnnotationList::FindLinkAt(double AX, double AY) {
  int n = Count();
  // Later entries are drawn over earlier ones, so the search runs from the end and the first hit
  // is the topmost.
  for (int i = n - 1; i >= 0; --i) {
    TPdfAnnotation* a = nullptr;
    try {
      a = &Items(i);
    } catch (const EPdfArgumentOutOfRange&) {
      continue;
    }
    if (a->IsLink() && Holds(a->Rect(), AX, AY)) return a;
  }
  return nullptr;
}

std::vector<TPdfFormField*> TPdfAnnotationList::FormFields() {
  // The pointers are borrowed from the annotations in FItems and dangle after CloseAnnotations.
  std::vector<TPdfFormField*> fields;
  int n = Count();
  for (int i = 0; i < n; ++i) {
    try {
      if (auto* f = Items(i).FormField()) fields.push_back(f);
    } catch (const EPdfArgumentOutOfRange&) {
    }
  }
  return fields;
}

// --- link info ---------------------------------------------------------------------------

TPdfAnnotationLinkType TPdfLinkInfo::LinkType() const {
  // An annotation link takes precedence over the web URL in each of these queries.
  if (FLinkAnnotation) return FLinkAnnotation->LinkType();
  return FWebLinkUrl.empty() ? TPdfAnnotationLinkType::altUnsupported : TPdfAnnotationLinkType::altURI;
}

std::string TPdfLinkInfo::LinkUri() const { return FLinkAnnotation ? FLinkAnnotation->LinkUri() : FWebLinkUrl; }

std::string TPdfLinkInfo::LinkFileName() const {
  return FLinkAnnotation ? FLinkAnnotation->LinkFileName() : std::string();
}

bool TPdfLinkInfo::GetLinkGotoDestination(std::unique_ptr<TPdfLinkGotoDestination>& ADestination,
                                          TPdfDocument* ARemoteDocument) const {
  return FLinkAnnotation ? FLinkAnnotation->GetLinkGotoDestination(ADestination, ARemoteDocument) : false;
}

// --- page members that use annotations ------------------------------------------------------

bool TPdfPage::IsUriLinkAtPoint(double AX, double AY) {
  TPdfAnnotation* a = FAnnotations->FindLinkAt(AX, AY);
  return a && a->LinkType() == TPdfAnnotationLinkType::altURI;
}

TPdfAnnotation* TPdfPage::GetLinkAtPoint(double AX, double AY) {
  TPdfAnnotation* a = FAnnotations->FindLinkAt(AX, AY);
  // The topmost link decides: if its type is unsupported, links below it are not looked at.
  if (!a || a->LinkType() == TPdfAnnotationLinkType::altUnsupported) return nullptr;
  return a;
}

TPdfFormFieldType TPdfPage::HasFormFieldAtPoint(double AX, double AY) {
  if (!FDocument.HasForm()) return TPdfFormFieldType::fftUnknown;
  try {
    int n = FAnnotations->Count();
    for (int i = n - 1; i >= 0; --i) {
      // An entry that is no dictionary is skipped and the search goes on, while an annotation that
      // fails to read ends it with fftUnknown through the outer handler.
      try {
        TPdfAnnotation& a = FAnnotations->Items(i);
        if (a.IsWidget() && Holds(a.Rect(), AX, AY) && a.FormField()) return a.FormField()->FieldType();
      } catch (const EPdfArgumentOutOfRange&) {
      }
    }
  } catch (const EPdfException&) {
  }
  return TPdfFormFieldType::fftUnknown;
}

}  // namespace pdft
