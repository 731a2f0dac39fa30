#include "core/pdf/PdfRenderFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {

// The same raster limit as the page view's renderings (1 GiB of BGRA).
constexpr double MaxRegionPixels = static_cast<double>(1LL << 28);

// A device that passes everything but text (or the glyphs inside given rectangles) on to
// another device. A text clip is popped later by a pop_clip that is forwarded, so a text
// clip left without glyphs is forwarded as a clip by an empty path, which keeps the
// target's clip stack balanced and hides what the text clipped.
struct TNoTextDevice {
  fz_device Super;
  fz_device* Target;
  // Null: all text is dropped. Else only glyphs inside one of these device rectangles.
  const fz_rect* Drop;
  int DropCount;
};

fz_device* TargetOf(fz_device* ADev) { return reinterpret_cast<TNoTextDevice*>(ADev)->Target; }

bool DropsAll(fz_device* ADev) { return reinterpret_cast<TNoTextDevice*>(ADev)->Drop == nullptr; }

// The glyphs of AText that lie outside every drop rectangle, as a new text (the caller
// drops it); null when every glyph was dropped. May throw (inside fz_try).
fz_text* KeptGlyphs(fz_context* ctx, fz_device* ADev, const fz_text* AText, fz_matrix ctm) {
  const TNoTextDevice* dev = reinterpret_cast<TNoTextDevice*>(ADev);
  fz_text* kept = fz_new_text(ctx);
  int count = 0;
  fz_try(ctx) {
    for (const fz_text_span* span = AText->head; span; span = span->next)
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        fz_matrix trm = span->trm;
        trm.e = item.x;
        trm.f = item.y;
        // The middle of the glyph's advance, a quarter of the size above the baseline.
        const float advance = item.gid >= 0 ? fz_advance_glyph(ctx, span->font, item.gid, span->wmode) : 0.5f;
        const fz_point p = fz_transform_point(fz_transform_point(fz_make_point(advance / 2, 0.25f), trm), ctm);
        bool inside = false;
        for (int k = 0; k < dev->DropCount && !inside; ++k)
          inside = p.x > dev->Drop[k].x0 && p.x < dev->Drop[k].x1 && p.y > dev->Drop[k].y0 && p.y < dev->Drop[k].y1;
        if (inside) continue;
        fz_show_glyph(ctx, kept, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                      static_cast<fz_bidi_direction>(span->markup_dir), static_cast<fz_text_language>(span->language));
        ++count;
      }
  }
  fz_catch(ctx) {
    fz_drop_text(ctx, kept);
    fz_rethrow(ctx);
  }
  if (count == 0) {
    fz_drop_text(ctx, kept);
    return nullptr;
  }
  return kept;
}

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

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
  if (DropsAll(dev)) return;
  fz_text* kept = KeptGlyphs(ctx, dev, text, ctm);
  if (!kept) return;
  fz_try(ctx) { fz_fill_text(ctx, TargetOf(dev), kept, ctm, cs, color, alpha, cp); }
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  if (DropsAll(dev)) return;
  fz_text* kept = KeptGlyphs(ctx, dev, text, ctm);
  if (!kept) return;
  fz_try(ctx) { fz_stroke_text(ctx, TargetOf(dev), kept, stroke, ctm, cs, color, alpha, cp); }
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  fz_text* kept = DropsAll(dev) ? nullptr : KeptGlyphs(ctx, dev, text, ctm);
  if (!kept) {
    ClipEmpty(ctx, dev, ctm, scissor);
    return;
  }
  fz_try(ctx) { fz_clip_text(ctx, TargetOf(dev), kept, ctm, scissor); }
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
  fz_text* kept = DropsAll(dev) ? nullptr : KeptGlyphs(ctx, dev, text, ctm);
  if (!kept) {
    ClipEmpty(ctx, dev, ctm, scissor);
    return;
  }
  fz_try(ctx) { fz_clip_stroke_text(ctx, TargetOf(dev), kept, stroke, ctm, scissor); }
  fz_always(ctx) { fz_drop_text(ctx, kept); }
  fz_catch(ctx) { fz_rethrow(ctx); }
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
fz_device* NewNoTextDevice(fz_context* ctx, fz_device* ATarget, const fz_rect* ADrop, int ADropCount) {
  TNoTextDevice* dev = fz_new_derived_device(ctx, TNoTextDevice);
  dev->Target = ATarget;
  dev->Drop = ADrop;
  dev->DropCount = ADropCount;
  dev->Super.fill_text = FillText;
  dev->Super.stroke_text = StrokeText;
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
  // Every region of a page replays the page's content recorded once; only what meets the
  // region is drawn.
  fz_display_list* list = APage.ContentsList();

  TBitmap bitmap(w, h, 0xFFFFFFFF);
  unsigned char* samples = bitmap.Bits();
  const bool noText = AOptions.NoText;
  // The drop rectangles in raster pixels, a point larger on every side: rectangles made
  // from character boxes can end a little inside the last glyph.
  std::vector<fz_rect> drop;
  for (const TPdfRect& r : AOptions.DropTextIn)
    drop.push_back(fz_make_rect(static_cast<float>((std::min(r.Left, r.Right) - 1 - left) * scale),
                                static_cast<float>((top - std::max(r.Top, r.Bottom) - 1) * scale),
                                static_cast<float>((std::max(r.Left, r.Right) + 1 - left) * scale),
                                static_cast<float>((top - std::min(r.Top, r.Bottom) + 1) * scale)));
  const bool filter = noText || !drop.empty();
  const fz_rect* dropRects = noText ? nullptr : drop.data();
  const int dropCount = static_cast<int>(drop.size());
  mu::MuTry([&](fz_context* ctx) {
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    fz_device* filterDev = nullptr;
    fz_var(pix);
    fz_var(draw);
    fz_var(filterDev);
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
      if (filter) dev = filterDev = NewNoTextDevice(ctx, draw, dropRects, dropCount);
      fz_try(ctx) {
        if (list)
          fz_run_display_list(ctx, list, dev, ctm, fz_make_rect(0, 0, static_cast<float>(w), static_cast<float>(h)),
                              mu::CurrentCookie());
        else
          pdf_run_page_contents_with_usage(ctx, page, dev, ctm, "View", mu::CurrentCookie());
      }
      fz_catch(ctx) {}
      fz_try(ctx) {
        if (filterDev) fz_close_device(ctx, filterDev);
        fz_close_device(ctx, draw);
      }
      fz_catch(ctx) {}
    }
    fz_always(ctx) {
      fz_drop_device(ctx, filterDev);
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
