#pragma once
// TPdfBitmap: the raster a page draws itself into. It either owns its pixels or wraps
// caller memory (e.g. a TBitmap's BGRA rows), so the window and the detector get pages
// rendered straight into their own buffers. Not thread-safe; not copyable.

#include <cstdint>
#include <vector>

namespace pdft {

class TBitmap;

enum class TPdfBitmapFormat : int {
  bfGrays = 1,  // one byte a pixel
  bfBGR = 2,    // three bytes, blue first
  bfBGRx = 3,   // four bytes, the fourth unused (written as 0xFF)
  bfBGRA = 4,   // four bytes with alpha
};

class TPdfBitmap {
public:
  // An owned bitmap of AWidth x AHeight: bfBGRA when AAlpha, else bfBGRx. Contents start
  // as zero bytes. Throws EPdfArgumentOutOfRange for a negative size or a row wider than
  // an int stride holds (std::bad_alloc when the memory is not there).
  TPdfBitmap(int AWidth, int AHeight, bool AAlpha);
  // Wraps caller memory; the buffer must hold AHeight rows of ABytesPerScanline bytes and
  // outlive this object. ABytesPerScanline <= 0 means "tightly packed". Throws
  // EPdfArgumentOutOfRange for a negative size, a row wider than an int stride holds, a
  // null buffer with a non-empty size or a stride too small for the format.
  TPdfBitmap(int AWidth, int AHeight, TPdfBitmapFormat AFormat, uint8_t* ABuffer, int ABytesPerScanline);
  // Wraps the pixels of ABitmap (bfBGRA, stride Width*4). ABitmap must outlive this object
  // and must not be resized meanwhile. Does not throw.
  explicit TPdfBitmap(TBitmap& ABitmap);

  TPdfBitmap(const TPdfBitmap&) = delete;
  TPdfBitmap& operator=(const TPdfBitmap&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BytesPerScanline() const { return FBytesPerScanLine; }
  TPdfBitmapFormat Format() const { return FFormat; }
  int BytesPerPixel() const;
  bool OwnsBitmap() const { return FOwnsBitmap; }
  uint8_t* Buffer() { return FBuffer; }
  const uint8_t* Buffer() const { return FBuffer; }

  // Fills a rectangle (clipped to the bitmap) with AColor in 0xAARRGGBB form. Gray
  // bitmaps get the colour's luminance; formats without alpha ignore it. Does not throw.
  void FillRect(int ALeft, int ATop, int AWidth, int AHeight, uint32_t AColor);
  // 0xAARRGGBB of one pixel (alpha 0xFF for formats without alpha); 0 outside. Does not throw.
  uint32_t Pixel(int AX, int AY) const;

private:
  int FWidth = 0;
  int FHeight = 0;
  int FBytesPerScanLine = 0;
  TPdfBitmapFormat FFormat = TPdfBitmapFormat::bfBGRA;
  bool FOwnsBitmap = false;
  std::vector<uint8_t> FOwned;
  uint8_t* FBuffer = nullptr;
};

}  // namespace pdft
