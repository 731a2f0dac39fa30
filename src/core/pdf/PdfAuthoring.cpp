#include "core/pdf/PdfAuthoring.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfContentNumber.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFontEmbedding.h"
#include "core/pdf/PdfFontImpl.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfPageObjectImpl.h"

namespace pdft {

namespace {

// Marks the content stream this program appends to a page.
constexpr const char* ContentMarker = "PdftContent";

struct TTextItem {
  TPdfFontHandle Font;
  std::u32string Text;
  float Size = 12;
  TPdfMatrix Matrix;
  int RenderMode = 0;
  TPdfColor Fill, Stroke;
};

struct TImageItem {
  std::shared_ptr<fz_image> Image;
  TPdfMatrix Matrix;
  bool Stencil = false;  // a stencil mask, painted in Fill
  TPdfColor Fill;
};

struct TPathItem {
  TPdfPageObject Path;
};

// An image XObject already copied into the document.
struct TXObjectItem {
  int Num = 0;
  TPdfMatrix Matrix;
  bool Stencil = false;
  TPdfColor Fill;
};

using TItem = std::variant<TTextItem, TImageItem, TPathItem, TXObjectItem>;

void AppendNum(std::string& AOut, double v) { AppendContentNumber(AOut, v); }

std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

std::u32string ToUtf32(std::string_view s) {
  std::u32string out;
  std::u16string u16 = Utf8ToUtf16(s);
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// A colour component (0-255) as written: component / 255 to four decimals.
const std::string& ComponentText(uint32_t AValue) {
  static const auto texts = [] {
    std::array<std::string, 256> t;
    for (size_t i = 0; i < t.size(); ++i) AppendNum(t[i], i / 255.0);
    return t;
  }();
  if (AValue < 256) return texts[AValue];
  static thread_local std::string other;
  other.clear();
  AppendNum(other, AValue / 255.0);
  return other;
}

void AppendColorOps(std::string& AOut, const TPdfColor& c, bool AStroke) {
  AOut += ComponentText(c.R);
  AOut += ' ';
  AOut += ComponentText(c.G);
  AOut += ' ';
  AOut += ComponentText(c.B);
  AOut += AStroke ? " RG\n" : " rg\n";
}

void AppendMatrix(std::string& AOut, const TPdfMatrix& m) {
  AppendNum(AOut, m.a);
  for (double v : {m.b, m.c, m.d, m.e, m.f}) {
    AOut += ' ';
    AppendNum(AOut, v);
  }
}

fz_rect TransformUnit(const TPdfMatrix& m) {
  return fz_transform_rect(fz_unit_rect, fz_matrix{m.a, m.b, m.c, m.d, m.e, m.f});
}

pdf_obj* SubDict(fz_context* ctx, pdf_obj* res, pdf_obj* key) {
  pdf_obj* d = pdf_dict_get(ctx, res, key);
  if (!pdf_is_dict(ctx, d)) d = pdf_dict_put_dict(ctx, res, key, 4);
  return d;
}

// The name under which AValue (an indirect object, or a direct dictionary compared by
// content for graphics states) is in ADict; added as APrefix<n> when absent. Inside fz_try;
// no C++ objects with destructors live here.
void ResourceName(fz_context* ctx, pdf_obj* ADict, pdf_obj* AValue, const char* APrefix, char (&AName)[64]) {
  int n = pdf_dict_len(ctx, ADict);
  int num = pdf_is_indirect(ctx, AValue) ? pdf_to_num(ctx, AValue) : 0;
  for (int i = 0; i < n; ++i) {
    pdf_obj* v = pdf_dict_get_val(ctx, ADict, i);
    if (num ? (pdf_is_indirect(ctx, v) && pdf_to_num(ctx, v) == num) : (pdf_objcmp(ctx, v, AValue) == 0)) {
      std::snprintf(AName, sizeof AName, "%s", pdf_to_name(ctx, pdf_dict_get_key(ctx, ADict, i)));
      return;
    }
  }
  for (int k = 0;; ++k) {
    std::snprintf(AName, sizeof AName, "%s%d", APrefix, k);
    if (!pdf_dict_gets(ctx, ADict, AName)) {
      pdf_dict_puts(ctx, ADict, AName, AValue);
      return;
    }
  }
}

// Scripts whose letters change shape with their neighbours or are written right to left:
// Hebrew, Arabic and the scripts up to N'Ko; the Indic scripts; Thai, Lao, Tibetan,
// Myanmar, Khmer; the Hebrew and Arabic presentation forms.
bool IsComplex(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}
bool IsRtl(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}
// Blanks and punctuation take the direction of their surroundings.
bool IsNeutral(char32_t c) {
  return c == ' ' || c == 0xA0 || (c < 0x80 && std::ispunct(static_cast<int>(c))) || (c >= 0x2000 && c <= 0x206F) ||
         c == 0x060C || c == 0x061B || c == 0x061F || c == 0x06D4;
}
bool NeedsShaping(const std::u32string& AText) {
  for (char32_t c : AText)
    if (IsComplex(c)) return true;
  return false;
}

struct TDirectionalRun {
  size_t Start = 0;
  size_t Length = 0;
  bool Rtl = false;
};

// A line split into runs of one direction, in visual order. A line holding right-to-left
// letters is a right-to-left paragraph: its left-to-right runs (Latin words, numbers) keep
// their own order, and the runs are laid out from the right. Blanks and punctuation
// between two left-to-right runs belong to them, any other to the paragraph's direction.
std::vector<TDirectionalRun> VisualRuns(const std::u32string& AText) {
  bool rtlParagraph = false;
  for (char32_t c : AText)
    if (IsRtl(c)) rtlParagraph = true;
  size_t n = AText.size();
  std::vector<int> cls(n);  // 1 = right to left, 0 = left to right, -1 = neutral
  for (size_t i = 0; i < n; ++i) cls[i] = IsRtl(AText[i]) ? 1 : IsNeutral(AText[i]) ? -1 : 0;
  for (size_t i = 0; i < n; ++i) {
    if (cls[i] != -1) continue;
    int before = -1, after = -1;
    for (size_t k = i; k-- > 0;)
      if (cls[k] != -1) { before = cls[k]; break; }
    for (size_t k = i + 1; k < n; ++k)
      if (cls[k] != -1) { after = cls[k]; break; }
    int base = rtlParagraph ? 1 : 0;
    cls[i] = (before == 0 && after == 0) ? 0 : (before == 1 && after == 1) ? 1 : base;
  }
  std::vector<TDirectionalRun> runs;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && cls[j] == cls[i]) ++j;
    runs.push_back({i, j - i, cls[i] == 1});
    i = j;
  }
  if (rtlParagraph) std::reverse(runs.begin(), runs.end());
  return runs;
}

}  // namespace

