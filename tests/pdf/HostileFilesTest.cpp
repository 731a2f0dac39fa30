// Files built to make the PDF library loop, cycle or grow without end: every one ends
// quickly with one clear error (or its text), below the memory ceiling; the ceiling and
// the interruption scope turn into errors of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfLimits.h"
#include "pdf/AuthoringFixtures.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;
using pdft::test::BuildPdf;
using pdft::test::Stream;
namespace fs = std::filesystem;

namespace {

const char* const KPageError = "Page does not exist or data error";

std::vector<std::string> HostileFixtures() {
  return {std::string(PDFT_TEST_DATA_DIR) + "/hostile/pagetree-a.pdf",
          std::string(PDFT_TEST_DATA_DIR) + "/hostile/pagetree-b.pdf"};
}

// Loads every page, reads its text and draws it; a page may fail only with an
// EPdfException. Returns the number of pages that loaded.
int ReadEveryPage(TPdfDocument& ADoc) {
  int loaded = 0;
  for (int i = 0; i < ADoc.PageCount(); ++i) {
    try {
      TPdfPage& page = ADoc.Pages(i);
      page.ReadText(0, page.CharCount());
      TPdfBitmap bmp(64, 64, false);
      page.Draw(bmp, 0, 0, 64, 64);
      ++loaded;
    } catch (const EPdfException&) {
    }
  }
  return loaded;
}

// A tree whose root has a direct /Pages node with null kids: MuPDF's own lookup of
// those pages would loop for ever, growing its list of visited nodes.
std::vector<uint8_t> NullKidsInDirectNode() {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Count 3 /Kids [ 3 0 R << /Type /Pages /Count 2 /Kids [ null null ] >> ] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// A chain of ADepth /Pages nodes, each the only kid of the one before, ending in a page.
std::vector<uint8_t> DeepChain(int ADepth) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int d = 0; d < ADepth; ++d)
    objects.push_back("<< /Type /Pages /Count 1 /Kids [ " + std::to_string(d + 3) + " 0 R ] >>");
  objects.push_back("<< /Type /Page /MediaBox [0 0 200 200] >>");
  return BuildPdf(objects);
}

// Nodes that list each other as their kids with counts that always lead down again.
std::vector<uint8_t> Cycle() {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 5 /Kids [ 3 0 R ] >>",
                   "<< /Type /Pages /Count 5 /Kids [ << /Type /Pages /Count 5 /Kids [ 2 0 R ] >> ] >>"});
}

struct TRun {
  int Code = -1;
  std::string Err;
};

TRun Cli(const std::string& AArgs, const TTempDir& ADir) {
  std::string err = ADir.File("err.txt");
  // The time limit only turns a regression into a failure instead of a stuck test.
  std::string cmd = "timeout 60 '" + std::string(PDFT_CLI_PATH) + "' " + AArgs + " >/dev/null 2>'" + err + "'";
  int status = std::system(cmd.c_str());
  TRun r;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto bytes = ReadBytes(err);
  r.Err.assign(bytes.begin(), bytes.end());
  return r;
}

}  // namespace

TEST(HostileFiles, DamagedPageTreesEndWithAnErrorOrTheirText) {
  for (const auto& file : HostileFixtures()) {
    SCOPED_TRACE(file);
    TPdfDocument doc;
    doc.LoadFromFile(file);
    ASSERT_TRUE(doc.Active());
    ReadEveryPage(doc);
    EXPECT_LT(PdfMemoryPeak(), std::size_t(512) << 20);
  }
}

TEST(HostileFiles, GeneratedPageTreesThatWouldLoopCycleOrDescendForEver) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    int Page;
  };
  const TCase cases[] = {{"null kid in a direct node", NullKidsInDirectNode(), 1},
                         {"second null kid", NullKidsInDirectNode(), 2},
                         {"cycle", Cycle(), 0},
                         {"300 levels deep", DeepChain(300), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPdfDocument doc;
    doc.LoadFromBytes(c.Bytes);
    ASSERT_TRUE(doc.Active());
    ASSERT_GT(doc.PageCount(), c.Page);
    try {
      doc.Pages(c.Page);
      ADD_FAILURE() << "the page loaded";
    } catch (const EPdfException& e) {
      EXPECT_STREQ(e.what(), KPageError);
    }
  }
  // The sound parts of those trees still load: the page before the null kids, and a deep
  // but plausible tree.
  TPdfDocument doc;
  doc.LoadFromBytes(NullKidsInDirectNode());
  EXPECT_NEAR(doc.Pages(0).Width(), 200, 0.01);
  doc.LoadFromBytes(DeepChain(100));
  EXPECT_NEAR(doc.Pages(0).Width(), 200, 0.01);
}

