#include "core/pdf/PdfRenderFilter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfLimits.h"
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
  // Null: all text is dropped. Else only glyphs inside one of these device rectangles,
  // except those drawn at one of the kept origins (device space, within KeepTolerance).
  const fz_rect* Drop;
  int DropCount;
  const fz_point* Keep;
  int KeepCount;
  float KeepTolerance;
};

bool IsKeptOrigin(const TNoTextDevice* ADev, fz_point AOrigin) {
  for (int k = 0; k < ADev->KeepCount; ++k)
    if (std::fabs(AOrigin.x - ADev->Keep[k].x) <= ADev->KeepTolerance &&
        std::fabs(AOrigin.y - ADev->Keep[k].y) <= ADev->KeepTolerance)
      return true;
  return false;
}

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
        if (inside && !IsKeptOrigin(dev, fz_transform_point(fz_make_point(item.x, item.y), ctm))) continue;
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
fz_device* NewNoTextDevice(fz_context* ctx, fz_device* ATarget, const fz_rect* ADrop, int ADropCount,
                           const fz_point* AKeep, int AKeepCount, float AKeepTolerance) {
  TNoTextDevice* dev = fz_new_derived_device(ctx, TNoTextDevice);
  dev->Target = ATarget;
  dev->Drop = ADrop;
  dev->DropCount = ADropCount;
  dev->Keep = AKeep;
  dev->KeepCount = AKeepCount;
  dev->KeepTolerance = AKeepTolerance;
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

// A region's raster: its size, where its upper-left corner lies in user space, and the
// glyph filter. Made on the page's thread; drawing it needs only the recorded content.
struct TRegionRaster {
  int W = 0, H = 0;
  double Left = 0, Top = 0, Scale = 0;
  bool NoText = false;
  // The drop rectangles and the kept glyph origins in raster pixels (with NoText unused).
  std::vector<fz_rect> Drop;
  std::vector<fz_point> Keep;
};

// False when there is nothing to draw (an empty rectangle, no resolution, too many pixels).
bool RegionRaster(const TPdfRect& ARect, int ADpi, const TPdfRegionRenderOptions& AOptions, TRegionRaster& AOut) {
  const double left = std::min(ARect.Left, ARect.Right), right = std::max(ARect.Left, ARect.Right);
  const double bottom = std::min(ARect.Top, ARect.Bottom), top = std::max(ARect.Top, ARect.Bottom);
  if (ADpi <= 0 || !(right > left) || !(top > bottom)) return false;
  const double scale = ADpi / 72.0;
  const double wd = (right - left) * scale, hd = (top - bottom) * scale;
  if (!(wd * hd <= MaxRegionPixels)) return false;
  AOut.W = std::max(1, static_cast<int>(std::lround(wd)));
  AOut.H = std::max(1, static_cast<int>(std::lround(hd)));
  AOut.Left = left;
  AOut.Top = top;
  AOut.Scale = scale;
  AOut.NoText = AOptions.NoText;
  // The drop rectangles in raster pixels, a point larger on every side: rectangles made
  // from character boxes can end a little inside the last glyph.
  AOut.Drop.clear();
  for (const TPdfRect& r : AOptions.DropTextIn)
    AOut.Drop.push_back(fz_make_rect(static_cast<float>((std::min(r.Left, r.Right) - 1 - left) * scale),
                                     static_cast<float>((top - std::max(r.Top, r.Bottom) - 1) * scale),
                                     static_cast<float>((std::max(r.Left, r.Right) + 1 - left) * scale),
                                     static_cast<float>((top - std::min(r.Top, r.Bottom) + 1) * scale)));
  AOut.Keep.clear();
  if (!AOut.Drop.empty())
    for (const TPdfPoint& p : AOptions.KeepTextAt)
      AOut.Keep.push_back(fz_make_point(static_cast<float>((p.X - left) * scale), static_cast<float>((top - p.Y) * scale)));
  return true;
}

// The content run into ADev; an error stops the run, what was drawn stays.
void RunContent(fz_context* ctx, fz_display_list* AList, pdf_page* APage, fz_device* ADev, fz_matrix ACtm, int AW,
                int AH, fz_cookie* ACookie) {
  fz_try(ctx) {
    if (AList)
      fz_run_display_list(ctx, AList, ADev, ACtm, fz_make_rect(0, 0, static_cast<float>(AW), static_cast<float>(AH)),
                          ACookie);
    else
      pdf_run_page_contents_with_usage(ctx, APage, ADev, ACtm, "View", ACookie);
  }
  fz_catch(ctx) {}
}

// Draws the region into ASamples (W x H BGRA, already white): the recorded content when
// there is a list, else the page's content interpreted again (then only on the page's
// thread). Damaged content draws as far as it can be read. Raises fz errors only when the
// raster cannot be set up.
void DrawRegion(fz_context* ctx, fz_display_list* AList, pdf_page* APage, fz_matrix APageCtm,
                const TRegionRaster& ARaster, unsigned char* ASamples, fz_cookie* ACookie) {
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_device* filterDev = nullptr;
  fz_var(pix);
  fz_var(draw);
  fz_var(filterDev);
  fz_try(ctx) {
    const int w = ARaster.W, h = ARaster.H;
    const double scale = ARaster.Scale;
    // The page runner applies the page's own transformation (rotation, y flip, crop
    // origin) first; undoing it leaves plain user space, mapped here onto the raster.
    const fz_matrix userToPixel = fz_make_matrix(scale, 0, 0, -scale, -ARaster.Left * scale, ARaster.Top * scale);
    const fz_matrix ctm = fz_concat(fz_invert_matrix(APageCtm), userToPixel);
    pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), w, h, nullptr, 1, w * 4, ASamples);
    draw = fz_new_draw_device(ctx, fz_identity, pix);
    if (ARaster.NoText || !ARaster.Drop.empty())
      filterDev = NewNoTextDevice(ctx, draw, ARaster.NoText ? nullptr : ARaster.Drop.data(),
                                  static_cast<int>(ARaster.Drop.size()), ARaster.Keep.data(),
                                  static_cast<int>(ARaster.Keep.size()), static_cast<float>(0.02 * scale));
    RunContent(ctx, AList, APage, filterDev ? filterDev : draw, ctm, w, h, ACookie);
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
}

