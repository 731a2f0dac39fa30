#include "core/pdf/PdfFontReuse.h"

#include <sodium.h>
#include <cstdlib>

#include <array>
#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfPageSharing.h"

namespace pdft::mu {
namespace {

// What the process keeps at most: enough for the fonts of any real document, small next
// to the memory a run may use.
constexpr size_t KMaxBytes = size_t(48) << 20;
constexpr size_t KMaxFonts = 1024;
// Bounds on what is read to know one font (objects, stored bytes, nesting) and on the
// resources looked through for the fonts of one page.
constexpr int KMaxObjects = 256;
constexpr size_t KMaxStreamBytes = size_t(32) << 20;
constexpr int KMaxDepth = 32;
constexpr int KMaxPageFonts = 256;
constexpr int KMaxResources = 256;
constexpr int KMaxFormDepth = 8;

using TKey = std::array<unsigned char, crypto_generichash_BYTES>;

struct TEntry {
  pdf_font_desc* Font = nullptr;
  size_t Bytes = 0;
  std::list<TKey>::iterator Use;
};

struct TCache {
  std::mutex Lock;
  std::map<TKey, TEntry> Fonts;
  std::list<TKey> Order;  // most recently used first
  size_t Bytes = 0;
  size_t Hits = 0;
  // The content keys of fonts of page copies, by their tag (TagSourceFonts): the copies of
  // one source font all carry the same tag, so its content is read once.
  std::unordered_map<std::string, TKey> Tagged;
};

// Bound on the tags remembered (they are forgotten all at once beyond it).
constexpr size_t KMaxTags = 8192;

TCache& Cache() {
  static TCache* cache = new TCache;  // lives as long as the process: fonts may still be in use at exit
  return *cache;
}

// The drop function MuPDF stores its fonts with (learnt from the first font loaded), to
// ask the store whether a document has a font loaded already.
std::atomic<fz_store_drop_fn*> GFontDrop{nullptr};

// ---- the content of a font ---------------------------------------------------------------
// Everything reachable from the font dictionary goes into the digest: names, numbers,
// strings, the structure of arrays and dictionaries, and streams as stored (their
// dictionaries carry the filters; their bytes go in as a digest of their own). Object numbers do not: the same font copied into two
// documents is numbered differently in each. A reference seen before is written as the
// index of its first visit.

struct TWalk {
  crypto_generichash_state State;
  pdf_document* Doc = nullptr;
  int Nums[KMaxObjects];
  int Count = 0;
  size_t StreamBytes = 0;
  int TooBig = 0;
  // Small items gather here and go to the digest in blocks (a font's widths are
  // hundreds of numbers).
  unsigned char Pending[4096];
  size_t PendingLen = 0;
  unsigned char Chunk[65536];  // a piece of a stream being read
};

void Flush(TWalk& W) {
  if (W.PendingLen) crypto_generichash_update(&W.State, W.Pending, W.PendingLen);
  W.PendingLen = 0;
}

void Put(TWalk& W, const void* AData, size_t ALen) {
  if (W.PendingLen + ALen > sizeof W.Pending) {
    Flush(W);
    if (ALen > sizeof W.Pending) {
      crypto_generichash_update(&W.State, static_cast<const unsigned char*>(AData), ALen);
      return;
    }
  }
  std::memcpy(W.Pending + W.PendingLen, AData, ALen);
  W.PendingLen += ALen;
}

void PutTag(TWalk& W, char ATag, int64_t AValue) {
  unsigned char b[9];
  b[0] = static_cast<unsigned char>(ATag);
  std::memcpy(b + 1, &AValue, 8);
  Put(W, b, sizeof b);
}

// A stream as stored goes in as the digest of its bytes, read in pieces. May raise an fz
// error.
void DigestStream(fz_context* ctx, TWalk& W, int ANum) {
  crypto_generichash_state bytes;
  crypto_generichash_init(&bytes, nullptr, 0, crypto_generichash_BYTES);
  fz_stream* stm = pdf_open_raw_stream_number(ctx, W.Doc, ANum);
  fz_try(ctx) {
    for (;;) {
      const size_t n = fz_read(ctx, stm, W.Chunk, sizeof W.Chunk);
      if (n == 0) break;
      W.StreamBytes += n;
      if (W.StreamBytes > KMaxStreamBytes) {
        W.TooBig = 1;
        break;
      }
      crypto_generichash_update(&bytes, W.Chunk, n);
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash_final(&bytes, digest, sizeof digest);
  PutTag(W, 'T', static_cast<int64_t>(sizeof digest));
  Put(W, digest, sizeof digest);
}

// May raise an fz error (a damaged object); the caller's fz_try takes it.
void Digest(fz_context* ctx, TWalk& W, pdf_obj* AObj, int ADepth) {
  if (W.TooBig) return;
  if (ADepth > KMaxDepth) {
    W.TooBig = 1;
    return;
  }
  if (pdf_is_indirect(ctx, AObj)) {
    const int num = pdf_to_num(ctx, AObj);
    for (int i = 0; i < W.Count; ++i)
      if (W.Nums[i] == num) {
        PutTag(W, 'R', i);
        return;
      }
    if (W.Count >= KMaxObjects) {
      W.TooBig = 1;
      return;
    }
    W.Nums[W.Count] = num;
    PutTag(W, 'O', W.Count++);
    pdf_obj* target = pdf_resolve_indirect(ctx, AObj);
    Digest(ctx, W, target, ADepth + 1);
    if (!W.TooBig && pdf_obj_num_is_stream(ctx, W.Doc, num)) {
      DigestStream(ctx, W, num);
    }
    return;
  }
  if (!AObj || pdf_is_null(ctx, AObj)) {
    PutTag(W, 'n', 0);
  } else if (pdf_is_bool(ctx, AObj)) {
    PutTag(W, 'b', pdf_to_bool(ctx, AObj));
  } else if (pdf_is_int(ctx, AObj)) {
    PutTag(W, 'i', pdf_to_int64(ctx, AObj));
  } else if (pdf_is_real(ctx, AObj)) {
    const float f = pdf_to_real(ctx, AObj);
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutTag(W, 'f', bits);
  } else if (pdf_is_name(ctx, AObj)) {
    const char* name = pdf_to_name(ctx, AObj);
    const size_t len = std::strlen(name);
    PutTag(W, 'N', static_cast<int64_t>(len));
    Put(W, name, len);
  } else if (pdf_is_string(ctx, AObj)) {
    const size_t len = pdf_to_str_len(ctx, AObj);
    PutTag(W, 'S', static_cast<int64_t>(len));
    Put(W, pdf_to_str_buf(ctx, AObj), len);
  } else if (pdf_is_array(ctx, AObj)) {
    const int n = pdf_array_len(ctx, AObj);
    PutTag(W, 'A', n);
    for (int i = 0; i < n && !W.TooBig; ++i) Digest(ctx, W, pdf_array_get(ctx, AObj, i), ADepth + 1);
  } else if (pdf_is_dict(ctx, AObj)) {
    // The tag of a page copy's font is not its content.
    const int n = pdf_dict_len(ctx, AObj);
    const bool tagged = pdf_dict_gets(ctx, AObj, SourceFontTagKey) != nullptr;
    PutTag(W, 'D', tagged ? n - 1 : n);
    for (int i = 0; i < n && !W.TooBig; ++i) {
      pdf_obj* key = pdf_dict_get_key(ctx, AObj, i);
      if (tagged && pdf_is_name(ctx, key) && std::strcmp(pdf_to_name(ctx, key), SourceFontTagKey) == 0) continue;
      Digest(ctx, W, key, ADepth + 1);
      Digest(ctx, W, pdf_dict_get_val(ctx, AObj, i), ADepth + 1);
    }
  } else {
    W.TooBig = 1;
  }
}

// The digest of a font's content; false when it cannot be read or is beyond the bounds.
bool FontKey(fz_context* ctx, pdf_document* ADoc, pdf_obj* AFont, TWalk* w, TKey& AKey) {
  w->Doc = ADoc;
  w->Count = 0;
  w->StreamBytes = 0;
  w->TooBig = 0;
  w->PendingLen = 0;
  crypto_generichash_init(&w->State, nullptr, 0, AKey.size());
  int failed = 0;
  fz_try(ctx) { Digest(ctx, *w, AFont, 0); }
  fz_catch(ctx) { failed = 1; }
  const bool ok = !failed && !w->TooBig;
  if (ok) Flush(*w);
  if (ok) crypto_generichash_final(&w->State, AKey.data(), AKey.size());
  return ok;
}

// ---- the fonts of a page ---------------------------------------------------------------

struct TPageFonts {
  pdf_obj* Fonts[KMaxPageFonts];
  pdf_obj* Resources[KMaxPageFonts];  // where each was found
  int Count = 0;
  int ResourcesSeen = 0;
};

void AddFont(fz_context* ctx, TPageFonts& P, pdf_obj* AResources, pdf_obj* AFont) {
  if (!pdf_is_indirect(ctx, AFont) || !pdf_is_dict(ctx, AFont)) return;  // only numbered objects are stored
  // Type 3 glyphs are content of the document that holds them.
  if (pdf_name_eq(ctx, pdf_dict_get(ctx, AFont, PDF_NAME(Subtype)), PDF_NAME(Type3)) ||
      pdf_dict_get(ctx, AFont, PDF_NAME(CharProcs)))
    return;
  const int num = pdf_to_num(ctx, AFont);
  for (int i = 0; i < P.Count; ++i)
    if (pdf_to_num(ctx, P.Fonts[i]) == num) return;
  if (P.Count >= KMaxPageFonts) return;
  P.Fonts[P.Count] = AFont;
  P.Resources[P.Count] = AResources;
  ++P.Count;
}

void CollectFonts(fz_context* ctx, TPageFonts& P, pdf_obj* AResources, int ADepth) {
  if (!pdf_is_dict(ctx, AResources) || ADepth > KMaxFormDepth || P.ResourcesSeen >= KMaxResources) return;
  ++P.ResourcesSeen;
  pdf_obj* fonts = pdf_dict_get(ctx, AResources, PDF_NAME(Font));
  const int n = pdf_dict_len(ctx, fonts);
  for (int i = 0; i < n; ++i) AddFont(ctx, P, AResources, pdf_dict_get_val(ctx, fonts, i));
  pdf_obj* xobjects = pdf_dict_get(ctx, AResources, PDF_NAME(XObject));
  const int nx = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < nx; ++i) {
    pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form))) continue;
    pdf_obj* inner = pdf_dict_get(ctx, x, PDF_NAME(Resources));
    if (inner && !pdf_objcmp(ctx, inner, AResources)) continue;
    CollectFonts(ctx, P, inner, ADepth + 1);
  }
  pdf_obj* patterns = pdf_dict_get(ctx, AResources, PDF_NAME(Pattern));
  const int np = pdf_dict_len(ctx, patterns);
  for (int i = 0; i < np; ++i) {
    pdf_obj* inner = pdf_dict_get(ctx, pdf_dict_get_val(ctx, patterns, i), PDF_NAME(Resources));
    if (inner && !pdf_objcmp(ctx, inner, AResources)) continue;
    CollectFonts(ctx, P, inner, ADepth + 1);
  }
}

