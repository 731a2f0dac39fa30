#pragma once
// PNG encoding of renderings (BGRA bitmaps), through the PDF library's encoder.

#include <cstdint>
#include <string>
#include <vector>

namespace pdft {

class TBitmap;

// Encodes the bitmap as an RGBA PNG (RGB when every pixel is opaque). Throws
// EPdfException when the bitmap is empty or the encoder fails.
std::vector<uint8_t> EncodeBitmapPng(const TBitmap& ABitmap);
// Writes EncodeBitmapPng to a file. Throws EPdfException, also when the file cannot be
// written.
void SaveBitmapPng(const TBitmap& ABitmap, const std::string& AFileName);

}  // namespace pdft
