#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PDFLayoutAnalyzer.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"
#include "pipeline/PageCreatorFixture.h"
#include "support/LocalServer.h"

using namespace pdft;

namespace {

std::string KoreanFontFile() {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  if (std::filesystem::exists(nanum)) return nanum;
  return FindFallbackFontFile("ko");
}

std::string WritePdf(const test::TTestPdf& APdf, const std::string& AName) {
  const std::string path = (std::filesystem::temp_directory_path() / ("pdft_pc_" + std::to_string(::getpid()) + "_" + AName + ".pdf")).string();
  APdf.Save(path);
  return path;
}

std::string NoBlanks(const std::string& S) {
  std::string out;
  for (char c : S)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return out;
}

bool Inside(const TPdfRect& AInner, const TPdfRect& AOuter, double ATolerance) {
  return AInner.Left >= AOuter.Left - ATolerance && AInner.Right <= AOuter.Right + ATolerance &&
         AInner.Bottom >= AOuter.Bottom - ATolerance && AInner.Top <= AOuter.Top + ATolerance;
}

double OverlapArea(const TPdfRect& A, const TPdfRect& B) {
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  return w > 0 && h > 0 ? w * h : 0;
}

// The composed page read back from the saved bytes.
struct TOutput {
  size_t Bytes = 0;
  float Width = 0, Height = 0;
  std::string Text;
  std::vector<TPdfRect> TextBounds;
  std::vector<float> TextSizes;
  std::vector<uint32_t> TextFills;  // 0xRRGGBB
  std::vector<TPdfRect> PathBounds;
  int Images = 0;
  std::vector<TPdfPageObjectHandle> Objects;  // every object, in page order
};

TOutput ReadBack(TPdfPageFrame& ATarget, int APage = 1) {
  TOutput out;
  const std::vector<uint8_t> bytes = ATarget.Document().SaveToBytes();
  out.Bytes = bytes.size();
  auto doc = std::make_unique<TPdfDocument>();
  doc->LoadFromBytes(bytes);
  TPdfPageFrame frame;
  frame.OpenWithDocument(std::move(doc));
  frame.SetPageNumber(APage);
  out.Width = frame.GetPageWidth();
  out.Height = frame.GetPageHeight();
  out.Text = frame.PageText();
  for (int i = 0; i < frame.GetObjectCount(); ++i) {
    out.Objects.push_back(frame.GetObjectHandle(i));
    switch (frame.GetObjectType(i)) {
      case TPageObjectType::potText:
        out.TextBounds.push_back(frame.GetObjectBounds(i));
        out.TextSizes.push_back(frame.GetObjectFontSize(i) * frame.GetObjectHandle(i)->Matrix.a);
        {
          const TFontInfo& f = frame.GetObjectHandle(i)->Font;
          out.TextFills.push_back(f.FillR << 16 | f.FillG << 8 | f.FillB);
        }
        break;
      case TPageObjectType::potPath:
        out.PathBounds.push_back(frame.GetObjectBounds(i));
        break;
      case TPageObjectType::potImage:
        ++out.Images;
        break;
      default:
        break;
    }
  }
  return out;
}

class PageCreatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFont = KoreanFontFile();
    if (FFont.empty()) GTEST_SKIP() << "no Korean font installed";
    FTarget.Document().NewDocument();
    FTarget.DocumentChanged();
    FTarget.LoadFont(FFont);
  }

  void TearDown() override {
    for (const std::string& f : FFiles) std::filesystem::remove(f);
  }

  void Open(const test::TTestPdf& APdf, const std::string& AName) {
    FFiles.push_back(WritePdf(APdf, AName));
    FSource.LoadFromFile(FFiles.back());
  }

  std::unique_ptr<TPageCreator> MakeCreator(const std::string& AMethod = "RULE") {
    auto c = std::make_unique<TPageCreator>(FSource, FTarget);
    c->SetPageNumber(1);
    c->SetLayoutMethod(AMethod);
    c->SetLanguagePair({"en", "ko"});
    c->SetFontName(FFont);
    TEngineEndpoints endpoints;
    endpoints.Google = FGoogle.BaseUrl();
    c->SetEndpoints(endpoints);
    return c;
  }

  // Block rectangles as written: the device rectangle of the source view, in points.
  std::vector<TPdfRect> BlockBounds(const TPageCreator& ACreator) {
    std::vector<TPdfRect> out;
    for (const TTextRect& r : ACreator.PDFRects()) {
      TPdfRect p = FSource.DeviceToPage(RoundRect(r.Left, r.Top, r.Right, r.Bottom));
      out.push_back(TPdfRect{std::min(p.Left, p.Right), std::max(p.Top, p.Bottom), std::max(p.Left, p.Right),
                             std::min(p.Top, p.Bottom)});
    }
    return out;
  }

  // Every translation is on the page; every line lies in a block and on the page; lines
  // do not overlap.
  void ExpectWellComposed(const TPageCreator& ACreator, const TOutput& AOut) {
    const std::vector<TPdfRect> blocks = BlockBounds(ACreator);
    const std::string pageText = NoBlanks(AOut.Text);
    int translated = 0;
    for (const TTextRect& r : ACreator.PDFRects()) {
      if (TrimText(r.TargetText).empty()) continue;
      ++translated;
      EXPECT_NE(pageText.find(NoBlanks(TrimText(r.TargetText))), std::string::npos)
          << "missing translation of: " << r.Text;
    }
    EXPECT_GT(translated, 0);
    const TPdfRect page{0, AOut.Height, AOut.Width, 0};
    for (size_t i = 0; i < AOut.TextBounds.size(); ++i) {
      const TPdfRect& t = AOut.TextBounds[i];
      EXPECT_TRUE(Inside(t, page, 0.01)) << "line " << i << " leaves the page";
      const bool inBlock =
          std::any_of(blocks.begin(), blocks.end(), [&](const TPdfRect& b) { return Inside(t, b, 0.75); });
      EXPECT_TRUE(inBlock) << "line " << i << " (" << t.Left << ", " << t.Bottom << ", " << t.Right << ", " << t.Top
                           << ") lies outside every block";
      for (size_t j = i + 1; j < AOut.TextBounds.size(); ++j)
        EXPECT_LT(OverlapArea(t, AOut.TextBounds[j]), 0.5) << "lines " << i << " and " << j << " overlap";
    }
  }

  // Each of the texts is read by exactly one block.
  static void ExpectReadOnce(const TPageCreator& ACreator, std::initializer_list<const char*> ATexts) {
    for (const char* t : ATexts) {
      int readers = 0;
      for (const TTextRect& r : ACreator.PDFRects()) readers += r.Text.find(t) != std::string::npos;
      EXPECT_EQ(readers, 1) << t;
    }
  }

  std::string FFont;
  std::vector<std::string> FFiles;
  test::TFakeGoogle FGoogle{[](const std::string& AText, const std::string&) {
    return test::HalfHangulTransform(AText);
  }};
  TPdfPageFrame FSource;
  TPdfPageFrame FTarget;
};

