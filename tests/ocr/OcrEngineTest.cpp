// The OCR engine wrapper and its layout tree on the installed OCR library, with pages
// the tests render from known text.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "core/ocr/OcrPaths.h"
#include "core/ocr/TesseractLib.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfPng.h"
#include "ocr/OcrFixture.h"

namespace pdft {
namespace {

using test::CharacterErrorRate;

// With no folder of its own to offer, the search is left to the places FindTessdataDir knows.
std::string DataFor(const std::string& ALang) { return FindTessdataDir({}, ALang); }

// EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
// that returns one. A failed Initialize is reported here and the test goes on with the engine.
std::unique_ptr<TTesseractOCR5> Engine(const std::string& ALang = "eng") {
  auto e = std::make_unique<TTesseractOCR5>("");
  EXPECT_TRUE(e->Initialize(DataFor(ALang), ALang));
  return e;
}

using test::EnglishPage;

TEST(OcrLibrary, LoadedOnceAndEveryEngineSharesIt) {
  auto first = std::make_unique<TTesseractOCR5>("");
  EXPECT_TRUE(TesseractLibLoaded());
  EXPECT_TRUE(LeptonicaLibLoaded());
  // A second engine does not load again; the loaders answer false once loaded.
  auto second = std::make_unique<TTesseractOCR5>("");
  EXPECT_FALSE(InitTesseractLib(""));
  EXPECT_FALSE(InitLeptonicaLib(""));
  // Only the major version is fixed, so any 5.x library will do.
  EXPECT_EQ(TesseractVersion().substr(0, 2), "5.");
}

// The library and its name are shared by the whole process. The test therefore unloads the
// library, tries two wrong names and puts the right one back for the tests that follow.
TEST(OcrLibrary, MissingLibraryAndMissingFunctionAreReported) {
  // Another library under the OCR library's name: its first function is missing.
  const std::string saved = TesseractLibName;
  {
    // Engines keep the loaded library; none exists here.
    FreeTesseractLib();
    // This library exists, so opening it succeeds and the failure comes from looking up the first
    // function.
    TesseractLibName = "liblept.so.5";
    try {
      InitTesseractLib("");
      // Reached only if the call above did not throw.
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Error while loading Tesseract function: TessAltoRendererCreate");
    }
    // A load that fails halfway must not count as loaded, or the next attempt would be skipped.
    EXPECT_FALSE(TesseractLibLoaded());
    TesseractLibName = "libtesseract-absent.so.5";
    try {
      // The constructor loads the library itself, so the absent name shows up here as an exception
      // and no engine comes into being.
      TTesseractOCR5 engine("/nonexistent");
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Tesseract library is not loaded");
    }
  }
  TesseractLibName = saved;
  // True means that this call did the loading, which also proves that the failed attempts left
  // nothing behind.
  EXPECT_TRUE(InitTesseractLib(""));
}

TEST(OcrEngine, LanguageDataMissing) {
  TTesseractOCR5 engine("");
  // The same engine is used for all three calls: a failed Initialize must leave it able to take
  // good data later.
  EXPECT_FALSE(engine.Initialize("/nonexistent/tessdata", "eng"));
  EXPECT_FALSE(engine.Initialize(DataFor("eng"), "xyz"));
  EXPECT_TRUE(engine.Initialize(DataFor("eng"), "eng"));
  // Folders holding every part of the language only.
  EXPECT_EQ(FindTessdataDir("/nonexistent", "kor+eng"), "/usr/share/tesseract-ocr/5/tessdata");
  // One missing part is enough to refuse a folder, even though the data for kor is there.
  EXPECT_EQ(FindTessdataDir("/nonexistent", "kor+xyz"), "");
  EXPECT_EQ(FindTessdataDir("/nonexistent", "../eng"), "");
}

TEST(OcrEngine, ImagesThatCannotBeUsedAreRefused) {
  auto e = Engine();
  EXPECT_FALSE(e->SetImage(std::string("/nonexistent/page.png")));
  const std::string notImage = std::string(PDFT_BINARY_DIR) + "/ocr-not-an-image-" + std::to_string(::getpid()) + ".png";
  std::ofstream(notImage) << "this is not a picture";
  EXPECT_FALSE(e->SetImage(notImage));
  // The bytes begin like a GIF but stop before any picture data, so a check of the signature alone
  // would not refuse them.
  EXPECT_FALSE(e->SetImage(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}));
  EXPECT_FALSE(e->SetImage(std::vector<uint8_t>{}));
  EXPECT_FALSE(e->SetImage(TBitmap()));
  // One pixel over the limit in width alone is refused; the small height keeps the bitmap cheap.
  EXPECT_FALSE(e->SetImage(TBitmap(MaxOcrImageSide + 1, 8)));
  EXPECT_TRUE(e->SetImage(TBitmap(64, 32)));
  // Nothing to read on a blank image: no text, an empty tree.
  e->Recognize(false, true);
  // Folding drops blanks and line breaks, so a result made of line ends only still counts as no
  // text.
  EXPECT_EQ(test::FoldedU32(e->UTF8Text()), U"");
  EXPECT_TRUE(e->PageLayout().Blocks().empty());
  EXPECT_TRUE(e->PageLayout().Words().empty());
  // The tree is empty but ready: the layout was walked and held nothing. After Clear it is empty
  // and not ready.
  EXPECT_TRUE(e->PageLayout().DataReady());
}

TEST(OcrEngine, CleanEnglishPageAt300DpiIsReadBackWithItsWordsInTheirBoxes) {
  const test::TScannedPage& page = EnglishPage();
  auto e = Engine();
  ASSERT_TRUE(e->SetImage(page.Image));
  e->SetSourceResolution(300);
  e->SetPageSegMode(PSM_AUTO);
  const auto t0 = std::chrono::steady_clock::now();
  e->Recognize(false, true);
  // The time is recorded as a test property and has no limit, so a slow machine does not fail the
  // test.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double cer = CharacterErrorRate(page.Text, e->UTF8Text());
  RecordProperty("cer_english_300dpi", std::to_string(cer));
  RecordProperty("ms_english_300dpi", std::to_string(ms));
  EXPECT_LT(cer, 0.05) << e->UTF8Text();
  // Line ends as CR LF, also in the hOCR.
  EXPECT_NE(e->UTF8Text().find("\r\n"), std::string::npos);
  EXPECT_EQ(e->UTF8Text().find("\n\n"), std::string::npos);
  EXPECT_NE(e->HOCRText().find("ocrx_word"), std::string::npos);

  // Every word read as written lies inside the box the font gives it (a few pixels of
  // slack for anti-aliasing).
  const TTesseractPageLayout& layout = e->PageLayout();
  // The six lines hold 68 words; the margin leaves room for words the engine joins or drops.
  ASSERT_GE(layout.Words().size(), 60u);
  size_t matched = 0;
  for (const TTesseractWord* w : layout.Words()) {
    // The written word of that text nearest to it.
    const TOcrRect& r = w->BoundingRect();
    // Several words occur more than once, "the" twice in the first line alone, so equal text is
    // not enough and the nearest top-left corner decides. It stays null when no written word has
    // the text that was read.
    const test::TScanWord* best = nullptr;
    for (const test::TScanWord& s : page.Words)
      if (s.Text == w->Text() && (!best || std::hypot(s.Left - r.Left, s.Top - r.Top) <
                                               std::hypot(best->Left - r.Left, best->Top - r.Top)))
        best = &s;
    // A loop of one pass: continue on a null pointer skips the box checks only, and the language
    // and confidence checks below still run for a misread word.
    for (const test::TScanWord* sp : {best}) {
      if (!sp) continue;
      const test::TScanWord& s = *sp;
      EXPECT_GE(r.Left, s.Left - 4) << w->Text();
      EXPECT_LE(r.Right, s.Right + 4) << w->Text();
      EXPECT_GE(r.Top, s.Top - 4) << w->Text();
      EXPECT_LE(r.Bottom, s.Bottom + 4) << w->Text();
      ++matched;
      break;
    }
    EXPECT_EQ(w->Language(), "eng");
    EXPECT_GT(w->Confidence(), 0);
  }
  // Misread words find no partner and are not counted. With 68 words at least 61 must match (612 /
  // 10 in whole numbers).
  EXPECT_GE(matched, layout.Words().size() * 9 / 10);
  EXPECT_GT(layout.MeanWordConfidence(), 80);
}

TEST(OcrEngine, LayoutTreeAndFlatListsHoldTheSameNodes) {
  auto e = Engine();
  ASSERT_TRUE(e->SetImage(EnglishPage().Image));
  e->SetPageSegMode(PSM_AUTO);
  e->Recognize(false, true);
  TTesseractPageLayout& layout = e->PageLayout();
  // Addresses are collected, not texts, so the flat lists must hold the very nodes of the tree and
  // in the same order. Untyped pointers let one comparison serve all four kinds.
  std::vector<const void*> paras, lines, words, symbols;
  for (const auto& b : layout.Blocks())
    for (const auto& p : b->Paragraphs()) {
      EXPECT_EQ(p->Owner(), b.get());
      paras.push_back(p.get());
      for (const auto& l : p->TextLines()) {
        EXPECT_EQ(l->Owner(), p.get());
        lines.push_back(l.get());
        for (const auto& w : l->Words()) {
          EXPECT_EQ(w->Owner(), l.get());
          words.push_back(w.get());
          std::string joined;
          for (const auto& s : w->Symbols()) {
            symbols.push_back(s.get());
            joined += s->Character();
          }
          EXPECT_EQ(joined, w->Text());
        }
      }
    }
  // The sizes are compared first because std::equal reads as many elements from B as A has.
  auto same = [](const std::vector<const void*>& A, const auto& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin());
  };
  EXPECT_TRUE(same(paras, layout.Paragraphs()));
  EXPECT_TRUE(same(lines, layout.TextLines()));
  EXPECT_TRUE(same(words, layout.Words()));
  EXPECT_TRUE(same(symbols, layout.Symbols()));
  EXPECT_EQ(layout.TextLines().size(), test::EnglishLines().size());
  EXPECT_EQ(layout.Words().front()->Text(), "The");
  // Walking again gives the same tree, not a doubled one.
  const size_t count = layout.Words().size();
  // The walk works on the recognition already done; no second Recognize is needed.
  EXPECT_TRUE(layout.AnalyseLayout());
  EXPECT_EQ(layout.Words().size(), count);
  EXPECT_EQ(layout.Words().front()->Text(), "The");
  layout.Clear();
  EXPECT_TRUE(layout.Blocks().empty());
  EXPECT_FALSE(layout.DataReady());
}

