#include "core/common/Utf8.h"
#include "core/pdf/PdfFont.h"

#include "core/pdf/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include "core/pdf/FontconfigInit.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include <hb-subset.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/pdf/PdfFontImpl.h"

namespace pdft {

// ---------------------------------------------------------------------------------------
// UTF helpers

namespace {

// Decodes one code point at AText[i], advancing i; invalid sequences give U+FFFD.
char32_t NextUtf8(std::string_view AText, size_t& i) {
  unsigned char c = static_cast<unsigned char>(AText[i++]);
  if (c < 0x80) return c;
  int extra = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
  else return 0xFFFD;
  for (int k = 0; k < extra; ++k) {
    if (i >= AText.size() || (static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(AText[i++]) & 0x3F);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}


}  // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    char32_t cp = NextUtf8(AText, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size() * 3);
  for (size_t i = 0; i < AText.size(); ++i) {
    char32_t cp = AText[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// TImpl

TPdfFont::TImpl::~TImpl() {
  for (auto& page : CodeFacts) delete[] page.load(std::memory_order_relaxed);
  if (HbFont) hb_font_destroy(HbFont);
  if (HbFace) hb_face_destroy(HbFace);
  if (SubsetFace) hb_face_destroy(SubsetFace);
  fz_context* ctx = mu::Ctx();
  fz_drop_font(ctx, Font);
  fz_drop_buffer(ctx, Data);
}

namespace {

// The outline of a glyph in font units, as a list of points per contour; empty when the
// glyph has no outline. The caller holds MuPDF's FreeType lock.
std::vector<std::vector<std::pair<long, long>>> GlyphOutline(FT_Face AFace, int AGlyph) {
  std::vector<std::vector<std::pair<long, long>>> contours;
  if (!AFace || AGlyph <= 0 || FT_Load_Glyph(AFace, static_cast<FT_UInt>(AGlyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    return contours;
  const FT_Outline& o = AFace->glyph->outline;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    std::vector<std::pair<long, long>> points;
    for (int p = first; p <= o.contours[c]; ++p) points.emplace_back(o.points[p].x, o.points[p].y);
    first = o.contours[c] + 1;
    contours.push_back(std::move(points));
  }
  return contours;
}

}  // namespace

bool TPdfFont::TImpl::DrawsBackslashAsCurrency(int ABackslashGlyph) const {
  // Korean faces draw U+005C as the won sign and many Japanese ones as the yen sign (the
  // code point was the currency sign in their national character sets): such a glyph is
  // the same glyph as, or a copy of, U+20A9 or U+00A5, or has more than the one stroke of
  // a backslash.
  int currency[2] = {0, 0};
  mu::MuTry([&](fz_context* ctx) {
    currency[0] = fz_encode_character(ctx, Font, 0x20A9);
    currency[1] = fz_encode_character(ctx, Font, 0xA5);
  });
  for (int g : currency)
    if (g > 0 && g == ABackslashGlyph) return true;
  bool result = false;
  fz_context* ctx = mu::Ctx();
  auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, Font));
  if (!face) return false;
  fz_lock(ctx, FZ_LOCK_FREETYPE);
  const auto outline = GlyphOutline(face, ABackslashGlyph);
  if (outline.size() > 1) result = true;
  for (int g : currency)
    if (!result && g > 0 && !outline.empty() && GlyphOutline(face, g) == outline) result = true;
  fz_unlock(ctx, FZ_LOCK_FREETYPE);
  return result;
}

TPdfFont::TImpl::TCodeFacts* TPdfFont::TImpl::FactsOf(char32_t ACodePoint) const {
  if (ACodePoint > 0xFFFF) return nullptr;
  std::atomic<TCodeFacts*>& slot = CodeFacts[ACodePoint >> 8];
  TCodeFacts* page = slot.load(std::memory_order_acquire);
  if (!page) {
    auto* made = new TCodeFacts[256];
    if (slot.compare_exchange_strong(page, made, std::memory_order_acq_rel)) page = made;
    else delete[] made;  // another thread made it first: page holds its one
  }
  return &page[ACodePoint & 0xFF];
}

int TPdfFont::TImpl::Glyph(char32_t ACodePoint) const {
  TCodeFacts* facts = FactsOf(ACodePoint);
  if (facts) {
    const int known = facts->Glyph.load(std::memory_order_acquire);
    if (known >= 0) return known;
  }
  std::lock_guard<std::mutex> guard(Lock);
  if (!facts) {
    auto it = GlyphCache.find(ACodePoint);
    if (it != GlyphCache.end()) return it->second;
  }
  int gid = 0;
  mu::MuTry([&](fz_context* ctx) { gid = fz_encode_character(ctx, Font, static_cast<int>(ACodePoint)); });
  // A backslash drawn as a currency sign is no backslash: the character is then written
  // (and measured) with a face that draws it, like any other character this face lacks.
  if (ACodePoint == 0x5C && gid > 0 && DrawsBackslashAsCurrency(gid)) gid = 0;
  gid = std::max(gid, 0);
  if (facts) facts->Glyph.store(gid, std::memory_order_release);
  else GlyphCache.emplace(ACodePoint, gid);
  return gid;
}

float TPdfFont::TImpl::Advance(int AGlyph) const {
  std::lock_guard<std::mutex> guard(Lock);
  auto it = AdvanceCache.find(AGlyph);
  if (it != AdvanceCache.end()) return it->second;
  float w = 0;
  mu::MuTry([&](fz_context* ctx) { w = fz_advance_glyph(ctx, Font, AGlyph, 0); });
  AdvanceCache.emplace(AGlyph, w);
  return w;
}

float TPdfFont::TImpl::Width(char32_t ACodePoint) const {
  TCodeFacts* facts = FactsOf(ACodePoint);
  if (facts) {
    const float known = facts->Width.load(std::memory_order_acquire);
    if (known != UnknownWidth) return known;
  } else {
    std::shared_lock<std::shared_mutex> reading(WidthLock);
    auto it = WidthCache.find(ACodePoint);
    if (it != WidthCache.end()) return it->second;
  }
  const int gid = Glyph(ACodePoint);
  const float w = gid > 0 ? Advance(gid) : -1.0f;
  if (facts) {
    facts->Width.store(w, std::memory_order_release);
  } else {
    std::unique_lock<std::shared_mutex> writing(WidthLock);
    WidthCache.emplace(ACodePoint, w);
  }
  return w;
}

namespace {

// The CFF table of face AIndex of the font file AFile (a collection or a single face), in
// place; false when the file holds none.
bool FindCffTable(const unsigned char* AFile, size_t ALength, int AIndex, const unsigned char*& ATable,
                  size_t& ATableLength) {
  const auto u32 = [&](size_t AAt) {
    return static_cast<size_t>(AFile[AAt]) << 24 | static_cast<size_t>(AFile[AAt + 1]) << 16 |
           static_cast<size_t>(AFile[AAt + 2]) << 8 | AFile[AAt + 3];
  };
  if (ALength < 12 || AIndex < 0) return false;
  size_t directory = 0;
  if (std::memcmp(AFile, "ttcf", 4) == 0) {
    if (static_cast<size_t>(AIndex) >= u32(8) || 16 + 4 * static_cast<size_t>(AIndex) > ALength) return false;
    directory = u32(12 + 4 * static_cast<size_t>(AIndex));
  } else if (AIndex != 0) {
    return false;
  }
  if (directory + 12 > ALength) return false;
  const size_t tables = static_cast<size_t>(AFile[directory + 4] << 8 | AFile[directory + 5]);
  for (size_t k = 0; k < tables; ++k) {
    const size_t record = directory + 12 + 16 * k;
    if (record + 16 > ALength) return false;
    if (std::memcmp(AFile + record, "CFF ", 4) != 0) continue;
    const size_t offset = u32(record + 8), length = u32(record + 12);
    if (offset > ALength || length > ALength - offset || length < 4) return false;
    ATable = AFile + offset;
    ATableLength = length;
    return true;
  }
  return false;
}

// The CID of every glyph of a CID-keyed CFF face, read from the charset of its CFF table in
// one pass (asking FreeType glyph by glyph costs a lookup of its CID service each time: 14 ms
// for the 65,535 glyphs of a CJK face). False when the table cannot be read so; the caller
// then asks FreeType.
bool ReadCffCids(FT_Face AFace, const unsigned char* AFile, size_t AFileLength, int AIndex, std::vector<int>& ACids) {
  const unsigned char* p = nullptr;
  size_t n = 0;
  if (!AFile || !FindCffTable(AFile, AFileLength, AIndex, p, n)) return false;
  const auto u16 = [&](size_t AAt) { return static_cast<size_t>(p[AAt] << 8 | p[AAt + 1]); };
  // An INDEX at APos: where its first item lies, and the position after it.
  const auto index = [&](size_t& APos, size_t& AFirst, size_t& AFirstEnd, size_t& ACount) {
    if (APos + 2 > n) return false;
    ACount = u16(APos);
    APos += 2;
    if (ACount == 0) return true;
    if (APos + 1 > n) return false;
    const int offSize = p[APos++];
    if (offSize < 1 || offSize > 4 || APos + (ACount + 1) * offSize > n) return false;
    const auto offset = [&](size_t AI) {
      size_t v = 0;
      for (int k = 0; k < offSize; ++k) v = v << 8 | p[APos + AI * offSize + k];
      return v;
    };
    const size_t data = APos + (ACount + 1) * offSize - 1;
    AFirst = data + offset(0);
    AFirstEnd = data + offset(1);
    APos = data + offset(ACount);
    return AFirst <= AFirstEnd && AFirstEnd <= APos && APos <= n;
  };
  size_t pos = p[2], first = 0, end = 0, count = 0;
  if (!index(pos, first, end, count) || count == 0) return false;  // names
  if (!index(pos, first, end, count) || count == 0) return false;  // top dictionaries
  // The first top dictionary: its charset, its charstrings and whether it names a ROS.
  long operand = 0, charset = -1, charStrings = -1;
  bool cidKeyed = false;
  for (size_t i = first; i < end;) {
    const int b = p[i];
    if (b >= 32 && b <= 246) {
      operand = b - 139;
      i += 1;
    } else if (b >= 247 && b <= 254) {
      if (i + 1 >= end) return false;
      operand = b <= 250 ? (b - 247) * 256 + p[i + 1] + 108 : -(b - 251) * 256 - p[i + 1] - 108;
      i += 2;
    } else if (b == 28) {
      if (i + 2 >= end) return false;
      operand = static_cast<int16_t>(u16(i + 1));
      i += 3;
    } else if (b == 29) {
      if (i + 4 >= end) return false;
      operand = static_cast<int32_t>(static_cast<uint32_t>(u16(i + 1)) << 16 | static_cast<uint32_t>(u16(i + 3)));
      i += 5;
    } else if (b == 30) {
      // A real number: nibbles up to the one that ends it.
      for (++i; i < end && (p[i] & 0x0F) != 0x0F && (p[i] >> 4) != 0x0F; ++i) {}
      ++i;
    } else if (b == 12) {
      if (i + 1 >= end) return false;
      if (p[i + 1] == 30) cidKeyed = true;
      i += 2;
    } else {
      if (b == 15) charset = operand;
      if (b == 17) charStrings = operand;
      i += 1;
    }
  }
  const size_t glyphs = static_cast<size_t>(AFace->num_glyphs);
  if (!cidKeyed || charset <= 2 || charStrings <= 0 || static_cast<size_t>(charset) >= n ||
      static_cast<size_t>(charStrings) + 2 > n || u16(static_cast<size_t>(charStrings)) != glyphs || glyphs == 0)
    return false;
  ACids.assign(glyphs, -1);
  ACids[0] = 0;
  size_t at = static_cast<size_t>(charset);
  const int format = p[at++];
  size_t g = 1;
  if (format == 0) {
    if (at + 2 * (glyphs - 1) > n) return false;
    for (; g < glyphs; ++g, at += 2) ACids[g] = static_cast<int>(u16(at));
  } else if (format == 1 || format == 2) {
    while (g < glyphs) {
      const size_t step = format == 1 ? 3 : 4;
      if (at + step > n) return false;
      size_t cid = u16(at);
      const size_t left = format == 1 ? p[at + 2] : u16(at + 2);
      at += step;
      if (cid + left > 0xFFFF) return false;
      for (size_t k = 0; k <= left && g < glyphs; ++k) ACids[g++] = static_cast<int>(cid++);
    }
  } else {
    return false;
  }
  // What FreeType says of a few glyphs confirms the reading.
  for (size_t k = 0; k < glyphs; k += std::max<size_t>(1, glyphs / 64)) {
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(AFace, static_cast<FT_UInt>(k), &cid) != 0 || static_cast<int>(cid) != ACids[k])
      return false;
  }
  FT_UInt last = 0;
  return FT_Get_CID_From_Glyph_Index(AFace, static_cast<FT_UInt>(glyphs - 1), &last) == 0 &&
         static_cast<int>(last) == ACids[glyphs - 1];
}

}  // namespace

int TPdfFont::TImpl::CodeForGlyph(int AGlyph) const {
  if (!CidKeyed) return AGlyph;
  std::lock_guard<std::mutex> guard(Lock);
  if (!CidMapBuilt) {
    // Built on first use: only fonts that are written with need it.
    CidMapBuilt = true;
    fz_context* ctx = mu::Ctx();
    auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, Font));
    if (face) {
      fz_lock(ctx, FZ_LOCK_FREETYPE);
      unsigned char* file = nullptr;
      const size_t fileLength = Data ? fz_buffer_storage(ctx, Data, &file) : 0;
      if (!ReadCffCids(face, file, fileLength, FaceIndex, GidToCid)) {
        GidToCid.assign(static_cast<size_t>(std::max<FT_Long>(face->num_glyphs, 0)), -1);
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
          FT_UInt cid = 0;
          if (FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(g), &cid) == 0)
            GidToCid[static_cast<size_t>(g)] = static_cast<int>(cid);
        }
      }
      fz_unlock(ctx, FZ_LOCK_FREETYPE);
      for (size_t g = 0; g < GidToCid.size() && g < 65536; ++g) {
        const int cid = GidToCid[g];
        if (cid < 0) continue;
        if (static_cast<size_t>(cid) >= CidToGid.size()) CidToGid.resize(static_cast<size_t>(cid) + 1, -1);
        if (CidToGid[static_cast<size_t>(cid)] < 0) CidToGid[static_cast<size_t>(cid)] = static_cast<int>(g);
      }
    }
  }
  if (AGlyph < 0 || static_cast<size_t>(AGlyph) >= GidToCid.size() || GidToCid[static_cast<size_t>(AGlyph)] < 0)
    return AGlyph;
  return GidToCid[static_cast<size_t>(AGlyph)];
}