// The page's own transformation (see DrawRegion); false when the page cannot tell it.
bool PageTransform(pdf_page* APage, fz_matrix& ACtm) {
  return mu::MuTry([&](fz_context* ctx) {
    fz_rect box;
    pdf_page_transform(ctx, APage, &box, &ACtm);
  });
}

// Threads kept between pages for drawing regions: a thread started for every page took
// about a tenth of a millisecond before this thread could start drawing, and as long again
// before it drew itself. A kept thread waits for a job of its own; after each job it drops
// what it decoded (its store is its own) and forgets a memory limit it met, as a thread
// that ends would. Never destroyed: the threads wait until the process ends. In a child
// made by fork the threads are not there, and none is handed out.
class TKeptHelpers {
public:
  static TKeptHelpers& Instance() {
    static TKeptHelpers* helpers = new TKeptHelpers;
    return *helpers;
  }

  // Hands the jobs (which must not throw) to kept threads, as many as are free or may be
  // kept, first to last; answers the numbers of the threads that took them, in order. The
  // jobs left over are the caller's (it starts threads of its own).
  std::vector<int> Run(std::vector<std::function<void()>>& AJobs) {
    std::vector<int> taken;
    std::vector<TSlot*> woken;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (::getpid() != FPid) return taken;
      for (size_t i = 0; i < FSlots.size() && taken.size() < AJobs.size(); ++i)
        if (!FSlots[i]->Busy) {
          FSlots[i]->Busy = true;
          FSlots[i]->Job = std::move(AJobs[taken.size()]);
          taken.push_back(static_cast<int>(i));
          woken.push_back(FSlots[i].get());
        }
      while (taken.size() < AJobs.size() && FSlots.size() < MaxKept) {
        auto slot = std::make_unique<TSlot>();
        slot->Busy = true;
        slot->Job = std::move(AJobs[taken.size()]);
        TSlot* s = slot.get();
        try {
          std::thread([this, s] { Loop(*s); }).detach();
        } catch (const std::system_error&) {
          AJobs[taken.size()] = std::move(slot->Job);
          break;
        }
        FSlots.push_back(std::move(slot));
        taken.push_back(static_cast<int>(FSlots.size() - 1));
      }
    }
    // Woken after the lock is left, so that they do not wait for it at once.
    for (TSlot* s : woken) s->Changed.notify_all();
    return taken;
  }

  // Waits until the job handed to kept thread ASlot has ended; then the thread is free.
  void Wait(int ASlot) {
    std::unique_lock<std::mutex> lock(FMutex);
    TSlot& slot = *FSlots[static_cast<size_t>(ASlot)];
    slot.Changed.wait(lock, [&] { return slot.Done; });
    slot.Done = false;
    slot.Busy = false;
  }

