// Lifecycle, geometry, rendering and coordinate conversion of a page. The text layer,
// search and links are in PdfPageText.cpp and PdfPageLinks.cpp.
#include "core/pdf/PdfPage.h"

#include <algorithm>
#include <cmath>

#include "core/common/Bitmap.h"
#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfPageSearch.h"
#include "core/pdf/PdfTextLayer.h"

namespace pdft {

using mu::MuCall;
using mu::MuTry;


// Takes over APage. When AfterOpen throws, the destructor does not run for the half-built object,
// so Close must release the page here before the exception goes on.
TPdfPage::TPdfPage(TPdfDocument& ADocument, int AIndex, pdf_page* APage)
    : FDocument(ADocument), FIndex(AIndex), FPage(APage),
      FAnnotations(std::make_unique<TPdfAnnotationList>(*this)) {
  try {
    AfterOpen();
  } catch (...) {
    Close();
    throw;
  }
}

TPdfPage::~TPdfPage() { Close(); }

// Derives size, rotation, transparency and the page matrix from the loaded FPage. It has to run
// whenever FPage is newly set or its dictionary has changed, because the coordinate and drawing
// methods use these stored values and do not read the page again.
void TPdfPage::AfterOpen() {
  fz_rect box;
  fz_matrix ctm;
  int rotate = 0, transparency = 0;
  pdf_page* page = FPage;
  MuCall([&](fz_context* ctx) {
    pdf_page_transform(ctx, page, &box, &ctm);
    rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate)));
    transparency = page->transparency;
  }, PdfErrorMessage(static_cast<int>(TPdfError::pePage)));
  // The matrix already includes the page's own rotation, so the size is that of the turned page: a
  // 612 x 792 box with /Rotate 90 gives FWidth 792 and FHeight 612.
  fz_rect bounds = fz_transform_rect(box, ctm);
  FWidth = bounds.x1 - bounds.x0;
  FHeight = bounds.y1 - bounds.y0;
  // The page space used by every device starts at the top-left of the visible box.
  ctm = fz_concat(ctm, fz_translate(-bounds.x0, -bounds.y0));
  mu::FromMatrix(ctm, FPageCtm);
  FTransparency = transparency != 0;
  // Brings negative and large angles into 0 ... 359 before the division: -90 becomes 270 and then
  // quarter turn 3, 450 becomes 90 and then 1. An angle such as 45 is no quarter turn and counts
  // as unrotated.
  rotate = ((rotate % 360) + 360) % 360;
  FRotation = rotate % 90 == 0 ? static_cast<TPdfPageRotation>(rotate / 90) : TPdfPageRotation::prNormal;
  // Fonts another document of this process loaded already are not parsed again.
  mu::ReuseLoadedFonts(mu::Ctx(), page->doc, page->obj);
}

// Forgets everything derived from the page's content (annotations, links, search, text, display
// lists) but leaves FPage loaded. Close and ApplyChanges both start with it, so nothing computed
// from the old state outlives the page or a change to it.
void TPdfPage::DropCaches() {
  FAnnotations->CloseAnnotations();
  FWebLinks.clear();
  FWebLinksLoaded = false;
  FSearch.reset();
  FTextLayer.reset();
  FTextTried = false;
  FKeptObjects.reset();
  FLastTextRects.clear();
  fz_context* ctx = nullptr;
  try {
    ctx = mu::Ctx();
  } catch (...) {
    return;
  }
  // The null entry is what makes List record again at the next drawing.
  for (auto*& list : FLists) {
    if (list) fz_drop_display_list(ctx, list);
    list = nullptr;
  }
}

// Can be called repeatedly, and a later Open loads the page again. The caches go before the page
// they were made from. Errors while dropping the page are swallowed because the destructor also
// comes through here.
void TPdfPage::Close() {
  DropCaches();
  if (FPage) {
    try {
      fz_drop_page(mu::Ctx(), &FPage->super);
    } catch (...) {
    }
    FPage = nullptr;
  }
}

