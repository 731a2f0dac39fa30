/*
 * Turns the bytes of an image file into its size or its pixels by way of MuPDF. Both entry points
 * get an fz_image from LoadImage: ReadImageFileInfo has it decode the pixels as a check and then
 * reads the header values, while DecodeImageFile skips that check and hands the image, wrapped in
 * a page object, to ImageObjectBitmap.
 */
#include "core/pdf/PdfImageFile.h"

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfPageObjectImpl.h"

namespace pdft {

namespace {

// The image with its pixels decoded once (a damaged file fails here); null when unreadable.
std::shared_ptr<fz_image> LoadImage(const std::vector<uint8_t>& ABytes, bool ADecode) {
  if (ABytes.size() < 8) return nullptr;
  fz_image* img = nullptr;
  bool ok = false;
  try {
    ok = mu::MuTry([&](fz_context* ctx) {
      fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, ABytes.data(), ABytes.size());
      fz_try(ctx) { img = fz_new_image_from_buffer(ctx, buf); }
      fz_always(ctx) { fz_drop_buffer(ctx, buf); }
      fz_catch(ctx) { fz_rethrow(ctx); }
      if (img->w <= 0 || img->h <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "empty image");
      if (ADecode) {
        // The pixmap is dropped at once: the call matters only for the error it raises on damaged
        // pixel data.
        fz_pixmap* pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
        fz_drop_pixmap(ctx, pix);
      }
    });
  } catch (const EPdfException&) {
    ok = false;  // no context could be made
  }
  if (!ok) {
    // An empty image or a failed decode throws after img was assigned, so its reference has to be
    // released here.
    if (img) fz_drop_image(mu::Ctx(), img);
    return nullptr;
  }
  return mu::ShareImage(img);
}

}  // namespace

bool ReadImageFileInfo(const std::vector<uint8_t>& ABytes, TImageFileInfo& AInfo) {
  std::shared_ptr<fz_image> img = LoadImage(ABytes, true);
  if (!img) return false;
  AInfo.Width = img->w;
  AInfo.Height = img->h;
  fz_compressed_buffer* cbuf = fz_compressed_image_buffer(mu::Ctx(), img.get());
  AInfo.Jpeg = cbuf && cbuf->params.type == FZ_IMAGE_JPEG;
  return true;
}

TBitmap DecodeImageFile(const std::vector<uint8_t>& ABytes) {
  std::shared_ptr<fz_image> img = LoadImage(ABytes, false);
  if (!img) return {};
  TPdfPageObject object;
  object.Type = TPageObjectType::potImage;
  object.Image = img;
  return ImageObjectBitmap(object);
}

}  // namespace pdft
