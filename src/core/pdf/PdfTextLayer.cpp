#include "core/common/Utf8.h"
#include "core/pdf/PdfTextLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace pdft {

std::u32string Utf8ToU32(const std::string& AText) {
  std::u32string out;
  const auto* s = reinterpret_cast<const unsigned char*>(AText.data());
  size_t n = AText.size(), i = 0;
  while (i < n) {
    unsigned c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool bad = false;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (bad) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += static_cast<char32_t>(cp);
    i += len;
  }
  return out;
}


namespace {

bool IsBlank(uint32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B); }
bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }
bool IsSpaceLike(uint32_t c) { return IsBlank(c) || IsBreak(c); }
bool IsHyphen(uint32_t c) { return c == '-' || c == 0xAD || c == 0x2010; }

bool IsLetter(uint32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c < 0xC0) return false;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  return true;
}
bool IsWordChar(uint32_t c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Simple case folding: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
uint32_t Fold(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    bool evenUpper = (c < 0x139) || (c >= 0x14A && c < 0x178);
    if (evenUpper) return (c % 2 == 0) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return (c % 2 == 1) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

TPdfRect Unite(const TPdfRect& a, const TPdfRect& b) {
  return TPdfRect::New(std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right),
                       std::min(a.Bottom, b.Bottom));
}

bool HasArea(const TPdfRect& r) { return r.Right > r.Left && r.Top > r.Bottom; }

}  // namespace

namespace {

// A character as MuPDF found it, in MuPDF's page space (y down).
struct TRawChar {
  uint32_t Code;
  bool Generated;
  float Size;
  fz_quad Quad;
  fz_point Origin;
};

TRawChar RawChar(const fz_stext_char* ACh) {
  uint32_t code = ACh->c < 0 ? 0xFFFD : static_cast<uint32_t>(ACh->c);
  if (IsBlank(code)) code = ' ';
  return {code, false, ACh->size, ACh->quad, ACh->origin};
}

// MuPDF starts a new line for every text object, so words placed one by one on a
// baseline arrive as separate lines. A line that continues the previous one on the same
// baseline, to its right and not far away, is joined to it; when the glyphs leave a gap,
// ABlank gets the blank that covers it.
bool ContinuesLine(const TRawChar& ALast, fz_point ADir, const TRawChar& AFirst, fz_point AFirstDir,
                   bool& AGap, TRawChar& ABlank) {
  const fz_point d = ADir;
  const bool sameDir = std::fabs(d.x - AFirstDir.x) < 0.01f && std::fabs(d.y - AFirstDir.y) < 0.01f;
  const float size = std::max(1.0f, std::max(ALast.Size, AFirst.Size));
  // Where the previous line's last glyph ends, along the baseline.
  const float lastEnd = (ALast.Quad.lr.x - ALast.Origin.x) * d.x + (ALast.Quad.lr.y - ALast.Origin.y) * d.y;
  const float dx = AFirst.Origin.x - ALast.Origin.x, dy = AFirst.Origin.y - ALast.Origin.y;
  const float along = dx * d.x + dy * d.y - lastEnd;
  const float across = -dx * d.y + dy * d.x;
  if (!(sameDir && std::fabs(across) < 0.2f * size && along > -0.3f * size && along < 2.5f * size)) return false;
  const bool blankThere = ALast.Code == ' ' || AFirst.Code == ' ';
  AGap = along > 0.15f * size && !blankThere;
  if (AGap) {
    ABlank = ALast;
    ABlank.Code = ' ';
    ABlank.Generated = true;
    ABlank.Quad.ul = ALast.Quad.ur;
    ABlank.Quad.ll = ALast.Quad.lr;
    ABlank.Quad.ur = AFirst.Quad.ul;
    ABlank.Quad.lr = AFirst.Quad.ll;
    ABlank.Origin = fz_make_point(ALast.Origin.x + lastEnd * d.x, ALast.Origin.y + lastEnd * d.y);
  }
  return true;
}

}  // namespace