// Loads the page on first use and returns at once when it is already there, so the methods below
// call it freely. If AfterOpen fails, Close sets FPage back to null, and the next call tries again
// instead of working with half-read geometry.
void TPdfPage::Open() {
  if (FPage) return;
  FDocument.CheckActive();
  FPage = FDocument.LoadMuPage(FIndex);
  try {
    AfterOpen();
  } catch (...) {
    Close();
    throw;
  }
}

fz_page* TPdfPage::MuPage() {
  Open();
  return &FPage->super;
}

pdf_page* TPdfPage::MuPdfPage() {
  Open();
  return FPage;
}

// To be called after the page's dictionary or its annotations were edited. A closed page only
// loses its caches, since the next Open reads the new state anyway. A loaded one also gets its
// geometry read again, as the edit may have changed a box or the rotation.
void TPdfPage::ApplyChanges() {
  DropCaches();
  if (!FPage) return;
  pdf_page* page = FPage;
  // MuPDF keeps the page's links and annotations loaded with the page; bring them in
  // line with the changed dictionary.
  MuTry([&](fz_context* ctx) { pdf_update_page(ctx, page); });
  AfterOpen();
}

bool TPdfPage::Flatten(bool AFlatPrint) { return false; }

TPdfRect TPdfPage::GetCropBox() {
  Open();
  fz_rect box;
  fz_matrix ctm;
  pdf_page* page = FPage;
  MuCall([&](fz_context* ctx) { pdf_page_transform(ctx, page, &box, &ctm); });
  // MuPDF's y0 is the lower edge in PDF space, where y grows upwards, so y1 becomes Top. The box
  // is not rotated, unlike FWidth and FHeight.
  return TPdfRect::New(box.x0, box.y1, box.x1, box.y0);
}

TPdfRect TPdfPage::GetMediaBox() {
  Open();
  fz_rect box = fz_empty_rect;
  pdf_page* page = FPage;
  MuCall([&](fz_context* ctx) {
    box = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox)));
  });
  // A missing or empty media box falls back to 612 x 792 points, so callers get a rectangle with
  // an area.
  if (fz_is_empty_rect(box)) box = fz_make_rect(0, 0, 612, 792);
  return TPdfRect::New(box.x0, box.y1, box.x1, box.y0);
}

// The device matrix maps the page space (0..Width, 0..Height, y down, the page's own
// rotation applied) onto the rectangle, turned ARotate quarter turns clockwise.
void TPdfPage::DeviceMatrix(int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate, float AOut[6]) {
  Open();
  // A page without extent counts as 1 unit wide or high, which keeps the divisions below from
  // dividing by zero.
  double w = FWidth > 0 ? FWidth : 1, h = FHeight > 0 ? FHeight : 1;
  double W = AWidth, H = AHeight;
  fz_matrix m;
  // The mask keeps the turn within 0 ... 3. Example for case 1: a 600 x 800 page drawn into 800 x
  // 600 at the origin gives x = 800 - y and y = x, so the page's top left corner lands at (800,
  // 0), the top right of the target.
  switch (static_cast<int>(ARotate) & 3) {
    case 1: m = fz_make_matrix(0, H / w, -W / h, 0, AX + W, AY); break;
    case 2: m = fz_make_matrix(-W / w, 0, 0, -H / h, AX + W, AY + H); break;
    case 3: m = fz_make_matrix(0, -H / w, W / h, 0, AX, AY + H); break;
    default: m = fz_make_matrix(W / w, 0, 0, H / h, AX, AY); break;
  }
  mu::FromMatrix(m, AOut);
}

void TPdfPage::PageToDeviceMatrix(int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate, float AOut[6]) {
  float dm[6];
  // This call must come before FPageCtm is read: it opens the page, and opening is what fills
  // FPageCtm. fz_concat then applies the page matrix first (PDF space to page space) and the
  // device matrix second.
  DeviceMatrix(AX, AY, AWidth, AHeight, ARotate, dm);
  mu::FromMatrix(fz_concat(mu::ToMatrix(FPageCtm), mu::ToMatrix(dm)), AOut);
}

