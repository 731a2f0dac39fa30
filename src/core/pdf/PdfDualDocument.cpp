#include "core/pdf/PdfDualDocument.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfAuthoring.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageForm.h"
#include "core/pdf/PdfStreamWriter.h"

namespace pdft {

namespace {

// Inside fz_try. Page APage of the document behind AMap's source as a form XObject of
// ADst: its content streams joined, its resources copied (shared objects once per map),
// its crop box as the bounding box, turned by the page's /Rotate and moved so the page
// shows from (0, 0) as a viewer shows it. AShown receives that transformation, AShownWidth
// and AShownHeight the size shown.
pdf_obj* PageAsForm(fz_context* ctx, pdf_document* ADst, pdf_graft_map* AMap, pdf_document* ASrc, int APage,
                    fz_matrix& AShown, float& AShownWidth, float& AShownHeight) {
  pdf_obj* page = pdf_lookup_page_obj(ctx, ASrc, APage);
  const TPageFormGeometry geometry = PageFormGeometry(ctx, page);
  AShown = geometry.Shown;
  AShownWidth = geometry.Width;
  AShownHeight = geometry.Height;
  fz_buffer* content = JoinedPageContent(ctx, page);
  pdf_obj* dict = nullptr;
  pdf_obj* form = nullptr;
  fz_var(dict);
  fz_var(form);
  fz_try(ctx) {
    dict = NewPageFormDict(ctx, ADst, geometry);
    pdf_obj* res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    if (res) pdf_dict_put_drop(ctx, dict, PDF_NAME(Resources), pdf_graft_mapped_object(ctx, AMap, res));
    form = pdf_add_stream(ctx, ADst, content, dict, 0);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, dict);
    fz_drop_buffer(ctx, content);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return form;
}

// Inside fz_try. A page of AWidth x AHeight drawing the forms side by side.
void AddSideBySidePage(fz_context* ctx, pdf_document* ADst, pdf_obj* ALeft, pdf_obj* ARight, float ALeftWidth,
                       float AWidth, float AHeight) {
  pdf_obj* res = pdf_new_dict(ctx, ADst, 1);
  fz_buffer* content = nullptr;
  pdf_obj* page = nullptr;
  fz_var(page);
  fz_var(content);
  fz_try(ctx) {
    pdf_obj* xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 2);
    pdf_dict_puts(ctx, xobjects, "PdftSrc", ALeft);
    pdf_dict_puts(ctx, xobjects, "PdftTr", ARight);
    content = SideBySideContent(ctx, ALeftWidth);
    page = pdf_add_page(ctx, ADst, fz_make_rect(0, 0, AWidth, AHeight), 0, res, content);
    pdf_insert_page(ctx, ADst, -1, page);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, page);
    pdf_drop_obj(ctx, res);
    fz_drop_buffer(ctx, content);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// The placements of translated page AT (and of its source page before it, alternating),
// from output page AAt on.
void PlacePageOrPair(const TPagePlacement& AT, TDualLayout ALayout, int& AAt, std::vector<TPagePlacement>& AOut) {
  if (ALayout == TDualLayout::dlAlternate && AT.SourcePage >= 0)
    AOut.push_back(TPagePlacement{AT.SourcePage, AAt++, 0, 0, false});
  AOut.push_back(TPagePlacement{AT.SourcePage, AAt++, AT.OffsetX, AT.OffsetY, true});
}

// The placements of a side-by-side page AAt: the left half shows the source page as a viewer
// shows it (ALeft), the right half the translation AT (whose user space is the source's moved
// by the crop box shift) beside it (ARight).
void PlaceSideBySide(const TPagePlacement& AT, int AAt, const fz_matrix& ALeft, const fz_matrix& ARight,
                     std::vector<TPagePlacement>& AOut) {
  auto placed = [&](const fz_matrix& M, bool ADestination) {
    TPagePlacement p{AT.SourcePage, AAt, M.e, M.f, ADestination};
    p.A = M.a;
    p.B = M.b;
    p.C = M.c;
    p.D = M.d;
    return p;
  };
  AOut.push_back(placed(ALeft, false));
  AOut.push_back(
      placed(fz_concat(fz_translate(static_cast<float>(AT.OffsetX), static_cast<float>(AT.OffsetY)), ARight), true));
}

}  // namespace

std::optional<TDualLayout> ParseDualLayout(const std::string& AName) {
  if (AName.empty() || AName == "none") return TDualLayout::dlTranslationOnly;
  if (AName == "alternate") return TDualLayout::dlAlternate;
  if (AName == "side-by-side") return TDualLayout::dlSideBySide;
  return std::nullopt;
}

std::vector<TPagePlacement> ComposeDualDocument(TPdfDocument& ASource, TPdfDocument& ATranslated,
                                                const std::vector<int>& ASourcePages, TDualLayout ALayout,
                                                TPdfDocument& AOut) {
  ASource.CheckActive();
  ATranslated.CheckActive();
  // Pending authoring is written by the before-save handlers, so what is read here is
  // complete; pages composed apart share one font per face from here on.
  ATranslated.PrepareForSave();
  ShareFontFaces(ATranslated);
  TPdfDocument& translated = ATranslated;
  // Every translated page is kept; one without a known source page (-1) stands alone.
  const int pages = translated.PageCount();
  std::vector<int> sourcePages(static_cast<size_t>(std::max(pages, 0)), -1);
  for (int i = 0; i < pages && i < static_cast<int>(ASourcePages.size()); ++i)
    if (ASourcePages[i] >= 0 && ASourcePages[i] < ASource.PageCount()) sourcePages[i] = ASourcePages[i];
  const std::vector<TPagePlacement> translatedOnly = TranslatedPagePlacements(ASource, sourcePages);
  pdf_document* src = ASource.MuPdfDocument();
  pdf_document* tr = translated.MuPdfDocument();
  std::vector<TPagePlacement> placements;
  pdf_document* composed = nullptr;
  // Side by side: source user space to the page's left half, translation user space to
  // its right half.
  std::vector<fz_matrix> leftShown(static_cast<size_t>(std::max(pages, 0)), fz_identity);
  std::vector<fz_matrix> rightShown(static_cast<size_t>(std::max(pages, 0)), fz_identity);
  mu::MuCall([&](fz_context* ctx) {
    pdf_document* dst = pdf_create_document(ctx);
    pdf_graft_map* srcMap = nullptr;
    pdf_graft_map* trMap = nullptr;
    fz_var(srcMap);
    fz_var(trMap);
    fz_try(ctx) {
      srcMap = pdf_new_graft_map(ctx, dst);
      trMap = pdf_new_graft_map(ctx, dst);
      for (int i = 0; i < pages; ++i) {
        const int s = sourcePages[static_cast<size_t>(i)];
        if (ALayout == TDualLayout::dlTranslationOnly || s < 0) {
          pdf_graft_mapped_page(ctx, trMap, -1, tr, i);
        } else if (ALayout == TDualLayout::dlAlternate) {
          mu::CheckPageLookup(ctx, src, s);
          pdf_graft_mapped_page(ctx, srcMap, -1, src, s);
          pdf_graft_mapped_page(ctx, trMap, -1, tr, i);
        } else {
          mu::CheckPageLookup(ctx, src, s);
          float lw = 0, lh = 0, rw = 0, rh = 0;
          fz_matrix& ls = leftShown[static_cast<size_t>(i)];
          fz_matrix& rs = rightShown[static_cast<size_t>(i)];
          pdf_obj* left = PageAsForm(ctx, dst, srcMap, src, s, ls, lw, lh);
          pdf_obj* right = nullptr;
          fz_var(right);
          fz_try(ctx) {
            right = PageAsForm(ctx, dst, trMap, tr, i, rs, rw, rh);
            rs = fz_concat(rs, fz_translate(lw, 0));
            AddSideBySidePage(ctx, dst, left, right, lw, lw + rw, std::max(lh, rh));
          }
          fz_always(ctx) {
            pdf_drop_obj(ctx, left);
            pdf_drop_obj(ctx, right);
          }
          fz_catch(ctx) { fz_rethrow(ctx); }
        }
      }
    }
    fz_always(ctx) {
      pdf_drop_graft_map(ctx, srcMap);
      pdf_drop_graft_map(ctx, trMap);
    }
    fz_catch(ctx) {
      pdf_drop_document(ctx, dst);
      fz_rethrow(ctx);
    }
    composed = dst;
  });
  // The pages were copied once (streams as they are, nothing encoded again); the result is
  // taken over as it is, not written and read back.
  AOut.AdoptMuPdfDocument(composed);
  AOut.SetMergeDuplicatesOnSave(false);
  int at = 0;
  for (int i = 0; i < pages; ++i) {
    const TPagePlacement& t = translatedOnly[static_cast<size_t>(i)];
    if (ALayout != TDualLayout::dlSideBySide || t.SourcePage < 0) {
      PlacePageOrPair(t, ALayout, at, placements);
    } else {
      PlaceSideBySide(t, at++, leftShown[static_cast<size_t>(i)], rightShown[static_cast<size_t>(i)], placements);
    }
  }
  return placements;
}

void SaveTranslatedDocument(TPdfDocument& ASource, TPdfDocument& ATranslated, const std::vector<int>& ASourcePages,
                            TDualLayout ALayout, const std::string& AFileName) {
  TPdfDocument out;
  const std::vector<TPagePlacement> placements = ComposeDualDocument(ASource, ATranslated, ASourcePages, ALayout, out);
  CarryDocumentStructure(ASource, out, placements);
  out.SaveToFile(AFileName, TPdfDocumentSaveOption::dsoRemoveSecurity);
}

void FinishStreamedTranslation(TPdfDocument& ASource, TPdfStreamWriter& AWriter, const std::vector<int>& ASourcePages,
                               TDualLayout ALayout) {
  // A document of empty pages of the same sizes stands for the pages written: the source's
  // structure is carried onto it, and what it got is written with the file's numbers.
  TPdfDocument skeleton;
  if (!skeleton.NewDocument()) throw EPdfException("Cannot create a document");
  for (const auto& [width, height] : AWriter.PageSizes())
    if (!skeleton.NewPage(width > 0 ? width : 612, height > 0 ? height : 792)) throw EPdfException("Cannot add a page");
  const int written = AWriter.PagesWritten();
  const size_t translated = static_cast<size_t>(ALayout == TDualLayout::dlAlternate ? written / 2 : written);
  std::vector<int> sourcePages(translated, -1);
  for (size_t i = 0; i < sourcePages.size() && i < ASourcePages.size(); ++i)
    if (ASourcePages[i] >= 0 && ASourcePages[i] < ASource.PageCount()) sourcePages[i] = ASourcePages[i];
  std::vector<TPagePlacement> placements;
  int at = 0;
  const std::vector<std::array<float, 12>> halves = AWriter.SideBySideMatrices();
  for (const TPagePlacement& t : TranslatedPagePlacements(ASource, sourcePages)) {
    if (ALayout != TDualLayout::dlSideBySide || t.SourcePage < 0 || static_cast<size_t>(at) >= halves.size()) {
      PlacePageOrPair(t, ALayout, at, placements);
      continue;
    }
    const std::array<float, 12>& m = halves[static_cast<size_t>(at)];
    PlaceSideBySide(t, at++, fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]),
                    fz_make_matrix(m[6], m[7], m[8], m[9], m[10], m[11]), placements);
  }
  CarryDocumentStructure(ASource, skeleton, placements);
  AWriter.Finish(&skeleton);
}

}  // namespace pdft
