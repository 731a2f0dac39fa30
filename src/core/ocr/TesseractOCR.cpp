/*
 * Runs Tesseract on one image at a time and keeps the text, hOCR and layout of the last run.
 * Threaded and direct calls both end in RecognizeStep; the worker thread is started by the first
 * threaded call and then reused. FBusy is claimed before a run, and while it is set the setters
 * refuse to work. The mutex and condition variable in FShared carry jobs, the idle state and the
 * handing of notifications to the dispatcher. An image comes before its resolution and rectangle,
 * because a new image resets both.
 */
#include "core/ocr/TesseractOCR.h"

#include <algorithm>
#include <stdexcept>

#include "core/ocr/TesseractApi.h"
#include "core/ocr/TesseractLib.h"

namespace pdft {

using ocrapi::Lept;
using ocrapi::Tess;

// Held through a shared_ptr, so a notification still queued in the dispatcher can lock M and read
// Alive after the engine is gone.
struct TTesseractOCR5::TShared {
  std::mutex M;
  std::condition_variable Cv;
  // Cleared when the worker takes the job, not when it finishes; FBusy covers the time in between.
  bool HasJob = false;
  bool Stop = false;
  // False once the engine is being destroyed: notifications still queued are dropped and
  // the recognition thread no longer waits for them.
  bool Alive = true;
};

namespace {

// The library's line ends become CR LF.
std::string ToCrLf(const std::string& AText) {
  std::string out;
  out.reserve(AText.size() + AText.size() / 16);
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    // A line end that already has its CR is left alone, so "a\r\nb" stays as it is and "a\nb"
    // gains one byte.
    if (c == '\n' && (i == 0 || AText[i - 1] != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// Whether the last recognition found no word at all.
bool NoWords(TessBaseAPI* AApi) {
  // Without an iterator there is no result to walk, which counts as no words. The walk ends at the
  // first word that has text.
  TessResultIterator* it = Tess().TessBaseAPIGetIterator(AApi);
  if (!it) return true;
  bool none = true;
  do {
    char* w = Tess().TessResultIteratorGetUTF8Text(it, tesseract::RIL_WORD);
    if (w) {
      none = none && *w == 0;
      Tess().TessDeleteText(w);
    }
  } while (none && Tess().TessResultIteratorNext(it, tesseract::RIL_WORD));
  Tess().TessResultIteratorDelete(it);
  return none;
}

bool SizeAccepted(int AWidth, int AHeight) {
  return AWidth > 0 && AHeight > 0 && AWidth <= MaxOcrImageSide && AHeight <= MaxOcrImageSide;
}

}  // namespace

TTesseractOCR5::TTesseractOCR5(const std::string& ADllPath) : FShared(std::make_shared<TShared>()) {
  // The result is ignored because false also means that another thread loaded the library
  // meanwhile; the check below decides.
  if (!TesseractLibLoaded()) InitTesseractLib(ADllPath);
  if (!TesseractLibLoaded()) throw std::runtime_error("Tesseract library is not loaded");
  if (!LeptonicaLibLoaded()) InitLeptonicaLib(ADllPath);
  if (!LeptonicaLibLoaded()) throw std::runtime_error("Leptonica library is not loaded");
  FOwnerThread = std::this_thread::get_id();
  auto* api = Tess().TessBaseAPICreate();
  if (!api) throw std::runtime_error("Tesseract library is not loaded");
  FTessBaseAPI = api;
  ETEXT_DESC* monitor = Tess().TessMonitorCreate();
  Tess().TessMonitorSetCancelFunc(monitor, &TTesseractOCR5::CancelFunc);
  // The monitor keeps this pointer for both callbacks, so the engine must stay at the same address
  // while the monitor exists.
  Tess().TessMonitorSetCancelThis(monitor, this);
  Tess().TessMonitorSetProgressFunc(monitor, reinterpret_cast<TessProgressFunc>(&TTesseractOCR5::ProgressFunc));
  FProgressMonitor = monitor;
  FPageLayout = std::make_unique<TTesseractPageLayout>(FTessBaseAPI);
}

TTesseractOCR5::~TTesseractOCR5() {
  // Makes CancelFunc answer true, so a running recognition ends early instead of holding up the
  // join below.
  if (FBusy) FCancel = true;
  {
    std::lock_guard<std::mutex> lock(FShared->M);
    FShared->Stop = true;
    // Releases a worker waiting in Deliver. If the dispatcher runs its calls on this very thread,
    // the join would otherwise never return.
    FShared->Alive = false;
  }
  FShared->Cv.notify_all();
  if (FRecognizerThread.joinable()) FRecognizerThread.join();
  // The layout was built on the engine handle, so it goes before the handle does, and both only
  // after the worker has ended.
  FPageLayout.reset();
  auto* api = static_cast<TessBaseAPI*>(FTessBaseAPI);
  if (api) {
    Tess().TessBaseAPIEnd(api);
    Tess().TessBaseAPIDelete(api);
  }
  if (FProgressMonitor) Tess().TessMonitorDelete(static_cast<ETEXT_DESC*>(FProgressMonitor));
  if (FSourcePixImage) {
    PIX* pix = static_cast<PIX*>(FSourcePixImage);
    Lept().pixDestroy(&pix);
  }
}

bool TTesseractOCR5::Initialize(const std::string& ADataPath, const std::string& ALanguage) {
  if (!FTessBaseAPI || FBusy) return false;
  auto* api = static_cast<TessBaseAPI*>(FTessBaseAPI);
  FDataPath = ADataPath;
  // The library's own diagnostics (resolution guesses, missing data) go nowhere: callers
  // report failures themselves.
  Tess().TessBaseAPISetVariable(api, "debug_file", "/dev/null");
  // Zero means success here. After a failure the language is left empty.
  const bool ok = Tess().TessBaseAPIInit3(api, ADataPath.c_str(), ALanguage.c_str()) == 0;
  FLanguage = ok ? ALanguage : std::string();
  if (ok) {
    Tess().TessBaseAPISetVariable(api, "debug_file", "/dev/null");
    // Hangul set in lines is otherwise often taken for vertical text, whose lines are then
    // read across and mostly lost; horizontal text is what the pages here carry.
    Tess().TessBaseAPISetVariable(api, "textord_tabfind_vertical_text", "0");
  }
  return ok;
}

bool TTesseractOCR5::SetVariable(const std::string& AName, const std::string& AValue) {
  if (!FTessBaseAPI || FBusy) return false;
  return Tess().TessBaseAPISetVariable(static_cast<TessBaseAPI*>(FTessBaseAPI), AName.c_str(), AValue.c_str()) != 0;
}

// Takes ownership of APix, which is null for a bitmap source. FGrey is emptied as well, so at most
// one of the two holds the current image, and SetRectangle can tell by that which one to cut.
// Resolution and layout offset belonged to the old image and are reset.
void TTesseractOCR5::ReplaceImage(void* APix, int AWidth, int AHeight) {
  if (FSourcePixImage) {
    PIX* old = static_cast<PIX*>(FSourcePixImage);
    Lept().pixDestroy(&old);
  }
  FSourcePixImage = APix;
  FGrey.clear();
  FPpi = 0;
  FPageLayout->SetOffset(0, 0);
  FImageWidth = AWidth;
  FImageHeight = AHeight;
}

bool TTesseractOCR5::SetImage(const std::string& AFileName) {
  if (FBusy || !FTessBaseAPI) return false;
  PIX* pix = Lept().pixRead(AFileName.c_str());
  if (!pix) return false;
  const int w = Lept().pixGetWidth(pix), h = Lept().pixGetHeight(pix);
  // Checked before ReplaceImage, so a refused file leaves the previous image in place.
  if (!SizeAccepted(w, h)) {
    Lept().pixDestroy(&pix);
    return false;
  }
  ReplaceImage(pix, w, h);
  // The picture also stays with this object, because SetRectangle cuts its parts from it.
  Tess().TessBaseAPISetImage2(static_cast<TessBaseAPI*>(FTessBaseAPI), pix);
  return true;
}

bool TTesseractOCR5::SetImage(const std::vector<uint8_t>& AEncodedImage) {
  if (FBusy || !FTessBaseAPI || AEncodedImage.empty()) return false;
  PIX* pix = Lept().pixReadMem(AEncodedImage.data(), AEncodedImage.size());
  if (!pix) return false;
  const int w = Lept().pixGetWidth(pix), h = Lept().pixGetHeight(pix);
  // A refused picture is still owned here and has to be released; the current image is untouched.
  if (!SizeAccepted(w, h)) {
    Lept().pixDestroy(&pix);
    return false;
  }
  ReplaceImage(pix, w, h);
  Tess().TessBaseAPISetImage2(static_cast<TessBaseAPI*>(FTessBaseAPI), pix);
  return true;
}

bool TTesseractOCR5::SetImage(const TBitmap& ABitmap) {
  if (FBusy || !FTessBaseAPI || !SizeAccepted(ABitmap.Width(), ABitmap.Height())) return false;
  // Grey levels (what the library binarises anyway), alpha composed onto white.
  const int w = ABitmap.Width(), h = ABitmap.Height();
  // Widened to size_t before multiplying, so the pixel count is not computed in int.
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = ABitmap.ScanLine(y);
    uint8_t* d = grey.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, s += 4) {
      const unsigned a = s[3];
      // The bytes are in the order blue, green, red, alpha, and the weights add up to 1000. Pure
      // red gives 255 * 299 / 1000 = 76; black at alpha 128 becomes 127 on white.
      const unsigned luma = (s[2] * 299u + s[1] * 587u + s[0] * 114u) / 1000u;
      d[x] = static_cast<uint8_t>((luma * a + 255u * (255u - a)) / 255u);
    }
  }
  ReplaceImage(nullptr, w, h);
  // Has to follow ReplaceImage, which clears FGrey.
  FGrey = std::move(grey);
  // The library copies the pixels.
  Tess().TessBaseAPISetImage(static_cast<TessBaseAPI*>(FTessBaseAPI), FGrey.data(), w, h, 1, w);
  return true;
}

void TTesseractOCR5::SetSourceResolution(int APpi) {
  if (FBusy || !FTessBaseAPI || APpi <= 0) return;
  // Remembered so that SetRectangle can give it again for the part it cuts out.
  FPpi = APpi;
  Tess().TessBaseAPISetSourceResolution(static_cast<TessBaseAPI*>(FTessBaseAPI), APpi);
}

void TTesseractOCR5::SetRectangle(int ALeft, int ATop, int ARight, int ABottom) {
  if (FBusy || !FTessBaseAPI || FImageWidth <= 0 || FImageHeight <= 0) return;
  // Corners may come in either order and may lie outside: in an image 1000 wide, 1200 and 900
  // become 900 to 1000.
  const int l = std::clamp(std::min(ALeft, ARight), 0, FImageWidth);
  const int r = std::clamp(std::max(ALeft, ARight), 0, FImageWidth);
  const int t = std::clamp(std::min(ATop, ABottom), 0, FImageHeight);
  const int b = std::clamp(std::max(ATop, ABottom), 0, FImageHeight);
  auto* api = static_cast<TessBaseAPI*>(FTessBaseAPI);
  // The library's own rectangle loses the text of a part of a page here, so the part is
  // cut out and recognised as an image of its own; the layout moves its boxes back.
  if (FSourcePixImage) {
    // The whole image needs no cutting, and handing it over again undoes an earlier rectangle.
    if (r - l == FImageWidth && b - t == FImageHeight) {
      Tess().TessBaseAPISetImage2(api, static_cast<PIX*>(FSourcePixImage));
    } else if (r > l && b > t) {
      // Cut from the kept full image, never from an earlier part, so rectangles are always in
      // full-image pixels.
      BOX* box = Lept().boxCreate(l, t, r - l, b - t);
      PIX* part = box ? Lept().pixClipRectangle(static_cast<PIX*>(FSourcePixImage), box, nullptr) : nullptr;
      if (box) Lept().boxDestroy(&box);
      if (!part) return;
      Tess().TessBaseAPISetImage2(api, part);
      Lept().pixDestroy(&part);
    } else {
      // An empty rectangle changes nothing: the image and offset set before stay in force.
      return;
    }
  } else if (!FGrey.empty() && r > l && b > t) {
    // Rows are packed without gaps, so the source steps by the full image width and the part by
    // its own.
    std::vector<uint8_t> part(static_cast<size_t>(r - l) * (b - t));
    for (int y = t; y < b; ++y)
      std::copy_n(FGrey.data() + static_cast<size_t>(y) * FImageWidth + l, r - l,
                  part.data() + static_cast<size_t>(y - t) * (r - l));
    Tess().TessBaseAPISetImage(api, part.data(), r - l, b - t, 1, r - l);
  } else {
    return;
  }
  if (FPpi > 0) Tess().TessBaseAPISetSourceResolution(api, FPpi);
  // A word found at (10, 20) in a part cut at (300, 400) belongs at (310, 420) of the full image.
  FPageLayout->SetOffset(l, t);
}

void TTesseractOCR5::SetPageSegMode(TessPageSegMode AMode) {
  if (FBusy || !FTessBaseAPI) return;
  Tess().TessBaseAPISetPageSegMode(static_cast<TessBaseAPI*>(FTessBaseAPI),
                                   static_cast<tesseract::PageSegMode>(AMode));
}

void TTesseractOCR5::Recognize(bool AUseThread, bool ASilent) {
  // Claims the engine in one atomic step; of two callers at once, the second returns without
  // starting anything.
  if (FBusy.exchange(true)) return;
  FLayoutAnalyse = true;
  FCancel = false;
  if (!AUseThread) {
    RecognizeStep(ASilent);
    return;
  }
  if (!FRecognizerThread.joinable()) FRecognizerThread = std::thread([this] { WorkerLoop(); });
  {
    std::lock_guard<std::mutex> lock(FShared->M);
    FShared->HasJob = true;
  }
  FShared->Cv.notify_all();
}

std::string TTesseractOCR5::RecognizeAsText(bool ASilent) {
  if (FBusy.exchange(true)) return {};
  // Skips the layout analysis, so the page layout is empty after this call.
  FLayoutAnalyse = false;
  FCancel = false;
  RecognizeStep(ASilent);
  return FUTF8Text;
}

void TTesseractOCR5::CancelRecognize() {
  // Ignored while idle. Each new run clears the flag when it starts.
  if (FBusy) FCancel = true;
}

void TTesseractOCR5::WaitForIdle() {
  std::unique_lock<std::mutex> lock(FShared->M);
  // Both are needed: HasJob drops as soon as the worker takes the job, while FBusy lasts to the
  // end of the run. A begin or progress handler must not wait here, since FBusy stays set until
  // after it returns.
  FShared->Cv.wait(lock, [&] { return !FShared->HasJob && !FBusy; });
}

void TTesseractOCR5::WorkerLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FShared->M);
      FShared->Cv.wait(lock, [&] { return FShared->Stop || FShared->HasJob; });
      // Stop wins over a waiting job, which is dropped; clearing both flags lets a waiter in
      // WaitForIdle go on.
      if (FShared->Stop) {
        FShared->HasJob = false;
        FBusy = false;
        break;
      }
      FShared->HasJob = false;
    }
    // A threaded recognition always reports.
    RecognizeStep(false);
  }
  FShared->Cv.notify_all();
}

