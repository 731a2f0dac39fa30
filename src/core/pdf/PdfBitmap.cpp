/*
 * Sets up a pixel buffer, either allocated here or borrowed from the caller, and paints or reads
 * it with colours in one 0xAARRGGBB form. The constructors fix size, stride, format and buffer,
 * and nothing later in this code changes them. FillRect and Pixel both find a pixel at row times
 * stride plus column times pixel size, clip to the bitmap first, and treat a null buffer as empty.
 */
#include "core/pdf/PdfBitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

namespace {
int PixelSize(TPdfBitmapFormat AFormat) {
  switch (AFormat) {
    case TPdfBitmapFormat::bfGrays: return 1;
    case TPdfBitmapFormat::bfBGR: return 3;
    default: return 4;
  }
}
}  // namespace

TPdfBitmap::TPdfBitmap(int AWidth, int AHeight, bool AAlpha)
    : FWidth(AWidth), FHeight(AHeight), FFormat(AAlpha ? TPdfBitmapFormat::bfBGRA : TPdfBitmapFormat::bfBGRx),
      FOwnsBitmap(true) {
  // A row must fit the int stride.
  if (AWidth < 0 || AWidth > INT_MAX / 4) throw EPdfArgumentOutOfRange("AWidth", AWidth);
  if (AHeight < 0) throw EPdfArgumentOutOfRange("AHeight", AHeight);
  FBytesPerScanLine = AWidth * 4;
  FOwned.assign(static_cast<size_t>(FBytesPerScanLine) * AHeight, 0);
  FBuffer = FOwned.data();
}

TPdfBitmap::TPdfBitmap(int AWidth, int AHeight, TPdfBitmapFormat AFormat, uint8_t* ABuffer, int ABytesPerScanline)
    : FWidth(AWidth), FHeight(AHeight), FFormat(AFormat), FOwnsBitmap(false), FBuffer(ABuffer) {
  int ps = PixelSize(AFormat);
  if (AWidth < 0 || AWidth > INT_MAX / ps) throw EPdfArgumentOutOfRange("AWidth", AWidth);
  if (AHeight < 0) throw EPdfArgumentOutOfRange("AHeight", AHeight);
  // The width check above keeps this product inside an int. Ten bfBGR pixels need 30 bytes: a
  // stride of 0 becomes 30, 32 is kept as padded rows, and 28 is refused below.
  FBytesPerScanLine = ABytesPerScanline > 0 ? ABytesPerScanline : AWidth * ps;
  if (FBytesPerScanLine < AWidth * ps) throw EPdfArgumentOutOfRange("ABytesPerScanline", ABytesPerScanline);
  if (!ABuffer && AWidth > 0 && AHeight > 0) throw EPdfArgumentOutOfRange("ABuffer", 0);
}

TPdfBitmap::TPdfBitmap(TBitmap& ABitmap)
    : FWidth(ABitmap.Width()), FHeight(ABitmap.Height()), FBytesPerScanLine(ABitmap.BytesPerScanline()),
      FFormat(TPdfBitmapFormat::bfBGRA), FOwnsBitmap(false), FBuffer(ABitmap.Bits()) {}

int TPdfBitmap::BytesPerPixel() const { return PixelSize(FFormat); }

void TPdfBitmap::FillRect(int ALeft, int ATop, int AWidth, int AHeight, uint32_t AColor) {
  if (!FBuffer) return;
  // The edges are computed in 64 bits so that ALeft + AWidth cannot overflow an int. ALeft -5 with
  // AWidth 8 leaves columns 0 to 2; a negative width leaves nothing.
  long long l = std::max(0LL, static_cast<long long>(ALeft));
  long long t = std::max(0LL, static_cast<long long>(ATop));
  long long r = std::min(static_cast<long long>(FWidth), static_cast<long long>(ALeft) + AWidth);
  long long b = std::min(static_cast<long long>(FHeight), static_cast<long long>(ATop) + AHeight);
  if (l >= r || t >= b) return;
  uint8_t a = AColor >> 24, red = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, blue = AColor & 0xFF;
  uint8_t px[4] = {blue, g, red, a};
  int ps = PixelSize(FFormat);
  // The weights add up to 256, so white stays 255; pure red gives 255 * 77 >> 8 = 76.
  if (FFormat == TPdfBitmapFormat::bfGrays) px[0] = static_cast<uint8_t>((red * 77 + g * 150 + blue * 29) >> 8);
  if (FFormat == TPdfBitmapFormat::bfBGRx) px[3] = 0xFF;
  // Fill the first row pixel by pixel, then copy it to the others.
  uint8_t* first = FBuffer + t * FBytesPerScanLine + l * ps;
  size_t rowBytes = static_cast<size_t>(r - l) * ps;
  if (ps == 1) {
    std::memset(first, px[0], rowBytes);
  } else if (ps == 4) {
    uint32_t v;
    std::memcpy(&v, px, 4);
    for (long long x = 0; x < r - l; ++x) std::memcpy(first + x * 4, &v, 4);
  } else {
    for (long long x = 0; x < r - l; ++x) std::memcpy(first + x * ps, px, ps);
  }
  // Only rowBytes are copied per row, so pixels beside the rectangle and any row padding stay
  // untouched.
  for (long long y = t + 1; y < b; ++y) std::memcpy(FBuffer + y * FBytesPerScanLine + l * ps, first, rowBytes);
}

uint32_t TPdfBitmap::Pixel(int AX, int AY) const {
  if (!FBuffer || AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight) return 0;
  const uint8_t* p = FBuffer + static_cast<size_t>(AY) * FBytesPerScanLine + static_cast<size_t>(AX) * PixelSize(FFormat);
  switch (FFormat) {
    case TPdfBitmapFormat::bfGrays: return 0xFF000000u | (p[0] << 16) | (p[0] << 8) | p[0];
    case TPdfBitmapFormat::bfBGR:
    case TPdfBitmapFormat::bfBGRx: return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
    // The cast matters: an alpha of 0x80 or more shifted as an int would run into the sign bit.
    default: return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
  }
}

}  // namespace pdft
