// The command-line tool's PDF commands, run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "pdf/AuthoringFixtures.h"
#include "pdf/FormFixtures.h"
#include "pdf/PdfFixtures.h"

using namespace pdft;
using namespace pdft::testing;
using nlohmann::json;

namespace {

// Code keeps its -1 when the process could not be started or did not end normally, so it can't be
// mistaken for one of the exit codes 0, 1 and 2 that the tests look for.
struct TRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// Inside single quotes the shell takes each character as it stands, except the single quote
// itself. That one is written by closing the quotes, adding an escaped quote and opening them
// again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& AArg) {
  std::string q = "'";
  for (char c : AArg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// popen hands back standard output only, so standard error is sent to stderr.txt in ADir and read
// from there afterwards. Each run replaces that file, which is why Err holds the messages of one
// run.
TRun Cli(const std::vector<std::string>& AArgs, const TTempDir& ADir) {
  std::string cmd = Quote(PDFT_CLI_PATH);
  for (const auto& a : AArgs) cmd += " " + Quote(a);
  std::string errFile = ADir.File("stderr.txt");
  cmd += " 2>" + Quote(errFile);
  TRun r;
  FILE* p = popen(cmd.c_str(), "r");
  // Code is still -1 here, so the caller's check of the exit code fails.
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  // pclose waits for the process to end. The error file must be read after it, or its last lines
  // might not be there yet.
  int status = pclose(p);
  // WEXITSTATUS has a meaning only when WIFEXITED holds.
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto err = ReadBytes(errFile);
  r.Err.assign(err.begin(), err.end());
  return r;
}

class PdfCli : public ::testing::Test {
protected:
  // One builder writes both files. The password is set after the first save, so doc.pdf opens
  // freely and locked.pdf has the same content behind "pw".
  void SetUp() override {
    TPdfSampleBuilder b = TPdfSampleBuilder::Demo();
    // The values are left, top, right and bottom, so the visible page is 510 - 10 = 500 wide and
    // 700 - 20 = 680 high, the sizes the Info test expects.
    b.Pages[1].CropBox = TPdfRect::New(10, 700, 510, 20);
    b.Pages[2].Rotate = 90;
    // The second name climbs out of its folder. RenderAndAttachment uses it to check that the
    // content goes to the path given with -o and not to the stored name.
    b.Attachments = {{"notes.txt", BytesOf("note bytes")}, {"../../escape.txt", BytesOf("inside")}};
    FFile = FDir.File("doc.pdf");
    b.SaveToFile(FFile);
    b.UserPassword = "pw";
    FLocked = FDir.File("locked.pdf");
    b.SaveToFile(FLocked);
  }
  TTempDir FDir;
  std::string FFile, FLocked;
};

}  // namespace

TEST_F(PdfCli, Info) {
  TRun r = Cli({"info", FFile}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  json j = json::parse(r.Out);
  EXPECT_EQ(j["pages"], 3);
  EXPECT_EQ(j["version"], 17);
  EXPECT_EQ(j["encrypted"], false);
  EXPECT_EQ(j["metadata"]["Title"], "Sample document");
  EXPECT_EQ(j["metadata"]["CreationDate"], "D:20240101120000Z");
  EXPECT_EQ(j["metadata"]["Keywords"], "");
  ASSERT_EQ(j["pageSizes"].size(), 3u);
  EXPECT_EQ(j["pageSizes"][0]["width"], 612.0);
  EXPECT_EQ(j["pageSizes"][1]["width"], 500.0);
  EXPECT_EQ(j["pageSizes"][1]["height"], 680.0);
  EXPECT_EQ(j["pageSizes"][2]["rotation"], 90);
  ASSERT_EQ(j["attachments"].size(), 2u);
  // Attachments are listed by name and not in the order they were added: "../../escape.txt" sorts
  // before "notes.txt".
  EXPECT_EQ(j["attachments"][1]["name"], "notes.txt");
  EXPECT_EQ(j["attachments"][1]["size"], 10);
  ASSERT_EQ(j["outline"].size(), 3u);
  EXPECT_EQ(j["outline"][1]["title"], "Methods");
  // Pages in the outline count from 1, as --page does.
  EXPECT_EQ(j["outline"][1]["page"], 2);
  EXPECT_EQ(j["outline"][1]["children"][0]["page"], 2);

  r = Cli({"info", FLocked, "--password", "pw"}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(json::parse(r.Out)["encrypted"], true);
}

TEST_F(PdfCli, TextAndSearch) {
  TRun r = Cli({"text", FFile, "--page", "1"}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  // rfind with position 0 tries the start of the text only, so a result of 0 means that the output
  // begins with these words.
  EXPECT_EQ(r.Out.rfind("Introduction\r\nThis document", 0), 0u) << r.Out;
  // A word broken at the end of a line is not joined again: the character with code 2 stands at
  // the break, followed by the line end and the rest of the word.
  EXPECT_NE(r.Out.find(std::string("trans") + '\x02' + "\r\nlation"), std::string::npos);

  // Without flags the case is ignored, so "the" finds the one "The" on the page. With --match-case
  // the same word finds nothing.
  r = Cli({"search", FFile, "--page", "2", "the"}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  json all = json::parse(r.Out);
  r = Cli({"search", FFile, "--page", "2", "--match-case", "--whole-word", "the"}, FDir);
  json exact = json::parse(r.Out);
  r = Cli({"search", FFile, "--page", "2", "--match-case", "The"}, FDir);
  json upper = json::parse(r.Out);
  // Page 2: "The page is rendered, its layout ... each block is / translated as one
  // paragraph ... / Tables and figures ..." (no other "the").
  EXPECT_EQ(upper.size(), 1u);
  EXPECT_EQ(exact.size(), 0u);
  EXPECT_EQ(all.size(), 1u);
  // A hit is four numbers. The y axis points up in PDF space, so the top at index 1 is the larger
  // value.
  ASSERT_EQ(upper[0].size(), 4u);
  EXPECT_GT(upper[0][1].get<double>(), upper[0][3].get<double>());  // top above bottom
}

TEST_F(PdfCli, RenderAndAttachment) {
  std::string png = FDir.File("p.png");
  // 36 dpi is half of the 72 points in an inch, so the 792 x 612 points give 396 x 306 pixels.
  TRun r = Cli({"render", FFile, "--page", "3", "--dpi", "36", "-o", png}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto bytes = ReadBytes(png);
  // The PNG header has 8 signature bytes, then a 4-byte length and a 4-byte chunk type, so the
  // width is at 16 and the height at 20. Reading both needs 24 bytes.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  // Width and height from the header: the rotated page is 792 x 612 points.
  auto be32 = [&](size_t o) { return (bytes[o] << 24) | (bytes[o + 1] << 16) | (bytes[o + 2] << 8) | bytes[o + 3]; };
  EXPECT_EQ(be32(16), 396);
  EXPECT_EQ(be32(20), 306);

  std::string out = FDir.File("sub/out.bin");
  std::filesystem::create_directories(FDir.File("sub"));
  r = Cli({"attachment", FFile, "../../escape.txt", "-o", out}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(ReadBytes(out), BytesOf("inside"));
  // This is where the stored name would lead from the temporary folder. The next check covers the
  // bare file name placed in that folder.
  EXPECT_FALSE(std::filesystem::exists(FDir.Path().parent_path().parent_path() / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("escape.txt")));
  r = Cli({"attachment", FFile, "notes.txt", "-o", out}, FDir);
  EXPECT_EQ(ReadBytes(out), BytesOf("note bytes"));
}

TEST_F(PdfCli, SampleIsAThreePageDocumentWithAnOutline) {
  std::string file = FDir.File("sample.pdf");
  TRun r = Cli({"sample", "-o", file}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The sample is read back by further runs of the tool, so what is checked is the file on disk.
  r = Cli({"info", file}, FDir);
  json j = json::parse(r.Out);
  EXPECT_EQ(j["pages"], 3);
  EXPECT_EQ(j["outline"].size(), 3u);
  r = Cli({"text", file, "--page", "3"}, FDir);
  EXPECT_EQ(r.Out.rfind("Results\r\n", 0), 0u);
}

TEST_F(PdfCli, FailuresPrintOneLineAndExitWithOne) {
  WriteBytes(FDir.File("empty.pdf"), {});
  WriteBytes(FDir.File("text.pdf"), BytesOf("hello, not a pdf"));
  auto bytes = ReadBytes(FFile);
  // Every byte is overwritten, the header included. The fixed seed 5 gives the same damage on each
  // run.
  WriteBytes(FDir.File("damaged.pdf"), Scrambled(bytes, 0, bytes.size(), 5));
  // Message must appear on standard error. Rows that give no Korean text leave that member empty,
  // and the check of the order is skipped for them.
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
    std::string Korean;  // said first, where the document layer failed
  } cases[] = {
      {{"info", FDir.File("missing.pdf")}, "File not found or can't be opened", "파일이 없거나 열 수 없습니다"},
      {{"info", FDir.File("empty.pdf")}, "File is not a PDF document or is corrupted", "PDF 문서가 아니거나 손상된"},
      {{"text", FDir.File("text.pdf"), "--page", "1"}, "File is not a PDF document or is corrupted", "손상된 파일"},
      {{"info", FDir.File("damaged.pdf")}, "File is not a PDF document or is corrupted", "손상된 파일"},
      {{"info", FLocked}, "Password required oder invalid password", "암호가 걸린 문서입니다"},
      {{"text", FLocked, "--page", "1", "--password", "nope"}, "Password required oder invalid password", "암호가"},
      {{"render", FFile, "--page", "1", "--dpi", "72", "-o", FDir.File("no-such-folder/x.png")},
       "Cannot write the file", "파일을 쓸 수 없습니다"},
      {{"text", FFile, "--page", "4"}, "요청한 페이지(4)가 문서에 없습니다. 문서는 3쪽입니다."},
      {{"search", FFile, "--page", "0", "x"}, "요청한 페이지(0)가 문서에 없습니다. 문서는 3쪽입니다."},
      {{"render", FFile, "--page", "9", "--dpi", "72", "-o", FDir.File("x.png")}, "요청한 페이지(9)가 문서에 없습니다."},
      {{"attachment", FFile, "nothing.txt", "-o", FDir.File("x.bin")}, "첨부 파일이 없습니다: nothing.txt"},
      // A result named as the document it comes from is refused, the document untouched.
      {{"render", FFile, "--page", "1", "--dpi", "72", "-o", FFile}, "결과 파일이 입력 파일과 같습니다."},
      {{"attachment", FFile, "nothing.txt", "-o", FFile}, "결과 파일이 입력 파일과 같습니다."},
  };
  for (const auto& c : cases) {
    // All rows share the assertions below, so the trace tells which command and file failed.
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    TRun r = Cli(c.Args, FDir);
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    // find returns npos, the largest value, for text that is absent. A missing Korean part
    // therefore fails this comparison, while a missing Message is caught by the check before it.
    if (!c.Korean.empty()) EXPECT_LT(r.Err.find(c.Korean), r.Err.find(c.Message)) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(FDir.File("x.png")));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("x.bin")));
  // Two rows name the input as their own output, so its bytes are compared with those read before
  // the loop.
  EXPECT_EQ(ReadBytes(FFile), bytes);
  // Usage errors exit with 2.
  EXPECT_EQ(Cli({"text", FFile}, FDir).Code, 2);
  // A resolution of 0 is wrong for any document and counts as a usage error. A page that is out of
  // range shows only once the document is open, so the rows above expect 1 for it.
  EXPECT_EQ(Cli({"render", FFile, "--page", "1", "--dpi", "0", "-o", FDir.File("y.png")}, FDir).Code, 2);
}

// Entries whose /First leads back to themselves (each of A and B lists A and B as its
// children): the outline is written with every entry's children listed once, not walked
// without end. B's destination names a page the document does not have: page 0.
TEST_F(PdfCli, InfoOfACircularOutlineEnds) {
  // The strings become objects 1 to 7 in the order listed, so 6 0 R is A and 7 0 R is B.
  std::string file = FDir.File("circle.pdf");
  WriteBytes(file, test::BuildPdf({
                       "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
                       test::Stream("", ""),
                       "<< /Type /Outlines /First 6 0 R /Count 2 >>",
                       "<< /Title (A) /Parent 5 0 R /Next 7 0 R /First 6 0 R /Dest [3 0 R /Fit] >>",
                       "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /First 6 0 R /Dest [999 /Fit] >>",
                   }));
  TRun r = Cli({"info", file}, FDir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  json outline = json::parse(r.Out)["outline"];
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_EQ(outline[0]["title"], "A");
  EXPECT_EQ(outline[0]["page"], 1);
  EXPECT_EQ(outline[1]["title"], "B");
  EXPECT_EQ(outline[1]["page"], 0);
  // A's children are A and B; below them, A (already listed) shows none and B lists its
  // children once; the second B at the top shows none.
  ASSERT_EQ(outline[0]["children"].size(), 2u);
  EXPECT_TRUE(outline[0]["children"][0]["children"].empty());
  EXPECT_EQ(outline[0]["children"][1]["children"].size(), 2u);
  EXPECT_TRUE(outline[1]["children"].empty());
  // Besides ending at all, the listing has to stay small: a few entries can't fill 10000 bytes
  // unless they are repeated many times.
  EXPECT_LT(r.Out.size(), 10000u);
}

// Output that cannot be written (a full disk) is a failure, not a success with nothing shown.
TEST_F(PdfCli, UnwritableOutputIsAFailure) {
  // On Linux this device can be opened, but every write to it fails as if the disk were full.
  // Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (std::vector<std::string> args : {std::vector<std::string>{"info", FFile},
                                        {"text", FFile, "--page", "1"},
                                        {"search", FFile, "--page", "1", "page"}}) {
    SCOPED_TRACE(args[0]);
    // Cli can't be used here because it takes standard output through a pipe, and the output has
    // to go to the device.
    std::string cmd = Quote(PDFT_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >/dev/full 2>" + Quote(FDir.File("err.txt"));
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto err = ReadBytes(FDir.File("err.txt"));
    // The whole text is compared, so one line naming the command must be all that is printed.
    EXPECT_EQ(std::string(err.begin(), err.end()), "pdf-translator-cli " + args[0] + ": cannot write the output\n");
  }
}

TEST(PdfCliForm, FieldsAndFillWorkOverTheForm) {
  TTempDir dir;
  std::string in = dir.File("form.pdf"), out = dir.File("filled.pdf");
  WriteBytes(in, FormDocument());
  TRun r = Cli({"fields", in}, dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  json fields = json::parse(r.Out);
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[0]["name"], "name");
  EXPECT_EQ(fields[0]["type"], "text");
  EXPECT_EQ(fields[0]["page"], 1);
  // The lower edge, 700, comes before the upper one, 720, unlike in a search hit, where the top is
  // the second number.
  EXPECT_EQ(fields[0]["rect"], json::parse("[72.0, 700.0, 300.0, 720.0]"));

  r = Cli({"fill", in, "--set", "name=Kim Minsu", "--set", "agree=on", "--set", "city=Seoul", "-o", out}, dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  r = Cli({"fields", out}, dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  std::map<std::string, std::string> values;
  // A field that is missing from the output reads as an empty string from the map below, so its
  // comparison fails.
  for (const auto& f : json::parse(r.Out)) values[f["name"]] = f["value"];
  EXPECT_EQ(values["name"], "Kim Minsu");
  // The box was set with "on" but reads back as "Yes", so the value reported is not the word that
  // was typed.
  EXPECT_EQ(values["agree"], "Yes");
  EXPECT_EQ(values["city"], "Seoul");

  // A refused value is reported and nothing is written.
  std::string refused = dir.File("refused.pdf");
  // The field "name" accepts a value in the fill above. Here the refusal of "locked" drops the
  // whole fill, so no partly filled file appears.
  r = Cli({"fill", in, "--set", "locked=new", "--set", "name=x", "-o", refused}, dir);
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Err.find("locked"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(refused));
  // With no --set there is nothing to fill in, which is a usage error and not a failure of the
  // document.
  EXPECT_EQ(Cli({"fill", in, "-o", refused}, dir).Code, 2);
}
