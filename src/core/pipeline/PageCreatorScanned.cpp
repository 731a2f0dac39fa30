// Scanned pages in the page composer: a page whose text is only a picture is recognised
// first; its paragraphs become the blocks, are translated like any others and written
// over the page's own picture, in which exactly those blocks' areas are painted over with
// the colour around them. Figures and everything not read as text stay as in the scan.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

#include "core/ocr/OcrPageWriter.h"
#include "core/ocr/OcrText.h"
#include "core/ocr/TesseractOCR.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfRenderFilter.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"

namespace pdft {

namespace {

const char* const MsgOcrEngineFailed = "OCR 엔진을 로딩하는데 실패했습니다.";
const char* const MsgOcrData = "Error loading Tesseract data";
const char* const MsgOcrImage = "페이지를 OCR 엔진에 넘기지 못했습니다.";
const char* const MsgOcrNoText = "OCR 결과 텍스트가 없습니다.";
const char* const MsgSameLanguageScanned = "동일 언어라서 번역은 하지 않습니다.";

// Fewer characters than this on a page mostly covered by pictures: the page is a scan
// with a stray text layer (a page number, a stamp).
constexpr int ScannedPageCharacters = 20;

TPdfRect NormalizedPage(const TPdfRect& R) {
  return {std::min(R.Left, R.Right), std::max(R.Top, R.Bottom), std::max(R.Left, R.Right), std::min(R.Top, R.Bottom)};
}

// The area of the page's images (also inside forms), in square points.
double ImageArea(const TPdfPageObjectHandle& AObject, double APageWidth, double APageHeight) {
  if (!AObject) return 0;
  if (AObject->Type == TPageObjectType::potImage) {
    const TPdfRect b = NormalizedPage(AObject->Bounds);
    const double w = std::clamp(b.Right, 0.0, APageWidth) - std::clamp(b.Left, 0.0, APageWidth);
    const double h = std::clamp(b.Top, 0.0, APageHeight) - std::clamp(b.Bottom, 0.0, APageHeight);
    return w > 0 && h > 0 ? w * h : 0;
  }
  double area = 0;
  if (AObject->Type == TPageObjectType::potForm)
    for (const TPdfPageObjectHandle& child : AObject->Children) area += ImageArea(child, APageWidth, APageHeight);
  return area;
}

// The colour most pixels of the ring just outside the rectangle have (per channel).
uint32_t SurroundingColor(const TBitmap& AImage, int ALeft, int ATop, int ARight, int ABottom) {
  std::array<std::array<int, 256>, 3> hist{};
  int n = 0;
  auto take = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= AImage.Width() || y >= AImage.Height()) return;
    const uint32_t p = AImage.Pixel(x, y);
    ++hist[0][(p >> 16) & 0xFF];
    ++hist[1][(p >> 8) & 0xFF];
    ++hist[2][p & 0xFF];
    ++n;
  };
  for (int d = 1; d <= 3; ++d) {
    for (int x = ALeft - d; x <= ARight + d; ++x) {
      take(x, ATop - d);
      take(x, ABottom + d);
    }
    for (int y = ATop - d; y <= ABottom + d; ++y) {
      take(ALeft - d, y);
      take(ARight + d, y);
    }
  }
  if (n == 0) return 0xFFFFFFFF;
  uint32_t color = 0xFF000000;
  for (int c = 0; c < 3; ++c) {
    int seen = 0, v = 0;
    while (v < 255 && (seen += hist[c][v]) * 2 < n) ++v;
    color |= static_cast<uint32_t>(v) << (16 - 8 * c);
  }
  return color;
}

}  // namespace

bool LooksScanned(TPdfPageFrame& AFrame, bool AAutoOCR) {
  const int chars = AFrame.GetCharacterCount();
  if (chars > 0 && (!AAutoOCR || chars >= ScannedPageCharacters)) return false;
  double width = AFrame.GetPageWidth(), height = AFrame.GetPageHeight();
  TPdfPage* page = AFrame.CurrentPage();
  if (page && (page->Rotation() == TPdfPageRotation::pr90Clockwise ||
               page->Rotation() == TPdfPageRotation::pr90CounterClockwide))
    std::swap(width, height);
  if (!(width > 0) || !(height > 0)) return false;
  double area = 0;
  const int count = AFrame.GetObjectCount();
  for (int i = 0; i < count; ++i) area += ImageArea(AFrame.GetObjectHandle(i), width, height);
  // Without text any picture of some size may hold it; beside a little text, the page must
  // be mostly picture.
  return area >= (chars == 0 ? 0.05 : 0.5) * width * height;
}

