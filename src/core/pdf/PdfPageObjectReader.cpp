// Page objects through a MuPDF device. The page's content is run with the identity matrix,
// so every call the device receives is already in PDF user space (points, y upwards). The
// run processor's form operator is wrapped, so a form XObject becomes one object whose
// children are the objects drawn inside it. What a pattern tile or a soft mask draws is
// part of the fill that uses it, not an object of the page, and is skipped.
//
// No C++ exception may cross a MuPDF callback: every callback catches everything.

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/common/Utf8.h"
#include "core/pdf/FontFaces.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObjectImpl.h"

namespace pdft::mu {

namespace {

using TObjectPtr = std::shared_ptr<TPdfPageObject>;

// Gaps along the baseline, in units of the font size: above WordGap a blank is shown (as
// MuPDF's text layer does), above SplitGap the glyphs belong to separate objects.
constexpr float WordGap = 0.15f;
constexpr float SplitGap = 2.5f;
constexpr float LineShift = 0.5f;

TPdfRect ToPdfRect(const fz_rect& r) { return TPdfRect{r.x0, r.y1, r.x1, r.y0}; }
TPdfMatrix ToPdfMatrix(const fz_matrix& m) { return TPdfMatrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

uint32_t Channel(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint32_t>(std::lround(v * 255.0f));
}

TPdfColor ToColor(fz_context* ctx, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  TPdfColor c;
  c.A = Channel(alpha);
  if (!cs || !color) return c;
  float rgb[3] = {0, 0, 0};
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, cp);
  c.R = Channel(rgb[0]);
  c.G = Channel(rgb[1]);
  c.B = Channel(rgb[2]);
  return c;
}

// Bold or italic by the font's own flags (FreeType's reading of the font program) or by
// its name (a font the page does not embed is only a name).
TFontStyle FontStyleOf(fz_context* ctx, fz_font* AFont, const std::string& AName) {
  const TFontStyle byName = FontStyleFromName(AName);
  return MakeFontStyle(fz_font_is_bold(ctx, AFont) || IsBoldStyle(byName),
                       fz_font_is_italic(ctx, AFont) || IsItalicStyle(byName));
}

struct TReader;

struct TObjectDevice {
  fz_device super;
  TReader* Reader;
};

struct TFormFrame {
  TObjectPtr Form;
};

struct TReader {
  std::vector<TObjectPtr> Top;
  std::vector<TFormFrame> Forms;  // open forms, innermost last
  std::vector<fz_rect> Clips;
  int TileDepth = 0;
  int MaskDepth = 0;
  // The last text or path call, so a fill and a stroke (or clip) of the same text or path
  // become one object. A reference is held, so a new text cannot reuse the address.
  fz_text* LastText = nullptr;
  fz_path* LastPath = nullptr;
  std::vector<TObjectPtr> LastObjects;
  std::unordered_map<fz_font*, TPdfFontHandle> Fonts;
  void (*OrigDoForm)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
  void (*OrigDoImage)(fz_context*, pdf_processor*, const char*, fz_image*) = nullptr;
  pdf_document* Doc = nullptr;
  std::vector<pdf_obj*> Resources;      // the resources the current content names things in
  fz_image* PendingImage = nullptr;     // the image an image XObject is being drawn with
  int PendingImageObject = 0;           // and that XObject's number

  void ClearLast(fz_context* ctx) {
    fz_drop_text(ctx, LastText);
    fz_drop_path(ctx, LastPath);
    LastText = nullptr;
    LastPath = nullptr;
    LastObjects.clear();
  }
  void SetLast(fz_context* ctx, const fz_text* AText, const fz_path* APath, std::vector<TObjectPtr> AObjects) {
    ClearLast(ctx);
    if (AText) LastText = fz_keep_text(ctx, AText);
    if (APath) LastPath = fz_keep_path(ctx, APath);
    LastObjects = std::move(AObjects);
  }
  bool Skipping() const { return TileDepth > 0 || MaskDepth > 0; }
  fz_rect Clip() const { return Clips.empty() ? fz_infinite_rect : Clips.back(); }
  void PushClip(fz_rect r) { Clips.push_back(fz_intersect_rect(Clip(), r)); }
  void PopClip() {
    if (Clips.size() > 1) Clips.pop_back();
  }
  void Add(const TObjectPtr& AObj) {
    if (Forms.empty()) Top.push_back(AObj);
    else Forms.back().Form->Children.push_back(AObj);
  }
  // The style of a font of the page, read once per font.
  std::unordered_map<fz_font*, TFontStyle> Styles;
  TFontStyle StyleOf(fz_context* ctx, fz_font* AFont, const std::string& AName) {
    auto it = Styles.find(AFont);
    if (it != Styles.end()) return it->second;
    return Styles.emplace(AFont, FontStyleOf(ctx, AFont, AName)).first->second;
  }
  // Whether a font of the page may draw big delimiters without characters, once per font.
  std::unordered_map<fz_font*, bool> ExtensionFonts;
  bool DrawsExtensionGlyphs(fz_context* ctx, fz_font* AFont) {
    auto it = ExtensionFonts.find(AFont);
    if (it != ExtensionFonts.end()) return it->second;
    return ExtensionFonts.emplace(AFont, MayDrawExtensionGlyphs(fz_font_name(ctx, AFont))).first->second;
  }
  TPdfFontHandle FontOf(fz_font* AFont) {
    auto it = Fonts.find(AFont);
    if (it != Fonts.end()) return it->second;
    TPdfFontHandle f = TPdfFont::FromMuFont(AFont);
    Fonts.emplace(AFont, f);
    return f;
  }
};

thread_local TReader* CurrentReader = nullptr;

TReader* R(fz_device* dev) { return reinterpret_cast<TObjectDevice*>(dev)->Reader; }

// --- Paths -------------------------------------------------------------------------------

struct TPathWalk {
  std::vector<TPdfPathSegment>* Segments;
  void Add(TPdfPathSegmentType t, float x, float y) { Segments->push_back({t, TPdfPoint{x, y}, false}); }
};

void WalkMove(fz_context*, void* arg, float x, float y) {
  static_cast<TPathWalk*>(arg)->Add(TPdfPathSegmentType::pstMoveTo, x, y);
}
void WalkLine(fz_context*, void* arg, float x, float y) {
  static_cast<TPathWalk*>(arg)->Add(TPdfPathSegmentType::pstLineTo, x, y);
}
void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
  auto* w = static_cast<TPathWalk*>(arg);
  w->Add(TPdfPathSegmentType::pstBezierTo, x1, y1);
  w->Add(TPdfPathSegmentType::pstBezierTo, x2, y2);
  w->Add(TPdfPathSegmentType::pstBezierTo, x3, y3);
}
void WalkClose(fz_context*, void* arg) {
  auto* w = static_cast<TPathWalk*>(arg);
  if (!w->Segments->empty()) w->Segments->back().Close = true;
}
void WalkRect(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  auto* w = static_cast<TPathWalk*>(arg);
  w->Add(TPdfPathSegmentType::pstMoveTo, x1, y1);
  w->Add(TPdfPathSegmentType::pstLineTo, x2, y1);
  w->Add(TPdfPathSegmentType::pstLineTo, x2, y2);
  w->Add(TPdfPathSegmentType::pstLineTo, x1, y2);
  w->Segments->back().Close = true;
}

const fz_path_walker PathWalker = {WalkMove, WalkLine, WalkCurve, WalkClose, nullptr, nullptr, nullptr, WalkRect};

TObjectPtr NewPath(fz_context* ctx, const fz_path* path, fz_matrix ctm) {
  auto obj = std::make_shared<TPdfPageObject>();
  obj->Type = TPageObjectType::potPath;
  obj->Matrix = ToPdfMatrix(ctm);
  TPathWalk walk{&obj->Segments};
  fz_walk_path(ctx, path, &PathWalker, &walk);
  obj->Bounds = ToPdfRect(fz_bound_path(ctx, path, nullptr, ctm));
  return obj;
}

void DevFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  TReader* r = R(dev);
  if (r->Skipping()) return;
  try {
    TObjectPtr obj = NewPath(ctx, path, ctm);
    obj->FillMode = even_odd ? TPdfFillMode::pfmAlternate : TPdfFillMode::pfmWinding;
    obj->FillColor = ToColor(ctx, cs, color, alpha, cp);
    r->Add(obj);
    r->SetLast(ctx, nullptr, path, {obj});
  } catch (...) {
  }
}

void DevStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  TReader* r = R(dev);
  if (r->Skipping()) return;
  try {
    TObjectPtr obj;
    if (r->LastPath == path && r->LastObjects.size() == 1 && r->LastObjects[0]->Type == TPageObjectType::potPath &&
        !r->LastObjects[0]->Stroke) {
      obj = r->LastObjects[0];
    } else {
      obj = NewPath(ctx, path, ctm);
      r->Add(obj);
    }
    obj->Stroke = true;
    obj->StrokeColor = ToColor(ctx, cs, color, alpha, cp);
    if (stroke) {
      obj->StrokeWidth = stroke->linewidth;
      obj->LineCap = static_cast<int>(stroke->start_cap);
      if (obj->LineCap > 2) obj->LineCap = 2;
      obj->LineJoin = static_cast<int>(stroke->linejoin);
      if (obj->LineJoin > 2) obj->LineJoin = 0;
      obj->DashArray.assign(stroke->dash_list, stroke->dash_list + std::min(stroke->dash_len, 32));
      obj->DashPhase = stroke->dash_phase;
    }
    // Half the line width on every side (MuPDF's own stroke bound allows for miters).
    fz_rect b = fz_bound_path(ctx, path, nullptr, ctm);
    float grow = stroke ? stroke->linewidth * std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c)) / 2 : 0;
    obj->Bounds = ToPdfRect(fz_expand_rect(b, grow));
    r->ClearLast(ctx);
  } catch (...) {
  }
}

void DevClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
  TReader* r = R(dev);
  try {
    r->PushClip(fz_bound_path(ctx, path, nullptr, ctm));
  } catch (...) {
  }
  r->ClearLast(ctx);
}

void DevClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  TReader* r = R(dev);
  try {
    r->PushClip(fz_bound_path(ctx, path, stroke, ctm));
  } catch (...) {
  }
  r->ClearLast(ctx);
}

// --- Text --------------------------------------------------------------------------------


bool IsBlank(int cp) { return cp == ' ' || cp == 0xA0 || cp == 0x3000 || cp == '\t'; }

bool StartsWith(const char* AText, const char* APrefix, size_t& ALength) {
  ALength = std::strlen(APrefix);
  return std::strncmp(AText, APrefix, ALength) == 0;
}

// The character a glyph of a math extension font stands for, by its name. TeX's extension
// fonts (cmex and its kin) draw the size variants of delimiters, radicals and big operators
// without a character of their own (MuPDF gives U+FFFD): "parenleftbig", "bracketrightBigg",
// "summationdisplay". Of a delimiter built from pieces, the top piece stands for it and the
// others (extensions, middle and bottom pieces) for nothing (0), and so does any other glyph
// of an extension font without a character. A variant named after its delimiter or
// operator ("parenleft.v2", "uni0028.s3", as math fonts of the OpenType kind name them)
// stands for that character. -1: a glyph of neither kind.
int ExtensionGlyphCode(const char* AName, bool AExtensionFont) {
  if (!AName || !*AName) return AExtensionFont ? 0 : -1;
  static const struct {
    const char* Base;
    int Code;
  } bases[] = {
      {"parenleft", '('},         {"parenright", ')'},        {"bracketleft", '['},       {"bracketright", ']'},
      {"braceleft", '{'},         {"braceright", '}'},        {"floorleft", 0x230A},      {"floorright", 0x230B},
      {"ceilingleft", 0x2308},    {"ceilingright", 0x2309},   {"angbracketleft", 0x27E8}, {"angbracketright", 0x27E9},
      {"backslash", '\\'},       {"slash", '/'},             {"vextendsingle", '|'},     {"vextenddouble", 0x2016},
      {"radical", 0x221A},        {"summation", 0x2211},      {"coproduct", 0x2210},      {"product", 0x220F},
      {"contintegral", 0x222E},   {"integral", 0x222B},       {"unionmulti", 0x2A04},     {"unionsq", 0x2A06},
      {"union", 0x22C3},          {"intersection", 0x22C2},   {"logicaland", 0x22C0},     {"logicalor", 0x22C1},
      {"circledot", 0x2A00},      {"circleplus", 0x2A01},     {"circlemultiply", 0x2A02},
  };
  static const char* const sizes[] = {"big", "Big", "bigg", "Bigg", "text", "display", "tp", ""};
  static const char* const pieces[] = {"bt", "ex", "mid"};
  for (const auto& b : bases) {
    size_t n = 0;
    if (!StartsWith(AName, b.Base, n)) continue;
    const char* rest = AName + n;
    for (const char* size : sizes)
      if (std::strcmp(rest, size) == 0) return *rest || AExtensionFont ? b.Code : -1;
    for (const char* piece : pieces)
      if (std::strcmp(rest, piece) == 0) return 0;
  }
  if (const char* dot = std::strchr(AName, '.'); dot && dot != AName) {
    const std::string base(AName, dot);
    const int code = fz_unicode_from_glyph_name(base.c_str());
    for (const auto& b : bases)
      if (code == b.Code) return code;
  }
  return AExtensionFont ? 0 : -1;
}