namespace {

TPdfPoint Transformed(const fz_matrix& m, double APageX, double APageY) {
  double x = APageX * m.a + APageY * m.c + m.e;
  double y = APageX * m.b + APageY * m.d + m.f;
  return {x, y};
}

// Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
TPdfDevicePoint Rounded(const TPdfPoint& P) {
  return {static_cast<int>(std::lround(P.X)), static_cast<int>(std::lround(P.Y))};
}

TPdfDeviceRect DeviceRectOf(const fz_matrix& m, const TPdfRect& AR) {
  const TPdfDevicePoint a = Rounded(Transformed(m, AR.Left, AR.Top));
  const TPdfDevicePoint b = Rounded(Transformed(m, AR.Right, AR.Bottom));
  TPdfDeviceRect r{a.X, a.Y, b.X, b.Y};
  // PDF y grows upwards and device y downwards, and a rotation can turn the order round once more,
  // so top and bottom are put in order after the conversion.
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

}  // namespace

TPdfPoint TPdfPage::PageToDeviceF(int AX, int AY, int AWidth, int AHeight, double APageX, double APageY,
                                  TPdfPageRotation ARotate) {
  float m[6];
  PageToDeviceMatrix(AX, AY, AWidth, AHeight, ARotate, m);
  return Transformed(mu::ToMatrix(m), APageX, APageY);
}

TPdfDevicePoint TPdfPage::PageToDevice(int AX, int AY, int AWidth, int AHeight, double APageX, double APageY,
                                       TPdfPageRotation ARotate) {
  return Rounded(PageToDeviceF(AX, AY, AWidth, AHeight, APageX, APageY, ARotate));
}

TPdfPoint TPdfPage::DeviceToPage(int AX, int AY, int AWidth, int AHeight, double ADeviceX, double ADeviceY,
                                 TPdfPageRotation ARotate) {
  // An area without width or height has a matrix that cannot be inverted, so a default point is
  // returned.
  if (AWidth == 0 || AHeight == 0) return {};
  float dm[6];
  DeviceMatrix(AX, AY, AWidth, AHeight, ARotate, dm);
  fz_matrix m = fz_invert_matrix(fz_concat(mu::ToMatrix(FPageCtm), mu::ToMatrix(dm)));
  // fz_matrix is float; do the last step in double so large pages keep their precision.
  double x = ADeviceX * m.a + ADeviceY * m.c + m.e;
  double y = ADeviceX * m.b + ADeviceY * m.d + m.f;
  return {x, y};
}

TPdfRect TPdfPage::DeviceToPage(int AX, int AY, int AWidth, int AHeight, const TPdfDeviceRect& AR,
                                TPdfPageRotation ARotate) {
  TPdfPoint a = DeviceToPage(AX, AY, AWidth, AHeight, AR.Left, AR.Top, ARotate);
  TPdfPoint b = DeviceToPage(AX, AY, AWidth, AHeight, AR.Right, AR.Bottom, ARotate);
  return TPdfRect::New(a.X, a.Y, b.X, b.Y);
}

TPdfDeviceRect TPdfPage::PageToDevice(int AX, int AY, int AWidth, int AHeight, const TPdfRect& AR,
                                      TPdfPageRotation ARotate) {
  float m[6];
  PageToDeviceMatrix(AX, AY, AWidth, AHeight, ARotate, m);
  return DeviceRectOf(mu::ToMatrix(m), AR);
}

std::vector<TPdfDeviceRect> TPdfPage::PageToDevice(int AX, int AY, int AWidth, int AHeight,
                                                   const std::vector<TPdfRect>& ARects, TPdfPageRotation ARotate) {
  // The matrix is computed once for the whole list, as it depends only on the target area and the
  // rotation.
  float m[6];
  PageToDeviceMatrix(AX, AY, AWidth, AHeight, ARotate, m);
  const fz_matrix matrix = mu::ToMatrix(m);
  std::vector<TPdfDeviceRect> out;
  out.reserve(ARects.size());
  for (const TPdfRect& r : ARects) out.push_back(DeviceRectOf(matrix, r));
  return out;
}

// AWhich: 0 page contents, 1 annotations (without widgets), 2 widgets, each as shown on
// screen; 3, 4, 5 the same as printed (optional content and annotation flags for
// printing). The display list
// is recorded once and kept until the page closes or changes. Damaged content records as
// far as it can be read.
fz_display_list* TPdfPage::List(int AWhich) {
  Open();
  fz_page* page = &FPage->super;
  fz_display_list*& list = FLists[AWhich];
  if (!list) {
    fz_device* dev = nullptr;
    fz_display_list* made = nullptr;
    bool ok = MuTry([&](fz_context* ctx) {
      made = fz_new_display_list(ctx, fz_infinite_rect);
      dev = fz_new_list_device(ctx, made);
      pdf_page* pp = reinterpret_cast<pdf_page*>(page);
      const char* usage = AWhich >= 3 ? "Print" : "View";
      fz_cookie* cookie = mu::CurrentCookie();
      fz_try(ctx) {
        // The remainder picks the layer and the comparison above picks the usage: 4 is "Print"
        // with remainder 1, the annotations as printed.
        if (AWhich % 3 == 0) pdf_run_page_contents_with_usage(ctx, pp, dev, fz_identity, usage, cookie);
        else if (AWhich % 3 == 1) pdf_run_page_annots_with_usage(ctx, pp, dev, fz_identity, usage, cookie);
        else pdf_run_page_widgets_with_usage(ctx, pp, dev, fz_identity, usage, cookie);
      }
      fz_catch(ctx) {}
      // Closing has its own try so that it also happens after damaged content has stopped the
      // recording above.
      fz_try(ctx) { fz_close_device(ctx, dev); }
      fz_catch(ctx) {}
      fz_drop_device(ctx, dev);
      // Keeps the clean-up below from dropping the device a second time when the recording
      // finished but was interrupted.
      dev = nullptr;
    });
    // A recording cut short by cancel or a time budget is not kept as the page's list.
    if (!ok || mu::Interrupted() || mu::LimitHit()) {
      MuTry([&](fz_context* ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, made);
      });
      // Comes after the clean-up because it may throw. If it returns, the caller gets null, which
      // RunList takes as nothing to draw, and the next call records anew.
      mu::ThrowIfLimitHit();
      return nullptr;
    }
    list = made;
  }
  return list;
}