TEST(HostileFiles, CommandLineGivesOneLineAndExitOne) {
  TTempDir dir;
  std::string generated = dir.File("null-kids.pdf");
  WriteBytes(generated, NullKidsInDirectNode());
  std::vector<std::string> files = HostileFixtures();
  files.push_back(generated);
  for (const auto& file : files) {
    for (int page = 1; page <= 4; ++page) {
      for (const std::string& cmd : {std::string("text"), std::string("render")}) {
        SCOPED_TRACE(file + " " + cmd + " page " + std::to_string(page));
        std::string args = cmd + " '" + file + "' --page " + std::to_string(page);
        if (cmd == "render") args += " --dpi 72 -o '" + dir.File("out.png") + "'";
        TRun r = Cli(args, dir);
        ASSERT_TRUE(r.Code == 0 || r.Code == 1) << "exit " << r.Code;
        if (r.Code == 1) {
          EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        }
      }
    }
  }
}

TEST(HostileFiles, MemoryCeilingBecomesAnError) {
  // An image of 4000 x 4000 RGB pixels (48 MB decoded) in a file of 750 KB.
  std::string runs;
  for (int i = 0; i < 4000 * 4000 * 3 / 128; ++i) runs += "\x81\x7f";  // 128 times 0x7f
  runs += "\x80";
  auto bytes = BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [ 3 0 R ] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
       Stream("", "q 200 0 0 200 0 0 cm /Im1 Do Q"),
       Stream("/Type /XObject /Subtype /Image /Width 4000 /Height 4000 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
              "/Filter /RunLengthDecode",
              runs)});
  const std::size_t ceiling = std::size_t(32) << 20;
  SetPdfMemoryCeiling(ceiling);
  std::string message;
  {
    TPdfDocument doc;
    doc.LoadFromBytes(bytes);
    // At full size the decoded image alone is beyond the ceiling (the bitmap is ours).
    TPdfBitmap bmp(4000, 4000, false);
    try {
      doc.Pages(0).Draw(bmp, 0, 0, 4000, 4000);
    } catch (const EPdfException& e) {
      message = e.what();
    }
    EXPECT_LE(PdfMemoryInUse(), ceiling);
  }
  SetPdfMemoryCeiling(0);
  EXPECT_EQ(PdfMemoryCeiling(), KDefaultPdfMemoryCeiling);
  EXPECT_EQ(message, KPdfMemoryExhausted);
  // Under the default ceiling the same page draws.
  TPdfDocument doc;
  doc.LoadFromBytes(bytes);
  TPdfBitmap bmp(100, 100, false);
  EXPECT_NO_THROW(doc.Pages(0).Draw(bmp, 0, 0, 100, 100));
}

TEST(HostileFiles, CancelAndTimeBudgetInterruptDrawingAndText) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "BT /F1 12 Tf 72 720 Td (busy) Tj ET 10 10 5 5 re f\n";
  auto bytes = BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [ 3 0 R ] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 << /Type "
       "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
       Stream("", content)});
  TPdfDocument doc;
  doc.LoadFromBytes(bytes);
  TPdfPage& page = doc.Pages(0);
  TPdfBitmap bmp(100, 100, false);
  std::atomic<bool> cancel{true};
  {
    TPdfInterruptScope scope(&cancel);
    try {
      page.Draw(bmp, 0, 0, 100, 100);
      ADD_FAILURE() << "drawing was not interrupted";
    } catch (const EPdfException& e) {
      EXPECT_STREQ(e.what(), KPdfInterrupted);
    }
    EXPECT_TRUE(scope.Interrupted());
  }
  {
    TPdfInterruptScope scope(nullptr, std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the budget is spent
    EXPECT_THROW(page.CharCount(), EPdfException);
  }
  // With a grace, the work goes on for that long after the cancel was first seen.
  {
    TPdfInterruptScope scope(&cancel, std::chrono::milliseconds::zero(), std::chrono::minutes(1));
    EXPECT_NO_THROW(page.Draw(bmp, 0, 0, 100, 100));
    EXPECT_FALSE(scope.Interrupted());
  }
  {
    TPdfInterruptScope scope(&cancel, std::chrono::milliseconds::zero(), std::chrono::milliseconds(1));
    EXPECT_FALSE(scope.Interrupted());  // the cancel is seen: the grace starts
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_THROW(page.Draw(bmp, 0, 0, 100, 100), EPdfException);
  }
  // Nothing cut short was kept: outside the scopes the page reads and draws in full.
  EXPECT_EQ(page.CharCount(), 20000 * 4 + 19999 * 2);
  EXPECT_NO_THROW(page.Draw(bmp, 0, 0, 100, 100));
}
