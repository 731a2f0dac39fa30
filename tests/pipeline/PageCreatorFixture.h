#pragma once
// Small PDF files written byte by byte for the composer's tests and benchmark: one page
// whose content stream is given as text, with the standard fonts F1 (Helvetica), F2
// (Helvetica-Bold), F3 (Helvetica-Oblique) and F4 (Helvetica-BoldOblique), an RGB image /Im1, an axial shading /Sh1 and a form /Fm1 holding a
// rectangle. The generator of a dense two-column paper page lives here too.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pipeline/PageTextModel.h"
#include "support/PdfObjects.h"

namespace pdft::test {

class TTestPdf {
public:
  TTestPdf(double AWidth = 612, double AHeight = 792) : FWidth(AWidth), FHeight(AHeight) {}

  // A /Rotate entry (0, 90, 180, 270).
  void SetRotate(int ADegrees) { FRotate = ADegrees; }

  // The same page repeated APages times.
  void SetPageCount(int APages) { FPages = APages < 1 ? 1 : APages; }

  // A crop box other than the media box.
  void SetCropBox(double ALeft, double ABottom, double ARight, double ATop) {
    std::ostringstream s;
    s << "/CropBox [" << ALeft << " " << ABottom << " " << ARight << " " << ATop << "]";
    FCropBox = s.str();
  }

  // One text object: BT /F1 size Tf x y Td (text) Tj ET.
  TTestPdf& Text(double AX, double AY, double ASize, const std::string& AText, const char* AFont = "F1") {
    FContent << "BT /" << AFont << " " << ASize << " Tf " << AX << " " << AY << " Td (" << Escape(AText)
             << ") Tj ET\n";
    return *this;
  }
  // A filled rectangle (grey by default).
  TTestPdf& FillRect(double AX, double AY, double AW, double AH, double AGray = 0.5) {
    FContent << "q " << AGray << " g " << AX << " " << AY << " " << AW << " " << AH << " re f Q\n";
    return *this;
  }
  // A stroked rectangle.
  TTestPdf& StrokeRect(double AX, double AY, double AW, double AH, double ALineWidth = 1) {
    FContent << "q " << ALineWidth << " w " << AX << " " << AY << " " << AW << " " << AH << " re S Q\n";
    return *this;
  }
  TTestPdf& Line(double AX1, double AY1, double AX2, double AY2, double ALineWidth = 1) {
    FContent << "q " << ALineWidth << " w " << AX1 << " " << AY1 << " m " << AX2 << " " << AY2 << " l S Q\n";
    return *this;
  }
  TTestPdf& Curve(double AX1, double AY1, double AX2, double AY2, double ALineWidth = 1) {
    const double dx = (AX2 - AX1) / 3;
    FContent << "q " << ALineWidth << " w " << AX1 << " " << AY1 << " m " << AX1 + dx << " " << AY2 << " "
             << AX1 + 2 * dx << " " << AY1 << " " << AX2 << " " << AY2 << " c S Q\n";
    return *this;
  }
  // The image /Im1 drawn into the rectangle.
  TTestPdf& Image(double AX, double AY, double AW, double AH) {
    FUsesImage = true;
    FContent << "q " << AW << " 0 0 " << AH << " " << AX << " " << AY << " cm /Im1 Do Q\n";
    return *this;
  }
  // The shading /Sh1 painted inside the rectangle.
  TTestPdf& Shade(double AX, double AY, double AW, double AH) {
    FContent << "q " << AX << " " << AY << " " << AW << " " << AH << " re W n /Sh1 sh Q\n";
    return *this;
  }
  // The form /Fm1 (a 40 x 30 filled rectangle in its own space) placed at (AX, AY).
  TTestPdf& Form(double AX, double AY) {
    FContent << "q 1 0 0 1 " << AX << " " << AY << " cm /Fm1 Do Q\n";
    return *this;
  }
  TTestPdf& Raw(const std::string& AOps) {
    FContent << AOps << "\n";
    return *this;
  }

