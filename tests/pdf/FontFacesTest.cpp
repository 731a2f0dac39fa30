// Bold and italic faces: the style a source font's name announces, the face of the page
// font's family that writes a style, and the frame writing and measuring with that face.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/pdf/FontFaces.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"

namespace pdft {
namespace {

namespace fs = std::filesystem;

// Tests the choice of a bold or italic face in three stages: reading a style from a font name,
// finding the file of the same family that has this style, and letting a page frame write and
// measure with it. The first stage works on names alone, while the others need real fonts, so
// those tests look for installed files and skip what is absent. The frame keeps the selected face
// as state: selecting a style changes what Font() and MeasureText() answer until another style is
// selected or a font is loaded.
constexpr TFontStyle R = TFontStyle::fsRegular, B = TFontStyle::fsBold, I = TFontStyle::fsItalic,
                     BI = TFontStyle::fsBoldItalic;

TEST(FontFaces, StyleFromTheFontsName) {
  struct TCase {
    const char* Name;
    TFontStyle Style;
  };
  // Only the first entry names TCase; the type of the list is deduced from it, so it has to stay
  // explicit. Several entries are near misses that guard against loose matching: "Medi" is bold
  // but "Medium" is regular, and CMSL10 is italic but CMSY10 is not. A subset prefix such as
  // "ABCDEF+" has no effect, and an empty name counts as regular.
  for (const TCase& c : {TCase{"ABCDEF+Times-BoldItalic", BI}, {"Times-Roman", R}, {"Helvetica-Oblique", I},
                         {"Arial,Bold", B}, {"ArialMT", R}, {"Arial-BoldMT", B}, {"Arial-ItalicMT", I},
                         {"MinionPro-It", I}, {"MinionPro-BoldIt", BI}, {"MinionPro-SemiboldIt", BI},
                         {"NimbusRomNo9L-Medi", B}, {"NimbusRomNo9L-ReguItal", I}, {"NimbusRomNo9L-MediItal", BI},
                         {"Roboto-Medium", R}, {"Helvetica-Light", R}, {"Lato-Black", B},
                         {"CMR10", R}, {"CMBX12", B}, {"CMTI10", I}, {"CMSL10", I}, {"CMBXTI10", BI},
                         {"CMSY10", R}, {"CMMI10", I}, {"QXZJRL+CMSSBX10", B}, {"LMRoman10-Bold", B},
                         {"LMRoman10-Italic", I}, {"NotoSansCJKkr-Bold", B}, {"NanumGothic", R}, {"", R}})
    EXPECT_EQ(FontStyleFromName(c.Name), c.Style) << c.Name;
}

TEST(FontFaces, TheFamilysFaceOfEachStyle) {
  struct TCase {
    const char* Regular;
    TFontStyle Style;
    const char* Face;  // file name; empty: the family has none
  };
  const std::string nanum = "/usr/share/fonts/truetype/nanum/";
  const std::string libertine = "/usr/share/fonts/opentype/linux-libertine/";
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  // An empty Face also stands for a request for the regular style: the search then returns no
  // file, even though the regular font itself exists.
  const struct {
    std::string Dir;
    TCase Case;
  } cases[] = {
      {nanum, {"NanumGothic.ttf", B, "NanumGothicBold.ttf"}},
      {nanum, {"NanumGothic.ttf", I, ""}},  // Hangul families have no italics
      {nanum, {"NanumGothic.ttf", R, ""}},
      {nanum, {"NanumBarunGothic.ttf", B, "NanumBarunGothicBold.ttf"}},
      {nanum, {"NanumMyeongjo.ttf", B, "NanumMyeongjoBold.ttf"}},
      // Bold proper, not the semibold beside it.
      {libertine, {"LinLibertine_R.otf", B, "LinLibertine_RB.otf"}},
      {libertine, {"LinLibertine_R.otf", I, "LinLibertine_RI.otf"}},
      {libertine, {"LinLibertine_R.otf", BI, "LinLibertine_RBI.otf"}},
      // The regular width, not the condensed faces of the family.
      {dejavu, {"DejaVuSans.ttf", B, "DejaVuSans-Bold.ttf"}},
      {dejavu, {"DejaVuSans.ttf", I, "DejaVuSans-Oblique.ttf"}},
  };
  int checked = 0;
  for (const auto& [dir, c] : cases) {
    const std::string regular = dir + c.Regular;
    // A family that is not installed is passed over without failing. The counter tells whether
    // anything was tested, so the test reports itself as skipped only if all the families are
    // absent.
    if (!fs::exists(regular)) continue;
    ++checked;
    const TFontFaceFile face = FindStyledFace(regular, 0, c.Style);
    if (*c.Face == '\0')
      EXPECT_TRUE(face.Empty()) << c.Regular << " " << int(c.Style) << ": " << face.File;
    else
      EXPECT_EQ(face.File, dir + c.Face) << c.Regular << " " << int(c.Style);
  }
  if (checked == 0) GTEST_SKIP() << "none of the families is installed";
}

TEST(FontFaces, ACollectionsFaceStaysInItsLanguage) {
  const std::string regular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!fs::exists(regular)) GTEST_SKIP() << "no Noto Sans CJK";
  // One collection file holds several fonts, told apart by index. The bold face has to be looked
  // up for each index, as a match on the file alone could return the bold of another language.
  for (int index = 0; index < 4; ++index) {
    auto font = TPdfFont::LoadFromFile(regular, index);
    const TFontFaceFile face = FindStyledFace(regular, index, B);
    ASSERT_FALSE(face.Empty()) << index;
    auto bold = TPdfFont::LoadFromFile(face.File, face.Index);
    // "NotoSansCJKkr-Regular" -> "NotoSansCJKkr-Bold"
    std::string expected = font->Name();
    // 7 is the length of "Regular". The name has to contain that word, since replace throws when
    // find returns no position.
    expected.replace(expected.find("Regular"), 7, "Bold");
    EXPECT_EQ(bold->Name(), expected) << index;
  }
}

TEST(FontFaces, TheFontsFolderHoldsAFamilyOfItsOwn) {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/";
  if (!fs::exists(nanum + "NanumGothicBold.ttf")) GTEST_SKIP() << "no NanumGothic";
  const fs::path dir = fs::temp_directory_path() / ("pdft_faces_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left behind, because copy_file fails
  // if its target already exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(nanum + "NanumGothic.ttf", dir / "Page.ttf");
  // Neither new file name mentions a style or the family, so the bold face can be found only
  // through what the font files themselves say.
  fs::copy_file(nanum + "NanumGothicBold.ttf", dir / "PageHeavy.ttf");
  EXPECT_EQ(FindStyledFace((dir / "Page.ttf").string(), 0, B).File, (dir / "PageHeavy.ttf").string());
  fs::remove_all(dir);
}

TEST(FontFaces, TheFrameWritesAndMeasuresWithTheChosenFace) {
  const std::string regular = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  if (!fs::exists(regular)) GTEST_SKIP() << "no NanumGothic";
  TPdfPageFrame frame;
  // Without a loaded font there is no family to search, and the answer is a null handle instead of
  // an error.
  EXPECT_EQ(frame.SelectFontStyle(B), nullptr) << "no font loaded";
  frame.LoadFont(regular);
  // Keeps the regular font for comparison, because Font() returns the selected face from the next
  // selection on.
  const TPdfFontHandle loaded = frame.Font();
  const std::string text = "Bold 굵은 글씨";
  const double regularWidth = frame.MeasureText(text, 12);
  EXPECT_DOUBLE_EQ(regularWidth, loaded->TextWidth(text, 12));

  const TPdfFontHandle bold = frame.SelectFontStyle(B);
  ASSERT_NE(bold, loaded);
  EXPECT_EQ(frame.Font(), bold);
  EXPECT_EQ(bold->Name(), "NanumGothicBold");
  EXPECT_DOUBLE_EQ(frame.MeasureText(text, 12), bold->TextWidth(text, 12));
  // Bold italic: the bold face; italic: the regular face (the family has no italics).
  EXPECT_EQ(frame.SelectFontStyle(BI), bold);
  EXPECT_EQ(frame.SelectFontStyle(I), loaded);
  EXPECT_EQ(frame.SelectFontStyle(R), loaded);
  EXPECT_DOUBLE_EQ(frame.MeasureText(text, 12), regularWidth);
  // Another frame shares the loaded face.
  TPdfPageFrame other;
  other.LoadFont(regular);
  // Comparing the handles shows that both frames hold the same font object, not two copies loaded
  // from one file.
  EXPECT_EQ(other.SelectFontStyle(B), bold);
  // Loading a font forgets the faces of the one before.
  frame.SelectFontStyle(B);
  // Bold is selected just before, so getting the regular name back shows that loading also resets
  // the selected style.
  frame.LoadFont(regular);
  EXPECT_EQ(frame.Font()->Name(), "NanumGothic");

  // A family whose bold is wider: the measure follows the face.
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu)) return;
  frame.LoadFont(dejavu);
  const double upright = frame.MeasureText("Wider in bold", 10);
  // This call also switches the frame to bold, which the next line depends on: MeasureText has to
  // give the wider result without a further selection. The factor asks for at least 5 percent more
  // width, so a rounding difference cannot pass for a change of face.
  EXPECT_GT(frame.SelectFontStyle(B)->TextWidth("Wider in bold", 10), upright * 1.05);
  EXPECT_GT(frame.MeasureText("Wider in bold", 10), upright * 1.05);
}

}  // namespace
}  // namespace pdft
