/*
 * Builds the whole paper as one XML string, appended strictly from top to bottom. MakePaperFodt
 * writes the styles, then the body, drawing its wording from a single TPaperText whose state moves
 * on with each draw, so the order of the generator's calls is part of the output. Generated text
 * passes through XmlEscape before it joins the markup. The chart takes a separate path:
 * MakeChartPng paints pixels, EncodePng wraps them with PngChunk and Crc32, and Base64 turns the
 * bytes into text that sits inside the XML.
 */
#pragma once
// A research-paper-like word-processor document, written as flat ODF text (.fodt) for
// LibreOffice to turn into a PDF: title, authors, abstract, then two-column sections with
// headings and justified paragraphs, a numbered list, a table with its caption, an embedded
// raster figure (a PNG made here), a vector drawing (rectangles and lines), a formula line,
// footnotes, references and page numbers in the footer. The body text is pseudo-English from
// a fixed word list and a fixed seed, so every run yields the same document. Nothing here
// throws except std::bad_alloc.

#include <cstdint>
#include <string>
#include <vector>

namespace pdft::quality {

// --- a tiny PNG encoder (stored deflate blocks: no compression library needed) --------

inline uint32_t Crc32(const uint8_t* AData, size_t ASize, uint32_t ACrc = 0) {
  // The CRC-32 that PNG uses, worked bit by bit in reflected form. The complement on entry and
  // exit lets a caller chain pieces: passing the CRC of the first part as ACrc gives the CRC of
  // both parts joined.
  uint32_t c = ~ACrc;
  for (size_t i = 0; i < ASize; ++i) {
    c ^= AData[i];
    // The subtraction turns the low bit into a mask without a branch: a set bit gives 0 - 1 =
    // 0xFFFFFFFF and applies the polynomial, a clear bit gives 0 and leaves the plain shift.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Most significant byte first, as PNG lengths, CRCs and sizes and the zlib checksum require:
// 0x01020304 is appended as 01 02 03 04.
inline void PutBE32(std::vector<uint8_t>& AOut, uint32_t AValue) {
  for (int s = 24; s >= 0; s -= 8) AOut.push_back(static_cast<uint8_t>(AValue >> s));
}

// Appends length, type, data and CRC. AType must point to at least four characters, of which the
// first four are used.
inline void PngChunk(std::vector<uint8_t>& AOut, const char* AType, const std::vector<uint8_t>& AData) {
  // The length counts the data alone, without the type or the CRC, so an empty chunk such as IEND
  // writes 0.
  PutBE32(AOut, static_cast<uint32_t>(AData.size()));
  // Type and data are joined first because the CRC covers both of them, but not the length field.
  std::vector<uint8_t> body(AType, AType + 4);
  body.insert(body.end(), AData.begin(), AData.end());
  AOut.insert(AOut.end(), body.begin(), body.end());
  PutBE32(AOut, Crc32(body.data(), body.size()));
}

// RGB pixels, row by row (AWidth * AHeight * 3 bytes).
inline std::vector<uint8_t> EncodePng(int AWidth, int AHeight, const std::vector<uint8_t>& ARgb) {
  // The filtered image: each row gains one leading byte, so the default 240 x 150 chart gives 150
  // * (1 + 720) = 108150 bytes.
  std::vector<uint8_t> raw;
  for (int y = 0; y < AHeight; ++y) {
    raw.push_back(0);  // filter "none"
    // ARgb must hold at least AWidth * AHeight * 3 bytes, since the iterators are not checked. At
    // width 240, row 1 copies bytes 720 to 1439.
    raw.insert(raw.end(), ARgb.begin() + static_cast<long>(y) * AWidth * 3,
               ARgb.begin() + static_cast<long>(y + 1) * AWidth * 3);
  }
  // The two-byte zlib header. Read as one big-endian number it has to be a multiple of 31, and
  // 0x7801 = 30721 = 31 * 991, so the bytes can't be changed independently.
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 over the uncompressed bytes, filter bytes included. Reducing at each step keeps both
  // sums below 65521, so each fits in 16 bits when they are packed together below.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // The "pos == 0" part lets an empty image still write one final block of length 0, because a
  // deflate stream needs a block marked as last.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    // A stored block has a 16-bit length, so 65535 is the most it can carry. The default chart's
    // 108150 bytes become two blocks, of 65535 and 42615.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    // Bit 0 marks the final block and the two bits above it, both zero, mean "stored". The rest of
    // the byte is padding, which is why the length starts on a whole byte.
    z.push_back(last ? 1 : 0);
    // Length and its complement go low byte first, unlike the big-endian fields around them. For n
    // = 42615 (0xA677) the four bytes are 77 A6 88 59; a decoder rejects the block if the pairs
    // don't match.
    z.push_back(static_cast<uint8_t>(n & 0xFF));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n & 0xFF));
    z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
    if (last) break;
  }
  // The checksum closes the zlib stream, so it must follow the last block; the second sum takes
  // the high half.
  PutBE32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(AWidth));
  PutBE32(ihdr, static_cast<uint32_t>(AHeight));
  // The three zeros after the colour type select deflate compression, the standard filter set and
  // no interlacing, which match how the rows were laid out above.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  // IHDR has to come first and IEND last. All the pixel data goes into a single IDAT.
  PngChunk(png, "IHDR", ihdr);
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  return png;
}

