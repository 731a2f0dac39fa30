// The page composer's text: choosing a block's font size, wrapping and writing its lines.
#include "core/pipeline/PageCreator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/PageBoxes.h"
#include "core/pipeline/PageCreatorShared.h"
#include "core/pipeline/PagePointGrid.h"
#include "core/pipeline/TextUtils.h"
#include "core/pipeline/Translator.h"

namespace pdft {

using namespace page_creator;

namespace {

// --- closing punctuation at line starts (KeepClosingMarksOffLineStarts) ---------------

// The code point starting at APos and its length in bytes (a stray byte counts as one).
char32_t CodePointAt(const std::string& AText, size_t APos, size_t& ALength) {
  const unsigned char c = static_cast<unsigned char>(AText[APos]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (APos + n > AText.size()) n = 1;
  ALength = n;
  if (n == 1) return c;
  char32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(AText[APos + k]) & 0x3F);
  return code;
}

bool IsClosingMark(char32_t C) {
  static const std::u32string marks =
      U".,;:!?)]}%\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F";
  return marks.find(C) != std::u32string::npos;
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

bool IsWordByte(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == '-';
}

std::string Stripped(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && IsBlank(S[b])) ++b;
  while (e > b && IsBlank(S[e - 1])) --e;
  return S.substr(b, e - b);
}

// Start of the piece before APos (blanks after it belong to it): an ASCII word, else one code point.
size_t PieceBefore(const std::string& ALine, size_t APos) {
  size_t start = APos;
  while (start > 0 && IsBlank(ALine[start - 1])) --start;
  if (start == 0) return 0;
  if (IsWordByte(ALine[start - 1])) {
    while (start > 0 && IsWordByte(ALine[start - 1])) --start;
  } else {
    --start;
    while (start > 0 && (static_cast<unsigned char>(ALine[start]) & 0xC0) == 0x80) --start;
  }
  return start;
}

// Start of the last piece of a line that may move to the next line, closing marks kept with
// the piece before them; npos when the line has only one such piece.
size_t LastMovablePiece(const std::string& ALine) {
  size_t start = PieceBefore(ALine, ALine.size());
  size_t len = 0;
  while (start > 0 && IsClosingMark(CodePointAt(ALine, start, len))) start = PieceBefore(ALine, start);
  return start == 0 || Stripped(ALine.substr(0, start)).empty() ? std::string::npos : start;
}

}  // namespace

void KeepClosingMarksOffLineStarts(std::vector<std::string>& ALines,
                                   const std::function<double(const std::string&)>& AMeasure, double AWidth) {
  auto width = [&](const std::string& S) { return AMeasure(Stripped(S)); };
  std::vector<bool> grown(ALines.size(), false);
  for (size_t i = 1; i < ALines.size(); ++i) {
    size_t lead = 0, len = 0;
    while (lead < ALines[i].size() && IsBlank(ALines[i][lead])) ++lead;
    // A mark after a blank or after an empty line stays where it is.
    if (lead == 0 && !ALines[i].empty() && IsClosingMark(CodePointAt(ALines[i], 0, len)) &&
        !Stripped(ALines[i - 1]).empty() && !IsBlank(ALines[i - 1].back())) {
      size_t end = 0;
      while (end < ALines[i].size() && IsClosingMark(CodePointAt(ALines[i], end, len))) end += len;
      if (width(ALines[i - 1] + ALines[i].substr(0, end)) <= AWidth) {
        // The marks fit after the text they close.
        ALines[i - 1] += ALines[i].substr(0, end);
        ALines[i].erase(0, end);
        if (Stripped(ALines[i]).empty()) {
          ALines[i - 1] += ALines[i];
          ALines.erase(ALines.begin() + static_cast<long>(i));
          grown.erase(grown.begin() + static_cast<long>(i));
          --i;
          continue;
        }
      } else if (const size_t piece = LastMovablePiece(ALines[i - 1]); piece != std::string::npos) {
        // Otherwise the last piece of the line before comes down with them.
        ALines[i] = ALines[i - 1].substr(piece) + ALines[i];
        ALines[i - 1].erase(piece);
        grown[i] = true;
      }
    }
    // A line that grew may be too wide now: its last pieces move on to the next line.
    while (grown[i] && width(ALines[i]) > AWidth) {
      const size_t tail = LastMovablePiece(ALines[i]);
      if (tail == std::string::npos) break;
      if (i + 1 == ALines.size()) {
        ALines.emplace_back();
        grown.push_back(false);
      }
      ALines[i + 1] = ALines[i].substr(tail) + ALines[i + 1];
      ALines[i].erase(tail);
      grown[i + 1] = true;
    }
  }
}

double TPageCreator::LineSpace(const std::vector<std::string>& ALines, double AFontSize, const TPdfRect& ABounds) {
  const double gap = std::max(0.12 * AFontSize, 3.0);
  double v = gap + AFontSize;
  const double height = ABounds.Top - ABounds.Bottom;
  const double lines = static_cast<double>(ALines.size());
  for (;;) {
    if (height > lines * (v + AFontSize)) return v;
    if (v <= 0) return 0;
    v -= 1;
  }
}

int TPageCreator::FindOptimalFontSize(const std::function<double(const std::string&, double)>& AMeasure,
                                      const std::string& S, double ABoxWidth, double ABoxHeight, int AMinFontSize,
                                      int AMaxFontSize) {
  // Word wrap as a text layout does it: words (with their following blanks) stay whole,
  // a line break starts a new line, a word wider than the box takes a line of its own.
  auto neededHeight = [&](int ASize) {
    int lines = 0;
    for (const std::string& paragraph : TextToLines(S)) {
      double lineWidth = 0;
      int paragraphLines = 1;
      size_t pos = 0;
      while (pos < paragraph.size()) {
        size_t end = paragraph.find(' ', pos);
        end = end == std::string::npos ? paragraph.size() : end + 1;
        const double w = AMeasure(paragraph.substr(pos, end - pos), ASize);
        if (lineWidth > 0 && lineWidth + w > ABoxWidth) {
          ++paragraphLines;
          lineWidth = w;
        } else {
          lineWidth += w;
        }
        pos = end;
      }
      lines += paragraphLines;
    }
    return lines * ASize * 1.2;
  };
  int low = AMinFontSize, high = AMaxFontSize, result = AMinFontSize;
  while (low <= high) {
    int mid = (high - low) / 2 + low;
    if (mid == 0) mid = 1;
    const double h = neededHeight(mid);
    if (h > 0 && h <= ABoxHeight) {
      result = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return result;
}

double TPageCreator::MeasureText(const std::string& AText, double ASize) const {
  return FTargetPdfView.MeasureText(AText, ASize);
}

void TPageCreator::WritePageText(TPdfPageFrame& APdfView) {
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  std::vector<TPdfRect> boxes;
  boxes.reserve(FRects.size());
  for (const TTextRect& block : FRects) {
    const TPdfRect pageRect =
        Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    boxes.push_back(ClampToPage(Shifted(pageRect, FShiftX, FShiftY), pageWidth, pageHeight));
  }
  // Text running up or down the page (a stamp in the margin, an axis label, a rotated
  // table) cannot be written turned: its blocks keep the source's glyphs as pictures, one
  // per region of turned blocks lying together, and take no room from the blocks around.
  const std::vector<bool>& vertical = FVertical;
  std::vector<TPdfRect> turned;
  for (size_t i = 0; i < FRects.size(); ++i) {
    if (!vertical[i]) continue;
    const TTextRect& block = FRects[i];
    turned.push_back(Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom))));
    boxes[i] = TPdfRect{};
  }
  for (const TPdfRect& region : TurnedRegions(turned, FRewritten)) CopyRegionAsPicture(region, true, true);
  std::vector<float> sizes;
  sizes.reserve(FRects.size());
  for (const TTextRect& block : FRects) sizes.push_back(block.FontSize);
  SeparateBoxes(boxes, sizes);
  const std::vector<TPdfRect> pictures = InlinePictures(APdfView, boxes);
  {
    std::vector<TPdfPageObjectHandle> objects;
    const int count = APdfView.GetObjectCount();
    objects.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) objects.push_back(APdfView.GetObjectHandle(i));
    FTextColours = std::make_unique<TPageTextColours>(objects);
  }
  for (size_t i = 0; i < FRects.size(); ++i) {
    if (FOnProcessMessages) FOnProcessMessages();
    if (vertical[i]) continue;
    // The pictures reaching into this block's box: those standing inside it, and those the
    // source text flowed around (a picture beside the block's first lines, its lower part
    // inside the box when the last lines run full width below it). Lines grazing a
    // picture's edge stay where they are (BaselineClearOfPictures).
    FBlockObstacles.clear();
    for (const TPdfRect& p : pictures) {
      const TPdfRect& b = boxes[i];
      const double w = std::min(p.Right, b.Right) - std::max(p.Left, b.Left);
      const double h = std::min(p.Top, b.Top) - std::max(p.Bottom, b.Bottom);
      if (w > 0 && h > 0 && (w > 1 || w * h * 2 >= (p.Right - p.Left) * (p.Top - p.Bottom))) FBlockObstacles.push_back(p);
    }
    // A bold or italic block is laid out and written in that face of the page font.
    FTargetPdfView.SelectFontStyle(i < FStyles.size() ? FStyles[i] : TFontStyle::fsRegular);
    // Written as soon as its translation is in, while the engine answers the next ones.
    TakeAnswers(i + 1);
    WriteBlock(FRects[i], boxes[i], APdfView);
  }
  FBlockObstacles.clear();
  FTextColours.reset();
  FTargetPdfView.SelectFontStyle(TFontStyle::fsRegular);
}