int TPdfFont::TImpl::GlyphForCode(int ACode) const {
  if (ACode < 0 || ACode >= 65536) return -1;
  if (!CidKeyed) return ACode;
  CodeForGlyph(0);  // the maps are built
  std::lock_guard<std::mutex> guard(Lock);
  const size_t code = static_cast<size_t>(ACode);
  int glyph = code < CidToGid.size() ? CidToGid[code] : -1;
  // A glyph without a CID is written with its own id.
  if ((code >= GidToCid.size() || GidToCid[code] < 0) && (glyph < 0 || ACode < glyph)) glyph = ACode;
  return glyph;
}

bool TPdfFont::TImpl::Shape(const std::u32string& AText, bool ARightToLeft, std::vector<TShapedGlyph>& AOut) const {
  AOut.clear();
  std::lock_guard<std::mutex> guard(Lock);
  if (!HbTried) {
    HbTried = true;
    if (Data) {
      unsigned char* bytes = nullptr;
      size_t len = fz_buffer_storage(mu::Ctx(), Data, &bytes);
      // The blob borrows the bytes: Data lives as long as this font.
      hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(len),
                                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      HbFace = hb_face_create(blob, static_cast<unsigned>(FaceIndex));
      hb_blob_destroy(blob);
      HbFont = hb_font_create(HbFace);
    }
  }
  if (!HbFont || AText.empty()) return false;
  unsigned upem = hb_face_get_upem(HbFace);
  if (upem == 0) return false;
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(AText.data()), static_cast<int>(AText.size()), 0,
                      static_cast<int>(AText.size()));
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_direction(buf, ARightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_shape(HbFont, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  AOut.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    TShapedGlyph g;
    g.Glyph = static_cast<int>(info[i].codepoint);
    g.Cluster = info[i].cluster;
    g.Advance = static_cast<double>(pos[i].x_advance) / upem;
    g.XOffset = static_cast<double>(pos[i].x_offset) / upem;
    AOut.push_back(g);
  }
  hb_buffer_destroy(buf);
  return !AOut.empty();
}