private:
  static constexpr size_t MaxKept = 7;
  struct TSlot {
    std::condition_variable Changed;
    std::function<void()> Job;
    bool Busy = false;
    bool Done = false;
  };

  void Loop(TSlot& ASlot) {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      ASlot.Changed.wait(lock, [&] { return static_cast<bool>(ASlot.Job); });
      std::function<void()> job = std::move(ASlot.Job);
      ASlot.Job = nullptr;
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      ASlot.Done = true;
      ASlot.Changed.notify_all();
      // Before the next job, which cannot start on this thread until then.
      lock.unlock();
      try {
        // Its own store (made by the job, or now): never the one the page's thread uses.
        KeepPdfCachesToThisThread();
        TrimPdfCaches();
      } catch (...) {
      }
      try {
        mu::ThrowIfLimitHit();
      } catch (...) {
      }
      lock.lock();
    }
  }

  std::mutex FMutex;
  std::vector<std::unique_ptr<TSlot>> FSlots;
  const pid_t FPid = ::getpid();
};

}  // namespace

TBitmap RenderPageUserRegion(TPdfPage& APage, const TPdfRect& ARect, int ADpi, TPdfRegionRenderOptions AOptions) {
  TRegionRaster raster;
  if (!RegionRaster(ARect, ADpi, AOptions, raster)) return {};
  pdf_page* page = APage.MuPdfPage();
  // Every region of a page replays the page's content recorded once; only what meets the
  // region is drawn.
  fz_display_list* list = APage.ContentsList();
  TBitmap bitmap(raster.W, raster.H, 0xFFFFFFFF);
  fz_matrix pageCtm;
  if (!PageTransform(page, pageCtm)) return bitmap;
  unsigned char* samples = bitmap.Bits();
  mu::MuTry([&](fz_context* ctx) { DrawRegion(ctx, list, page, pageCtm, raster, samples, mu::CurrentCookie()); });
  return bitmap;
}

