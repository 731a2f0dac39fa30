/*
 * Lays plain text out on fixed pages and writes it as a PDF. TextToPDF chooses the output name,
 * makes sure that it is not the input, reads and decodes the lines and hands them to WriteText.
 * WriteText has LayoutTextLines place every piece first, then creates the pages in order and draws
 * the pieces of each. Failures of reading or writing are turned into a text in AError instead of
 * leaving as ETool or EPdfException. PageFontFile stands apart and picks a font file from the
 * configuration.
 */
#include "core/tools/TextToPdf.h"

#include <filesystem>

#include "core/common/Utf8.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/pipeline/TextUtils.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/Utf8Text.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

namespace fs = std::filesystem;

// Y falls from 765 by 17 a line, so the 44th line of a page stands at 765 - 43 * 17 = 34. The
// pieces come out with page numbers that never decrease, which WriteText relies on.
std::vector<TTextPageLine> LayoutTextLines(const std::vector<std::string>& ALines, int& APageCount) {
  std::vector<TTextPageLine> out;
  APageCount = 0;
  if (ALines.empty()) return out;
  int page = 0;
  int counter = 0;
  double y = TEXT_FIRST_BASELINE;
  APageCount = 1;
  // Runs after a line is used, so the page turns as soon as the 44th is taken and the page count
  // already includes the new page.
  auto nextLine = [&] {
    y -= LINE_HEIGHT;
    if (++counter >= LINE_PER_PAGE) {
      counter = 0;
      y = TEXT_FIRST_BASELINE;
      ++page;
      ++APageCount;
    }
  };
  for (const std::string& line : ALines) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty()) {
      nextLine();
      continue;
    }
    TStringArray pieces;
    SplitText(trimmed, CHAR_PER_LINE, pieces);
    for (const std::string& piece : pieces) {
      out.push_back({page, TEXT_LEFT, y, TrimBlanks(piece)});
      nextLine();
    }
  }
  return out;
}

