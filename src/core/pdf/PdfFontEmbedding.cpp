/*
 * Gives each glyph written into a PDF a two-byte code that reads back as the right text, then
 * builds the font objects that explain those codes. Codes are settled per face for the whole
 * process under locks, while a TEmbedding records what one document uses. UseGlyph or UseCode has
 * to run first, because AddFontVersion writes widths, ToUnicode and the glyph map only from what
 * Used and Further hold at that moment. AddFontVersion adds a descriptor through AddFontDescriptor
 * when no reusable one exists. A separate registry turns a font file and face index into a tag and
 * back.
 */
#include "core/pdf/PdfFontEmbedding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <unordered_map>

#include "core/pdf/PdfDeflate.h"
#include "core/pdf/PdfMuUtil.h"

namespace pdft {

namespace {

// Serials and Faces are two directions of one numbering and change together under Lock. Process is
// set once in the constructor, so it is read without the lock.
struct TFaceRegistry {
  std::mutex Lock;
  std::map<std::pair<std::string, int>, int> Serials;
  std::vector<std::pair<std::string, int>> Faces;  // by serial - 1
  std::string Process;
  TFaceRegistry() {
    std::random_device r;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08x%08x", r(), r());
    Process = buf;
  }
  static TFaceRegistry& Instance() {
    static TFaceRegistry registry;
    return registry;
  }
  // The tag of a font file's face; empty for a font that was not read from a file.
  std::string Tag(const TPdfFont& AFont) {
    const TPdfFont::TImpl& f = AFont.Impl();
    if (f.FileName.empty()) return {};
    std::lock_guard<std::mutex> guard(Lock);
    auto key = std::make_pair(f.FileName, f.FaceIndex);
    auto it = Serials.find(key);
    if (it == Serials.end()) {
      // The face is appended before its serial is taken from the size, so serials start at 1 and
      // serial n sits at Faces[n - 1].
      Faces.push_back(key);
      it = Serials.emplace(key, static_cast<int>(Faces.size())).first;
    }
    return Process + "-" + std::to_string(it->second);
  }
  // The file and face a tag of this process names; false for any other text.
  bool Face(const std::string& ATag, std::string& AFile, int& AIndex) {
    if (ATag.size() <= Process.size() + 1 || ATag.compare(0, Process.size(), Process) != 0 || ATag[Process.size()] != '-')
      return false;
    const std::string digits = ATag.substr(Process.size() + 1);
    // At most nine digits keeps std::stoi within int range, so a long number in a foreign tag
    // gives false instead of an exception.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const int serial = std::stoi(digits);
    std::lock_guard<std::mutex> guard(Lock);
    // A well-formed tag can still carry a serial that was not handed out; AFile and AIndex stay
    // untouched then, as on every false return.
    if (serial < 1 || serial > static_cast<int>(Faces.size())) return false;
    AFile = Faces[static_cast<size_t>(serial - 1)].first;
    AIndex = Faces[static_cast<size_t>(serial - 1)].second;
    return true;
  }
};

// A code point as UTF-16BE hex, the form ToUnicode needs. Above U+FFFF it becomes a surrogate
// pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give
// D83DDE00.
std::string Utf16Hex(char32_t cp) {
  if (cp < 0x10000) return Hex4(static_cast<int>(cp));
  cp -= 0x10000;
  return Hex4(0xD800 + static_cast<int>(cp >> 10)) + Hex4(0xDC00 + static_cast<int>(cp & 0x3FF));
}

}  // namespace

// The codes of one face in this process.
struct TGlyphCodes {
  // Guards all the members below. Further and GlyphOf gain their entries together, so each further
  // code can be traced back to its glyph.
  std::mutex Lock;
  int Next = 0;                                     // the next further code
  std::unordered_map<int, std::u32string> Texts;    // glyph -> the characters of its own code
  std::map<std::pair<int, std::u32string>, int> Further;  // (glyph, characters) -> code
  std::unordered_map<int, int> GlyphOf;             // further code -> glyph
};

namespace {

// Codes above 0xFFFF cannot be written with two-byte codes.
constexpr int LastCode = 0xFFFF;

// Finds or makes the code table of a font. Fonts of the same file and face index share one table;
// a font without a file name gets its own. The reference stays valid after the lock is released
// because Codes, once set, is not replaced here.
TGlyphCodes& CodesOf(const TPdfFont::TImpl& AFont) {
  std::lock_guard<std::mutex> guard(AFont.CodesLock);
  if (!AFont.Codes) {
    if (!AFont.FileName.empty()) {
      static std::mutex lock;
      // Allocated once and not freed, so the tables keep their codes after the last font of a face
      // is gone, and a face loaded again continues with the same codes.
      static auto* faces = new std::map<std::pair<std::string, int>, std::shared_ptr<TGlyphCodes>>();
      std::lock_guard<std::mutex> facesGuard(lock);
      auto& codes = (*faces)[{AFont.FileName, AFont.FaceIndex}];
      if (!codes) codes = std::make_shared<TGlyphCodes>();
      AFont.Codes = codes;
    } else {
      AFont.Codes = std::make_shared<TGlyphCodes>();
    }
    std::lock_guard<std::mutex> codesGuard(AFont.Codes->Lock);
    // Further codes must start above the glyph ids, or one would collide with a glyph's own code:
    // with 3000 glyphs the first is 3000. The maximum keeps a shared table that has already moved
    // on from being set back.
    AFont.Codes->Next = std::max(AFont.Codes->Next, AFont.GlyphCount);
  }
  return *AFont.Codes;
}

// The code for AGlyph written for AText: its own, or a further one.
int CodeFor(const TPdfFont::TImpl& AFont, int AGlyph, const std::u32string& AText) {
  // These cases keep the plain code: CFF faces have no map for further codes, an empty text has
  // nothing to tell apart, and without a glyph count there is no known start for further codes.
  if (AFont.Cff || AText.empty() || AGlyph <= 0 || AFont.GlyphCount <= 0) return AFont.CodeForGlyph(AGlyph);
  TGlyphCodes& codes = CodesOf(AFont);
  std::lock_guard<std::mutex> guard(codes.Lock);
  // The first text claims the glyph's own code. With 3000 glyphs, glyph 45 written for U+00AD
  // gives 45; written next for U+2013 it gives 3000, and each later U+2013 finds 3000 again in
  // Further.
  auto [own, fresh] = codes.Texts.try_emplace(AGlyph, AText);
  if (fresh || own->second == AText) return AGlyph;
  auto further = codes.Further.find({AGlyph, AText});
  if (further != codes.Further.end()) return further->second;
  if (codes.Next > LastCode) return AGlyph;  // no code left: the glyph reads back as its first text
  const int code = codes.Next++;
  codes.Further.emplace(std::make_pair(AGlyph, AText), code);
  codes.GlyphOf.emplace(code, AGlyph);
  return code;
}

// The CIDToGIDMap of codes up to the highest further one: glyph ids map to themselves,
// further codes to their glyph, other codes to no glyph. Two bytes per code, compressed
// with the PNG "up" predictor (rows of one code), so the identity part costs almost nothing.
std::vector<unsigned char> CidToGidRows(const TEmbedding& e, int AGlyphCount) {
  // The table ends at the highest further code this document uses, not the highest of the process.
  // Each row takes three bytes: the predictor type and the two bytes of the glyph id.
  int last = 0;
  for (const auto& [code, use] : e.Further) last = std::max(last, code);
  std::vector<unsigned char> rows(static_cast<size_t>(last + 1) * 3);
  int previous = 0;
  for (int code = 0; code <= last; ++code) {
    int gid = code < AGlyphCount ? code : 0;
    if (code >= AGlyphCount) {
      auto it = e.Further.find(code);
      if (it != e.Further.end()) gid = it->second.first;
    }
    unsigned char* row = rows.data() + static_cast<size_t>(code) * 3;
    row[0] = 2;  // "up": each byte less the byte above it
    // The high and low bytes are subtracted separately and wrap modulo 256 without a borrow, as
    // the PNG filter requires. Going from glyph 255 to 256 gives 1 and 1, the same row as a step
    // within a 256 block has only in its low byte.
    row[1] = static_cast<unsigned char>((gid >> 8) - (previous >> 8));
    row[2] = static_cast<unsigned char>((gid & 0xFF) - (previous & 0xFF));
    previous = gid;
  }
  return rows;
}

}  // namespace

// Asks the face for the code, then records it in this document: the glyph's own code in Used, any
// other in Further. Single characters are remembered in CharCodes, so repeats skip the face lock.
int UseGlyph(TEmbedding& e, int AGlyph, const std::u32string& AText) {
  const bool oneChar = AText.size() == 1 && AGlyph >= 0;
  // Glyph in the upper 32 bits, character in the lower, so no two pairs share a key. Texts of
  // several characters do not fit and take the full path each time.
  const uint64_t key = oneChar ? (static_cast<uint64_t>(AGlyph) << 32) | AText[0] : 0;
  if (oneChar) {
    auto known = e.CharCodes.find(key);
    if (known != e.CharCodes.end()) return known->second;
  }
  const TPdfFont::TImpl& f = e.Font->Impl();
  const int code = CodeFor(f, AGlyph, AText);
  if (code == f.CodeForGlyph(AGlyph)) {
    auto [it, fresh] = e.Used.try_emplace(AGlyph, AText);
    // A glyph first seen without text, such as the second glyph of a cluster, takes the first real
    // text that comes later; a text already there is kept.
    if (!fresh && it->second.empty()) it->second = AText;
  } else {
    e.Further.try_emplace(code, AGlyph, AText);
  }
  if (oneChar) e.CharCodes.emplace(key, code);
  return code;
}

// Unlike UseGlyph this takes the code as given: it neither asks for a new one nor changes the
// face's shared table, so the code already in the content stream stays as it is.
void UseCode(TEmbedding& e, int ACode, int AGlyph, const std::u32string& AText) {
  if (ACode == e.Font->Impl().CodeForGlyph(AGlyph)) {
    auto [it, fresh] = e.Used.try_emplace(AGlyph, AText);
    if (!fresh && it->second.empty()) it->second = AText;
  } else {
    auto [it, fresh] = e.Further.try_emplace(ACode, AGlyph, AText);
    if (!fresh && it->second.second.empty()) it->second.second = AText;
  }
}

// A glyph reached through both its own and a further code appears once. Leaving out Further would
// lose glyphs that this document writes only through further codes.
std::set<int> UsedGlyphs(const TEmbedding& e) {
  std::set<int> glyphs;
  for (const auto& [gid, text] : e.Used) glyphs.insert(gid);
  for (const auto& [code, use] : e.Further) glyphs.insert(use.first);
  return glyphs;
}

// Reverses CodeFor: below the glyph count a code is its own glyph, above it the face's table
// decides. With 3000 glyphs, 45 gives 45, while 3000 gives a glyph only if that code was handed
// out in this process.
int GlyphOfCode(const TPdfFont::TImpl& AFont, int ACode) {
  if (ACode < 0 || ACode > LastCode) return -1;
  if (AFont.CidKeyed) return -1;  // the caller knows the face's CIDs
  if (AFont.GlyphCount > 0 && ACode >= AFont.GlyphCount) {
    if (AFont.Cff) return -1;
    TGlyphCodes& codes = CodesOf(AFont);
    std::lock_guard<std::mutex> guard(codes.Lock);
    auto it = codes.GlyphOf.find(ACode);
    return it == codes.GlyphOf.end() ? -1 : it->second;
  }
  return ACode;
}

void AppendHex4(std::string& AOut, int v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const char hex[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
  AOut.append(hex, 4);
}

std::string Hex4(int v) {
  std::string s;
  AppendHex4(s, v);
  return s;
}

std::string FaceTagOf(const TPdfFont& AFont) { return TFaceRegistry::Instance().Tag(AFont); }

bool FaceOfTag(const std::string& ATag, std::string& AFile, int& AIndex) {
  return TFaceRegistry::Instance().Face(ATag, AFile, AIndex);
}

bool IsFontDescriptor(fz_context* ctx, pdf_document* doc, int num, const std::string& baseName) {
  // Object 0 is never a usable object, and a number past the xref table names nothing, so both are
  // refused before a reference is made.
  if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return false;
  pdf_obj* ref = pdf_new_indirect(ctx, doc, num, 0);
  bool ok = pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Type)), PDF_NAME(FontDescriptor)) &&
            baseName == pdf_to_name(ctx, pdf_dict_get(ctx, ref, PDF_NAME(FontName)));
  pdf_drop_obj(ctx, ref);
  return ok;
}