void TTesseractOCR5::RecognizeStep(bool ASilent) {
  FBusy = true;
  FProgress = 0;
  FUTF8Text.clear();
  FHOCRText.clear();
  FPageLayout->Clear();
  try {
    // Inside the try block, so an exception from the handler leaves an empty result and FBusy is
    // still released below.
    if (!ASilent && FOnRecognizeBegin) Deliver([this] { FOnRecognizeBegin(this); });
    auto* api = static_cast<TessBaseAPI*>(FTessBaseAPI);
    UseOneOcrThread();
    const bool haveImage = FImageWidth > 0 && FImageHeight > 0;
    if (haveImage && !FCancel &&
        Tess().TessBaseAPIRecognize(api, static_cast<ETEXT_DESC*>(FProgressMonitor)) == 0 && !FCancel) {
      // The automatic page layout misses short pieces of Hangul altogether (it finds no
      // block at all); such a page is read again as one block of text.
      if (!FCancel && Tess().TessBaseAPIGetPageSegMode(api) == tesseract::PSM_AUTO && NoWords(api)) {
        Tess().TessBaseAPISetPageSegMode(api, tesseract::PSM_SINGLE_BLOCK);
        const bool again = Tess().TessBaseAPIRecognize(api, static_cast<ETEXT_DESC*>(FProgressMonitor)) == 0;
        // Put back before the outcome is looked at, so a failed or cancelled second reading does
        // not leave the mode changed.
        Tess().TessBaseAPISetPageSegMode(api, tesseract::PSM_AUTO);
        // Leads to the handler below, which empties all three results. A first reading that fails
        // or is cancelled leaves them empty too, as they were cleared at the start.
        if (!again || FCancel) throw std::runtime_error("recognition stopped");
      }
      FUTF8Text = ToCrLf(PUTF8CharToString(Tess().TessBaseAPIGetUTF8Text(api), true));
      FHOCRText = ToCrLf(PUTF8CharToString(Tess().TessBaseAPIGetHOCRText(api, 0), true));
      // Has to happen before another image or recognition replaces the results held by the engine
      // handle.
      if (FLayoutAnalyse) FPageLayout->AnalyseLayout();
    }
  } catch (...) {
    // Out of memory in the middle of a page: the page has no result.
    FUTF8Text.clear();
    FHOCRText.clear();
    FPageLayout->Clear();
  }
  // Read before FBusy is released, because from then on a new run may reset the flag.
  const bool canceled = FCancel;
  {
    // Changed under the lock so that WaitForIdle cannot miss the wake-up between testing FBusy and
    // going to sleep.
    std::lock_guard<std::mutex> lock(FShared->M);
    FBusy = false;
  }
  FShared->Cv.notify_all();
  // Comes after FBusy is released, so the handler may set a new image or start the next run. Its
  // exceptions stop here; on the worker thread they would end the process.
  if (!ASilent && FOnRecognizeEnd) {
    try {
      Deliver([this, canceled] { FOnRecognizeEnd(this, canceled); });
    } catch (...) {
    }
  }
}

