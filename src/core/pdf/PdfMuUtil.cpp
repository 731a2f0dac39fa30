#include "core/pdf/PdfMuUtil.h"

#include <cstring>

namespace pdft::mu {

namespace {
// A named destination (string or name) in the /Names/Dests tree; nullptr when absent.
pdf_obj* LookupDestsTree(fz_context* ctx, pdf_document* ADoc, pdf_obj* AName) {
  pdf_obj* key = pdf_is_name(ctx, AName) ? pdf_new_string(ctx, pdf_to_name(ctx, AName), strlen(pdf_to_name(ctx, AName)))
                                         : pdf_keep_obj(ctx, AName);
  pdf_obj* found = nullptr;
  fz_var(found);
  fz_try(ctx) { found = pdf_lookup_name(ctx, ADoc, PDF_NAME(Dests), key); }
  fz_always(ctx) { pdf_drop_obj(ctx, key); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return found;
}
}  // namespace

int ResolveDestPage(fz_context* ctx, pdf_document* ADoc, pdf_obj* ADest, pdf_obj** AOutArray) {
  if (AOutArray) *AOutArray = nullptr;
  pdf_obj* dest = ADest;
  for (int depth = 0; dest && depth < 8; ++depth) {
    if (pdf_is_array(ctx, dest)) {
      if (AOutArray) *AOutArray = dest;
      pdf_obj* target = pdf_array_get(ctx, dest, 0);
      if (pdf_is_int(ctx, target)) return pdf_to_int(ctx, target);
      if (pdf_is_dict(ctx, target)) return pdf_lookup_page_number(ctx, ADoc, target);
      return -1;
    }
    if (pdf_is_dict(ctx, dest)) {
      dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
      continue;
    }
    if (pdf_is_string(ctx, dest) || pdf_is_name(ctx, dest)) {
      pdf_obj* found = pdf_lookup_dest(ctx, ADoc, dest);
      // MuPDF reads only the /Dests dictionary when the catalog has one; a file may keep
      // its named destinations in the /Names tree beside it.
      dest = found ? found : LookupDestsTree(ctx, ADoc, dest);
      continue;
    }
    return -1;
  }
  return -1;
}

pdf_obj* DirectOrActionDest(fz_context* ctx, pdf_obj* AItem) {
  pdf_obj* dest = pdf_dict_get(ctx, AItem, PDF_NAME(Dest));
  if (dest) return dest;
  pdf_obj* action = pdf_dict_get(ctx, AItem, PDF_NAME(A));
  if (action && pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
    return pdf_dict_get(ctx, action, PDF_NAME(D));
  return nullptr;
}

}  // namespace pdft::mu