fz_buffer* TPdfFont::TImpl::Subset(const std::set<int>& AGlyphs) const {
  if (!Data) return nullptr;
  fz_context* ctx = mu::Ctx();
  unsigned char* bytes = nullptr;
  size_t len = fz_buffer_storage(ctx, Data, &bytes);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(len),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(FaceIndex));
  std::unique_lock<std::mutex> often(SubsetLock, std::defer_lock);
  if (SubsetOften) {
    often.lock();
    if (!SubsetFace) SubsetFace = hb_subset_preprocess(face);
    hb_face_destroy(face);
    face = hb_face_reference(SubsetFace);
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  fz_buffer* result = nullptr;
  if (input) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (int g : AGlyphs) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    // Glyph ids must stay as they are: the content streams address glyphs by id. Layout
    // tables are of no use to a PDF viewer.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG", "DSIG", "kern"})
      hb_set_add(drop, hb_tag_from_string(tag, -1));
    hb_face_t* sub = hb_subset_or_fail(face, input);
    if (sub) {
      hb_blob_t* out = hb_face_reference_blob(sub);
      unsigned outLen = 0;
      const char* outData = hb_blob_get_data(out, &outLen);
      if (outData && outLen > 0) {
        mu::MuTry([&](fz_context* c) {
          result = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(outData), outLen);
        });
      }
      hb_blob_destroy(out);
      hb_face_destroy(sub);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return result;
}