void RenderPageUserRegions(TPdfPage& APage, const std::vector<TPdfRegionRequest>& ARequests, int AThreads,
                           const std::function<void(size_t, TBitmap&)>& AUse) {
  const size_t n = ARequests.size();
  // What the helpers did not finish is done here afterwards, one region after another.
  std::vector<char> done(n, 0);
  const int helpers = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(std::max(AThreads, 1))) - 1);
  if (helpers > 0) {
    std::vector<TRegionRaster> rasters(n);
    std::vector<size_t> order;
    fz_display_list* list = nullptr;
    fz_matrix pageCtm;
    std::atomic<size_t> next{0};
    // Each helper has a cookie of its own, which this thread sets to stop it when this
    // thread's interruption scope stops (helpers have no scope of their own).
    std::vector<fz_cookie> cookies(static_cast<size_t>(helpers));
    for (fz_cookie& c : cookies) c = fz_cookie{};
    std::mutex mutex;
    std::condition_variable changed;
    // The helpers start first and make their library contexts while this thread records
    // the page's content (when it is not recorded yet); they draw once the regions are set
    // out, or leave at once when there is no recorded content to draw from.
    bool ready = false;
    int running = helpers;
    auto work = [&](fz_cookie* ACookie) {
      for (size_t k; (k = next.fetch_add(1)) < order.size();) {
        const size_t i = order[k];
        TBitmap bitmap(rasters[i].W, rasters[i].H, 0xFFFFFFFF);
        unsigned char* samples = bitmap.Bits();
        const TRegionRaster& raster = rasters[i];
        const bool drawn =
            mu::MuTry([&](fz_context* ctx) { DrawRegion(ctx, list, nullptr, pageCtm, raster, samples, ACookie); });
        // A stopped or starved drawing is made again by the page's thread, which then
        // meets the same limit and reports it as a drawing on its own would.
        if (!drawn || (ACookie && ACookie->abort) || mu::LimitHit()) continue;
        AUse(i, bitmap);
        done[i] = 1;
      }
    };
    std::vector<std::thread> threads;
    std::vector<std::function<void()>> jobs;
    for (int t = 0; t < helpers; ++t) {
      jobs.push_back([&, t] {
        try {
          // What this thread decodes goes with it.
          KeepPdfCachesToThisThread();
          {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready; });
          }
          if (list) work(&cookies[static_cast<size_t>(t)]);
        } catch (...) {
          // Left to the page's thread, which reports its failures.
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_all();
      });
    }
    std::vector<int> kept;
    auto startHelpers = [&] {
      kept = TKeptHelpers::Instance().Run(jobs);
      for (size_t t = kept.size(); t < jobs.size(); ++t) {
        try {
          threads.emplace_back(std::move(jobs[t]));
        } catch (const std::system_error&) {
          std::lock_guard<std::mutex> lock(mutex);
          --running;
        }
      }
    };
    auto joinAll = [&] {
      for (int slot : kept) TKeptHelpers::Instance().Wait(slot);
      for (std::thread& t : threads) t.join();
    };
    // Sets the helpers going (with no list: lets them leave) and, when this thread
    // leaves by an exception, stops them and waits for them.
    auto release = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      ready = true;
      changed.notify_all();
    };
    auto stopAll = [&] {
      next.store(order.size());
      for (fz_cookie& c : cookies) c.abort = 1;
      release();
      joinAll();
    };
    auto setOut = [&] {
      pdf_page* page = APage.MuPdfPage();
      list = APage.ContentsList();
      if (list && !PageTransform(page, pageCtm)) list = nullptr;
      if (list) {
        std::vector<char> drawable(n, 0);
        for (size_t i = 0; i < n; ++i)
          drawable[i] = RegionRaster(ARequests[i].Rect, ARequests[i].Dpi, ARequests[i].Options, rasters[i]);
        // The largest regions first, so that the threads end at about the same time.
        for (size_t i = 0; i < n; ++i)
          if (drawable[i]) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
          return static_cast<double>(rasters[a].W) * rasters[a].H > static_cast<double>(rasters[b].W) * rasters[b].H;
        });
      }
    };
    // Content recorded before (in the text pass): the regions are set out first and the
    // helpers find them ready.
    const bool recorded = APage.HasContentsList();
    if (recorded) {
      setOut();
      release();
    }
    startHelpers();
    try {
      if (!recorded) {
        setOut();
        release();
      }
      if (list) work(mu::CurrentCookie());
    } catch (...) {
      stopAll();
      throw;
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running > 0)
        if (!changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return running == 0; }) && mu::Interrupted())
          for (fz_cookie& c : cookies) c.abort = 1;
    }
    joinAll();
  }
  for (size_t i = 0; i < n; ++i) {
    if (done[i]) continue;
    TBitmap bitmap = RenderPageUserRegion(APage, ARequests[i].Rect, ARequests[i].Dpi, ARequests[i].Options);
    AUse(i, bitmap);
  }
}

void SetPageRotation(TPdfPage& APage, TPdfPageRotation ARotation) {
  pdf_page* page = APage.MuPdfPage();
  const int degrees = (static_cast<int>(ARotation) & 3) * 90;
  mu::MuCall([&](fz_context* ctx) { pdf_dict_put_int(ctx, page->obj, PDF_NAME(Rotate), degrees); });
  APage.ApplyChanges();
}

}  // namespace pdft