// A bar chart on a light grid, the kind of raster figure papers carry.
inline std::vector<uint8_t> MakeChartPng(int AWidth = 240, int AHeight = 150) {
  // Starts all white. The cast makes the product a size_t before it can overflow an int; the
  // default size needs 108000 bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(AWidth) * AHeight * 3, 255);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Clipping happens here, so the loops below may run past the edges when a caller asks for a
    // smaller picture than the fixed bar positions need.
    if (x < 0 || y < 0 || x >= AWidth || y >= AHeight) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * AWidth + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  // Painted first, so that the bars and axes drawn later cover the grid lines where they cross.
  for (int y = 0; y < AHeight; y += 15)
    for (int x = 0; x < AWidth; ++x) put(x, y, 225, 225, 225);
  const uint8_t colours[3][3] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}};
  const int heights[] = {60, 95, 120, 80, 105, 130, 70, 110};
  for (int i = 0; i < 8; ++i) {
    // Bars are 20 pixels wide with 8 between them. The last one starts at 14 + 7 * 28 = 210 and
    // ends at 229, inside the default width of 240; the tallest, 130, spans rows 10 to 139, just
    // above the axis at row 140.
    const int x0 = 14 + i * 28, h = heights[i];
    for (int x = x0; x < x0 + 20; ++x)
      for (int y = AHeight - 10 - h; y < AHeight - 10; ++y) put(x, y, colours[i % 3][0], colours[i % 3][1], colours[i % 3][2]);
  }
  for (int x = 0; x < AWidth; ++x) put(x, AHeight - 10, 0, 0, 0);
  for (int y = 0; y < AHeight; ++y) put(8, y, 0, 0, 0);
  return EncodePng(AWidth, AHeight, rgb);
}

// Turns each three bytes into four characters and pads the remainder with '='. Empty input gives
// an empty string.
inline std::string Base64(const std::vector<uint8_t>& AData) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, which would wrap round for fewer than two
  // bytes. It leaves i at the first byte not yet encoded, and zero, one or two bytes for the tail.
  for (; i + 2 < AData.size(); i += 3) {
    const uint32_t v = (AData[i] << 16) | (AData[i + 1] << 8) | AData[i + 2];
    // v has 24 bits at most, so v >> 18 is already below 64 and needs no mask.
    out += k[v >> 18], out += k[(v >> 12) & 63], out += k[(v >> 6) & 63], out += k[v & 63];
    // Breaks the line after 76 characters. A full line with its newline takes 77, hence the
    // modulus: breaks come at sizes 76, 153, 230 and so on. The test is met exactly because groups
    // add four characters and 76 is a multiple of four.
    if (out.size() % 77 == 76) out += '\n';
  }
  // One byte left: the missing low bits count as zero. A final 0xFF gives v = 0xFF0000, indexes 63
  // and 48, and so "/w==".
  if (i + 1 == AData.size()) {
    const uint32_t v = AData[i] << 16;
    out += k[v >> 18], out += k[(v >> 12) & 63], out += "==";
  } else if (i + 2 == AData.size()) {
    const uint32_t v = (AData[i] << 16) | (AData[i + 1] << 8);
    out += k[v >> 18], out += k[(v >> 12) & 63], out += k[(v >> 6) & 63], out += '=';
  }
  return out;
}

