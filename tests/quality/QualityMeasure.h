#pragma once
// Measurements on a translated page against its source page: where the written glyphs lie
// (inside the page, inside their block, clear of other lines), whether each block's
// translation can be read back from its block, which images and paths survived, and how many
// bytes of embedded font the file carries. All geometry in page points, y upwards.
// Functions throw only what the core's PDF classes throw (EPdfException on unreadable files).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "core/common/Utf8.h"
#include "core/common/Bitmap.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObject.h"
#include "core/pdf/PdfTypes.h"

namespace pdft::quality {

// One text block of the source page as the rule layout reports it.
struct TSourceBlock {
  TPdfRect Bounds;  // Top > Bottom
  double FontSize = 0;
  std::string Text;
  bool Formula = false;  // a display formula: copied as it is, never sent
};

// One written glyph of a page (generated blanks and line breaks left out).
struct TGlyph {
  uint32_t Code = 0;
  TPdfRect Box;  // the text layer's glyph box (font ascent to descent)
  TPdfPoint Origin;
  double Size = 0;
  int Index = 0;  // position in the page's text layer
  int Line = 0;   // running number of the written line (see ReadGlyphs)
};

using pdft::AppendUtf8;

inline std::u32string DecodeUtf8(const std::string& AText) {
  std::u32string out;
  for (size_t i = 0; i < AText.size();) {
    const unsigned char c = static_cast<unsigned char>(AText[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > AText.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(AText[i + k]) & 0x3F);
    out += static_cast<char32_t>(code);
    i += n;
  }
  return out;
}

inline bool IsBlankCode(uint32_t ACode) { return ACode <= 0x20 || ACode == 0xA0 || ACode == 0x3000 || ACode == 2; }

// The text without any blank or control character: what must survive line wrapping.
inline std::u32string Compact(const std::string& AText) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(AText))
    if (!IsBlankCode(c)) out += c;
  return out;
}

// Length of the longest common subsequence of two texts.
inline size_t CommonSubsequence(const std::u32string& A, const std::u32string& B) {
  std::vector<size_t> row(B.size() + 1, 0), next(B.size() + 1, 0);
  for (size_t i = 1; i <= A.size(); ++i) {
    for (size_t j = 1; j <= B.size(); ++j)
      next[j] = A[i - 1] == B[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
    std::swap(row, next);
  }
  return row[B.size()];
}

// Only the ASCII letters of a text: compares texts whatever blanks were lost or added. The
// Latin ligatures (U+FB00 to U+FB06, as a glyph name may give them) count as their letters.
inline std::string Letters(const std::string& AText) {
  static const char* const Ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
    const auto u = [&](size_t k) { return static_cast<unsigned char>(AText[k]); };
    if (u(i) == 0xEF && i + 2 < AText.size() && u(i + 1) == 0xAC && u(i + 2) >= 0x80 && u(i + 2) <= 0x86) {
      out += Ligatures[u(i + 2) - 0x80];
      i += 2;
    }
  }
  return out;
}

// The glyphs of a page in text-layer order. A line is a run of glyphs on one baseline
// written left to right: a line break of the layer, a change of baseline by more than a
// third of the size, a step back to the left or a gap of more than one and a half sizes
// (as between two columns) starts a new one.
inline std::vector<TGlyph> ReadGlyphs(TPdfPage& APage) {
  std::vector<TGlyph> out;
  const int n = APage.CharCount();
  int line = 0;
  bool breakPending = false;
  for (int i = 0; i < n; ++i) {
    const uint32_t code = APage.ReadChar(i);
    if (APage.IsGeneratedChar(i) || code == 13 || code == 10) {
      if (code == 13 || code == 10) breakPending = true;
      continue;
    }
    if (IsBlankCode(code)) continue;
    TGlyph g;
    g.Code = code;
    g.Box = APage.GetCharBox(i);
    g.Origin = APage.GetCharOrigin(i);
    g.Size = APage.GetCharFontSize(i);
    g.Index = i;
    if (!out.empty()) {
      const TGlyph& p = out.back();
      const double unit = std::max(1.0, std::max(p.Size, g.Size));
      if (breakPending || std::fabs(p.Origin.Y - g.Origin.Y) > unit / 3 || g.Origin.X < p.Origin.X - 0.5 ||
          g.Box.Left > p.Box.Right + 1.5 * unit)
        ++line;
    }
    breakPending = false;
    g.Line = line;
    out.push_back(g);
  }
  return out;
}

inline TPdfRect Grow(const TPdfRect& AR, double AD) {
  return TPdfRect::New(AR.Left - AD, AR.Top + AD, AR.Right + AD, AR.Bottom - AD);
}

inline bool Contains(const TPdfRect& AR, double AX, double AY) {
  return AX >= AR.Left && AX <= AR.Right && AY >= AR.Bottom && AY <= AR.Top;
}