  std::string Build() const {
    std::vector<std::string> objects;
    std::ostringstream page;
    const int oblique = 10 + FPages - 1;  // after the repeated pages
    page << "<< /Type /Page /Parent 2 0 R /Rotate " << FRotate << " /MediaBox [0 0 " << FWidth << " " << FHeight
         << "] " << FCropBox << " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 " << oblique << " 0 R /F4 "
         << oblique + 1 << " 0 R >> /XObject << /Im1 7 0 R /Fm1 8 0 R >> /Shading << /Sh1 9 0 R >> >> /Contents 4 0 R >>";
    const std::string content = FContent.str();
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids = "3 0 R";
    for (int i = 1; i < FPages; ++i) kids += " " + std::to_string(10 + i - 1) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(FPages) + " >>");
    objects.push_back(page.str());
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    std::string pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        pixels += static_cast<char>(x * 4);
        pixels += static_cast<char>(y * 5);
        pixels += static_cast<char>(((x / 8 + y / 8) % 2) ? 220 : 40);
      }
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Length " +
                      std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    const std::string form = "0.2 0.4 0.8 rg 0 0 40 30 re f";
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 40 30] /Length " + std::to_string(form.size()) +
                      " >>\nstream\n" + form + "\nendstream");
    objects.push_back("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] "
                      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0.6] /C1 [0.6 0.8 1] /N 1 >> >>");
    for (int i = 1; i < FPages; ++i) objects.push_back(page.str());
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique /Encoding /WinAnsiEncoding >>");

    std::string out = JoinPdfObjects(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    return out;
  }

  void Save(const std::string& AFileName) const {
    std::ofstream f(AFileName, std::ios::binary);
    f << Build();
  }

  static std::string Escape(const std::string& S) {
    std::string out;
    for (char c : S) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }

private:
  double FWidth;
  double FHeight;
  std::string FCropBox;
  std::ostringstream FContent;
  bool FUsesImage = false;
  int FPages = 1;
  int FRotate = 0;
};

// Deterministic English filler: ACount words from a fixed list, starting at ASeed.
inline std::string FillerWords(int ASeed, int ACount) {
  static const char* const words[] = {"the",      "layout",  "of",       "each",   "page",    "is",
                                      "kept",     "while",   "text",     "blocks", "are",     "translated",
                                      "into",     "another", "language", "with",   "figures", "tables",
                                      "and",      "formulas", "copied",  "as",     "pictures", "from",
                                      "source",   "document", "model",   "detects", "regions", "rules",
                                      "merge",    "words",   "lines",    "paragraphs", "font", "size"};
  const int n = static_cast<int>(sizeof(words) / sizeof(words[0]));
  std::string out;
  for (int i = 0; i < ACount; ++i) {
    if (i > 0) out += ' ';
    out += words[(ASeed * 7 + i * 5) % n];
  }
  return out;
}

// Wrapped lines of filler text for a column AChars characters wide.
inline std::vector<std::string> FillerLines(int ASeed, int ALines, size_t AChars = 48) {
  std::vector<std::string> lines;
  int seed = ASeed;
  while (static_cast<int>(lines.size()) < ALines) {
    std::string line;
    while (line.size() < AChars - 10) {
      std::string w = FillerWords(seed++, 1);
      if (!line.empty()) line += ' ';
      line += w;
    }
    lines.push_back(line);
  }
  if (!lines.empty()) lines.back() += ".";
  return lines;
}

// Approximate advance of a text in Helvetica, in units of the font size.
inline double HelveticaWidth(const std::string& AText, bool ABold) {
  double w = 0;
  for (char c : AText) {
    int u = 556;
    if (c >= 'a' && c <= 'z') {
      static const int lower[26] = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
      u = lower[c - 'a'];
    } else if (c >= 'A' && c <= 'Z') {
      static const int upper[26] = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
      u = upper[c - 'A'];
    } else if (c == '.' || c == ',' || c == ':' || c == '/' || c == ' ') {
      u = 278;
    } else if (c == '(' || c == ')' || c == '-') {
      u = 333;
    } else if (c == '=' || c == '+') {
      u = 584;
    }
    w += u / 1000.0;
  }
  return ABold ? w * 1.12 : w;
}