// Runs a notification on the dispatcher's side and waits until it is done, so a cancel request
// from a progress handler is in place before recognition goes on. Without a dispatcher, or on the
// owner thread, it is a plain call, as waiting there could block the thread that has to run it.
void TTesseractOCR5::Deliver(const std::function<void()>& ACall) {
  if (!FDispatcher || std::this_thread::get_id() == FOwnerThread) {
    ACall();
    return;
  }
  auto shared = FShared;
  {
    std::lock_guard<std::mutex> lock(shared->M);
    if (!shared->Alive) return;
  }
  auto done = std::make_shared<bool>(false);
  // Captures the shared state and not the engine, and keeps the done flag on the heap, since the
  // queued call may run after this wait was given up. The handler runs outside the lock, so it can
  // call methods that take it.
  FDispatcher([shared, done, call = ACall] {
    bool alive;
    {
      std::lock_guard<std::mutex> lock(shared->M);
      alive = shared->Alive;
    }
    if (alive) call();
    {
      std::lock_guard<std::mutex> lock(shared->M);
      *done = true;
    }
    shared->Cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->M);
  shared->Cv.wait(lock, [&] { return *done || !shared->Alive; });
}

bool TTesseractOCR5::CancelFunc(void* AThis, int /*AWords*/) {
  auto* self = static_cast<TTesseractOCR5*>(AThis);
  return self && self->FCancel.load();
}

bool TTesseractOCR5::ProgressFunc(void* AMonitor, int, int, int, int) {
  auto* monitor = static_cast<ETEXT_DESC*>(AMonitor);
  auto* self = static_cast<TTesseractOCR5*>(Tess().TessMonitorGetCancelThis(monitor));
  if (!self || !self->FOnRecognizeProgress) return false;
  const int progress = Tess().TessMonitorGetProgress(monitor);
  // One notification per percent.
  if (progress == self->FProgress.exchange(progress)) return false;
  self->Deliver([self, progress] {
    // The handler sees the present state and can turn it to true; setting it to false does not
    // take back a cancel already requested.
    bool cancel = self->FCancel;
    self->FOnRecognizeProgress(self, progress, cancel);
    if (cancel) self->FCancel = true;
  });
  // Cancelling does not go through this result: the library asks CancelFunc, which reads FCancel.
  return false;
}

std::string TTesseractOCR5::PUTF8CharToString(char* AText, bool ADelete) {
  if (!AText) return {};
  std::string s(AText);
  // The text was allocated by the library and must be released by it, after the copy has been
  // made.
  if (ADelete && Tess().TessDeleteText) Tess().TessDeleteText(AText);
  return s;
}

}  // namespace pdft