// ---------------------------------------------------------------------------------------
// TPdfFont

TPdfFont::TPdfFont() : FImpl(std::make_unique<TImpl>()) {}
TPdfFont::~TPdfFont() = default;

namespace {

void ReadFaceFacts(TPdfFont::TImpl& AImpl) {
  fz_context* ctx = mu::Ctx();
  const char* name = fz_font_name(ctx, AImpl.Font);
  AImpl.Name = name && *name ? name : "Font";
  AImpl.AscenderEm = fz_font_ascender(ctx, AImpl.Font);
  AImpl.DescenderEm = fz_font_descender(ctx, AImpl.Font);
  if (AImpl.AscenderEm <= 0 || AImpl.AscenderEm > 2) AImpl.AscenderEm = 0.8;
  if (AImpl.DescenderEm >= 0 || AImpl.DescenderEm < -2) AImpl.DescenderEm = -0.2;
  auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, AImpl.Font));
  if (!face) return;
  fz_lock(ctx, FZ_LOCK_FREETYPE);
  if (face->family_name && (!name || !*name)) AImpl.Name = face->family_name;
  AImpl.GlyphCount = static_cast<int>(face->num_glyphs);
  const char* format = FT_Get_Font_Format(face);
  AImpl.Cff = format && std::string(format) == "CFF";
  FT_Bool cidKeyed = 0;
  if (AImpl.Cff && FT_Get_CID_Is_Internally_CID_Keyed(face, &cidKeyed) == 0 && cidKeyed) AImpl.CidKeyed = true;
  fz_unlock(ctx, FZ_LOCK_FREETYPE);
}

}  // namespace

// A font on AData (its reference is taken over, also when the bytes are no font).
struct TPdfFontMaker {
  static TPdfFontHandle FromBuffer(fz_buffer* AData, const std::string& AName, int AIndex);
};