fz_display_list* TPdfPage::ContentsList() { return List(0); }

// Replays one recorded layer straight into the caller's bitmap, over what is already there.
// DrawToPdfBitmap and DrawFormToPdfBitmap build a page by calling it once for each layer.
void TPdfPage::RunList(int AWhich, TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
                       TPdfPageRotation ARotate, bool AReverseByteOrder) {
  Open();
  if (ABitmap.Width() <= 0 || ABitmap.Height() <= 0 || !ABitmap.Buffer() || AWidth == 0 || AHeight == 0) return;
  float dm[6];
  DeviceMatrix(AX, AY, AWidth, AHeight, ARotate, dm);
  fz_matrix ctm = mu::ToMatrix(dm);
  fz_display_list* list = List(AWhich);
  if (!list) return;
  fz_colorspace* cs = nullptr;
  int alpha = 0;
  TPdfBitmapFormat fmt = ABitmap.Format();
  uint8_t* samples = ABitmap.Buffer();
  int bw = ABitmap.Width(), bh = ABitmap.Height(), stride = ABitmap.BytesPerScanline();
  // The page is clipped to its own rectangle, as a viewer shows it.
  long long l = std::max<long long>(0, std::min<long long>(AX, static_cast<long long>(AX) + AWidth));
  long long t = std::max<long long>(0, std::min<long long>(AY, static_cast<long long>(AY) + AHeight));
  long long r = std::min<long long>(bw, std::max<long long>(AX, static_cast<long long>(AX) + AWidth));
  long long b = std::min<long long>(bh, std::max<long long>(AY, static_cast<long long>(AY) + AHeight));
  if (l >= r || t >= b) return;
  fz_irect clip{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  fz_display_list* run = list;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  MuTry([&](fz_context* ctx) {
    if (fmt == TPdfBitmapFormat::bfGrays) cs = fz_device_gray(ctx);
    else cs = AReverseByteOrder ? fz_device_rgb(ctx) : fz_device_bgr(ctx);
    // BGRx also has four bytes per pixel, so its spare byte must be declared as alpha or the
    // pixels would be read at the wrong offsets.
    alpha = (fmt == TPdfBitmapFormat::bfBGRA || fmt == TPdfBitmapFormat::bfBGRx) ? 1 : 0;
    // The pixmap borrows the bitmap's buffer: drawing writes directly into it, and dropping the
    // pixmap leaves the samples to their owner.
    pix = fz_new_pixmap_with_data(ctx, cs, bw, bh, nullptr, alpha, stride, samples);
    dev = fz_new_draw_device_with_bbox(ctx, fz_identity, pix, &clip);
    fz_try(ctx) { fz_run_display_list(ctx, run, dev, ctm, fz_rect_from_irect(clip), mu::CurrentCookie()); }
    fz_catch(ctx) {}
    fz_try(ctx) { fz_close_device(ctx, dev); }
    fz_catch(ctx) {}
  });
  // A separate step, so that whatever was created is released even if the first one failed
  // halfway. Pointers that were never set are null, which the drop functions accept.
  MuTry([&](fz_context* ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  });
  mu::ThrowIfLimitHit();
}

// Paints the contents first and the annotations over them. The base of 3 moves all layers to their
// print variants. With a form, the widgets are left to DrawFormToPdfBitmap; otherwise Draw would
// paint them twice.
void TPdfPage::DrawToPdfBitmap(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate,
                               TPdfPageRenderOptions AOptions) {
  bool rgb = AOptions.Has(TPdfPageRenderOptionType::proReverseByteOrder);
  int base = AOptions.Has(TPdfPageRenderOptionType::proPrinting) ? 3 : 0;
  RunList(base, ABitmap, AX, AY, AWidth, AHeight, ARotate, rgb);
  if (AOptions.Has(TPdfPageRenderOptionType::proAnnotations)) {
    RunList(base + 1, ABitmap, AX, AY, AWidth, AHeight, ARotate, rgb);
    // Without a form layer, widgets are ordinary annotations.
    if (!FDocument.HasForm()) RunList(base + 2, ABitmap, AX, AY, AWidth, AHeight, ARotate, rgb);
  }
}

void TPdfPage::DrawFormToPdfBitmap(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight,
                                   TPdfPageRotation ARotate, TPdfPageRenderOptions AOptions) {
  if (!FDocument.HasForm()) return;
  RunList(AOptions.Has(TPdfPageRenderOptionType::proPrinting) ? 5 : 2, ABitmap, AX, AY, AWidth, AHeight, ARotate, AOptions.Has(TPdfPageRenderOptionType::proReverseByteOrder));
}

// The order matters: the opaque background covers what the bitmap held, then the page goes over
// it, and the form's widgets come last, on top.
void TPdfPage::Draw(TPdfBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate,
                    TPdfPageRenderOptions AOptions, uint32_t APageBackground) {
  Open();
  // The top byte is dropped because the fill below sets full opacity itself. With reversed byte
  // order, 0x112233 becomes 0x332211.
  uint32_t bg = APageBackground & 0xFFFFFFu;
  // With proReverseByteOrder the page is drawn as RGBA; the background follows.
  if (AOptions.Has(TPdfPageRenderOptionType::proReverseByteOrder))
    bg = ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
  ABitmap.FillRect(AX, AY, AWidth, AHeight, 0xFF000000u | bg);
  DrawToPdfBitmap(ABitmap, AX, AY, AWidth, AHeight, ARotate, AOptions);
  if (IsValidForm()) DrawFormToPdfBitmap(ABitmap, AX, AY, AWidth, AHeight, ARotate, AOptions);
}

void TPdfPage::Draw(TBitmap& ABitmap, int AX, int AY, int AWidth, int AHeight, TPdfPageRotation ARotate,
                    TPdfPageRenderOptions AOptions, uint32_t APageBackground) {
  TPdfBitmap bmp(ABitmap);
  Draw(bmp, AX, AY, AWidth, AHeight, ARotate, AOptions, APageBackground);
}

// Also false while the page is closed. Draw opens the page before asking, so there the answer
// depends on the document alone.
bool TPdfPage::IsValidForm() const { return FDocument.HasForm() && FPage != nullptr; }

}  // namespace pdft
