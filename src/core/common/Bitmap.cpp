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
  FPixels.assign(static_cast<size_t>(FWidth) * FHeight * 4, 0);
  for (size_t i = 0; i < FPixels.size(); i += 4) std::memcpy(&FPixels[i], &AColor, 4);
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