TEST(OcrEngine, KoreanPageIsRead) {
  const test::TScannedPage page = test::MakeScannedPage(test::KoreanLines(), test::KoreanFont);
  auto e = Engine("kor");
  ASSERT_TRUE(e->SetImage(page.Image));
  e->SetSourceResolution(300);
  e->SetPageSegMode(PSM_AUTO);
  e->Recognize(false, true);
  const double cer = CharacterErrorRate(page.Text, e->UTF8Text());
  RecordProperty("cer_korean_300dpi", std::to_string(cer));
  EXPECT_LT(cer, 0.10) << e->UTF8Text();
  ASSERT_FALSE(e->PageLayout().Words().empty());
  // The word carries the language it was read with, here the only one given to Initialize.
  EXPECT_EQ(e->PageLayout().Words().front()->Language(), "kor");
}

TEST(OcrEngine, ImageFromFileAndFromMemory) {
  const std::string file = std::string(PDFT_BINARY_DIR) + "/ocr-english-" + std::to_string(::getpid()) + ".png";
  SaveBitmapPng(EnglishPage().Image, file);
  auto e = Engine();
  ASSERT_TRUE(e->SetImage(file));
  // 612 points at 300 DPI are 2550 pixels, so the PNG must come back at full size.
  EXPECT_EQ(e->ImageWidth(), EnglishPage().Image.Width());
  // A rectangle: the first line only.
  const test::TScanWord& first = EnglishPage().Words.front();
  // The last two arguments are the right and bottom edges. The first line's box runs from about
  // 343 to 395, which gives 333 to 405 with the margin, and the second line's box starts at about
  // 418, so it stays outside.
  e->SetRectangle(0, static_cast<int>(first.Top) - 10, e->ImageWidth(), static_cast<int>(first.Bottom) + 10);
  e->SetPageSegMode(PSM_AUTO);
  const std::string firstLine = e->RecognizeAsText(true);
  EXPECT_LT(CharacterErrorRate(test::EnglishLines()[0].Text, firstLine), 0.05) << firstLine << first.Top << " " << first.Bottom;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // Setting an image also drops the rectangle: the whole page is expected in the next result.
  ASSERT_TRUE(e->SetImage(bytes));
  EXPECT_LT(CharacterErrorRate(EnglishPage().Text, e->RecognizeAsText(true)), 0.05);
  // Without layout analysis the tree stays empty.
  EXPECT_TRUE(e->PageLayout().Words().empty());
}