// One pass over MuPDF's lines: each is joined to the line before or starts a line of its
// own, and its characters go straight to the layer in user space.
TPdfTextLayer::TPdfTextLayer(fz_stext_page* APage, const float AToUser[6]) {
  const fz_matrix toUser = fz_make_matrix(AToUser[0], AToUser[1], AToUser[2], AToUser[3], AToUser[4], AToUser[5]);
  size_t total = 0;
  for (fz_stext_block* block = APage->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next)
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) total += 1;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) total += 3;  // a blank or a break
  }
  FChars.reserve(total);
  auto push = [&](const TRawChar& ACh, int ALine) {
    TPdfTextChar c;
    c.Code = ACh.Code;
    c.Generated = ACh.Generated;
    c.FontSize = ACh.Size;
    c.Line = ALine;
    const fz_rect u = fz_transform_rect(fz_rect_from_quad(ACh.Quad), toUser);
    c.Box = TPdfRect::New(u.x0, u.y1, u.x1, u.y0);
    const fz_point o = fz_transform_point(ACh.Origin, toUser);
    c.Origin = {o.x, o.y};
    FChars.push_back(c);
  };
  // Lines are separated by a generated CR LF placed at the end of the previous line. A
  // hyphen that ends the previous line (after a letter) is reported as code 2, unless it
  // is one of a compound's own hyphens ("side-by-" before "side"): a word that already
  // holds a hyphen is broken only there, never by hyphenation.
  auto breakLine = [&]() {
    const size_t last = FChars.size() - 1;
    if (IsHyphen(FChars[last].Code) && last > 0 && !FChars[last].Generated && IsLetter(FChars[last - 1].Code) &&
        FChars[last - 1].Line == FChars[last].Line) {
      size_t k = last - 1;
      while (k > 0 && IsLetter(FChars[k - 1].Code) && FChars[k - 1].Line == FChars[last].Line) --k;
      const bool compound = k > 0 && IsHyphen(FChars[k - 1].Code) && FChars[k - 1].Line == FChars[last].Line &&
                            k > 1 && IsLetter(FChars[k - 2].Code);
      if (!compound) FChars[last].Code = 2;
    }
    TPdfTextChar brk;
    brk.Generated = true;
    brk.Line = FChars[last].Line;
    brk.FontSize = FChars[last].FontSize;
    brk.Box = TPdfRect::New(FChars[last].Box.Right, FChars[last].Box.Top, FChars[last].Box.Right,
                            FChars[last].Box.Top);
    brk.Origin = {FChars[last].Box.Right, FChars[last].Origin.Y};
    brk.Code = '\r';
    FChars.push_back(brk);
    brk.Code = '\n';
    FChars.push_back(brk);
  };
  int lineNo = -1;
  bool open = false;  // a line is being written
  fz_point dir{1, 0};  // the direction of the line being written (of its first part)
  TRawChar last{};     // its last character, in MuPDF's space
  for (fz_stext_block* block = APage->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      if (!line->first_char) continue;
      const TRawChar first = RawChar(line->first_char);
      bool gap = false;
      TRawChar blank{};
      if (open && ContinuesLine(last, dir, first, line->dir, gap, blank)) {
        if (gap) push(blank, lineNo);
      } else {
        if (!FChars.empty()) breakLine();
        ++lineNo;
        dir = line->dir;
        open = true;
      }
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        last = RawChar(ch);
        push(last, lineNo);
      }
    }
  }
}

void TPdfTextLayer::MoveOrigins(const std::vector<std::pair<TPdfPoint, TPdfPoint>>& AMoves) {
  if (AMoves.empty()) return;
  for (TPdfTextChar& c : FChars) {
    if (c.Generated) continue;
    for (const auto& [from, to] : AMoves)
      if (std::fabs(c.Origin.X - from.X) <= 0.01 && std::fabs(c.Origin.Y - from.Y) <= 0.01) {
        c.Origin = to;
        break;
      }
  }
}

std::string TPdfTextLayer::Text(int AIndex, int ACount) const {
  std::string out;
  if (ACount <= 0) return out;
  long long from = std::max(0, AIndex);
  long long to = std::min<long long>(Count(), static_cast<long long>(AIndex) + ACount);
  for (long long i = from; i < to; ++i) AppendUtf8(out, FChars[i].Code);
  return out;
}

