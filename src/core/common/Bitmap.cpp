#include "core/common/Bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace pdft {

TBitmap::TBitmap(int AWidth, int AHeight, uint32_t AColor) { Resize(AWidth, AHeight, AColor); }

void TBitmap::Resize(int AWidth, int AHeight, uint32_t AColor) {
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  // A row must fit the int stride that ScanLine and the renderers use.
  if (FWidth > INT_MAX / 4) FWidth = FHeight = 0;
  const size_t bytes = static_cast<size_t>(FWidth) * FHeight * 4;
  uint8_t c[4];
  std::memcpy(c, &AColor, 4);
  // One pass over the pixels: a colour of four equal bytes (white, black, transparent) is a
  // plain fill; any other is written into the first row, which is then copied down.
  if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3]) {
    FPixels.assign(bytes, c[0]);
    return;
  }
  FPixels.resize(0);
  FPixels.resize(bytes);
  if (bytes == 0) return;
  const size_t row = static_cast<size_t>(FWidth) * 4;
  for (size_t i = 0; i < row; i += 4) std::memcpy(&FPixels[i], c, 4);
  for (size_t y = 1; y < static_cast<size_t>(FHeight); ++y) std::memcpy(&FPixels[y * row], FPixels.data(), row);
}

uint32_t TBitmap::Pixel(int AX, int AY) const {
  uint32_t c;
  std::memcpy(&c, ScanLine(AY) + AX * 4, 4);
  return c;
}

void TBitmap::SetPixel(int AX, int AY, uint32_t AColor) { std::memcpy(ScanLine(AY) + AX * 4, &AColor, 4); }

TBitmap TBitmap::Crop(int ALeft, int ATop, int AWidth, int AHeight) const {
  int l = std::clamp(ALeft, 0, FWidth), t = std::clamp(ATop, 0, FHeight);
  int r = static_cast<int>(std::clamp<long long>(static_cast<long long>(ALeft) + AWidth, 0, FWidth));
  int b = static_cast<int>(std::clamp<long long>(static_cast<long long>(ATop) + AHeight, 0, FHeight));
  TBitmap out(r - l, b - t);
  for (int y = t; y < b; ++y) std::memcpy(out.ScanLine(y - t), ScanLine(y) + l * 4, static_cast<size_t>(r - l) * 4);
  return out;
}

}  // namespace pdft
