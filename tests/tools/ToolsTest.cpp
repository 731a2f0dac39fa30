// The document tools of the core: text to PDF (layout, names, encodings), merging, images
// to PDF, Word to PDF through LibreOffice, text and page-image export, and their
// command-line forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/Bitmap.h"
#include "core/common/ChildProcess.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfImageFile.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfPng.h"
#include "core/pipeline/PageCreator.h"
#include "core/tools/DocumentExport.h"
#include "core/tools/PdfMerge.h"
#include "core/tools/TextToPdf.h"
#include "core/tools/ToolFiles.h"
#include "core/tools/WordToPdf.h"
#include "pdf/PdfFixtures.h"

namespace pdft {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;

// Tests that touch files work in a temporary folder of their own: they write the inputs there, as
// literal bytes or as sample PDFs and pictures built in code, run a tool, then open the result
// again with TPdfDocument or compare its raw bytes. Failures are judged by the message or ETool
// and by the absence of a result file. The command-line tests start the built program as a child
// process and read its exit status and output. No test leaves state for another, so their order is
// free. The text-to-PDF tests need the font named here to be installed.
const char* const HangulFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a tool opens it. The whole length of AText is written, NUL bytes included, which the
// UTF-16 case depends on.
void WriteText(const std::string& AFile, const std::string& AText) {
  std::ofstream(AFile, std::ios::binary) << AText;
}

// AIndex counts from 0, while page numbers on the command line and in file names count from 1.
// Callers search the result for a phrase instead of comparing all of it, so they do not depend on
// how lines are separated.
std::string PageText(TPdfDocument& ADoc, int AIndex) {
  TPdfPage& p = ADoc.Pages(AIndex);
  return p.ReadText(0, p.CharCount());
}

bool Writable() { return ::geteuid() != 0; }  // root writes into read-only folders

// --- Text to PDF -------------------------------------------------------------------------

TEST(TextLayout, PageBreaksAndWrapping) {
  // Output argument of LayoutTextLines, reused by the calls below; each call has to overwrite the
  // count left by the one before.
  int pages = 0;
  // 45 short lines: two pages, the 45th line at the top of page 2.
  std::vector<std::string> lines;
  for (int i = 1; i <= 45; ++i) lines.push_back("line " + std::to_string(i));
  std::vector<TTextPageLine> placed = LayoutTextLines(lines, pages);
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(placed.size(), 45u);
  EXPECT_EQ(placed[0].Y, 765);
  // Lines are 17 units apart: the 44th stands at 765 - 43 * 17 = 34, the last place on a page.
  EXPECT_EQ(placed[43].Y, 34);
  EXPECT_EQ(placed[43].Page, 0);
  EXPECT_EQ(placed[44].Page, 1);
  EXPECT_EQ(placed[44].Y, 765);
  EXPECT_EQ(placed[44].Text, "line 45");

  // Exactly 44 lines: the break follows the 44th, so a second, empty page.
  lines.pop_back();
  // The page count is therefore not the page of the last line plus one: here the last line is on
  // page 0, yet two pages are reported.
  placed = LayoutTextLines(lines, pages);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(placed.back().Page, 0);

  // 150 characters: 70, 70 and 10.
  placed = LayoutTextLines({std::string(150, 'a')}, pages);
  // The input is one line, but each wrapped piece takes a place of its own, so wrapping also
  // counts towards the 44 lines of a page.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].Text.size(), 70u);
  EXPECT_EQ(placed[1].Text.size(), 70u);
  EXPECT_EQ(placed[2].Text.size(), 10u);
  EXPECT_EQ(placed[1].Y, 765 - 17);

  // 44 empty lines end the first page; the next text starts page 2 at the top.
  lines.assign(44, "   ");
  lines.push_back("  after  ");
  placed = LayoutTextLines(lines, pages);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Page, 1);
  EXPECT_EQ(placed[0].Y, 765);
  EXPECT_EQ(placed[0].Text, "after");

  // No lines give no pages at all, in contrast to the 44 blank lines above, which fill one. The
  // count must go back to 0 from the 2 of the previous call.
  EXPECT_TRUE(LayoutTextLines({}, pages).empty());
  EXPECT_EQ(pages, 0);
}