int TPdfTextLayer::CharIndexAt(double AX, double AY, double ATolX, double ATolY) const {
  int best = -1;
  double bestDist = std::numeric_limits<double>::max();
  ATolX = std::fabs(ATolX);
  ATolY = std::fabs(ATolY);
  for (int i = 0; i < Count(); ++i) {
    const TPdfTextChar& c = FChars[i];
    if (c.Generated) continue;
    const TPdfRect& b = c.Box;
    if (AX >= b.Left && AX <= b.Right && AY >= b.Bottom && AY <= b.Top) return i;
    if (AX >= b.Left - ATolX && AX <= b.Right + ATolX && AY >= b.Bottom - ATolY && AY <= b.Top + ATolY) {
      double dx = AX < b.Left ? b.Left - AX : (AX > b.Right ? AX - b.Right : 0);
      double dy = AY < b.Bottom ? b.Bottom - AY : (AY > b.Top ? AY - b.Top : 0);
      double d = dx * dx + dy * dy;
      if (d < bestDist) {
        bestDist = d;
        best = i;
      }
    }
  }
  return best;
}

std::string TPdfTextLayer::BoundedText(double ALeft, double ATop, double ARight, double ABottom) const {
  double l = std::min(ALeft, ARight), r = std::max(ALeft, ARight);
  double lo = std::min(ATop, ABottom), hi = std::max(ATop, ABottom);
  std::string out;
  int prev = -1;
  for (int i = 0; i < Count(); ++i) {
    const TPdfTextChar& c = FChars[i];
    if (c.Generated || c.Code == ' ') continue;
    const TPdfRect& b = c.Box;
    bool meets = b.Left < r && b.Right > l && b.Bottom < hi && b.Top > lo;
    if (!meets) continue;
    if (prev >= 0) {
      bool lineBreak = FChars[prev].Line != c.Line;
      bool blank = false;
      for (int k = prev + 1; k < i; ++k) {
        if (FChars[k].Code == ' ') blank = true;
        if (FChars[k].Code == '\n') lineBreak = true;
      }
      if (lineBreak) out += "\r\n";
      else if (blank) out += ' ';
    }
    AppendUtf8(out, c.Code);
    prev = i;
  }
  return out;
}

std::vector<bool> TPdfTextLayer::RaisedDigits() const {
  std::vector<bool> raised(FChars.size(), false);
  auto isDigit = [&](size_t I) { return !FChars[I].Generated && FChars[I].Code >= '0' && FChars[I].Code <= '9'; };
  auto isBlank = [&](size_t I) { return FChars[I].Generated || FChars[I].Code == ' ' || FChars[I].Code == 0xA0; };
  for (size_t i = 0; i < FChars.size();) {
    if (!isDigit(i)) {
      ++i;
      continue;
    }
    // A run of digits of one size.
    size_t end = i + 1;
    while (end < FChars.size() && isDigit(end) && FChars[end].FontSize == FChars[i].FontSize) ++end;
    const TPdfTextChar& first = FChars[i];
    const TPdfTextChar& last = FChars[end - 1];
    const double size = first.FontSize;
    // Beside it, the nearest character that is no blank: raised above its baseline and set
    // smaller, on its line (next to it, not a line away). A neighbour as small as the run
    // is part of a raised expression ("10⁻³", an index): those are left as they are.
    bool raisedBeside = false, smallBeside = false;
    auto compare = [&](const TPdfTextChar& ANeighbour, double AGap) {
      const double ref = ANeighbour.FontSize;
      if (!(ref > 0) || !(size > 0)) return;
      if (size >= 0.85 * ref) {
        smallBeside = true;
        return;
      }
      const double rise = first.Origin.Y - ANeighbour.Origin.Y;
      if (rise > 0.15 * ref && rise < 0.8 * ref && AGap < ref) raisedBeside = true;
    };
    size_t before = i;
    while (before > 0 && isBlank(before - 1)) --before;
    if (before > 0) compare(FChars[before - 1], first.Box.Left - FChars[before - 1].Box.Right);
    size_t after = end;
    while (after < FChars.size() && isBlank(after)) ++after;
    if (after < FChars.size()) compare(FChars[after], FChars[after].Box.Left - last.Box.Right);
    if (end - i <= 3 && raisedBeside && !smallBeside)
      for (size_t k = i; k < end; ++k) raised[k] = true;
    i = end;
  }
  return raised;
}

