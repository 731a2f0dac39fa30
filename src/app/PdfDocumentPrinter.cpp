/*
 * Prints a range of document pages in two layers: a base class checks the range, computes where
 * each page lands and renders it to a bitmap, while a QPrinter subclass supplies the job, the
 * sheets and the pixel metrics. Print opens or joins a job through BeginPrint, which reads the
 * metrics that all placement is computed from, then starts a sheet, draws and ends the sheet for
 * each index. Guard objects end the sheet, close the page and release the job in that order, even
 * when rendering throws.
 */
#include "app/PdfDocumentPrinter.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

// Truncates first and looks at the remainder, so both signs round alike: -7.6 gives whole -7 and
// frac -0.6, and the result steps to -8. The value must fit an int, since casting a larger double
// is undefined.
int RoundToInt(double AValue) {
  const double whole = std::trunc(AValue);
  const double frac = AValue - whole;
  int result = static_cast<int>(whole);
  if (frac >= 0.5) ++result;
  else if (frac <= -0.5) --result;
  return result;
}

bool TPdfDocumentPrinter::BeginPrint(const QString& AJobTitle) {
  ++FBeginPrintCounter;
  // A nested call only raises the counter; its job title is ignored and the metrics are not read
  // again.
  if (FBeginPrintCounter > 1) return true;
  const bool started = PrinterStartDoc(AJobTitle);
  if (started) {
    FJobOpen = true;
    GetPrinterBounds();
    FPrintPortraitOrientation = IsPortraitOrientation(FMetrics.PaperSize.cx, FMetrics.PaperSize.cy);
  } else {
    FJobOpen = false;
    // A failed start takes its count back, so it must not be paired with EndPrint, and the next
    // BeginPrint tries again.
    --FBeginPrintCounter;
  }
  return started;
}

void TPdfDocumentPrinter::EndPrint() {
  // Surplus calls are ignored, which keeps the counter from going negative and swallowing a later
  // BeginPrint.
  if (FBeginPrintCounter <= 0) return;
  --FBeginPrintCounter;
  if (FBeginPrintCounter == 0 && FJobOpen) {
    FJobOpen = false;
    PrinterEndDoc();
  }
}

void TPdfDocumentPrinter::GetPrinterBounds() { FMetrics = PrinterMetrics(); }

bool TPdfDocumentPrinter::Print(TPdfDocument* ADocument, int AFromPageIndex, int AToPageIndex) {
  if (!ADocument) return false;
  if (AFromPageIndex < 0) throw EPdfArgumentOutOfRange("FromPage", AFromPageIndex);
  // An empty document fails here for every range: with 0 pages, even 0 to 0 reaches the page
  // count.
  if (AToPageIndex < AFromPageIndex || AToPageIndex >= ADocument->PageCount())
    throw EPdfArgumentOutOfRange("ToPage", AToPageIndex);
  const int printPageCount = AToPageIndex - AFromPageIndex + 1;
  int printedPageNum = 0;
  if (!BeginPrint()) return false;
  // Declared only after BeginPrint succeeded, so each EndPrint matches one counted opening. Inside
  // an outer job it just lowers the counter.
  struct TEndGuard {
    TPdfDocumentPrinter* P;
    ~TEndGuard() { P->EndPrint(); }
  } endGuard{this};
  for (int pageIndex = AFromPageIndex; pageIndex <= AToPageIndex; ++pageIndex) {
    // Asked before the page is fetched, so a page that was already open is recognised and stays
    // open.
    const bool wasPageLoaded = ADocument->IsPageLoaded(pageIndex);
    TPdfPage& page = ADocument->Pages(pageIndex);
    // A page opened only for printing is closed again, so a long job keeps memory flat.
    struct TCloseGuard {
      TPdfPage& Page;
      bool Keep;
      ~TCloseGuard() {
        if (!Keep) Page.Close();
      }
    } closeGuard{page, wasPageLoaded};
    double x, y, w, h;
    if (FFitPageToPrintArea) {
      x = 0;
      y = 0;
      w = FMetrics.PrintArea.cx;
      h = FMetrics.PrintArea.cy;
    } else {
      // Drawing coordinates start at the corner of the printable area, so the sheet's own corner
      // lies at minus the margins: margins of 100 and 120 put the box at (-100, -120).
      x = -FMetrics.Margins.X;
      y = -FMetrics.Margins.Y;
      w = FMetrics.PaperSize.cx;
      h = FMetrics.PaperSize.cy;
    }
    PrinterStartPage();
    struct TPageGuard {
      TPdfDocumentPrinter* P;
      ~TPageGuard() { P->PrinterEndPage(); }
    };
    {
      TPageGuard pageGuard{this};
      // An empty box still uses up a sheet and counts as printed; the test also keeps
      // InternPrintPage from dividing by a zero width.
      if (w > 0 && h > 0) InternPrintPage(page, x, y, w, h);
    }
    ++printedPageNum;
    // Reported after the inner scope has ended the sheet. The numbers belong to this request:
    // indexes 4 to 6 report 1, 2 and 3 of 3.
    if (OnPrintStatus) OnPrintStatus(printedPageNum, printPageCount);
  }
  return true;
}