std::string UpperName(const char* AName) {
  std::string n(AName ? AName : "");
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return n;
}

// A font of TeX's math extension kind by its name ("CMEX10", "ABCDEF+EUEX10", "LMEX10").
bool IsExtensionFontName(const char* AName) {
  const std::string n = UpperName(AName);
  return n.find("CMEX") != std::string::npos || n.find("EUEX") != std::string::npos ||
         n.find("LMEX") != std::string::npos || n.find("EXTENSION") != std::string::npos;
}

// For a glyph without a character (U+FFFD): the character it stands for when it is a big
// delimiter or operator (ACode, 0 for a piece that stands for nothing) and the box of its
// outline (ABox, page space), which such glyphs need: they hang far below their origin,
// past the font's descender. False for any other glyph.
bool ExtensionGlyph(fz_context* ctx, fz_font* AFont, int AGid, fz_matrix AGlyphMatrix, int& ACode, fz_rect& ABox) {
  char name[64] = "";
  bool ok = true;
  fz_try(ctx) { fz_get_glyph_name(ctx, AFont, AGid, name, sizeof name); }
  fz_catch(ctx) { ok = false; }
  if (!ok) return false;
  ACode = ExtensionGlyphCode(name, IsExtensionFontName(fz_font_name(ctx, AFont)));
  if (ACode < 0) return false;
  fz_try(ctx) { ABox = fz_bound_glyph(ctx, AFont, AGid, AGlyphMatrix); }
  fz_catch(ctx) { ok = false; }
  return ok && !fz_is_empty_rect(ABox) && !fz_is_infinite_rect(ABox);
}

// Splits a text call into objects: one per span, and within a span a new object where the
// glyphs start a new line, move backwards or leave a gap wider than SplitGap.
std::vector<TObjectPtr> TextObjects(fz_context* ctx, TReader* r, const fz_text* text, fz_matrix ctm, int mode) {
  std::vector<TObjectPtr> out;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    TObjectPtr obj;
    fz_rect bounds = fz_empty_rect;
    // Positions along the baseline, relative to the object's first glyph: the extent so
    // far and the previous glyph's start and end. Glyphs written right to left (the text
    // written in logical order, drawn from the right) continue the object too.
    fz_point start{0, 0}, baseDir{1, 0};
    float extentMin = 0, extentMax = 0, prevStart = 0, prevEnd = 0;
    bool haveExpected = false;
    int lastUcs = -1;
    const bool extensionFont = r->DrawsExtensionGlyphs(ctx, span->font);
    float asc = fz_font_ascender(ctx, span->font);
    float desc = fz_font_descender(ctx, span->font);
    if (!(asc > 0 && asc < 2)) asc = 0.8f;
    if (!(desc < 0 && desc > -2)) desc = -0.2f;
    auto finish = [&]() {
      if (obj) {
        obj->Bounds = ToPdfRect(bounds);
        out.push_back(obj);
      }
      obj.reset();
      bounds = fz_empty_rect;
      haveExpected = false;
      lastUcs = -1;
    };
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      fz_matrix m = fz_concat(trm, ctm);
      float size = std::sqrt(m.c * m.c + m.d * m.d);
      if (size <= 0) size = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
      if (size <= 0) size = 1;
      fz_point origin{m.e, m.f};
      float dirLen = std::sqrt(m.a * m.a + m.b * m.b);
      fz_point dir = dirLen > 0 ? fz_point{m.a / dirLen, m.b / dirLen} : fz_point{1, 0};
      bool gapBlank = false;
      float adv = (item.gid >= 0 && !span->wmode) ? fz_advance_glyph(ctx, span->font, item.gid, 0) * dirLen : 0;
      // A big delimiter or operator is an object of its own, boxed by its outline.
      int inkCode = -1;
      fz_rect inkBox = fz_empty_rect;
      const bool ink = item.gid >= 0 && item.ucs == 0xFFFD && !span->wmode && extensionFont &&
                       ExtensionGlyph(ctx, span->font, item.gid, m, inkCode, inkBox);
      if (obj && (ink || obj->InkBounds)) finish();
      if (obj && haveExpected && item.gid >= 0) {
        float dx = origin.x - start.x, dy = origin.y - start.y;
        float along = dx * baseDir.x + dy * baseDir.y;
        float across = -dx * baseDir.y + dy * baseDir.x;
        if (std::fabs(across) > LineShift * size || along + adv < extentMin - SplitGap * size ||
            along > extentMax + SplitGap * size) {
          finish();
        } else {
          float ltrGap = along - prevEnd;
          float rtlGap = prevStart - (along + adv);
          if (ltrGap >= -LineShift * size) gapBlank = ltrGap > WordGap * size;
          else if (rtlGap >= -LineShift * size) gapBlank = rtlGap > WordGap * size;
        }
      }
      if (!obj) {
        obj = std::make_shared<TPdfPageObject>();
        obj->Type = TPageObjectType::potText;
        obj->Font.Font = r->FontOf(span->font);
        const char* name = fz_font_name(ctx, span->font);
        obj->Font.FontName = name ? name : "";
        const TFontStyle style = r->StyleOf(ctx, span->font, obj->Font.FontName);
        obj->Font.FontWeight = IsBoldStyle(style) ? 700 : 400;
        obj->Font.Italic = IsItalicStyle(style);
        obj->Font.FontSize = size;
        obj->Font.RenderMode = mode;
        fz_matrix unit = m;
        unit.a /= size;
        unit.b /= size;
        unit.c /= size;
        unit.d /= size;
        obj->Matrix = ToPdfMatrix(unit);
        obj->Font.Matrix = obj->Matrix;
        obj->InkBounds = ink;
      }
      if (ink) {
        if (inkCode > 0) AppendUtf8(obj->Text, static_cast<char32_t>(inkCode));
        bounds = inkBox;
        continue;
      }
      if (gapBlank && !IsBlank(lastUcs) && !IsBlank(item.ucs) && item.ucs >= 0) obj->Text += ' ';
      if (item.ucs >= 0) {
        AppendUtf8(obj->Text, static_cast<char32_t>(item.ucs));
        lastUcs = item.ucs;
      }
      if (item.gid >= 0) {
        // In vertical writing MuPDF has already moved the glyph matrix so the glyph sits in
        // its horizontal box; only the advance along the line differs.
        float advEm = span->wmode ? fz_advance_glyph(ctx, span->font, item.gid, 0) : (dirLen > 0 ? adv / dirLen : 0);
        fz_rect box{0, desc, advEm > 0 ? advEm : 0, asc};
        bounds = fz_union_rect(bounds, fz_transform_rect(box, m));
        if (!haveExpected) {
          start = origin;
          baseDir = dir;
          extentMin = 0;
          extentMax = adv;
          prevStart = 0;
          prevEnd = adv;
        } else {
          float along = (origin.x - start.x) * baseDir.x + (origin.y - start.y) * baseDir.y;
          extentMin = std::min(extentMin, along);
          extentMax = std::max(extentMax, along + adv);
          prevStart = along;
          prevEnd = along + adv;
        }
        haveExpected = span->wmode == 0;
      }
    }
    finish();
  }
  return out;
}