std::vector<std::string> TPdfTextLayer::RegionTexts(const std::vector<TPdfRectArray>& ARegions,
                                                    bool ARaisedDigits) const {
  static const char32_t superscripts[] = {0x2070, 0xB9, 0xB2, 0xB3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
  const std::vector<bool> raised = ARaisedDigits ? RaisedDigits() : std::vector<bool>{};
  std::vector<std::string> out(ARegions.size());
  std::vector<int> prev(ARegions.size(), -1);
  auto holds = [](const TPdfRect& R, double AX, double AY) {
    return AX >= std::min(R.Left, R.Right) && AX <= std::max(R.Left, R.Right) && AY >= std::min(R.Top, R.Bottom) &&
           AY <= std::max(R.Top, R.Bottom);
  };
  // Each region's extent: a character outside it is in none of the region's rectangles.
  struct TExtent {
    double X0, Y0, X1, Y1;
  };
  std::vector<TExtent> extents;
  extents.reserve(ARegions.size());
  for (const TPdfRectArray& region : ARegions) {
    TExtent e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const TPdfRect& r : region) {
      e.X0 = std::min(e.X0, std::min(r.Left, r.Right));
      e.X1 = std::max(e.X1, std::max(r.Left, r.Right));
      e.Y0 = std::min(e.Y0, std::min(r.Top, r.Bottom));
      e.Y1 = std::max(e.Y1, std::max(r.Top, r.Bottom));
    }
    extents.push_back(e);
  }
  // Blanks and line feeds before each character, to tell what lies between two
  // characters of a region without walking the characters of other regions.
  std::vector<int> blanks(FChars.size() + 1, 0), feeds(FChars.size() + 1, 0);
  for (size_t i = 0; i < FChars.size(); ++i) {
    blanks[i + 1] = blanks[i] + (FChars[i].Code == ' ');
    feeds[i + 1] = feeds[i] + (FChars[i].Code == '\n');
  }
  // The regions whose extent meets each cell of a grid over all extents, in region order,
  // so a character is tried only against the regions near it (a page has hundreds of
  // blocks and thousands of characters). Regions of an extent that is not a finite box
  // are tried for every character, in their place in the order.
  constexpr int KCells = 32;
  double gx0 = std::numeric_limits<double>::infinity(), gy0 = gx0, gx1 = -gx0, gy1 = -gx0;
  std::vector<size_t> everywhere;
  const auto finite = [](const TExtent& e) {
    return std::isfinite(e.X0) && std::isfinite(e.X1) && std::isfinite(e.Y0) && std::isfinite(e.Y1) && e.X0 <= e.X1 &&
           e.Y0 <= e.Y1;
  };
  for (size_t g = 0; g < extents.size(); ++g) {
    const TExtent& e = extents[g];
    if (!finite(e)) {
      // An empty region holds nothing; any other is tried everywhere.
      if (!ARegions[g].empty()) everywhere.push_back(g);
      continue;
    }
    gx0 = std::min(gx0, e.X0);
    gy0 = std::min(gy0, e.Y0);
    gx1 = std::max(gx1, e.X1);
    gy1 = std::max(gy1, e.Y1);
  }
  const bool gridded = gx0 <= gx1 && gy0 <= gy1;
  const double cw = gridded && gx1 > gx0 ? (gx1 - gx0) / KCells : 1, ch = gridded && gy1 > gy0 ? (gy1 - gy0) / KCells : 1;
  const auto cellOf = [&](double v, double origin, double size) {
    return std::clamp(static_cast<int>(std::floor((v - origin) / size)), 0, KCells - 1);
  };
  std::vector<std::vector<size_t>> cells(gridded ? KCells * KCells : 0);
  if (gridded)
    for (size_t g = 0; g < extents.size(); ++g) {
      const TExtent& e = extents[g];
      if (!finite(e)) continue;
      const int cx0 = cellOf(e.X0, gx0, cw), cx1 = cellOf(e.X1, gx0, cw);
      const int cy0 = cellOf(e.Y0, gy0, ch), cy1 = cellOf(e.Y1, gy0, ch);
      for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) cells[static_cast<size_t>(cy * KCells + cx)].push_back(g);
    }
  static const std::vector<size_t> none;
  for (int i = 0; i < Count(); ++i) {
    const TPdfTextChar& c = FChars[i];
    if (c.Generated || c.Code == ' ') continue;
    const double x = (c.Box.Left + c.Box.Right) / 2, y = (c.Box.Top + c.Box.Bottom) / 2;
    size_t owner = ARegions.size();
    const auto tryRegion = [&](size_t g) {
      const TExtent& e = extents[g];
      if (x < e.X0 || x > e.X1 || y < e.Y0 || y > e.Y1) return false;
      for (const TPdfRect& r : ARegions[g])
        if (holds(r, x, y)) return true;
      return false;
    };
    if (!std::isfinite(x) || !std::isfinite(y)) {
      // Not placed on the page: every region, as they come.
      for (size_t g = 0; g < ARegions.size() && owner == ARegions.size(); ++g)
        if (tryRegion(g)) owner = g;
    } else {
      const bool inGrid = gridded && x >= gx0 && x <= gx1 && y >= gy0 && y <= gy1;
      const std::vector<size_t>& near =
          inGrid ? cells[static_cast<size_t>(cellOf(y, gy0, ch) * KCells + cellOf(x, gx0, cw))] : none;
      // The two lists merged in region order; the first region holding the centre owns it.
      size_t a = 0, b = 0;
      while (owner == ARegions.size() && (a < near.size() || b < everywhere.size())) {
        size_t g;
        if (b >= everywhere.size() || (a < near.size() && near[a] < everywhere[b])) g = near[a++];
        else g = everywhere[b++];
        if (tryRegion(g)) owner = g;
      }
    }
    if (owner == ARegions.size()) continue;
    std::string& text = out[owner];
    if (prev[owner] >= 0) {
      const int from = prev[owner] + 1;
      const bool lineBreak = FChars[prev[owner]].Line != c.Line || feeds[i] - feeds[from] > 0;
      const bool blank = blanks[i] - blanks[from] > 0;
      if (lineBreak) text += "\r\n";
      else if (blank) text += ' ';
    }
    AppendUtf8(text, !raised.empty() && raised[static_cast<size_t>(i)] ? superscripts[c.Code - '0'] : c.Code);
    prev[owner] = i;
  }
  return out;
}