// The number is the first free one, tried in order: report.pdf and report_1.pdf are taken, so
// report_2.pdf is proposed. A proposal creates nothing, so TextToPDF arrives at the same name
// afterwards, and the two older files must keep their bytes.
TEST(TextToPdf, ProposedNameSkipsExistingFiles) {
  TTempDir dir;
  const std::string txt = dir.File("report.txt");
  WriteText(txt, "x\n");
  EXPECT_EQ(TextPdfName(txt), dir.File("report.pdf"));
  WriteText(dir.File("report.pdf"), "old");
  WriteText(dir.File("report_1.pdf"), "old1");
  EXPECT_EQ(TextPdfName(txt), dir.File("report_2.pdf"));
  const std::string made = TextToPDF(txt, HangulFont);
  EXPECT_EQ(made, dir.File("report_2.pdf"));
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_EQ(testing::ReadBytes(dir.File("report.pdf")), testing::BytesOf("old"));
  EXPECT_EQ(testing::ReadBytes(dir.File("report_1.pdf")), testing::BytesOf("old1"));
  // A name without a dot.
  EXPECT_EQ(TextPdfName(dir.File("notes")), dir.File("notes.pdf"));
}

TEST(TextToPdf, ReadsEncodingsAsLines) {
  TTempDir dir;
  struct TCase {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  // The first case mixes the three line endings, with CR LF counting as one break. A line break at
  // the end adds no empty line, and a byte order mark is not part of the text. The lone E9 is
  // followed by a line feed, which cannot continue a UTF-8 sequence, so the file is read as
  // Latin-1. The UTF-16 case passes its length of 8 because the string would otherwise end at the
  // first NUL. A tab becomes four spaces.
  const std::vector<TCase> cases = {
      {"a\r\nb\rc\nd\n", {"a", "b", "c", "d"}},
      {"\xEF\xBB\xBF한국어\n", {"한국어"}},
      {"caf\xE9\n", {"café"}},                             // not UTF-8: Latin-1
      {std::string("\xFF\xFE" "h\0i\0\n\0", 8), {"hi"}},   // UTF-16 with its mark
      {"a\tb", {"a    b"}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    WriteText(dir.File("t.txt"), c.Bytes);
    EXPECT_EQ(ReadTextFileLines(dir.File("t.txt")), c.Lines) << c.Bytes;
  }
  EXPECT_THROW(ReadTextFileLines(dir.File("missing.txt")), ETool);
  // A folder can exist and even be opened, yet has no text to read, so it must fail like a missing
  // file and not come back as an empty list.
  EXPECT_THROW(ReadTextFileLines(dir.Path().string()), ETool);
}

TEST(TextToPdf, WritesPagesThatReadBack) {
  TTempDir dir;
  std::string text;
  for (int i = 1; i <= 45; ++i) text += "line " + std::to_string(i) + "\n";
  text += "한글 줄\n";
  WriteText(dir.File("doc.txt"), text);
  std::string error;
  const std::string pdf = TextToPDF(dir.File("doc.txt"), HangulFont, &error);
  ASSERT_TRUE(error.empty()) << error;
  TPdfDocument doc;
  doc.LoadFromFile(pdf);
  ASSERT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(doc.Pages(1).Width(), 650);
  EXPECT_EQ(doc.Pages(1).Height(), 800);
  EXPECT_NE(PageText(doc, 0).find("line 44"), std::string::npos);
  EXPECT_EQ(PageText(doc, 0).find("line 45"), std::string::npos);
  EXPECT_NE(PageText(doc, 1).find("line 45"), std::string::npos);
  EXPECT_NE(PageText(doc, 1).find("한글 줄"), std::string::npos);
}

// TextToPDF reports failure through the error argument and does not throw. Its return value is
// tested only for not being an existing file, so these checks hold whatever text it returns.
TEST(TextToPdf, FailuresWriteNothing) {
  TTempDir dir;
  std::string error;
  // A zero-byte text file produces no PDF.
  WriteText(dir.File("empty.txt"), "");
  EXPECT_FALSE(fs::exists(TextToPDF(dir.File("empty.txt"), HangulFont, &error)));
  EXPECT_FALSE(error.empty());
  // No font.
  WriteText(dir.File("a.txt"), "a\n");
  // The string is reused, so it is emptied first; otherwise a message from the previous failure
  // could pass for the one expected now.
  error.clear();
  EXPECT_FALSE(fs::exists(TextToPDF(dir.File("a.txt"), dir.File("no-font.ttf"), &error)));
  EXPECT_EQ(error, "글꼴 파일을 찾을 수 없습니다.");
  // A folder that cannot be written.
  if (Writable()) {
    fs::create_directory(dir.File("ro"));
    WriteText(dir.File("ro/b.txt"), "b\n");
    ::chmod(dir.File("ro").c_str(), 0555);
    error.clear();
    // EXPECT goes on after a failure, so the folder's mode is still restored below. An ASSERT
    // would leave the test with the folder at 0555, where a normal user cannot delete the file
    // inside.
    EXPECT_FALSE(fs::exists(TextToPDF(dir.File("ro/b.txt"), HangulFont, &error)));
    EXPECT_NE(error.find("쓸 수 없습니다"), std::string::npos) << error;
    ::chmod(dir.File("ro").c_str(), 0755);
  }
}

// --- Merge -------------------------------------------------------------------------------

std::string NumberedPdf(const TTempDir& ADir, const std::string& AName, int APages, double AWidth) {
  // Name, page number and width together mark the origin of a page, so a test can tell after a
  // merge which file and which page it came from.
  TPdfSampleBuilder b;
  for (int p = 0; p < APages; ++p) {
    TPdfSamplePage page;
    page.Width = AWidth;
    page.Texts.push_back({72, 700, 12, AName + " page " + std::to_string(p + 1), "Helvetica"});
    b.Pages.push_back(page);
  }
  const std::string file = ADir.File(AName + ".pdf");
  b.SaveToFile(file);
  return file;
}

TEST(Merge, PagesInListOrder) {
  TTempDir dir;
  const std::string a = NumberedPdf(dir, "three", 3, 500);
  const std::string b = NumberedPdf(dir, "five", 5, 600);
  int lastProgress = 0;
  // The list names the five-page file first although it was made second, so the order of the
  // result can only come from the list. Progress counts files and not pages: the total is 2 while
  // the result has 8 pages.
  MergePdfFilesTo({b, a}, dir.File("out.pdf"), [&](int ADone, int ATotal) {
    EXPECT_EQ(ATotal, 2);
    lastProgress = ADone;
  });
  EXPECT_EQ(lastProgress, 2);
  TPdfDocument doc;
  doc.LoadFromFile(dir.File("out.pdf"));
  ASSERT_EQ(doc.PageCount(), 8);
  for (int i = 0; i < 8; ++i) {
    const bool five = i < 5;
    EXPECT_EQ(doc.Pages(i).Width(), five ? 600 : 500);
    // Pages 0 to 4 are five page 1 to 5. From index 5 on, i - 4 starts again at 1, so index 7 must
    // be three page 3.
    const std::string want = (five ? "five page " : "three page ") + std::to_string(five ? i + 1 : i - 4);
    EXPECT_NE(PageText(doc, i).find(want), std::string::npos) << i;
  }
}

TEST(Merge, BadInputsFailWithoutOutput) {
  TTempDir dir;
  const std::string good = NumberedPdf(dir, "good", 1, 612);
  TPdfSampleBuilder locked = testing::TextDocument({"secret"});
  locked.UserPassword = "pw";
  locked.SaveToFile(dir.File("locked.pdf"));
  // The header is right but no objects or cross-reference table follow, so looking at the first
  // bytes is not enough to reject it.
  WriteText(dir.File("damaged.pdf"), "%PDF-1.7\nnot really");
  struct TCase {
    std::vector<std::string> Inputs;
    std::string Output;
    std::string Message;
  };
  // In the first three cases a good file precedes the bad one, so the failure comes when there may
  // already be pages to write. The last three have good inputs and an output that cannot be used:
  // an input itself, a folder, and a path in a folder that does not exist.
  const std::vector<TCase> cases = {
      {{good, dir.File("locked.pdf")}, dir.File("o.pdf"), "locked.pdf: 암호로 인해 파일을 열 수 없습니다."},
      {{good, dir.File("damaged.pdf")}, dir.File("o.pdf"), "damaged.pdf 파일을 열 수 없습니다"},
      {{good, dir.File("missing.pdf")}, dir.File("o.pdf"), "missing.pdf 파일을 열 수 없습니다"},
      {{good, good}, good, "결과 파일이 입력 파일 중 하나입니다"},
      {{good, good}, dir.Path().string(), "폴더입니다"},
      {{good, good}, dir.File("nowhere/o.pdf"), "저장할 폴더가 없습니다"},
  };
  for (const TCase& c : cases) {
    // The exception is caught by hand because its message is checked too. An exception of another
    // type is not caught here and fails the test.
    try {
      MergePdfFilesTo(c.Inputs, c.Output);
      ADD_FAILURE() << "no failure for " << c.Message;
    } catch (const ETool& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("o.pdf")));
  // Only the inputs are left in the folder: no temporary or partial file.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++files;
  // The three are good.pdf, locked.pdf and damaged.pdf; a new input file in this test changes the
  // number.
  EXPECT_EQ(files, 3);
}

// --- Images to PDF -----------------------------------------------------------------------

TBitmap Pattern(int AWidth, int AHeight, bool AAlpha) {
  TBitmap b(AWidth, AHeight);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      // With AAlpha the left quarter is half transparent, for a width of 40 the columns 0 to 9.
      // The colours change along both axes, so shifted, mirrored or swapped pixels show up: an
      // opaque pixel at x = 10, y = 3 is 0xFF460F0D, from 70, 15 and 13.
      const uint32_t a = AAlpha && x < AWidth / 4 ? 0x80u : 0xFFu;
      b.SetPixel(x, y, a << 24 | ((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
    }
  return b;
}

// The first image object of each page.
std::vector<TPdfPageObjectHandle> PageImages(TPdfDocument& ADoc) {
  // A page without an image adds nothing, so an index in the result equals the page index only if
  // every page has one. Callers check the size before they rely on that.
  std::vector<TPdfPageObjectHandle> out;
  for (int i = 0; i < ADoc.PageCount(); ++i)
    for (const TPdfPageObjectHandle& o : ReadPageObjects(ADoc.Pages(i)))
      if (o->Type == TPageObjectType::potImage) {
        out.push_back(o);
        break;
      }
  return out;
}

TEST(ImagesToPdf, PageSizesFollowTheAverageShape) {
  double w = 0, h = 0;
  // The average shape is 750 x 750, which less 40 on each side leaves a box of 710 x 710. Each
  // picture is scaled to fit it with its proportions kept: 1000 x 500 times 0.71 is 710 x 355. For
  // the 30 x 30 picture below, 30 - 40 would be negative, so half the average, 15, is used.
  const std::vector<TImagePageSize> pages = ImagePageSizes({{1000, 500}, {500, 1000}}, &w, &h);
  EXPECT_EQ(w, 750);
  EXPECT_EQ(h, 750);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], (TImagePageSize{710, 355}));
  EXPECT_EQ(pages[1], (TImagePageSize{355, 710}));
  // Tiny pictures still get a page (half the average at least).
  EXPECT_EQ(ImagePageSizes({{30, 30}})[0], (TImagePageSize{15, 15}));
}

TEST(ImagesToPdf, PngLosslessAndJpegAsItIs) {
  TTempDir dir;
  const TBitmap png = Pattern(120, 80, false);
  SaveBitmapPng(png, dir.File("a.png"));
  const std::vector<uint8_t> jpeg = TPageCreator::EncodeJpeg(Pattern(90, 160, false), 90);
  testing::WriteBytes(dir.File("b.jpg"), jpeg);
  SaveBitmapPng(Pattern(40, 40, true), dir.File("c.png"));
  ImagesToPdfTo({dir.File("a.png"), dir.File("b.jpg"), dir.File("c.png")}, dir.File("out.pdf"));

  // The embedded streams: the JPEG's bytes unchanged (DCT), the PNGs compressed with
  // Flate, the transparent one with its soft mask.
  const std::vector<uint8_t> bytes = testing::ReadBytes(dir.File("out.pdf"));
  const std::string raw(bytes.begin(), bytes.end());
  // The whole JPEG file is searched for as one run of bytes, so decoding and encoding it again
  // would fail here even if the picture looked the same.
  EXPECT_NE(raw.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos);
  EXPECT_NE(raw.find("/DCTDecode"), std::string::npos);
  EXPECT_NE(raw.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(raw.find("/SMask"), std::string::npos);

  TPdfDocument doc;
  doc.LoadFromFile(dir.File("out.pdf"));
  ASSERT_EQ(doc.PageCount(), 3);
  const std::vector<TPdfPageObjectHandle> images = PageImages(doc);
  ASSERT_EQ(images.size(), 3u);
  // Pixels equal: the PNG's exactly, the JPEG's as its own bytes decode.
  const TBitmap gotPng = ImageObjectBitmap(*images[0]);
  // The size must be right before the loop reads pixels by the expected coordinates, hence ASSERT.
  ASSERT_EQ(gotPng.Width(), 120);
  ASSERT_EQ(gotPng.Height(), 80);
  // Differences are counted and checked once, so a wrong picture gives one failure and not up to
  // 9600.
  int differing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) differing += gotPng.Pixel(x, y) != png.Pixel(x, y);
  EXPECT_EQ(differing, 0);
  const TBitmap gotJpeg = ImageObjectBitmap(*images[1]);
  // JPEG loses detail, so the drawn pattern is no reference. The same bytes decoded directly are,
  // and 90 * 160 pixels of 4 bytes each must match exactly.
  const TBitmap wantJpeg = DecodeImageFile(jpeg);
  ASSERT_EQ(gotJpeg.Width(), 90);
  EXPECT_TRUE(std::equal(gotJpeg.Bits(), gotJpeg.Bits() + 90 * 160 * 4, wantJpeg.Bits()));
  // Each picture fills its page: average 250/3 x 280/3, reduced by 40.
  EXPECT_EQ(doc.Pages(0).Width(), 43);
  // The box is 43.33 x 53.33. The 120 x 80 picture is limited by its width and gets a page 43
  // wide; the 90 x 160 one is limited by its height, 160 / 3 = 53.33, and gets a page 53 high.
  EXPECT_EQ(doc.Pages(1).Height(), 53);
  EXPECT_NEAR(images[0]->Bounds.Right - images[0]->Bounds.Left, doc.Pages(0).Width(), 0.01);
}

TEST(ImagesToPdf, UnreadableImageNamesItsFile) {
  TTempDir dir;
  SaveBitmapPng(Pattern(10, 10, false), dir.File("ok.png"));
  WriteText(dir.File("broken.png"), "\x89PNG\r\n\x1a\n broken");
  WriteText(dir.File("text.jpg"), "not an image at all");
  // Three different causes give one message: a PNG signature with junk after it, a file that is no
  // image, and a missing file. The message carries the bare file name without its folder. The
  // readable picture comes first, so a partial result would be noticed.
  for (const char* bad : {"broken.png", "text.jpg", "missing.bmp"}) {
    try {
      ImagesToPdfTo({dir.File("ok.png"), dir.File(bad)}, dir.File("out.pdf"));
      ADD_FAILURE() << bad;
    } catch (const ETool& e) {
      EXPECT_EQ(std::string(e.what()), std::string(bad) + " 이미지를 읽는 데 실패했습니다.");
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
}

// --- Word to PDF -------------------------------------------------------------------------

bool HaveSoffice() { return RunChildProcess({"sh", "-c", "command -v soffice"}, 10000).ExitCode == 0; }

// A minimal WordprocessingML document written with Python's zipfile.
void MakeDocx(const std::string& AFile, const std::string& AText) {
  // Run with -c, the script finds the file in sys.argv[1] and the text in sys.argv[2]. The text
  // goes into the XML unescaped, so it must not contain characters such as & or <.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('[Content_Types].xml', '<?xml version=\"1.0\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>')\n"
      "z.writestr('_rels/.rels', '<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>')\n"
      "z.writestr('word/document.xml', '<?xml version=\"1.0\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>' + "
      "sys.argv[2] + '</w:t></w:r></w:p></w:body></w:document>')\n"
      "z.close()\n";
  const TChildProcessResult r = RunChildProcess({"/usr/bin/python3", "-c", script, AFile, AText}, 30000);
  // ASSERT returns from this helper only; the calling test carries on and then fails at the
  // conversion of the missing document.
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

TEST(WordToPdf, ConvertsADocxBesideIt) {
  if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  TTempDir dir;
  MakeDocx(dir.File("letter.docx"), "Converted by the office program");
  // Starts at a value that is not success, so the 0 checked below must have been set by the call.
  // The returned string is the PDF's path on success and the message on failure, which is why it
  // is printed with a wrong code.
  int code = 1;
  const std::string pdf = MSWordToPDF(dir.File("letter.docx"), code);
  ASSERT_EQ(code, 0) << pdf;
  EXPECT_EQ(pdf, dir.File("letter.pdf"));
  TPdfDocument doc;
  doc.LoadFromFile(pdf);
  ASSERT_GE(doc.PageCount(), 1);
  EXPECT_NE(PageText(doc, 0).find("Converted by the office program"), std::string::npos);

  // A file the office program cannot read: an error, no PDF.
  WriteText(dir.File("junk.docx"), "PK\x03\x04 not a zip");
  const std::string failed = MSWordToPDF(dir.File("junk.docx"), code);
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(fs::exists(dir.File("junk.pdf"))) << failed;
}

// The first two parts replace the office program through the options, so they need no LibreOffice.
// The last uses the default program and still expects the complaint about the unreadable input,
// whether or not the program is installed.
TEST(WordToPdf, MissingOrHangingOfficeProgram) {
  TTempDir dir;
  WriteText(dir.File("a.docx"), "x");
  int code = 0;
  TWordToPdfOptions missing;
  missing.Program = dir.File("no-such-office");
  EXPECT_EQ(MSWordToPDF(dir.File("a.docx"), code, "", missing), "MS Word 어플리케이션을 실행할 수 없습니다.");
  EXPECT_EQ(code, -1);

  // An office program that never finishes (and starts a child that holds its output) is
  // killed at the limit; nothing is left behind.
  WriteText(dir.File("hang.sh"), "#!/bin/sh\nsleep 30 &\nsleep 30\n");
  ::chmod(dir.File("hang.sh").c_str(), 0755);
  TWordToPdfOptions hanging;
  hanging.Program = dir.File("hang.sh");
  hanging.TimeLimitMs = 500;
  const std::string message = MSWordToPDF(dir.File("a.docx"), code, "", hanging);
  EXPECT_EQ(code, -1);
  // The limit of 500 ms is reported as 1 second: the message has whole seconds and must not say 0.
  EXPECT_NE(message.find("1초 안에 변환을 끝내지 못해 중단했습니다."), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir.File("a.pdf")));

  // An input that does not exist.
  EXPECT_NE(MSWordToPDF(dir.File("none.docx"), code).find("읽을 수 없습니다"), std::string::npos);
}

// --- Export ------------------------------------------------------------------------------

TEST(Export, TextLinesSkipPagesWithoutText) {
  TPdfSampleBuilder b = testing::TextDocument({"first line", "   ", "second line"});
  b.Pages.push_back(TPdfSamplePage{});  // a page without a text layer
  b.Pages.push_back(testing::TextDocument({"third page"}).Pages[0]);
  TTempDir dir;
  b.SaveToFile(dir.File("doc.pdf"));
  TPdfDocument doc;
  doc.LoadFromFile(dir.File("doc.pdf"));
  std::vector<int> seen;
  const std::vector<std::string> lines =
      ExtractDocumentText(doc, 1, 3, [&](int APage, int ACount) { seen.push_back(APage * 10 + ACount); });
  EXPECT_EQ(seen, (std::vector<int>{13, 33}));
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second line", "third page"}));
  // The character 0x02 before a line break stands for a hyphen at the end of a line. It comes back
  // as a visible one, and the two halves of the word stay separate lines.
  EXPECT_EQ(PageTextLines("trans\x02\r\nlation"), (std::vector<std::string>{"trans-", "lation"}));
  WriteTextLines(lines, dir.File("out.txt"));
  EXPECT_EQ(testing::ReadBytes(dir.File("out.txt")), testing::BytesOf("first line\nsecond line\nthird page\n"));
  EXPECT_EQ(PageImageFileName("/d", "a", 2), "/d/a_page2.jpg");
}

// --- Command line ------------------------------------------------------------------------

TChildProcessResult Cli(const std::vector<std::string>& AArgs) {
  // PDFT_CLI_PATH is a macro the build must define with the path of the program; the command and
  // its arguments follow it.
  std::vector<std::string> args{PDFT_CLI_PATH};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  return RunChildProcess(args, 60000);
}

TEST(ToolsCli, CommandsAndOneLineFailures) {
  TTempDir dir;
  const std::string a = NumberedPdf(dir, "a", 2, 612);
  const std::string b = NumberedPdf(dir, "b", 3, 612);
  EXPECT_EQ(Cli({"merge", dir.File("m.pdf"), a, b}).ExitCode, 0);
  TPdfDocument doc;
  doc.LoadFromFile(dir.File("m.pdf"));
  EXPECT_EQ(doc.PageCount(), 5);

  fs::create_directory(dir.File("img"));
  // Both ends of the range are included, and the files carry the page numbers of the document, so
  // the first one written is page2 and not page1.
  TChildProcessResult r = Cli({"page-images", dir.File("m.pdf"), "--pages", "2-3", "--dpi", "36", "--out-dir",
                               dir.File("img")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(fs::exists(dir.File("img/m_page2.jpg")));
  EXPECT_TRUE(fs::exists(dir.File("img/m_page3.jpg")));
  EXPECT_FALSE(fs::exists(dir.File("img/m_page1.jpg")));
  EXPECT_EQ(Cli({"images-to-pdf", dir.File("i.pdf"), dir.File("img/m_page2.jpg"), dir.File("img/m_page3.jpg")}).ExitCode,
            0);

  // A range without an end runs to the last page. Pages 3 to 5 of the merged file are the three
  // pages of b, which also shows that a came first.
  r = Cli({"extract-text", dir.File("m.pdf"), "--pages", "3-", "-o", dir.File("t.txt")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(testing::ReadBytes(dir.File("t.txt")), testing::BytesOf("b page 1\nb page 2\nb page 3\n"));

  WriteText(dir.File("notes.txt"), "hello\n");
  r = Cli({"text-to-pdf", dir.File("notes.txt"), "--config", dir.File("cfg"), "-o", dir.File("notes-out.pdf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(fs::exists(dir.File("notes-out.pdf")));

  // Failures: one line, status 1, no output file.
  WriteText(dir.File("empty.txt"), "");
  // The list covers unreadable inputs, a merge onto its own input, an empty text, a missing
  // document, a page beyond the two that exist, and ranges that are no numbers. The text-to-pdf
  // case names no output, so the file to look for afterwards is empty.pdf.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"merge", dir.File("x.pdf"), a, dir.File("empty.txt")},
           {"merge", a, a, b},
           {"images-to-pdf", dir.File("x.pdf"), dir.File("empty.txt")},
           {"text-to-pdf", dir.File("empty.txt"), "--config", dir.File("cfg")},
           {"extract-text", dir.File("missing.pdf")},
           {"page-images", a, "--pages", "9", "--dpi", "72", "--out-dir", dir.File("img")},
           {"page-images", a, "--pages", "x-2", "--dpi", "72", "--out-dir", dir.File("img")},
           {"extract-text", a, "--pages", "abc", "-o", dir.File("x.txt")}}) {
    r = Cli(args);
    EXPECT_EQ(r.ExitCode, 1) << args[0] << ": " << r.Output;
    // Exactly one line break: a silent failure and a message spread over several lines are both
    // wrong.
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
  }
  EXPECT_FALSE(fs::exists(dir.File("x.pdf")));
  EXPECT_FALSE(fs::exists(dir.File("empty.pdf")));
  EXPECT_FALSE(fs::exists(dir.File("x.txt")));

  // A result named as its own input is refused before anything is read or written (the
  // source used to be replaced by its text, its recognised copy or its PDF).
  const std::vector<uint8_t> source = testing::ReadBytes(a), notes = testing::ReadBytes(dir.File("notes.txt"));
  // The ocr case spells its output with an extra "." folder in the path, so comparing the two
  // paths as plain strings would miss that they are the same file. The word-to-pdf case expects
  // the refusal even where no office program is installed.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"extract-text", a, "-o", a},
           {"ocr", a, "--pages", "1", "-o", dir.File(".") + "/a.pdf"},
           {"text-to-pdf", dir.File("notes.txt"), "--config", dir.File("cfg"), "-o", dir.File("notes.txt")},
           {"word-to-pdf", dir.File("notes.txt"), "-o", dir.File("notes.txt")}}) {
    r = Cli(args);
    EXPECT_EQ(r.ExitCode, 1) << args[0] << ": " << r.Output;
    EXPECT_NE(r.Output.find("결과 파일이 입력 파일과 같습니다."), std::string::npos) << args[0] << ": " << r.Output;
  }
  // The message alone does not prove the sources survived, so their bytes are compared with those
  // read before the loop.
  EXPECT_EQ(testing::ReadBytes(a), source);
  EXPECT_EQ(testing::ReadBytes(dir.File("notes.txt")), notes);
}

}  // namespace
}  // namespace pdft