std::vector<TPdfRect> TPageCreator::InlinePictures(TPdfPageFrame& APdfView, const std::vector<TPdfRect>& ABoxes) {
  // The drawings copied as they are (paths cloned whole, images) that meet a block's box.
  double pageWidth = 0, pageHeight = 0;
  SourcePageSize(pageWidth, pageHeight);
  std::vector<TPdfRect> candidates;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    const TPageObjectType type = APdfView.GetObjectType(i);
    if (type != TPageObjectType::potPath && type != TPageObjectType::potImage) continue;
    const TPdfRect b = Normalized(APdfView.GetObjectBounds(i));
    if (type == TPageObjectType::potPath &&
        !(b.Left > 0 && b.Bottom > 0 && b.Right - b.Left > 5 && b.Top - b.Bottom > 5))
      continue;
    const TPdfRect placed = ClampToPage(Shifted(b, FShiftX, FShiftY), pageWidth, pageHeight);
    if (!(placed.Right > placed.Left && placed.Top > placed.Bottom)) continue;
    const bool meets = std::any_of(ABoxes.begin(), ABoxes.end(), [&](const TPdfRect& B) {
      return placed.Left < B.Right && placed.Right > B.Left && placed.Bottom < B.Top && placed.Top > B.Bottom;
    });
    if (meets) candidates.push_back(placed);
  }
  if (candidates.empty()) return candidates;
  // A drawing holding source text (a frame around words, a highlight, a background) is
  // part of the text around it, no picture standing in the line.
  TPdfPage* page = APdfView.CurrentPage();
  std::vector<TPdfPoint> centres;
  const int chars = page ? page->CharCount() : 0;
  for (int i = 0; i < chars; ++i) {
    if (page->IsGeneratedChar(i)) continue;
    const uint32_t c = page->ReadChar(i);
    if (c == ' ' || c == '\r' || c == '\n') continue;
    const TPdfRect b = page->GetCharBox(i);
    centres.push_back({(b.Left + b.Right) / 2 + FShiftX, (b.Top + b.Bottom) / 2 + FShiftY});
  }
  const TPagePointGrid grid(std::move(centres));
  std::erase_if(candidates, [&](const TPdfRect& R) {
    bool text = false;
    grid.ForEachInside(R, [&](int) { text = true; });
    return text;
  });
  return candidates;
}