void DropFont(fz_context* ctx, pdf_font_desc* AFont) {
  fz_try(ctx) { pdf_drop_font(ctx, AFont); }
  fz_catch(ctx) {}
}

void StoreFont(fz_context* ctx, pdf_obj* AKey, pdf_font_desc* AFont) {
  fz_try(ctx) { pdf_store_item(ctx, AKey, AFont, AFont->size); }
  fz_catch(ctx) {}
}

pdf_font_desc* LoadFont(fz_context* ctx, pdf_document* ADoc, pdf_obj* AResources, pdf_obj* AFont) {
  pdf_font_desc* loaded = nullptr;
  fz_var(loaded);
  fz_try(ctx) { loaded = pdf_load_font(ctx, ADoc, AResources, AFont); }
  fz_catch(ctx) { loaded = nullptr; }
  return loaded;
}

// A font of this document already in the store (loaded by an earlier run of its content).
bool InStore(fz_context* ctx, pdf_obj* AFont) {
  fz_store_drop_fn* drop = GFontDrop.load(std::memory_order_acquire);
  if (!drop) return false;
  void* found = nullptr;
  fz_var(found);
  fz_try(ctx) { found = pdf_find_item(ctx, drop, AFont); }
  fz_catch(ctx) { found = nullptr; }
  if (!found) return false;
  DropFont(ctx, static_cast<pdf_font_desc*>(found));
  return true;
}

