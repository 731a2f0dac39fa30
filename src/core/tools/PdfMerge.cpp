/*
 * Builds one PDF in memory, either from the pages of several PDF files or from pictures, and
 * returns its bytes. The merge loads each file into a document of its own and imports its pages
 * into the destination. The picture path first reads all files, because the page sizes depend on
 * the averages over the whole list, and only then creates pages. The two forms that write a file
 * check the output name, build the bytes and save them last, so a failed build writes nothing.
 */
#include "core/tools/PdfMerge.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/PdfAuthoring.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfImageFile.h"
#include "core/pdf/PdfPage.h"

namespace pdft {

namespace {

// Compared letter for letter with the text of the exception from LoadFromFile. If the two wordings
// drift apart, an encrypted file gets the general message instead of the one about the password.
constexpr const char* PasswordMessage = "Password required oder invalid password";

// In the default rounding mode nearbyint takes halves to the even neighbour: 354.5 becomes 354 and
// 355.5 becomes 356. Anything that rounds to less than 1 becomes 1.
double RoundUnits(double AValue) { return std::max(1.0, std::nearbyint(AValue)); }

// Compares the output with every input through SameFile, so another spelling of the same path is
// refused too.
void CheckNotAnInput(const std::vector<std::string>& AFiles, const std::string& AOutput) {
  CheckOutputFile(AOutput);
  for (const std::string& f : AFiles)
    if (SameFile(f, AOutput)) throw ETool("결과 파일이 입력 파일 중 하나입니다: " + AOutput);
}

}  // namespace

std::vector<uint8_t> MergePdfFiles(const std::vector<std::string>& AFiles, const TToolProgress& AProgress) {
  if (AFiles.empty()) throw ETool("합칠 PDF 파일이 없습니다.");
  TPdfDocument dest;
  if (!dest.NewDocument()) throw ETool("새 PDF 문서를 만들 수 없습니다.");
  int done = 0;
  for (const std::string& file : AFiles) {
    TPdfDocument source;
    try {
      source.LoadFromFile(file);
    } catch (const EPdfException& e) {
      if (std::string(e.what()) == PasswordMessage)
        throw ETool(ToolFileName(file) + ": 암호로 인해 파일을 열 수 없습니다.");
      throw ETool(ToolFileName(file) + " 파일을 열 수 없습니다: " + e.what());
    }
    bool imported = false;
    try {
      // Import reports failure in two ways, by an exception and by returning false; both end the
      // merge with the name of the file.
      imported = dest.ImportPages(source, "", -1);
    } catch (const EPdfException& e) {
      throw ETool(ToolFileName(file) + " 파일의 페이지를 가져올 수 없습니다: " + e.what());
    }
    if (!imported) throw ETool(ToolFileName(file) + " 파일의 페이지를 가져올 수 없습니다.");
    ++done;
    if (AProgress) AProgress(done, static_cast<int>(AFiles.size()));
  }
  try {
    return dest.SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity, -1);
  } catch (const EPdfException& e) {
    throw ETool(std::string("합친 문서를 만들 수 없습니다: ") + e.what());
  }
}