std::vector<TFontStyle> TPageCreator::BlockStyles(TPdfPageFrame& APdfView) {
  // Text objects by the centre of their bounds, with their style and their number of
  // characters (blanks not counted).
  struct TRun {
    double X, Y;
    int Style;
    int Chars;
  };
  std::vector<TRun> runs;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (APdfView.GetObjectType(i) != TPageObjectType::potText) continue;
    const TPdfPageObjectHandle object = APdfView.GetObjectHandle(i);
    if (!object) continue;
    int chars = 0;
    for (unsigned char c : object->Text) chars += (c & 0xC0) != 0x80 && c > 0x20;
    if (chars == 0) continue;
    const TPdfRect& b = object->Bounds;
    runs.push_back({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2, static_cast<int>(FontStyleOf(object->Font)), chars});
  }
  // A block takes the style of most of its characters (regular on a tie).
  std::vector<TFontStyle> styles(FRects.size(), TFontStyle::fsRegular);
  for (size_t k = 0; k < FRects.size(); ++k) {
    const TTextRect& block = FRects[k];
    const TPdfRect r = Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    int chars[4] = {};
    for (const TRun& run : runs)
      if (run.X > r.Left && run.X < r.Right && run.Y > r.Bottom && run.Y < r.Top) chars[run.Style & 3] += run.Chars;
    int best = 0;
    for (int s = 1; s < 4; ++s)
      if (chars[s] > chars[best]) best = s;
    styles[k] = static_cast<TFontStyle>(best);
  }
  return styles;
}