namespace {

std::string Latin1ToUtf8(const std::string& AText) {
  std::string out;
  out.reserve(AText.size() * 2);
  for (unsigned char c : AText) AppendUtf8(out, c);
  return out;
}

// Starts at index 2 to skip the byte-order mark, which the caller has already recognised; a single
// byte left over at the end is dropped.
std::string Utf16ToUtf8Text(const std::string& AText, bool ABigEndian) {
  std::string out;
  for (size_t i = 2; i + 1 < AText.size(); i += 2) {
    auto unit = [&](size_t k) {
      const auto a = static_cast<unsigned char>(AText[k]), b = static_cast<unsigned char>(AText[k + 1]);
      return static_cast<char32_t>(ABigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    char32_t c = unit(i);
    // A high surrogate joins the low one after it, if four bytes are left: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes over the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < AText.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::vector<std::string> ReadTextFileLines(const std::string& AFileName) {
  const std::vector<uint8_t> bytes = ReadFileBytes(AFileName);
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // MakeValidUtf8 returns valid text unchanged, so a difference means that the text is not UTF-8.
  // The bytes FF and FE never occur in UTF-8, so a text with a UTF-16 mark always gets into this
  // branch.
  if (MakeValidUtf8(text) != text) {
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE)
      text = Utf16ToUtf8Text(text, false);
    else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE &&
             static_cast<unsigned char>(text[1]) == 0xFF)
      text = Utf16ToUtf8Text(text, true);
    else
      text = Latin1ToUtf8(text);
  }
  TStringArray lines = TextToLines(ReplaceAllText(text, "\t", "    "));
  return lines;
}

std::string TextPdfName(const std::string& AFileName) {
  std::string name = ReplaceExtension(AFileName, ".pdf");
  std::error_code ec;
  if (!fs::exists(name, ec)) return name;
  const size_t slash = AFileName.rfind('/');
  const size_t dot = AFileName.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/notes" is kept whole, while
  // "/a.b/notes.txt" becomes "/a.b/notes".
  const std::string base =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? AFileName : AFileName.substr(0, dot);
  for (int idx = 1;; ++idx) {
    name = base + "_" + std::to_string(idx) + ".pdf";
    // The number goes up until a name is free: with notes.pdf and notes_1.pdf present, notes.txt
    // gives notes_2.pdf. A failed test counts as not existing, so it ends the search as well.
    if (!fs::exists(name, ec)) return name;
  }
}

bool WriteText(const std::vector<std::string>& ALines, const std::string& APdfFile, const std::string& AFontFile,
               std::string* AError) {
  auto fail = [&](const std::string& AMessage) {
    if (AError) *AError = AMessage;
    return false;
  };
  if (ALines.empty()) return fail("텍스트 파일에 내용이 없습니다.");
  std::error_code ec;
  if (AFontFile.empty() || !fs::is_regular_file(AFontFile, ec)) return fail("글꼴 파일을 찾을 수 없습니다.");
  int pageCount = 0;
  const std::vector<TTextPageLine> placed = LayoutTextLines(ALines, pageCount);
  try {
    // Tests the target before the font is loaded and the pages are built; the ETool it throws
    // becomes AError below.
    CheckOutputFile(APdfFile);
    TPdfPageFrame frame;
    if (!frame.Document().NewDocument()) return fail("새 PDF 문서를 만들 수 없습니다.");
    frame.DocumentChanged();
    frame.LoadFont(AFontFile);
    if (!frame.Font()) return fail("글꼴 파일을 읽을 수 없습니다: " + AFontFile);
    size_t next = 0;
    for (int page = 0; page < pageCount; ++page) {
      frame.Document().NewPage(PAGE_WIDTH, PAGE_HEIGHT, -1);
      // The frame is told after each change to the document, first for the new document and here
      // for the new page, before that page is selected.
      frame.DocumentChanged();
      frame.SetPageNumber(page + 1);
      // One cursor runs through all pieces across the pages. A page without pieces, such as one
      // made of blank lines, is still created but gets no text.
      for (; next < placed.size() && placed[next].Page == page; ++next)
        if (!placed[next].Text.empty())
          frame.AddText(placed[next].Text, FONT_SIZE, placed[next].X, placed[next].Y, 0x000000, 255);
    }
    WriteFileAtomically(APdfFile, frame.Document().SaveToBytes(TPdfDocumentSaveOption::dsoRemoveSecurity, -1));
  } catch (const ETool& e) {
    return fail(e.what());
  } catch (const EPdfException& e) {
    return fail(std::string("PDF 문서를 만들 수 없습니다: ") + e.what());
  }
  return true;
}

std::string TextToPDF(const std::string& AFileName, const std::string& AFontFile, std::string* AError,
                      const std::string& AOutput) {
  const std::string name = AOutput.empty() ? TextPdfName(AFileName) : AOutput;
  std::vector<std::string> lines;
  try {
    // Matters when the caller gives AOutput: a proposed name did not exist when it was chosen, but
    // a given one may be the text file itself.
    CheckNotTheInput(AFileName, name);
    lines = ReadTextFileLines(AFileName);
  } catch (const ETool& e) {
    if (AError) *AError = e.what();
    return name;
  }
  // The result is not looked at, since the name is returned either way; the reason for a failure
  // reaches the caller through AError.
  WriteText(lines, name, AFontFile, AError);
  return name;
}

std::string PageFontFile(const TIniFile& AConfig, const std::filesystem::path& AFontsDir) {
  const fs::path configured = GetFontName(AConfig, AFontsDir);
  std::error_code ec;
  // The configured path wins only if it is a regular file; otherwise the font name and the target
  // language code go to ResolvePdfFontFile.
  if (fs::is_regular_file(configured, ec)) return configured.string();
  return ResolvePdfFontFile(AFontsDir.string(), AConfig.Read(cfg::PdfFont),
                            TargetLangCode(ReadTargetLanguageRow(AConfig)));
}

}  // namespace pdft