namespace {

// Font files as read, kept for the process: a document run loads the target font for every
// page, and a CJK face is several megabytes to read and copy each time. A file is read
// again when its size or time changed; the files used last are kept (a page of a run uses
// the target font, its bold face and a few fallback faces, and a face used on every page
// must not give way to those of one page). A font made from a file no longer kept that
// still lives elsewhere (a fallback face held by the fonts it stands in for) is found
// again, not made anew from a second copy of its file.
struct TFontFileCache {
  struct TEntry {
    std::string Path;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time;
    fz_buffer* Data = nullptr;  // one reference held by the cache
    // The fonts made from it, by face index: a page of a document run loads the target
    // font anew, and a font made once is opened by FreeType once and keeps its measured
    // glyphs. Fonts are measured from any thread (TPdfFont's own locks).
    std::map<int, TPdfFontHandle> Fonts;
  };
  struct TLive {
    std::string Path;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time;
    int Index = 0;
    std::weak_ptr<TPdfFont> Font;
  };
  static constexpr size_t MaxFiles = 4;
  std::mutex Lock;
  std::vector<TEntry> Entries;  // least recently used first
  std::vector<TLive> Live;      // fonts of files given up, while they live

  // The entry of the file as it is, made the most recently used; null when not kept.
  TEntry* Use(const std::string& APath, std::uintmax_t ASize, std::filesystem::file_time_type ATime) {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
      if (it->Path == APath && it->Size == ASize && it->Time == ATime) {
        std::rotate(it, it + 1, Entries.end());
        return &Entries.back();
      }
    return nullptr;
  }
};

// Never destroyed: its buffers must not be dropped after MuPDF's contexts at exit.
TFontFileCache& FontFiles() {
  static TFontFileCache* cache = new TFontFileCache;
  return *cache;
}

// A new reference to the cached bytes of the file, or null when it is not cached as it is.
fz_buffer* CachedFontFile(const std::string& APath, std::uintmax_t ASize, std::filesystem::file_time_type ATime) {
  TFontFileCache& cache = FontFiles();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (TFontFileCache::TEntry* e = cache.Use(APath, ASize, ATime)) return fz_keep_buffer(mu::Ctx(), e->Data);
  return nullptr;
}

// The font made from the cached file for face AIndex (or from that file given up, while
// the font lives), or null.
TPdfFontHandle CachedFont(const std::string& APath, std::uintmax_t ASize, std::filesystem::file_time_type ATime,
                          int AIndex) {
  TFontFileCache& cache = FontFiles();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (TFontFileCache::TEntry* e = cache.Use(APath, ASize, ATime)) {
    auto it = e->Fonts.find(AIndex);
    if (it != e->Fonts.end()) return it->second;
  }
  for (const TFontFileCache::TLive& l : cache.Live)
    if (l.Path == APath && l.Size == ASize && l.Time == ATime && l.Index == AIndex)
      if (TPdfFontHandle font = l.Font.lock()) return font;
  return nullptr;
}

// Keeps AFont, made from the cached file, for later loads of the same face.
void KeepFont(const std::string& APath, std::uintmax_t ASize, std::filesystem::file_time_type ATime, int AIndex,
              const TPdfFontHandle& AFont) {
  TFontFileCache& cache = FontFiles();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (TFontFileCache::TEntry* e = cache.Use(APath, ASize, ATime)) e->Fonts.try_emplace(AIndex, AFont);
}

void KeepFontFile(const std::string& APath, std::uintmax_t ASize, std::filesystem::file_time_type ATime,
                  fz_buffer* AData) {
  TFontFileCache& cache = FontFiles();
  std::lock_guard<std::mutex> guard(cache.Lock);
  fz_context* ctx = mu::Ctx();
  for (auto it = cache.Entries.begin(); it != cache.Entries.end(); ++it)
    if (it->Path == APath) {
      fz_drop_buffer(ctx, it->Data);
      cache.Entries.erase(it);
      break;
    }
  if (cache.Entries.size() >= TFontFileCache::MaxFiles) {
    TFontFileCache::TEntry& given = cache.Entries.front();
    std::erase_if(cache.Live, [](const TFontFileCache::TLive& l) { return l.Font.expired(); });
    for (const auto& [index, font] : given.Fonts)
      if (font.use_count() > 1) cache.Live.push_back({given.Path, given.Size, given.Time, index, font});
    fz_drop_buffer(ctx, given.Data);
    cache.Entries.erase(cache.Entries.begin());
  }
  cache.Entries.push_back({APath, ASize, ATime, fz_keep_buffer(ctx, AData), {}});
}

}  // namespace

