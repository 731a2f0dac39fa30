#pragma once
// Scanned pages made by the tests: text written in a known font and size onto a page,
// rendered at 300 DPI and put back as the only content (one JPEG) of a new page, so the
// page has no text layer. The words' boxes are known from the font's own measures.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"

namespace pdft::test {

inline const char* const EnglishFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const KoreanFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

struct TScanLine {
  double X = 72;
  double Baseline = 0;  // page points, y upwards
  double Size = 12;
  std::string Text;
};

// A word of the page and its box in pixels of the 300-DPI rendering (top-left origin).
struct TScanWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TScannedPage {
  std::vector<uint8_t> Pdf;    // the image-only page
  TBitmap Image;               // its 300-DPI rendering (what the JPEG holds)
  std::vector<TScanWord> Words;
  std::string Text;            // the lines joined by LF
};

inline std::vector<std::string> SplitWords(const std::string& S) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && S[i] == ' ') ++i;
    size_t j = i;
    while (j < S.size() && S[j] != ' ') ++j;
    if (j > i) out.push_back(S.substr(i, j - i));
    i = j;
  }
  return out;
}

// Pictures (filled grey rectangles, page points) are drawn under the text as JPEGs.
struct TScanPicture {
  double Left = 0, Bottom = 0, Width = 0, Height = 0;
  uint8_t Grey = 90;
};

inline TScannedPage MakeScannedPage(const std::vector<TScanLine>& ALines, const std::string& AFont,
                                    const std::vector<TScanPicture>& APictures = {}, double AWidth = 612,
                                    double AHeight = 792) {
  TScannedPage out;
  TPdfPageFrame text;
  text.Document().NewDocument();
  text.Document().NewPage(AWidth, AHeight, -1);
  text.DocumentChanged();
  text.SetPageNumber(1);
  text.LoadFont(AFont);
  for (const TScanPicture& p : APictures) {
    TBitmap fill(16, 16, 0xFF000000u | (uint32_t(p.Grey) << 16) | (uint32_t(p.Grey) << 8) | p.Grey);
    text.AddJpegImage(TPageCreator::EncodeJpeg(fill), p.Left, p.Bottom, p.Width, p.Height);
  }
  const double k = 300.0 / 72.0;
  for (const TScanLine& line : ALines) {
    text.AddText(line.Text, static_cast<float>(line.Size), line.X, line.Baseline);
    if (!out.Text.empty()) out.Text += "\n";
    out.Text += line.Text;
    size_t pos = 0;
    for (const std::string& w : SplitWords(line.Text)) {
      pos = line.Text.find(w, pos);
      const double x0 = line.X + text.MeasureText(line.Text.substr(0, pos), line.Size);
      const double x1 = x0 + text.MeasureText(w, line.Size);
      pos += w.size();
      out.Words.push_back({w, x0 * k, (AHeight - line.Baseline - 0.8 * line.Size) * k, x1 * k,
                           (AHeight - line.Baseline + 0.25 * line.Size) * k});
    }
  }
  text.GenerateContent();
  out.Image = text.RenderPage(0, 0, static_cast<int>(AWidth * k + 0.5), static_cast<int>(AHeight * k + 0.5));

  TPdfPageFrame scan;
  scan.Document().NewDocument();
  scan.Document().NewPage(AWidth, AHeight, -1);
  scan.DocumentChanged();
  scan.SetPageNumber(1);
  scan.AddJpegImage(TPageCreator::EncodeJpeg(out.Image, 92), 0, 0, AWidth, AHeight);
  scan.GenerateContent();
  out.Pdf = scan.Document().SaveToBytes();
  return out;
}

// Levenshtein distance over UTF-32, divided by the reference's length; blanks and line
// breaks are folded into single blanks first.
inline std::u32string FoldedU32(const std::string& AUtf8) {
  std::u32string out;
  bool blank = true;
  for (size_t i = 0; i < AUtf8.size();) {
    unsigned char c = AUtf8[i];
    char32_t cp;
    int len = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else { cp = c & 0x07; len = 4; }
    for (int k = 1; k < len && i + k < AUtf8.size(); ++k) cp = (cp << 6) | (AUtf8[i + k] & 0x3F);
    i += len;
    if (cp == ' ' || cp == '\r' || cp == '\n' || cp == '\t') {
      if (!blank) out += U' ';
      blank = true;
      continue;
    }
    out += cp;
    blank = false;
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

inline double CharacterErrorRate(const std::string& AReference, const std::string& AHypothesis) {
  const std::u32string r = FoldedU32(AReference), h = FoldedU32(AHypothesis);
  std::vector<size_t> prev(h.size() + 1), cur(h.size() + 1);
  for (size_t j = 0; j <= h.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= r.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= h.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return r.empty() ? (h.empty() ? 0.0 : 1.0) : static_cast<double>(prev[h.size()]) / r.size();
}

inline const std::vector<TScanLine>& EnglishLines() {
  static const std::vector<TScanLine> lines = [] {
    const char* texts[] = {
        "The quick brown fox jumps over the lazy dog near the river bank.",
        "Scanned pages carry no text layer, so every word must be recognised.",
        "Recognition places each word at the position where it was found.",
        "A searchable copy keeps the picture and adds invisible words.",
        "Measurements of the error rate use a clean page at 300 DPI.",
        "Translation of the page follows once the paragraphs are known.",
    };
    std::vector<TScanLine> v;
    double y = 700;
    for (const char* t : texts) {
      v.push_back({72, y, 12, t});
      y -= 18;
    }
    return v;
  }();
  return lines;
}

inline const TScannedPage& EnglishPage() {
  static const TScannedPage page = MakeScannedPage(EnglishLines(), EnglishFont);
  return page;
}

inline const std::vector<TScanLine>& KoreanLines() {
  static const std::vector<TScanLine> lines = {
      {72, 700, 16, "대한민국의 수도는 서울입니다"},
      {72, 672, 16, "문서를 번역하는 프로그램입니다"},
      {72, 644, 16, "스캔한 페이지에서 글자를 읽습니다"},
  };
  return lines;
}

}  // namespace pdft::test