struct TPdfAuthoring::TState {
  // A line split into runs of one font each.
  using TFontRuns = std::vector<std::pair<TPdfFontHandle, std::u32string>>;

  TPdfDocument* Document = nullptr;
  pdf_document* MuDoc = nullptr;
  std::map<TPdfFont*, TEmbedding> Fonts;
  std::map<int, std::vector<TItem>> Pending;  // by page object number
  int TagSerial = 0;
  int MissingCharacters = 0;  // written as gaps: no installed face has a glyph for them
  bool FaceTags = false;      // Type0 fonts name their face (FaceTagKey)
  bool SubsetTagged = true;   // face-tagged fonts are subset at save
  // What one content write (Write) found in the page's resources: the names of font
  // objects and of graphics states by their alphas, the font objects found valid.
  struct TWriteCache {
    std::unordered_map<int, std::string> FontNames;
    std::unordered_map<uint32_t, std::string> StateNames;
    std::unordered_set<int> ValidFonts;
  } WriteCache;

  // A reference to the document the state belongs to: while it is held, no other document
  // can be allocated at its address, so a changed pointer always means another document.
  // It is dropped as soon as the TPdfDocument holds a different one (or on Reset).
  pdf_document* Held = nullptr;

  // One copy map per source document images were copied from, holding that document, so
  // an image placed on several pages is copied once. Dropped at every save (which may
  // renumber this document's objects).
  std::map<pdf_document*, pdf_graft_map*> Grafts;

  ~TState() { Release(); }
  void DropGrafts() {
    fz_context* ctx = mu::Ctx();
    for (auto& [src, map] : Grafts) {
      pdf_drop_graft_map(ctx, map);
      pdf_drop_document(ctx, src);
    }
    Grafts.clear();
  }
  void Release() {
    DropGrafts();
    if (Held) pdf_drop_document(mu::Ctx(), Held);
    Held = nullptr;
  }
  void Forget() {
    MissingCharacters = 0;
    Fonts.clear();
    Pending.clear();
    MuDoc = nullptr;
    Release();
  }

  // Forgets everything when the document behind the TPdfDocument changed.
  pdf_document* Doc() {
    pdf_document* d = Document->MuPdfDocument();
    if (d != MuDoc) {
      Forget();
      MuDoc = d;
      if (d) Held = pdf_keep_document(mu::Ctx(), d);
    }
    return d;
  }

