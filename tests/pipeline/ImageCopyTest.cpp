// The composer copies a source page's image XObjects as they are: the same stream bytes,
// filters, decode arrays and masks, one copy however often an image is placed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"
#include "support/PdfObjects.h"

using namespace pdft;

namespace {

using TBytes = std::vector<uint8_t>;

// Bytes wrapped as a zlib stream of stored (uncompressed) deflate blocks, so a test knows
// the exact bytes of a Flate stream without a compressor.
TBytes StoredZlib(const TBytes& AData) {
  // The 0x78 0x01 header opens the zlib stream. Empty input still needs one final block, hence the
  // do-while: it gives 78 01, then 01 00 00 FF FF, then the checksum 00 00 00 01.
  TBytes out{0x78, 0x01};
  size_t pos = 0;
  do {
    // A stored block gives its length in 16 bits, so longer data is split at 65535 bytes.
    const size_t n = std::min<size_t>(AData.size() - pos, 65535);
    const bool last = pos + n == AData.size();
    // The flag byte has only its lowest bit set on the final block. The other bits stay zero,
    // which marks the block as stored.
    out.push_back(last ? 1 : 0);
    // The length goes low byte first, followed by its complement. The 3072 mask bytes give 00 0C
    // FF F3.
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n & 0xFF));
    out.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), AData.begin() + static_cast<long>(pos), AData.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < AData.size());
  // Adler-32 of the uncompressed data: a starts at 1 and sums the bytes, b sums the successive
  // values of a.
  uint32_t a = 1, b = 0;
  for (uint8_t c : AData) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  // The checksum goes high byte first, the reverse of the block lengths.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(adler >> s));
  return out;
}

// Built from a range, so zero bytes inside a stream do not cut the string short.
std::string Str(const TBytes& B) { return std::string(B.begin(), B.end()); }

// The search resumes one byte after each hit, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t Occurrences(const std::string& AHay, const std::string& ANeedle) {
  size_t n = 0;
  for (size_t at = AHay.find(ANeedle); at != std::string::npos; at = AHay.find(ANeedle, at + 1)) ++n;
  return n;
}

struct TImageFixture {
  // The encoded stream bytes exactly as embedded in Pdf, not the raw samples, so the test can
  // search a saved file for them.
  TBytes Jpeg, Mask, Grey, Stencil;
  std::string Pdf;
};

// A page with two lines of text and: a JPEG with a grey soft mask, a grey Flate image with
// an inverted decode array placed twice, a red stencil mask and an inline image.
TImageFixture MakeImagePage() {
  TImageFixture f;
  // The products stop at 63 * 4 = 252 and 47 * 5 = 235, so neither channel spills into the next.
  TBitmap photo(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      photo.SetPixel(x, y, 0xFF000000u | (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 0x80u);
  f.Jpeg = TPageCreator::EncodeJpeg(photo, 90);
  TBytes mask, grey, stencil;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) mask.push_back(static_cast<uint8_t>(x * 4));
  // Squares of 4 samples, valued 20 and 230. Under the image's /Decode [1 0] they show as 235 and
  // 25, so losing that array would change the rendering by over 200 levels.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) grey.push_back(static_cast<uint8_t>(((x / 4 + y / 4) % 2) ? 230 : 20));
  // Sixteen one-bit samples make two bytes a row. The comma keeps both pushes in the loop body.
  for (int y = 0; y < 16; ++y) stencil.push_back(static_cast<uint8_t>((y / 4) % 2 ? 0xF0 : 0x0F)), stencil.push_back(0xAA);
  f.Mask = StoredZlib(mask);
  f.Grey = StoredZlib(grey);
  f.Stencil = StoredZlib(stencil);

  // Each cm maps the unit square of an image to width, height, left and bottom in points. The
  // test's comparison boxes repeat these numbers, so change both together. The inline image's data
  // is exactly four bytes, 2 x 2 samples of 8 bits.
  const std::string content =
      "BT /F1 14 Tf 72 720 Td (Images are copied as they are in the source page.) Tj ET\n"
      "BT /F1 14 Tf 72 690 Td (The second line of the page speaks of masks.) Tj ET\n"
      "q 200 0 0 150 72 100 cm /Im1 Do Q\n"
      "q 128 0 0 128 320 100 cm /Im3 Do Q\n"
      "q 64 0 0 64 320 300 cm /Im3 Do Q\n"
      "q 1 0 0 rg 128 0 0 128 72 300 cm /Im4 Do Q\n"
      "q 40 0 0 40 450 450 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x20\xE0\xE0\x20 EI Q\n";
  // References such as "6 0 R" take an object's number to be its place in this list, counted from
  // 1. An object inserted before the end shifts the later ones and their references.
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                    "/XObject << /Im1 6 0 R /Im3 8 0 R /Im4 9 0 R >> >> /Contents 4 0 R >>");
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /Filter /DCTDecode /SMask 7 0 R /Interpolate true /Length " +
                    std::to_string(f.Jpeg.size()) + " >>\nstream\n" + Str(f.Jpeg) + "\nendstream");
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                    std::to_string(f.Mask.size()) + " >>\nstream\n" + Str(f.Mask) + "\nendstream");
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Decode [1 0] /Filter /FlateDecode /Length " +
                    std::to_string(f.Grey.size()) + " >>\nstream\n" + Str(f.Grey) + "\nendstream");
  // A stencil has no colour space; it is painted in the current fill colour, which the content
  // sets with "1 0 0 rg".
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true "
                    "/BitsPerComponent 1 /Filter /FlateDecode /Length " +
                    std::to_string(f.Stencil.size()) + " >>\nstream\n" + Str(f.Stencil) + "\nendstream");
  std::string out = test::JoinPdfObjects(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  f.Pdf = out;
  return f;
}

