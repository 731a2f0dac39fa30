// The page's text layer, search and web links.
#include <cmath>
#include <utility>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfContentRecorder.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObjectImpl.h"
#include "core/pdf/PdfPageSearch.h"
#include "core/pdf/PdfTextLayer.h"

namespace pdft {

using mu::MuTry;

namespace {

// Whether the layer has a character without a code in a font that draws big delimiters.
bool HasExtensionGlyphs(fz_context* ctx, fz_stext_page* AText) {
  for (fz_stext_block* block = AText->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next)
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next)
        if (ch->c == 0xFFFD && ch->font && mu::MayDrawExtensionGlyphs(fz_font_name(ctx, ch->font))) return true;
  }
  return false;
}

void CollectInkObjects(const std::vector<TPdfPageObjectHandle>& AObjects, std::vector<const TPdfPageObject*>& AInk) {
  for (const TPdfPageObjectHandle& o : AObjects) {
    if (!o) continue;
    if (o->Type == TPageObjectType::potText && o->InkBounds) AInk.push_back(o.get());
    if (o->Type == TPageObjectType::potForm) CollectInkObjects(o->Children, AInk);
  }
}

// Big delimiters and operators of math extension fonts reach the text layer as U+FFFD,
// boxed by the font's whole height and hung from an origin far above the line they belong
// to. The objects read in the same pass know better (PdfPageObjectReader): such a character
// gets the character it stands for (a blank for a piece that stands for none), its outline
// as its box and, while the layer is built, an origin on the line its box is centred on
// (the math axis, a quarter of the size above the baseline), so it reads as part of its
// line. AMoves receives each such origin with the glyph's own, in MuPDF's page space.
void MendExtensionGlyphs(fz_stext_page* AText, const std::vector<TPdfPageObjectHandle>& AObjects, fz_matrix APageCtm,
                         std::vector<std::pair<fz_point, fz_point>>& AMoves) {
  std::vector<const TPdfPageObject*> ink;
  CollectInkObjects(AObjects, ink);
  if (ink.empty()) return;
  for (fz_stext_block* block = AText->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next)
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        if (ch->c != 0xFFFD) continue;
        for (const TPdfPageObject* o : ink) {
          const fz_point origin = fz_transform_point(fz_make_point(o->Matrix.e, o->Matrix.f), APageCtm);
          if (std::fabs(origin.x - ch->origin.x) > 0.05f || std::fabs(origin.y - ch->origin.y) > 0.05f) continue;
          std::u32string code = Utf8ToU32(o->Text);
          ch->c = code.empty() ? ' ' : static_cast<int>(code[0]);
          const fz_rect box = fz_transform_rect(fz_make_rect(static_cast<float>(o->Bounds.Left), static_cast<float>(o->Bounds.Bottom),
                                                             static_cast<float>(o->Bounds.Right), static_cast<float>(o->Bounds.Top)),
                                                APageCtm);
          ch->quad = fz_quad_from_rect(box);
          if (line->dir.x > 0.99f && std::fabs(line->dir.y) < 0.01f) {
            const fz_point drawn = ch->origin;
            ch->origin.y = (box.y0 + box.y1) / 2 + 0.25f * ch->size;
            AMoves.emplace_back(ch->origin, drawn);
          }
          break;
        }
      }
  }
}

}  // namespace