TPdfFontHandle TPdfFont::LoadFromFile(const std::string& AFileName, int AIndex) {
  std::error_code error;
  const std::uintmax_t fileSize = std::filesystem::file_size(AFileName, error);
  const bool stated = !error;
  const std::filesystem::file_time_type fileTime = std::filesystem::last_write_time(AFileName, error);
  const bool cacheable = stated && !error;
  const std::string name = std::filesystem::path(AFileName).stem().string();
  if (cacheable) {
    if (TPdfFontHandle font = CachedFont(AFileName, fileSize, fileTime, AIndex)) return font;
    if (fz_buffer* data = CachedFontFile(AFileName, fileSize, fileTime)) {
      auto font = TPdfFontMaker::FromBuffer(data, name, AIndex);
      font->FImpl->FileName = AFileName;
      KeepFont(AFileName, fileSize, fileTime, AIndex, font);
      return font;
    }
  }
  std::ifstream in(AFileName, std::ios::binary);
  if (!in) throw EPdfException("Cannot open font file \"" + AFileName + "\"");
  // Read in one piece, straight into the buffer the font keeps: a CJK face is several
  // megabytes, not to be filled, read and copied again.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  fz_buffer* data = nullptr;
  mu::MuTry([&](fz_context* ctx) { data = fz_new_buffer(ctx, size > 0 ? static_cast<size_t>(size) : 1); });
  if (!data) throw EPdfException("Not a usable font: " + name);
  if (size > 0) {
    in.read(reinterpret_cast<char*>(data->data), size);
    data->len = static_cast<size_t>(in.gcount());
  }
  const size_t got = data->len;
  auto font = TPdfFontMaker::FromBuffer(data, name, AIndex);
  // Kept only once it proved to be a font.
  font->FImpl->FileName = AFileName;
  if (cacheable && static_cast<std::uintmax_t>(got) == fileSize) {
    KeepFontFile(AFileName, fileSize, fileTime, font->FImpl->Data);
    KeepFont(AFileName, fileSize, fileTime, AIndex, font);
  }
  return font;
}

TPdfFontHandle TPdfFont::LoadFromBytes(std::vector<uint8_t> ABytes, const std::string& AName, int AIndex) {
  fz_buffer* data = nullptr;
  mu::MuTry([&](fz_context* ctx) { data = fz_new_buffer_from_copied_data(ctx, ABytes.data(), ABytes.size()); });
  if (!data) throw EPdfException("Not a usable font: " + AName);
  return TPdfFontMaker::FromBuffer(data, AName, AIndex);
}

TPdfFontHandle TPdfFontMaker::FromBuffer(fz_buffer* AData, const std::string& AName, int AIndex) {
  std::shared_ptr<TPdfFont> font(new TPdfFont());
  using TImpl = TPdfFont::TImpl;
  TImpl& impl = *font->FImpl;
  impl.FaceIndex = AIndex;
  fz_font* fz = nullptr;
  bool ok = mu::MuTry([&](fz_context* ctx) { fz = fz_new_font_from_buffer(ctx, AName.c_str(), AData, AIndex, 0); });
  if (!ok) {
    fz_drop_buffer(mu::Ctx(), AData);
    throw EPdfException("Not a usable font: " + AName);
  }
  impl.Data = AData;
  impl.Font = fz;
  ReadFaceFacts(impl);
  return font;
}

TPdfFontHandle TPdfFont::FromMuFont(fz_font* AFont) {
  if (!AFont) return nullptr;
  std::shared_ptr<TPdfFont> font(new TPdfFont());
  TImpl& impl = *font->FImpl;
  fz_context* ctx = mu::Ctx();
  impl.Font = fz_keep_font(ctx, AFont);
  if (AFont->buffer) impl.Data = fz_keep_buffer(ctx, AFont->buffer);
  ReadFaceFacts(impl);
  return font;
}

const std::string& TPdfFont::Name() const { return FImpl->Name; }
const std::string& TPdfFont::FileName() const { return FImpl->FileName; }
bool TPdfFont::CanEmbed() const {
  if (!FImpl->Data || !FImpl->Font->ft_face) return false;
  // The writer embeds sfnt files (TrueType, OpenType, collections); a bare CFF or Type 1
  // program of a page font is not one.
  unsigned char* bytes = nullptr;
  size_t len = fz_buffer_storage(mu::Ctx(), FImpl->Data, &bytes);
  if (len < 4) return false;
  uint32_t tag = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  return tag == 0x00010000u || tag == 0x4F54544Fu /* OTTO */ || tag == 0x74727565u /* true */ ||
         tag == 0x74746366u /* ttcf */;
}
int TPdfFont::GlyphIndex(char32_t ACodePoint) const { return FImpl->Glyph(ACodePoint); }
double TPdfFont::Ascender() const { return FImpl->AscenderEm; }
double TPdfFont::Descender() const { return FImpl->DescenderEm; }

double TPdfFont::GlyphWidth(char32_t ACodePoint, double ASize) const {
  const float em = FImpl->Width(ACodePoint);
  if (em < 0) return ASize;
  return em * ASize;
}

double TPdfFont::WrittenWidth(char32_t ACodePoint, double ASize) const {
  const float em = FImpl->Width(ACodePoint);
  if (em >= 0) return em * ASize;
  if (TPdfFontHandle fallback = FallbackFont(ACodePoint)) return fallback->GlyphWidth(ACodePoint, ASize);
  return ASize;
}

double TPdfFont::TextWidth(std::string_view AUtf8, double ASize) const {
  double w = 0;
  size_t i = 0;
  while (i < AUtf8.size()) w += WrittenWidth(NextUtf8(AUtf8, i), ASize);
  return w;
}

