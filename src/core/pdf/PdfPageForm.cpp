/*
 * Turns a PDF page into the pieces of a form XObject: its geometry, its joined content and its
 * dictionary, plus the content of a page that draws two such forms next to each other. The
 * geometry comes first, since the dictionary takes its box and matrix from it. Buffers and the
 * dictionary pass to the caller on success and are dropped here before an error is rethrown.
 */
#include "core/pdf/PdfPageForm.h"

namespace pdft {

namespace {

// The page's user space to the page as a viewer shows it: the crop box turned clockwise by
// the page's /Rotate and moved to start at (0, 0). AShownWidth and AShownHeight receive the
// size shown.
fz_matrix ShownPageMatrix(const fz_rect& ACrop, int ARotate, float& AShownWidth, float& AShownHeight) {
  const float w = ACrop.x1 - ACrop.x0, h = ACrop.y1 - ACrop.y0;
  AShownWidth = w;
  AShownHeight = h;
  switch (ARotate) {
    case 90:  // the left edge becomes the top
      AShownWidth = h;
      AShownHeight = w;
      // x' = y - y0 and y' = x1 - x: with a crop box of 0 0 612 792 the corner (0, 0) lands at (0,
      // 612), the top left of a page shown 792 by 612.
      return fz_make_matrix(0, -1, 1, 0, -ACrop.y0, ACrop.x1);
    case 180:
      return fz_make_matrix(-1, 0, 0, -1, ACrop.x1, ACrop.y1);
    case 270:  // the left edge becomes the bottom
      AShownWidth = h;
      AShownHeight = w;
      return fz_make_matrix(0, 1, -1, 0, ACrop.y1, -ACrop.x0);
    default:
      return fz_translate(-ACrop.x0, -ACrop.y0);
  }
}

}  // namespace

TPageFormGeometry PageFormGeometry(fz_context* ctx, pdf_obj* APage) {
  TPageFormGeometry g;
  fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, APage, PDF_NAME(MediaBox)));
  if (fz_is_empty_rect(media)) media = fz_make_rect(0, 0, 612, 792);
  fz_rect crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, APage, PDF_NAME(CropBox)));
  crop = fz_is_empty_rect(crop) ? media : fz_intersect_rect(crop, media);
  // A crop box lying wholly outside the media box leaves an empty intersection.
  if (fz_is_empty_rect(crop)) crop = media;
  int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, APage, PDF_NAME(Rotate))) % 360;
  // C++ keeps the sign in %, so -90 becomes 270 here.
  if (rotate < 0) rotate += 360;
  rotate = rotate / 90 * 90;  // only quarter turns are valid
  g.Crop = crop;
  g.Shown = ShownPageMatrix(crop, rotate, g.Width, g.Height);
  return g;
}

fz_buffer* JoinedPageContent(fz_context* ctx, pdf_obj* APage) {
  fz_buffer* content = fz_new_buffer(ctx, 1024);
  fz_try(ctx) {
    pdf_obj* contents = pdf_dict_get(ctx, APage, PDF_NAME(Contents));
    // A missing /Contents also counts as one entry; the stream test skips it and the result is a
    // bare q/Q pair.
    const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
    fz_append_string(ctx, content, "q\n");
    for (int i = 0; i < n; ++i) {
      pdf_obj* s = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
      if (!pdf_is_stream(ctx, s)) continue;
      fz_buffer* part = pdf_load_stream(ctx, s);
      fz_try(ctx) {
        fz_append_buffer(ctx, content, part);
        // Keeps tokens apart where streams meet: "10" followed by "20" would otherwise read as
        // 1020.
        fz_append_byte(ctx, content, '\n');
      }
      fz_always(ctx) { fz_drop_buffer(ctx, part); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
    fz_append_string(ctx, content, "Q\n");
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, content);
    fz_rethrow(ctx);
  }
  return content;
}

pdf_obj* NewPageFormDict(fz_context* ctx, pdf_document* ADoc, const TPageFormGeometry& AGeometry) {
  pdf_obj* dict = pdf_new_dict(ctx, ADoc, 6);
  fz_try(ctx) {
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
    // The box applies before /Matrix, so it stays the unrotated crop box.
    pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), AGeometry.Crop);
    pdf_dict_put_matrix(ctx, dict, PDF_NAME(Matrix), AGeometry.Shown);
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, dict);
    fz_rethrow(ctx);
  }
  return dict;
}

fz_buffer* SideBySideContent(fz_context* ctx, float ALeftWidth) {
  fz_buffer* content = fz_new_buffer(ctx, 128);
  // The page using this must name both forms in its /XObject resources.
  fz_try(ctx) { fz_append_printf(ctx, content, "q /PdftSrc Do Q\nq 1 0 0 1 %g 0 cm /PdftTr Do Q\n", ALeftWidth); }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, content);
    fz_rethrow(ctx);
  }
  return content;
}

}  // namespace pdft