TEST_F(PageCreatorTest, RulePathComposesATwoColumnPaperPage) {
  Open(test::MakePaperPage(), "paper");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_TRUE(creator->Message().empty());
  ASSERT_EQ(FTarget.PageCount(), 1);
  ASSERT_GT(creator->PDFRects().size(), 10u);

  const TOutput out = ReadBack(FTarget);
  EXPECT_FLOAT_EQ(out.Width, 612);
  EXPECT_FLOAT_EQ(out.Height, 792);
  EXPECT_NE(test::HalfHangulTransform("Layout"), "Layout");
  EXPECT_NE(NoBlanks(out.Text).find(NoBlanks(test::HalfHangulTransform("Layout Preserving Translation of Papers"))),
            std::string::npos)
      << "the translated title is on the page";
  ExpectWellComposed(*creator, out);
  // The chart's frame, bars and curve, the axes and the table rules are kept; so is the
  // image, and the shading as a picture.
  EXPECT_GE(out.PathBounds.size(), 12u);
  EXPECT_GE(out.Images, 2);
  EXPECT_LT(out.Bytes, 120u * 1024u) << "fonts are subset";
}

TEST_F(PageCreatorTest, WordsDrawnAsSeparateObjectsAreTranslatedAsSentences) {
  test::TPaperPageOptions options;
  options.WordObjects = true;
  Open(test::MakePaperPage(options), "paperwords");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  bool title = false;
  for (const TTextRect& r : creator->PDFRects())
    if (r.Text.find("Layout Preserving Translation of Papers") != std::string::npos) title = true;
  EXPECT_TRUE(title);
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

TEST_F(PageCreatorTest, NeighbouringBlocksShareTheirOverlap) {
  // Lines of two sizes at ordinary leading: two blocks whose widened rectangles overlap.
  test::TTestPdf pdf;
  pdf.Text(72, 700, 10, "A first line set a little larger than the rest");
  for (int i = 0; i < 4; ++i) pdf.Text(72, 689 - 11 * i, 9, test::FillerWords(i, 8));
  pdf.Text(72, 634, 10, "Another larger line below them all");
  Open(pdf, "adjacent");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(creator->PDFRects().size(), 3u);
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

TEST_F(PageCreatorTest, OverlappingBlocksAreWrittenApart) {
  // Code set in columns: "other OtherStruct" and "z" form one block whose rectangle takes
  // in the start of "INTEGER OPTIONAL,", another block on the line of "z".
  test::TTestPdf pdf;
  pdf.Text(118, 405, 10, "other OtherStruct").Text(118, 392, 10, "z").Text(164, 392, 10, "INTEGER OPTIONAL,");
  Open(pdf, "overlapping");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 2u);
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

TEST_F(PageCreatorTest, ABlockIsWrittenInTheColourOfMostOfItsText) {
  // A black paragraph with a few words in red, blue and green, the last one green.
  test::TTestPdf pdf;
  pdf.Raw("BT /F1 10 Tf 72 700 Td (Changing color can be done like this: the ) Tj 1 0 0 rg (red) Tj 0 g "
          "( words and the ) Tj 0 0 1 rg (blue) Tj 0 g ( ones) Tj ET");
  pdf.Text(72, 688, 10, test::FillerWords(1, 9)).Text(72, 676, 10, test::FillerWords(2, 9));
  pdf.Raw("BT /F1 10 Tf 72 664 Td (back to the default color, some new default ) Tj 0 1 0 rg (green) Tj ET");
  Open(pdf, "colours");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 1u);
  const TOutput out = ReadBack(FTarget);
  ASSERT_FALSE(out.TextFills.empty());
  for (uint32_t fill : out.TextFills) EXPECT_EQ(fill, 0u) << "a line is written in colour " << std::hex << fill;
}

TEST_F(PageCreatorTest, WordsKeptByTheTranslationKeepTheirColour) {
  // A black paragraph with a red reference "2", a green citation "[12]", a blue word and a
  // "7" set once in red and once in black. The translation keeps "2" and "12" as they are:
  // they are written in their colours; the blue word is translated (no place to give its
  // colour to) and the "7" is not in one colour in the source: both stay black.
  test::TTestPdf pdf;
  pdf.Raw("BT /F1 10 Tf 72 700 Td (The method of Section ) Tj 1 0 0 rg (2) Tj 0 g ( follows the one in ) Tj "
          "0 0.6 0 rg ([12]) Tj 0 g (, with a ) Tj 0 0 1 rg (blue) Tj 0 g ( word and ) Tj 1 0 0 rg (7) Tj 0 g "
          "( of 7 parts.) Tj ET");
  pdf.Text(72, 688, 10, test::FillerWords(1, 9)).Text(72, 676, 10, test::FillerWords(2, 9));
  Open(pdf, "kept_colours");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 1u);
  std::map<std::string, uint32_t> colours;  // text of each written object -> 0xRRGGBB
  std::string written;
  for (const TPdfPageObjectHandle& t : ReadBack(FTarget).Objects) {
    if (t->Type != TPageObjectType::potText) continue;
    const std::string text = TrimText(t->Text);
    written += t->Text;
    if (t->Font.FillR || t->Font.FillG || t->Font.FillB) colours[text] = t->Font.FillR << 16 | t->Font.FillG << 8 | t->Font.FillB;
  }
  EXPECT_EQ(colours.size(), 2u) << written;
  EXPECT_EQ(colours["2"], 0xFF0000u);
  EXPECT_EQ(colours["12"], 0x009900u);
  // Pieces are placed where the whole line would put them: the line reads as before.
  EXPECT_NE(NoBlanks(written).find(NoBlanks(TrimText(creator->PDFRects()[0].TargetText)).substr(0, 20)), std::string::npos);
}

TEST_F(PageCreatorTest, AnOverlapLeavesNoBlockTooNarrowToRead) {
  // An option list whose second line's description, a block of its own, starts inside the
  // two-line block's rectangle and ends a little right of it: cutting the description down
  // to what lies outside would leave it a sliver written at a few points.
  test::TTestPdf pdf;
  pdf.Text(80, 700, 10, "-t, --no-time-strict   use strict decoding but not in the time fields of it");
  pdf.Text(80, 688, 10, "-h, --help");
  pdf.Text(250, 688, 10, "display this help and exit at once");
  Open(pdf, "sliver");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 2u);
  const TOutput out = ReadBack(FTarget);
  ExpectWellComposed(*creator, out);
  for (float size : out.TextSizes) EXPECT_GT(size, 5) << "every block keeps a readable size";
}

TEST_F(PageCreatorTest, ALongWordIsBrokenInsteadOfShrinkingTheBlock) {
  // A narrow paragraph whose "translation" is one word four times as wide as the column.
  test::TTestPdf pdf;
  for (int i = 0; i < 5; ++i) pdf.Text(72, 700 - 11 * i, 10, "Short words here");
  Open(pdf, "longword");
  test::TFakeGoogle longWord{[](const std::string& AText, const std::string&) {
    return AText.find_first_not_of(" \r\n") == std::string::npos ? AText
                                                                   : std::string("https://example.org/") +
                                                                         std::string(40, 'x') + "/end";
  }};
  auto creator = MakeCreator();
  TEngineEndpoints endpoints;
  endpoints.Google = longWord.BaseUrl();
  creator->SetEndpoints(endpoints);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 1u);
  const TOutput out = ReadBack(FTarget);
  ExpectWellComposed(*creator, out);
  ASSERT_GE(out.TextSizes.size(), 3u) << "the word is broken over several lines";
  for (float size : out.TextSizes) EXPECT_GT(size, 7) << "the block keeps a readable size";
}

