#pragma once
// Bold and italic faces. A text of the source page set in a bold or italic font is written
// in the matching face of the page font's family: the face installed on the system
// (fontconfig) or lying beside the page font's file (the fonts folder) whose family is the
// page font's and whose weight and slant are the style's. A family without such a face
// writes the style in the nearest face it has (bold italic in bold, then italic), finally
// in the regular face itself: CJK families have no italics, and an upright face is better
// than a slanted Hangul.
//
// Any thread; nothing here throws (except std::bad_alloc).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/pdf/PdfPageObject.h"

namespace pdft {

enum class TFontStyle : uint8_t { fsRegular = 0, fsBold = 1, fsItalic = 2, fsBoldItalic = 3 };

inline constexpr TFontStyle MakeFontStyle(bool ABold, bool AItalic) {
  return static_cast<TFontStyle>((ABold ? 1 : 0) | (AItalic ? 2 : 0));
}
inline constexpr bool IsBoldStyle(TFontStyle AStyle) { return (static_cast<int>(AStyle) & 1) != 0; }
inline constexpr bool IsItalicStyle(TFontStyle AStyle) { return (static_cast<int>(AStyle) & 2) != 0; }

// The style a font's name announces, as PDF files name fonts: a subset prefix
// ("ABCDEF+") is ignored; "Bold", "Black", "Heavy", "Semibold", "Demi", "Medi" (URW's
// medium, their bold) and TeX's bold extended ("CMBX10", "CMSSBX10", "CMMIB10") are bold;
// "Italic", "Oblique", "Ital", "Slanted", a style part ending in "It" ("MinionPro-BoldIt")
// and TeX's italic and slanted faces ("CMTI10", "CMSL10", "CMMI10", "CMBXTI10") are italic.
TFontStyle FontStyleFromName(std::string_view AName);

// The style of a text object read from a page: bold when its font's weight says so
// (FontWeight 600 and above), italic when its font is; see TFontInfo.
inline TFontStyle FontStyleOf(const TFontInfo& AFont) { return MakeFontStyle(AFont.FontWeight >= 600, AFont.Italic); }

// A face of a font file: the file and the index of the face in a collection.
struct TFontFaceFile {
  std::string File;
  int Index = 0;
  bool Empty() const { return File.empty(); }
};

// The face of the family of AFontFile's face AIndex that has exactly AStyle's weight and
// slant (bold: the face nearest to bold weight above the regular one; italic: a slanted
// face), with the regular face's width; empty when none is installed or lies in the font
// file's folder, and for fsRegular. Looked up once per file, face and style.
TFontFaceFile FindStyledFace(const std::string& AFontFile, int AIndex, TFontStyle AStyle);

// The font that writes AStyle for the page font ARegular: the face FindStyledFace finds,
// else for bold italic the bold face, then the italic one; null when the family has none
// of them (the caller writes in ARegular). Each face is loaded once in the process.
TPdfFontHandle LoadStyledFace(const TPdfFont& ARegular, TFontStyle AStyle);

}  // namespace pdft
