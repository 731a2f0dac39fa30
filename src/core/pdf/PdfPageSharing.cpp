#include "core/pdf/PdfPageSharing.h"

#include <cstdio>
#include <random>
#include <string>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"

namespace pdft {

namespace {

constexpr const char* ImageTagKey = SharedImageTagKey;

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

// Whether a tag is one of this process.
bool OurTag(const char* ATag) {
  const std::string& prefix = TagPrefix();
  return ATag && std::strlen(ATag) > prefix.size() && std::strncmp(ATag, prefix.c_str(), prefix.size()) == 0;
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

// Inside fz_try, MuPDF calls only. Tags the fonts of the copy's resources ACopyRes with the
// numbers of their originals in ASrcRes (the same keys), through forms as TagResources does.
void TagFonts(fz_context* ctx, pdf_obj* ASrcRes, pdf_obj* ACopyRes, const char* APrefix, int ADepth, int& ABudget) {
  pdf_obj* srcFonts = pdf_dict_get(ctx, ASrcRes, PDF_NAME(Font));
  pdf_obj* copyFonts = pdf_dict_get(ctx, ACopyRes, PDF_NAME(Font));
  if (pdf_is_dict(ctx, srcFonts) && pdf_is_dict(ctx, copyFonts)) {
    const int n = pdf_dict_len(ctx, srcFonts);
    for (int i = 0; i < n && ABudget > 0; ++i, --ABudget) {
      pdf_obj* s = pdf_dict_get_val(ctx, srcFonts, i);
      pdf_obj* c = pdf_dict_get(ctx, copyFonts, pdf_dict_get_key(ctx, srcFonts, i));
      if (!pdf_is_indirect(ctx, s) || !pdf_is_indirect(ctx, c) || !pdf_is_dict(ctx, s) || !pdf_is_dict(ctx, c))
        continue;
      char tag[64];
      std::snprintf(tag, sizeof tag, "%s%d", APrefix, pdf_to_num(ctx, s));
      pdf_dict_puts_drop(ctx, c, SourceFontTagKey, pdf_new_text_string(ctx, tag));
    }
  }
  pdf_obj* src = pdf_dict_get(ctx, ASrcRes, PDF_NAME(XObject));
  pdf_obj* copy = pdf_dict_get(ctx, ACopyRes, PDF_NAME(XObject));
  if (!pdf_is_dict(ctx, src) || !pdf_is_dict(ctx, copy) || ADepth >= 6) return;
  const int n = pdf_dict_len(ctx, src);
  for (int i = 0; i < n && ABudget > 0; ++i, --ABudget) {
    pdf_obj* s = pdf_dict_get_val(ctx, src, i);
    pdf_obj* c = pdf_dict_get(ctx, copy, pdf_dict_get_key(ctx, src, i));
    if (!pdf_is_indirect(ctx, s) || !pdf_is_stream(ctx, s) || !pdf_is_stream(ctx, c)) continue;
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, s, PDF_NAME(Subtype)), PDF_NAME(Form)))
      TagFonts(ctx, pdf_dict_get(ctx, s, PDF_NAME(Resources)), pdf_dict_get(ctx, c, PDF_NAME(Resources)), APrefix,
               ADepth + 1, ABudget);
  }
}

}  // namespace

bool IsSharedImageTag(const char* ATag) { return OurTag(ATag); }
bool IsSourceFontTag(const char* ATag) { return OurTag(ATag); }

namespace {

// Runs AWalk over the resources of page ASourceIndex of ASource and of its copy, page
// ACopyIndex of ACopy, with the prefix of the tags of that opening of ASource.
void TagCopiedResources(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex,
                        void (*AWalk)(fz_context*, pdf_obj*, pdf_obj*, const char*, int, int&)) {
  ACopy.CheckActive();
  ASource.CheckActive();
  pdf_document* copy = ACopy.MuPdfDocument();
  pdf_document* src = ASource.MuPdfDocument();
  // The opening of the source is part of the tag: numbers of another document, or of
  // this one read again, never meet.
  const std::string tagged = TagPrefix() + std::to_string(ASource.Generation()) + "-";
  const char* prefix = tagged.c_str();
  mu::MuCall([&](fz_context* ctx) {
    mu::CheckPageLookup(ctx, src, ASourceIndex);
    pdf_obj* s = pdf_lookup_page_obj(ctx, src, ASourceIndex);
    pdf_obj* c = pdf_lookup_page_obj(ctx, copy, ACopyIndex);
    int budget = 4096;
    AWalk(ctx, pdf_dict_get_inheritable(ctx, s, PDF_NAME(Resources)),
          pdf_dict_get_inheritable(ctx, c, PDF_NAME(Resources)), prefix, 0, budget);
  });
}

}  // namespace

void TagSourceFonts(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex) {
  TagCopiedResources(ACopy, ACopyIndex, ASource, ASourceIndex, TagFonts);
}

void TagSourceImages(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex) {
  TagCopiedResources(ACopy, ACopyIndex, ASource, ASourceIndex, TagResources);
}