TEST_F(PageCreatorTest, EachBlockReadsOnlyItsOwnLines) {
  // A paragraph broken in three blocks by a second line set smaller, at a leading of 1.2
  // sizes: the text of one block must not take in the other's line.
  test::TTestPdf pdf;
  pdf.Text(72, 700, 10, "directory is added to the information found before");
  pdf.Text(72, 688, 9, "magic").Text(100, 688, 9, "is used to overwrite parts of it.");
  pdf.Text(72, 676, 10, "and a third line that follows the second one here");
  Open(pdf, "ownlines");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 3u);
  for (const TTextRect& r : creator->PDFRects()) {
    const bool first = r.Text.find("directory") != std::string::npos;
    const bool second = r.Text.find("overwrite") != std::string::npos;
    const bool third = r.Text.find("third") != std::string::npos;
    EXPECT_EQ(first + second + third, 1) << r.Text;
    EXPECT_GT(r.FontSize, 0) << r.Text;
  }
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

TEST_F(PageCreatorTest, ALineInsideAnotherBlocksRectangleIsReadOnce) {
  // An option list: a long first line, a short second one, and the second line's
  // description set far to its right as a block of its own, inside the rectangle of the
  // two-line block. Each text is read (and written) by one block only.
  test::TTestPdf pdf;
  pdf.Text(80, 700, 10, "-t, --no-time-strict   use strict decoding but not in the time fields");
  pdf.Text(80, 688, 10, "-h, --help");
  pdf.Text(200, 688, 10, "display this help and exit");
  Open(pdf, "inside");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 2u);
  ExpectReadOnce(*creator, {"display this help", "--help"});
  for (const TTextRect& r : creator->PDFRects())
    if (r.Text.find("--help") != std::string::npos) EXPECT_EQ(r.Text.find("display"), std::string::npos) << r.Text;
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

TEST_F(PageCreatorTest, ModelRegionsShareNoCharacter) {
  // Two paragraphs at a leading of 1.2 sizes, found as two regions whose edges reach into
  // the neighbouring paragraph's character boxes (which run from ascender to descender),
  // and a third region overlapping the second. Each line is read by one region only.
  test::TTestPdf pdf;
  pdf.Text(72, 700, 10, "the first paragraph ends on this line here");
  pdf.Text(72, 688, 10, "the second paragraph starts on this line");
  pdf.Text(72, 676, 10, "and goes on for one more line below it.");
  Open(pdf, "regions");
  auto creator = MakeCreator("ai");
  auto region = [](double ABottom, double ATop, double ARight) {
    return test::ViewRegion("plain text", 70, ABottom, ARight, ATop, 1);
  };
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {region(697.5, 709, 300), region(673.5, 697, 300), region(686, 694, 200)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ExpectReadOnce(*creator, {"first paragraph", "second paragraph", "one more line"});
}

TEST_F(PageCreatorTest, ModelPathKeepsTextOutsideEveryRegion) {
  // A paragraph, a table with its caption and a page number. When the model misses the
  // table (the detector drops a table whose box takes in its caption) and the page number,
  // their text is not lost: the cells become blocks of their own and are translated, the
  // bare number is kept as it is; text inside the regions is read by the regions only.
  test::TTestPdf pdf;
  pdf.Text(72, 700, 10, "the paragraph found by the model");
  pdf.Text(72, 688, 10, "goes on for a second line here.");
  pdf.Text(72, 600, 10, "Page kind").Text(200, 600, 10, "Count");
  pdf.Text(72, 586, 10, "Single column").Text(200, 586, 10, "24");
  pdf.Text(72, 570, 10, "Table 1: Blocks per page kind.");
  pdf.StrokeRect(71, 583, 320, 28, 0.5);  // the table's frame
  pdf.Text(300, 50, 10, "7");
  Open(pdf, "outside");
  const TYOLODetection paragraph = test::ViewRegion("plain text", 70, 684, 400, 712, 1);
  const TYOLODetection caption = test::ViewRegion("table_caption", 70, 566, 400, 580, 6);
  const TYOLODetection table = test::ViewRegion("table", 70, 582, 400, 612, 5);
  const TYOLODetection number = test::ViewRegion("abandon", 295, 46, 310, 62, 2);
  struct TCase {
    const char* Name;
    TYOLODetections Regions;
    int Outside;
  } cases[] = {
      {"table and page number missed", {paragraph, caption}, 5},
      {"every region found", {paragraph, caption, table, number}, 0},
  };
  int page = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto creator = MakeCreator("AI");
    creator->SetLayoutDetector([&](const TBitmap&, int, double) {
      TYOLOResponse r;
      r.Success = true;
      r.Detections = c.Regions;
      return r;
    });
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    const TOutput out = ReadBack(FTarget, ++page);
    const TPageTranslationReport& report = creator->Report();
    EXPECT_EQ(report.BlocksOutsideRegions, c.Outside);
    EXPECT_EQ(report.BlocksFound, static_cast<int>(creator->PDFRects().size()));
    const std::string json = ReportsToJson({report});
    EXPECT_EQ(json.find("blocksOutsideRegions") != std::string::npos, c.Outside > 0) << json;
    ExpectReadOnce(*creator, {"found by the model", "second line", "Table 1"});
    const std::string text = NoBlanks(out.Text);
    EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform("goes on for a second line here."))), std::string::npos);
    if (c.Outside > 0) {
      ExpectReadOnce(*creator, {"Page kind", "Count", "Single column", "24"});
      for (const char* cell : {"Page kind", "Single column"})
        EXPECT_NE(text.find(NoBlanks(test::HalfHangulTransform(cell))), std::string::npos) << cell;
      const auto seven = std::find_if(creator->PDFRects().begin(), creator->PDFRects().end(),
                                      [](const TTextRect& R) { return TrimText(R.Text) == "7"; });
      ASSERT_NE(seven, creator->PDFRects().end());
      EXPECT_EQ(TrimText(seven->TargetText), "7");
      ExpectWellComposed(*creator, out);
      EXPECT_EQ(out.PathBounds.size(), 1u) << "the frame is copied";
    } else {
      // The table is a picture of its own cells and frame: no block reads the cells, and
      // the frame is not drawn again under the picture.
      for (const TTextRect& r : creator->PDFRects()) EXPECT_EQ(r.Text.find("Single column"), std::string::npos);
      EXPECT_EQ(out.Images, 1);
      EXPECT_EQ(out.PathBounds.size(), 0u);
    }
  }
}