void TPdfDocumentPrinter::InternPrintPage(TPdfPage& APage, double AX, double AY, double AWidth, double AHeight) {
  const double pageWidth = APage.Width();
  const double pageHeight = APage.Height();
  // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
  if (!(pageWidth > 0) || !(pageHeight > 0)) return;
  const double pageScale = pageHeight / pageWidth;
  const double printScale = AHeight / AWidth;
  double scaledWidth = AWidth;
  double scaledHeight = AHeight;
  // The relatively taller shape decides which side shrinks. A 600 x 1200 page (2.0) in a 4000 x
  // 6000 box (1.5) keeps the height and gets a width of 4000 * 1.5 / 2.0 = 3000, then moves right
  // by 500 to be centred.
  if (pageScale > printScale)
    scaledWidth = AWidth * (printScale / pageScale);
  else
    scaledHeight = AHeight * (pageScale / printScale);
  AX += (AWidth - scaledWidth) * 0.5;
  AY += (AHeight - scaledHeight) * 0.5;
  const int w = RoundToInt(scaledWidth);
  const int h = RoundToInt(scaledHeight);
  // A side below half a pixel rounds to 0, and there is nothing to render.
  if (w <= 0 || h <= 0) return;
  PrinterDrawPage(RenderPage(APage, w, h), RoundToInt(AX), RoundToInt(AY));
}

TBitmap TPdfDocumentPrinter::RenderPage(TPdfPage& APage, int AWidth, int AHeight) {
  TBitmap bitmap(AWidth, AHeight, 0xFFFFFFFF);
  APage.Draw(bitmap, 0, 0, AWidth, AHeight, TPdfPageRotation::prNormal,
             TPdfPageRenderOptions{TPdfPageRenderOptionType::proAnnotations, TPdfPageRenderOptionType::proPrinting},
             0xFFFFFF);
  return bitmap;
}

// --- Qt printer --------------------------------------------------------------------------

TPdfDocumentQtPrinter::TPdfDocumentQtPrinter(QPrinter* APrinter) : FPrinter(APrinter) {}

// A painter must end before its device goes away; FPainter is also declared after FOwnPrinter, so
// it is destroyed first.
TPdfDocumentQtPrinter::~TPdfDocumentQtPrinter() {
  if (FPainter && FPainter->isActive()) FPainter->end();
}

bool TPdfDocumentQtPrinter::PrinterAvailable() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool TPdfDocumentQtPrinter::PrinterStartDoc(const QString& AJobTitle) {
  FPagePrinted = false;
  FBeginDocCalled = false;
  if (FPainter && FPainter->isActive()) {
    FLastError = QStringLiteral("이미 인쇄 작업이 진행 중입니다.");
    return false;
  }
  if (!FPrinter) {
    if (!PrinterAvailable()) {
      FLastError = QStringLiteral("사용할 수 있는 프린터가 없습니다. 프린터를 설치한 뒤 다시 인쇄하세요.");
      return false;
    }
    FOwnPrinter = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    // The fallback names no printer and leaves the choice to Qt. FPrinter then keeps pointing to
    // the owned object, so a later job reuses it.
    if (!FOwnPrinter->isValid()) FOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter = FOwnPrinter.get();
  }
  // Must precede begin, which is the call that starts the job in Qt.
  if (!AJobTitle.isEmpty()) FPrinter->setDocName(AJobTitle);
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FPrinter)) {
    // Dropping the painter makes PrinterDrawPage and PrinterEndDoc do nothing after a failed
    // start.
    FPainter.reset();
    FLastError = QStringLiteral("프린터에서 인쇄 작업을 시작할 수 없습니다.");
    return false;
  }
  FBeginDocCalled = true;
  return true;
}

void TPdfDocumentQtPrinter::PrinterEndDoc() {
  if (FPainter && FBeginDocCalled) FPainter->end();
  FPainter.reset();
  FBeginDocCalled = false;
}

void TPdfDocumentQtPrinter::PrinterStartPage() {
  // The first page goes onto the sheet that beginning the job opened.
  if (FPagePrinted && FPrinter) FPrinter->newPage();
}

// Only marks the sheet as used; the next PrinterStartPage asks for a new one, so no blank sheet
// follows the last page.
void TPdfDocumentQtPrinter::PrinterEndPage() { FPagePrinted = true; }

TPrinterMetrics TPdfDocumentQtPrinter::PrinterMetrics() {
  TPrinterMetrics m;
  if (!FPrinter) return m;
  const QRectF paper = FPrinter->paperRect(QPrinter::DevicePixel);
  const QRectF area = FPrinter->pageRect(QPrinter::DevicePixel);
  m.PaperSize = {static_cast<int>(paper.width()), static_cast<int>(paper.height())};
  m.PrintArea = {static_cast<int>(area.width()), static_cast<int>(area.height())};
  m.Margins = {static_cast<int>(area.left() - paper.left()), static_cast<int>(area.top() - paper.top())};
  return m;
}

void TPdfDocumentQtPrinter::PrinterDrawPage(const TBitmap& APage, int AX, int AY) {
  if (!FPainter || APage.Empty()) return;
  // The image wraps the bitmap's memory without copying it, so it must not outlive APage. The row
  // length is passed because rows may be padded.
  const QImage image(APage.Bits(), APage.Width(), APage.Height(), APage.BytesPerScanline(), QImage::Format_ARGB32);
  FPainter->drawImage(AX, AY, image);
}

bool TPdfDocumentQtPrinter::PrintDocument(TPdfDocument* ADocument, const QString& AJobTitle, QString* AErrorMessage,
                                          QPrinter* APrinter) {
  if (!ADocument) return false;
  const int pageCount = ADocument->PageCount();
  TPdfDocumentQtPrinter printer(APrinter);
  // Opened here so that the title and the error text are at hand; the BeginPrint inside Print then
  // joins this job and leaves its title alone.
  if (!printer.BeginPrint(AJobTitle)) {
    if (AErrorMessage) *AErrorMessage = printer.LastError();
    return false;
  }
  struct TEndGuard {
    TPdfDocumentQtPrinter& P;
    ~TEndGuard() { P.EndPrint(); }
  } guard{printer};
  return printer.Print(ADocument, 0, pageCount - 1);
}

}  // namespace pdft