// Example: pictures of 1000 x 500 and 500 x 1000 average 750 x 750, so the bounds are 710 x 710.
// The first has ratio 2, above 1, and gets 710 x 355; the second has ratio 0.5 and gets 355 x 710.
// An empty list returns before the averages are stored, so the caller's variables keep their old
// values.
std::vector<TImagePageSize> ImagePageSizes(const std::vector<TImagePageSize>& APixelSizes, double* AAverageWidth,
                                           double* AAverageHeight) {
  std::vector<TImagePageSize> pages;
  if (APixelSizes.empty()) return pages;
  double sumW = 0, sumH = 0;
  for (const TImagePageSize& s : APixelSizes) {
    sumW += s.Width;
    sumH += s.Height;
  }
  const double avgW = sumW / static_cast<double>(APixelSizes.size());
  const double avgH = sumH / static_cast<double>(APixelSizes.size());
  if (AAverageWidth) *AAverageWidth = avgW;
  if (AAverageHeight) *AAverageHeight = avgH;
  // A margin of 40 units; small pictures would get no page at all, so at most half.
  const double boundW = std::max(avgW - 40, avgW / 2);
  // With an average of 60 the bound is 30, not 20; from an average of 80 up the margin of 40
  // decides.
  const double boundH = std::max(avgH - 40, avgH / 2);
  for (const TImagePageSize& s : APixelSizes) {
    const double ratio = s.Width / s.Height;
    TImagePageSize page;
    // The side that reaches its bound first is fixed and the other follows from the ratio, so
    // neither exceeds its bound before rounding. A picture of exactly the average shape takes the
    // second branch and fits both bounds.
    if (ratio > avgW / avgH) {
      page.Width = boundW;
      page.Height = boundW / ratio;
    } else {
      page.Height = boundH;
      page.Width = ratio * boundH;
    }
    page.Width = RoundUnits(page.Width);
    page.Height = RoundUnits(page.Height);
    pages.push_back(page);
  }
  return pages;
}

std::vector<uint8_t> ImagesToPdf(const std::vector<std::string>& AFiles, const TToolProgress& AProgress) {
  if (AFiles.empty()) throw ETool("변환할 이미지 파일이 없습니다.");
  std::vector<std::vector<uint8_t>> images;
  std::vector<TImagePageSize> pixels;
  for (const std::string& file : AFiles) {
    const std::string failed = ToolFileName(file) + " 이미지를 읽는 데 실패했습니다.";
    std::vector<uint8_t> bytes;
    try {
      bytes = ReadFileBytes(file);
    } catch (const ETool&) {
      throw ETool(failed);
    }
    TImageFileInfo info;
    if (!ReadImageFileInfo(bytes, info)) throw ETool(failed);
    // Pixel sizes and image bytes are appended together, so index i means the same file in AFiles,
    // images and pages. All encoded files stay in memory until the document is saved.
    pixels.push_back({static_cast<double>(info.Width), static_cast<double>(info.Height)});
    images.push_back(std::move(bytes));
  }
  const std::vector<TImagePageSize> pages = ImagePageSizes(pixels);
  TPdfDocument doc;
  if (!doc.NewDocument()) throw ETool("새 PDF 문서를 만들 수 없습니다.");
  TPdfAuthoring writer(doc);
  try {
    for (size_t i = 0; i < images.size(); ++i) {
      TPdfPage* page = doc.NewPage(pages[i].Width, pages[i].Height, -1);
      if (!page || !writer.AddImage(*page, images[i], 0, 0, pages[i].Width, pages[i].Height))
        throw ETool(ToolFileName(AFiles[i]) + " 이미지를 읽는 데 실패했습니다.");
      // Called for each page after its image was added and before the document is saved.
      writer.GenerateContent(*page);
      if (AProgress) AProgress(static_cast<int>(i) + 1, static_cast<int>(images.size()));
    }
    return doc.SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity, -1);
  } catch (const EPdfException& e) {
    throw ETool(std::string("PDF 문서를 만들 수 없습니다: ") + e.what());
  }
}

void MergePdfFilesTo(const std::vector<std::string>& AFiles, const std::string& AOutput,
                     const TToolProgress& AProgress) {
  // The output name is checked before any input is loaded, so a bad name fails at once and not
  // after a long merge.
  CheckNotAnInput(AFiles, AOutput);
  WriteFileAtomically(AOutput, MergePdfFiles(AFiles, AProgress));
}

void ImagesToPdfTo(const std::vector<std::string>& AFiles, const std::string& AOutput, const TToolProgress& AProgress) {
  CheckNotAnInput(AFiles, AOutput);
  WriteFileAtomically(AOutput, ImagesToPdf(AFiles, AProgress));
}

}  // namespace pdft