std::vector<bool> TPageCreator::VerticalBlocks(TPdfPageFrame& APdfView) {
  // Text objects by the centre of their bounds, and whether their baseline runs closer to
  // the page's vertical than to its horizontal.
  struct TRun {
    double X, Y;
    bool Vertical;
  };
  std::vector<TRun> runs;
  const int count = APdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (APdfView.GetObjectType(i) != TPageObjectType::potText) continue;
    const TPdfPageObjectHandle object = APdfView.GetObjectHandle(i);
    if (!object || TrimBlanks(object->Text).empty()) continue;
    const TPdfRect& b = object->Bounds;
    runs.push_back({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2,
                    std::fabs(object->Matrix.b) > std::fabs(object->Matrix.a)});
  }
  std::vector<TPdfPoint> centres;
  centres.reserve(runs.size());
  for (const TRun& run : runs) centres.push_back({run.X, run.Y});
  const TPagePointGrid grid(std::move(centres));
  std::vector<bool> vertical(FRects.size(), false);
  for (size_t k = 0; k < FRects.size(); ++k) {
    const TTextRect& block = FRects[k];
    const TPdfRect r = Normalized(APdfView.DeviceToPage(RoundRect(block.Left, block.Top, block.Right, block.Bottom)));
    int up = 0, level = 0;
    grid.ForEachInside(r, [&](int AIndex) { ++(runs[static_cast<size_t>(AIndex)].Vertical ? up : level); });
    vertical[k] = up > level;
  }
  return vertical;
}

