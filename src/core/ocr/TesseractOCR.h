#pragma once
// TTesseractOCR5: one OCR recognition handle over the run-time bound OCR library.
//
// It takes an image from a file, from an encoded image in memory or from a bitmap,
// restricts recognition to a rectangle, and recognises either on the calling thread or on
// a thread of its own (one per engine, started on first use), with begin, progress and end
// notifications. The results are the text as UTF-8 (line ends CR LF), as hOCR, and, after a
// recognition with layout analysis, the page layout tree.
//
// Notifications: without a dispatcher they are called on the recognition thread; with one
// (SetDispatcher) each is handed to it and the recognition thread waits until it ran, so a
// window can deliver them on its own thread (the window posts them to its event loop). The
// interface knows nothing of any window system. Results are read after the end event.
//
// While a recognition runs (Busy), the setters and a second recognition are refused. The
// cancel flag belongs to the engine, so several engines may recognise at once on threads
// of their own (one engine per thread).
//
// Failures: the constructor throws std::runtime_error "Tesseract library is not loaded" /
// "Leptonica library is not loaded" (or a loader's missing-function message); the other
// members answer false or empty. The destructor cancels a running recognition and waits
// for it; notifications not yet delivered are then dropped.
//
// Thread rule: the members are called from the owner's thread (the one that made the
// engine); the handlers run there too when a dispatcher is set.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/ocr/TesseractPageLayout.h"

namespace pdft {

enum TessPageSegMode : int {
  PSM_OSD_ONLY = 0, PSM_AUTO_OSD = 1, PSM_AUTO_ONLY = 2, PSM_AUTO = 3, PSM_SINGLE_COLUMN = 4,
  PSM_SINGLE_BLOCK_VERT_TEXT = 5, PSM_SINGLE_BLOCK = 6, PSM_SINGLE_LINE = 7, PSM_SINGLE_WORD = 8,
  PSM_CIRCLE_WORD = 9, PSM_SINGLE_CHAR = 10, PSM_SPARSE_TEXT = 11, PSM_SPARSE_TEXT_OSD = 12, PSM_RAW_LINE = 13
};

class TTesseractOCR5;

using TRecognizeBeginEvent = std::function<void(TTesseractOCR5* ASender)>;
using TRecognizeProgressEvent = std::function<void(TTesseractOCR5* ASender, int AProgress, bool& ACancel)>;
using TRecognizeEndEvent = std::function<void(TTesseractOCR5* ASender, bool ACanceled)>;
// Hands a call to the owner's thread; the call must run exactly once, later or at once.
using TOcrDispatcher = std::function<void(std::function<void()> ACall)>;

// Largest image the engine accepts, per side, in pixels.
constexpr int MaxOcrImageSide = 10000;

class TTesseractOCR5 {
public:
  // Loads the libraries when they are not loaded yet (ADllPath searched first), creates
  // the handle and the layout object.
  explicit TTesseractOCR5(const std::string& ADllPath);
  ~TTesseractOCR5();
  TTesseractOCR5(const TTesseractOCR5&) = delete;
  TTesseractOCR5& operator=(const TTesseractOCR5&) = delete;

  // Loads the language data ("eng", "kor", "kor+eng") from ADataPath (the folder holding
  // the .traineddata files). True on success; false while busy.
  bool Initialize(const std::string& ADataPath, const std::string& ALanguage);
  // Sets one of the library's parameters; false for an unknown name or while busy.
  bool SetVariable(const std::string& AName, const std::string& AValue);
  const std::string& DataPath() const { return FDataPath; }
  const std::string& Language() const { return FLanguage; }

  // The source image. False (nothing changed) while busy, when the image cannot be read,
  // or when a side is 0 or above MaxOcrImageSide.
  bool SetImage(const std::string& AFileName);
  bool SetImage(const std::vector<uint8_t>& AEncodedImage);
  bool SetImage(const TBitmap& ABitmap);
  int ImageWidth() const { return FImageWidth; }
  int ImageHeight() const { return FImageHeight; }
  // Pixels per inch of the image (used by the library's size heuristics); ignored while busy.
  void SetSourceResolution(int APpi);
  // Restricts recognition to (left, top) - (right, bottom) in image pixels (clipped to the
  // image); boxes of the layout stay in pixels of the whole image. Ignored while busy.
  void SetRectangle(int ALeft, int ATop, int ARight, int ABottom);
  void SetPageSegMode(TessPageSegMode AMode);

  // Recognition with layout analysis. With AUseThread it returns at once and the work runs
  // on the engine's thread (notifications always sent there); otherwise on this thread
  // (notifications unless ASilent). Ignored while busy.
  void Recognize(bool AUseThread, bool ASilent);
  // Synchronous recognition without layout analysis; the text (empty while busy).
  std::string RecognizeAsText(bool ASilent);
  // Asks a running recognition to stop at the library's next check.
  void CancelRecognize();
  // Waits until no recognition runs (not from inside a handler).
  void WaitForIdle();

  bool Busy() const { return FBusy.load(); }
  int Progress() const { return FProgress.load(); }
  const std::string& UTF8Text() const { return FUTF8Text; }
  const std::string& HOCRText() const { return FHOCRText; }
  TTesseractPageLayout& PageLayout() { return *FPageLayout; }
  const TTesseractPageLayout& PageLayout() const { return *FPageLayout; }

  void SetOnRecognizeBegin(TRecognizeBeginEvent A) { FOnRecognizeBegin = std::move(A); }
  void SetOnRecognizeProgress(TRecognizeProgressEvent A) { FOnRecognizeProgress = std::move(A); }
  void SetOnRecognizeEnd(TRecognizeEndEvent A) { FOnRecognizeEnd = std::move(A); }
  void SetDispatcher(TOcrDispatcher A) { FDispatcher = std::move(A); }

  // A zero-terminated UTF-8 string of the library as a string (empty for null), released
  // with the library's TessDeleteText when ADelete.
  static std::string PUTF8CharToString(char* AText, bool ADelete);

private:
  struct TShared;
  void RecognizeStep(bool ASilent);
  void Deliver(const std::function<void()>& ACall);
  void WorkerLoop();
  void ReplaceImage(void* APix, int AWidth, int AHeight);
  static bool CancelFunc(void* AThis, int AWords);
  static bool ProgressFunc(void* AMonitor, int ALeft, int ARight, int ATop, int ABottom);

  void* FTessBaseAPI = nullptr;
  void* FSourcePixImage = nullptr;
  void* FProgressMonitor = nullptr;
  std::string FDataPath;
  std::string FLanguage;
  std::string FUTF8Text;
  std::string FHOCRText;
  std::atomic<bool> FBusy{false};
  std::atomic<int> FProgress{0};
  std::atomic<bool> FCancel{false};
  bool FLayoutAnalyse = false;
  int FImageWidth = 0;
  int FImageHeight = 0;
  // The grey pixels of a bitmap source (a pix source keeps FSourcePixImage instead).
  std::vector<uint8_t> FGrey;
  int FPpi = 0;
  std::unique_ptr<TTesseractPageLayout> FPageLayout;
  TRecognizeBeginEvent FOnRecognizeBegin;
  TRecognizeProgressEvent FOnRecognizeProgress;
  TRecognizeEndEvent FOnRecognizeEnd;
  TOcrDispatcher FDispatcher;

  // The recognition thread: waits for a job, runs it, waits again.
  std::shared_ptr<TShared> FShared;
  std::thread FRecognizerThread;
  std::thread::id FOwnerThread;
};

}  // namespace pdft