// --- pseudo-English text -------------------------------------------------------------

class TPaperText {
public:
  // Generates repeatable text from a seed. Each call moves the shared state on, so adding,
  // removing or reordering calls changes the text of the calls after it.
  explicit TPaperText(uint32_t ASeed, bool ASoftHyphens = false) : FState(ASeed), FSoftHyphens(ASoftHyphens) {}

  // A sentence of about AWords words, capitalised, ending in a full stop.
  std::string Sentence(int AWords) {
    std::string s;
    for (int i = 0; i < AWords; ++i) {
      // A copy, because the hyphen and the capital below alter it. The words are plain ASCII, so
      // splitting at half the byte length can't cut a character: "translation" (11 letters) splits
      // after 5, as "trans" and "lation".
      std::string w = Words()[Next() % Words().size()];
      // Long words may break at syllables, as hyphenated papers do: soft hyphens, which the
      // word processor shows as a hyphen only where it breaks the line there.
      if (FSoftHyphens && w.size() >= 8) w = w.substr(0, w.size() / 2) + "\xC2\xAD" + w.substr(w.size() / 2);
      // Relies on the words in the list starting with a lower-case letter a to z; another first
      // character would be shifted to something meaningless.
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (!s.empty()) s += ' ';
      s += w;
      // Keeps commas away from the first three words and the last two; with 10 words they may
      // follow the fourth to the eighth. Because && stops early, a number is drawn only at those
      // positions, so changing the limits or the order of the tests also changes the words that
      // follow.
      if (i > 2 && i + 2 < AWords && Next() % 9 == 0) s += ',';
    }
    return s + '.';
  }
  std::string Paragraph(int ASentences) {
    std::string p;
    for (int i = 0; i < ASentences; ++i) {
      if (!p.empty()) p += ' ';
      // The length is drawn before the sentence's own words and lies between 8 and 19. A count of
      // zero sentences draws nothing and returns an empty paragraph.
      p += Sentence(8 + static_cast<int>(Next() % 12));
    }
    return p;
  }

private:
  // One step of a linear congruential generator, with unsigned arithmetic wrapping at 2^32 by
  // definition, so it gives the same sequence on every platform.
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, and the callers take small
    // remainders, so the lowest eight are dropped. The result is below 2^24.
    return FState >> 8;
  }
  // Built once, on the first call. A word's position and the size of the list both decide what a
  // draw selects, so any edit here rewrites the generated paper.
  static const std::vector<std::string>& Words() {
    static const std::vector<std::string> w = {
        "the",        "model",     "layout",     "translation", "page",      "document",  "text",
        "block",      "we",        "propose",    "method",      "results",   "show",      "that",
        "of",         "and",       "in",         "for",         "with",      "each",      "language",
        "source",     "target",    "evaluation", "quality",     "paper",     "figure",    "table",
        "network",    "training",  "data",       "set",         "is",        "are",       "a",
        "on",         "by",        "from",       "this",        "our",       "approach",  "performance",
        "accuracy",   "detection", "region",     "formula",     "column",    "reading",   "order",
        "preserves",  "structure", "while",      "improving",   "fluency",   "baseline",  "systems",
        "significant", "between",  "scientific", "articles",    "human",     "readers",   "across",
        "experiments", "measured", "against",    "reference",   "corpus",    "sentences", "alignment"};
    return w;
  }
  uint32_t FState;
  // Inserting the hyphens draws no numbers, so the same seed gives the same words and commas with
  // this on or off.
  bool FSoftHyphens;
};