TPdfTextLayer* TPdfPage::Text() {
  Open();
  if (FTextTried) return FTextLayer.get();
  FTextTried = true;
  fz_page* page = &FPage->super;
  fz_stext_page* stext = nullptr;
  // The layer holds the page's own content, not annotation or field appearances. Content
  // that fails half way keeps the characters read before the failure.
  fz_device* dev = nullptr;
  bool ok = MuTry([&](fz_context* ctx) {
    fz_stext_options opts{};
    opts.flags = 0;  // ligatures expanded, gaps become blanks, hyphens kept
    stext = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    dev = fz_new_stext_device(ctx, stext, &opts);
  });
  // Such a caller renders parts of the page too (its pictures): the same pass records the
  // content those renderings replay, unless it is recorded already.
  fz_device* recorder = nullptr;
  if (ok && FDocument.ReadsObjectsWithText() && !FLists[0])
    MuTry([&](fz_context* ctx) { recorder = mu::NewContentRecorder(ctx, dev); });
  fz_device* reader = recorder ? recorder : dev;
  // A caller that reads the objects too has them read in the same pass over the content.
  bool ran = false;
  if (ok && FDocument.ReadsObjectsWithText()) {
    auto objects = std::make_unique<std::vector<TPdfPageObjectHandle>>();
    bool objectsRead = false;
    ran = mu::RunContentWithObjects(FDocument.MuPdfDocument(), FPage, reader, *objects, objectsRead);
    if (objectsRead) FKeptObjects = std::move(objects);
  }
  fz_display_list* recorded = nullptr;
  if (ok)
    ok = MuTry([&](fz_context* ctx) {
      if (!ran) {
        fz_try(ctx) { fz_run_page_contents(ctx, page, reader, fz_identity, mu::CurrentCookie()); }
        fz_catch(ctx) {}
      }
      if (recorder) {
        fz_try(ctx) { fz_close_device(ctx, recorder); }
        fz_catch(ctx) {}
        recorded = mu::TakeRecordedList(ctx, recorder);
      }
      fz_try(ctx) { fz_close_device(ctx, dev); }
      fz_catch(ctx) {}
    });
  MuTry([&](fz_context* ctx) {
    fz_drop_device(ctx, recorder);
    fz_drop_device(ctx, dev);
  });
  if (!ok || !stext || mu::Interrupted() || mu::LimitHit()) {
    MuTry([&](fz_context* ctx) {
      fz_drop_display_list(ctx, recorded);
      fz_drop_stext_page(ctx, stext);
    });
    // A layer cut short by cancel, a time budget or the memory ceiling is an error, and
    // is read again next time.
    if (mu::LimitHit()) {
      FTextTried = false;
      mu::ThrowIfLimitHit();
    }
    return nullptr;
  }
  // Kept as the list a recording of its own would make (TPdfPage::List).
  if (recorded) {
    if (FLists[0])
      MuTry([&](fz_context* ctx) { fz_drop_display_list(ctx, recorded); });
    else
      FLists[0] = recorded;
  }
  std::vector<std::pair<fz_point, fz_point>> moves;
  if (HasExtensionGlyphs(mu::Ctx(), stext)) {
    // The objects of this pass, or (rarely: pages of TeX formulas) read for the purpose.
    std::vector<TPdfPageObjectHandle> read;
    if (!FKeptObjects) {
      try {
        read = mu::ReadPageObjects(FDocument.MuPdfDocument(), FPage);
      } catch (...) {
        read.clear();  // the layer keeps MuPDF's characters
      }
    }
    MendExtensionGlyphs(stext, FKeptObjects ? *FKeptObjects : read, mu::ToMatrix(FPageCtm), moves);
  }
  float toUser[6];
  mu::FromMatrix(fz_invert_matrix(mu::ToMatrix(FPageCtm)), toUser);
  try {
    FTextLayer = std::make_unique<TPdfTextLayer>(stext, toUser);
    std::vector<std::pair<TPdfPoint, TPdfPoint>> userMoves;
    const fz_matrix toUserMatrix = mu::ToMatrix(toUser);
    for (const auto& [from, to] : moves) {
      const fz_point f = fz_transform_point(from, toUserMatrix), t = fz_transform_point(to, toUserMatrix);
      userMoves.emplace_back(TPdfPoint{f.x, f.y}, TPdfPoint{t.x, t.y});
    }
    FTextLayer->MoveOrigins(userMoves);
  } catch (...) {
    FTextLayer.reset();
  }
  MuTry([&](fz_context* ctx) { fz_drop_stext_page(ctx, stext); });
  return FTextLayer.get();
}

bool TPdfPage::BeginText() { return Text() != nullptr; }

void TPdfPage::GiveUpText() {
  FTextLayer.reset();
  FTextTried = true;
}

int TPdfPage::CharCount() {
  auto* t = Text();
  return t ? t->Count() : 0;
}

uint32_t TPdfPage::ReadChar(int ACharIndex) {
  auto* t = Text();
  if (!t || ACharIndex < 0 || ACharIndex >= t->Count()) return 0;
  return t->Char(ACharIndex).Code;
}

bool TPdfPage::IsGeneratedChar(int ACharIndex) {
  auto* t = Text();
  if (!t || ACharIndex < 0 || ACharIndex >= t->Count()) return false;
  return t->Char(ACharIndex).Generated;
}

double TPdfPage::GetCharFontSize(int ACharIndex) {
  auto* t = Text();
  if (!t || ACharIndex < 0 || ACharIndex >= t->Count()) return 0;
  return t->Char(ACharIndex).FontSize;
}

TPdfRect TPdfPage::GetCharBox(int ACharIndex) {
  auto* t = Text();
  if (!t || ACharIndex < 0 || ACharIndex >= t->Count()) return {};
  return t->Char(ACharIndex).Box;
}

TPdfPoint TPdfPage::GetCharOrigin(int ACharIndex) {
  auto* t = Text();
  if (!t || ACharIndex < 0 || ACharIndex >= t->Count()) return {};
  return t->Char(ACharIndex).Origin;
}

int TPdfPage::GetCharIndexAt(double APageX, double APageY, double AToleranceX, double AToleranceY) {
  auto* t = Text();
  return t ? t->CharIndexAt(APageX, APageY, AToleranceX, AToleranceY) : 0;
}

std::string TPdfPage::ReadText(int ACharIndex, int ACount) {
  auto* t = Text();
  return t ? t->Text(ACharIndex, ACount) : std::string();
}

std::vector<std::string> TPdfPage::GetTextOfRegions(const std::vector<TPdfRectArray>& ARegions, bool ARaisedDigits) {
  auto* t = Text();
  return t ? t->RegionTexts(ARegions, ARaisedDigits) : std::vector<std::string>(ARegions.size());
}