TEST_F(PageCreatorTest, TranslatedLinesStepOverAnInlinePicture) {
  // A small drawing stands at the end of the second line of a paragraph; the translation,
  // reflowed, would run through it. Its lines leave the drawing's band free; a framed
  // word (text inside the drawing) is no such picture.
  test::TTestPdf pdf;
  pdf.Text(72, 700, 10, "Changing colour can be done by inserting raw code, like this one here.");
  pdf.Text(72, 688, 10, "A simple picture:");
  pdf.FillRect(160, 686, 9, 9, 0.3);
  pdf.Text(72, 676, 10, "and now look at the lower left corner of the page for more.");
  pdf.Text(72, 664, 10, "The default colour comes back after some new words in colour.");
  pdf.StrokeRect(70, 596, 60, 14, 0.5).Text(72, 600, 10, "framed text");
  pdf.Text(72, 612, 10, "A line above the frame that goes on for a while longer, and");
  pdf.Text(72, 588, 10, "a line below the frame that goes on for a while longer too.");
  Open(pdf, "inline");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  ExpectWellComposed(*creator, out);
  const TPdfRect square{160, 695, 169, 686};
  // A line's glyph band (ascender to descender) may touch the picture by a quarter of the size.
  for (size_t i = 0; i < out.TextBounds.size(); ++i)
    EXPECT_LT(OverlapArea(out.TextBounds[i], square), 0.26 * out.TextSizes[i] * (square.Right - square.Left))
        << "line " << i << " runs through the picture";
  EXPECT_NE(NoBlanks(out.Text).find(NoBlanks(test::HalfHangulTransform("framed text"))), std::string::npos);
}

TEST_F(PageCreatorTest, TranslatedLinesKeepOffAPictureTheTextFlowsAround) {
  // A picture floated right: a first paragraph beside it, then one whose first lines run
  // narrow beside it and the last ones full width below it. That block's box takes in the
  // picture's lower part only; its translation is still never written over the picture.
  test::TTestPdf pdf;
  const double pictureLeft = 340, pictureBottom = 657, pictureRight = 500, pictureTop = 790;
  pdf.FillRect(pictureLeft, pictureBottom, pictureRight - pictureLeft, pictureTop - pictureBottom, 0.4);
  const char* narrow[] = {"The picture stands at the right of", "these lines, which run narrow by it",
                          "as the text flows around its frame,", "until the bottom of it is near and"};
  pdf.Text(72, 770, 11, "A first paragraph stands by the").Text(72, 756.8, 11, "picture's upper part on its own.");
  double y = 700;
  for (const char* line : narrow) pdf.Text(72, y, 11, line), y -= 13.2;
  const char* wide[] = {"the lines below it take the whole width of the text column again, as far as the right",
                        "margin of the page, for as long as the paragraph goes on with its words and sentences,",
                        "and the last line of the paragraph ends here."};
  for (const char* line : wide) pdf.Text(72, y, 11, line), y -= 13.2;
  Open(pdf, "wrap");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  ExpectWellComposed(*creator, out);
  const TPdfRect picture{pictureLeft, pictureTop, pictureRight, pictureBottom};
  ASSERT_FALSE(out.TextBounds.empty());
  for (size_t i = 0; i < out.TextBounds.size(); ++i)
    EXPECT_LT(OverlapArea(out.TextBounds[i], picture), 0.26 * out.TextSizes[i] * (pictureRight - pictureLeft))
        << "line " << i << " is written over the picture";
  EXPECT_NE(NoBlanks(out.Text).find(NoBlanks(test::HalfHangulTransform("ends here."))), std::string::npos);
}

TEST_F(PageCreatorTest, ModelRegionsAreWrittenWithTheAlignmentOfTheirLines) {
  // Regions around the manuscript's blocks, a little wider than their text: the centred
  // title and author line and the right-aligned date are written so, the body to the left.
  FSource.LoadFromFile((std::filesystem::path(PDFT_TEST_DATA_DIR) / "papers" / "manuscript.pdf").string());
  FSource.SetPageNumber(1);
  TPDFLayoutAnalyzer analyzer(FSource);
  analyzer.AnalyzePage();
  TYOLODetections regions;
  for (const TPDFLayoutBlock& b : analyzer.Blocks()) {
    if (b.Kind != TLayoutBlockKind::lbkText) continue;
    const TPdfDeviceRect r = FSource.PageToDevice(TPdfRect{b.Bounds.Left - 4, b.Bounds.Top + 1, b.Bounds.Right + 4, b.Bounds.Bottom - 1});
    TYOLODetection d;
    d.ClassName = "plain text";
    d.ClassID = 1;
    d.Confidence = 0.9;
    d.X1 = std::min(r.Left, r.Right), d.X2 = std::max(r.Left, r.Right);
    d.Y1 = std::min(r.Top, r.Bottom), d.Y2 = std::max(r.Top, r.Bottom);
    regions.push_back(d);
  }
  auto creator = MakeCreator("AI");
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = regions;
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const struct {
    const char* Start;
    TTextAlignment Alignment;
  } expected[] = {{"Reading Translated Papers", TTextAlignment::taCenter},
                  {"Mira Okonkwo", TTextAlignment::taCenter},
                  {"Received 12 March", TTextAlignment::taRight},
                  {"Researchers read many", TTextAlignment::taLeft}};
  for (const auto& e : expected) {
    const auto block = std::find_if(creator->PDFRects().begin(), creator->PDFRects().end(),
                                    [&](const TTextRect& R) { return TrimBlanks(R.Text).rfind(e.Start, 0) == 0; });
    ASSERT_NE(block, creator->PDFRects().end()) << e.Start;
    EXPECT_EQ(block->Alignment, e.Alignment) << e.Start;
  }
}

TEST_F(PageCreatorTest, ABlankTranslationIsWrittenAsTheSourceText) {
  test::TTestPdf pdf;
  pdf.Text(72, 700, 12, "Kept as it is");
  Open(pdf, "blank");
  test::TFakeGoogle blank{[](const std::string&, const std::string&) { return std::string("  "); }};
  auto creator = MakeCreator();
  TEngineEndpoints endpoints;
  endpoints.Google = blank.BaseUrl();
  creator->SetEndpoints(endpoints);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_NE(NoBlanks(ReadBack(FTarget).Text).find("Keptasitis"), std::string::npos);
}

TEST_F(PageCreatorTest, ATableOfContentsKeepsItsLines) {
  test::TTestPdf pdf;
  const char* entries[] = {"Introduction . . . . . . . . 1", "Related work . . . . . . . . 3",
                           "Method . . . . . . . . . . . 5", "Results . . . . . . . . . . 9",
                           "Conclusion . . . . . . . . 12"};
  for (int i = 0; i < 5; ++i) pdf.Text(72, 700 - 14 * i, 11, entries[i]);
  Open(pdf, "toc");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  ASSERT_EQ(creator->PDFRects().size(), 1u);
  const TOutput out = ReadBack(FTarget);
  EXPECT_EQ(out.TextBounds.size(), 5u) << "one line per entry";
  ExpectWellComposed(*creator, out);
}

// The image keeps the source's matrix; the page's clip shows only the part on the page.
TEST_F(PageCreatorTest, ImagesRunningOffThePageKeepTheirPlacement) {
  test::TTestPdf pdf;
  pdf.Image(-60, 700, 240, 150).Text(72, 400, 12, "Some text");
  Open(pdf, "offpage");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  auto doc = std::make_unique<TPdfDocument>();
  doc->LoadFromBytes(FTarget.Document().SaveToBytes());
  TPdfPageFrame frame;
  frame.OpenWithDocument(std::move(doc));
  int images = 0;
  for (int i = 0; i < frame.GetObjectCount(); ++i) {
    if (frame.GetObjectType(i) != TPageObjectType::potImage) continue;
    ++images;
    const TPdfRect b = frame.GetObjectBounds(i);
    EXPECT_NEAR(b.Left, -60, 0.01);
    EXPECT_NEAR(b.Right, 180, 0.01);
    EXPECT_NEAR(b.Top, 850, 0.01);
    EXPECT_NEAR(b.Bottom, 700, 0.01);
  }
  EXPECT_EQ(images, 1);
}