  bool ValidFont(fz_context* ctx, pdf_document* doc, int num, const std::string& baseName) {
    if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return false;
    pdf_obj* ref = pdf_new_indirect(ctx, doc, num, 0);
    bool ok = pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Type0)) &&
              baseName == pdf_to_name(ctx, pdf_dict_get(ctx, ref, PDF_NAME(BaseFont)));
    pdf_drop_obj(ctx, ref);
    return ok;
  }

  TEmbedding& EmbeddingOf(const TPdfFontHandle& AFont) {
    auto it = Fonts.find(AFont.get());
    if (it != Fonts.end()) return it->second;
    TEmbedding e;
    e.Font = AFont;
    // A subset tag of six capitals, distinct per font of the document.
    std::string tag;
    unsigned v = static_cast<unsigned>(std::hash<std::string>{}(AFont->Name()) + 7919u * static_cast<unsigned>(++TagSerial));
    for (int i = 0; i < 6; ++i, v /= 26) tag += static_cast<char>('A' + v % 26);
    std::string name;
    for (char c : AFont->Name())
      if (c > ' ' && c < 127 && c != '/' && c != '(' && c != ')' && c != '[' && c != ']' && c != '<' && c != '>' &&
          c != '{' && c != '}' && c != '%' && c != '#')
        name += c;
    if (name.empty()) name = "Font";
    e.BaseName = tag + "+" + name;
    return Fonts.emplace(AFont.get(), std::move(e)).first->second;
  }

  // The resource name of AValue in the page resources' ACategory dictionary.
  std::string Name(pdf_obj* ARes, pdf_obj* ACategory, pdf_obj* AValue, const char* APrefix) {
    char name[64] = {0};
    mu::MuCall([&](fz_context* c) { ResourceName(c, SubDict(c, ARes, ACategory), AValue, APrefix, name); });
    return name;
  }

  // The glyphs of a shaped line as a TJ array: codes of the shaped glyphs in visual order,
  // with adjustments where the shaped advance or offset differs from the glyph's own
  // width. Each cluster's characters go to the ToUnicode map of its first glyph. False when
  // the font cannot be shaped (the caller keeps the unshaped glyphs).
  bool ShapedTJ(TEmbedding& e, TPdfFont::TImpl& f, const std::u32string& AText, std::string& ATJ, bool& ANewGlyph) {
    std::u32string text;
    for (char32_t cp : AText)
      if (cp >= 0x20 && cp != 0x7F) text += cp;
    // Lay the glyphs out in visual order, then write them in the order of the characters
    // they show (moving the pen to each glyph's place), so the text reads back in logical
    // order while it is drawn right to left where it should be.
    struct TPlaced {
      int Glyph;
      int Code;      // the code written for it
      size_t Char;   // index of the cluster's first character in the line
      size_t Order;  // visual position, to keep a cluster's glyphs in order
      double X;      // pen position before the glyph, in 1/1000 em
      double Width;  // the glyph's own width (the W entry), 1/1000 em
    };
    std::vector<TPlaced> placed;
    double x = 0;
    for (const TDirectionalRun& run : VisualRuns(text)) {
      std::u32string part = text.substr(run.Start, run.Length);
      std::vector<TPdfFont::TImpl::TShapedGlyph> glyphs;
      if (!f.Shape(part, run.Rtl, glyphs)) return false;
      std::set<size_t> starts;
      for (const auto& g : glyphs) starts.insert(g.Cluster);
      std::set<size_t> seen;
      for (const auto& g : glyphs) {
        auto next = starts.upper_bound(g.Cluster);
        size_t end = next == starts.end() ? part.size() : *next;
        std::u32string chars = seen.insert(g.Cluster).second ? part.substr(g.Cluster, end - g.Cluster) : U"";
        const int code = UseGlyph(e, g.Glyph, chars);
        if (!e.CurrentCodes.count(code)) ANewGlyph = true;
        placed.push_back({g.Glyph, code, run.Start + g.Cluster, placed.size(), x + g.XOffset * 1000, f.Advance(g.Glyph) * 1000});
        x += g.Advance * 1000;
      }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const TPlaced& l, const TPlaced& r) { return l.Char < r.Char; });
    std::string tj = "[";
    bool open = false;
    double pen = 0;
    for (const TPlaced& p : placed) {
      double move = p.X - pen;  // TJ numbers move the pen left
      if (std::fabs(move) >= 0.05) {
        if (open) tj += ">";
        open = false;
        tj += " " + Num(-move) + " ";
      }
      if (!open) tj += "<";
      open = true;
      tj += Hex4(p.Code);
      pen = p.X + p.Width;
    }
    // End with the pen after the line, as the unshaped form does.
    if (std::fabs(x - pen) >= 0.05) {
      if (open) tj += ">";
      open = false;
      tj += " " + Num(-(x - pen)) + " ";
    }
    if (open) tj += ">";
    tj += "] TJ\n";
    ATJ = tj;
    return true;
  }

  // The glyphs of every line of a content write are registered before the first line is
  // written, so each font gets one new version (which carries every glyph in use) for the
  // whole write instead of one for every line that brings a glyph. Lines that need shaping
  // register their own glyphs as they are written: then nothing is registered here.
  void RegisterGlyphs(const std::vector<TFontRuns>& AItemRuns) {
    for (const TFontRuns& runs : AItemRuns)
      for (const auto& run : runs)
        if (NeedsShaping(run.second)) return;
    for (const TFontRuns& runs : AItemRuns)
      for (const auto& [font, text] : runs) {
        TEmbedding& e = EmbeddingOf(font);
        TPdfFont::TImpl& f = e.Font->Impl();
        for (char32_t cp : text) {
          if (cp < 0x20 || cp == 0x7F) continue;
          const int gid = f.Glyph(cp);
          if (gid > 0) UseGlyph(e, gid, std::u32string(1, cp));
        }
      }
  }

  // The glyphs of one run of a line in one font as a TJ array. Scripts that need shaping go
  // through HarfBuzz; everything else is one glyph per character, with a gap of one size
  // for characters the font lacks (counted in MissingCharacters).
  std::string RunTJ(TEmbedding& e, const std::u32string& AText, bool& ANewGlyph) {
    TPdfFont::TImpl& f = e.Font->Impl();
    std::string tj;
    if (NeedsShaping(AText) && ShapedTJ(e, f, AText, tj, ANewGlyph)) return tj;
    tj = "[<";
    for (char32_t cp : AText) {
      if (cp < 0x20 || cp == 0x7F) continue;
      int gid = f.Glyph(cp);
      if (gid <= 0) {
        tj += "> -1000 <";
        ++MissingCharacters;
        continue;
      }
      const int code = UseGlyph(e, gid, std::u32string(1, cp));
      AppendHex4(tj, code);
      if (!e.CurrentCodes.count(code)) ANewGlyph = true;
    }
    tj += ">] TJ\n";
    return tj;
  }

  // The line split into runs by font: characters the line's font has a glyph for are
  // written with it, the others with their fallback face (TPdfFont::FallbackFont), the
  // same split TPdfFont::TextWidth measures with. A character no face has stays in the run
  // it comes in (its gap is one size in any font), so it does not switch fonts.
  static TFontRuns FontRuns(const TTextItem& t) {
    TFontRuns runs;
    for (char32_t cp : t.Text) {
      const TPdfFontHandle* font = &t.Font;
      TPdfFontHandle fallback;
      if (cp >= 0x20 && cp != 0x7F && t.Font->GlyphIndex(cp) <= 0) {
        fallback = t.Font->FallbackFont(cp);
        if (fallback) font = &fallback;
        else if (!runs.empty() && runs.back().first->GlyphIndex(cp) <= 0) font = &runs.back().first;
      }
      if (runs.empty() || runs.back().first != *font) runs.emplace_back(*font, std::u32string());
      runs.back().second += cp;
    }
    return runs;
  }

  // The operators of one text item, appended to AOps.
  void TextOps(pdf_document* doc, pdf_obj* res, const TTextItem& t, const TFontRuns& AFontRuns, std::string& AOps) {
    // Every run's glyphs are registered first, so a font used by several runs of the line
    // gets at most one new Type0 version for it.
    std::vector<std::pair<TEmbedding*, std::string>> runs;
    std::map<TEmbedding*, bool> grown;
    for (const auto& [font, text] : AFontRuns) {
      TEmbedding& e = EmbeddingOf(font);
      bool newGlyph = false;
      runs.emplace_back(&e, RunTJ(e, text, newGlyph));
      grown[&e] = grown[&e] || newGlyph;
    }
    std::map<TEmbedding*, const std::string*> names;
    for (auto& [ep, newGlyph] : grown) {
      TEmbedding& e = *ep;
      bool valid = false;
      if (!newGlyph) {
        valid = WriteCache.ValidFonts.count(e.CurrentNum) > 0;
        if (!valid) mu::MuTry([&](fz_context* c) { valid = ValidFont(c, doc, e.CurrentNum, e.BaseName); });
        if (valid) WriteCache.ValidFonts.insert(e.CurrentNum);
      }
      if (!valid) AddFontVersion(doc, e, FaceTags ? FaceTagOf(*e.Font) : std::string());
      names[ep] = &FontName(doc, res, e.CurrentNum);
    }
    // Each TJ leaves the pen after its glyphs, so the next run continues the line.
    AOps += "q\n";
    GraphicsState(res, t.Fill.A, t.Stroke.A, AOps);
    AppendColorOps(AOps, t.Fill, false);
    AppendColorOps(AOps, t.Stroke, true);
    AOps += "BT\n";
    AOps += std::to_string(std::clamp(t.RenderMode, 0, 7));
    AOps += " Tr\n";
    AppendMatrix(AOps, t.Matrix);
    AOps += " Tm\n";
    for (const auto& [ep, tj] : runs) {
      AOps += '/';
      AOps += *names[ep];
      AOps += ' ';
      AppendNum(AOps, t.Size);
      AOps += " Tf\n";
      AOps += tj;
    }
    AOps += "ET\nQ\n";
  }

  // The resource name of font object ANum in the page resources (the names found during
  // one content write are kept for it).
  const std::string& FontName(pdf_document* doc, pdf_obj* res, int ANum) {
    auto it = WriteCache.FontNames.find(ANum);
    if (it != WriteCache.FontNames.end()) return it->second;
    pdf_obj* ref = nullptr;
    mu::MuCall([&](fz_context* c) { ref = pdf_new_indirect(c, doc, ANum, 0); });
    std::string name;
    try {
      name = Name(res, PDF_NAME(Font), ref, "PdftF");
    } catch (...) {
      pdf_drop_obj(mu::Ctx(), ref);
      throw;
    }
    pdf_drop_obj(mu::Ctx(), ref);
    return WriteCache.FontNames.emplace(ANum, std::move(name)).first->second;
  }

  // The graphics state of the alphas (none for opaque), appended to AOps; the names found
  // during one content write are kept for it.
  void GraphicsState(pdf_obj* res, uint32_t AFillA, uint32_t AStrokeA, std::string& AOps) {
    if (AFillA >= 255 && AStrokeA >= 255) return;
    const uint32_t fillA = std::min(AFillA, 255u), strokeA = std::min(AStrokeA, 255u);
    auto [it, added] = WriteCache.StateNames.try_emplace(fillA << 8 | strokeA);
    if (added) {
      char name[64] = {0};
      mu::MuCall([&](fz_context* ctx) {
        pdf_obj* gs = pdf_new_dict(ctx, MuDoc, 3);
        fz_try(ctx) {
          pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
          pdf_dict_put_real(ctx, gs, PDF_NAME(ca), fillA / 255.0);
          pdf_dict_put_real(ctx, gs, PDF_NAME(CA), strokeA / 255.0);
          ResourceName(ctx, SubDict(ctx, res, PDF_NAME(ExtGState)), gs, "PdftGS", name);
        }
        fz_always(ctx) { pdf_drop_obj(ctx, gs); }
        fz_catch(ctx) { fz_rethrow(ctx); }
      });
      it->second = name;
    }
    AOps += '/';
    AOps += it->second;
    AOps += " gs\n";
  }

  void ImageOps(pdf_document* doc, pdf_obj* res, const TImageItem& im, std::string& AOps) {
    char name[64] = {0};
    fz_image* img = im.Image.get();
    mu::MuCall([&](fz_context* ctx) {
      pdf_obj* ref = pdf_add_image(ctx, doc, img);
      fz_try(ctx) { ResourceName(ctx, SubDict(ctx, res, PDF_NAME(XObject)), ref, "PdftIm", name); }
      fz_always(ctx) { pdf_drop_obj(ctx, ref); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
    PlaceXObject(res, name, im.Matrix, im.Stencil, im.Fill, AOps);
  }

  void XObjectOps(pdf_document* doc, pdf_obj* res, const TXObjectItem& x, std::string& AOps) {
    char name[64] = {0};
    mu::MuCall([&](fz_context* ctx) {
      pdf_obj* ref = pdf_new_indirect(ctx, doc, x.Num, 0);
      fz_try(ctx) { ResourceName(ctx, SubDict(ctx, res, PDF_NAME(XObject)), ref, "PdftIm", name); }
      fz_always(ctx) { pdf_drop_obj(ctx, ref); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    });
    PlaceXObject(res, name, x.Matrix, x.Stencil, x.Fill, AOps);
  }

  // Draws the XObject of resource name AName through AMatrix; a stencil mask in AFill.
  void PlaceXObject(pdf_obj* res, const char* AName, const TPdfMatrix& AMatrix, bool AStencil, const TPdfColor& AFill,
                    std::string& AOps) {
    AOps += "q\n";
    if (AStencil) {
      GraphicsState(res, AFill.A, 255, AOps);
      AppendColorOps(AOps, AFill, false);
    }
    AppendMatrix(AOps, AMatrix);
    AOps += " cm\n/";
    AOps += AName;
    AOps += " Do\nQ\n";
  }

  void PathOps(pdf_obj* res, const TPdfPageObject& p, std::string& ops) {
    ops += "q\n";
    GraphicsState(res, p.FillMode != TPdfFillMode::pfmNone ? p.FillColor.A : 255, p.Stroke ? p.StrokeColor.A : 255,
                  ops);
    AppendMatrix(ops, p.Matrix);
    ops += " cm\n";
    if (p.FillMode != TPdfFillMode::pfmNone) AppendColorOps(ops, p.FillColor, false);
    if (p.Stroke) {
      AppendColorOps(ops, p.StrokeColor, true);
      AppendNum(ops, p.StrokeWidth);
      ops += " w\n";
      ops += static_cast<char>('0' + std::clamp(p.LineCap, 0, 2));
      ops += " J\n";
      ops += static_cast<char>('0' + std::clamp(p.LineJoin, 0, 2));
      ops += " j\n";
      if (!p.DashArray.empty()) {
        ops += "[";
        for (float d : p.DashArray) {
          AppendNum(ops, d);
          ops += ' ';
        }
        ops += "] ";
        AppendNum(ops, p.DashPhase);
        ops += " d\n";
      }
    }
    const auto point = [&ops](const TPdfPathSegment& s) {
      AppendNum(ops, s.Point.X);
      ops += ' ';
      AppendNum(ops, s.Point.Y);
      ops += ' ';
    };
    for (size_t i = 0; i < p.Segments.size(); ++i) {
      const TPdfPathSegment& s = p.Segments[i];
      switch (s.Type) {
        case TPdfPathSegmentType::pstMoveTo:
          point(s);
          ops += "m\n";
          break;
        case TPdfPathSegmentType::pstLineTo:
          point(s);
          ops += "l\n";
          break;
        case TPdfPathSegmentType::pstBezierTo:
          if (i + 2 < p.Segments.size()) {
            const TPdfPathSegment& s2 = p.Segments[i + 1];
            const TPdfPathSegment& s3 = p.Segments[i + 2];
            point(s);
            point(s2);
            point(s3);
            ops += "c\n";
            i += 2;
            if (s3.Close) ops += "h\n";
          }
          continue;
      }
      if (s.Close) ops += "h\n";
    }
    bool fill = p.FillMode != TPdfFillMode::pfmNone;
    bool eo = p.FillMode == TPdfFillMode::pfmAlternate;
    if (fill && p.Stroke) ops += eo ? "B*\n" : "B\n";
    else if (fill) ops += eo ? "f*\n" : "f\n";
    else if (p.Stroke) ops += "S\n";
    else ops += "n\n";
    ops += "Q\n";
  }

  // Writes AItems into the page object APageObj. Throws EPdfException.
  void Write(pdf_obj* APageObj, const std::vector<TItem>& AItems) {
    if (AItems.empty()) return;
    pdf_document* doc = MuDoc;
    pdf_obj* res = nullptr;
    fz_rect media = fz_empty_rect;
    mu::MuCall([&](fz_context* c) {
      res = pdf_dict_get(c, APageObj, PDF_NAME(Resources));
      if (!pdf_is_dict(c, res)) {
        pdf_obj* inherited = pdf_dict_get_inheritable(c, APageObj, PDF_NAME(Resources));
        if (pdf_is_dict(c, inherited)) pdf_dict_put_drop(c, APageObj, PDF_NAME(Resources), pdf_copy_dict(c, inherited));
        else pdf_dict_put_dict(c, APageObj, PDF_NAME(Resources), 4);
        res = pdf_dict_get(c, APageObj, PDF_NAME(Resources));
      }
      media = pdf_to_rect(c, pdf_dict_get_inheritable(c, APageObj, PDF_NAME(MediaBox)));
    });
    if (fz_is_empty_rect(media)) media = fz_rect{0, 0, 612, 792};
    // Nothing may be drawn outside the page: images entirely outside are dropped, and
    // everything is clipped to the media box.
    std::string ops = "q\n" + Num(media.x0) + " " + Num(media.y0) + " " + Num(media.x1 - media.x0) + " " +
                      Num(media.y1 - media.y0) + " re W n\n";
    // Each line's runs by font, split once for registering and for writing.
    std::vector<TFontRuns> itemRuns(AItems.size());
    for (size_t i = 0; i < AItems.size(); ++i)
      if (auto* t = std::get_if<TTextItem>(&AItems[i])) itemRuns[i] = FontRuns(*t);
    RegisterGlyphs(itemRuns);
    WriteCache = {};
    for (size_t i = 0; i < AItems.size(); ++i) {
      const TItem& item = AItems[i];
      if (auto* t = std::get_if<TTextItem>(&item)) {
        TextOps(doc, res, *t, itemRuns[i], ops);
      } else if (auto* im = std::get_if<TImageItem>(&item)) {
        if (fz_is_empty_rect(fz_intersect_rect(TransformUnit(im->Matrix), media))) continue;
        ImageOps(doc, res, *im, ops);
      } else if (auto* x = std::get_if<TXObjectItem>(&item)) {
        if (fz_is_empty_rect(fz_intersect_rect(TransformUnit(x->Matrix), media))) continue;
        if (x->Num <= 0 || x->Num >= pdf_xref_len(mu::Ctx(), doc)) continue;
        XObjectOps(doc, res, *x, ops);
      } else if (auto* p = std::get_if<TPathItem>(&item)) {
        PathOps(res, p->Path, ops);
      }
    }
    WriteCache = {};
    ops += "Q\n";
    mu::MuCall([&](fz_context* c) { AppendContent(c, doc, APageObj, ops); });
  }

  // Appends operator text to this program's content stream of the page, creating it (and
  // wrapping the page's own content in q/Q) on first use. Inside fz_try.
  void AppendContent(fz_context* ctx, pdf_document* doc, pdf_obj* page, const std::string& ops) {
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj* mine = nullptr;
    pdf_obj* last = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, pdf_array_len(ctx, contents) - 1)
                                                : contents;
    if (pdf_is_stream(ctx, last) && pdf_dict_gets(ctx, last, ContentMarker)) mine = last;
    fz_buffer* buf = nullptr;
    fz_buffer* wrap = nullptr;
    pdf_obj* stream = nullptr;
    pdf_obj* qs = nullptr;
    pdf_obj* Qs = nullptr;
    pdf_obj* arr = nullptr;
    fz_var(buf);
    fz_var(wrap);
    fz_var(stream);
    fz_var(qs);
    fz_var(Qs);
    fz_var(arr);
    fz_try(ctx) {
      if (mine) {
        buf = pdf_load_stream(ctx, mine);
        fz_append_data(ctx, buf, ops.data(), ops.size());
        pdf_update_stream(ctx, doc, mine, buf, 0);
      } else {
        buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(ops.data()), ops.size());
        stream = pdf_add_stream(ctx, doc, buf, nullptr, 0);
        pdf_dict_puts(ctx, stream, ContentMarker, PDF_TRUE);
        if (!contents || (!pdf_is_array(ctx, contents) && !pdf_is_stream(ctx, contents)) ||
            (pdf_is_array(ctx, contents) && pdf_array_len(ctx, contents) == 0)) {
          pdf_dict_put(ctx, page, PDF_NAME(Contents), stream);
        } else {
          wrap = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
          qs = pdf_add_stream(ctx, doc, wrap, nullptr, 0);
          fz_drop_buffer(ctx, wrap);
          wrap = nullptr;
          wrap = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("\nQ\n"), 3);
          Qs = pdf_add_stream(ctx, doc, wrap, nullptr, 0);
          arr = pdf_new_array(ctx, doc, 4);
          pdf_array_push(ctx, arr, qs);
          if (pdf_is_array(ctx, contents)) {
            for (int i = 0; i < pdf_array_len(ctx, contents); ++i) pdf_array_push(ctx, arr, pdf_array_get(ctx, contents, i));
          } else {
            pdf_array_push(ctx, arr, contents);
          }
          pdf_array_push(ctx, arr, Qs);
          pdf_array_push(ctx, arr, stream);
          pdf_dict_put(ctx, page, PDF_NAME(Contents), arr);
        }
      }
    }
    fz_always(ctx) {
      fz_drop_buffer(ctx, buf);
      fz_drop_buffer(ctx, wrap);
      pdf_drop_obj(ctx, stream);
      pdf_drop_obj(ctx, qs);
      pdf_drop_obj(ctx, Qs);
      pdf_drop_obj(ctx, arr);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }

  void Subset() {
    pdf_document* doc = Doc();
    if (!doc) return;
    fz_context* ctx = mu::Ctx();
    // One Type0 dictionary per font in the file: the versions made while the glyphs in use
    // grew are replaced, in every page's resources, by one covering all of them.
    for (auto& [key, e] : Fonts) {
      if (e.Versions.size() < 2 || (e.Used.empty() && e.Further.empty())) continue;
      try {
        AddFontVersion(doc, e, FaceTags ? FaceTagOf(*e.Font) : std::string());
      } catch (const EPdfException&) {
        continue;  // the versions stay as they are; each covers its own text
      }
      std::vector<int> old(e.Versions.begin(), e.Versions.end() - 1);
      std::sort(old.begin(), old.end());
      int finalNum = e.CurrentNum;
      mu::MuTry([&](fz_context* c) {
        pdf_obj* ref = pdf_new_indirect(c, doc, finalNum, 0);
        fz_try(c) {
          int pages = pdf_count_pages(c, doc);
          for (int i = 0; i < pages; ++i) {
            mu::CheckPageLookup(c, doc, i);
            pdf_obj* page = pdf_lookup_page_obj(c, doc, i);
            pdf_obj* fonts = pdf_dict_get(c, pdf_dict_get(c, page, PDF_NAME(Resources)), PDF_NAME(Font));
            int n = pdf_dict_len(c, fonts);
            for (int k = 0; k < n; ++k) {
              pdf_obj* v = pdf_dict_get_val(c, fonts, k);
              if (pdf_is_indirect(c, v) && std::binary_search(old.begin(), old.end(), pdf_to_num(c, v)))
                pdf_dict_put(c, fonts, pdf_dict_get_key(c, fonts, k), ref);
            }
          }
        }
        fz_always(c) { pdf_drop_obj(c, ref); }
        fz_catch(c) { fz_rethrow(c); }
      });
    }
    for (auto& entry : Fonts) {
      auto& e = entry.second;
      if ((e.Used.empty() && e.Further.empty()) || e.Descriptors.empty()) continue;
      if (!SubsetTagged && e.Tagged) continue;  // the whole file stays: the font is replaced
      const std::set<int> glyphs = UsedGlyphs(e);
      fz_buffer* sub = e.Font->Impl().Subset(glyphs);
      if (!sub) continue;  // the whole font stays embedded
      bool cff = e.Font->Impl().Cff;
      mu::MuTry([&](fz_context* c) {
        pdf_obj* file = nullptr;
        fz_var(file);
        fz_try(c) {
          unsigned char* bytes = nullptr;
          size_t len = fz_buffer_storage(c, sub, &bytes);
          file = pdf_add_stream(c, doc, sub, nullptr, 0);
          if (cff) pdf_dict_put(c, file, PDF_NAME(Subtype), PDF_NAME(OpenType));
          else pdf_dict_put_int(c, file, PDF_NAME(Length1), static_cast<int64_t>(len));
          for (int num : e.Descriptors) {
            if (!IsFontDescriptor(c, doc, num, e.BaseName)) continue;
            pdf_obj* d = pdf_new_indirect(c, doc, num, 0);
            pdf_dict_put(c, d, cff ? PDF_NAME(FontFile3) : PDF_NAME(FontFile2), file);
            pdf_drop_obj(c, d);
          }
          e.DescriptorSubset = true;
        }
        fz_always(c) { pdf_drop_obj(c, file); }
        fz_catch(c) { fz_rethrow(c); }
      });
      fz_drop_buffer(ctx, sub);
    }
    // Saving with garbage collection may renumber the document's objects, so no number
    // kept from before can be trusted afterwards: text written later gets a fresh Type0
    // dictionary and descriptor with the whole font, and the pages written so far keep
    // the subset they were saved with.
    DropGrafts();
    for (auto& [key, e] : Fonts) {
      e.CurrentNum = 0;
      e.DescriptorNum = 0;
      e.Descriptors.clear();
      e.Versions.clear();
      e.CurrentCodes.clear();
    }
  }
};

TPdfAuthoring::TPdfAuthoring(TPdfDocument& ADocument) : FState(std::make_shared<TState>()) {
  FState->Document = &ADocument;
  std::weak_ptr<TState> weak = FState;
  ADocument.AddBeforeSaveHandler([weak](TPdfDocument&) {
    if (auto state = weak.lock()) {
      TPdfAuthoring::PrepareState(*state);
    }
  });
}

TPdfAuthoring::~TPdfAuthoring() = default;

void TPdfAuthoring::Reset() { FState->Forget(); }

namespace {
int PageKey(TPdfPage& APage) {
  pdf_page* p = APage.MuPdfPage();
  return p ? pdf_to_num(mu::Ctx(), p->obj) : 0;
}

// Queues a picture made for page AKey, placed at (AX, AY) with size AWidth x AHeight; when
// AMade is false, drops what was made and gives false.
bool QueueImage(TPdfAuthoring::TState& AState, int AKey, bool AMade, fz_image* AImage, double AX, double AY,
                double AWidth, double AHeight) {
  if (!AMade) {
    if (AImage) fz_drop_image(mu::Ctx(), AImage);
    return false;
  }
  TImageItem item;
  item.Image = mu::ShareImage(AImage);
  item.Matrix = TPdfMatrix{static_cast<float>(AWidth), 0, 0, static_cast<float>(AHeight), static_cast<float>(AX),
                           static_cast<float>(AY)};
  AState.Pending[AKey].emplace_back(std::move(item));
  return true;
}
}  // namespace

void TPdfAuthoring::AddText(TPdfPage& APage, const TPdfFontHandle& AFont, std::string_view AUtf8, float ASize,
                            const TPdfMatrix& AMatrix, int ARenderMode, const TPdfColor& AFill,
                            const TPdfColor& AStroke) {
  if (!FState->Doc() || !AFont) return;
  if (!AFont->CanEmbed()) throw EPdfException("Cannot create text object");
  int key = PageKey(APage);
  if (!key) return;
  TTextItem t;
  t.Font = AFont;
  t.Text = ToUtf32(AUtf8);
  t.Size = ASize;
  t.Matrix = AMatrix;
  t.RenderMode = ARenderMode;
  t.Fill = AFill;
  t.Stroke = AStroke;
  FState->Pending[key].emplace_back(std::move(t));
}

bool TPdfAuthoring::AddJpegImage(TPdfPage& APage, const std::vector<uint8_t>& AJpeg, double AX, double AY,
                                 double AWidth, double AHeight) {
  if (!FState->Doc() || AJpeg.size() < 8) return false;
  int key = PageKey(APage);
  if (!key) return false;
  fz_image* img = nullptr;
  bool ok = mu::MuTry([&](fz_context* ctx) {
    unsigned char head[8];
    std::copy(AJpeg.begin(), AJpeg.begin() + 8, head);
    if (fz_recognize_image_format(ctx, head) != FZ_IMAGE_JPEG) fz_throw(ctx, FZ_ERROR_GENERIC, "not a JPEG");
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, AJpeg.data(), AJpeg.size());
    fz_try(ctx) { img = fz_new_image_from_buffer(ctx, buf); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    if (img->w <= 0 || img->h <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "empty JPEG");
  });
  return QueueImage(*FState, key, ok, img, AX, AY, AWidth, AHeight);
}

bool TPdfAuthoring::AddBilevelImage(TPdfPage& APage, const std::vector<uint8_t>& AInk, int AWidthPx,
                                    int AHeightPx, double AX, double AY, double AWidth, double AHeight) {
  if (!FState->Doc() || AWidthPx <= 0 || AHeightPx <= 0 ||
      AInk.size() != static_cast<size_t>(AWidthPx) * static_cast<size_t>(AHeightPx))
    return false;
  int key = PageKey(APage);
  if (!key) return false;
  // Rows of bits, most significant first; the encoder takes a set bit for white.
  const size_t stride = (static_cast<size_t>(AWidthPx) + 7) / 8;
  std::vector<unsigned char> bits(stride * static_cast<size_t>(AHeightPx), 0xFF);
  for (int y = 0; y < AHeightPx; ++y) {
    const uint8_t* row = AInk.data() + static_cast<size_t>(y) * AWidthPx;
    unsigned char* out = bits.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < AWidthPx; ++x)
      if (row[x]) out[x >> 3] &= static_cast<unsigned char>(~(0x80u >> (x & 7)));
  }
  const int w = AWidthPx, h = AHeightPx;
  const unsigned char* data = bits.data();
  fz_image* img = nullptr;
  bool ok = mu::MuTry([&](fz_context* ctx) {
    fz_buffer* fax = fz_compress_ccitt_fax_g4(ctx, data, w, h);
    fz_compressed_buffer* cbuf = nullptr;
    fz_var(cbuf);
    fz_try(ctx) {
      cbuf = fz_malloc_struct(ctx, fz_compressed_buffer);
      cbuf->buffer = fax;
      cbuf->params.type = FZ_IMAGE_FAX;
      cbuf->params.u.fax.columns = w;
      cbuf->params.u.fax.rows = h;
      cbuf->params.u.fax.k = -1;
      cbuf->params.u.fax.end_of_line = 0;
      cbuf->params.u.fax.encoded_byte_align = 0;
      cbuf->params.u.fax.end_of_block = 1;
      cbuf->params.u.fax.black_is_1 = 0;
      cbuf->params.u.fax.damaged_rows_before_error = 0;
    }
    fz_catch(ctx) {
      fz_drop_buffer(ctx, fax);
      fz_rethrow(ctx);
    }
    // The image owns the compressed buffer from here on, also when it fails.
    img = fz_new_image_from_compressed_buffer(ctx, w, h, 1, fz_device_gray(ctx), 300, 300, 0, 0, nullptr, nullptr,
                                              cbuf, nullptr);
  });
  return QueueImage(*FState, key, ok, img, AX, AY, AWidth, AHeight);
}