void FillFontColours(TPdfPageObject& AObj, const TPdfColor& AColor, bool AStroke) {
  if (AStroke) {
    AObj.StrokeColor = AColor;
    AObj.Font.StrokeR = AColor.R;
    AObj.Font.StrokeG = AColor.G;
    AObj.Font.StrokeB = AColor.B;
    AObj.Font.StrokeA = AColor.A;
  } else {
    AObj.FillColor = AColor;
    AObj.Font.FillR = AColor.R;
    AObj.Font.FillG = AColor.G;
    AObj.Font.FillB = AColor.B;
    AObj.Font.FillA = AColor.A;
  }
}

void AddText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, int mode, const TPdfColor* fill,
             const TPdfColor* stroke) {
  TReader* r = R(dev);
  if (r->Skipping()) return;
  try {
    if (r->LastText == text && !r->LastObjects.empty()) {
      // The same text painted again: fill + stroke is mode 2, clipping adds 4.
      for (auto& obj : r->LastObjects) {
        int m = obj->Font.RenderMode;
        if (mode == 1 && (m & 3) == 0) m = (m & 4) | 2;
        else if (mode == 7) m = (m & 3) | 4;
        obj->Font.RenderMode = m;
        if (stroke) FillFontColours(*obj, *stroke, true);
        if (fill) FillFontColours(*obj, *fill, false);
      }
      return;
    }
    std::vector<TObjectPtr> objs = TextObjects(ctx, r, text, ctm, mode);
    for (auto& obj : objs) {
      if (fill) FillFontColours(*obj, *fill, false);
      if (stroke) FillFontColours(*obj, *stroke, true);
      r->Add(obj);
    }
    r->SetLast(ctx, text, nullptr, std::move(objs));
  } catch (...) {
  }
}

void DevFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
  TPdfColor c = ToColor(ctx, cs, color, alpha, cp);
  AddText(ctx, dev, text, ctm, 0, &c, nullptr);
}

void DevStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  TPdfColor c = ToColor(ctx, cs, color, alpha, cp);
  AddText(ctx, dev, text, ctm, 1, nullptr, &c);
}

void DevClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  TReader* r = R(dev);
  AddText(ctx, dev, text, ctm, 7, nullptr, nullptr);
  try {
    r->PushClip(fz_bound_text(ctx, text, nullptr, ctm));
  } catch (...) {
  }
}

void DevClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  TReader* r = R(dev);
  AddText(ctx, dev, text, ctm, 7, nullptr, nullptr);
  try {
    r->PushClip(fz_bound_text(ctx, text, stroke, ctm));
  } catch (...) {
  }
}

void DevIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  AddText(ctx, dev, text, ctm, 3, nullptr, nullptr);
}

// --- Images and shadings -----------------------------------------------------------------

void AddImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, const TPdfColor* stencil) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  if (r->Skipping()) return;
  try {
    auto obj = std::make_shared<TPdfPageObject>();
    obj->Type = TPageObjectType::potImage;
    obj->Matrix = ToPdfMatrix(ctm);
    obj->Bounds = ToPdfRect(fz_transform_rect(fz_unit_rect, ctm));
    obj->ImageWidth = img->w;
    obj->ImageHeight = img->h;
    obj->Image = ShareImage(fz_keep_image(ctx, img));
    if (img == r->PendingImage && r->PendingImageObject > 0) {
      obj->SourceDocument = r->Doc;
      obj->SourceObject = r->PendingImageObject;
    }
    if (stencil) obj->FillColor = *stencil;
    r->Add(obj);
  } catch (...) {
  }
}

void DevFillImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float, fz_color_params) {
  AddImage(ctx, dev, img, ctm, nullptr);
}

void DevFillImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                      const float* color, float alpha, fz_color_params cp) {
  TPdfColor c = ToColor(ctx, cs, color, alpha, cp);
  AddImage(ctx, dev, img, ctm, &c);
}

void DevClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  try {
    r->PushClip(fz_transform_rect(fz_unit_rect, ctm));
  } catch (...) {
  }
}

void DevFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  if (r->Skipping()) return;
  try {
    // A shading without a domain of its own (axial, radial) covers the whole clip.
    fz_rect b = fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), r->Clip());
    if (fz_is_empty_rect(b) || fz_is_infinite_rect(b)) return;
    auto obj = std::make_shared<TPdfPageObject>();
    obj->Type = TPageObjectType::potShading;
    obj->Matrix = ToPdfMatrix(ctm);
    obj->Bounds = ToPdfRect(b);
    obj->FillColor.A = Channel(alpha);
    r->Add(obj);
  } catch (...) {
  }
}

void DevPopClip(fz_context* ctx, fz_device* dev) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  r->PopClip();
}

void DevBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  ++r->MaskDepth;
  try {
    r->PushClip(area);
  } catch (...) {
  }
}

void DevEndMask(fz_context*, fz_device* dev) {
  TReader* r = R(dev);
  if (r->MaskDepth > 0) --r->MaskDepth;
}

// A pattern fill is listed as one painted area of the shading kind (its tile content is
// not an object of the page); it cannot be rebuilt from vectors, only copied as a picture.
int DevBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect, float, float, fz_matrix ctm, int) {
  TReader* r = R(dev);
  r->ClearLast(ctx);
  if (!r->Skipping()) {
    try {
      fz_rect b = fz_intersect_rect(area, r->Clip());
      if (!fz_is_empty_rect(b) && !fz_is_infinite_rect(b)) {
        auto obj = std::make_shared<TPdfPageObject>();
        obj->Type = TPageObjectType::potShading;
        obj->Matrix = ToPdfMatrix(ctm);
        obj->Bounds = ToPdfRect(b);
        r->Add(obj);
      }
    } catch (...) {
    }
  }
  ++r->TileDepth;
  return 0;
}

void DevEndTile(fz_context*, fz_device* dev) {
  TReader* r = R(dev);
  if (r->TileDepth > 0) --r->TileDepth;
}

// --- Forms -------------------------------------------------------------------------------

void BeginForm(fz_context* ctx, TReader* r) {
  r->ClearLast(ctx);
  if (r->Skipping()) {
    r->Forms.push_back({nullptr});
    return;
  }
  try {
    auto form = std::make_shared<TPdfPageObject>();
    form->Type = TPageObjectType::potForm;
    r->Add(form);
    r->Forms.push_back({form});
  } catch (...) {
    r->Forms.push_back({nullptr});
  }
}

