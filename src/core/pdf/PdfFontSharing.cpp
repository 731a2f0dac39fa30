/*
 * Merges the embedded fonts of a document that come from one font face. ShareFontFaces goes over
 * the pages and notes which resource name points at which font object, and ReadFaceUse turns each
 * such font into its face tag, codes and texts. TFaceFontSet gathers these uses into groups whose
 * texts agree and writes one new font for each group with enough uses. Add must therefore run for
 * every use before Write, and the group key that Add returns is what links an old font to the
 * object number in Write's result. A font that cannot be read or written is passed over, and its
 * pages keep what they had.
 */
#include "core/pdf/PdfFontSharing.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFontEmbedding.h"
#include "core/pdf/PdfFontImpl.h"

namespace pdft {

namespace {

// The bfchar entries of a ToUnicode map as this writer makes it: code -> characters.
std::map<int, std::u32string> ReadToUnicode(const std::string& AText) {
  std::map<int, std::u32string> out;
  size_t pos = 0;
  while ((pos = AText.find("beginbfchar", pos)) != std::string::npos) {
    const size_t end = AText.find("endbfchar", pos);
    // A section without its end mark stops the reading; entries found before it are kept.
    if (end == std::string::npos) break;
    std::vector<std::string> hex;
    for (size_t i = pos; i < end; ++i) {
      if (AText[i] != '<') continue;
      const size_t close = AText.find('>', i);
      if (close == std::string::npos || close > end) break;
      hex.push_back(AText.substr(i + 1, close - i - 1));
      i = close;
    }
    // The strings pair up as code, then characters; an odd one left at the end is ignored.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) {
      const std::string& code = hex[k];
      const std::string& chars = hex[k + 1];
      // Checked before any std::stoi, which would throw on text that is not hex. Characters come
      // as UTF-16 units of four digits each, and an empty string passes and gives an empty text.
      if (code.empty() || code.size() > 4 || chars.size() % 4 != 0 ||
          (code + chars).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        continue;
      std::u16string units;
      for (size_t c = 0; c < chars.size(); c += 4) units += static_cast<char16_t>(std::stoi(chars.substr(c, 4), nullptr, 16));
      std::u32string text;
      for (size_t c = 0; c < units.size(); ++c) {
        char32_t u = units[c];
        // A surrogate pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. A surrogate without its partner goes in as it stands.
        if (u >= 0xD800 && u <= 0xDBFF && c + 1 < units.size() && units[c + 1] >= 0xDC00 && units[c + 1] <= 0xDFFF) {
          u = 0x10000 + ((u - 0xD800) << 10) + (units[c + 1] - 0xDC00);
          ++c;
        }
        text += u;
      }
      out[std::stoi(code, nullptr, 16)] = text;
    }
    pos = end;
  }
  return out;
}

// The codes a Type0 font's W array gives widths for.
std::vector<int> WidthCodes(pdf_obj* AType0) {
  fz_context* ctx = mu::Ctx();
  int count = 0;
  pdf_obj* w = nullptr;
  // Counted first, then filled: nothing that may throw runs inside fz_try.
  mu::MuTry([&](fz_context* c) {
    // W mixes two forms: a first code with an array of widths, or a first code, a last code and
    // one width. [3 [500 600] 10 12 250] counts 2 + 3 and yields the codes 3, 4, 10, 11, 12.
    w = pdf_dict_get(c, pdf_array_get(c, pdf_dict_get(c, AType0, PDF_NAME(DescendantFonts)), 0), PDF_NAME(W));
    const int n = pdf_array_len(c, w);
    for (int i = 0; i + 1 < n;) {
      pdf_obj* next = pdf_array_get(c, w, i + 1);
      if (pdf_is_array(c, next)) {
        count += pdf_array_len(c, next);
        i += 2;
      } else {
        const int span = pdf_to_int(c, next) - pdf_to_int(c, pdf_array_get(c, w, i)) + 1;
        // A reversed range counts as nothing, and a huge one is cut to 65536 codes so that a
        // damaged array cannot ask for endless memory.
        count += std::clamp(span, 0, 65536);
        i += 3;
      }
    }
  });
  std::vector<int> codes(static_cast<size_t>(std::min(count, 1 << 20)));
  int filled = 0;
  int* out = codes.data();
  const int capacity = static_cast<int>(codes.size());
  mu::MuTry([&](fz_context* c) {
    const int n = pdf_array_len(c, w);
    for (int i = 0; i + 1 < n;) {
      const int first = pdf_to_int(c, pdf_array_get(c, w, i));
      pdf_obj* next = pdf_array_get(c, w, i + 1);
      if (pdf_is_array(c, next)) {
        // The capacity bounds the writes here, so the fill stays inside the vector even when the
        // count was capped or the first pass broke off early.
        for (int k = 0; k < pdf_array_len(c, next) && filled < capacity; ++k) out[filled++] = first + k;
        i += 2;
      } else {
        const int last = pdf_to_int(c, next);
        for (int code = first; code <= last && code - first < 65536 && filled < capacity; ++code) out[filled++] = code;
        i += 3;
      }
    }
  });
  (void)ctx;
  codes.resize(static_cast<size_t>(filled));
  return codes;
}

// The decoded bytes of a stream, or an empty string when the object is no stream or cannot be
// loaded. The loaded buffer is owned here and dropped once its bytes are copied.
std::string StreamText(pdf_obj* AStream) {
  fz_buffer* buf = nullptr;
  std::string text;
  if (!mu::MuTry([&](fz_context* c) {
        if (pdf_is_stream(c, AStream)) buf = pdf_load_stream(c, AStream);
      }))
    return text;
  if (!buf) return text;
  unsigned char* data = nullptr;
  const size_t len = fz_buffer_storage(mu::Ctx(), buf, &data);
  text.assign(reinterpret_cast<const char*>(data), len);
  fz_drop_buffer(mu::Ctx(), buf);
  return text;
}

}  // namespace

// Gives nothing for a font without a string under FaceTagKey or with a tag FaceOfTag does not
// accept. The codes come from the widths, not from the ToUnicode map: a code with a width but no
// mapping stays in with an empty text, while a mapping without a width is left out. AType0 must
// stay alive during the call, as the tag and name are borrowed from it until they are copied.
std::optional<TFaceUse> ReadFaceUse(pdf_obj* AType0) {
  const char* tag = nullptr;
  const char* base = nullptr;
  pdf_obj* toUnicode = nullptr;
  mu::MuTry([&](fz_context* c) {
    pdf_obj* t = pdf_dict_gets(c, AType0, FaceTagKey);
    if (!pdf_is_string(c, t)) return;
    tag = pdf_to_text_string(c, t);
    base = pdf_to_name(c, pdf_dict_get(c, AType0, PDF_NAME(BaseFont)));
    toUnicode = pdf_dict_get(c, AType0, PDF_NAME(ToUnicode));
  });
  std::string file;
  int index = 0;
  if (!tag || !FaceOfTag(tag, file, index)) return std::nullopt;
  TFaceUse use;
  use.Tag = tag;
  use.BaseName = base ? base : "";
  const std::map<int, std::u32string> chars = ReadToUnicode(StreamText(toUnicode));
  for (int code : WidthCodes(AType0)) {
    auto c = chars.find(code);
    auto& text = use.Codes[code];
    if (text.empty() && c != chars.end()) text = c->second;
  }
  return use;
}

namespace {

// The font resources of page AIndex and their count; false when the page cannot be read.
bool PageFonts(pdf_document* ADoc, int AIndex, pdf_obj*& AFonts, int& ACount) {
  // Resources may sit on a parent node of the page tree, hence the inheritable lookup. AFonts is
  // borrowed from the document and must not be dropped.
  return mu::MuTry([&](fz_context* c) {
    mu::CheckPageLookup(c, ADoc, AIndex);
    pdf_obj* page = pdf_lookup_page_obj(c, ADoc, AIndex);
    AFonts = pdf_dict_get(c, pdf_dict_get_inheritable(c, page, PDF_NAME(Resources)), PDF_NAME(Font));
    ACount = pdf_dict_len(c, AFonts);
  });
}

}  // namespace

// A font without a usable face tag adds no entry, so positions in the result do not match
// positions in the page's font dictionary.
std::vector<TFaceUse> ReadFaceUses(TPdfDocument& ADocument, int APageIndex) {
  std::vector<TFaceUse> uses;
  pdf_document* doc = ADocument.MuPdfDocument();
  pdf_obj* fonts = nullptr;
  int n = 0;
  if (!doc || !PageFonts(doc, APageIndex, fonts, n)) return uses;
  for (int k = 0; k < n; ++k) {
    pdf_obj* font = nullptr;
    mu::MuTry([&](fz_context* c) { font = pdf_dict_get_val(c, fonts, k); });
    if (!font) continue;
    if (std::optional<TFaceUse> use = ReadFaceUse(font)) uses.push_back(std::move(*use));
  }
  return uses;
}

struct TFaceFontSet::TData {
  // Uses of one face that can live in a single font because no code stands for two different
  // texts. Key is unique across the faces of the set.
  struct TGroup {
    int Key = 0;
    int Uses = 0;
    std::map<int, std::pair<int, std::u32string>> Codes;  // code -> glyph, text
  };
  struct TFace {
    // Set before the file is tried, so a face that fails to load is not tried again at each use.
    bool Loaded = false;
    TPdfFontHandle Font;  // null: the face's file cannot be read
    std::string BaseName;
    std::vector<TGroup> Groups;
  };
  std::map<std::string, TFace> Faces;  // by tag
  int NextKey = 0;
};

TFaceFontSet::TFaceFontSet() : FData(std::make_unique<TData>()) {}
TFaceFontSet::~TFaceFontSet() = default;

// Returns the key of the group the use joined, or -1 when the face has no usable font. The base
// name of a face is taken from its first use.
int TFaceFontSet::Add(const TFaceUse& AUse) {
  TData::TFace& face = FData->Faces[AUse.Tag];
  if (!face.Loaded) {
    face.Loaded = true;
    face.BaseName = AUse.BaseName;
    std::string file;
    int index = 0;
    if (FaceOfTag(AUse.Tag, file, index)) {
      try {
        face.Font = TPdfFont::LoadFromFile(file, index);
      } catch (const EPdfException&) {
        face.Font.reset();
      } catch (const std::bad_alloc&) {
        face.Font.reset();
      }
    }
    // Write falls back to the whole font file when there is no subset, so a font without its data
    // is treated as unreadable.
    if (face.Font && !face.Font->Impl().Data) face.Font.reset();
  }
  if (!face.Font) return -1;
  // The use's codes with their glyphs and texts.
  const TPdfFont::TImpl& f = face.Font->Impl();
  std::map<int, std::pair<int, std::u32string>> codes;
  for (const auto& [code, text] : AUse.Codes) {
    int gid = -1;
    if (f.CidKeyed) {
      gid = f.GlyphForCode(code);
    } else {
      gid = GlyphOfCode(f, code);
    }
    // A code the face has no glyph for is left out of the group.
    if (gid < 0) continue;
    codes.emplace(code, std::make_pair(gid, text));
  }
  TData::TGroup* fit = nullptr;
  for (TData::TGroup& g : face.Groups) {
    bool agree = true;
    for (const auto& [code, use] : codes) {
      // Only a clash of two known texts keeps a use out. If a group has code 36 as "A", a use with
      // 36 as "B" needs another group, while one with 36 and no text joins. The first group that
      // agrees is taken.
      auto it = g.Codes.find(code);
      const std::u32string& text = use.second;
      if (it != g.Codes.end() && !text.empty() && !it->second.second.empty() && it->second.second != text) {
        agree = false;
        break;
      }
    }
    if (agree) {
      fit = &g;
      break;
    }
  }
  if (!fit) {
    fit = &face.Groups.emplace_back();
    fit->Key = FData->NextKey++;
  }
  ++fit->Uses;
  for (const auto& [code, use] : codes) {
    auto [it, fresh] = fit->Codes.try_emplace(code, use);
    // A text learnt from a later use fills the gap left by an earlier one, and from then on counts
    // in the comparison above.
    if (!fresh && it->second.second.empty()) it->second.second = use.second;
  }
  return fit->Key;
}

// Returns group key to object number of the new font. A group with too few uses, or one whose
// writing failed, is missing from the map, and the caller must leave its fonts alone.
std::map<int, int> TFaceFontSet::Write(pdf_document* ADoc, int AMinimumUses) {
  if (!ADoc) throw EPdfException("No document to write fonts into");
  std::map<int, int> written;
  for (auto& [tag, face] : FData->Faces) {
    if (!face.Font) continue;
    TPdfFont::TImpl& f = face.Font->Impl();
    for (size_t groupIndex = 0; groupIndex < face.Groups.size(); ++groupIndex) {
      TData::TGroup& group = face.Groups[groupIndex];
      if (group.Uses < AMinimumUses) continue;
      TEmbedding e;
      e.Font = face.Font;
      e.BaseName = face.BaseName.empty() ? "Font" : face.BaseName;
      // Subsets of one face that differ carry different subset tags.
      for (size_t k = 0; groupIndex > 0 && k < 6 && k < e.BaseName.size() && e.BaseName[k] >= 'A' && e.BaseName[k] <= 'Z'; ++k)
        e.BaseName[k] = static_cast<char>('A' + (e.BaseName[k] - 'A' + groupIndex * (k + 1)) % 26);
      for (const auto& [code, use] : group.Codes) UseCode(e, code, use.first, use.second);
      fz_buffer* sub = f.Subset(UsedGlyphs(e));
      try {
        // A subset belongs to this loop and is dropped on both paths below; the whole file belongs
        // to the face's font and is not.
        fz_buffer* file = sub ? sub : f.Data;
        mu::MuCall([&](fz_context* c) { AddFontDescriptor(c, ADoc, e, file); });
        AddFontVersion(ADoc, e, std::string());
      } catch (const EPdfException&) {
        if (sub) fz_drop_buffer(mu::Ctx(), sub);
        continue;
      }
      if (sub) fz_drop_buffer(mu::Ctx(), sub);
      written[group.Key] = e.CurrentNum;
    }
  }
  return written;
}

// Say fonts 12, 15 and 20 have one face, and only 20 gives a code another text. Then 12 and 15
// share group 0 and 20 gets group 1; group 0 alone has two uses, so pages with 12 or 15 move to
// the new font and those with 20 stay as they are. The old font objects are not deleted here.
void ShareFontFaces(TPdfDocument& ADocument) {
  ADocument.CheckActive();
  pdf_document* doc = ADocument.MuPdfDocument();
  struct TPlace {
    int Page;
    std::string Key;
    int Type0 = 0;
  };
  struct TFace {
    std::string BaseName;  // of the face's first font in page order
    std::set<int> Type0s;
    std::vector<TPlace> Places;
  };
  std::map<std::string, TFace> faces;  // by tag
  int pages = 0;
  mu::MuTry([&](fz_context* c) { pages = pdf_count_pages(c, doc); });
  for (int i = 0; i < pages; ++i) {
    pdf_obj* fonts = nullptr;
    int n = 0;
    if (!PageFonts(doc, i, fonts, n)) continue;
    for (int k = 0; k < n; ++k) {
      const char* key = nullptr;
      const char* tag = nullptr;
      const char* base = nullptr;
      int num = 0;
      mu::MuTry([&](fz_context* c) {
        pdf_obj* v = pdf_dict_get_val(c, fonts, k);
        // A font written directly into the resources has no object number to tell it apart by, so
        // it is left as it is.
        if (!pdf_is_indirect(c, v)) return;
        pdf_obj* t = pdf_dict_gets(c, v, FaceTagKey);
        if (!pdf_is_string(c, t)) return;
        tag = pdf_to_text_string(c, t);
        key = pdf_to_name(c, pdf_dict_get_key(c, fonts, k));
        base = pdf_to_name(c, pdf_dict_get(c, v, PDF_NAME(BaseFont)));
        num = pdf_to_num(c, v);
      });
      // The number is read last, so an error halfway leaves it at 0 and the font is skipped.
      if (!tag || !key || !*key || num <= 0) continue;
      std::string file;
      int index = 0;
      if (!FaceOfTag(tag, file, index)) continue;
      auto [it, fresh] = faces.try_emplace(tag);
      if (fresh) it->second.BaseName = base ? base : "";
      it->second.Type0s.insert(num);
      it->second.Places.push_back({i, key, num});
    }
  }

  // Each font once, a face's fonts by object number.
  TFaceFontSet set;
  std::map<int, int> keyOfType0;
  for (auto& [tag, face] : faces) {
    // One font is enough for a face that is one object already.
    if (face.Type0s.size() < 2) continue;
    for (int num : face.Type0s) {
      pdf_obj* type0 = nullptr;
      mu::MuTry([&](fz_context* c) { type0 = pdf_new_indirect(c, doc, num, 0); });
      if (!type0) continue;
      std::optional<TFaceUse> use = ReadFaceUse(type0);
      pdf_drop_obj(mu::Ctx(), type0);
      if (!use) continue;
      // Add runs in order of object number and would take the name of the lowest one; this makes
      // it the first in page order.
      use->BaseName = face.BaseName;
      const int key = set.Add(*use);
      if (key < 0) break;  // the face's file cannot be read: its pages keep their fonts
      keyOfType0[num] = key;
    }
  }
  // A group with a single font gains nothing from being written again, hence at least two uses.
  const std::map<int, int> shared = set.Write(doc, 2);
  for (auto& [tag, face] : faces) {
    for (const TPlace& place : face.Places) {
      auto key = keyOfType0.find(place.Type0);
      if (key == keyOfType0.end()) continue;
      auto num = shared.find(key->second);
      if (num == shared.end()) continue;
      const char* name = place.Key.c_str();
      const int page = place.Page;
      const int target = num->second;
      mu::MuTry([&](fz_context* c) {
        pdf_obj* fonts =
            pdf_dict_get(c, pdf_dict_get_inheritable(c, pdf_lookup_page_obj(c, doc, page), PDF_NAME(Resources)),
                         PDF_NAME(Font));
        pdf_obj* ref = pdf_new_indirect(c, doc, target, 0);
        // The dictionary takes its own reference, so this one is dropped whether or not the change
        // succeeds. On an error the page keeps its old font and the loop goes on.
        fz_try(c) { pdf_dict_puts(c, fonts, name, ref); }
        fz_always(c) { pdf_drop_obj(c, ref); }
        fz_catch(c) { fz_rethrow(c); }
      });
    }
  }
}

}  // namespace pdft
