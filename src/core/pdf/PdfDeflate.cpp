/*
 * Turns bytes into zlib streams, either as a MuPDF buffer or as a std::string. DeflateBytes wraps
 * DeflateBuffer, which uses the calling thread's cached libdeflate compressor and falls back to
 * MuPDF's zlib when none can be made. DeflateBuffer fails with MuPDF exceptions; DeflateBytes runs
 * it under MuTry and throws EPdfException instead.
 */
#include "core/pdf/PdfDeflate.h"

#include <libdeflate.h>

#include <memory>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfTypes.h"

namespace pdft {

namespace {

struct TCompressorDrop {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorDrop>;

// One compressor per thread and level: making one costs more than compressing a page.
libdeflate_compressor* Compressor(int ALevel) {
  thread_local TCompressor usual;
  thread_local TCompressor best;
  // Any level but DeflateBest becomes DeflateUsual, so 3 and 7 both compress at 6.
  TCompressor& c = ALevel == DeflateBest ? best : usual;
  if (!c) c.reset(libdeflate_alloc_compressor(ALevel == DeflateBest ? DeflateBest : DeflateUsual));
  return c.get();
}

}  // namespace

// Call it inside fz_try, since allocation and compression can raise; the caller owns the returned
// buffer.
fz_buffer* mu::DeflateBuffer(fz_context* ctx, const unsigned char* AData, size_t ALen, int ALevel) {
  libdeflate_compressor* c = Compressor(ALevel);
  if (!c) {
    // No memory for a compressor: zlib's own, as MuPDF writes it.
    size_t cap = fz_deflate_bound(ctx, ALen);
    fz_buffer* out = fz_new_buffer(ctx, cap);
    fz_try(ctx) { fz_deflate(ctx, out->data, &cap, AData, ALen, ALevel == DeflateBest ? FZ_DEFLATE_BEST : FZ_DEFLATE_DEFAULT); }
    fz_catch(ctx) {
      fz_drop_buffer(ctx, out);
      fz_rethrow(ctx);
    }
    // fz_deflate has changed cap from the room available to the bytes written.
    out->len = cap;
    return out;
  }
  const size_t cap = libdeflate_zlib_compress_bound(c, ALen);
  fz_buffer* out = fz_new_buffer(ctx, cap > 0 ? cap : 1);
  // The bound always fits; nothing here raises.
  out->len = libdeflate_zlib_compress(c, AData, ALen, out->data, cap);
  // Even empty input gives a zlib header and checksum, so zero can only mean failure.
  if (out->len == 0) {
    fz_drop_buffer(ctx, out);
    fz_throw(ctx, FZ_ERROR_GENERIC, "stream compression failed");
  }
  return out;
}

std::string DeflateBytes(std::string_view AData, int ALevel) {
  std::string out;
  fz_buffer* packed = nullptr;
  const bool ok = mu::MuTry([&](fz_context* ctx) {
    packed = mu::DeflateBuffer(ctx, reinterpret_cast<const unsigned char*>(AData.data()), AData.size(), ALevel);
  });
  if (!ok || !packed) throw EPdfException("Cannot compress a stream");
  out.assign(reinterpret_cast<const char*>(packed->data), packed->len);
  fz_drop_buffer(mu::Ctx(), packed);
  return out;
}

}  // namespace pdft
