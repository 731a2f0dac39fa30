#pragma once
// Joining PDF files and turning image files into a PDF: the work behind the merge window,
// the images window and the command-line tool. The documents are built and saved to bytes
// in one call, so a caller may run it on a thread of its own and write the bytes where
// the user chooses afterwards. Any thread (one call, its own documents); failures throw
// ETool with one Korean line.

#include <cstdint>
#include <string>
#include <vector>

#include "core/tools/ToolFiles.h"

namespace pdft {

// The pages of every file, in list order, in a new document saved without security
// handler. An input that cannot be loaded ends the merge: "<name> 파일을 열 수 없습니다: ..."
// (an encrypted one "<name>: 암호로 인해 파일을 열 수 없습니다."; no password is asked).
// AProgress gets (n, count) after the n-th file.
std::vector<uint8_t> MergePdfFiles(const std::vector<std::string>& AFiles, const TToolProgress& AProgress = {});

// The size of each image's page. The average width and height of all images, each less
// 40 (but never below half the average), bound the pages: an image wider than the
// average shape gets the reduced average width and its own aspect, any other the
// reduced average height; sizes rounded to whole units (halves to even), at least 1.
struct TImagePageSize {
  double Width = 0;
  double Height = 0;
  bool operator==(const TImagePageSize&) const = default;
};
std::vector<TImagePageSize> ImagePageSizes(const std::vector<TImagePageSize>& APixelSizes, double* AAverageWidth = nullptr,
                                           double* AAverageHeight = nullptr);

// One page per image file, in list order, each picture filling its page; JPEG files are
// embedded as they are, every other format with its decoded pixels, losslessly. An image
// that cannot be read ends the conversion: "<name> 이미지를 읽는 데 실패했습니다.".
std::vector<uint8_t> ImagesToPdf(const std::vector<std::string>& AFiles, const TToolProgress& AProgress = {});

// The command-line forms: the same, written to AOutput (never one of the inputs, never a
// folder), all or nothing.
void MergePdfFilesTo(const std::vector<std::string>& AFiles, const std::string& AOutput,
                     const TToolProgress& AProgress = {});
void ImagesToPdfTo(const std::vector<std::string>& AFiles, const std::string& AOutput,
                   const TToolProgress& AProgress = {});

}  // namespace pdft