void EndForm(fz_context* ctx, TReader* r) {
  r->ClearLast(ctx);
  if (r->Forms.empty()) return;
  TObjectPtr form = r->Forms.back().Form;
  r->Forms.pop_back();
  if (!form) return;
  bool any = false;
  TPdfRect b;
  for (const auto& child : form->Children) {
    const TPdfRect& c = child->Bounds;
    if (c.Left == c.Right && c.Top == c.Bottom) continue;
    if (!any) b = c;
    else {
      b.Left = std::min(b.Left, c.Left);
      b.Right = std::max(b.Right, c.Right);
      b.Bottom = std::min(b.Bottom, c.Bottom);
      b.Top = std::max(b.Top, c.Top);
    }
    any = true;
  }
  form->Bounds = b;
}

void DoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* xobj, pdf_obj* res) {
  TReader* r = CurrentReader;
  // Forms inside pattern tiles or soft masks are skipped with their content.
  BeginForm(ctx, r);
  pdf_obj* own = pdf_dict_get(ctx, xobj, PDF_NAME(Resources));
  r->Resources.push_back(pdf_is_dict(ctx, own) ? own : res);
  fz_try(ctx) { r->OrigDoForm(ctx, proc, name, xobj, res); }
  fz_always(ctx) {
    r->Resources.pop_back();
    EndForm(ctx, r);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Notes which XObject an image is drawn from. The name is looked up in the resources of
// the content being run, and the XObject is taken only when it loads to the very image
// MuPDF is drawing (images are cached by their dictionary), so a name resolved in the
// wrong resources (a pattern's, say) never ties an image to another object.
void DoImage(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image) {
  TReader* r = CurrentReader;
  int num = 0;
  fz_try(ctx) {
    pdf_obj* res = r->Resources.empty() ? nullptr : r->Resources.back();
    pdf_obj* xobj = pdf_dict_gets(ctx, pdf_dict_get(ctx, res, PDF_NAME(XObject)), name);
    if (r->Doc && pdf_is_indirect(ctx, xobj) && pdf_is_stream(ctx, xobj) &&
        pdf_get_indirect_document(ctx, xobj) == r->Doc) {
      fz_image* loaded = pdf_load_image(ctx, r->Doc, xobj);
      if (loaded == image) num = pdf_to_num(ctx, xobj);
      fz_drop_image(ctx, loaded);
    }
  }
  fz_catch(ctx) { num = 0; }
  r->PendingImage = num ? image : nullptr;
  r->PendingImageObject = num;
  fz_try(ctx) { r->OrigDoImage(ctx, proc, name, image); }
  fz_always(ctx) {
    r->PendingImage = nullptr;
    r->PendingImageObject = 0;
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

std::shared_ptr<fz_image> ShareImage(fz_image* AImage) {
  return std::shared_ptr<fz_image>(AImage, [](fz_image* img) {
    if (img) fz_drop_image(Ctx(), img);
  });
}

namespace {

// --- One reading of the content for two interpreters --------------------------------------
// A processor that hands every operator to two others, so a content stream is decompressed,
// lexed and its resources looked up once while each interpreter keeps its own graphics
// state (and so computes exactly what it computes alone). An error of either is raised
// once both had the operator, as the content reader would have seen it from each.

struct TTeeProcessor {
  pdf_processor super;
  pdf_processor* First;
  pdf_processor* Second;
};

template <class F>
void ToBoth(fz_context* ctx, pdf_processor* proc, F&& AOp) {
  auto* tee = reinterpret_cast<TTeeProcessor*>(proc);
  int code = 0;
  int done = 0;  // how many of the two had the operator without an error
  char message[256];
  fz_var(done);
  fz_try(ctx) {
    AOp(tee->First);
    done = 1;
    AOp(tee->Second);
    done = 2;
  }
  fz_catch(ctx) {
    code = fz_caught(ctx);
    fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
  }
  // The first failed: the second still has the operator (its own error, if any, is the
  // second one and not raised).
  if (code && done == 0) {
    fz_try(ctx) { AOp(tee->Second); }
    fz_catch(ctx) {}
  }
  if (code) fz_throw(ctx, code, "%s", message);
}

#define PDFT_TEE(NAME, PARAMS, ...)                                                              \
  void Tee_##NAME(fz_context* ctx, pdf_processor* proc PARAMS) {                                 \
    ToBoth(ctx, proc, [&](pdf_processor* p) {                                                    \
      if (p->NAME) p->NAME(ctx, p __VA_OPT__(, ) __VA_ARGS__);                                   \
    });                                                                                          \
  }
#define PDFT_P(...) __VA_OPT__(, ) __VA_ARGS__

PDFT_TEE(op_w, PDFT_P(float a), a)
PDFT_TEE(op_j, PDFT_P(int a), a)
PDFT_TEE(op_J, PDFT_P(int a), a)
PDFT_TEE(op_M, PDFT_P(float a), a)
PDFT_TEE(op_d, PDFT_P(pdf_obj* a, float b), a, b)
PDFT_TEE(op_ri, PDFT_P(const char* a), a)
PDFT_TEE(op_i, PDFT_P(float a), a)
PDFT_TEE(op_gs_begin, PDFT_P(const char* a, pdf_obj* b), a, b)
PDFT_TEE(op_gs_BM, PDFT_P(const char* a), a)
PDFT_TEE(op_gs_ca, PDFT_P(float a), a)
PDFT_TEE(op_gs_CA, PDFT_P(float a), a)
PDFT_TEE(op_gs_SMask, PDFT_P(pdf_obj* a, pdf_obj* b, float* c, int d), a, b, c, d)
PDFT_TEE(op_gs_end, PDFT_P())
PDFT_TEE(op_q, PDFT_P())
PDFT_TEE(op_Q, PDFT_P())
PDFT_TEE(op_cm, PDFT_P(float a, float b, float c, float d, float e, float f), a, b, c, d, e, f)
PDFT_TEE(op_m, PDFT_P(float a, float b), a, b)
PDFT_TEE(op_l, PDFT_P(float a, float b), a, b)
PDFT_TEE(op_c, PDFT_P(float a, float b, float c, float d, float e, float f), a, b, c, d, e, f)
PDFT_TEE(op_v, PDFT_P(float a, float b, float c, float d), a, b, c, d)
PDFT_TEE(op_y, PDFT_P(float a, float b, float c, float d), a, b, c, d)
PDFT_TEE(op_h, PDFT_P())
PDFT_TEE(op_re, PDFT_P(float a, float b, float c, float d), a, b, c, d)
PDFT_TEE(op_S, PDFT_P())
PDFT_TEE(op_s, PDFT_P())
PDFT_TEE(op_F, PDFT_P())
PDFT_TEE(op_f, PDFT_P())
PDFT_TEE(op_fstar, PDFT_P())
PDFT_TEE(op_B, PDFT_P())
PDFT_TEE(op_Bstar, PDFT_P())
PDFT_TEE(op_b, PDFT_P())
PDFT_TEE(op_bstar, PDFT_P())
PDFT_TEE(op_n, PDFT_P())
PDFT_TEE(op_W, PDFT_P())
PDFT_TEE(op_Wstar, PDFT_P())
PDFT_TEE(op_BT, PDFT_P())
PDFT_TEE(op_ET, PDFT_P())
PDFT_TEE(op_Tc, PDFT_P(float a), a)
PDFT_TEE(op_Tw, PDFT_P(float a), a)
PDFT_TEE(op_Tz, PDFT_P(float a), a)
PDFT_TEE(op_TL, PDFT_P(float a), a)
PDFT_TEE(op_Tf, PDFT_P(const char* a, pdf_font_desc* b, float c), a, b, c)
PDFT_TEE(op_Tr, PDFT_P(int a), a)
PDFT_TEE(op_Ts, PDFT_P(float a), a)
PDFT_TEE(op_Td, PDFT_P(float a, float b), a, b)
PDFT_TEE(op_TD, PDFT_P(float a, float b), a, b)
PDFT_TEE(op_Tm, PDFT_P(float a, float b, float c, float d, float e, float f), a, b, c, d, e, f)
PDFT_TEE(op_Tstar, PDFT_P())
PDFT_TEE(op_TJ, PDFT_P(pdf_obj* a), a)
PDFT_TEE(op_Tj, PDFT_P(char* a, size_t b), a, b)
PDFT_TEE(op_squote, PDFT_P(char* a, size_t b), a, b)
PDFT_TEE(op_dquote, PDFT_P(float a, float b, char* c, size_t d), a, b, c, d)
PDFT_TEE(op_d0, PDFT_P(float a, float b), a, b)
PDFT_TEE(op_d1, PDFT_P(float a, float b, float c, float d, float e, float f), a, b, c, d, e, f)
PDFT_TEE(op_CS, PDFT_P(const char* a, fz_colorspace* b), a, b)
PDFT_TEE(op_cs, PDFT_P(const char* a, fz_colorspace* b), a, b)
PDFT_TEE(op_SC_pattern, PDFT_P(const char* a, pdf_pattern* b, int c, float* d), a, b, c, d)
PDFT_TEE(op_sc_pattern, PDFT_P(const char* a, pdf_pattern* b, int c, float* d), a, b, c, d)
PDFT_TEE(op_SC_shade, PDFT_P(const char* a, fz_shade* b), a, b)
PDFT_TEE(op_sc_shade, PDFT_P(const char* a, fz_shade* b), a, b)
PDFT_TEE(op_SC_color, PDFT_P(int a, float* b), a, b)
PDFT_TEE(op_sc_color, PDFT_P(int a, float* b), a, b)
PDFT_TEE(op_G, PDFT_P(float a), a)
PDFT_TEE(op_g, PDFT_P(float a), a)
PDFT_TEE(op_RG, PDFT_P(float a, float b, float c), a, b, c)
PDFT_TEE(op_rg, PDFT_P(float a, float b, float c), a, b, c)
PDFT_TEE(op_K, PDFT_P(float a, float b, float c, float d), a, b, c, d)
PDFT_TEE(op_k, PDFT_P(float a, float b, float c, float d), a, b, c, d)
PDFT_TEE(op_BI, PDFT_P(fz_image* a, const char* b), a, b)
PDFT_TEE(op_sh, PDFT_P(const char* a, fz_shade* b), a, b)
PDFT_TEE(op_Do_image, PDFT_P(const char* a, fz_image* b), a, b)
PDFT_TEE(op_Do_form, PDFT_P(const char* a, pdf_obj* b, pdf_obj* c), a, b, c)
PDFT_TEE(op_MP, PDFT_P(const char* a), a)
PDFT_TEE(op_DP, PDFT_P(const char* a, pdf_obj* b, pdf_obj* c), a, b, c)
PDFT_TEE(op_BMC, PDFT_P(const char* a), a)
PDFT_TEE(op_BDC, PDFT_P(const char* a, pdf_obj* b, pdf_obj* c), a, b, c)
PDFT_TEE(op_EMC, PDFT_P())
PDFT_TEE(op_BX, PDFT_P())
PDFT_TEE(op_EX, PDFT_P())
PDFT_TEE(op_gs_OP, PDFT_P(int a), a)
PDFT_TEE(op_gs_op, PDFT_P(int a), a)
PDFT_TEE(op_gs_OPM, PDFT_P(int a), a)
PDFT_TEE(op_gs_UseBlackPtComp, PDFT_P(pdf_obj* a), a)
PDFT_TEE(op_END, PDFT_P())

#undef PDFT_P
#undef PDFT_TEE

void TeeClose(fz_context* ctx, pdf_processor* proc) {
  ToBoth(ctx, proc, [&](pdf_processor* p) { pdf_close_processor(ctx, p); });
}

// A processor for AFirst and ASecond (which stay the caller's). Both must be interpreters
// of the same kind (they answer the same operators). May raise an fz error.
pdf_processor* NewTeeProcessor(fz_context* ctx, pdf_processor* AFirst, pdf_processor* ASecond) {
  auto* tee = static_cast<TTeeProcessor*>(pdf_new_processor(ctx, sizeof(TTeeProcessor)));
  tee->First = AFirst;
  tee->Second = ASecond;
  pdf_processor* p = &tee->super;
  p->close_processor = TeeClose;
  p->drop_processor = nullptr;
#define PDFT_SET(NAME) p->NAME = (AFirst->NAME || ASecond->NAME) ? Tee_##NAME : nullptr;
  PDFT_SET(op_w) PDFT_SET(op_j) PDFT_SET(op_J) PDFT_SET(op_M) PDFT_SET(op_d) PDFT_SET(op_ri) PDFT_SET(op_i)
  PDFT_SET(op_gs_begin) PDFT_SET(op_gs_BM) PDFT_SET(op_gs_ca) PDFT_SET(op_gs_CA) PDFT_SET(op_gs_SMask)
  PDFT_SET(op_gs_end) PDFT_SET(op_q) PDFT_SET(op_Q) PDFT_SET(op_cm) PDFT_SET(op_m) PDFT_SET(op_l) PDFT_SET(op_c)
  PDFT_SET(op_v) PDFT_SET(op_y) PDFT_SET(op_h) PDFT_SET(op_re) PDFT_SET(op_S) PDFT_SET(op_s) PDFT_SET(op_F)
  PDFT_SET(op_f) PDFT_SET(op_fstar) PDFT_SET(op_B) PDFT_SET(op_Bstar) PDFT_SET(op_b) PDFT_SET(op_bstar)
  PDFT_SET(op_n) PDFT_SET(op_W) PDFT_SET(op_Wstar) PDFT_SET(op_BT) PDFT_SET(op_ET) PDFT_SET(op_Tc) PDFT_SET(op_Tw)
  PDFT_SET(op_Tz) PDFT_SET(op_TL) PDFT_SET(op_Tf) PDFT_SET(op_Tr) PDFT_SET(op_Ts) PDFT_SET(op_Td) PDFT_SET(op_TD)
  PDFT_SET(op_Tm) PDFT_SET(op_Tstar) PDFT_SET(op_TJ) PDFT_SET(op_Tj) PDFT_SET(op_squote) PDFT_SET(op_dquote)
  PDFT_SET(op_d0) PDFT_SET(op_d1) PDFT_SET(op_CS) PDFT_SET(op_cs) PDFT_SET(op_SC_pattern) PDFT_SET(op_sc_pattern)
  PDFT_SET(op_SC_shade) PDFT_SET(op_sc_shade) PDFT_SET(op_SC_color) PDFT_SET(op_sc_color) PDFT_SET(op_G)
  PDFT_SET(op_g) PDFT_SET(op_RG) PDFT_SET(op_rg) PDFT_SET(op_K) PDFT_SET(op_k) PDFT_SET(op_BI) PDFT_SET(op_sh)
  PDFT_SET(op_Do_image) PDFT_SET(op_Do_form) PDFT_SET(op_MP) PDFT_SET(op_DP) PDFT_SET(op_BMC) PDFT_SET(op_BDC)
  PDFT_SET(op_EMC) PDFT_SET(op_BX) PDFT_SET(op_EX) PDFT_SET(op_gs_OP) PDFT_SET(op_gs_op) PDFT_SET(op_gs_OPM)
  PDFT_SET(op_gs_UseBlackPtComp) PDFT_SET(op_END)
#undef PDFT_SET
  p->usage = AFirst->usage;
  p->hidden = 0;
  return p;
}

// The second interpreter of a combined reading: APage's content run into ADevice exactly as
// MuPDF's own page runner does it with the identity transform (the page's default colour
// spaces, its transformation, its transparency group). AGrouped tells whether a group was
// begun on ADevice. May raise an fz error.
pdf_processor* NewPageRunProcessor(fz_context* ctx, pdf_document* ADoc, pdf_page* APage, fz_device* ADevice,
                                   fz_default_colorspaces** ADefaultCs, fz_colorspace** AGroupCs, int* AGrouped) {
  fz_cookie* cookie = CurrentCookie();
  if (cookie && APage->super.incomplete) cookie->incomplete = 1;
  *ADefaultCs = pdf_load_default_colorspaces(ctx, ADoc, APage);
  if (*ADefaultCs) fz_set_default_colorspaces(ctx, ADevice, *ADefaultCs);
  fz_rect mediabox;
  fz_matrix pageCtm;
  pdf_page_transform(ctx, APage, &mediabox, &pageCtm);
  const fz_matrix ctm = fz_concat(pageCtm, fz_identity);
  mediabox = fz_transform_rect(mediabox, ctm);
  if (APage->transparency) {
    pdf_obj* group = pdf_page_group(ctx, APage);
    if (group) {
      pdf_obj* cs = pdf_dict_get(ctx, group, PDF_NAME(CS));
      if (cs) {
        fz_try(ctx) { *AGroupCs = pdf_load_colorspace(ctx, cs); }
        fz_catch(ctx) {
          fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
          fz_warn(ctx, "Ignoring Page blending colorspace.");
        }
        if (!fz_is_valid_blend_colorspace(ctx, *AGroupCs)) {
          fz_drop_colorspace(ctx, *AGroupCs);
          *AGroupCs = nullptr;
        }
      }
    } else {
      *AGroupCs = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, *ADefaultCs));
    }
    fz_begin_group(ctx, ADevice, mediabox, *AGroupCs, 1, 0, 0, 1);
    *AGrouped = 1;
  }
  return pdf_new_run_processor(ctx, ADevice, ctm, "View", nullptr, *ADefaultCs, cookie);
}

struct TContentRead {
  std::vector<TPdfPageObjectHandle> Objects;
  bool Failed = false;   // the reading broke off (or could not start)
  bool TextRun = false;  // the second device had the content (maybe cut short)
};

// The objects of APage and, when AText is given, the page's content run into AText in the
// same pass. Does not throw (except std::bad_alloc); the caller decides from Failed and
// MuPDF's last error.
TContentRead ReadContent(pdf_document* ADoc, pdf_page* APage, fz_device* AText) {
  TContentRead out;
  TReader reader;
  reader.Clips.push_back(fz_infinite_rect);
  fz_context* ctx = Ctx();
  TReader* saved = CurrentReader;
  CurrentReader = &reader;
  fz_device* dev = nullptr;
  pdf_processor* proc = nullptr;
  pdf_processor* textProc = nullptr;
  pdf_processor* tee = nullptr;
  fz_default_colorspaces* defaultCs = nullptr;
  fz_colorspace* groupCs = nullptr;
  int failed = 0;
  int textSet = 0;
  int grouped = 0;
  fz_var(failed);
  fz_var(textSet);
  fz_var(grouped);
  fz_var(dev);
  fz_var(proc);
  fz_var(textProc);
  fz_var(tee);
  fz_var(defaultCs);
  fz_var(groupCs);
  fz_try(ctx) {
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, APage->obj, PDF_NAME(MediaBox)));
    if (!fz_is_empty_rect(media)) reader.Clips.back() = media;
    TObjectDevice* d = fz_new_derived_device(ctx, TObjectDevice);
    dev = &d->super;
    d->Reader = &reader;
    dev->fill_path = DevFillPath;
    dev->stroke_path = DevStrokePath;
    dev->clip_path = DevClipPath;
    dev->clip_stroke_path = DevClipStrokePath;
    dev->fill_text = DevFillText;
    dev->stroke_text = DevStrokeText;
    dev->clip_text = DevClipText;
    dev->clip_stroke_text = DevClipStrokeText;
    dev->ignore_text = DevIgnoreText;
    dev->fill_shade = DevFillShade;
    dev->fill_image = DevFillImage;
    dev->fill_image_mask = DevFillImageMask;
    dev->clip_image_mask = DevClipImageMask;
    dev->pop_clip = DevPopClip;
    dev->begin_mask = DevBeginMask;
    dev->end_mask = DevEndMask;
    dev->begin_tile = DevBeginTile;
    dev->end_tile = DevEndTile;
    proc = pdf_new_run_processor(ctx, dev, fz_identity, "View", nullptr, nullptr, CurrentCookie());
    reader.OrigDoForm = proc->op_Do_form;
    proc->op_Do_form = DoForm;
    reader.OrigDoImage = proc->op_Do_image;
    proc->op_Do_image = DoImage;
    reader.Doc = ADoc;
    reader.Resources.push_back(pdf_page_resources(ctx, APage));
    pdf_processor* run = proc;
    if (AText) {
      // A page whose text run cannot even start is read for its objects alone; the
      // caller runs the text on its own, as it would without this reading.
      fz_try(ctx) {
        textProc = NewPageRunProcessor(ctx, ADoc, APage, AText, &defaultCs, &groupCs, &grouped);
        tee = NewTeeProcessor(ctx, proc, textProc);
        textSet = 1;
      }
      fz_catch(ctx) { textSet = 0; }
      if (textSet) run = tee;
    }
    pdf_process_contents(ctx, run, ADoc, pdf_page_resources(ctx, APage), pdf_page_contents(ctx, APage),
                         CurrentCookie());
    pdf_close_processor(ctx, run);
    if (grouped) fz_end_group(ctx, AText);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, tee);
    pdf_drop_processor(ctx, textProc);
    pdf_drop_processor(ctx, proc);
    fz_drop_device(ctx, dev);
    fz_drop_colorspace(ctx, groupCs);
    fz_drop_default_colorspaces(ctx, defaultCs);
  }
  fz_catch(ctx) {
    failed = 1;
    // As MuPDF's page runner leaves a device whose run broke off: not to be closed.
    if (textSet) AText->close_device = nullptr;
  }
  CurrentReader = saved;
  reader.ClearLast(ctx);
  reader.Forms.clear();
  out.Failed = failed != 0;
  out.TextRun = textSet != 0;
  out.Objects.assign(reader.Top.begin(), reader.Top.end());
  return out;
}

}  // namespace

