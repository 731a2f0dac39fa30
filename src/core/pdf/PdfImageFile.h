#pragma once
// Image files as the PDF library reads them (JPEG, PNG, BMP, TIFF, GIF, ...): their size
// and their pixels, for the tools that put pictures on pages (TPdfAuthoring::AddImage).
// Any thread; no member throws (except std::bad_alloc).

#include <cstdint>
#include <vector>

#include "core/common/Bitmap.h"

namespace pdft {

struct TImageFileInfo {
  int Width = 0;   // pixels
  int Height = 0;
  bool Jpeg = false;  // embedded as it is (DCT) by AddImage
};

// False when the bytes are not an image the library can read and decode.
bool ReadImageFileInfo(const std::vector<uint8_t>& ABytes, TImageFileInfo& AInfo);
// The decoded pixels (unpremultiplied BGRA); empty when the bytes are not a readable image
// or it is larger than 2^28 pixels.
TBitmap DecodeImageFile(const std::vector<uint8_t>& ABytes);

}  // namespace pdft