TEST_F(PageCreatorTest, ModelPathCopiesFormulasTablesAndTextPoorFiguresAsPictures) {
  Open(test::MakePaperPage(), "papermodel");
  auto creator = MakeCreator("ai");
  // Regions in view pixels (96 per inch: 4/3 pixels per point, y from the top).
  auto region = [](const char* AClass, int AId, double AL, double ABottom, double AR, double ATop) {
    return test::ViewRegion(AClass, AL, ABottom, AR, ATop, AId);
  };
  int calls = 0;
  creator->SetLayoutDetector([&](const TBitmap& AImage, int AImgSize, double AConfidence) {
    ++calls;
    EXPECT_EQ(AImgSize, 1024);
    EXPECT_DOUBLE_EQ(AConfidence, 0.25);
    EXPECT_EQ(AImage.Width(), 816);
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {region("title", 0, 110, 736, 500, 760),          region("plain text", 1, 50, 580, 300, 690),
                    region("figure", 3, 60, 335, 290, 442),          region("isolate_formula", 8, 360, 290, 520, 305),
                    region("table", 5, 312, 310, 560, 372),          region("plain text", 1, 312, 580, 560, 690)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(creator->Detections().size(), 6u);
  const TOutput out = ReadBack(FTarget);
  // Image object, shading, and the figure, formula and table pictures.
  EXPECT_GE(out.Images, 5);
  EXPECT_NE(NoBlanks(out.Text).find(NoBlanks(test::HalfHangulTransform("Layout Preserving Translation of Papers"))), std::string::npos);
  // The translated blocks are only the text regions: no table cells, no formula.
  for (const TTextRect& r : creator->PDFRects()) EXPECT_EQ(r.Text.find("f(x)"), std::string::npos);
}

TEST_F(PageCreatorTest, FiguresFullOfTextAreNotCopiedAsPictures) {
  // Two figure regions of 200 x 100 pixels (150 x 75 points): one with a short label, one
  // packed with text (well above 0.2 bytes per 15 pixels).
  test::TTestPdf pdf;
  pdf.StrokeRect(72, 600, 150, 75).Text(80, 630, 8, "label");
  for (int i = 0; i < 9; ++i) pdf.Text(300, 668 - 8 * i, 6, test::FillerWords(i, 9));
  Open(pdf, "figures");
  auto creator = MakeCreator("AI");
  creator->SetFigure(true);
  auto figure = [](double AL, double ATop) {
    TYOLODetection d;
    d.ClassName = "figure";
    d.ClassID = 3;
    d.Confidence = 0.9;
    d.X1 = AL * 4 / 3;
    d.Y1 = (792 - ATop) * 4 / 3;
    d.X2 = d.X1 + 200;
    d.Y2 = d.Y1 + 100;
    return d;
  };
  creator->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {figure(72, 675), figure(295, 675)};
    return r;
  });
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_TRUE(creator->IsValidFigure(figure(72, 675)));
  EXPECT_FALSE(creator->IsValidFigure(figure(295, 675)));
  EXPECT_EQ(ReadBack(FTarget).Images, 1) << "only the text-poor figure is a picture";
  EXPECT_NE(NoBlanks(ReadBack(FTarget).Text).find(NoBlanks(test::HalfHangulTransform(test::FillerWords(0, 9)))),
            std::string::npos)
      << "the text-rich figure is written as text";

  // Without figure translation nothing is written in a figure: both are pictures, so the
  // text of the one full of text is not lost.
  auto untranslated = MakeCreator("AI");
  untranslated->SetLayoutDetector([&](const TBitmap&, int, double) {
    TYOLOResponse r;
    r.Success = true;
    r.Detections = {figure(72, 675), figure(295, 675)};
    return r;
  });
  ASSERT_TRUE(untranslated->Execute()) << untranslated->Message();
  EXPECT_EQ(ReadBack(FTarget, 2).Images, 2);
}

TEST_F(PageCreatorTest, SameLanguageFailsWithoutAPage) {
  Open(test::MakePaperPage(), "same");
  auto creator = MakeCreator();
  creator->SetLanguagePair({"en", "en"});
  EXPECT_FALSE(creator->Execute());
  EXPECT_EQ(creator->Message(), "동일 언어라서 번역은 하지 않습니다.");
  EXPECT_EQ(FTarget.PageCount(), 0);
}

TEST_F(PageCreatorTest, ModelMethodWithoutAModelFailsTheLayout) {
  Open(test::MakePaperPage(), "nomodel");
  for (const char* method : {"AI", "ai", "Ai"}) {
    auto creator = MakeCreator(method);
    EXPECT_FALSE(creator->Execute());
    EXPECT_EQ(creator->Message(), "페이지 레이아웃 분석에 실패했습니다.");
  }
  EXPECT_EQ(FTarget.PageCount(), 0);
  // Any other method is the rule path.
  auto creator = MakeCreator("something else");
  EXPECT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(FTarget.PageCount(), 1);
}

TEST_F(PageCreatorTest, MissingEngineSettingFailsWithItsMessage) {
  Open(test::MakePaperPage(), "nokey");
  auto creator = MakeCreator();
  creator->SetTranslationEngine(TTranslationEngine::teOpenAI);
  EXPECT_FALSE(creator->Execute());
  EXPECT_FALSE(creator->Message().empty());
  EXPECT_NE(creator->Message(), "번역에 실패했습니다.");
  EXPECT_EQ(FTarget.PageCount(), 0);
}

TEST_F(PageCreatorTest, PageWithoutTextIsCopiedWithoutTranslation) {
  test::TTestPdf pdf;
  pdf.Image(72, 300, 400, 300).StrokeRect(60, 290, 424, 320, 1);
  Open(pdf, "scan");
  auto creator = MakeCreator("AI");  // no model needed: nothing to analyse
  EXPECT_TRUE(creator->Execute());
  EXPECT_TRUE(creator->Message().empty());
  EXPECT_TRUE(creator->PDFRects().empty());
  const TOutput out = ReadBack(FTarget);
  EXPECT_EQ(out.Images, 1);
  EXPECT_EQ(out.PathBounds.size(), 1u);
  EXPECT_TRUE(out.TextBounds.empty());
}

TEST_F(PageCreatorTest, PathsBecomeClonesOrRuleLines) {
  test::TTestPdf pdf;
  pdf.FillRect(100, 600, 2, 40)     // thin and tall: vertical line
      .FillRect(200, 600, 40, 2)    // thin and wide: horizontal line
      .FillRect(300, 600, 3, 3)     // tiny: horizontal line along its bottom
      .FillRect(400, 600, 20, 20)   // cloned
      .FillRect(0, 500, 30, 30)     // touches the left edge: dropped
      .Line(100, 450, 300, 450, 0.5)  // a thin table rule: a line as thin, where it is
      .Line(350, 400, 350, 480, 0.4);
  Open(pdf, "paths");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute());
  const TOutput out = ReadBack(FTarget);
  ASSERT_EQ(out.PathBounds.size(), 6u);
  // Stroked lines are bounded with their stroke on every side, so they are told by their
  // centre and by the difference of their extents (the drawn length).
  auto find = [&](double AX, double AY) {
    for (const TPdfRect& b : out.PathBounds)
      if (std::fabs((b.Left + b.Right) / 2 - AX) < 0.6 && std::fabs((b.Top + b.Bottom) / 2 - AY) < 0.6) return b;
    ADD_FAILURE() << "no path centred at " << AX << ", " << AY;
    return TPdfRect{};
  };
  auto length = [](const TPdfRect& b, bool AVertical) {
    const double w = b.Right - b.Left, h = b.Top - b.Bottom;
    return AVertical ? h - w : w - h;
  };
  EXPECT_NEAR(length(find(100, 620), true), 40, 0.6);   // x = left, from top to bottom
  EXPECT_NEAR(length(find(220, 600), false), 40, 0.6);  // y = bottom, from left to right
  EXPECT_NEAR(length(find(301.5, 600), false), 3, 0.6); // along the bottom
  // Rule lines lie inside the paths they stand for (at most 1 point thick, along the
  // left or bottom edge), so none shows beside a picture covering its path.
  struct TRule {
    TPdfRect Source;
    double X, Y;  // the line's centre
    bool Vertical;
  } rules[] = {{{100, 640, 102, 600}, 100.5, 620, true},
               {{200, 602, 240, 600}, 220, 600.5, false},
               {{300, 603, 303, 600}, 301.5, 600.5, false},
               {{100, 450.25, 300, 449.75}, 200, 450, false},
               {{349.8, 480, 350.2, 400}, 350, 440, true}};
  for (const TRule& r : rules) {
    const TPdfRect b = find(r.X, r.Y);
    if (r.Vertical) {
      EXPECT_GE(b.Left, r.Source.Left - 0.02) << r.X;
      EXPECT_LE(b.Right, r.Source.Right + 0.02) << r.X;
    } else {
      EXPECT_GE(b.Bottom, r.Source.Bottom - 0.02) << r.Y;
      EXPECT_LE(b.Top, r.Source.Top + 0.02) << r.Y;
    }
  }
  const TPdfRect clone = find(410, 610);
  EXPECT_NEAR(clone.Right - clone.Left, 20, 0.01);
  EXPECT_NEAR(clone.Top - clone.Bottom, 20, 0.01);
}

