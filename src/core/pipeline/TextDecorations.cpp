#include "core/pipeline/TextDecorations.h"

#include <algorithm>
#include <cmath>
#include <map>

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

namespace {

bool SameColour(const TFontInfo& A, const TFontInfo& B) {
  return A.FillR == B.FillR && A.FillG == B.FillG && A.FillB == B.FillB && A.FillA == B.FillA &&
         A.StrokeR == B.StrokeR && A.StrokeG == B.StrokeG && A.StrokeB == B.StrokeB && A.StrokeA == B.StrokeA;
}

bool IsAsciiAlnum(unsigned char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// Starts of the whole-word occurrences of AWord in AText: no ASCII letter or digit right
// before or after ("12" is not found in "112").
std::vector<size_t> WordPlaces(const std::string& AText, const std::string& AWord) {
  std::vector<size_t> places;
  if (AWord.empty()) return places;
  for (size_t p = AText.find(AWord); p != std::string::npos; p = AText.find(AWord, p + 1)) {
    const bool before = p > 0 && IsAsciiAlnum(static_cast<unsigned char>(AText[p - 1]));
    const size_t end = p + AWord.size();
    const bool after = end < AText.size() && IsAsciiAlnum(static_cast<unsigned char>(AText[end]));
    if (!before && !after) places.push_back(p);
  }
  return places;
}

// The words of a text object: split at blanks, the punctuation around them left off. A
// word is kept when it holds a digit or is two bytes or longer.
std::vector<std::string> WordsOf(const std::string& AText) {
  static const std::string leading = "([{\"'", trailing = ".,;:!?)]}\"'";
  std::vector<std::string> words;
  size_t i = 0;
  while (i < AText.size()) {
    while (i < AText.size() && static_cast<unsigned char>(AText[i]) <= ' ') ++i;
    size_t end = i;
    while (end < AText.size() && static_cast<unsigned char>(AText[end]) > ' ') ++end;
    size_t b = i, e = end;
    while (b < e && leading.find(AText[b]) != std::string::npos) ++b;
    while (e > b && trailing.find(AText[e - 1]) != std::string::npos) --e;
    if (e > b) {
      std::string w = AText.substr(b, e - b);
      const bool digit = std::any_of(w.begin(), w.end(), [](char C) { return C >= '0' && C <= '9'; });
      if (digit || w.size() >= 2) words.push_back(std::move(w));
    }
    i = end;
  }
  return words;
}

}  // namespace

TPageTextColours::TPageTextColours(const std::vector<TPdfPageObjectHandle>& AObjects) {
  auto isText = [](const TPdfPageObjectHandle& O) { return O && O->Type == TPageObjectType::potText && !O->Text.empty(); };
  const TPdfPageObject* first = nullptr;
  bool several = false;
  for (const TPdfPageObjectHandle& object : AObjects) {
    if (!isText(object)) continue;
    if (!first) first = object.get();
    if (!SameColour(first->Font, object->Font)) {
      several = true;
      break;
    }
  }
  if (!several) return;
  std::vector<TPdfPoint> centres;
  for (const TPdfPageObjectHandle& object : AObjects) {
    if (!isText(object)) continue;
    FRuns.push_back(object);
    const TPdfRect& b = object->Bounds;
    centres.push_back({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2});
  }
  FGrid = std::make_unique<TPagePointGrid>(std::move(centres));
}

std::vector<TColouredWord> TPageTextColours::KeptWords(const TPdfRect& ARect, const TFontInfo& ABlock,
                                                       const std::string& ASource,
                                                       const std::string& ATranslation) const {
  std::vector<TColouredWord> kept;
  if (!FGrid) return kept;
  // The block's words in other colours, in page order, with how often each is met so.
  std::vector<int> inside;
  FGrid->ForEachInside(ARect, [&](int AIndex) { inside.push_back(AIndex); });
  std::sort(inside.begin(), inside.end());
  struct TSeen {
    TFontInfo Colour;
    int Count = 0;
    bool Mixed = false;  // met in two colours
  };
  std::map<std::string, TSeen> seen;
  std::vector<std::string> order;
  for (int index : inside) {
    const TPdfPageObject& run = *FRuns[static_cast<size_t>(index)];
    if (SameColour(run.Font, ABlock)) continue;
    for (std::string& word : WordsOf(run.Text)) {
      auto [it, added] = seen.try_emplace(word);
      if (added) {
        it->second.Colour = run.Font;
        order.push_back(word);
      } else if (!SameColour(it->second.Colour, run.Font)) {
        it->second.Mixed = true;
      }
      ++it->second.Count;
    }
  }
  for (const std::string& word : order) {
    const TSeen& s = seen[word];
    if (s.Mixed) continue;
    // Met as often in the translation as in the source, and in the source only in colour.
    const size_t source = WordPlaces(ASource, word).size();
    if (source == 0 || source != static_cast<size_t>(s.Count)) continue;
    if (WordPlaces(ATranslation, word).size() != source) continue;
    kept.push_back({word, s.Colour});
  }
  return kept;
}

std::vector<TColouredSpan> ColouredSpans(const std::string& ALine, const std::vector<TColouredWord>& AWords) {
  std::vector<TColouredSpan> spans;
  for (size_t w = 0; w < AWords.size(); ++w)
    for (size_t p : WordPlaces(ALine, AWords[w].Word)) spans.push_back({p, p + AWords[w].Word.size(), w});
  // Longer words first where two start together; a span inside an earlier one is dropped.
  std::sort(spans.begin(), spans.end(), [](const TColouredSpan& A, const TColouredSpan& B) {
    return A.Start != B.Start ? A.Start < B.Start : A.End > B.End;
  });
  std::vector<TColouredSpan> out;
  for (const TColouredSpan& s : spans)
    if (out.empty() || s.Start >= out.back().End) out.push_back(s);
  return out;
}

}  // namespace pdft
