#pragma once
// Fonts for writing text into PDF pages, and the measurement that goes with them.
//
// Text written by this program is measured with the very font file it is written in (the
// advance widths of its glyphs), so a line that fits when measured fits on the page. The
// font is embedded as a Type0 font with Identity-H encoding and a ToUnicode map, and when
// the document is saved only the glyphs that pages use are kept (HarfBuzz subsetting with
// the original glyph ids, so the codes in the content streams stay valid). Characters a
// font has no glyph for are written and measured in a fallback face found on the system
// for each of them (FallbackFont).
//
// Thread rule: a TPdfFont may be measured from any thread; writing happens on the thread
// that owns the document.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/PdfPageObject.h"

struct fz_font;

namespace pdft {

class TPdfFont {
public:
  // Reads a TrueType or OpenType file (face AIndex of a collection). Throws EPdfException
  // when the file cannot be read ("Cannot open font file ...") or is not a font. While the
  // file is unchanged, loading the same face again gives the same font, kept for the
  // process, so a face is opened and measured once however many pages load it.
  static TPdfFontHandle LoadFromFile(const std::string& AFileName, int AIndex = 0);
  // The same from bytes in memory. Throws EPdfException when they are not a font.
  static TPdfFontHandle LoadFromBytes(std::vector<uint8_t> ABytes, const std::string& AName, int AIndex = 0);
  // Wraps a font that MuPDF loaded for a page (keeps its own reference). Null for null.
  static TPdfFontHandle FromMuFont(fz_font* AFont);

  ~TPdfFont();
  TPdfFont(const TPdfFont&) = delete;
  TPdfFont& operator=(const TPdfFont&) = delete;

  // The font's PostScript or family name; never empty.
  const std::string& Name() const;
  // The file the font was read from; empty for fonts from memory or from a page.
  const std::string& FileName() const;
  // True when the font's own bytes are available, so it can be embedded in a document.
  bool CanEmbed() const;

  // The glyph for a Unicode code point; 0 when the font has none. Does not throw.
  int GlyphIndex(char32_t ACodePoint) const;
  // Advance width of a code point's glyph at ASize points; ASize when the font has no
  // glyph for it. Does not throw.
  double GlyphWidth(char32_t ACodePoint, double ASize) const;
  // Width of a UTF-8 text at ASize points as the writer lays it out: characters this font
  // has a glyph for with its widths, the others with the widths of their fallback face
  // (FallbackFont), and ASize for a character no installed face has. Does not throw.
  double TextWidth(std::string_view AUtf8, double ASize) const;
  // The same over UTF-16 code units: a surrogate pair counts once, at its first unit.
  double TextWidth(std::u16string_view AText, double ASize) const;
  // The installed face that writes a character this font has no glyph for: found through
  // fontconfig (regular upright sans faces preferred), one lookup per code point and one
  // loaded font per face in the process while any font uses it. Null when this font has
  // the glyph, for control characters, and when no installed, embeddable face has one.
  // Does not throw.
  TPdfFontHandle FallbackFont(char32_t ACodePoint) const;
  // The width of one character as TextWidth counts it.
  double WrittenWidth(char32_t ACodePoint, double ASize) const;
  // Ascender and descender in units of the font size (descender is negative).
  double Ascender() const;
  double Descender() const;

  // Internal: the writer's side of the font (embedding, used glyphs, subsetting).
  struct TImpl;
  TImpl& Impl() const { return *FImpl; }

private:
  TPdfFont();
  friend struct TPdfFontMaker;
  std::unique_ptr<TImpl> FImpl;
};

// A font file installed on the system that covers ALangCode (an ISO 639-1 code such as
// "ko", "ja", "zh", "en"), found through fontconfig; TrueType outlines are preferred. When
// no installed face covers the language, the system's sans-serif face; empty only when
// fontconfig knows no font at all. Does not throw.
std::string FindFallbackFontFile(const std::string& ALangCode);

// The font for translated text: AFontsDir/ABaseName.ttf, then .otf; when neither exists,
// an installed face whose file is named ABaseName (InstalledFonts.h), else
// FindFallbackFontFile(ALangCode). ABaseName empty means "GoNotoCJKCore". Empty when no
// font can be found at all. Does not throw.
std::string ResolvePdfFontFile(const std::string& AFontsDir, const std::string& ABaseName,
                               const std::string& ALangCode);

// UTF-8 <-> UTF-16 helpers used by the text members (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);

}  // namespace pdft