TEST_F(PageCreatorTest, RuleLinesKeepTheColourTheirPathIsPaintedIn) {
  // Thin paths in colour: a filled bar, a stroked line, and a header rule filled black and
  // stroked orange over it (as dvipdfm's pages draw theirs), each with the colour it shows.
  struct TCase {
    const char* Ops;
    double Y;         // the path's bottom
    uint32_t Colour;  // 0xRRGGBB of the line drawn
  } cases[] = {
      {"q 1 0.5 0 rg 100 700 200 0.5 re f Q", 700, 0xFF8000},
      {"q 0 0 0.5 RG 0.6 w 100 650 m 300 650 l S Q", 650, 0x000080},
      {"q 0 g 0.8 0.5 0 RG 0 w 100 600 200 0.25 re B Q", 600, 0xCC8000},
      {"q 0.5 g 100 550 200 1 re f Q", 550, 0x808080},
  };
  test::TTestPdf pdf;
  for (const TCase& c : cases) pdf.Raw(c.Ops);
  Open(pdf, "coloured_rules");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  for (const TCase& c : cases) {
    int found = 0;
    for (const TPdfPageObjectHandle& path : out.Objects) {
      if (path->Type != TPageObjectType::potPath) continue;
      const TPdfRect& b = path->Bounds;
      if (std::fabs((b.Top + b.Bottom) / 2 - c.Y) > 1.2) continue;
      ++found;
      const TPdfColor& k = path->Stroke ? path->StrokeColor : path->FillColor;
      const uint32_t rgb = k.R << 16 | k.G << 8 | k.B;
      EXPECT_LE(std::abs(static_cast<int>(k.R) - static_cast<int>(c.Colour >> 16)) +
                    std::abs(static_cast<int>(k.G) - static_cast<int>((c.Colour >> 8) & 0xFF)) +
                    std::abs(static_cast<int>(k.B) - static_cast<int>(c.Colour & 0xFF)),
                3)
          << c.Ops << ": drawn in " << std::hex << rgb;
    }
    EXPECT_EQ(found, 1) << c.Ops;
  }
}

TEST_F(PageCreatorTest, UnderlinesOfRewrittenWordsAreNotLeftBehind) {
  // Lines under 10-point text on baseline y: an underline 1 point below the words of a
  // sentence (a link's) is left out, since the words are written again elsewhere; rules
  // that are no underline of words stay.
  struct TCase {
    const char* Text;
    double X0, X1, Depth;  // the line, and how far below the baseline
    bool Kept;
    const char* What;
  } cases[] = {
      {"please see the project page for more", 129, 213, 1, false, "a link's underline under two words"},
      {"please see the project page for more", 72, 230, 1, false, "an underlined line"},
      {"12 345 678 910", 72, 135, 1, true, "figures underlined (a sum in a table)"},
      {"please see the project page for more", 72, 400, 1, true, "a rule much longer than the words"},
      {"please see the project page for more", 72, 230, 6, true, "a rule well below the line"},
      {"please see the project page for more", 129, 135, 1, true, "under a single letter (a glyph box)"},
  };
  double y = 700;
  test::TTestPdf pdf;
  for (const TCase& c : cases) {
    pdf.Text(72, y, 10, c.Text);
    pdf.Raw("q 0 0 0.5 RG 0.6 w " + std::to_string(c.X0) + " " + std::to_string(y - c.Depth) + " m " +
            std::to_string(c.X1) + " " + std::to_string(y - c.Depth) + " l S Q");
    y -= 60;
  }
  Open(pdf, "underlines");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  y = 700;
  for (const TCase& c : cases) {
    const double lineY = y - c.Depth;
    const bool kept = std::any_of(out.PathBounds.begin(), out.PathBounds.end(), [&](const TPdfRect& b) {
      return std::fabs((b.Top + b.Bottom) / 2 - lineY) < 0.8 && std::fabs((b.Left + b.Right) / 2 - (c.X0 + c.X1) / 2) < 1;
    });
    EXPECT_EQ(kept, c.Kept) << c.What;
    y -= 60;
  }
}

