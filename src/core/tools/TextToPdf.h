#pragma once
// Plain text files as PDF pages: fixed 650 x 800 pages, 44 lines of size 12 a page, 17
// units apart, lines of more than 70 characters cut into pieces; the proposed name beside
// the text file. Any thread (each call its own document).

#include <filesystem>
#include <string>
#include <vector>

namespace pdft {

class TIniFile;

inline constexpr int PAGE_WIDTH = 650;
inline constexpr int PAGE_HEIGHT = 800;
inline constexpr int FONT_SIZE = 12;
inline constexpr int LINE_PER_PAGE = 44;
inline constexpr int LINE_HEIGHT = 17;
inline constexpr int CHAR_PER_LINE = 70;
inline constexpr int TEXT_LEFT = 20;
inline constexpr int TEXT_FIRST_BASELINE = 765;

// One written piece: its 0-based page, its baseline and its text.
struct TTextPageLine {
  int Page = 0;
  double X = TEXT_LEFT;
  double Y = TEXT_FIRST_BASELINE;
  std::string Text;
};

// Where WriteText puts the lines: a blank line (after trimming) takes one line; any other
// is trimmed, cut into pieces of at most 70 characters, each piece trimmed on a line of
// its own; after the 44th line of a page the next page starts (also when nothing follows,
// so 44 lines give a second, empty page). APageCount receives the number of pages (0 for
// no lines).
std::vector<TTextPageLine> LayoutTextLines(const std::vector<std::string>& ALines, int& APageCount);

// The lines of a text file as a string list loads them (split at CR LF, CR or LF; a final
// line break starts no line; a UTF-8 byte-order mark dropped). Text that is not UTF-8 is
// read as UTF-16 when it starts with its byte-order mark, else as Latin-1. Tabs become
// four blanks. Throws ETool when the file cannot be read.
std::vector<std::string> ReadTextFileLines(const std::string& AFileName);

// The name TextToPDF writes: AFileName with the extension ".pdf"; when that file exists,
// "<name up to its last dot>_N.pdf" with the first N from 1 up whose file does not exist.
std::string TextPdfName(const std::string& AFileName);

// Writes the lines in the font file AFontFile (characters it lacks in installed faces
// that have them). Nothing is written for no lines or a missing font; false then, with
// AError set. A save failure leaves no file (AError says why).
bool WriteText(const std::vector<std::string>& ALines, const std::string& APdfFile, const std::string& AFontFile,
               std::string* AError = nullptr);

// Converts a text file into the PDF TextPdfName proposes (or AOutput when given) and
// returns that name, whether or not it could be written (the caller tests the file; AError
// says why not).
std::string TextToPDF(const std::string& AFileName, const std::string& AFontFile, std::string* AError = nullptr,
                      const std::string& AOutput = "");

// The font translated pages are written in: "General"/"PdfFont" in the fonts folder (.ttf,
// then .otf), else the installed face of that name, else an installed face that covers the
// target language. Empty when the system has no font at all.
std::string PageFontFile(const TIniFile& AConfig, const std::filesystem::path& AFontsDir);

}  // namespace pdft
