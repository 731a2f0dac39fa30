/*
 * Turns a BGRA bitmap into PNG bytes through MuPDF and, for the file variant, hands the finished
 * bytes to the atomic writer. Encoding ends before the file is touched, so a bitmap that fails to
 * encode leaves an existing file as it was.
 */
#include "core/common/AtomicFile.h"
#include "core/pdf/PdfPng.h"

#include <fstream>

#include "core/common/Bitmap.h"
#include "core/pdf/MuPdfContext.h"

namespace pdft {

std::vector<uint8_t> EncodeBitmapPng(const TBitmap& ABitmap) {
  if (ABitmap.Empty()) throw EPdfException("Cannot encode an empty bitmap");
  int w = ABitmap.Width(), h = ABitmap.Height();
  bool opaque = true;
  // One pixel with alpha below 255 settles the format, so both loops stop there.
  for (int y = 0; y < h && opaque; ++y) {
    const uint8_t* row = ABitmap.ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (row[x * 4 + 3] != 0xFF) {
        opaque = false;
        break;
      }
  }
  // RGB(A) rows for the encoder; BGRA in memory is turned around here.
  int n = opaque ? 3 : 4;
  // Widened before multiplying, so that a large bitmap does not overflow int.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * n);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = ABitmap.ScanLine(y);
    uint8_t* d = rgb.data() + static_cast<size_t>(y) * w * n;
    for (int x = 0; x < w; ++x, s += 4, d += n) {
      // BGRA 10 20 30 255 becomes 30 20 10 in an opaque bitmap.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (n == 4) d[3] = s[3];
    }
  }
  unsigned char* samples = rgb.data();
  fz_buffer* buf = nullptr;
  mu::MuCall([&](fz_context* ctx) {
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    fz_try(ctx) {
      // The pixmap borrows the samples, so rgb must outlive it; rows are packed, w * n bytes
      // apart.
      pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, n == 4, w * n, samples);
      buf = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pix); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }, "Cannot encode the bitmap as PNG");
  unsigned char* data = nullptr;
  size_t len = 0;
  mu::MuTry([&](fz_context* ctx) { len = fz_buffer_storage(ctx, buf, &data); });
  // Copied before the drop below, because data points into the buffer's own storage.
  std::vector<uint8_t> out(data, data + len);
  mu::MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, buf); });
  return out;
}

void SaveBitmapPng(const TBitmap& ABitmap, const std::string& AFileName) {
  std::vector<uint8_t> png = EncodeBitmapPng(ABitmap);
  try {
    WriteFileAtomically(AFileName, png.data(), png.size());
  } catch (const EAtomicWrite&) {
    throw EPdfException("Cannot write the file \"" + AFileName + "\"");
  }
}

}  // namespace pdft
