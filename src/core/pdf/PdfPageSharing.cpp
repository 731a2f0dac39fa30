#include "core/pdf/PdfPageSharing.h"

#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"

namespace pdft {

namespace {

constexpr const char* ImageTagKey = "PdftSourceImage";

// "<process>-": tags of another process (or read from a file) never match.
const std::string& TagPrefix() {
  static const std::string prefix = [] {
    std::random_device r;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08x%08x-", r(), r());
    return std::string(buf);
  }();
  return prefix;
}

// The source object a tag names; 0 for anything else.
int TaggedObject(const char* ATag) {
  if (!ATag) return 0;
  const std::string& prefix = TagPrefix();
  const std::string tag(ATag);
  if (tag.size() <= prefix.size() || tag.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string digits = tag.substr(prefix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

// Inside fz_try, MuPDF calls only. Tags the images of the copy's resources ACopyRes with
// the numbers of their originals in ASrcRes (the same keys), through forms down to a few
// levels; ABudget bounds the entries visited (a hostile file may nest forms widely).
void TagResources(fz_context* ctx, pdf_obj* ASrcRes, pdf_obj* ACopyRes, const char* APrefix, int ADepth, int& ABudget) {
  pdf_obj* src = pdf_dict_get(ctx, ASrcRes, PDF_NAME(XObject));
  pdf_obj* copy = pdf_dict_get(ctx, ACopyRes, PDF_NAME(XObject));
  if (!pdf_is_dict(ctx, src) || !pdf_is_dict(ctx, copy)) return;
  const int n = pdf_dict_len(ctx, src);
  for (int i = 0; i < n && ABudget > 0; ++i, --ABudget) {
    pdf_obj* s = pdf_dict_get_val(ctx, src, i);
    pdf_obj* c = pdf_dict_get(ctx, copy, pdf_dict_get_key(ctx, src, i));
    if (!pdf_is_indirect(ctx, s) || !pdf_is_stream(ctx, s) || !pdf_is_stream(ctx, c)) continue;
    pdf_obj* subtype = pdf_dict_get(ctx, s, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
      char tag[64];
      std::snprintf(tag, sizeof tag, "%s%d", APrefix, pdf_to_num(ctx, s));
      pdf_dict_puts_drop(ctx, c, ImageTagKey, pdf_new_text_string(ctx, tag));
    } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form)) && ADepth < 6) {
      TagResources(ctx, pdf_dict_get(ctx, s, PDF_NAME(Resources)), pdf_dict_get(ctx, c, PDF_NAME(Resources)), APrefix,
                   ADepth + 1, ABudget);
    }
  }
}

}  // namespace

void TagSourceImages(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex) {
  ACopy.CheckActive();
  ASource.CheckActive();
  pdf_document* copy = ACopy.MuPdfDocument();
  pdf_document* src = ASource.MuPdfDocument();
  const char* prefix = TagPrefix().c_str();
  mu::MuCall([&](fz_context* ctx) {
    mu::CheckPageLookup(ctx, src, ASourceIndex);
    pdf_obj* s = pdf_lookup_page_obj(ctx, src, ASourceIndex);
    pdf_obj* c = pdf_lookup_page_obj(ctx, copy, ACopyIndex);
    int budget = 4096;
    TagResources(ctx, pdf_dict_get_inheritable(ctx, s, PDF_NAME(Resources)),
                 pdf_dict_get_inheritable(ctx, c, PDF_NAME(Resources)), prefix, 0, budget);
  });
}

struct TSharedPageAppender::TState {
  TPdfDocument* Target = nullptr;
  TPdfDocument* Source = nullptr;
  // Source objects already in the target. It holds both documents, so a changed pointer
  // always means another document.
  pdf_graft_map* Map = nullptr;
  pdf_document* MapTarget = nullptr;
  pdf_document* MapSource = nullptr;