TEST_F(PageCreatorTest, RaisedNoteMarksAreSentAsSuperscriptDigits) {
  // Raised, smaller digits beside words are note marks: sent (and written) as superscript
  // digits, not as numbers glued to the words. Lowered digits, raised expressions that
  // are more than digits and numbers of full size stay as they are.
  struct TCase {
    const char* Ops;
    const char* Sent;
  } cases[] = {
      {"BT /F1 10 Tf 72 700 Td (in the target language.) Tj 6 Tf 4 Ts (1) Tj 10 Tf 0 Ts ( We measured it) Tj ET",
       "in the target language.\u00B9 We measured it"},
      {"BT /F1 10 Tf 72 640 Td (their spacing and their sizes) Tj 6 Tf 4 Ts (23) Tj 10 Tf 0 Ts (.) Tj ET",
       "their spacing and their sizes\u00B2\u00B3."},
      {"BT /F1 10 Tf 72 580 Td (water is written H) Tj 6 Tf -2 Ts (2) Tj 10 Tf 0 Ts (O in formulas) Tj ET",
       "water is written H2O in formulas"},
      {"BT /F1 10 Tf 72 520 Td (a tolerance of 10) Tj 6 Tf 4 Ts (-3) Tj 10 Tf 0 Ts ( metres) Tj ET",
       "a tolerance of 10-3 metres"},
      {"BT /F1 10 Tf 72 460 Td (see page 12 of the report) Tj ET", "see page 12 of the report"},
  };
  test::TTestPdf pdf;
  for (const TCase& c : cases) pdf.Raw(c.Ops);
  Open(pdf, "note_marks");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  for (const TCase& c : cases) {
    int found = 0;
    for (const TTextRect& r : creator->PDFRects()) found += NoBlanks(r.Text) == NoBlanks(c.Sent);
    EXPECT_EQ(found, 1) << "no block sent as \"" << c.Sent << "\"";
  }
  ASSERT_EQ(creator->PDFRects().size(), std::size(cases));
  // The translation keeps the mark after its word.
  EXPECT_NE(creator->PDFRects()[0].TargetText.find(".\u00B9"), std::string::npos) << creator->PDFRects()[0].TargetText;
}

TEST_F(PageCreatorTest, FormsAreCopiedAsPicturesOnlyWhenAllowed) {
  test::TTestPdf pdf;
  pdf.Form(100, 500).Text(72, 700, 12, "A heading line");
  Open(pdf, "form");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute());
  // Not a picture: the form's own rectangle is copied as a path.
  const TOutput first = ReadBack(FTarget);
  EXPECT_EQ(first.Images, 0);
  EXPECT_EQ(first.PathBounds.size(), 1u);

  auto allowed = MakeCreator();
  allowed->SetNoFormImage(false);
  ASSERT_TRUE(allowed->Execute());
  EXPECT_EQ(ReadBack(FTarget, 2).Images, 1);
}

TEST_F(PageCreatorTest, FixedFontSizeWritesEveryLineAtThatSize) {
  Open(test::MakePaperPage(), "fixed");
  auto creator = MakeCreator();
  creator->SetPDFFontSize(8);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  ASSERT_FALSE(out.TextSizes.empty());
  int atEight = 0;
  for (float s : out.TextSizes)
    if (std::fabs(s - 8) < 0.01) ++atEight;
  // A block too small for its translation at 8 points is written smaller; the others at 8.
  EXPECT_GT(atEight, static_cast<int>(out.TextSizes.size()) * 3 / 4);
  ExpectWellComposed(*creator, out);
}

TEST_F(PageCreatorTest, BoldAndItalicBlocksAreWrittenInTheirFaces) {
  // A bold heading, a regular paragraph, an italic one, a bold italic one, and a regular
  // paragraph with one bold word (a block takes the style of most of its characters).
  test::TTestPdf pdf;
  pdf.Text(72, 720, 16, "A Bold Heading Over The Text", "F2");
  for (int i = 0; i < 3; ++i) pdf.Text(72, 680 - 12 * i, 10, test::FillerWords(i, 9), "F1");
  for (int i = 0; i < 3; ++i) pdf.Text(72, 600 - 12 * i, 10, test::FillerWords(10 + i, 9), "F3");
  for (int i = 0; i < 3; ++i) pdf.Text(72, 520 - 12 * i, 10, test::FillerWords(20 + i, 9), "F4");
  pdf.Text(72, 440, 10, "Bold", "F2").Text(97, 440, 10, test::FillerWords(30, 7), "F1");
  for (int i = 1; i < 3; ++i) pdf.Text(72, 440 - 12 * i, 10, test::FillerWords(30 + i, 9), "F1");
  Open(pdf, "styles");
  // The translation keeps Latin letters, so every family writes it in its own glyphs.
  test::TFakeGoogle upper{[](const std::string& AText, const std::string&) {
    std::string out = AText;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }};
  struct TCase {
    const char* Font;
    const char* Bold;        // the face's name for the bold blocks
    const char* Italic;      // ... the italic block
    const char* BoldItalic;  // ... the bold italic block
  };
  int checked = 0;
  for (const TCase& c : {TCase{"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "NanumGothicBold", "NanumGothic",
                               "NanumGothicBold"},
                         TCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans-Bold",
                               "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"}}) {
    if (!std::filesystem::exists(c.Font)) continue;
    ++checked;
    SCOPED_TRACE(c.Font);
    FTarget.Document().NewDocument();
    FTarget.DocumentChanged();
    FTarget.LoadFont(c.Font);
    const std::string regular = FTarget.Font()->Name();
    auto creator = MakeCreator();
    TEngineEndpoints endpoints;
    endpoints.Google = upper.BaseUrl();
    creator->SetEndpoints(endpoints);
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    ASSERT_EQ(creator->PDFRects().size(), 5u);
    const TOutput out = ReadBack(FTarget);
    ExpectWellComposed(*creator, out);

    // The faces written, by the band of the page the line lies in.
    const std::vector<uint8_t> bytes = FTarget.Document().SaveToBytes();
    auto doc = std::make_unique<TPdfDocument>();
    doc->LoadFromBytes(bytes);
    TPdfPageFrame frame;
    frame.OpenWithDocument(std::move(doc));
    frame.SetPageNumber(1);
    auto expected = [&](double AY) -> std::string {
      if (AY > 700) return c.Bold;
      if (AY > 620) return regular;
      if (AY > 540) return c.Italic;
      if (AY > 460) return c.BoldItalic;
      return regular;
    };
    int lines = 0;
    for (int i = 0; i < frame.GetObjectCount(); ++i) {
      if (frame.GetObjectType(i) != TPageObjectType::potText) continue;
      const TPdfRect b = frame.GetObjectBounds(i);
      std::string name = frame.GetObjectFontInfo(i).FontName;
      if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
      EXPECT_EQ(name, expected((b.Top + b.Bottom) / 2)) << frame.GetObjectText(i);
      ++lines;
    }
    EXPECT_GE(lines, 5);
  }
  if (checked == 0) GTEST_SKIP() << "neither NanumGothic nor DejaVu Sans is installed";
}

TEST_F(PageCreatorTest, CropBoxShiftMovesEverythingOntoTheVisiblePage) {
  test::TTestPdf pdf = test::MakePaperPage();
  pdf.SetCropBox(36, 36, 576, 756);
  Open(pdf, "crop");
  auto creator = MakeCreator();
  float l = 0, b = 0, r = 0, t = 0;
  FSource.GetCropBox(l, b, r, t);
  creator->SetShiftX(-l);
  creator->SetShiftY(-b);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const TOutput out = ReadBack(FTarget);
  EXPECT_FLOAT_EQ(out.Width, 540);
  EXPECT_FLOAT_EQ(out.Height, 720);
  const TPdfRect page{0, out.Height, out.Width, 0};
  for (const TPdfRect& tb : out.TextBounds) EXPECT_TRUE(Inside(tb, page, 0.01));
}

