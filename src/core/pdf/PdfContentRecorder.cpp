/*
 * A MuPDF device that passes each drawing call to a reader device and also records it in a display
 * list, so that one interpreter run serves both. The callbacks go through Forward, which runs the
 * call on the reader first and on the recording second. Any mismatch between the two sets Broken,
 * which stays set and makes the list unobtainable, while the reader goes on being served. The
 * order of use is NewContentRecorder, the run, closing the device, TakeRecordedList, then dropping
 * the device.
 */
#include "core/pdf/PdfContentRecorder.h"

namespace pdft::mu {

// Super has to stay the first member: MuPDF handles the recorder as a plain fz_device pointer, and
// Self casts that pointer straight back to this struct.
struct TContentRecorder {
  fz_device Super;
  // Borrowed: neither closed nor dropped here, so it must outlive the run, and its owner still has
  // to close it.
  fz_device* Reader;
  fz_device* Recording;
  // Owned by the recorder until TakeRecordedList hands it out; null from then on.
  fz_display_list* List;
  // A call that did not reach both devices: the list is not the content's.
  bool Broken;
  // Set by CloseRecorder. Until then the recording may be incomplete, so the list is withheld.
  bool Closed;
};

namespace {

TContentRecorder* Self(fz_device* ADev) { return reinterpret_cast<TContentRecorder*>(ADev); }

// The call to the reader first, exactly as the interpreter would make it without the
// recorder (its failure goes on to the interpreter), then to the recording, whose failure
// only ends the recording.
template <class TCall>
void Forward(fz_context* ctx, fz_device* ADev, TCall&& ACall) {
  // ACall can run twice, once per device, so a callback passed in must not depend on running
  // exactly once.
  TContentRecorder* self = Self(ADev);
  fz_try(ctx) { ACall(self->Reader); }
  fz_catch(ctx) {
    self->Broken = true;
    fz_rethrow(ctx);
  }
  // After a mismatch the recording gets no further calls, not even the pops and ends that would
  // balance what it has already received. That does no harm, because a Broken list is never handed
  // out.
  if (self->Broken) return;
  fz_try(ctx) { ACall(self->Recording); }
  // The error stops here on purpose: the interpreter must not see a failure that the reader did
  // not have.
  fz_catch(ctx) { self->Broken = true; }
}

// Closes the recording only. A failure here is swallowed as in Forward, and Closed is set even
// then, since Broken alone is enough to withhold the list.
void CloseRecorder(fz_context* ctx, fz_device* ADev) {
  TContentRecorder* self = Self(ADev);
  fz_try(ctx) { fz_close_device(ctx, self->Recording); }
  fz_catch(ctx) { self->Broken = true; }
  self->Closed = true;
}

void DropRecorder(fz_context* ctx, fz_device* ADev) {
  TContentRecorder* self = Self(ADev);
  fz_drop_device(ctx, self->Recording);
  // The list is null here if TakeRecordedList has handed it out, and MuPDF's drop functions accept
  // null, so the new owner's list is not released.
  fz_drop_display_list(ctx, self->List);
  self->Recording = nullptr;
  self->List = nullptr;
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
  // Capturing by reference is sound in this and the following callbacks because Forward runs the
  // lambda before it returns.
  Forward(ctx, dev, [&](fz_device* D) { fz_fill_path(ctx, D, path, even_odd, ctm, cs, color, alpha, cp); });
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_stroke_path(ctx, D, path, stroke, ctm, cs, color, alpha, cp); });
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  Forward(ctx, dev, [&](fz_device* D) { fz_clip_path(ctx, D, path, even_odd, ctm, scissor); });
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
  Forward(ctx, dev, [&](fz_device* D) { fz_clip_stroke_path(ctx, D, path, stroke, ctm, scissor); });
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_fill_text(ctx, D, text, ctm, cs, color, alpha, cp); });
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_stroke_text(ctx, D, text, stroke, ctm, cs, color, alpha, cp); });
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  Forward(ctx, dev, [&](fz_device* D) { fz_clip_text(ctx, D, text, ctm, scissor); });
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor) {
  Forward(ctx, dev, [&](fz_device* D) { fz_clip_stroke_text(ctx, D, text, stroke, ctm, scissor); });
}

void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  Forward(ctx, dev, [&](fz_device* D) { fz_ignore_text(ctx, D, text, ctm); });
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_fill_shade(ctx, D, shade, ctm, alpha, cp); });
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_fill_image(ctx, D, image, ctm, alpha, cp); });
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_fill_image_mask(ctx, D, image, ctm, cs, color, alpha, cp); });
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  Forward(ctx, dev, [&](fz_device* D) { fz_clip_image_mask(ctx, D, image, ctm, scissor); });
}

void PopClip(fz_context* ctx, fz_device* dev) {
  // Clips, masks, groups, tiles and layers come in begin and end pairs, so both halves must be
  // forwarded or the nesting in the recorded list would no longer match the content.
  Forward(ctx, dev, [&](fz_device* D) { fz_pop_clip(ctx, D); });
}

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
               fz_color_params cp) {
  Forward(ctx, dev, [&](fz_device* D) { fz_begin_mask(ctx, D, area, luminosity, cs, bc, cp); });
}