// Runs posted calls on this thread, as a window's event loop would.
struct TLoop {
  // Guards Calls, which the recognition thread may fill while the owner's thread empties it.
  std::mutex M;
  std::vector<std::function<void()>> Calls;
  // The returned function keeps a pointer to this loop, so the loop must exist for as long as an
  // engine may post to it.
  TOcrDispatcher Dispatcher() {
    return [this](std::function<void()> A) {
      std::lock_guard<std::mutex> lock(M);
      Calls.push_back(std::move(A));
    };
  }
  // ADone is asked before each pass, so a condition that already holds runs no calls. After AMs
  // milliseconds it returns without an error, and the caller's checks have to notice that the
  // event did not come.
  void RunUntil(const std::function<bool()>& ADone, int AMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!ADone() && std::chrono::steady_clock::now() < end) {
      std::vector<std::function<void()>> calls;
      {
        std::lock_guard<std::mutex> lock(M);
        // The calls are taken out under the lock and run without it. A handler that posts again
        // would otherwise lock the same mutex twice, and the recognition thread would have to wait
        // for the handlers.
        calls.swap(Calls);
      }
      for (auto& c : calls) c();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST(OcrEngine, ThreadedRecognitionReportsOnTheOwnersThreadAndRefusesChangesMeanwhile) {
  auto e = Engine();
  TLoop loop;
  e->SetDispatcher(loop.Dispatcher());
  const auto owner = std::this_thread::get_id();
  int begins = 0, ends = 0, progress = 0;
  // Both flags start with the value that makes a silent failure visible: canceled turns false only
  // if the end handler ran, and wrongThread keeps any single violation.
  bool canceled = true, wrongThread = false;
  e->SetOnRecognizeBegin([&](TTesseractOCR5*) {
    ++begins;
    wrongThread |= std::this_thread::get_id() != owner;
  });
  e->SetOnRecognizeProgress([&](TTesseractOCR5*, int, bool&) {
    ++progress;
    wrongThread |= std::this_thread::get_id() != owner;
  });
  e->SetOnRecognizeEnd([&](TTesseractOCR5* S, bool C) {
    ++ends;
    canceled = C;
    wrongThread |= std::this_thread::get_id() != owner;
    // The engine is free again before the end handler runs, so a handler may start the next job.
    EXPECT_FALSE(S->Busy());
  });
  ASSERT_TRUE(e->SetImage(EnglishPage().Image));
  e->SetPageSegMode(PSM_AUTO);
  // Silent is ignored on the thread: the events still come.
  e->Recognize(true, true);
  // No posted call has run yet at this point, so being busy must not depend on the begin event
  // having been delivered.
  EXPECT_TRUE(e->Busy());
  EXPECT_FALSE(e->SetImage(TBitmap(32, 32)));
  EXPECT_EQ(e->RecognizeAsText(true), "");
  e->Recognize(true, false);  // a second one is ignored
  loop.RunUntil([&] { return ends > 0; });
  // A second accepted Recognize would have shown up as another begin.
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(canceled);
  EXPECT_FALSE(wrongThread);
  EXPECT_LT(CharacterErrorRate(EnglishPage().Text, e->UTF8Text()), 0.05);
  EXPECT_FALSE(e->PageLayout().Words().empty());
}

TEST(OcrEngine, ProgressHandlerCancelsTheRecognition) {
  auto e = Engine();
  TLoop loop;
  e->SetDispatcher(loop.Dispatcher());
  int ends = 0;
  bool canceled = false;
  // The handler asks for the stop through its reference argument, at the first progress report it
  // gets.
  e->SetOnRecognizeProgress([&](TTesseractOCR5*, int, bool& ACancel) { ACancel = true; });
  e->SetOnRecognizeEnd([&](TTesseractOCR5*, bool C) {
    ++ends;
    canceled = C;
  });
  ASSERT_TRUE(e->SetImage(EnglishPage().Image));
  e->Recognize(true, false);
  loop.RunUntil([&] { return ends > 0; });
  EXPECT_TRUE(canceled);
  // A canceled run leaves neither text nor tree, not a part of the page.
  EXPECT_TRUE(e->UTF8Text().empty());
  EXPECT_TRUE(e->PageLayout().Words().empty());
  // The engine recognises again afterwards.
  e->SetOnRecognizeProgress(nullptr);
  ASSERT_TRUE(e->SetImage(EnglishPage().Image));
  e->Recognize(true, false);
  // ends is still 1 from the canceled run, so the second end event is awaited with ends > 1.
  loop.RunUntil([&] { return ends > 1; });
  EXPECT_FALSE(canceled);
  EXPECT_FALSE(e->UTF8Text().empty());
}

TEST(OcrEngine, CancelAndDestroyWhileRecognising) {
  {
    auto e = Engine();
    TLoop loop;
    e->SetDispatcher(loop.Dispatcher());
    bool canceled = false;
    int ends = 0;
    e->SetOnRecognizeEnd([&](TTesseractOCR5*, bool C) {
      ++ends;
      canceled = C;
    });
    ASSERT_TRUE(e->SetImage(EnglishPage().Image));
    e->Recognize(true, false);
    // Canceling straight after the start may come before any recognition work. The end event must
    // arrive all the same, and say canceled.
    e->CancelRecognize();
    loop.RunUntil([&] { return ends > 0; });
    EXPECT_TRUE(canceled);
  }
  // Destroyed in the middle, with notifications waiting for a loop that never runs them.
  auto e = Engine();
  TLoop loop;
  e->SetDispatcher(loop.Dispatcher());
  // Atomic, so that a handler wrongly called from another thread would still be counted without a
  // data race.
  std::atomic<int> ends{0};
  e->SetOnRecognizeEnd([&](TTesseractOCR5*, bool) { ++ends; });
  ASSERT_TRUE(e->SetImage(EnglishPage().Image));
  e->Recognize(true, false);
  // Gives the recognition time to start and to post something before the engine goes away.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The engine is destroyed before the loop it posts to, with the handler still set.
  e.reset();
  // The condition holds at once, so the queued calls stay unrun; the count shows that destruction
  // did not call the end handler directly.
  loop.RunUntil([] { return true; }, 1);
  EXPECT_EQ(ends.load(), 0);
}

// Each thread owns its engine and shares only the loaded library and the page. The page is a
// function-local static, so the first thread to ask builds it while the others wait.
TEST(OcrEngine, EnginesOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      TTesseractOCR5 e("");
      // A thread that fails just leaves without counting, and the total below then falls short of
      // 3.
      if (!e.Initialize(DataFor("eng"), "eng")) return;
      if (!e.SetImage(EnglishPage().Image)) return;
      if (CharacterErrorRate(EnglishPage().Text, e.RecognizeAsText(true)) < 0.05) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 3);
}

}  // namespace
}  // namespace pdft