// A stand-in "translation" into Korean of about the real length: every run of n ASCII
// letters outside markup tags becomes ceil(n / 2) Hangul syllables (an English word of six
// letters is three syllables), everything else is kept.
inline std::string HalfHangulTransform(const std::string& AText, const std::string& = {}) {
  std::string out;
  bool inTag = false;
  size_t i = 0;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (i < AText.size()) {
    const char c = AText[i];
    if (c == '<') inTag = true;
    if (!inTag && isLetter(c)) {
      size_t j = i;
      while (j < AText.size() && isLetter(AText[j])) ++j;
      for (size_t k = i; k < j; k += 2) {
        const unsigned code = 0xAC00 + ((AText[k] & 0x1F) * 28 + (k + 1 < j ? (AText[k + 1] & 0x1F) : 0)) % 11172;
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      i = j;
      continue;
    }
    out += c;
    if (c == '>') inTag = false;
    ++i;
  }
  return out;
}

struct TPaperPageOptions {
  bool WordObjects = false;  // every word its own text object, placed without blanks
  int ParagraphLines = 9;    // lines per body paragraph
};

// A dense two-column paper page: title, authors, headings, paragraphs in both columns, a
// vector bar chart with a caption, an image with a caption, a ruled table, a formula-like
// line and a shaded box. Letter size.
inline TTestPdf MakePaperPage(const TPaperPageOptions& AOptions = {}) {
  TTestPdf pdf;
  const double size = 9, leading = 11;
  auto putLine = [&](double x, double y, const std::string& line, double fs, const char* font) {
    if (!AOptions.WordObjects) {
      pdf.Text(x, y, fs, line, font);
      return;
    }
    double cx = x;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(' ', pos);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(pos, end - pos);
      pdf.Text(cx, y, fs, word, font);
      // The word's own advance and a word gap of 0.3 sizes, as a typesetter leaves it.
      cx += (HelveticaWidth(word, font[1] == '2') + 0.3) * fs;
      pos = end + 1;
    }
  };
  auto paragraph = [&](double x, double& y, int seed, int lines) {
    for (const std::string& l : FillerLines(seed, lines)) {
      putLine(x, y, l, size, "F1");
      y -= leading;
    }
    y -= 6;
  };
  auto heading = [&](double x, double& y, const std::string& text) {
    putLine(x, y, text, 10.5, "F2");
    y -= 16;
  };

  putLine(120, 742, "Layout Preserving Translation of Papers", 16, "F2");
  putLine(220, 722, "A. Author and B. Writer", 10, "F1");

  const double left = 54, right = 315;
  double y = 690;
  heading(left, y, "Abstract");
  paragraph(left, y, 1, AOptions.ParagraphLines);
  heading(left, y, "1 INTRODUCTION");
  paragraph(left, y, 2, AOptions.ParagraphLines);
  // Vector figure: frame, axes, bars and a curve, with a label and a caption.
  const double fy = y - 110;
  pdf.StrokeRect(left + 10, fy, 220, 100, 0.8);
  pdf.Line(left + 25, fy + 12, left + 25, fy + 92, 0.6).Line(left + 25, fy + 12, left + 220, fy + 12, 0.6);
  for (int i = 0; i < 6; ++i) pdf.FillRect(left + 35 + i * 30, fy + 12, 18, 15 + i * 12, 0.3 + i * 0.08);
  pdf.Curve(left + 30, fy + 30, left + 215, fy + 85, 1.2);
  pdf.Text(left + 150, fy + 90, 7, "pages/s");
  y = fy - 14;
  putLine(left, y, "Figure 1: Throughput of the pipeline.", 8.5, "F1");
  y -= 20;
  paragraph(left, y, 3, 6);

  y = 690;
  paragraph(right, y, 4, AOptions.ParagraphLines);
  pdf.Image(right + 40, y - 95, 160, 90);
  y -= 108;
  putLine(right, y, "Figure 2: A page rendered by the viewer.", 8.5, "F1");
  y -= 22;
  heading(right, y, "2 METHODS");
  paragraph(right, y, 5, 5);
  // Ruled table with a caption above.
  putLine(right, y, "Table 1: Speed of the stages.", 8.5, "F1");
  y -= 8;
  const double tTop = y;
  pdf.Line(right, tTop, right + 240, tTop, 0.8);
  const char* cells[4][3] = {{"Stage", "Time", "Share"}, {"Layout", "12 ms", "20"}, {"Translate", "30 ms", "50"},
                             {"Compose", "18 ms", "30"}};
  for (int r = 0; r < 4; ++r) {
    const double ry = tTop - 12 - r * 13;
    for (int c = 0; c < 3; ++c) pdf.Text(right + 6 + c * 80, ry, 8, cells[r][c], r == 0 ? "F2" : "F1");
    if (r == 0) pdf.Line(right, ry - 4, right + 240, ry - 4, 0.5);
  }
  const double tBottom = tTop - 12 - 3 * 13 - 5;
  pdf.Line(right, tBottom, right + 240, tBottom, 0.8);
  y = tBottom - 20;
  // A formula-like line.
  putLine(right + 50, y, "f(x) = a x^2 + b x + c     (1)", 9, "F1");
  y -= 20;
  heading(right, y, "3 RESULTS");
  paragraph(right, y, 6, 4);
  // A shaded box at the foot of the page.
  pdf.Shade(right, 60, 240, 24);
  return pdf;
}

// A detected region in view pixels (96 per inch, y from the top) from a rectangle in page
// points of a 792-point-high page.
inline TYOLODetection ViewRegion(const char* AClass, double AL, double ABottom, double AR, double ATop, int AId = 0) {
  auto px = [](double APoints) { return APoints * 96.0 / 72.0; };
  TYOLODetection d;
  d.ClassName = AClass;
  d.ClassID = AId;
  d.Confidence = 0.9;
  d.X1 = px(AL);
  d.X2 = px(AR);
  d.Y1 = px(792 - ATop);
  d.Y2 = px(792 - ABottom);
  return d;
}

}  // namespace pdft::test