// Keeps AFont (a reference the cache takes over) under AKey, making room by the oldest.
void Keep(fz_context* ctx, const TKey& AKey, pdf_font_desc* AFont) {
  TCache& c = Cache();
  std::vector<pdf_font_desc*> dropped;
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    auto found = c.Fonts.find(AKey);
    if (found != c.Fonts.end()) {
      dropped.push_back(AFont);  // another thread kept the same font first
    } else {
      const size_t bytes = AFont->size;
      if (bytes > KMaxBytes / 4) {
        dropped.push_back(AFont);
      } else {
        c.Order.push_front(AKey);
        c.Fonts.emplace(AKey, TEntry{AFont, bytes, c.Order.begin()});
        c.Bytes += bytes;
        while ((c.Bytes > KMaxBytes || c.Fonts.size() > KMaxFonts) && c.Order.size() > 1) {
          auto oldest = c.Fonts.find(c.Order.back());
          c.Bytes -= oldest->second.Bytes;
          dropped.push_back(oldest->second.Font);
          c.Fonts.erase(oldest);
          c.Order.pop_back();
        }
      }
    }
  }
  for (pdf_font_desc* f : dropped) DropFont(ctx, f);
}

// MuPDF fills a font's per-glyph boxes and advances the first time each is asked for,
// without a lock, and the pages that share a kept font run on several threads at once.
// A font is kept only once every glyph's box and advance is filled, so that those threads
// only read them; fonts of more glyphs than this are not kept (their own documents load
// them as before).
constexpr int KMaxSharedGlyphs = 8192;