void EndMask(fz_context* ctx, fz_device* dev) {
  Forward(ctx, dev, [&](fz_device* D) { fz_end_mask(ctx, D); });
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                int blendmode, float alpha) {
  Forward(ctx, dev, [&](fz_device* D) { fz_begin_group(ctx, D, area, cs, isolated, knockout, blendmode, alpha); });
}

void EndGroup(fz_context* ctx, fz_device* dev) {
  Forward(ctx, dev, [&](fz_device* D) { fz_end_group(ctx, D); });
}

// The reader's answer goes back to the interpreter (a tile it has already: the tile's
// content is not run again). The recording never has a tile already; when the two answers
// differ the recording misses the content that the interpreter then leaves out.
int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
              int id) {
  int reader = 0, recording = 0;
  // Comparing D with the reader tells the two runs of the lambda apart. If the reader answers 1
  // and the recording 0, the list becomes Broken and 1 is still returned. If the reader throws,
  // Forward rethrows and the comparison below is not reached.
  Forward(ctx, dev, [&](fz_device* D) {
    (D == Self(dev)->Reader ? reader : recording) = fz_begin_tile_id(ctx, D, area, view, xstep, ystep, ctm, id);
  });
  if (reader != recording) Self(dev)->Broken = true;
  return reader;
}

void EndTile(fz_context* ctx, fz_device* dev) {
  Forward(ctx, dev, [&](fz_device* D) { fz_end_tile(ctx, D); });
}

void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear) {
  Forward(ctx, dev, [&](fz_device* D) { fz_render_flags(ctx, D, set, clear); });
}

void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  Forward(ctx, dev, [&](fz_device* D) { fz_set_default_colorspaces(ctx, D, cs); });
}

void BeginLayer(fz_context* ctx, fz_device* dev, const char* name) {
  Forward(ctx, dev, [&](fz_device* D) { fz_begin_layer(ctx, D, name); });
}

void EndLayer(fz_context* ctx, fz_device* dev) {
  Forward(ctx, dev, [&](fz_device* D) { fz_end_layer(ctx, D); });
}

}  // namespace

// Returns a device that the caller must close and drop; AReader stays the caller's. Throws through
// MuPDF's error handling when something cannot be created, after releasing what was made so far.
fz_device* NewContentRecorder(fz_context* ctx, fz_device* AReader) {
  // No page size is known here, so the list gets infinite bounds.
  fz_display_list* list = fz_new_display_list(ctx, fz_infinite_rect);
  fz_device* recording = nullptr;
  fz_try(ctx) { recording = fz_new_list_device(ctx, list); }
  fz_catch(ctx) {
    fz_drop_display_list(ctx, list);
    fz_rethrow(ctx);
  }
  TContentRecorder* dev = nullptr;
  fz_try(ctx) { dev = fz_new_derived_device(ctx, TContentRecorder); }
  // No recorder exists yet to own the recording and the list, so both are released by hand before
  // the error goes on.
  fz_catch(ctx) {
    fz_drop_device(ctx, recording);
    fz_drop_display_list(ctx, list);
    fz_rethrow(ctx);
  }
  // From here on the recorder owns the recording and the list. Only plain assignments follow, so
  // no failure can leave it half set up.
  dev->Reader = AReader;
  dev->Recording = recording;
  dev->List = list;
  dev->Broken = false;
  dev->Closed = false;
  // The interpreter reads the hints of the device it runs into; it sees the reader's, and
  // a reader with hints of its own is not one whose run a plain recording would repeat.
  dev->Super.hints = AReader->hints;
  // The recorder still works as a plain pass-through in this state: Forward serves the reader,
  // records nothing, and TakeRecordedList returns null.
  if (AReader->hints != 0) dev->Broken = true;
  dev->Super.close_device = CloseRecorder;
  dev->Super.drop_device = DropRecorder;
  // MuPDF silently skips a callback that is null. A drawing call left out of this table would
  // therefore reach neither device, and Broken would not show it.
  dev->Super.fill_path = FillPath;
  dev->Super.stroke_path = StrokePath;
  dev->Super.clip_path = ClipPath;
  dev->Super.clip_stroke_path = ClipStrokePath;
  dev->Super.fill_text = FillText;
  dev->Super.stroke_text = StrokeText;
  dev->Super.clip_text = ClipText;
  dev->Super.clip_stroke_text = ClipStrokeText;
  dev->Super.ignore_text = IgnoreText;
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

// Hands the list to the caller, who must then drop it. Call it after the recorder is closed and
// before it is dropped. Null means there is no faithful recording, so the caller needs another way
// to get the content; a second call also returns null.
fz_display_list* TakeRecordedList(fz_context*, fz_device* ARecorder) {
  TContentRecorder* self = Self(ARecorder);
  if (!self || self->Broken || !self->Closed) return nullptr;
  fz_display_list* list = self->List;
  // Clearing the field moves the ownership; otherwise DropRecorder would release the list under
  // its new owner.
  self->List = nullptr;
  return list;
}

}  // namespace pdft::mu