// Lays AText out at AFontSize in the box: the lines (empty ones dropped) and the pitch
// between baselines. True when every line fits the box's width and all lines its height.
bool TPageCreator::LayoutLines(const std::string& AText, double AFontSize, const TBlockBox& ABox, bool AWrapByWords,
                               bool AIsToc, std::vector<std::string>& ALines, double& APitch) const {
  ALines.clear();
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  const double descender = font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25;
  const double lineHeight = ascender + descender;  // the glyph band of one line, in sizes
  const double width = ABox.Width();
  auto measure = [&](const std::string& S) { return MeasureText(S, AFontSize); };

  TStringArray raw;
  if (AWrapByWords) {
    raw = FTargetPdfView.WrapText(AText, AFontSize, width);
  } else {
    // In doubles: a damaged page's corners can be a whole int range apart.
    const double dw = static_cast<double>(ABox.Device.Right) - ABox.Device.Left;
    const double perSize = IsSingleByteText(AText) ? 1.2 : 0.95;
    const int maxLen = RoundEven(dw * perSize / AFontSize);
    raw = AIsToc ? TextToLines(AText) : SplitTextByCanvas(measure, AText, maxLen, width, static_cast<float>(FLanguageScale));
  }
  if (!AIsToc) KeepClosingMarksOffLineStarts(raw, measure, width);
  for (const std::string& line : raw) {
    std::string t = TrimText(line);
    if (t.empty()) continue;
    if (measure(t) > width) {
      // A line kept whole (by the character budget, or a word longer than the box is wide)
      // but wider than the box is wrapped by measure, so no line runs past the block's
      // right edge and one long word does not shrink the whole block.
      for (const std::string& piece : SplitTextByCanvas(measure, t, 0, width, 1.0f)) {
        std::string p = TrimText(piece);
        if (!p.empty()) ALines.push_back(std::move(p));
      }
    } else {
      ALines.push_back(std::move(t));
    }
  }
  // A contents line (dot leaders, page numbers) keeps its lines as they are.
  if (!AIsToc) KeepClosingMarksOffLineStarts(ALines, measure, width);
  if (AWrapByWords) {
    APitch = std::max(1.2, lineHeight) * AFontSize;
  } else {
    APitch = LineSpace(ALines, AFontSize, ABox.Bounds) + AFontSize;
    APitch = std::max(APitch, lineHeight * AFontSize);
  }
  if (ALines.empty()) return true;
  for (const std::string& line : ALines)
    if (measure(line) > width + 0.01) return false;
  if (!FBlockObstacles.empty()) {
    // Lines step over the pictures standing in the block.
    double y = ABox.Bounds.Top - ascender * AFontSize;
    for (size_t i = 0; i < ALines.size(); ++i) {
      y = BaselineClearOfPictures(y, AFontSize, APitch, ABox);
      if (i + 1 < ALines.size()) y -= APitch;
    }
    return ABox.Bounds.Top - y + descender * AFontSize <= ABox.Height() + 0.01;
  }
  const double needed = ascender * AFontSize + (ALines.size() - 1) * APitch + descender * AFontSize;
  return needed <= ABox.Height() + 0.01;
}

double TPageCreator::BaselineClearOfPictures(double AY, double AFontSize, double APitch, const TBlockBox& ABox) const {
  if (FBlockObstacles.empty() || !(APitch > 0)) return AY;
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  const double descender = font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25;
  // A line whose glyph band meets a picture (by more than a quarter of the size: glyph
  // bands of neighbouring lines may touch it) moves down a line pitch at a time, never
  // further than the box goes.
  const double slack = 0.25 * AFontSize;
  for (double y = AY; y - descender * AFontSize >= ABox.Bounds.Bottom - APitch; y -= APitch) {
    const double top = y + ascender * AFontSize - slack, bottom = y - descender * AFontSize + slack;
    const bool blocked = std::any_of(FBlockObstacles.begin(), FBlockObstacles.end(),
                                     [&](const TPdfRect& R) { return R.Bottom < top && R.Top > bottom; });
    if (!blocked) return y;
  }
  return AY;
}

