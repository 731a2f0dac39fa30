/*
 * Turns document pages into lines of text and into JPEG files. For text, the pages of a range are
 * read one by one, split into lines and gathered, and the blank lines go in one pass at the end.
 * For pictures, a page is drawn into a bitmap whose size follows from the resolution, and that
 * bitmap is then encoded. Both kinds of output end in WriteFileAtomically.
 */
#include "core/tools/DocumentExport.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/TextUtils.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

std::vector<std::string> PageTextLines(const std::string& APageText) {
  std::vector<std::string> lines = TextToLines(ReplaceAllText(APageText, "\x02", "-"));
  return lines;
}

void RemoveBlankLines(std::vector<std::string>& ALines) {
  ALines.erase(std::remove_if(ALines.begin(), ALines.end(), [](const std::string& s) { return TrimBlanks(s).empty(); }),
               ALines.end());
}

std::vector<std::string> ExtractDocumentText(TPdfDocument& ADocument, int AFirst, int ALast,
                                             const std::function<void(int APage, int ACount)>& AProgress) {
  std::vector<std::string> lines;
  const int count = ADocument.PageCount();
  const int first = std::max(1, AFirst);
  const int last = std::min(count, ALast);
  // Page numbers are 1-based here while Pages() counts from 0. A range of 0 to 99 in a 10-page
  // document runs from 1 to 10; a range that ends before it starts gives no lines.
  for (int n = first; n <= last; ++n) {
    TPdfPage& page = ADocument.Pages(n - 1);
    const int chars = page.CharCount();
    if (chars <= 0) continue;
    if (AProgress) AProgress(n, count);
    for (std::string& l : PageTextLines(page.ReadText(0, chars))) lines.push_back(std::move(l));
  }
  RemoveBlankLines(lines);
  return lines;
}

void WriteTextLines(const std::vector<std::string>& ALines, const std::string& APath) {
  std::string text;
  for (const std::string& l : ALines) {
    text += l;
    text += '\n';
  }
  WriteFileAtomically(APath, text);
}

std::string PageImageFileName(const std::string& ADir, const std::string& ABase, int APage) {
  std::string dir = ADir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + ABase + "_page" + std::to_string(APage) + ".jpg";
}

TBitmap RenderPageAtDpi(TPdfPage& APage, int ADpi) {
  // Page units are 1/72 inch: 595 units at 150 dpi give 1239.58, so 1240 pixels. The lower bound
  // of 1 keeps a tiny page from getting an empty bitmap.
  const double w = std::max(1.0, std::round(APage.Width() * ADpi / 72.0));
  const double h = std::max(1.0, std::round(APage.Height() * ADpi / 72.0));
  // The product is taken in double and tested before the casts to int and the allocation, so a
  // huge page cannot overflow the count.
  if (w * h > 400e6) throw ETool("페이지 이미지가 너무 큽니다 (" + std::to_string(static_cast<long long>(w)) + " x " +
                                 std::to_string(static_cast<long long>(h)) + " 픽셀).");
  TBitmap bmp(static_cast<int>(w), static_cast<int>(h), 0xFFFFFFFF);
  APage.Draw(bmp, 0, 0, bmp.Width(), bmp.Height(), TPdfPageRotation::prNormal,
             {TPdfPageRenderOptionType::proAnnotations});
  return bmp;
}

void SavePageImage(const TBitmap& ABitmap, const std::string& APath) {
  const std::vector<uint8_t> jpeg = TPageCreator::EncodeJpeg(ABitmap, 100);
  // An empty result means that encoding failed; throwing here leaves an existing file of that name
  // untouched.
  if (jpeg.empty()) throw ETool("페이지 이미지를 만들 수 없습니다: " + APath);
  WriteFileAtomically(APath, jpeg);
}

}  // namespace pdft