double TPdfFont::TextWidth(std::u16string_view AText, double ASize) const {
  double w = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    char32_t cp = AText[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    }
    w += WrittenWidth(cp, ASize);
  }
  return w;
}

// ---------------------------------------------------------------------------------------
// Fallback faces for single characters

namespace {

struct TFaceRef {
  std::string File;
  int Index = 0;
  bool operator<(const TFaceRef& o) const { return File != o.File ? File < o.File : Index < o.Index; }
};

// What the face choice looks at in an installed face.
struct TFaceTraits {
  int Index = 0;
  int Weight = FC_WEIGHT_REGULAR;
  int Slant = FC_SLANT_ROMAN;
  bool TrueType = false;
  std::string Family;
};

TFaceTraits ReadFaceTraits(FcPattern* AFont) {
  TFaceTraits t;
  FcPatternGetInteger(AFont, FC_INDEX, 0, &t.Index);
  FcPatternGetInteger(AFont, FC_WEIGHT, 0, &t.Weight);
  FcPatternGetInteger(AFont, FC_SLANT, 0, &t.Slant);
  FcChar8* format = nullptr;
  FcPatternGetString(AFont, FC_FONTFORMAT, 0, &format);
  t.TrueType = format && std::string(reinterpret_cast<const char*>(format)) == "TrueType";
  FcChar8* family = nullptr;
  FcPatternGetString(AFont, FC_FAMILY, 0, &family);
  if (family) t.Family = reinterpret_cast<const char*>(family);
  return t;
}

// Upright regular sans faces read best on a translated page: lower is better.
int StyleScore(const TFaceTraits& AFace) {
  const std::string& fam = AFace.Family;
  int score = std::abs(AFace.Weight - FC_WEIGHT_REGULAR) * 2;
  if (AFace.Slant != FC_SLANT_ROMAN) score += 300;
  if (fam.find("Mono") != std::string::npos || fam.find("Coding") != std::string::npos ||
      fam.find("Math") != std::string::npos)
    score += 200;
  if (fam.find("Sans") == std::string::npos && fam.find("Gothic") == std::string::npos) score += 50;
  if (fam.find("Condensed") != std::string::npos || fam.find("Extra") != std::string::npos) score += 100;
  return score;
}

// How well an installed face suits a character the page font lacks: lower is better.
// TrueType outlines embed with glyph ids as codes in every viewer.
int FaceScore(FcPattern* AFont) {
  const TFaceTraits face = ReadFaceTraits(AFont);
  int score = StyleScore(face);
  if (!face.TrueType) score += 40;
  if (face.Family == "DejaVu Sans" || face.Family.rfind("Noto Sans CJK", 0) == 0) score -= 20;
  return score;
}

// An installed outline face as the fallback choice sees it: where it is, how well it suits
// (FaceScore) and the characters fontconfig says it has.
struct TListedFace {
  TFaceRef Ref;
  int Score = 0;
  FcCharSet* Chars = nullptr;  // own reference
};

// Every installed outline face, listed once for the process (fontconfig's listing is slow
// and installed fonts do not change while the program runs); faces fontconfig lists twice
// alike are kept once. Guarded by GFallbackLock.
std::mutex GFallbackLock;
std::vector<TListedFace> GListedFaces;
bool GFacesListed = false;

// At exit, before fontconfig may be shut down (FontconfigReady): the character sets hold
// fontconfig's cache. A thread still looking up a face at exit keeps them (exit never waits).
void ReleaseListedFaces() {
  std::unique_lock<std::mutex> guard(GFallbackLock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  for (TListedFace& face : GListedFaces) FcCharSetDestroy(face.Chars);
  GListedFaces.clear();
}

const std::vector<TListedFace>& ListedFaces() {
  if (GFacesListed) return GListedFaces;
  GFacesListed = true;
  if (!FontconfigReady()) return GListedFaces;
  std::atexit(ReleaseListedFaces);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, FC_FAMILY, FC_CHARSET, nullptr);
  if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
    std::set<std::pair<TFaceRef, int>> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* f = fonts->fonts[i];
      FcChar8* file = nullptr;
      FcCharSet* chars = nullptr;
      if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (FcPatternGetCharSet(f, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
      TListedFace face;
      face.Ref.File = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(f, FC_INDEX, 0, &face.Ref.Index);
      face.Score = FaceScore(f);
      if (!seen.emplace(face.Ref, face.Score).second) continue;
      face.Chars = FcCharSetCopy(chars);
      GListedFaces.push_back(std::move(face));
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return GListedFaces;
}

// The installed faces that have a glyph for ACodePoint, best first. Under GFallbackLock.
std::vector<TFaceRef> LookUpFacesFor(char32_t ACodePoint) {
  std::vector<std::pair<int, TFaceRef>> scored;
  for (const TListedFace& face : ListedFaces())
    if (FcCharSetHasChar(face.Chars, static_cast<FcChar32>(ACodePoint))) scored.emplace_back(face.Score, face.Ref);
  std::sort(scored.begin(), scored.end(), [](const auto& l, const auto& r) {
    return l.first != r.first ? l.first < r.first : l.second < r.second;
  });
  std::vector<TFaceRef> result;
  for (auto& [score, ref] : scored) result.push_back(std::move(ref));
  return result;
}

// Fonts loaded as fallbacks, shared by every font that falls back on them while any uses
// them. Weak references only, so nothing of MuPDF is left for the end of the process.
std::map<char32_t, std::vector<TFaceRef>> GFacesByCodePoint;
std::map<TFaceRef, std::weak_ptr<TPdfFont>> GLoadedFaces;
std::set<TFaceRef> GUnusableFaces;

TPdfFontHandle FindFallback(char32_t ACodePoint) {
  std::lock_guard<std::mutex> guard(GFallbackLock);
  auto it = GFacesByCodePoint.find(ACodePoint);
  if (it == GFacesByCodePoint.end()) it = GFacesByCodePoint.emplace(ACodePoint, LookUpFacesFor(ACodePoint)).first;
  for (const TFaceRef& ref : it->second) {
    if (GUnusableFaces.count(ref)) continue;
    TPdfFontHandle font = GLoadedFaces[ref].lock();
    if (!font) {
      try {
        font = TPdfFont::LoadFromFile(ref.File, ref.Index);
      } catch (const EPdfException&) {
        font = nullptr;
      }
      if (!font || !font->CanEmbed()) {
        GUnusableFaces.insert(ref);
        continue;
      }
      GLoadedFaces[ref] = font;
    }
    // fontconfig's character set and the font's own cmap can disagree.
    if (font->GlyphIndex(ACodePoint) > 0) return font;
  }
  return nullptr;
}

}  // namespace

TPdfFontHandle TPdfFont::FallbackFont(char32_t ACodePoint) const {
  if (ACodePoint < 0x20 || (ACodePoint >= 0x7F && ACodePoint < 0xA0)) return nullptr;
  {
    std::lock_guard<std::mutex> guard(FImpl->FallbackLock);
    auto it = FImpl->Fallbacks.find(ACodePoint);
    if (it != FImpl->Fallbacks.end()) return it->second;
  }
  if (FImpl->Glyph(ACodePoint) > 0) return nullptr;
  TPdfFontHandle font = FindFallback(ACodePoint);
  if (font.get() == this) font = nullptr;
  std::lock_guard<std::mutex> guard(FImpl->FallbackLock);
  return FImpl->Fallbacks.emplace(ACodePoint, std::move(font)).first->second;
}

// ---------------------------------------------------------------------------------------
// Finding a font file

namespace {
std::string LookUpFallbackFontFile(const std::string& ALangCode);
}  // namespace

std::string FindFallbackFontFile(const std::string& ALangCode) {
  // Installed fonts do not change while the program runs; fontconfig's listing is slow.
  static std::mutex lock;
  static std::map<std::string, std::string> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(ALangCode);
  if (it != cache.end()) return it->second;
  std::string file = LookUpFallbackFontFile(ALangCode);
  cache.emplace(ALangCode, file);
  return file;
}

namespace {
std::string LookUpFallbackFontFile(const std::string& ALangCode) {
  std::string lang;
  for (char c : ALangCode) lang += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lang.empty()) lang = "en";
  if (!FontconfigReady()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang.c_str()));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::string best;
  int bestScore = 1 << 30;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* f = fonts->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      std::string path(reinterpret_cast<const char*>(file));
      // A face of the language's own: TrueType outlines and the first face of a
      // collection embed most reliably.
      const TFaceTraits face = ReadFaceTraits(f);
      int score = StyleScore(face);
      if (!face.TrueType) score += 1000;
      if (face.Index != 0) score += 500;
      if (score < bestScore || (score == bestScore && path < best)) {
        bestScore = score;
        best = path;
      }
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcLangSetDestroy(langs);
  if (best.empty()) {
    // No installed face covers the language: the system's sans-serif face, so the page is
    // still written (digits, Latin and whatever it covers show; the rest is left blank).
    FcPattern* sans = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (sans) {
      FcConfigSubstitute(nullptr, sans, FcMatchPattern);
      FcDefaultSubstitute(sans);
      FcResult res = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, sans, &res);
      FcChar8* file = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        best = reinterpret_cast<const char*>(file);
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(sans);
    }
  }
  return best;
}
}  // namespace

std::string ResolvePdfFontFile(const std::string& AFontsDir, const std::string& ABaseName,
                               const std::string& ALangCode) {
  std::string base = ABaseName.empty() ? std::string("GoNotoCJKCore") : ABaseName;
  std::error_code ec;
  for (const char* ext : {".ttf", ".otf"}) {
    std::filesystem::path p = std::filesystem::path(AFontsDir) / (base + ext);
    if (!AFontsDir.empty() && std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  // A face installed on the system under that name (the settings dialog offers them).
  const std::string installed = FindInstalledFaceFile(base);
  if (!installed.empty()) return installed;
  return FindFallbackFontFile(ALangCode);
}

}  // namespace pdft