namespace {

// What one target has of the tagged images: tag -> its object. Valid for one opening of
// the target until its next save.
struct TTargetImages {
  uint64_t Generation = 0;
  bool Saved = false;
  std::map<std::string, int> Objects;
};

std::mutex GTargetsLock;
std::map<const TPdfDocument*, std::shared_ptr<TTargetImages>> GTargets;

std::shared_ptr<TTargetImages> ImagesOf(TPdfDocument& ATarget) {
  std::lock_guard<std::mutex> guard(GTargetsLock);
  std::shared_ptr<TTargetImages>& state = GTargets[&ATarget];
  if (state && state->Generation == ATarget.Generation() && !state->Saved) return state;
  // A new opening (or a document at the address of one gone) or a save since: anew.
  state = std::make_shared<TTargetImages>();
  state->Generation = ATarget.Generation();
  std::weak_ptr<TTargetImages> weak = state;
  ATarget.AddBeforeSaveHandler([weak](TPdfDocument&) {
    if (auto images = weak.lock()) {
      std::lock_guard<std::mutex> guard(GTargetsLock);
      images->Saved = true;
    }
  });
  return state;
}

}  // namespace

bool AppendSharedPage(TPdfDocument& ATarget, const std::vector<uint8_t>& APage) {
  if (APage.empty()) return false;
  TPdfDocument page;
  page.LoadFromBytes(APage);
  const int last = page.PageCount() - 1;
  if (last < 0) return false;
  ATarget.CheckActive();
  const std::shared_ptr<TTargetImages> images = ImagesOf(ATarget);
  pdf_document* composed = page.MuPdfDocument();
  pdf_document* dst = ATarget.MuPdfDocument();

  // The page's tagged images; those the target has already are taken out before the page
  // is copied and drawn from the target's copy.
  pdf_obj* xobjects = nullptr;
  int count = 0;
  mu::MuCall([&](fz_context* ctx) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, composed, last);
    xobjects = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)), PDF_NAME(XObject));
    count = pdf_dict_len(ctx, xobjects);
  });
  struct TTagged {
    std::string Key;
    std::string Tag;
    int Target = 0;  // the target's object, when it has one
  };
  std::vector<TTagged> tagged;
  for (int k = 0; k < count; ++k) {
    const char* key = nullptr;
    const char* tag = nullptr;
    mu::MuTry([&](fz_context* ctx) {
      pdf_obj* v = pdf_dict_get_val(ctx, xobjects, k);
      pdf_obj* t = pdf_dict_gets(ctx, v, ImageTagKey);
      if (!pdf_is_indirect(ctx, v) || !pdf_is_string(ctx, t)) return;
      tag = pdf_to_text_string(ctx, t);
      key = pdf_to_name(ctx, pdf_dict_get_key(ctx, xobjects, k));
    });
    if (!OurTag(tag) || !key || !*key) continue;
    TTagged t{key, tag, 0};
    if (auto it = images->Objects.find(t.Tag); it != images->Objects.end()) t.Target = it->second;
    tagged.push_back(std::move(t));
  }
  const int objects = [&] {
    int n = 0;
    mu::MuTry([&](fz_context* ctx) { n = pdf_xref_len(ctx, dst); });
    return n;
  }();
  for (TTagged& t : tagged) {
    if (t.Target <= 0 || t.Target >= objects) {
      t.Target = 0;
      continue;
    }
    mu::MuCall([&](fz_context* ctx) { pdf_dict_dels(ctx, xobjects, t.Key.c_str()); });
  }
  if (!ATarget.ImportPagesByIndex(page, {last})) return false;
  const int at = ATarget.PageCount() - 1;
  pdf_obj* xo = nullptr;
  mu::MuCall([&](fz_context* ctx) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, dst, at);
    pdf_obj* res = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    if (!pdf_is_dict(ctx, res)) res = pdf_dict_put_dict(ctx, obj, PDF_NAME(Resources), 2);
    xo = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    if (!pdf_is_dict(ctx, xo)) xo = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);
    // The copies the page brought: their tags stay out of the target.
    const int n = pdf_dict_len(ctx, xo);
    for (int k = 0; k < n; ++k) {
      pdf_obj* v = pdf_dict_get_val(ctx, xo, k);
      if (pdf_is_dict(ctx, v) && pdf_dict_gets(ctx, v, ImageTagKey)) pdf_dict_dels(ctx, v, ImageTagKey);
    }
  });
  for (const TTagged& t : tagged) {
    const char* key = t.Key.c_str();
    if (t.Target > 0) {
      const int num = t.Target;
      mu::MuCall([&](fz_context* ctx) {
        pdf_obj* ref = pdf_new_indirect(ctx, dst, num, 0);
        fz_try(ctx) { pdf_dict_puts(ctx, xo, key, ref); }
        fz_always(ctx) { pdf_drop_obj(ctx, ref); }
        fz_catch(ctx) { fz_rethrow(ctx); }
      });
    } else {
      int num = 0;
      mu::MuTry([&](fz_context* ctx) {
        pdf_obj* v = pdf_dict_gets(ctx, xo, key);
        if (pdf_is_indirect(ctx, v)) num = pdf_to_num(ctx, v);
      });
      if (num > 0) images->Objects.emplace(t.Tag, num);
    }
  }
  return true;
}

}  // namespace pdft