// Escapes text that goes between tags. Quotes are left as they are, so the result isn't meant for
// attribute values. UTF-8 sequences pass through whole, as their bytes never equal one of the
// three characters.
inline std::string XmlEscape(const std::string& AText) {
  std::string out;
  for (char c : AText) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// --- the document --------------------------------------------------------------------

struct TPaperOptions {
  // With n of 1 or more, body() is asked for 4n + 3 generated paragraphs in all: 15 for the
  // default 3. Lists, footnoted paragraphs, the table and the figures come on top and don't depend
  // on it.
  int BodyParagraphsPerSection = 3;  // about three pages with the defaults
  uint32_t Seed = 20261222;
  bool SoftHyphens = true;  // long words of the body text may be hyphenated at line ends
  // The families of the body text and of the headings (an installed font; LibreOffice
  // applies its standard ligatures and kerning).
  std::string SerifFont = "DejaVu Serif";
  // Both families are pasted unescaped into a quoted attribute, so they must be free of quotes,
  // '&' and '<'. They replace the family behind the style names "DejaVu Serif" and "DejaVu Sans",
  // which stay as labels for the other styles to refer to.
  std::string SansFont = "DejaVu Sans";
};

// Returns the complete document as a string and writes no file. Equal options give equal text.
inline std::string MakePaperFodt(const TPaperOptions& AOptions = {}) {
  TPaperText gen(AOptions.Seed, AOptions.SoftHyphens);
  std::string x;
  // The XML declaration must be the first bytes of the document, so nothing may come before it,
  // not even a newline. The raw string ends at the first bracket followed by a double quote; it is
  // closed and reopened around each font name, leaving the name in single quotes inside the
  // attribute.
  x += R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="DejaVu Serif" svg:font-family="')" + AOptions.SerifFont + R"('" style:font-family-generic="roman" style:font-pitch="variable"/>
 <style:font-face style:name="DejaVu Sans" svg:font-family="')" + AOptions.SansFont + R"('" style:font-family-generic="swiss" style:font-pitch="variable"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:orphans="2" fo:widows="2"/>
  <style:text-properties style:font-name="DejaVu Serif" fo:font-size="9.5pt" fo:language="en" fo:country="US" fo:hyphenate="false"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph" style:class="text"/>
 <style:style style:name="Body" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify" fo:margin-top="0cm" fo:margin-bottom="0.18cm" fo:line-height="112%"/>
 </style:style>
 <style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.35cm"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="17pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Authors" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.1cm"/>
  <style:text-properties fo:font-size="11pt"/>
 </style:style>
 <style:style style:name="Affiliation" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="9pt" fo:font-style="italic"/>
 </style:style>
 <style:style style:name="AbstractHead" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.12cm"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="10pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Abstract" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify" fo:margin-left="1.5cm" fo:margin-right="1.5cm" fo:margin-bottom="0.5cm" fo:line-height="110%"/>
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
 <style:style style:name="Heading1" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="11pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ListText" style:family="paragraph" style:parent-style-name="Body">
  <style:paragraph-properties fo:margin-bottom="0.08cm"/>
 </style:style>
 <style:style style:name="Caption" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.1cm" fo:margin-bottom="0.25cm"/>
  <style:text-properties fo:font-size="8.5pt" fo:font-style="italic"/>
 </style:style>
 <style:style style:name="Center" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.15cm"/>
 </style:style>
 <style:style style:name="Formula" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-top="0.15cm" fo:margin-bottom="0.2cm"/>
  <style:text-properties fo:font-size="10pt" fo:font-style="italic"/>
 </style:style>
 <style:style style:name="TableText" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-size="8.5pt"/>
 </style:style>
 <style:style style:name="Reference" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify" fo:margin-left="0.5cm" fo:text-indent="-0.5cm" fo:margin-bottom="0.1cm"/>
  <style:text-properties fo:font-size="8.5pt"/>
 </style:style>
 <style:style style:name="Footnote" style:family="paragraph" style:parent-style-name="Standard" style:class="extra">
  <style:text-properties fo:font-size="7.5pt"/>
 </style:style>
 <style:style style:name="Header" style:family="paragraph" style:parent-style-name="Standard" style:class="extra">
  <style:paragraph-properties fo:text-align="end"/>
  <style:text-properties fo:font-size="8pt" fo:font-style="italic" fo:color="#555555"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph" style:parent-style-name="Standard" style:class="extra">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="1.4cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0.5cm" fo:margin-bottom="0.3cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.4cm"/></style:footer-style>
 </style:page-layout>
 <style:style style:name="TwoColumns" style:family="section">
  <style:section-properties>
   <style:columns fo:column-count="2" fo:column-gap="0.7cm"/>
  </style:section-properties>
 </style:style>
 <style:style style:name="Tbl" style:family="table">
  <style:table-properties style:width="7.8cm" table:align="center" fo:margin-top="0.1cm" fo:margin-bottom="0.1cm"/>
 </style:style>
 <style:style style:name="TblCol" style:family="table-column">
  <style:table-column-properties style:column-width="2.6cm"/>
 </style:style>
 <style:style style:name="TblHead" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.05cm" fo:border-top="0.8pt solid #000000" fo:border-bottom="0.5pt solid #000000" fo:border-left="none" fo:border-right="none"/>
 </style:style>
 <style:style style:name="TblCell" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.05cm" fo:border="none"/>
 </style:style>
 <style:style style:name="TblLast" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.05cm" fo:border-bottom="0.8pt solid #000000" fo:border-top="none" fo:border-left="none" fo:border-right="none"/>
 </style:style>
 <style:style style:name="FigFrame" style:family="graphic">
  <style:graphic-properties style:vertical-pos="top" style:vertical-rel="baseline"/>
 </style:style>
 <style:style style:name="Box" style:family="graphic">
  <style:graphic-properties draw:stroke="solid" svg:stroke-color="#1f4e79" svg:stroke-width="0.04cm" draw:fill="solid" draw:fill-color="#cfe2f3" style:vertical-pos="top" style:vertical-rel="baseline"/>
 </style:style>
 <style:style style:name="Arrow" style:family="graphic">
  <style:graphic-properties draw:stroke="solid" svg:stroke-color="#000000" svg:stroke-width="0.03cm" draw:fill="none" style:vertical-pos="top" style:vertical-rel="baseline"/>
 </style:style>
 <style:style style:name="Strong" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 <style:style style:name="Emphasis" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
 <style:style style:name="Sup" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>
 <text:list-style style:name="Bullets">
  <text:list-level-style-bullet text:level="1" text:bullet-char="•">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5cm" fo:text-indent="-0.4cm" fo:margin-left="0.5cm"/>
   </style:list-level-properties>
  </text:list-level-style-bullet>
 </text:list-style>
 <text:list-style style:name="Numbered">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">
   <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
    <style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.6cm" fo:text-indent="-0.5cm" fo:margin-left="0.6cm"/>
   </style:list-level-properties>
  </text:list-level-style-number>
 </text:list-style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:header><text:p text:style-name="Header">Preprint. Layout Preserving Translation of Scientific Documents</text:p></style:header>
  <style:footer><text:p text:style-name="Footer"><text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body>
<office:text>
)";
  // Appends one paragraph. The text is escaped but the style name isn't, so it should be one of
  // the names declared in the styles above.
  auto para = [&](const char* AStyle, const std::string& AText) {
    x += "<text:p text:style-name=\"";
    x += AStyle;
    x += "\">" + XmlEscape(AText) + "</text:p>\n";
  };
  int footnote = 0;
  // Writes a body paragraph with a note in its middle: AText, the note, then one more generated
  // sentence. AText is usually built from the same generator, but arguments are evaluated before
  // the call, so its draws come before that of the last sentence.
  auto withFootnote = [&](const std::string& AText, const std::string& ANote) {
    ++footnote;
    // The same number serves as the visible mark and as the id, which keeps ids unique within the
    // document.
    const std::string n = std::to_string(footnote);
    x += "<text:p text:style-name=\"Body\">" + XmlEscape(AText) + "<text:note text:id=\"ftn" + n +
         "\" text:note-class=\"footnote\"><text:note-citation>" + n +
         "</text:note-citation><text:note-body><text:p text:style-name=\"Footnote\">" + XmlEscape(ANote) +
         "</text:p></text:note-body></text:note> " + XmlEscape(gen.Sentence(14)) + "</text:p>\n";
  };
  auto heading = [&](const std::string& AText) { para("Heading1", AText); };
  // Paragraphs run 4, 5, 6, 4, ... sentences long, so their lengths differ. A count of zero or
  // less adds nothing, which makes the n - 1 calls below harmless when n is 1.
  auto body = [&](int ACount) {
    for (int i = 0; i < ACount; ++i) para("Body", gen.Paragraph(4 + i % 3));
  };

  para("Title", "Layout Preserving Translation of Scientific Documents");
  para("Authors", "Jane Doe, John Smith and Alex Kim");
  para("Affiliation", "Department of Computer Science, Example University");
  para("AbstractHead", "Abstract");
  para("Abstract", gen.Paragraph(5));

  // What came before spans the full page width; everything from here to the closing tag at the end
  // flows in two columns. With 21 cm paper, 2 cm margins and a 0.7 cm gap, a column is (17 - 0.7)
  // / 2 = 8.15 cm wide, the limit for the table (7.8), the drawing (7.4) and the chart (7.2).
  x += "<text:section text:style-name=\"TwoColumns\" text:name=\"Body\">\n";
  const int n = AOptions.BodyParagraphsPerSection;

  heading("1 Introduction");
  withFootnote(gen.Paragraph(3), "The code and the test documents are available from the authors on request.");
  // The generator's calls are sequenced here: the order of the operands of + is left to the
  // compiler, and each compiler would otherwise make a paper of its own.
  const std::string closing = gen.Paragraph(2);
  // Drawn second although it is printed first; swapping these two statements would give a
  // different paper for the same seed.
  const std::string opening = gen.Sentence(12);
  // The spans are literal markup, so this paragraph can't go through para(), which would escape
  // them. Just the two generated pieces are escaped.
  x += "<text:p text:style-name=\"Body\">" + XmlEscape(opening) + " We call this the <text:span text:style-name=\"Emphasis\">layout preserving</text:span> setting, and our system <text:span text:style-name=\"Strong\">PageKeeper</text:span> handles it for every page<text:span text:style-name=\"Sup\">3</text:span>. " + XmlEscape(closing) + " Results are listed at https://example.org/results for reference.</text:p>\n";
  body(n - 1);
  para("Body", "Our contributions are the following:");
  x += "<text:list text:style-name=\"Bullets\">\n";
  // Sentences of 10, 14 and 18 words, so that the items differ in length. The list tags wrap each
  // paragraph, hence the direct append instead of para().
  for (int i = 0; i < 3; ++i)
    x += "<text:list-item><text:p text:style-name=\"ListText\">" + XmlEscape(gen.Sentence(10 + i * 4)) +
         "</text:p></text:list-item>\n";
  x += "</text:list>\n";
  body(1);

  heading("2 Related Work");
  body(n - 1);
  withFootnote(gen.Paragraph(2), "We follow the common split of the benchmark into training and test pages.");

  heading("3 Method");
  body(1);
  // Spelled as UTF-8 bytes so that it doesn't depend on the source encoding. A hex escape swallows
  // any hex digits right after it, so each is followed by a space, a bracket or another escape;
  // keep that when editing.
  para("Formula", "L(\xCE\xB8) = \xE2\x88\x92\xE2\x88\x91 y\xE1\xB5\xA2 log p(x\xE1\xB5\xA2 | \xCE\xB8) + \xCE\xBB \xE2\x80\x96\xCE\xB8\xE2\x80\x96\xC2\xB2      (1)");
  body(1);
  x += "<text:list text:style-name=\"Numbered\">\n";
  for (int i = 0; i < 4; ++i)
    x += "<text:list-item><text:p text:style-name=\"ListText\">" + XmlEscape(gen.Sentence(12 + i * 3)) +
         "</text:p></text:list-item>\n";
  x += "</text:list>\n";
  body(n - 1);

  // The vector drawing: two boxes joined by an arrow, with a frame around them.
  x += R"(<text:p text:style-name="Center"><draw:g text:anchor-type="as-char" draw:z-index="1">
<draw:rect draw:style-name="Arrow" svg:x="0cm" svg:y="0cm" svg:width="7.4cm" svg:height="2.6cm"/>
<draw:rect draw:style-name="Box" svg:x="0.4cm" svg:y="0.5cm" svg:width="2.4cm" svg:height="1.5cm"/>
<draw:rect draw:style-name="Box" svg:x="4.6cm" svg:y="0.5cm" svg:width="2.4cm" svg:height="1.5cm"/>
<draw:line draw:style-name="Arrow" svg:x1="2.8cm" svg:y1="1.25cm" svg:x2="4.6cm" svg:y2="1.25cm"/>
<draw:line draw:style-name="Arrow" svg:x1="4.3cm" svg:y1="1.0cm" svg:x2="4.6cm" svg:y2="1.25cm"/>
<draw:line draw:style-name="Arrow" svg:x1="4.3cm" svg:y1="1.5cm" svg:x2="4.6cm" svg:y2="1.25cm"/>
</draw:g></text:p>
)";
  para("Caption", "Figure 1: The translation pipeline from the source page to the translated page.");

  heading("4 Experiments");
  body(1);
  para("Caption", "Table 1: Translation quality and layout agreement on the test pages.");
  x += "<table:table table:name=\"Results\" table:style-name=\"Tbl\">\n"
       "<table:table-column table:style-name=\"TblCol\" table:number-columns-repeated=\"3\"/>\n";
  // Cells are appended without escaping, so they must hold no '&' or '<'. The row and column
  // counts are repeated in the loops below and in the column declaration above.
  const char* rows[][3] = {{"System", "BLEU", "Layout"},
                           {"Baseline", "31.2", "0.71"},
                           {"Pipeline", "35.8", "0.88"},
                           {"Ours", "37.4", "0.93"}};
  for (int r = 0; r < 4; ++r) {
    // The header row carries the top rule and the line under it, and the last row the bottom rule.
    // The 3 is the index of the last row, so it has to move along with the loop's limit when rows
    // are added.
    const char* cell = r == 0 ? "TblHead" : (r == 3 ? "TblLast" : "TblCell");
    x += "<table:table-row>";
    for (int c = 0; c < 3; ++c)
      x += std::string("<table:table-cell table:style-name=\"") + cell +
           "\" office:value-type=\"string\"><text:p text:style-name=\"TableText\">" + rows[r][c] +
           "</text:p></table:table-cell>";
    x += "</table:table-row>\n";
  }
  x += "</table:table>\n";
  body(1);
  // 7.2 x 4.5 cm keeps the 240 : 150 ratio of the default picture (1.6), so the bars aren't
  // stretched. The Base64 text needs no escaping because its alphabet has no markup characters.
  x += "<text:p text:style-name=\"Center\"><draw:frame draw:style-name=\"FigFrame\" draw:name=\"Chart\" "
       "text:anchor-type=\"as-char\" svg:width=\"7.2cm\" svg:height=\"4.5cm\" draw:z-index=\"2\"><draw:image>"
       "<office:binary-data>" +
       Base64(MakeChartPng()) + "</office:binary-data></draw:image></draw:frame></text:p>\n";
  para("Caption", "Figure 2: Accuracy of the layout detection for each document class.");
  body(n);

  heading("5 Conclusion");
  body(1);

  heading("References");
  const char* refs[] = {"A. Author and B. Author. Document layout analysis with deep networks. Journal of Documents, 2021.",
                        "C. Writer. Neural machine translation of scientific text. Proceedings of the Translation Workshop, 2022.",
                        "D. Reader and E. Editor. Reading order of multi column pages. Pattern Recognition Letters, 2023."};
  // The printed number is i + 1, and the limit of 3 must match the length of refs.
  for (int i = 0; i < 3; ++i) para("Reference", "[" + std::to_string(i + 1) + "] " + refs[i]);
  // Closes the elements in the reverse of the order they were opened, starting with the two-column
  // section; anything appended after this would fall outside the document.
  x += "</text:section>\n</office:text>\n</office:body>\n</office:document>\n";
  return x;
}

}  // namespace pdft::quality
