#pragma once
// One page translation done away from the window's documents, so that its engine requests
// (and the layout model) can run on a thread of their own while the window stays live.
//
// The GUI thread copies the page into a one-page document (ExtractPage), records the
// source view's geometry (TFrameGeometry) and the settings as values; ComposePage then
// opens that copy in a page frame of its own with the same geometry, composes the
// translated page with a TPageCreator into a document of its own and hands back the new
// page as the bytes of a one-page document and the blocks in the source view's pixels;
// the GUI thread appends that page to the translated document (AppendComposedPage). Only
// bytes and values cross between the threads: no document is used by two threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include "core/ocr/OcrSetup.h"
#include "core/pdf/PdfStreamWriter.h"
#include "core/pdf/PdfTypes.h"
#include "core/pipeline/PageTextModel.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TranslationReport.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

class TOnnxModel;
class TPdfDocument;

// Everything of a view's geometry that decides its device pixels.
struct TFrameGeometry {
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool Headless = true;
  double DpiX = 96;
  double DpiY = 96;
  int VertBarWidth = 0;
  int HorzBarHeight = 0;
  TPdfControlScaleMode ScaleMode = TPdfControlScaleMode::smFitAuto;
  int ZoomPercentage = 100;
  TPdfPageRotation Rotation = TPdfPageRotation::prNormal;
  uint32_t PageShadowColor = clNone;
  int PageShadowSize = 4;
  int PageShadowPadding = 44;
  int HorzScrollPos = 0;
  int VertScrollPos = 0;
  // Where the page lies in the view; the blocks are moved by any difference the copy shows.
  int DrawX = 0;
  int DrawY = 0;
};

// The geometry of AFrame (scroll-bar thickness as given: the frame does not report it).
TFrameGeometry CaptureGeometry(const TPdfPageFrame& AFrame, int AScrollBarExtent);
// Gives AFrame that geometry for its current page.
void ApplyGeometry(TPdfPageFrame& AFrame, const TFrameGeometry& AGeometry);

// The composer's settings as values.
struct TPageJobSettings {
  TTranslationOption Option;  // profile (its Engine decides), language pair, endpoints
  std::string FontFile;
  double LanguageScale = 1.0;
  double ShiftX = 0;
  double ShiftY = 0;
  // ShiftX / ShiftY are taken from the page's crop box (as a page view showing that page
  // sets them) instead of the two values above.
  bool ShiftFromCropBox = false;
  const TOnnxModel* YoloModel = nullptr;  // not owned; used by one job at a time
  std::string LayoutMethod = "AI";
  int PDFFontSize = 0;  // 0 = per block
  bool Figure = false;
  bool Table = false;
  bool NoFormImage = true;
  std::optional<TOcrSetup> Ocr;  // scanned pages are recognised first (when OCR is installed)
};

// After a cancel, the PDF work of the page goes on for at most this long (see ComposePage).
inline constexpr std::chrono::milliseconds KCancelGrace{3000};

struct TPageJobInput {
  std::vector<uint8_t> SourcePage;  // a one-page document with the page to translate
  TFrameGeometry Geometry;          // of the source view
  TPageJobSettings Settings;
  // Set by the window's cancel button: ends the page's engine waits and requests at once.
  std::shared_ptr<std::atomic<bool>> Cancel;
  // Set, the new page is serialized for this file where it was composed (Result.Streamed)
  // instead of being saved as a one-page document (Result.Page). Not owned.
  TPdfStreamWriter* Writer = nullptr;
  bool WriterForm = false;  // the page serialized as a form (a half of a side-by-side page)
};

struct TPageJobResult {
  bool Success = false;       // the composer's Execute answered true
  std::string Message;        // the composer's message, or the PDF layer's error
  bool Failed = false;        // the PDF layer raised (Message holds its text)
  TArrayPdfRect Rects;        // the blocks, in pixels of the source view
  std::vector<uint8_t> Page;  // a one-page document with the new page; empty when none
  TStreamedPage Streamed;     // the new page for AInput.Writer; Empty when none
  TPageTranslationReport Report;  // what became of the page's blocks
};

// A one-page document holding page AIndex of ASource, as bytes. GUI thread (the owner of
// ASource). Throws EPdfException when the copy fails.
std::vector<uint8_t> ExtractPage(TPdfDocument& ASource, int AIndex);

// The whole composition on documents of its own; any thread. Does not throw: failures of
// the PDF layer come back with Failed set. Once AInput.Cancel is set, the page's requests
// end at once and its PDF work within KCancelGrace; a page stopped that way comes back
// Failed, with the interruption's message and Report.Cancelled set.
TPageJobResult ComposePage(const TPageJobInput& AInput);

// Appends the page of a ComposePage result to ATarget; a source image it has in common
// with pages appended before (since the last save) is drawn from their copy, so it is
// stored once (AppendSharedPage). False when there was no page.
// GUI thread (the owner of ATarget). Throws EPdfException when the bytes cannot be read.
bool AppendComposedPage(TPdfDocument& ATarget, const std::vector<uint8_t>& APage);

}  // namespace pdft