bool TPageCreator::IsScannedPage() { return LooksScanned(FPdfControl, FOcr.AutoOCR); }

bool TPageCreator::ExecuteScanned() {
  if (FLanguagePair.Source == FLanguagePair.Target) {
    FMessage = MsgSameLanguageScanned;
    FReport.PageMessage = FMessage;
    return false;
  }
  int dpi = 300;
  const TBitmap image = RenderPageForOcr(FPdfControl, 300, dpi);
  std::unique_ptr<TTesseractOCR5> engine;
  try {
    engine = std::make_unique<TTesseractOCR5>(FOcr.LibraryDir);
  } catch (const std::exception& e) {
    FMessage = std::string(MsgOcrEngineFailed) + "\r" + e.what();
    FReport.PageMessage = FMessage;
    return false;
  }
  if (FOcr.DataPath.empty() || !engine->Initialize(FOcr.DataPath, FOcr.Language)) {
    FMessage = MsgOcrData;
    FReport.PageMessage = FMessage;
    return false;
  }
  if (!engine->SetImage(image)) {
    FMessage = MsgOcrImage;
    FReport.PageMessage = FMessage;
    return false;
  }
  engine->SetSourceResolution(dpi);
  engine->SetPageSegMode(PSM_AUTO);
  engine->Recognize(false, true);

  // Regions of the layout model that stay pictures: paragraphs read inside them are kept
  // as they are in the scan.
  std::vector<TPdfDeviceRect> pictures;
  std::string method = FLayoutMethod;
  for (char& ch : method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (method == "AI")
    for (const TYOLODetection& d : AnalyzeLayout(FPageNumber))
      if (d.ClassName == "figure" || d.ClassName == "isolate_formula" || d.ClassName == "table")
        pictures.push_back(RoundRect(d.X1, d.Y1, d.X2, d.Y2));
  FYOLODetections.clear();

  const double sx = static_cast<double>(FPdfControl.DrawWidth()) / image.Width();
  const double sy = static_cast<double>(FPdfControl.DrawHeight()) / image.Height();
  const TOcrMeasure measure = [this](const std::string& AText, double ASize) {
    return FTargetPdfView.MeasureText(AText, ASize);
  };
  // Paragraphs of one column that the library split where no paragraph ends (no gap, no
  // indent) are one block again.
  struct TGroup {
    TOcrRect Box;
    std::string Text;
    int Lines = 0;
    float OneLineSize = 0;
  };
  std::vector<TGroup> groups;
  const int maxSize = static_cast<int>(std::lround(20.0 * dpi / 96.0));
  for (const TTesseractParagraph* par : engine->PageLayout().Paragraphs()) {
    const std::string text = ParagraphText(*par);
    const int lines = static_cast<int>(par->TextLines().size());
    if (TrimBlanks(text).empty() || lines == 0) continue;
    const TOcrRect& r = par->BoundingRect();
    if (!groups.empty()) {
      TGroup& g = groups.back();
      // The height of one line box; the leading between lines is well below it, the space
      // before a new paragraph not.
      const double line = static_cast<double>(g.Box.Height()) / g.Lines;
      if (r.Top - g.Box.Bottom < 0.9 * line && std::abs(r.Left - g.Box.Left) < 0.5 * line) {
        g.Box = {std::min(g.Box.Left, r.Left), g.Box.Top, std::max(g.Box.Right, r.Right), std::max(g.Box.Bottom, r.Bottom)};
        g.Text += " " + text;
        g.Lines += lines;
        continue;
      }
    }
    groups.push_back({r, text, lines, lines == 1 ? ParagraphFontSize(*par, measure, maxSize) : 0.f});
  }
  TArrayPdfRect blocks;
  std::vector<TOcrRect> painted;
  for (const TGroup& g : groups) {
    const TOcrRect& r = g.Box;
    TTextRect block;
    block.Left = FPdfControl.DrawX() + r.Left * sx;
    block.Top = FPdfControl.DrawY() + r.Top * sy;
    block.Right = FPdfControl.DrawX() + r.Right * sx;
    block.Bottom = FPdfControl.DrawY() + r.Bottom * sy;
    const int cx = static_cast<int>((block.Left + block.Right) / 2), cy = static_cast<int>((block.Top + block.Bottom) / 2);
    if (std::any_of(pictures.begin(), pictures.end(), [&](const TPdfDeviceRect& P) { return PtInRect(P, cx, cy); }))
      continue;
    // The size from the line pitch (as a paragraph's of several lines), in points.
    const double sizePx = g.Lines > 1 ? r.Height() * 0.54 / g.Lines : g.OneLineSize;
    block.FontSize = static_cast<float>(sizePx * 72.0 / dpi);
    block.Text = g.Text;
    blocks.push_back(std::move(block));
    painted.push_back(r);
  }
  if (blocks.empty()) {
    // Nothing read: the page is copied as it is, as a page without text always was.
    CreatePage();
    FMessage = MsgOcrNoText;
    FReport.Composed = true;
    return true;
  }

  try {
    TTranslator translator(&FPdfControl);
    ConfigureTranslator(translator);
    // The text of each block is what was recognised, not the (empty) text layer.
    translator.SetBlockTextReader([&blocks](size_t AIndex, const TPdfDeviceRect&) { return blocks[AIndex].Text; });
    TArrayPdfRect translated = translator.Translate(blocks);
    FReport = translator.Report();
    FReport.PageNumber = FPageNumber;
    // The translator answers the blocks that are only numbers first, then the others; each
    // gets back the size from its own line pitch.
    std::vector<size_t> order;
    for (size_t i = 0; i < blocks.size(); ++i)
      if (!IsValidText(blocks[i].Text)) order.push_back(i);
    for (size_t i = 0; i < blocks.size(); ++i)
      if (IsValidText(blocks[i].Text)) order.push_back(i);
    if (translated.size() == blocks.size())
      for (size_t k = 0; k < translated.size(); ++k) translated[k].FontSize = blocks[order[k]].FontSize;
    blocks = std::move(translated);
  } catch (const std::exception& e) {
    FMessage = e.what();
    FReport.PageMessage = FMessage;
    return false;
  }
  FRects = std::move(blocks);

  // The new page: the scan as its background, the translated paragraphs' areas painted over.
  AppendTargetPage();
  TPdfPage* source = FPdfControl.CurrentPage();

  // The rendering shows the page turned as it is shown; a turned page's own space is not
  // turned, so such a page keeps its objects (the scan) as they are, unpainted.
  if (source && source->Rotation() != TPdfPageRotation::prNormal) {
    DrawPageObject();
    FVertical.assign(FRects.size(), false);
    FRewritten.clear();
    WritePageText(FPdfControl);
    FTargetPdfView.GenerateContent();
    FReport.Composed = true;
    return true;
  }
  TBitmap background = image;
  const int pad = std::max(2, dpi / 100);
  for (const TOcrRect& r : painted) {
    const int l = std::max(0, r.Left - pad), t = std::max(0, r.Top - pad);
    const int rr = std::min(background.Width() - 1, r.Right + pad), b = std::min(background.Height() - 1, r.Bottom + pad);
    const uint32_t color = SurroundingColor(image, l, t, rr, b);
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= rr; ++x) background.SetPixel(x, y, color);
  }
  const TPdfPoint a = FPdfControl.DeviceToPage(FPdfControl.DrawX(), FPdfControl.DrawY());
  const TPdfPoint c = FPdfControl.DeviceToPage(FPdfControl.DrawX() + FPdfControl.DrawWidth(),
                                               FPdfControl.DrawY() + FPdfControl.DrawHeight());
  const TPdfRect shown = NormalizedPage({a.X, a.Y, c.X, c.Y});
  const std::vector<uint8_t> jpeg = EncodeJpeg(background, 85);
  if (!jpeg.empty())
    FTargetPdfView.AddJpegImage(jpeg, shown.Left + FShiftX, shown.Bottom + FShiftY, shown.Right - shown.Left,
                                shown.Top - shown.Bottom);
  FVertical.assign(FRects.size(), false);
  FRewritten.clear();
  WritePageText(FPdfControl);
  FTargetPdfView.GenerateContent();
  FReport.Composed = true;
  return true;
}

}  // namespace pdft
