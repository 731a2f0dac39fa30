// A document run stores what its pages share once: an image that every source page draws
// is one object of the saved translation, each page's own image is there once, and the
// translated text is written in one font object per face, subset once for all pages,
// while every page keeps its text and its look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/common/AtomicFile.h"
#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfDualDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageSharing.h"
#include "core/pdf/PdfStreamWriter.h"
#include "core/pipeline/DocumentJob.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PageJob.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"
#include "support/PdfObjects.h"

using namespace pdft;

namespace {

using TBytes = std::vector<uint8_t>;

size_t Occurrences(const std::string& AHay, const std::string& ANeedle) {
  size_t n = 0;
  for (size_t at = AHay.find(ANeedle); at != std::string::npos; at = AHay.find(ANeedle, at + 1)) ++n;
  return n;
}

// A JPEG of a pattern of its own (ASeed), so its bytes can be found in a file.
TBytes Pattern(int ASeed, int AW, int AH) {
  TBitmap b(AW, AH);
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x)
      b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(((x * 7 + ASeed * 40) & 0xFF) << 16) |
                           static_cast<uint32_t>(((y * 5 + ASeed * 20) & 0xFF) << 8) | ((x / 8 + y / 8) % 2 ? 200u : 40u));
  return TPageCreator::EncodeJpeg(b, 90);
}

struct TSource {
  std::string Pdf;
  TBytes Logo;
  std::vector<TBytes> Figures;  // one per page
};

// APages pages of two paragraphs each, a logo every page draws (one object) and a
// figure of the page's own.
TSource MakeSource(int APages) {
  TSource s;
  s.Logo = Pattern(0, 48, 32);
  std::vector<std::string> objects;
  const int first = 5;  // 1 catalog, 2 pages, 3 font, 4 logo, then page, content, figure
  std::string kids;
  for (int i = 0; i < APages; ++i) kids += std::to_string(first + 3 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const auto image = [](const TBytes& AJpeg, int AW, int AH) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(AW) + " /Height " + std::to_string(AH) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(AJpeg.size()) +
           " >>\nstream\n" + std::string(AJpeg.begin(), AJpeg.end()) + "\nendstream";
  };
  objects.push_back(image(s.Logo, 48, 32));
  for (int i = 0; i < APages; ++i) {
    const int num = first + 3 * i;
    s.Figures.push_back(Pattern(i + 1, 64, 48));
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                      "/XObject << /Logo 4 0 R /Fig " +
                      std::to_string(num + 2) + " 0 R >> >> /Contents " + std::to_string(num + 1) + " 0 R >>");
    std::string content = "q 48 0 0 32 72 730 cm /Logo Do Q\nq 160 0 0 120 72 300 cm /Fig Do Q\n";
    double y = 680;
    for (const std::string& line : test::FillerLines(i * 3 + 1, 4)) {
      content += "BT /F1 11 Tf 72 " + std::to_string(y) + " Td (" + test::TTestPdf::Escape(line) + ") Tj ET\n";
      y -= 14;
    }
    y -= 20;
    for (const std::string& line : test::FillerLines(i * 3 + 2, 3)) {
      content += "BT /F1 11 Tf 72 " + std::to_string(y) + " Td (" + test::TTestPdf::Escape(line) + ") Tj ET\n";
      y -= 14;
    }
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.push_back(image(s.Figures.back(), 64, 48));
  }
  std::string out = test::JoinPdfObjects(objects);
  s.Pdf = out;
  return s;
}

TBitmap Render(TPdfPage& APage) {
  TBitmap bitmap(306, 396);
  APage.Draw(bitmap, 0, 0, 306, 396);
  return bitmap;
}

}  // namespace