std::vector<TPdfPageObjectHandle> ReadPageObjects(pdf_document* ADoc, pdf_page* APage) {
  if (!ADoc || !APage) return {};
  TContentRead read = ReadContent(ADoc, APage, nullptr);
  // Content that breaks off midway gives the objects drawn before the break, as a
  // renderer shows them; only a page that yields nothing at all reports the error.
  if (Interrupted()) ThrowIfLimitHit();
  if (read.Failed && read.Objects.empty()) ThrowLastError(Ctx());
  return std::move(read.Objects);
}

bool MayDrawExtensionGlyphs(const char* AFontName) {
  return IsExtensionFontName(AFontName) || UpperName(AFontName).find("MATH") != std::string::npos;
}

bool RunContentWithObjects(pdf_document* ADoc, pdf_page* APage, fz_device* AText,
                           std::vector<TPdfPageObjectHandle>& AObjects, bool& AObjectsRead) {
  AObjects.clear();
  AObjectsRead = false;
  if (!ADoc || !APage || !AText) return false;
  // A device that asks not to be cached goes through MuPDF's own runner.
  if (AText->hints & FZ_NO_CACHE) return false;
  TContentRead read = ReadContent(ADoc, APage, AText);
  AObjectsRead = !Interrupted() && !(read.Failed && read.Objects.empty());
  if (AObjectsRead) AObjects = std::move(read.Objects);
  return read.TextRun;
}

}  // namespace pdft::mu

