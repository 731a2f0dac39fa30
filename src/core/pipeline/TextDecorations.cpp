#include "core/pipeline/TextDecorations.h"

#include <algorithm>
#include <cmath>

namespace pdft {

namespace {

bool IsLetter(uint32_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C >= 0xC0; }

// The tallest text an underline is looked for under, in points.
constexpr double TallestUnderlinedSize = 40;

}  // namespace

void TUnderlinedText::Index() {
  FIndexed = true;
  if (!FPage || FRewritten.empty()) return;
  const int count = FPage->CharCount();
  std::vector<TPdfPoint> centres;
  for (int i = 0; i < count; ++i) {
    if (FPage->IsGeneratedChar(i)) continue;
    const uint32_t c = FPage->ReadChar(i);
    if (c <= ' ' || c == 0xA0) continue;
    TChar ch;
    ch.Box = FPage->GetCharBox(i);
    if (ch.Box.Top < ch.Box.Bottom) std::swap(ch.Box.Top, ch.Box.Bottom);
    if (ch.Box.Right < ch.Box.Left) std::swap(ch.Box.Left, ch.Box.Right);
    ch.Baseline = FPage->GetCharOrigin(i).Y;
    ch.Size = FPage->GetCharFontSize(i);
    ch.Letter = IsLetter(c);
    if (!(ch.Size > 0)) continue;
    FChars.push_back(ch);
    centres.push_back({(ch.Box.Left + ch.Box.Right) / 2, (ch.Box.Top + ch.Box.Bottom) / 2});
  }
  FGrid = std::make_unique<TPagePointGrid>(std::move(centres));
}

bool TUnderlinedText::IsUnderline(const TPdfRect& APath) {
  const double length = APath.Right - APath.Left, thickness = APath.Top - APath.Bottom;
  if (!(length > 0) || thickness < 0 || thickness > 3) return false;
  const double y = (APath.Top + APath.Bottom) / 2;
  // Only under the text written again.
  const bool inBlock = std::any_of(FRewritten.begin(), FRewritten.end(), [&](const TPdfRect& R) {
    return APath.Left >= R.Left - 2 && APath.Right <= R.Right + 2 && y > R.Bottom - 2 && y < R.Top;
  });
  if (!inBlock) return false;
  if (!FIndexed) Index();
  if (!FGrid) return false;
  int chars = 0;
  bool letters = false;
  double left = APath.Right, right = APath.Left, size = 0;
  const TPdfRect above{APath.Left, y + TallestUnderlinedSize, APath.Right, y};
  FGrid->ForEachInside(above, [&](int AIndex) {
    const TChar& c = FChars[static_cast<size_t>(AIndex)];
    // The line lies below the baseline, within the descent of the character's size, and
    // is thin beside it.
    const double depth = c.Baseline - y;
    if (!(depth > 0.02 * c.Size && depth <= 0.45 * c.Size) || thickness > 0.15 * c.Size) return;
    ++chars;
    letters = letters || c.Letter;
    left = std::min(left, c.Box.Left);
    right = std::max(right, c.Box.Right);
    size = std::max(size, c.Size);
  });
  if (chars < 3 || !letters) return false;
  const double covered = std::min(right, APath.Right) - std::max(left, APath.Left);
  return covered >= 0.75 * length && length <= (right - left) + size;
}

}  // namespace pdft