TEST(SharedObjectsTest, ARunStoresEachImageAndEachFaceOnceAndKeepsEveryPage) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) GTEST_SKIP() << "no Korean font installed";
  constexpr int pages = 6;
  const TSource src = MakeSource(pages);
  test::TFakeGoogle google{[](const std::string& AText, const std::string&) { return test::HalfHangulTransform(AText); }};
  TPdfDocument source, target;
  source.LoadFromBytes(TBytes(src.Pdf.begin(), src.Pdf.end()));
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  s.Option.LanguagePair = {"en", "ko"};
  s.Option.Endpoints.Google = google.BaseUrl();
  s.Option.Endpoints.Cache = false;
  s.FontFile = font;
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  TDocumentTranslationJob job(source, target);
  job.SetRange(1, pages);
  job.SetConcurrency(3);
  job.SetSettings(s);
  const TDocumentJobSummary summary = job.Run();
  ASSERT_EQ(summary.PagesAppended, pages);

  // Each page as composed (its own font), before the save shares the fonts.
  std::vector<std::string> texts;
  std::vector<TBitmap> looks;
  for (int i = 0; i < pages; ++i) {
    TPdfPage& page = target.Pages(i);
    texts.push_back(page.ReadText(0, page.CharCount()));
    looks.push_back(Render(page));
    EXPECT_NE(texts.back().find("\xEA"), std::string::npos) << "page " << i + 1 << " is not translated";
  }
  std::vector<int> sourcePages;
  for (int i = 0; i < pages; ++i) sourcePages.push_back(i);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pdft_shared_" + std::to_string(::getpid()) + ".pdf")).string();
  const auto check = [&](const std::string& AWay) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The source's own image bytes: the logo once for all pages, every figure once.
    EXPECT_EQ(Occurrences(file, std::string(src.Logo.begin(), src.Logo.end())), 1u) << AWay;
    for (int i = 0; i < pages; ++i)
      EXPECT_EQ(Occurrences(file, std::string(src.Figures[i].begin(), src.Figures[i].end())), 1u)
          << AWay << ": figure " << i + 1;
    EXPECT_EQ(Occurrences(file, "/Subtype/Image"), static_cast<size_t>(pages + 1)) << AWay;
    // One Type0 font, one descriptor and one font file per face.
    const std::regex type0("/Subtype/Type0/BaseFont/[A-Z]{6}\\+([^/\\[\\]<>\\s]+)");
    std::set<std::string> faces;
    size_t fonts = 0;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), type0); it != std::sregex_iterator(); ++it, ++fonts)
      faces.insert((*it)[1]);
    EXPECT_GE(fonts, 1u) << AWay;
    EXPECT_EQ(fonts, faces.size()) << AWay;
    EXPECT_EQ(Occurrences(file, "/Type/FontDescriptor"), faces.size()) << AWay;
    EXPECT_EQ(Occurrences(file, "/FontFile"), faces.size()) << AWay;
    EXPECT_EQ(Occurrences(file, "PdftSourceImage") + Occurrences(file, "PdftFace") +
                  Occurrences(file, SourceFontTagKey),
              0u)
        << AWay;

    // Every page reads and looks as composed: the shared subset holds every page's glyphs.
    TPdfDocument output;
    output.LoadFromFile(path);
    ASSERT_EQ(output.PageCount(), pages) << AWay;
    for (int i = 0; i < pages; ++i) {
      TPdfPage& page = output.Pages(i);
      EXPECT_EQ(page.ReadText(0, page.CharCount()), texts[i]) << AWay << ": page " << i + 1;
      const TBitmap look = Render(page);
      long differ = 0;
      for (int y = 0; y < look.Height(); ++y)
        for (int x = 0; x < look.Width(); ++x) differ += look.Pixel(x, y) != looks[i].Pixel(x, y);
      EXPECT_EQ(differ, 0) << AWay << ": page " << i + 1;
    }
  };
  SaveTranslatedDocument(source, target, sourcePages, TDualLayout::dlTranslationOnly, path);
  check("saved");
  // The same run written page by page as the pages finish.
  WriteFileAtomically(path, [&](int AFd) {
    TPdfStreamWriter writer(AFd, path);
    TDocumentTranslationJob streamed(source, writer);
    streamed.SetRange(1, pages);
    streamed.SetConcurrency(3);
    streamed.SetSettings(s);
    ASSERT_EQ(streamed.Run().PagesAppended, pages);
    FinishStreamedTranslation(source, writer, sourcePages);
  });
  check("streamed");
  if (!HasFailure()) std::filesystem::remove(path);
}

