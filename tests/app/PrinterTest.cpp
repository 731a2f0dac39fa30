/*
 * Checks how pages are placed, counted and reported when printing, mostly with a printer subclass
 * that writes down each request instead of printing. The base class runs the job and calls the
 * overridden hooks; the tests then compare the recorded draws and counters with worked-out values.
 * The last two tests use the Qt printer, once writing to a PDF file and once on a machine without
 * any printer.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>

#include "AppTestSupport.h"
#include "app/PdfDocumentPrinter.h"
#include "app/QtText.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"

namespace pdft::test {
namespace {

// A printer that records what it is asked to do and renders nothing.
class TRecordingPrinter : public TPdfDocumentPrinter {
public:
  // Judging by the results below: the whole sheet, the printable area inside it, and the offset of
  // that area from the sheet's corner, all in device pixels.
  TPrinterMetrics Fake{{5000, 6900}, {4800, 6600}, {100, 150}};
  bool CanStart = true;
  int Starts = 0, Ends = 0, PagesStarted = 0, PagesEnded = 0;
  QString Title;
  struct TDraw {
    int X, Y, W, H;
  };
  std::vector<TDraw> Draws;

protected:
  // A refused start leaves the counter and title untouched, so Starts counts only jobs that really
  // began.
  bool PrinterStartDoc(const QString& AJobTitle) override {
    if (!CanStart) return false;
    ++Starts;
    Title = AJobTitle;
    return true;
  }
  void PrinterEndDoc() override { ++Ends; }
  void PrinterStartPage() override { ++PagesStarted; }
  void PrinterEndPage() override { ++PagesEnded; }
  TPrinterMetrics PrinterMetrics() override { return Fake; }
  void PrinterDrawPage(const TBitmap& APage, int AX, int AY) override {
    Draws.push_back({AX, AY, APage.Width(), APage.Height()});
  }
  // Returns a blank bitmap of the requested size, so the sizes in Draws are those the base class
  // calculated.
  TBitmap RenderPage(TPdfPage&, int AWidth, int AHeight) override { return TBitmap(AWidth, AHeight); }
};

QString MakeSizedPdf(const TScratch& AScratch, const QString& AName, std::vector<std::pair<double, double>> ASizes) {
  TPdfFixture f;
  for (auto [w, h] : ASizes) f.AddPage({"sized"}, w, h);
  const QString path = AScratch.Path(AName);
  f.Save(path);
  return path;
}

TEST(Printer, RoundToIntRoundsHalvesAwayFromZero) {
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.49), 2);
  EXPECT_EQ(RoundToInt(-2.49), -2);
}

// Fitting uses the 4800 x 6600 area. A 612 x 792 page is limited by width: 792 * 4800 / 612 =
// 6212, and half the spare height is 194. A 612 x 1008 page is limited by height: 612 * 6600 /
// 1008 = 4007, leaving 396 at the left.
TEST(Printer, PagesAreFittedAndCentredInThePrintableArea) {
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeSizedPdf(scratch, "s.pdf", {{612, 792}, {612, 1008}})));
  TRecordingPrinter printer;
  ASSERT_TRUE(printer.BeginPrint(QStringLiteral("Report")));
  EXPECT_TRUE(printer.Print(&doc, 0, 1));
  // Without fitting, the page is scaled to the whole 5000 x 6900 sheet, giving a height of 6471.
  // Positions still count from the printable corner, so the offset is subtracted: 0 - 100 = -100
  // across and 214.7 - 150 = 65 down.
  printer.SetFitPageToPrintArea(false);
  EXPECT_TRUE(printer.Print(&doc, 0, 0));
  printer.EndPrint();
  ASSERT_EQ(printer.Draws.size(), 3u);
  EXPECT_EQ(printer.Draws[0].X, 0);
  EXPECT_EQ(printer.Draws[0].Y, 194);
  EXPECT_EQ(printer.Draws[0].W, 4800);
  EXPECT_EQ(printer.Draws[0].H, 6212);
  EXPECT_EQ(printer.Draws[1].X, 396);
  EXPECT_EQ(printer.Draws[1].Y, 0);
  EXPECT_EQ(printer.Draws[1].W, 4007);
  EXPECT_EQ(printer.Draws[1].H, 6600);
  EXPECT_EQ(printer.Draws[2].X, -100);
  EXPECT_EQ(printer.Draws[2].Y, 65);
  EXPECT_EQ(printer.Draws[2].W, 5000);
  EXPECT_EQ(printer.Draws[2].H, 6471);
  // One job under the outer title; every page started and ended.
  EXPECT_EQ(printer.Starts, 1);
  EXPECT_EQ(printer.Ends, 1);
  EXPECT_EQ(printer.Title, QStringLiteral("Report"));
  EXPECT_EQ(printer.PagesStarted, 3);
  EXPECT_EQ(printer.PagesEnded, 3);
}

// A reversed range blames ToPage, a negative start blames FromPage, and both raise before a job
// starts. A null document is reported by returning false instead.
TEST(Printer, BadRangesRaiseBeforeTheJobIsTouched) {
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeNumberedPdf(scratch, "r.pdf", 8)));
  TRecordingPrinter printer;
  try {
    printer.Print(&doc, 2, 1);
    FAIL();
  } catch (const EPdfArgumentOutOfRange& e) {
    EXPECT_STREQ(e.what(), "Function argument \"ToPage\" (1) out of range");
  }
  try {
    printer.Print(&doc, -1, 3);
    FAIL();
  } catch (const EPdfArgumentOutOfRange& e) {
    EXPECT_STREQ(e.what(), "Function argument \"FromPage\" (-1) out of range");
  }
  EXPECT_EQ(printer.Starts, 0);
  EXPECT_FALSE(printer.Print(nullptr, 0, 0));
}

TEST(Printer, StatusIsReportedPerPageAndPagesAreClosedAgain) {
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeNumberedPdf(scratch, "st.pdf", 8)));
  TRecordingPrinter printer;
  std::vector<std::pair<int, int>> status;
  // Pages 2 to 6 are five pages, so the callback receives a running count from 1 to 5 and the
  // total, not page indexes.
  printer.OnPrintStatus = [&status](int APrinted, int ACount) { status.emplace_back(APrinted, ACount); };
  ASSERT_TRUE(printer.Print(&doc, 2, 6));
  const std::vector<std::pair<int, int>> expected{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
  EXPECT_EQ(status, expected);
  EXPECT_EQ(printer.Starts, 1);
  EXPECT_EQ(printer.Ends, 1);
  // Printing must not leave its pages in memory. Pages(i) is asked only after IsPageLoaded has
  // said yes, and the index is added to the message to name the page that failed.
  for (int i = 2; i <= 6; ++i) EXPECT_FALSE(doc.IsPageLoaded(i) && doc.Pages(i).IsLoaded()) << i;
}

// BeginPrint calls can nest, with only the outermost starting a job. If a failed start still
// counted as open, the later EndPrint would not be the outermost and Ends would stay 0.
TEST(Printer, AJobThatCannotStartPrintsNothing) {
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeNumberedPdf(scratch, "n.pdf", 2)));
  TRecordingPrinter printer;
  printer.CanStart = false;
  EXPECT_FALSE(printer.Print(&doc, 0, 1));
  EXPECT_TRUE(printer.Draws.empty());
  EXPECT_FALSE(printer.BeginPrint());
  printer.CanStart = true;
  EXPECT_TRUE(printer.BeginPrint());  // the counter was not left raised
  printer.EndPrint();
  EXPECT_EQ(printer.Ends, 1);
}

TEST(Printer, QtPrinterWritesEveryPageIntoAPdfFile) {
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeNumberedPdf(scratch, "q.pdf", 3)));
  // Passing a printer set to PDF output means none has to be installed, and screen resolution
  // keeps the page bitmaps small. Loading the result again proves that it is a readable document
  // with three pages.
  QPrinter out(QPrinter::ScreenResolution);
  out.setOutputFormat(QPrinter::PdfFormat);
  out.setOutputFileName(scratch.Path("printed.pdf"));
  QString error;
  ASSERT_TRUE(TPdfDocumentQtPrinter::PrintDocument(&doc, QStringLiteral("q.pdf"), &error, &out)) << error.toStdString();
  TPdfDocument printed;
  printed.LoadFromFile(ToUtf8(scratch.Path("printed.pdf")));
  EXPECT_EQ(printed.PageCount(), 3);
}

TEST(Printer, WithoutAPrinterTheMessageIsClear) {
  // The outcome depends on the machine, so the test is skipped where a printer exists; calling on
  // would start a real print job.
  if (TPdfDocumentQtPrinter::PrinterAvailable()) GTEST_SKIP() << "a printer is installed here";
  TScratch scratch;
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(MakeNumberedPdf(scratch, "n.pdf", 1)));
  QString error;
  EXPECT_FALSE(TPdfDocumentQtPrinter::PrintDocument(&doc, QStringLiteral("n.pdf"), &error));
  // The message is for the user and in Korean; the test looks only for the word for "printer", so
  // the rest can be reworded.
  EXPECT_TRUE(error.contains(QStringLiteral("프린터")));
}

}  // namespace
}  // namespace pdft::test