// How far AInner reaches beyond AOuter (0 when inside).
inline double Overflow(const TPdfRect& AInner, const TPdfRect& AOuter) {
  return std::max({0.0, AOuter.Left - AInner.Left, AInner.Right - AOuter.Right, AOuter.Bottom - AInner.Bottom,
                   AInner.Top - AOuter.Top});
}

// Width and height of the intersection (0 when apart).
inline std::pair<double, double> Intersection(const TPdfRect& A, const TPdfRect& B) {
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  return {std::max(0.0, w), std::max(0.0, h)};
}

inline double DistanceToRect(const TPdfRect& AR, double AX, double AY) {
  const double dx = std::max({0.0, AR.Left - AX, AX - AR.Right});
  const double dy = std::max({0.0, AR.Bottom - AY, AY - AR.Top});
  return std::hypot(dx, dy);
}

// The block a written line belongs to: the one holding (or nearest to) its first glyph's
// baseline start, since every line is written from its block's left edge.
inline int OwnerBlock(const std::vector<TSourceBlock>& ABlocks, const TGlyph& AFirst) {
  const double x = AFirst.Box.Left + 0.5, y = AFirst.Origin.Y;
  int best = -1;
  double bestDist = 1e18;
  for (size_t b = 0; b < ABlocks.size(); ++b) {
    const double d = DistanceToRect(ABlocks[b].Bounds, x, y);
    if (d < bestDist) best = static_cast<int>(b), bestDist = d;
  }
  return best;
}

// Page objects by type, forms entered (their children counted, the form itself as well).
struct TObjectInventory {
  std::vector<TPdfRect> Images;
  std::vector<TPdfRect> Paths;
  int Shadings = 0;
  int Forms = 0;
  int Texts = 0;
};

inline void Collect(const std::vector<TPdfPageObjectHandle>& AObjects, TObjectInventory& AOut) {
  for (const auto& o : AObjects) {
    if (!o) continue;
    switch (o->Type) {
      case TPageObjectType::potImage: AOut.Images.push_back(o->Bounds); break;
      case TPageObjectType::potPath: AOut.Paths.push_back(o->Bounds); break;
      case TPageObjectType::potShading: ++AOut.Shadings; break;
      case TPageObjectType::potText: ++AOut.Texts; break;
      case TPageObjectType::potForm:
        ++AOut.Forms;
        Collect(o->Children, AOut);
        break;
      default: break;
    }
  }
}

inline TObjectInventory ReadInventory(TPdfPage& APage) {
  TObjectInventory inv;
  Collect(ReadPageObjects(APage), inv);
  return inv;
}

// How many of ASource have a counterpart in AOutput with every edge within ATol points.
inline int CountKept(const std::vector<TPdfRect>& ASource, const std::vector<TPdfRect>& AOutput, double ATol,
                     std::vector<TPdfRect>* AMissing = nullptr) {
  int kept = 0;
  std::vector<bool> used(AOutput.size(), false);
  for (const TPdfRect& s : ASource) {
    bool found = false;
    for (size_t i = 0; i < AOutput.size() && !found; ++i) {
      const TPdfRect& o = AOutput[i];
      if (!used[i] && std::fabs(o.Left - s.Left) <= ATol && std::fabs(o.Right - s.Right) <= ATol &&
          std::fabs(o.Top - s.Top) <= ATol && std::fabs(o.Bottom - s.Bottom) <= ATol)
        used[i] = found = true;
    }
    if (found)
      ++kept;
    else if (AMissing)
      AMissing->push_back(s);
  }
  return kept;
}

// Embedded font programs of a PDF file (FontFile, FontFile2, FontFile3 streams) read from
// the file's bytes: how many and their stored (compressed) length. Objects packed into
// object streams are not seen; Unresolved counts references that were not found.
struct TFontBytes {
  int Count = 0;
  size_t Bytes = 0;
  int Unresolved = 0;
  int FontDicts = 0;  // font dictionaries (/Type /Font), composite and simple
};