namespace pdft {

std::vector<TPdfPageObjectHandle> ReadPageObjects(TPdfPage& APage) {
  // Read with the text layer when the document's reader wants both: the layer's pass kept
  // them (or does so now, when the layer has not been read yet).
  if (!APage.FKeptObjects && APage.Document().ReadsObjectsWithText() && !APage.FTextTried) APage.Text();
  if (APage.FKeptObjects) {
    std::vector<TPdfPageObjectHandle> kept = std::move(*APage.FKeptObjects);
    APage.FKeptObjects.reset();
    return kept;
  }
  return mu::ReadPageObjects(APage.Document().MuPdfDocument(), APage.MuPdfPage());
}

bool FormContainsImage(const TPdfPageObjectHandle& AFormObj) {
  if (!AFormObj || AFormObj->Type != TPageObjectType::potForm) return false;
  for (const auto& child : AFormObj->Children) {
    if (!child) continue;
    if (child->Type == TPageObjectType::potPath || child->Type == TPageObjectType::potImage) return true;
    if (child->Type == TPageObjectType::potForm && FormContainsImage(child)) return true;
  }
  return false;
}

TBitmap ImageObjectBitmap(const TPdfPageObject& AObject) {
  if (AObject.Type != TPageObjectType::potImage || !AObject.Image) return {};
  fz_image* img = AObject.Image.get();
  // Images above 2^28 pixels are not decoded into one bitmap (1 GiB of BGRA).
  if (static_cast<long long>(img->w) * img->h > (1LL << 28) || img->w <= 0 || img->h <= 0) return {};
  fz_pixmap* pix = nullptr;
  fz_pixmap* rgb = nullptr;
  bool ok = mu::MuTry([&](fz_context* ctx) {
    pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
    if (pix->colorspace && pix->colorspace != fz_device_rgb(ctx))
      rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
  });
  fz_context* ctx = mu::Ctx();
  TBitmap out;
  if (ok && pix) {
    fz_pixmap* src = rgb ? rgb : pix;
    int w = fz_pixmap_width(ctx, src), h = fz_pixmap_height(ctx, src);
    int n = fz_pixmap_components(ctx, src);
    int alpha = fz_pixmap_alpha(ctx, src);
    int colorants = n - alpha;
    ptrdiff_t stride = fz_pixmap_stride(ctx, src);
    const unsigned char* samples = fz_pixmap_samples(ctx, src);
    out = TBitmap(w, h);
    for (int y = 0; y < h; ++y) {
      const unsigned char* s = samples + y * stride;
      uint8_t* d = out.ScanLine(y);
      for (int x = 0; x < w; ++x, s += n, d += 4) {
        uint8_t r, g, b, a = 255;
        if (colorants >= 3) {
          r = s[0]; g = s[1]; b = s[2];
        } else if (colorants >= 1) {
          r = g = b = s[0];
        } else {
          // A stencil: the mask value is the coverage of the fill colour.
          r = static_cast<uint8_t>(AObject.FillColor.R);
          g = static_cast<uint8_t>(AObject.FillColor.G);
          b = static_cast<uint8_t>(AObject.FillColor.B);
        }
        if (alpha) {
          a = s[n - 1];
          if (colorants > 0 && a > 0 && a < 255) {  // samples are premultiplied
            r = static_cast<uint8_t>(std::min(255, r * 255 / a));
            g = static_cast<uint8_t>(std::min(255, g * 255 / a));
            b = static_cast<uint8_t>(std::min(255, b * 255 / a));
          }
        }
        d[0] = b; d[1] = g; d[2] = r; d[3] = a;
      }
    }
  }
  fz_drop_pixmap(ctx, rgb);
  fz_drop_pixmap(ctx, pix);
  return out;
}

}  // namespace pdft