void AddFontDescriptor(fz_context* ctx, pdf_document* doc, TEmbedding& e, fz_buffer* fileData) {
  TPdfFont::TImpl& f = e.Font->Impl();
  pdf_obj* file = nullptr;
  pdf_obj* desc = nullptr;
  // MuPDF errors leave fz_try by longjmp; fz_var keeps these pointers' current values readable in
  // fz_always, where they are dropped.
  fz_var(file);
  fz_var(desc);
  fz_try(ctx) {
    unsigned char* bytes = nullptr;
    size_t len = fz_buffer_storage(ctx, fileData, &bytes);
    file = pdf_add_stream(ctx, doc, fileData, nullptr, 0);
    if (f.Cff) pdf_dict_put(ctx, file, PDF_NAME(Subtype), PDF_NAME(OpenType));
    else pdf_dict_put_int(ctx, file, PDF_NAME(Length1), static_cast<int64_t>(len));
    desc = pdf_add_new_dict(ctx, doc, 10);
    pdf_dict_put(ctx, desc, PDF_NAME(Type), PDF_NAME(FontDescriptor));
    pdf_dict_put_name(ctx, desc, PDF_NAME(FontName), e.BaseName.c_str());
    pdf_dict_put_int(ctx, desc, PDF_NAME(Flags), 32);
    fz_rect bb = fz_font_bbox(ctx, f.Font);
    // A face without a usable box gets one built from its ascender and descender. Values are in em
    // and are written in thousandths, so a descender of -0.2 becomes -200.
    if (fz_is_empty_rect(bb) || fz_is_infinite_rect(bb)) bb = fz_rect{-0.2f, static_cast<float>(f.DescenderEm), 1.2f, static_cast<float>(f.AscenderEm)};
    pdf_obj* arr = pdf_dict_put_array(ctx, desc, PDF_NAME(FontBBox), 4);
    pdf_array_push_int(ctx, arr, static_cast<int64_t>(std::lround(bb.x0 * 1000)));
    pdf_array_push_int(ctx, arr, static_cast<int64_t>(std::lround(bb.y0 * 1000)));
    pdf_array_push_int(ctx, arr, static_cast<int64_t>(std::lround(bb.x1 * 1000)));
    pdf_array_push_int(ctx, arr, static_cast<int64_t>(std::lround(bb.y1 * 1000)));
    pdf_dict_put_int(ctx, desc, PDF_NAME(ItalicAngle), 0);
    pdf_dict_put_int(ctx, desc, PDF_NAME(Ascent), static_cast<int64_t>(std::lround(f.AscenderEm * 1000)));
    pdf_dict_put_int(ctx, desc, PDF_NAME(Descent), static_cast<int64_t>(std::lround(f.DescenderEm * 1000)));
    pdf_dict_put_int(ctx, desc, PDF_NAME(CapHeight), static_cast<int64_t>(std::lround(f.AscenderEm * 1000)));
    pdf_dict_put_int(ctx, desc, PDF_NAME(StemV), 80);
    pdf_dict_put(ctx, desc, f.Cff ? PDF_NAME(FontFile3) : PDF_NAME(FontFile2), file);
    e.DescriptorNum = pdf_to_num(ctx, desc);
    e.Descriptors.push_back(e.DescriptorNum);
    // Cleared whatever bytes were passed. A caller that hands in a subset must set it afterwards,
    // or AddFontVersion would reuse a descriptor lacking glyphs added later.
    e.DescriptorSubset = false;
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, file);
    pdf_drop_obj(ctx, desc);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void AddFontVersion(pdf_document* doc, TEmbedding& e, const std::string& AFaceTag) {
  TPdfFont::TImpl& f = e.Font->Impl();
  bool needDescriptor = true;
  // A descriptor is reused only while it holds the whole font file and its number still names it
  // in the document. After a subset, newly used glyphs would be missing from its file. Only a
  // completed check clears needDescriptor.
  if (e.DescriptorNum && !e.DescriptorSubset) {
    mu::MuTry([&](fz_context* c) { needDescriptor = !IsFontDescriptor(c, doc, e.DescriptorNum, e.BaseName); });
  }
  if (needDescriptor) mu::MuCall([&](fz_context* c) { AddFontDescriptor(c, doc, e, f.Data); });
  // Widths and the ToUnicode map, by code.
  std::map<int, std::pair<int, std::u32string>> byCode;  // code -> (glyph, characters)
  // Keyed by code, so the loops below run in ascending order, which the runs of the W array depend
  // on. Further codes carry their glyph along, since the width must be looked up by glyph.
  for (const auto& [gid, cp] : e.Used) byCode.emplace(f.CodeForGlyph(gid), std::make_pair(gid, cp));
  for (const auto& [code, use] : e.Further) byCode.emplace(code, use);
  std::vector<unsigned char> cidToGid;
  // An empty vector means that codes equal glyph ids, and the dictionary then says Identity
  // instead of carrying a stream.
  if (!f.Cff && !e.Further.empty()) cidToGid = CidToGidRows(e, f.GlyphCount);
  std::vector<std::pair<int, int>> widths;  // code -> width in 1/1000
  for (const auto& [code, v] : byCode)
    widths.emplace_back(code, static_cast<int>(std::lround(f.Advance(v.first) * 1000)));
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<int, std::u32string>> entries;
  // Glyphs without text get a width but no ToUnicode entry.
  for (const auto& [code, v] : byCode)
    if (!v.second.empty()) entries.emplace_back(code, v.second);
  // A CMap allows at most 100 entries in one bfchar block, so 250 entries become blocks of 100,
  // 100 and 50.
  for (size_t i = 0; i < entries.size(); i += 100) {
    size_t n = std::min<size_t>(100, entries.size() - i);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k)
    {
      cmap += "<" + Hex4(entries[k].first) + "> <";
      // One code may stand for several characters: a ligature for "fi" is written as 00660069.
      for (char32_t cp : entries[k].second) cmap += Utf16Hex(cp);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

  const char* baseName = e.BaseName.c_str();
  int descriptorNum = e.DescriptorNum;
  bool cff = f.Cff;
  int newNum = 0;
  const char* tag = AFaceTag.empty() ? nullptr : AFaceTag.c_str();
  // The strings and vectors are finished before this point, because a longjmp out of fz_try would
  // skip the destructors of C++ objects created inside it.
  mu::MuCall([&](fz_context* ctx) {
    fz_buffer* cmapBuf = nullptr;
    pdf_obj* toUnicode = nullptr;
    pdf_obj* cid = nullptr;
    pdf_obj* type0 = nullptr;
    pdf_obj* descRef = nullptr;
    fz_buffer* packed = nullptr;
    pdf_obj* mapDict = nullptr;
    pdf_obj* mapStream = nullptr;
    fz_var(packed);
    fz_var(mapDict);
    fz_var(mapStream);
    fz_var(cmapBuf);
    fz_var(toUnicode);
    fz_var(cid);
    fz_var(type0);
    fz_var(descRef);
    fz_try(ctx) {
      cmapBuf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
      toUnicode = pdf_add_stream(ctx, doc, cmapBuf, nullptr, 0);
      descRef = pdf_new_indirect(ctx, doc, descriptorNum, 0);
      cid = pdf_add_new_dict(ctx, doc, 8);
      pdf_dict_put(ctx, cid, PDF_NAME(Type), PDF_NAME(Font));
      pdf_dict_put(ctx, cid, PDF_NAME(Subtype), cff ? PDF_NAME(CIDFontType0) : PDF_NAME(CIDFontType2));
      pdf_dict_put_name(ctx, cid, PDF_NAME(BaseFont), baseName);
      pdf_obj* info = pdf_dict_put_dict(ctx, cid, PDF_NAME(CIDSystemInfo), 3);
      pdf_dict_put_string(ctx, info, PDF_NAME(Registry), "Adobe", 5);
      pdf_dict_put_string(ctx, info, PDF_NAME(Ordering), "Identity", 8);
      pdf_dict_put_int(ctx, info, PDF_NAME(Supplement), 0);
      pdf_dict_put(ctx, cid, PDF_NAME(FontDescriptor), descRef);
      if (!cff && cidToGid.empty()) {
        pdf_dict_put(ctx, cid, PDF_NAME(CIDToGIDMap), PDF_NAME(Identity));
      } else if (!cff) {
        // The rows already hold PNG filter bytes, so the stream must declare a PNG predictor with
        // two columns: two data bytes per row, the filter byte not counted. The final argument 1
        // tells MuPDF that the data is already compressed.
        packed = mu::DeflateBuffer(ctx, cidToGid.data(), cidToGid.size(), DeflateBest);
        mapDict = pdf_new_dict(ctx, doc, 3);
        pdf_dict_put(ctx, mapDict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        pdf_obj* parms = pdf_dict_put_dict(ctx, mapDict, PDF_NAME(DecodeParms), 2);
        pdf_dict_put_int(ctx, parms, PDF_NAME(Predictor), 12);
        pdf_dict_put_int(ctx, parms, PDF_NAME(Columns), 2);
        mapStream = pdf_add_stream(ctx, doc, packed, mapDict, 1);
        pdf_dict_put(ctx, cid, PDF_NAME(CIDToGIDMap), mapStream);
      }
      pdf_dict_put_int(ctx, cid, PDF_NAME(DW), 1000);
      pdf_obj* w = pdf_dict_put_array(ctx, cid, PDF_NAME(W), 8);
      pdf_obj* run = nullptr;
      int prev = -2;
      for (size_t i = 0; i < widths.size(); ++i) {
        // Consecutive codes share one array, and a gap starts a new one. Codes 5, 6 and 9 with
        // widths 500, 600 and 700 give 5 [500 600] 9 [700].
        if (widths[i].first != prev + 1 || !run) {
          pdf_array_push_int(ctx, w, widths[i].first);
          run = pdf_array_push_array(ctx, w, 4);
        }
        pdf_array_push_int(ctx, run, widths[i].second);
        prev = widths[i].first;
      }
      type0 = pdf_add_new_dict(ctx, doc, 6);
      pdf_dict_put(ctx, type0, PDF_NAME(Type), PDF_NAME(Font));
      pdf_dict_put(ctx, type0, PDF_NAME(Subtype), PDF_NAME(Type0));
      pdf_dict_put_name(ctx, type0, PDF_NAME(BaseFont), baseName);
      pdf_dict_put(ctx, type0, PDF_NAME(Encoding), PDF_NAME(Identity_H));
      pdf_obj* desc = pdf_dict_put_array(ctx, type0, PDF_NAME(DescendantFonts), 1);
      pdf_array_push(ctx, desc, cid);
      pdf_dict_put(ctx, type0, PDF_NAME(ToUnicode), toUnicode);
      // The drop variant takes over the new string's reference, so it needs no release below.
      if (tag) pdf_dict_puts_drop(ctx, type0, FaceTagKey, pdf_new_text_string(ctx, tag));
      newNum = pdf_to_num(ctx, type0);
    }
    fz_always(ctx) {
      // Only the local references are released; objects added to the document stay alive in its
      // xref table.
      fz_drop_buffer(ctx, cmapBuf);
      pdf_drop_obj(ctx, toUnicode);
      pdf_drop_obj(ctx, cid);
      pdf_drop_obj(ctx, type0);
      pdf_drop_obj(ctx, descRef);
      fz_drop_buffer(ctx, packed);
      pdf_drop_obj(ctx, mapDict);
      pdf_drop_obj(ctx, mapStream);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  // Reached only when the dictionary was completed; after an error CurrentNum and CurrentCodes
  // still describe the previous version.
  e.CurrentNum = newNum;
  if (tag) e.Tagged = true;
  e.Versions.push_back(newNum);
  // Holds exactly the codes this version covers, so comparing against it shows whether a code
  // written later needs a new version.
  e.CurrentCodes.clear();
  for (const auto& [code, v] : byCode) e.CurrentCodes.insert(code);
}

}  // namespace pdft