// One pixel per point on a 612 x 792 page, the scale MeanDifference relies on when it turns points
// into pixels.
TBitmap Render(TPdfDocument& ADoc) {
  TBitmap bitmap(612, 792);
  ADoc.Pages(0).Draw(bitmap, 0, 0, 612, 792);
  return bitmap;
}

// Mean absolute difference per channel inside a page rectangle (points, y up; 1 px a point).
double MeanDifference(const TBitmap& A, const TBitmap& B, double AX, double AY, double AW, double AH) {
  // The box shrinks by 2 pixels on each side, so blended edge pixels do not count.
  const int x0 = static_cast<int>(AX) + 2, x1 = static_cast<int>(AX + AW) - 2;
  // Bitmap rows run downwards, so y is flipped: a box at 100 with height 150 covers rows 544 up
  // to, but not including, 690.
  const int y0 = 792 - static_cast<int>(AY + AH) + 2, y1 = 792 - static_cast<int>(AY) - 2;
  double sum = 0;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = A.Pixel(x, y), q = B.Pixel(x, y);
      // Shifts 0, 8 and 16 compare the three colour channels and leave out the top byte.
      for (int s = 0; s < 24; s += 8) sum += std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF));
      n += 3;
    }
  // A box too small to hold any pixel after the inset returns a huge value, so it fails the limit
  // instead of passing unseen.
  return n ? sum / static_cast<double>(n) : 1e9;
}

// Prefers one known font file for the same result across machines that have it. An empty result
// makes the test skip.
std::string KoreanFontFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  if (std::filesystem::exists(nanum)) return nanum;
  return FindFallbackFontFile("ko");
}

}  // namespace

TEST(ImageCopyTest, SourceImagesAreCopiedByteForByteWithTheirMasks) {
  const std::string font = KoreanFontFile();
  if (font.empty()) GTEST_SKIP() << "no Korean font installed";
  const TImageFixture fixture = MakeImagePage();
  ASSERT_GT(fixture.Jpeg.size(), 100u);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pdft_imgcopy_" + std::to_string(::getpid()) + ".pdf")).string();
  {
    // Binary mode keeps the stream bytes unaltered, and the enclosing braces close the file before
    // LoadFromFile reads it.
    std::ofstream out(path, std::ios::binary);
    out << fixture.Pdf;
  }
  test::TFakeGoogle google{[](const std::string& AText, const std::string&) { return test::HalfHangulTransform(AText); }};
  TPdfPageFrame source, target;
  source.LoadFromFile(path);
  target.Document().NewDocument();
  target.DocumentChanged();
  target.LoadFont(font);
  {
    // The reader ties each XObject image to its object; the inline image has none.
    source.SetPageNumber(1);
    // Three XObjects are placed by four Do operators, because Im3 is drawn twice. With the inline
    // image that makes five image objects, four of them with a source object.
    int named = 0, images = 0;
    for (int i = 0; i < source.GetObjectCount(); ++i) {
      if (source.GetObjectType(i) != TPageObjectType::potImage) continue;
      ++images;
      named += source.GetObjectHandle(i)->SourceObject > 0;
    }
    EXPECT_EQ(images, 5);
    EXPECT_EQ(named, 4);
  }
  TPageCreator creator(source, target);
  creator.SetPageNumber(1);
  creator.SetLayoutMethod("RULE");
  creator.SetLanguagePair({"en", "ko"});
  creator.SetFontName(font);
  TEngineEndpoints endpoints;
  // Must be set before Execute, so that translation requests go to the local fake server.
  endpoints.Google = google.BaseUrl();
  creator.SetEndpoints(endpoints);
  ASSERT_TRUE(creator.Execute()) << creator.Message();

  const TBytes saved = target.Document().SaveToBytes();
  const std::string file(saved.begin(), saved.end());
  // Each stream once, the image placed twice included.
  EXPECT_EQ(Occurrences(file, Str(fixture.Jpeg)), 1u);
  // Finding the compressed bytes proves that the stream was neither decoded and packed again nor
  // stored twice.
  EXPECT_EQ(Occurrences(file, Str(fixture.Mask)), 1u);
  EXPECT_EQ(Occurrences(file, Str(fixture.Grey)), 1u);
  EXPECT_EQ(Occurrences(file, Str(fixture.Stencil)), 1u);
  // The dictionary of a stream cannot lie inside a compressed object stream, so these keys are
  // searchable as plain text.
  EXPECT_NE(file.find("/Decode"), std::string::npos);
  EXPECT_NE(file.find("/ImageMask"), std::string::npos);

  TPdfDocument output;
  output.LoadFromBytes(saved);
  TPdfDocument original;
  original.LoadFromFile(path);
  const TBitmap before = Render(original);
  const TBitmap after = Render(output);
  struct TBox {
    const char* Name;
    double X, Y, W, H;
  };
  // Only the image areas are compared, since the text is translated and differs. The limit is a
  // mean of 2 levels out of 255 per channel.
  for (const TBox& b : {TBox{"masked photo", 72, 100, 200, 150}, TBox{"grey image", 320, 100, 128, 128},
                        TBox{"grey image again", 320, 300, 64, 64}, TBox{"stencil", 72, 300, 128, 128},
                        TBox{"inline image", 450, 450, 40, 40}})
    EXPECT_LT(MeanDifference(before, after, b.X, b.Y, b.W, b.H), 2.0) << b.Name;
  std::filesystem::remove(path);
}