void TPageCreator::DrawLines(const std::vector<std::string>& ALines, double AFontSize, double APitch,
                             const TBlockBox& ABox, const TFontInfo* AFontInfo, TTextAlignment AAlignment,
                             double AIndent) {
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double ascender = font ? std::max(1.0, font->Ascender()) : 1.0;
  double y = ABox.Bounds.Top - ascender * AFontSize;
  for (size_t i = 0; i < ALines.size(); ++i) {
    const std::string& line = ALines[i];
    y = BaselineClearOfPictures(y, AFontSize, APitch, ABox);
    // A centred or right-aligned block keeps its lines so in the rectangle; a block with
    // an indent keeps it (the lines were laid out that much narrower).
    double shift = i == 0 ? std::max(0.0, -AIndent) : std::max(0.0, AIndent);
    if (AAlignment != TTextAlignment::taLeft) {
      const double room = std::max(0.0, ABox.Width() - MeasureText(line, AFontSize));
      shift = AAlignment == TTextAlignment::taCenter ? room / 2 : room;
    }
    if (AFontInfo) {
      // One line per call, with the source text's colours and render mode; the rectangle
      // is one line high, so the line is written as laid out here.
      TFontInfo info = *AFontInfo;
      info.FontSize = static_cast<float>(AFontSize);
      info.Matrix = TPdfMatrix{};
      const std::vector<TColouredSpan> spans =
          FColouredWords.empty() ? std::vector<TColouredSpan>{} : ColouredSpans(line, FColouredWords);
      if (spans.empty()) {
        TPdfRect lineRect{ABox.Bounds.Left + shift, y + AFontSize, ABox.Bounds.Right + shift, y - 1};
        FTargetPdfView.AddTextInRect(info, lineRect, line);
      } else {
        // The line in pieces, each where the whole line would put it: the words that keep
        // their colour in it, the rest in the block's colour.
        auto put = [&](size_t AFrom, size_t ATo, const TFontInfo& AColour) {
          if (ATo <= AFrom || TrimBlanks(line.substr(AFrom, ATo - AFrom)).empty()) return;
          const std::string piece = line.substr(AFrom, ATo - AFrom);
          TFontInfo pieceInfo = info;
          pieceInfo.FillR = AColour.FillR, pieceInfo.FillG = AColour.FillG, pieceInfo.FillB = AColour.FillB;
          pieceInfo.FillA = AColour.FillA == 0 ? 255 : AColour.FillA;
          pieceInfo.StrokeR = AColour.StrokeR, pieceInfo.StrokeG = AColour.StrokeG;
          pieceInfo.StrokeB = AColour.StrokeB, pieceInfo.StrokeA = AColour.StrokeA;
          const double x = ABox.Bounds.Left + shift + MeasureText(line.substr(0, AFrom), AFontSize);
          const double w = MeasureText(piece, AFontSize);
          FTargetPdfView.AddTextInRect(pieceInfo, TPdfRect{x, y + AFontSize, x + w + AFontSize, y - 1}, piece);
        };
        size_t at = 0;
        for (const TColouredSpan& s : spans) {
          put(at, s.Start, info);
          put(s.Start, s.End, FColouredWords[s.Word].Colour);
          at = s.End;
        }
        put(at, line.size(), info);
      }
    } else {
      FTargetPdfView.AddText(line, static_cast<float>(AFontSize), ABox.Bounds.Left + shift, y, clBlack, 255);
    }
    y -= APitch;
  }
}