std::string TPdfPage::GetTextAt(double ALeft, double ATop, double ARight, double ABottom) {
  auto* t = Text();
  return t ? t->BoundedText(ALeft, ATop, ARight, ABottom) : std::string();
}

int TPdfPage::GetTextRectCount(int ACharIndex, int ACount) {
  auto* t = Text();
  FLastTextRects = t ? t->Rects(ACharIndex, ACount) : TPdfRectArray{};
  return static_cast<int>(FLastTextRects.size());
}

TPdfRect TPdfPage::GetTextRect(int ARectIndex) {
  if (ARectIndex < 0 || ARectIndex >= static_cast<int>(FLastTextRects.size())) return {};
  return FLastTextRects[ARectIndex];
}

TPdfRectArray TPdfPage::GetTextRects(int ACharIndex, int ACount) {
  auto* t = Text();
  return t ? t->Rects(ACharIndex, ACount) : TPdfRectArray{};
}

bool TPdfPage::BeginFind(const std::string& ASearchString, bool AMatchCase, bool AMatchWholeWord, bool AFromEnd) {
  EndFind();
  auto* t = Text();
  if (!t) return false;
  auto s = std::make_unique<TSearch>();
  s->Pattern = Utf8ToU32(ASearchString);
  bool any = false;
  for (char32_t c : s->Pattern)
    if (c != U' ' && c != U'\t' && c != U'\r' && c != U'\n') any = true;
  if (!any) return false;
  s->MatchCase = AMatchCase;
  s->WholeWord = AMatchWholeWord;
  s->FromEnd = AFromEnd;
  s->Position = AFromEnd ? t->Count() : 0;
  FSearch = std::move(s);
  return true;
}

bool TPdfPage::FindNext(int& ACharIndex, int& ACount) {
  ACharIndex = 0;
  ACount = 0;
  auto* t = Text();
  if (!FSearch || !t) return false;
  int len = 0;
  int at = t->Find(FSearch->Pattern, FSearch->MatchCase, FSearch->WholeWord, FSearch->Position, FSearch->FromEnd, len);
  if (at < 0) return false;
  ACharIndex = at;
  ACount = len;
  FSearch->Position = FSearch->FromEnd ? at : at + len;
  return true;
}

void TPdfPage::EndFind() { FSearch.reset(); }

bool TPdfPage::BeginWebLinks() {
  if (FWebLinksLoaded) return true;
  auto* t = Text();
  if (!t) return false;
  FWebLinks.clear();
  for (auto& r : t->FindWebLinks()) FWebLinks.push_back({r.Url, t->Rects(r.Start, r.Count)});
  FWebLinksLoaded = true;
  return true;
}

int TPdfPage::GetWebLinkCount() { return BeginWebLinks() ? static_cast<int>(FWebLinks.size()) : 0; }

std::string TPdfPage::GetWebLinkURL(int ALinkIndex) {
  if (!BeginWebLinks() || ALinkIndex < 0 || ALinkIndex >= static_cast<int>(FWebLinks.size())) return {};
  return FWebLinks[ALinkIndex].Url;
}

int TPdfPage::GetWebLinkRectCount(int ALinkIndex) {
  if (!BeginWebLinks() || ALinkIndex < 0 || ALinkIndex >= static_cast<int>(FWebLinks.size())) return 0;
  return static_cast<int>(FWebLinks[ALinkIndex].Rects.size());
}

TPdfRect TPdfPage::GetWebLinkRect(int ALinkIndex, int ARectIndex) {
  if (!BeginWebLinks() || ALinkIndex < 0 || ALinkIndex >= static_cast<int>(FWebLinks.size())) return {};
  const auto& rects = FWebLinks[ALinkIndex].Rects;
  if (ARectIndex < 0 || ARectIndex >= static_cast<int>(rects.size())) return {};
  return rects[ARectIndex];
}

// --- web-link table -------------------------------------------------------------------

TPdfPageWebLinksInfo::TPdfPageWebLinksInfo(TPdfPage& APage) : FPage(APage) {
  int n = APage.GetWebLinkCount();
  for (int i = 0; i < n; ++i) {
    TPdfRectArray rects;
    int m = APage.GetWebLinkRectCount(i);
    for (int j = 0; j < m; ++j) rects.push_back(APage.GetWebLinkRect(i, j));
    FWebLinksRects.push_back(std::move(rects));
  }
}

int TPdfPageWebLinksInfo::GetWebLinkIndex(double AX, double AY) const {
  for (size_t i = 0; i < FWebLinksRects.size(); ++i)
    for (const auto& r : FWebLinksRects[i])
      if (r.PtIn({AX, AY})) return static_cast<int>(i);
  return -1;
}

bool TPdfPageWebLinksInfo::IsWebLinkAt(double AX, double AY) const { return GetWebLinkIndex(AX, AY) >= 0; }

bool TPdfPageWebLinksInfo::IsWebLinkAt(double AX, double AY, std::string& AUrl) const {
  int i = GetWebLinkIndex(AX, AY);
  AUrl = i >= 0 ? FPage.GetWebLinkURL(i) : std::string();
  return i >= 0;
}

}  // namespace pdft