bool TPdfAuthoring::AddImage(TPdfPage& APage, const std::vector<uint8_t>& ABytes, double AX, double AY,
                             double AWidth, double AHeight) {
  if (!FState->Doc() || ABytes.size() < 8) return false;
  int key = PageKey(APage);
  if (!key) return false;
  fz_image* img = nullptr;
  bool ok = mu::MuTry([&](fz_context* ctx) {
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, ABytes.data(), ABytes.size());
    fz_try(ctx) { img = fz_new_image_from_buffer(ctx, buf); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    if (img->w <= 0 || img->h <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "empty image");
    // Decode once now: a damaged file is refused here, not when the page is written.
    fz_pixmap* pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
    fz_drop_pixmap(ctx, pix);
  });
  return QueueImage(*FState, key, ok, img, AX, AY, AWidth, AHeight);
}

bool TPdfAuthoring::AddSourceImage(TPdfPage& APage, const TPdfDocument& ASource, const TPdfPageObject& AImage,
                                   const TPdfMatrix& AMatrix) {
  pdf_document* dst = FState->Doc();
  pdf_document* src = ASource.MuPdfDocument();
  if (!dst || AImage.Type != TPageObjectType::potImage) return false;
  int key = PageKey(APage);
  if (!key) return false;
  if (!src || src == dst || AImage.SourceObject <= 0 || AImage.SourceDocument != src) {
    // An inline image: its own data (filter, colour space, mask) written as an image
    // object, no decoding and encoding again.
    if (!AImage.Image) return false;
    TImageItem item;
    item.Image = AImage.Image;
    item.Matrix = AMatrix;
    item.Stencil = AImage.Image->imagemask != 0;
    item.Fill = AImage.FillColor;
    FState->Pending[key].emplace_back(std::move(item));
    return true;
  }
  pdf_graft_map* map = nullptr;
  auto found = FState->Grafts.find(src);
  if (found != FState->Grafts.end()) map = found->second;
  const bool fresh = map == nullptr;
  int num = 0;
  bool stencil = false;
  bool ok = mu::MuTry([&](fz_context* ctx) {
    if (AImage.SourceObject >= pdf_xref_len(ctx, src)) fz_throw(ctx, FZ_ERROR_GENERIC, "no such object");
    if (!map) map = pdf_new_graft_map(ctx, dst);
    pdf_obj* ref = pdf_new_indirect(ctx, src, AImage.SourceObject, 0);
    pdf_obj* copy = nullptr;
    fz_var(copy);
    fz_try(ctx) {
      if (!pdf_is_stream(ctx, ref) ||
          !pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image)))
        fz_throw(ctx, FZ_ERROR_GENERIC, "not an image");
      stencil = pdf_dict_get_bool(ctx, ref, PDF_NAME(ImageMask));
      copy = pdf_graft_mapped_object(ctx, map, ref);
      num = pdf_to_num(ctx, copy);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, copy);
      pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (fresh && map) {
    if (ok) FState->Grafts.emplace(pdf_keep_document(mu::Ctx(), src), map);
    else pdf_drop_graft_map(mu::Ctx(), map);
  }
  if (!ok || num <= 0) return false;
  TXObjectItem item;
  item.Num = num;
  item.Matrix = AMatrix;
  item.Stencil = stencil;
  item.Fill = AImage.FillColor;
  FState->Pending[key].emplace_back(std::move(item));
  return true;
}