void TPageCreator::WriteBlock(const TTextRect& ABlock, const TPdfRect& ABox, TPdfPageFrame& APdfView) {
  std::string rectText = ABlock.TargetText;
  if (rectText.empty()) return;
  const bool isToc = IsTocText(ABlock.Text);
  if (isToc)
    rectText = ReplaceAll(rectText, ".\r\n", ".");
  else
    rectText = TrimText(rectText);
  if (TrimBlanks(rectText).empty()) rectText = isToc ? ABlock.Text : TrimText(ABlock.Text);
  if (TrimBlanks(rectText).empty()) return;

  TBlockBox box;
  box.Device = RoundRect(ABlock.Left, ABlock.Top, ABlock.Right, ABlock.Bottom);
  const TPdfRect pageRect = Normalized(APdfView.DeviceToPage(box.Device));
  box.Bounds = ABox;
  if (box.Width() <= 0 || box.Height() <= 0) return;

  std::vector<std::string> lines;
  double pitch = 0;
  // A size at which even one line is taller than the box cannot fit: the walk down starts
  // at the first size of its steps below that (a damaged page can ask for 10,000 points,
  // 20,000 layouts of the block).
  const TPdfFontHandle font = FTargetPdfView.Font();
  const double lineHeight =
      (font ? std::max(1.0, font->Ascender()) : 1.0) + (font ? std::clamp(-font->Descender(), 0.0, 0.5) : 0.25);
  const double tallest = std::max((box.Height() + 0.01) / lineHeight, SmallestFontSize);
  // A hanging or first-line indent is kept when it leaves the lines room: the lines are
  // laid out narrower by it and the first line, or the others, start that much further in.
  double indent = ABlock.Alignment == TTextAlignment::taLeft && !isToc ? ABlock.Indent : 0.0;
  if (std::fabs(indent) * 3 > box.Width()) indent = 0;
  auto narrowed = [&]() {
    TBlockBox b = box;
    b.Bounds.Right -= std::fabs(indent);
    const double ppiX = FPdfControl.PixelsPerInchX() > 0 ? FPdfControl.PixelsPerInchX() : 96.0;
    b.Device.Right -= RoundEven(std::fabs(indent) * ppiX / 72.0);
    return b;
  };
  auto fitDown = [&](double AStart, bool AWrapByWords) {
    const TBlockBox layoutBox = narrowed();
    auto fits = [&](double ASize) {
      return LayoutLines(rectText, ASize, layoutBox, AWrapByWords, isToc, lines, pitch);
    };
    double size = AStart;
    if (size > tallest) size -= std::floor((size - tallest) / FontSizeStep) * FontSizeStep;
    // Far above any text's size (a damaged page; a tall box) the largest size of the steps
    // that fits is searched by halves, between one that fits and one that does not.
    if (size > FineFitFrom && !fits(size)) {
      long failing = 0;  // steps below size
      long fitting = static_cast<long>(std::floor((size - FineFitFrom) / FontSizeStep));
      if (fits(size - fitting * FontSizeStep)) {
        while (fitting - failing > 1) {
          const long mid = failing + (fitting - failing) / 2;
          (fits(size - mid * FontSizeStep) ? fitting : failing) = mid;
        }
        size -= fitting * FontSizeStep;
        fits(size);  // the lines of that size
        return size;
      }
      size -= fitting * FontSizeStep;
    }
    while (!fits(size) && size - FontSizeStep >= SmallestFontSize) size -= FontSizeStep;
    return size;
  };

  if (FFontSIze > 0) {
    const double size = fitDown(FFontSIze, false);
    DrawLines(lines, size, pitch, box, nullptr, ABlock.Alignment, indent);
    return;
  }

  const TFontInfo info = APdfView.FontInRectangle(
      TPdfRect{pageRect.Left - 5, pageRect.Top + 5, pageRect.Right + 5, pageRect.Bottom - 5});
  const double sourceSize = static_cast<double>(info.Matrix.a) * info.FontSize;
  if (sourceSize > 0) {
    TStringArray items;
    if (SplitIfList(rectText, items)) {
      // A bullet with nothing after it (a stray bullet read with the block) is no item.
      std::erase_if(items, [](const std::string& AItem) {
        const std::string t = TrimBlanks(AItem);
        return t.empty() || t == "\xE2\x80\xA2";
      });
      if (!items.empty()) rectText = JoinLines(items, "\n");
      // Several items in one block each begin a line of their own; one indent cannot serve them.
      if (items.size() > 1) indent = 0;
    }
    TFontInfo writeInfo = info;
    // Invisible source text (an OCR layer) must not make the translation invisible.
    if (writeInfo.RenderMode == 3 || writeInfo.RenderMode == 7) writeInfo.RenderMode = 0;
    if (writeInfo.FillA == 0) writeInfo.FillA = 255;
    const double size = fitDown(sourceSize, true);
    // Words in another colour than the block that the translation keeps as they are.
    if (FTextColours)
      FColouredWords = FTextColours->KeptWords(
          TPdfRect{pageRect.Left - 5, pageRect.Top + 5, pageRect.Right + 5, pageRect.Bottom - 5}, info, ABlock.Text,
          rectText);
    DrawLines(lines, size, pitch, box, &writeInfo, ABlock.Alignment, indent);
    FColouredWords.clear();
    return;
  }

  const double ppi = FPdfControl.PixelsPerInchX() > 0 ? FPdfControl.PixelsPerInchX() : 96.0;
  const double dw = static_cast<double>(box.Device.Right) - box.Device.Left;
  const double dh = static_cast<double>(box.Device.Bottom) - box.Device.Top;
  double size;
  const double textWidthPx = MeasureText(rectText, RoundEven(ABlock.FontSize)) * ppi / 72.0;
  if (ABlock.FontSize > 1 && textWidthPx * ABlock.FontSize < dw * dh) {
    size = ABlock.FontSize;
  } else {
    size = FindOptimalFontSize([this](const std::string& S, double ASize) { return MeasureText(S, ASize); },
                               ABlock.Text, box.Width(), box.Height(), 6, 40);
  }
  size = fitDown(size, false);
  DrawLines(lines, size, pitch, box, nullptr, ABlock.Alignment, indent);
}

}  // namespace pdft
