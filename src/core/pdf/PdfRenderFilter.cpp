#include "core/pdf/PdfRenderFilter.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {

// The same raster limit as the page view's renderings (1 GiB of BGRA).
constexpr double MaxRegionPixels = static_cast<double>(1LL << 28);

// A device that passes everything but text on to another device. Text callbacks are left
// unset (the fz_* entry points then do nothing), except the two clipping ones: their clip
// is popped later by a pop_clip that is forwarded, so they forward a clip by an empty path
// instead, which keeps the target's clip stack balanced and hides what the text clipped.
struct TNoTextDevice {
  fz_device Super;
  fz_device* Target;
};

fz_device* TargetOf(fz_device* ADev) { return reinterpret_cast<TNoTextDevice*>(ADev)->Target; }

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
  fz_fill_path(ctx, TargetOf(dev), path, even_odd, ctm, cs, color, alpha, cp);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  fz_stroke_path(ctx, TargetOf(dev), path, stroke, ctm, cs, color, alpha, cp);
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  fz_clip_path(ctx, TargetOf(dev), path, even_odd, ctm, scissor);
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_path(ctx, TargetOf(dev), path, stroke, ctm, scissor);
}

void ClipEmpty(fz_context* ctx, fz_device* dev, fz_matrix ctm, fz_rect scissor) {
  fz_path* path = fz_new_path(ctx);
  fz_try(ctx) { fz_clip_path(ctx, TargetOf(dev), path, 0, ctm, scissor); }
  fz_always(ctx) { fz_drop_path(ctx, path); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text*, fz_matrix ctm, fz_rect scissor) {
  ClipEmpty(ctx, dev, ctm, scissor);
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text*, const fz_stroke_state*, fz_matrix ctm,
                    fz_rect scissor) {
  ClipEmpty(ctx, dev, ctm, scissor);
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  fz_fill_shade(ctx, TargetOf(dev), shade, ctm, alpha, cp);
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
  fz_fill_image(ctx, TargetOf(dev), image, ctm, alpha, cp);
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
  fz_fill_image_mask(ctx, TargetOf(dev), image, ctm, cs, color, alpha, cp);
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  fz_clip_image_mask(ctx, TargetOf(dev), image, ctm, scissor);
}

void PopClip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, TargetOf(dev)); }

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
               fz_color_params cp) {
  fz_begin_mask(ctx, TargetOf(dev), area, luminosity, cs, bc, cp);
}

void EndMask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, TargetOf(dev)); }

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                int blendmode, float alpha) {
  fz_begin_group(ctx, TargetOf(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void EndGroup(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, TargetOf(dev)); }

int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
              int id) {
  return fz_begin_tile_id(ctx, TargetOf(dev), area, view, xstep, ystep, ctm, id);
}

void EndTile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, TargetOf(dev)); }

void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear) {
  fz_render_flags(ctx, TargetOf(dev), set, clear);
}

void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  fz_set_default_colorspaces(ctx, TargetOf(dev), cs);
}

void BeginLayer(fz_context* ctx, fz_device* dev, const char* name) { fz_begin_layer(ctx, TargetOf(dev), name); }

void EndLayer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, TargetOf(dev)); }

// Inside fz_try. The target is not owned: closing and dropping this device leave it alone.
fz_device* NewNoTextDevice(fz_context* ctx, fz_device* ATarget) {
  TNoTextDevice* dev = fz_new_derived_device(ctx, TNoTextDevice);
  dev->Target = ATarget;
  dev->Super.fill_path = FillPath;
  dev->Super.stroke_path = StrokePath;
  dev->Super.clip_path = ClipPath;
  dev->Super.clip_stroke_path = ClipStrokePath;
  dev->Super.clip_text = ClipText;
  dev->Super.clip_stroke_text = ClipStrokeText;
  dev->Super.fill_shade = FillShade;
  dev->Super.fill_image = FillImage;
  dev->Super.fill_image_mask = FillImageMask;
  dev->Super.clip_image_mask = ClipImageMask;
  dev->Super.pop_clip = PopClip;
  dev->Super.begin_mask = BeginMask;
  dev->Super.end_mask = EndMask;
  dev->Super.begin_group = BeginGroup;
  dev->Super.end_group = EndGroup;
  dev->Super.begin_tile = BeginTile;
  dev->Super.end_tile = EndTile;
  dev->Super.render_flags = RenderFlags;
  dev->Super.set_default_colorspaces = SetDefaultColorspaces;
  dev->Super.begin_layer = BeginLayer;
  dev->Super.end_layer = EndLayer;
  return &dev->Super;
}

}  // namespace

TBitmap RenderPageUserRegion(TPdfPage& APage, const TPdfRect& ARect, int ADpi, TPdfRegionRenderOptions AOptions) {
  const double left = std::min(ARect.Left, ARect.Right), right = std::max(ARect.Left, ARect.Right);
  const double bottom = std::min(ARect.Top, ARect.Bottom), top = std::max(ARect.Top, ARect.Bottom);
  if (ADpi <= 0 || !(right > left) || !(top > bottom)) return {};
  const double scale = ADpi / 72.0;
  const double wd = (right - left) * scale, hd = (top - bottom) * scale;
  if (!(wd * hd <= MaxRegionPixels)) return {};
  const int w = std::max(1, static_cast<int>(std::lround(wd)));
  const int h = std::max(1, static_cast<int>(std::lround(hd)));
  pdf_page* page = APage.MuPdfPage();

  TBitmap bitmap(w, h, 0xFFFFFFFF);
  unsigned char* samples = bitmap.Bits();
  const bool noText = AOptions.NoText;
  mu::MuTry([&](fz_context* ctx) {
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    fz_device* filter = nullptr;
    fz_var(pix);
    fz_var(draw);
    fz_var(filter);
    fz_try(ctx) {
      fz_rect box;
      fz_matrix pageCtm;
      pdf_page_transform(ctx, page, &box, &pageCtm);
      // The page runner applies the page's own transformation (rotation, y flip, crop
      // origin) first; undoing it leaves plain user space, mapped here onto the raster.
      const fz_matrix userToPixel = fz_make_matrix(scale, 0, 0, -scale, -left * scale, top * scale);
      const fz_matrix ctm = fz_concat(fz_invert_matrix(pageCtm), userToPixel);
      pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), w, h, nullptr, 1, w * 4, samples);
      draw = fz_new_draw_device(ctx, fz_identity, pix);
      fz_device* dev = draw;
      if (noText) dev = filter = NewNoTextDevice(ctx, draw);
      fz_try(ctx) { pdf_run_page_contents_with_usage(ctx, page, dev, ctm, "View", nullptr); }
      fz_catch(ctx) {}
      fz_try(ctx) {
        if (filter) fz_close_device(ctx, filter);
        fz_close_device(ctx, draw);
      }
      fz_catch(ctx) {}
    }
    fz_always(ctx) {
      fz_drop_device(ctx, filter);
      fz_drop_device(ctx, draw);
      fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  return bitmap;
}

void SetPageRotation(TPdfPage& APage, TPdfPageRotation ARotation) {
  pdf_page* page = APage.MuPdfPage();
  const int degrees = (static_cast<int>(ARotation) & 3) * 90;
  mu::MuCall([&](fz_context* ctx) { pdf_dict_put_int(ctx, page->obj, PDF_NAME(Rotate), degrees); });
  APage.ApplyChanges();
}

}  // namespace pdft
