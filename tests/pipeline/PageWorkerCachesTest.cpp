// Several threads each working on a document of their own, as the document job's workers do.
// The library caches decoded objects (shadings, fonts, images) in a store; a store shared by
// all threads compares one thread's lookup keys with objects of the other threads' documents,
// which reads (and may first complete) those documents' cross-reference tables while their
// own threads use them, and can deadlock inside the allocator. Threads that work on their own
// documents keep their caches to themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/pdf/PdfBitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageJob.h"

namespace pdft {
namespace {

// shaded-figures.pdf keeps its shadings as direct objects inside compressed object streams:
// the store can only find them by comparing keys one by one.
TEST(PageWorkerCachesTest, WorkersOnPagesOfTheirOwnNeverWaitForEachOther) {
  TPdfDocument source;
  source.LoadFromFile(std::string(PDFT_TEST_DATA_DIR) + "/papers/shaded-figures.pdf");
  // Each worker opens a one-page copy of its page, as the document job hands them out.
  std::vector<std::vector<uint8_t>> pages;
  for (int i = 0; i < source.PageCount(); ++i) pages.push_back(ExtractPage(source, i));
  ASSERT_FALSE(pages.empty());
  constexpr int Threads = 6;
  constexpr int Rounds = 6;
  std::atomic<int> done{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round) {
        std::thread worker([&, t, round] {
          KeepPdfCachesToThisThread();
          try {
            TPdfDocument doc;
            doc.LoadFromBytes(pages[(t + round) % pages.size()]);
            TPdfPage& page = doc.Pages(0);
            page.CharCount();
            TPdfBitmap bitmap(120, 160, false);
            page.Draw(bitmap, 0, 0, 120, 160);
          } catch (const std::exception&) {
            ++failures;
          }
        });
        worker.join();
      }
      ++done;
    });
  // A deadlock shows as threads that never finish: wait a bounded time, then fail instead of
  // hanging the suite (the stuck threads are detached and the process ends with the test).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.load() < Threads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done.load() < Threads) {
    for (std::thread& t : threads) t.detach();
    ADD_FAILURE() << "page workers deadlocked (" << done.load() << " of " << Threads << " finished)";
    std::fflush(nullptr);
    std::quick_exit(1);  // the stuck threads hold the library's locks: no orderly exit

  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace pdft