void TPdfAuthoring::AddPath(TPdfPage& APage, const TPdfPageObject& APath) {
  if (!FState->Doc()) return;
  int key = PageKey(APage);
  if (!key) return;
  TPathItem item;
  item.Path = APath;
  item.Path.Children.clear();
  item.Path.Image.reset();
  FState->Pending[key].emplace_back(std::move(item));
}

bool TPdfAuthoring::HasPending(TPdfPage& APage) const {
  // Asked before every read of the page's objects: nothing queued for the same document
  // needs no look-up.
  if (FState->Pending.empty() && FState->MuDoc == FState->Document->MuPdfDocument()) return false;
  if (!FState->Doc()) return false;
  auto it = FState->Pending.find(PageKey(APage));
  return it != FState->Pending.end() && !it->second.empty();
}

bool TPdfAuthoring::GenerateContent(TPdfPage& APage) {
  if (!FState->Doc()) return false;
  int key = PageKey(APage);
  auto it = FState->Pending.find(key);
  if (it == FState->Pending.end() || it->second.empty()) return false;
  std::vector<TItem> items = std::move(it->second);
  FState->Pending.erase(it);
  FState->Write(APage.MuPdfPage()->obj, items);
  APage.ApplyChanges();
  return true;
}

void TPdfAuthoring::PrepareState(TState& AState) {
  pdf_document* doc = AState.Doc();
  if (!doc) return;
  fz_context* ctx = mu::Ctx();
  auto pending = std::move(AState.Pending);
  AState.Pending.clear();
  for (auto& pendingPage : pending) {
    const int num = pendingPage.first;
    auto& items = pendingPage.second;
    if (items.empty() || num <= 0 || num >= pdf_xref_len(ctx, doc)) continue;
    pdf_obj* ref = pdf_new_indirect(ctx, doc, num, 0);
    try {
      AState.Write(ref, items);
    } catch (...) {
      pdf_drop_obj(ctx, ref);
      throw;
    }
    pdf_drop_obj(ctx, ref);
    int index = -1;
    mu::MuTry([&](fz_context* c) {
      pdf_obj* r = pdf_new_indirect(c, doc, num, 0);
      fz_try(c) { index = pdf_lookup_page_number(c, doc, r); }
      fz_always(c) { pdf_drop_obj(c, r); }
      fz_catch(c) { index = -1; }
    });
    if (index >= 0 && index < AState.Document->PageCount() && AState.Document->IsPageLoaded(index))
      AState.Document->Pages(index).ApplyChanges();
  }
  AState.Subset();
}

void TPdfAuthoring::PrepareForSave() { PrepareState(*FState); }

int TPdfAuthoring::MissingCharacterCount() const { return FState->MissingCharacters; }

}  // namespace pdft

namespace pdft {

void TPdfAuthoring::SetFaceTags(bool AValue) { FState->FaceTags = AValue; }

void TPdfAuthoring::SetSubsetTaggedFonts(bool AValue) { FState->SubsetTagged = AValue; }

}  // namespace pdft