  void Drop() {
    if (Map) {
      try {
        pdf_drop_graft_map(mu::Ctx(), Map);
      } catch (const EPdfException&) {
      }
    }
    Map = nullptr;
    MapTarget = MapSource = nullptr;
  }
  ~TState() { Drop(); }
};

TSharedPageAppender::TSharedPageAppender(TPdfDocument& ATarget, TPdfDocument* ASource)
    : FState(std::make_shared<TState>()) {
  FState->Target = &ATarget;
  FState->Source = ASource;
  std::weak_ptr<TState> weak = FState;
  ATarget.AddBeforeSaveHandler([weak](TPdfDocument&) {
    if (auto state = weak.lock()) state->Drop();
  });
}

TSharedPageAppender::~TSharedPageAppender() = default;

bool TSharedPageAppender::Append(const std::vector<uint8_t>& APage) {
  if (APage.empty()) return false;
  TPdfDocument page;
  page.LoadFromBytes(APage);
  const int last = page.PageCount() - 1;
  if (last < 0) return false;
  TState& st = *FState;
  st.Target->CheckActive();
  pdf_document* composed = page.MuPdfDocument();
  pdf_document* dst = st.Target->MuPdfDocument();
  pdf_document* src = st.Source && st.Source->Active() ? st.Source->MuPdfDocument() : nullptr;
  if (st.Map && (st.MapTarget != dst || st.MapSource != src)) st.Drop();

  // The page's tagged images, each replaced by the source's own image in the target.
  pdf_obj* xobjects = nullptr;
  int count = 0;
  mu::MuCall([&](fz_context* ctx) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, composed, last);
    xobjects = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)), PDF_NAME(XObject));
    count = pdf_dict_len(ctx, xobjects);
  });
  struct TShared {
    std::string Key;
    int Source = 0;
    int Target = 0;
  };
  std::vector<TShared> shared;
  for (int k = 0; src && k < count; ++k) {
    const char* key = nullptr;
    const char* tag = nullptr;
    mu::MuTry([&](fz_context* ctx) {
      pdf_obj* t = pdf_dict_gets(ctx, pdf_dict_get_val(ctx, xobjects, k), ImageTagKey);
      if (!pdf_is_string(ctx, t)) return;
      tag = pdf_to_text_string(ctx, t);
      key = pdf_to_name(ctx, pdf_dict_get_key(ctx, xobjects, k));
    });
    const int num = TaggedObject(tag);
    if (num > 0 && key && *key) shared.push_back({key, num, 0});
  }
  for (TShared& s : shared) {
    const int num = s.Source;
    int copied = 0;
    const bool fresh = st.Map == nullptr;
    const bool ok = mu::MuTry([&](fz_context* ctx) {
      if (num >= pdf_xref_len(ctx, src)) return;
      pdf_obj* ref = pdf_new_indirect(ctx, src, num, 0);
      pdf_obj* copy = nullptr;
      fz_var(copy);
      fz_try(ctx) {
        if (pdf_is_stream(ctx, ref) && pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image))) {
          if (!st.Map) st.Map = pdf_new_graft_map(ctx, dst);
          copy = pdf_graft_mapped_object(ctx, st.Map, ref);
          copied = pdf_to_num(ctx, copy);
        }
      }
      fz_always(ctx) {
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, ref);
      }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
    if (fresh && st.Map) {
      st.MapTarget = dst;
      st.MapSource = src;
    }
    if (ok) s.Target = copied;
  }
  // Copied with the page are only the images not shared; the shared ones go in after.
  for (const TShared& s : shared)
    if (s.Target > 0) mu::MuCall([&](fz_context* ctx) { pdf_dict_dels(ctx, xobjects, s.Key.c_str()); });
  if (!st.Target->ImportPagesByIndex(page, {last})) return false;
  const int at = st.Target->PageCount() - 1;
  mu::MuCall([&](fz_context* ctx) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, dst, at);
    pdf_obj* res = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    if (!pdf_is_dict(ctx, res)) res = pdf_dict_put_dict(ctx, obj, PDF_NAME(Resources), 2);
    pdf_obj* xo = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    // Tags copied with the page (no source to share them from) stay out of the target.
    const int n = pdf_dict_len(ctx, xo);
    for (int k = 0; k < n; ++k) {
      pdf_obj* v = pdf_dict_get_val(ctx, xo, k);
      if (pdf_is_dict(ctx, v) && pdf_dict_gets(ctx, v, ImageTagKey)) pdf_dict_dels(ctx, v, ImageTagKey);
    }
  });
  for (const TShared& s : shared) {
    if (s.Target <= 0) continue;
    const int num = s.Target;
    const char* key = s.Key.c_str();
    mu::MuCall([&](fz_context* ctx) {
      pdf_obj* obj = pdf_lookup_page_obj(ctx, dst, at);
      pdf_obj* res = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
      pdf_obj* xo = pdf_dict_get(ctx, res, PDF_NAME(XObject));
      if (!pdf_is_dict(ctx, xo)) xo = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);
      pdf_obj* ref = pdf_new_indirect(ctx, dst, num, 0);
      fz_try(ctx) { pdf_dict_puts(ctx, xo, key, ref); }
      fz_always(ctx) { pdf_drop_obj(ctx, ref); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
  }
  return true;
}

}  // namespace pdft