TPdfRectArray TPdfTextLayer::Rects(int AIndex, int ACount) const {
  TPdfRectArray rects;
  if (ACount <= 0) return rects;
  long long from = std::max(0, AIndex);
  long long to = std::min<long long>(Count(), static_cast<long long>(AIndex) + ACount);
  int line = -1;
  bool open = false;
  TPdfRect cur;
  for (long long i = from; i < to; ++i) {
    const TPdfTextChar& c = FChars[i];
    if (c.Generated && IsBreak(c.Code)) continue;
    if (!HasArea(c.Box)) continue;
    if (open && c.Line == line) {
      cur = Unite(cur, c.Box);
    } else {
      if (open) rects.push_back(cur);
      cur = c.Box;
      line = c.Line;
      open = true;
    }
  }
  if (open) rects.push_back(cur);
  return rects;
}

int TPdfTextLayer::Find(const std::u32string& APattern, bool AMatchCase, bool AWholeWord, int AFrom, bool ABackward,
                        int& ALength) const {
  ALength = 0;
  // The pattern as tokens: characters, and 0 for a run of blanks or line breaks.
  std::u32string pat;
  for (char32_t c : APattern) {
    uint32_t u = static_cast<uint32_t>(c);
    if (IsSpaceLike(u)) {
      if (!pat.empty() && pat.back() != 0) pat += char32_t(0);
    } else {
      pat += static_cast<char32_t>(AMatchCase ? u : Fold(u));
    }
  }
  while (!pat.empty() && pat.back() == 0) pat.pop_back();
  if (pat.empty()) return -1;
  const int n = Count();
  auto code = [&](int i) {
    uint32_t c = FChars[i].Code;
    if (c == 2) c = '-';
    return AMatchCase ? c : Fold(c);
  };
  auto matchAt = [&](int start) -> int {
    int i = start;
    for (size_t k = 0; k < pat.size(); ++k) {
      if (pat[k] == 0) {
        if (i >= n || !IsSpaceLike(FChars[i].Code)) return -1;
        while (i < n && IsSpaceLike(FChars[i].Code)) ++i;
      } else {
        if (i >= n || code(i) != static_cast<uint32_t>(pat[k])) return -1;
        ++i;
      }
    }
    if (AWholeWord) {
      if (start > 0 && IsWordChar(FChars[start - 1].Code) && IsWordChar(FChars[start].Code)) return -1;
      if (i < n && IsWordChar(FChars[i].Code) && IsWordChar(FChars[i - 1].Code)) return -1;
    }
    return i - start;
  };
  if (!ABackward) {
    for (int s = std::max(0, AFrom); s < n; ++s) {
      int len = matchAt(s);
      if (len > 0) {
        ALength = len;
        return s;
      }
    }
  } else {
    for (int s = std::min(AFrom, n) - 1; s >= 0; --s) {
      int len = matchAt(s);
      if (len > 0 && s + len <= AFrom) {
        ALength = len;
        return s;
      }
    }
  }
  return -1;
}