inline TFontBytes EmbeddedFontBytes(const std::string& APdf) {
  TFontBytes r;
  static const std::regex ref(R"(/FontFile[23]?\s+(\d+)\s+(\d+)\s+R)");
  std::vector<long> objects;
  for (auto it = std::sregex_iterator(APdf.begin(), APdf.end(), ref); it != std::sregex_iterator(); ++it) {
    const long n = std::stol((*it)[1]);
    if (std::find(objects.begin(), objects.end(), n) == objects.end()) objects.push_back(n);
  }
  auto findObject = [&](long AN) -> size_t {
    const std::string head = std::to_string(AN) + " 0 obj";
    size_t pos = 0;
    while ((pos = APdf.find(head, pos)) != std::string::npos) {
      if (pos == 0 || APdf[pos - 1] == '\n' || APdf[pos - 1] == '\r' || APdf[pos - 1] == ' ') return pos + head.size();
      pos += head.size();
    }
    return std::string::npos;
  };
  static const std::regex fontDict(R"(/Type\s*/Font\b)");
  r.FontDicts = static_cast<int>(std::distance(std::sregex_iterator(APdf.begin(), APdf.end(), fontDict), std::sregex_iterator()));
  static const std::regex lengthRe(R"(/Length\s+(\d+)(\s+(\d+)\s+R)?)");
  static const std::regex intRe(R"(^\s*(\d+))");
  for (long n : objects) {
    const size_t at = findObject(n);
    if (at == std::string::npos) {
      ++r.Unresolved;
      continue;
    }
    const size_t streamAt = APdf.find("stream", at);
    const std::string dict = APdf.substr(at, std::min<size_t>(streamAt == std::string::npos ? 2000 : streamAt - at, 4000));
    std::smatch m;
    if (!std::regex_search(dict, m, lengthRe)) {
      ++r.Unresolved;
      continue;
    }
    size_t length = std::stoul(m[1]);
    if (m[2].matched) {
      const size_t lat = findObject(std::stol(m[1]));
      std::smatch v;
      const std::string tail = lat == std::string::npos ? std::string() : APdf.substr(lat, 40);
      if (lat == std::string::npos || !std::regex_search(tail, v, intRe)) {
        ++r.Unresolved;
        continue;
      }
      length = std::stoul(v[1]);
    }
    ++r.Count;
    r.Bytes += length;
  }
  return r;
}

// --- renderings ------------------------------------------------------------------------

// The page drawn on white at ADpi (page point (0, Height) is pixel (0, 0)).
inline TBitmap RenderAt(TPdfPage& APage, double ADpi) {
  const int w = static_cast<int>(std::lround(APage.Width() * ADpi / 72));
  const int h = static_cast<int>(std::lround(APage.Height() * ADpi / 72));
  TBitmap bmp(w, h, 0xFFFFFFFF);
  APage.Draw(bmp, 0, 0, w, h);
  return bmp;
}

// The pixels of a page rectangle in a rendering at ADpi of a page APageHeight points high,
// clipped to the bitmap: left, top, right, bottom (exclusive).
inline std::array<int, 4> PixelRect(const TBitmap& ABmp, const TPdfRect& AR, double ADpi, double APageHeight) {
  const double k = ADpi / 72;
  auto clampX = [&](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, ABmp.Width()); };
  auto clampY = [&](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, ABmp.Height()); };
  return {clampX(AR.Left * k), clampY((APageHeight - AR.Top) * k), clampX(AR.Right * k),
          clampY((APageHeight - AR.Bottom) * k)};
}

// Share of the rectangle's pixels clearly darker than the white page (luma below 160; 0 for
// an empty rectangle).
inline double DarkShare(const TBitmap& ABmp, const TPdfRect& AR, double ADpi, double APageHeight) {
  const auto [l, t, r, b] = PixelRect(ABmp, AR, ADpi, APageHeight);
  size_t dark = 0, all = 0;
  for (int y = t; y < b; ++y) {
    const uint8_t* p = ABmp.ScanLine(y);
    for (int x = l; x < r; ++x, ++all)
      if (0.114 * p[x * 4] + 0.587 * p[x * 4 + 1] + 0.299 * p[x * 4 + 2] < 160) ++dark;
  }
  return all ? static_cast<double>(dark) / all : 0.0;
}

// Mean absolute difference per colour channel (0-255) of two renderings of the same size
// inside a rectangle, leaving out the pixels of the AExclude rectangles; 255 when the sizes
// differ.
inline double MeanDifference(const TBitmap& A, const TBitmap& B, const TPdfRect& AR, double ADpi, double APageHeight,
                             const std::vector<TPdfRect>& AExclude = {}) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return 255;
  const auto [l, t, r, b] = PixelRect(A, AR, ADpi, APageHeight);
  std::vector<std::array<int, 4>> skip;
  for (const TPdfRect& e : AExclude) skip.push_back(PixelRect(A, e, ADpi, APageHeight));
  double sum = 0;
  size_t n = 0;
  for (int y = t; y < b; ++y) {
    const uint8_t* p = A.ScanLine(y);
    const uint8_t* q = B.ScanLine(y);
    for (int x = l; x < r; ++x) {
      bool skipped = false;
      for (const auto& s : skip) skipped = skipped || (x >= s[0] && x < s[2] && y >= s[1] && y < s[3]);
      if (skipped) continue;
      for (int c = 0; c < 3; ++c, ++n) sum += std::abs(static_cast<int>(p[x * 4 + c]) - static_cast<int>(q[x * 4 + c]));
    }
  }
  return n ? sum / n : 0.0;
}

}  // namespace pdft::quality