bool FillGlyphMetrics(fz_context* ctx, fz_font* AFont) {
  if (!AFont || AFont->glyph_count <= 0 || AFont->glyph_count > KMaxSharedGlyphs) return false;
  bool filled = true;
  fz_try(ctx) {
    for (int gid = 0; gid < AFont->glyph_count; ++gid) {
      fz_bound_glyph(ctx, AFont, gid, fz_identity);
      fz_advance_glyph(ctx, AFont, gid, 0);
    }
  }
  fz_catch(ctx) { filled = false; }
  return filled;
}

// A new reference to the font kept under AKey, or nullptr.
pdf_font_desc* Find(fz_context* ctx, const TKey& AKey) {
  TCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.Lock);
  auto found = c.Fonts.find(AKey);
  if (found == c.Fonts.end()) return nullptr;
  c.Order.splice(c.Order.begin(), c.Order, found->second.Use);
  ++c.Hits;
  return pdf_keep_font(ctx, found->second.Font);
}

// The tag of a page copy's font (TagSourceFonts), or empty.
std::string SourceTag(fz_context* ctx, pdf_obj* AFont) {
  const char* text = nullptr;
  fz_var(text);
  fz_try(ctx) {
    pdf_obj* t = pdf_dict_gets(ctx, AFont, SourceFontTagKey);
    if (pdf_is_string(ctx, t)) text = pdf_to_text_string(ctx, t);
  }
  fz_catch(ctx) { text = nullptr; }
  return IsSourceFontTag(text) ? std::string(text) : std::string();
}

bool TaggedKey(const std::string& ATag, TKey& AKey) {
  TCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.Lock);
  auto found = c.Tagged.find(ATag);
  if (found == c.Tagged.end()) return false;
  AKey = found->second;
  return true;
}

void RememberTag(const std::string& ATag, const TKey& AKey) {
  TCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.Lock);
  if (c.Tagged.size() >= KMaxTags) c.Tagged.clear();
  c.Tagged.emplace(ATag, AKey);
}

}  // namespace

void ReuseLoadedFonts(fz_context* ctx, pdf_document* ADocument, pdf_obj* APage) {
  static const bool ready = sodium_init() >= 0;
  // Documents made in this process (the composer's pages) carry fonts being written, not
  // fonts read from files.
  if (!ready || !ctx || !ADocument || !APage || !ADocument->file || ADocument->crypt) return;
  TPageFonts* page = static_cast<TPageFonts*>(std::malloc(sizeof(TPageFonts)));
  if (!page) return;
  TWalk* walk = nullptr;
  page->Count = 0;
  page->ResourcesSeen = 0;
  fz_try(ctx) { CollectFonts(ctx, *page, pdf_dict_get_inheritable(ctx, APage, PDF_NAME(Resources)), 0); }
  fz_catch(ctx) {}
  for (int i = 0; i < page->Count; ++i) {
    pdf_obj* font = page->Fonts[i];
    if (InStore(ctx, font)) continue;
    if (!walk && !(walk = static_cast<TWalk*>(std::malloc(sizeof(TWalk))))) break;
    TKey key;
    const std::string tag = SourceTag(ctx, font);
    if (tag.empty() || !TaggedKey(tag, key)) {
      if (!FontKey(ctx, ADocument, font, walk, key)) continue;
      if (!tag.empty()) RememberTag(tag, key);
    }
    if (pdf_font_desc* kept = Find(ctx, key)) {
      StoreFont(ctx, font, kept);
      DropFont(ctx, kept);
      continue;
    }
    // Loaded as the interpreter would load it; the store gets it as well.
    pdf_font_desc* loaded = LoadFont(ctx, ADocument, page->Resources[i], font);
    if (!loaded) continue;
    fz_store_drop_fn* expected = nullptr;
    GFontDrop.compare_exchange_strong(expected, loaded->storable.drop, std::memory_order_acq_rel);
    if (!FillGlyphMetrics(ctx, loaded->font)) {
      DropFont(ctx, loaded);  // the document's store keeps its own reference
      continue;
    }
    Keep(ctx, key, loaded);
  }
  std::free(walk);
  std::free(page);
}

}  // namespace pdft::mu

namespace pdft {

using mu::Cache;
using mu::TCache;

TLoadedFontsUse LoadedFontsUse() {
  TCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.Lock);
  return {c.Fonts.size(), c.Bytes, c.Hits};
}

void ForgetLoadedFonts() {
  TCache& c = Cache();
  std::vector<pdf_font_desc*> dropped;
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    for (auto& [key, entry] : c.Fonts) dropped.push_back(entry.Font);
    c.Fonts.clear();
    c.Order.clear();
    c.Tagged.clear();
    c.Bytes = 0;
    c.Hits = 0;
  }
  fz_context* ctx = mu::Ctx();
  for (pdf_font_desc* f : dropped) mu::DropFont(ctx, f);
}

}  // namespace pdft