TEST_F(PageCreatorTest, AQuarterTurnedPageKeepsAllItsContent) {
  test::TTestPdf pdf = test::MakePaperPage();
  pdf.SetRotate(90);
  Open(pdf, "turned");
  auto creator = MakeCreator();
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  TOutput out = ReadBack(FTarget);
  // The new page is turned like the source: shown in landscape.
  EXPECT_FLOAT_EQ(out.Width, 792);
  EXPECT_FLOAT_EQ(out.Height, 612);
  // Its content lies in the space it is drawn in, of the unturned size.
  std::swap(out.Width, out.Height);
  ExpectWellComposed(*creator, out);
  EXPECT_GE(out.PathBounds.size(), 12u);
  EXPECT_NE(NoBlanks(out.Text).find(NoBlanks(test::HalfHangulTransform("Layout Preserving Translation of Papers"))),
            std::string::npos);
}

TEST_F(PageCreatorTest, NoLineStartsWithAClosingMark) {
  // Hangul broken between any two syllables, with a comma or full stop after every third:
  // a break before a mark keeps the mark with the syllable before it.
  test::TFakeGoogle google([](const std::string& AText, const std::string&) {
    const std::string out = test::HalfHangulTransform(AText);
    std::string marked;
    int syllables = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      marked += out[i];
      if ((static_cast<unsigned char>(out[i]) & 0xF0) == 0xE0) {
        marked += out.substr(i + 1, 2);
        i += 2;
        if (++syllables % 3 == 0) marked += syllables % 2 ? "," : ".";
      }
    }
    return marked;
  });
  test::TTestPdf pdf;
  for (int i = 0; i < 12; ++i) pdf.Text(72, 700 - 11 * i, 9, test::FillerWords(i, 7));
  for (int i = 0; i < 12; ++i) pdf.Text(320, 700 - 11 * i, 9, test::FillerWords(i + 3, 5));
  Open(pdf, "marks");
  for (const int fixed : {0, 8}) {
    auto creator = MakeCreator();
    TEngineEndpoints endpoints;
    endpoints.Google = google.BaseUrl();
    creator->SetEndpoints(endpoints);
    creator->SetPDFFontSize(fixed);
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    auto doc = std::make_unique<TPdfDocument>();
    doc->LoadFromBytes(FTarget.Document().SaveToBytes());
    TPdfPageFrame frame;
    frame.OpenWithDocument(std::move(doc));
    frame.SetPageNumber(FTarget.PageCount());
    int lines = 0;
    for (int i = 0; i < frame.GetObjectCount(); ++i) {
      if (frame.GetObjectType(i) != TPageObjectType::potText) continue;
      const std::string line = frame.GetObjectText(i);
      ++lines;
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(std::string(",.").find(line[0]), std::string::npos) << "a line starts with a mark: " << line;
    }
    EXPECT_GT(lines, 20);
    TOutput out = ReadBack(FTarget, FTarget.PageCount());
    ExpectWellComposed(*creator, out);
  }
}

TEST_F(PageCreatorTest, ATurnedPageIsWrittenAtTheSizesOfTheUprightPage) {
  auto sizes = [&](int ARotate) {
    test::TTestPdf pdf = test::MakePaperPage();
    pdf.SetRotate(ARotate);
    Open(pdf, "sizes" + std::to_string(ARotate));
    auto creator = MakeCreator();
    EXPECT_TRUE(creator->Execute()) << creator->Message();
    std::vector<float> out = ReadBack(FTarget, FTarget.PageCount()).TextSizes;
    for (float& s : out) s = std::round(s * 2) / 2;
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<float> upright = sizes(0);
  ASSERT_FALSE(upright.empty());
  EXPECT_EQ(sizes(90), upright);
  EXPECT_EQ(sizes(270), upright);
}

// A two-column page written by a word processor (LibreOffice, when installed): text set
// in justified lines with kerning, a table and a formula line.
TEST_F(PageCreatorTest, WordProcessorTwoColumnPage) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pdft_pc_lo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string body;
  for (const char* heading : {"1 Introduction", "2 Related Work", "3 Method", "4 Results"}) {
    body += std::string("<text:h text:style-name=\"H2\" text:outline-level=\"2\">") + heading + "</text:h>";
    for (int k = 0; k < 3; ++k)
      body += "<text:p text:style-name=\"Body\">" + test::FillerWords(k * 11 + heading[0], 60) + ".</text:p>";
    if (heading[0] == '3')
      body += "<table:table table:name=\"T1\"><table:table-column table:number-columns-repeated=\"3\"/>"
              "<table:table-row><table:table-cell><text:p>Stage</text:p></table:table-cell><table:table-cell>"
              "<text:p>Time</text:p></table:table-cell><table:table-cell><text:p>Share</text:p></table:table-cell>"
              "</table:table-row><table:table-row><table:table-cell><text:p>Layout</text:p></table:table-cell>"
              "<table:table-cell><text:p>12 ms</text:p></table:table-cell><table:table-cell><text:p>20</text:p>"
              "</table:table-cell></table:table-row></table:table>"
              "<text:p text:style-name=\"Center\">f(x) = a x + b      (1)</text:p>";
  }
  std::ofstream(dir / "paper.fodt")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>"
         "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties>"
         "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.8cm\"/></style:section-properties></style:style>"
         "<style:style style:name=\"Title\" style:family=\"paragraph\"><style:paragraph-properties "
         "fo:text-align=\"center\"/><style:text-properties fo:font-size=\"16pt\" fo:font-weight=\"bold\"/>"
         "</style:style><style:style style:name=\"Center\" style:family=\"paragraph\"><style:paragraph-properties "
         "fo:text-align=\"center\"/></style:style><style:style style:name=\"H2\" style:family=\"paragraph\">"
         "<style:text-properties fo:font-size=\"11pt\" fo:font-weight=\"bold\"/></style:style>"
         "<style:style style:name=\"Body\" style:family=\"paragraph\"><style:paragraph-properties "
         "fo:text-align=\"justify\" fo:margin-bottom=\"0.15cm\"/><style:text-properties fo:font-size=\"9.5pt\"/>"
         "</style:style></office:automatic-styles><office:body><office:text>"
         "<text:h text:style-name=\"Title\" text:outline-level=\"1\">Layout Preserving Translation</text:h>"
         "<text:section text:style-name=\"Sect1\" text:name=\"S1\">"
      << body << "</text:section></office:text></office:body></office:document>";
  const std::string cmd = "cd '" + dir.string() + "' && timeout 120 soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() +
                          " --headless --convert-to pdf paper.fodt >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(dir / "paper.pdf")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "LibreOffice could not convert the page";
  }
  FSource.LoadFromFile((dir / "paper.pdf").string());
  auto creator = MakeCreator();
  const bool ok = creator->Execute();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(ok) << creator->Message();
  EXPECT_GT(creator->PDFRects().size(), 8u);
  ExpectWellComposed(*creator, ReadBack(FTarget));
}

}  // namespace
