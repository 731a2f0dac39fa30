#pragma once
// Recording a page's content while another device reads it: one run of the content both
// feeds the reader (the text layer's device) and records the display list that the
// page's renderings replay (TPdfPage's contents list), instead of a second run of its own.
// Only files under src/core/pdf include this.

#include "core/pdf/MuPdfContext.h"

namespace pdft::mu {

struct TContentRecorder;

// Inside fz_try. A device that hands every call on to AReader first, then records it into a
// new display list. AReader's failures reach the caller as they would without the
// recorder; a failure of the recording only ends the recording. The recorder is closed and
// dropped with fz_close_device / fz_drop_device (AReader is neither closed nor dropped).
fz_device* NewContentRecorder(fz_context* ctx, fz_device* AReader);

// After the run and fz_close_device: the recorded list (the caller owns it) when every call
// reached both devices, else null (nothing to drop). Only once per recorder.
fz_display_list* TakeRecordedList(fz_context* ctx, fz_device* ARecorder);

}  // namespace pdft::mu