std::vector<TPdfTextLayer::TWebLinkRange> TPdfTextLayer::FindWebLinks() const {
  std::vector<TWebLinkRange> links;
  const int n = Count();
  auto lower = [&](int i) { return Fold(FChars[i].Code); };
  auto startsWith = [&](int i, const char* s) {
    for (int k = 0; s[k]; ++k)
      if (i + k >= n || lower(i + k) != static_cast<unsigned char>(s[k])) return false;
    return true;
  };
  auto isUrlChar = [&](uint32_t c) {
    return c > 0x20 && c != 2 && c != '<' && c != '>' && c != '"' && c != '{' && c != '}' && c != '|' && c != '\\' &&
           c != '^' && c != '`' && !IsSpaceLike(c) && c < 0xFFFD;
  };
  auto isEmailChar = [&](uint32_t c) {
    return (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '.' || c == '_' || c == '-' || c == '+'));
  };
  int i = 0;
  while (i < n) {
    bool boundary = i == 0 || !IsWordChar(FChars[i - 1].Code);
    if (boundary && (startsWith(i, "http://") || startsWith(i, "https://") || startsWith(i, "www."))) {
      int e = i;
      while (e < n && isUrlChar(FChars[e].Code)) ++e;
      // Trailing punctuation belongs to the sentence, a closing bracket only when unmatched.
      while (e > i) {
        uint32_t c = FChars[e - 1].Code;
        if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'') {
          --e;
          continue;
        }
        if (c == ')' || c == ']') {
          uint32_t open = c == ')' ? '(' : '[';
          int depth = 0;
          for (int k = i; k < e; ++k) {
            if (FChars[k].Code == open) ++depth;
            if (FChars[k].Code == c) --depth;
          }
          if (depth < 0) {
            --e;
            continue;
          }
        }
        break;
      }
      std::string url = Text(i, e - i);
      bool bare = startsWith(i, "www.");
      if ((bare && e - i > 4) || (!bare && e - i > (startsWith(i, "https://") ? 8 : 7))) {
        links.push_back({i, e - i, bare ? "http://" + url : url});
      }
      i = std::max(e, i + 1);
      continue;
    }
    if (FChars[i].Code == '@' && i > 0) {
      int s = i;
      while (s > 0 && isEmailChar(FChars[s - 1].Code)) --s;
      while (s < i && !std::isalnum(static_cast<int>(FChars[s].Code))) ++s;
      int e = i + 1;
      bool dot = false;
      while (e < n && isEmailChar(FChars[e].Code)) {
        if (FChars[e].Code == '.') dot = true;
        ++e;
      }
      while (e > i + 1 && !std::isalnum(static_cast<int>(FChars[e - 1].Code))) --e;
      bool dotInDomain = false;
      for (int k = i + 1; k < e; ++k)
        if (FChars[k].Code == '.') dotInDomain = true;
      if (s < i && e > i + 1 && dot && dotInDomain && (links.empty() || links.back().Start + links.back().Count <= s)) {
        links.push_back({s, e - s, "mailto:" + Text(s, e - s)});
        i = e;
        continue;
      }
    }
    ++i;
  }
  return links;
}

}  // namespace pdft
