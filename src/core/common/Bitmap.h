#pragma once
// TBitmap: a plain 32-bit BGRA raster (the byte order of QImage::Format_ARGB32 on
// little-endian machines), top-down, rows of Width*4 bytes. It is how renderings leave
// the PDF layer for the detector, the OCR engine and the window. Not thread-safe;
// a value type (copies the pixels).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdft {

class TBitmap {
public:
  TBitmap() = default;
  // A bitmap of AWidth x AHeight filled with AColor (0xAARRGGBB). Negative sizes give 0;
  // a row wider than an int stride holds (over 536,870,911 pixels) gives an empty bitmap.
  TBitmap(int AWidth, int AHeight, uint32_t AColor = 0xFFFFFFFF);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BytesPerScanline() const { return FWidth * 4; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

  uint8_t* ScanLine(int AY) { return FPixels.data() + static_cast<size_t>(AY) * BytesPerScanline(); }
  const uint8_t* ScanLine(int AY) const { return FPixels.data() + static_cast<size_t>(AY) * BytesPerScanline(); }
  uint8_t* Bits() { return FPixels.data(); }
  const uint8_t* Bits() const { return FPixels.data(); }

  // 0xAARRGGBB of a pixel; no range check.
  uint32_t Pixel(int AX, int AY) const;
  void SetPixel(int AX, int AY, uint32_t AColor);

  void Resize(int AWidth, int AHeight, uint32_t AColor = 0xFFFFFFFF);
  // A copy of the part of this bitmap inside the rectangle, clipped to the bitmap.
  TBitmap Crop(int ALeft, int ATop, int AWidth, int AHeight) const;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels;
};

}  // namespace pdft
