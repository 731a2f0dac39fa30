#pragma once
// Printing a document: TPdfDocumentPrinter opens and closes the print job, fits every
// page into the printable area (aspect kept, centred) and draws it rendered at the
// printer's resolution; TPdfDocumentQtPrinter implements the job on a QPrinter, by
// default the system's current printer, without a print dialog. GUI thread only.
//
// Print throws EPdfArgumentOutOfRange for a bad page range (before the job is touched)
// and passes rendering errors on after ending the page and the job.

#include <QString>
#include <functional>
#include <memory>

#include "core/common/Bitmap.h"

class QPainter;
class QPrinter;

namespace pdft {

class TPdfDocument;
class TPdfPage;

struct TPrinterSize {
  int cx = 0;
  int cy = 0;
};
struct TPrinterPoint {
  int X = 0;
  int Y = 0;
};

// What the printer reports inside a job, in printer pixels.
struct TPrinterMetrics {
  TPrinterSize PaperSize;  // the whole sheet
  TPrinterSize PrintArea;  // the printable area
  TPrinterPoint Margins;   // offset of the printable area from the sheet's corner
};

// Halves away from zero: 2.5 -> 3, -2.5 -> -3.
int RoundToInt(double AValue);

class TPdfDocumentPrinter {
public:
  TPdfDocumentPrinter() = default;
  virtual ~TPdfDocumentPrinter() = default;

  // Opens the job, or joins the one already open (true). False when no job could start.
  bool BeginPrint(const QString& AJobTitle = {});
  // The last EndPrint closes the job.
  void EndPrint();
  // Prints pages AFromPageIndex ... AToPageIndex (0-based, inclusive) as part of the job.
  bool Print(TPdfDocument* ADocument, int AFromPageIndex, int AToPageIndex);
  static bool IsPortraitOrientation(int AWidth, int AHeight) { return AWidth < AHeight; }
  void GetPrinterBounds();
  // Fits the page into (AX, AY, AWidth, AHeight) and draws it there.
  void InternPrintPage(TPdfPage& APage, double AX, double AY, double AWidth, double AHeight);

  bool FitPageToPrintArea() const { return FFitPageToPrintArea; }
  void SetFitPageToPrintArea(bool AValue) { FFitPageToPrintArea = AValue; }
  // (printed so far, pages of the request)
  std::function<void(int APrinted, int ACount)> OnPrintStatus;

  const TPrinterMetrics& Metrics() const { return FMetrics; }
  bool PrintPortraitOrientation() const { return FPrintPortraitOrientation; }

protected:
  virtual bool PrinterStartDoc(const QString& AJobTitle) = 0;
  virtual void PrinterEndDoc() = 0;
  virtual void PrinterStartPage() = 0;
  virtual void PrinterEndPage() = 0;
  virtual TPrinterMetrics PrinterMetrics() = 0;
  // Draws a page rendered at AWidth x AHeight printer pixels with its top-left corner at
  // (AX, AY) of the printable area.
  virtual void PrinterDrawPage(const TBitmap& APage, int AX, int AY) = 0;
  // Renders a page at the given pixel size; a printer may override it (tests do).
  virtual TBitmap RenderPage(TPdfPage& APage, int AWidth, int AHeight);

private:
  int FBeginPrintCounter = 0;
  bool FJobOpen = false;
  bool FPrintPortraitOrientation = false;
  TPrinterMetrics FMetrics;
  bool FFitPageToPrintArea = true;
};

// The job on a QPrinter: the system's default printer, or one the caller provides (tests
// print into a PDF file that way).
class TPdfDocumentQtPrinter : public TPdfDocumentPrinter {
public:
  // APrinter may be null: the default printer is used; a given printer must outlive this.
  explicit TPdfDocumentQtPrinter(QPrinter* APrinter = nullptr);
  ~TPdfDocumentQtPrinter() override;

  // Prints every page of ADocument as one job on the current printer. False for a null
  // document or when no job could start; AErrorMessage then says why in Korean.
  static bool PrintDocument(TPdfDocument* ADocument, const QString& AJobTitle, QString* AErrorMessage = nullptr,
                            QPrinter* APrinter = nullptr);
  // True when the system has at least one printer.
  static bool PrinterAvailable();
  QString LastError() const { return FLastError; }

protected:
  bool PrinterStartDoc(const QString& AJobTitle) override;
  void PrinterEndDoc() override;
  void PrinterStartPage() override;
  void PrinterEndPage() override;
  TPrinterMetrics PrinterMetrics() override;
  void PrinterDrawPage(const TBitmap& APage, int AX, int AY) override;

private:
  QPrinter* FPrinter = nullptr;
  std::unique_ptr<QPrinter> FOwnPrinter;
  std::unique_ptr<QPainter> FPainter;
  bool FBeginDocCalled = false;
  bool FPagePrinted = false;
  QString FLastError;
};

}  // namespace pdft