TEST(SharedObjectsTest, PagesAppendedOneByOneShareTheirImagesUntilTheTargetIsSaved) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) GTEST_SKIP() << "no Korean font installed";
  const TSource src = MakeSource(4);
  test::TFakeGoogle google{[](const std::string& AText, const std::string&) { return test::HalfHangulTransform(AText); }};
  TPdfDocument source, target;
  source.LoadFromBytes(TBytes(src.Pdf.begin(), src.Pdf.end()));
  target.NewDocument();
  TPageJobInput input;
  input.Settings.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  input.Settings.Option.LanguagePair = {"en", "ko"};
  input.Settings.Option.Endpoints.Google = google.BaseUrl();
  input.Settings.Option.Endpoints.Cache = false;
  input.Settings.FontFile = font;
  input.Settings.LayoutMethod = "RULE";
  input.Settings.ShiftFromCropBox = true;
  // As the window does it: one page at a time, a save between the second and the third.
  for (int i = 0; i < 4; ++i) {
    if (i == 2) target.SaveToBytes();
    input.SourcePage = ExtractPage(source, i);
    const TPageJobResult r = ComposePage(input);
    ASSERT_TRUE(r.Success) << r.Message;
    ASSERT_TRUE(AppendComposedPage(target, r.Page));
  }
  const TBytes saved = target.SaveToBytes();
  const std::string file(saved.begin(), saved.end());
  // Once for the pages before the save, once for those after it.
  EXPECT_EQ(Occurrences(file, std::string(src.Logo.begin(), src.Logo.end())), 2u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Occurrences(file, std::string(src.Figures[i].begin(), src.Figures[i].end())), 1u) << "figure " << i + 1;
  EXPECT_EQ(Occurrences(file, "PdftSourceImage") + Occurrences(file, SourceFontTagKey), 0u);
  // Every page draws its own figure and the logo where the source does.
  TPdfDocument output, original;
  output.LoadFromBytes(saved);
  original.LoadFromBytes(TBytes(src.Pdf.begin(), src.Pdf.end()));
  for (int i = 0; i < 4; ++i) {
    const TBitmap a = Render(output.Pages(i)), b = Render(original.Pages(i));
    // The logo (72,730 48x32) and the figure (72,300 160x120) at half scale.
    long differ = 0, pixels = 0;
    for (const auto& [x0, y0, w, h] : {std::array<int, 4>{36, 396 - 381, 24, 16}, std::array<int, 4>{36, 396 - 210, 80, 60}})
      for (int y = y0 + 2; y < y0 + h - 2; ++y)
        for (int x = x0 + 2; x < x0 + w - 2; ++x, ++pixels) differ += a.Pixel(x, y) != b.Pixel(x, y);
    EXPECT_LT(differ * 20, pixels) << "page " << i + 1;
  }
}

// Two characters the target font draws with one glyph (a soft hyphen and an en dash here)
// are written on different pages: the shared font of the saved translation must still
// give each page back the characters it shows.
TEST(SharedObjectsTest, CharactersSharingAGlyphReadBackAsWrittenOnEveryPage) {
  const std::string font = FindFallbackFontFile("ko");
  if (font.empty()) GTEST_SKIP() << "no Korean font installed";
  // \226 is U+2013 in WinAnsi; \255 is made U+00AD (WinAnsi's own is a hyphen).
  const std::vector<std::string> lines = {"Pages 10\\25520 of the hand book.", "Pages 10\\22620 of the hand book.",
                                          "See pages 3\\2264 and re\\255set.", "Pages 10\\22620 of the hand book."};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                                      "/BaseEncoding /WinAnsiEncoding /Differences [173 /uni00AD] >> >>"};
  std::string kids;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int num = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(num) + " 0 R ";
    const std::string content = "BT /F1 12 Tf 72 700 Td (" + lines[i] + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(num + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(lines.size()) + " >>";
  const std::string pdf = test::JoinPdfObjects(objects);
  test::TFakeGoogle google{[](const std::string& AText, const std::string&) { return AText; }};
  TPdfDocument source, target;
  source.LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
  target.NewDocument();
  TPageJobSettings s;
  s.Option.EngineInfo.Engine = TTranslationEngine::teGoogle;
  s.Option.LanguagePair = {"en", "ko"};
  s.Option.Endpoints.Google = google.BaseUrl();
  s.Option.Endpoints.Cache = false;
  s.FontFile = font;
  s.LayoutMethod = "RULE";
  s.ShiftFromCropBox = true;
  const int pages = static_cast<int>(lines.size());
  TDocumentTranslationJob job(source, target);
  job.SetRange(1, pages);
  job.SetConcurrency(1);
  job.SetSettings(s);
  ASSERT_EQ(job.Run().PagesAppended, pages);
  std::vector<std::string> texts;
  for (int i = 0; i < pages; ++i) texts.push_back(target.Pages(i).ReadText(0, target.Pages(i).CharCount()));
  EXPECT_NE(texts[0].find("\xC2\xAD"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("\xE2\x80\x93"), std::string::npos) << texts[1];
  std::vector<int> sourcePages;
  for (int i = 0; i < pages; ++i) sourcePages.push_back(i);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pdft_glyphs_" + std::to_string(::getpid()) + ".pdf")).string();
  SaveTranslatedDocument(source, target, sourcePages, TDualLayout::dlTranslationOnly, path);
  TPdfDocument output;
  output.LoadFromFile(path);
  ASSERT_EQ(output.PageCount(), pages);
  for (int i = 0; i < pages; ++i)
    EXPECT_EQ(output.Pages(i).ReadText(0, output.Pages(i).CharCount()), texts[i]) << "page " << i + 1;
  std::filesystem::remove(path);
}
