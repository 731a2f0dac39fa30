/*
 * Lists, reads and adds the files embedded in a PDF document. Entries walks the /EmbeddedFiles
 * name tree and yields key and file specification pairs, on which Count, Items, IndexOf and Add
 * are built. Nothing is cached, so each call walks the tree again and an index holds only until
 * the tree changes. An attachment borrows its specification from the document and remembers the
 * document's generation, which its reading methods check before they touch the pointer.
 */
#include "core/pdf/PdfAttachment.h"

#include <set>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"

namespace pdft {

using mu::MuCall;
using mu::MuTry;

namespace {

// The stream of an embedded file: /EF /F (else /UF) of a file specification.
pdf_obj* EmbeddedStream(fz_context* ctx, pdf_obj* ASpec) {
  // A specification that is a plain string, or has no /EF, falls through the lookups as null and
  // ends as nullptr, meaning no content.
  pdf_obj* ef = pdf_dict_get(ctx, ASpec, PDF_NAME(EF));
  pdf_obj* s = pdf_dict_get(ctx, ef, PDF_NAME(F));
  if (!pdf_is_stream(ctx, s)) s = pdf_dict_get(ctx, ef, PDF_NAME(UF));
  return pdf_is_stream(ctx, s) ? s : nullptr;
}

}  // namespace

TPdfAttachment::TPdfAttachment(TPdfDocument& ADocument, pdf_obj* AHandle, std::string AKey)
    : FDocument(&ADocument), FHandle(AHandle), FKey(std::move(AKey)), FGeneration(ADocument.Generation()) {}

void TPdfAttachment::Check() const {
  FDocument->CheckActive();
  // A reload frees the PDF objects that FHandle points into, even though the document is open
  // again; the generation number tells the two states apart.
  if (FDocument->Generation() != FGeneration) throw EPdfException("PDF document is not open");
}

std::string TPdfAttachment::GetName() const {
  Check();
  pdf_obj* spec = FHandle;
  const char* name = nullptr;
  MuTry([&](fz_context* ctx) {
    if (pdf_is_string(ctx, spec)) {
      name = pdf_to_text_string(ctx, spec);
      // This leaves only the lambda. The fz_try block is in MuTry and still ends normally, which
      // MuPDF's error stack requires.
      return;
    }
    pdf_obj* v = pdf_dict_get(ctx, spec, PDF_NAME(UF));
    if (!pdf_is_string(ctx, v)) v = pdf_dict_get(ctx, spec, PDF_NAME(F));
    if (pdf_is_string(ctx, v)) name = pdf_to_text_string(ctx, v);
  });
  std::string result = name ? name : "";
  // A name that is present but empty also falls back to the key.
  return result.empty() ? FKey : result;
}

void TPdfAttachment::GetContent(std::vector<uint8_t>& ABytes) const {
  Check();
  // Cleared before anything can fail, so the caller never sees old bytes when the file cannot be
  // read.
  ABytes.clear();
  pdf_obj* spec = FHandle;
  fz_buffer* buf = nullptr;
  if (!MuTry([&](fz_context* ctx) {
        pdf_obj* s = EmbeddedStream(ctx, spec);
        if (s) buf = pdf_load_stream(ctx, s);
      }) ||
      !buf)
    return;
  unsigned char* data = nullptr;
  size_t len = 0;
  MuTry([&](fz_context* ctx) { len = fz_buffer_storage(ctx, buf, &data); });
  // data points into buf, so the bytes must be copied before the buffer is dropped.
  if (len) ABytes.assign(data, data + len);
  MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, buf); });
}

std::vector<uint8_t> TPdfAttachment::GetContentAsBytes() const {
  std::vector<uint8_t> bytes;
  GetContent(bytes);
  return bytes;
}

int64_t TPdfAttachment::GetContentSize() const {
  std::vector<uint8_t> bytes;
  // Decodes the whole file just to measure it, which is costly for large attachments.
  GetContent(bytes);
  return static_cast<int64_t>(bytes.size());
}

// Walks the name tree in order (kids left to right), each node once and at most 32 deep,
// so damaged trees with cycles end.
std::vector<TPdfAttachmentList::TEntry> TPdfAttachmentList::Entries() const {
  FDocument.CheckActive();
  std::vector<TEntry> entries;
  pdf_document* doc = FDocument.MuPdfDocument();
  pdf_obj* root = nullptr;
  MuTry([&](fz_context* ctx) { root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Names/EmbeddedFiles"); });
  if (!root) return entries;
  std::set<std::pair<int, const void*>> seen;
  std::vector<std::pair<pdf_obj*, int>> stack{{root, 0}};
  // The limit is tested between nodes, so one node with a long /Names array can still carry the
  // list past it.
  while (!stack.empty() && entries.size() < 100000) {
    pdf_obj* node = stack.back().first;
    const int depth = stack.back().second;
    stack.pop_back();
    // The node's own address serves as its identity if ObjKey fails.
    std::pair<int, const void*> key{0, node};
    MuTry([&](fz_context* ctx) { key = mu::ObjKey(ctx, node); });
    if (!node || depth > 32 || !seen.insert(key).second) continue;
    std::vector<pdf_obj*> kids;
    MuTry([&](fz_context* ctx) {
      pdf_obj* names = pdf_dict_get(ctx, node, PDF_NAME(Names));
      int n = pdf_array_len(ctx, names);
      // Keys and values alternate; a trailing key without a value is dropped. With three elements
      // only the pair at 0 and 1 is read.
      for (int i = 0; i + 1 < n; i += 2) {
        pdf_obj* key = pdf_array_get(ctx, names, i);
        pdf_obj* val = pdf_array_get(ctx, names, i + 1);
        const char* k = pdf_is_string(ctx, key) ? pdf_to_text_string(ctx, key)
                        : pdf_is_name(ctx, key) ? pdf_to_name(ctx, key)
                                                : "";
        // Other values are left out and take no index, so Count and Items agree on the usable
        // entries.
        if (pdf_is_dict(ctx, val) || pdf_is_string(ctx, val)) entries.push_back({std::string(k), val});
      }
      pdf_obj* k = pdf_dict_get(ctx, node, PDF_NAME(Kids));
      int m = pdf_array_len(ctx, k);
      for (int i = 0; i < m; ++i) kids.push_back(pdf_array_get(ctx, k, i));
    });
    // The stack returns the last push first, so kids go on in reverse: for [A B], B is pushed
    // before A, and A with its whole subtree is read before B.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, depth + 1});
  }
  return entries;
}

int TPdfAttachmentList::Count() const { return static_cast<int>(Entries().size()); }

TPdfAttachment TPdfAttachmentList::Items(int AIndex) const {
  auto entries = Entries();
  if (AIndex < 0 || AIndex >= static_cast<int>(entries.size())) throw EPdfArgumentOutOfRange("Index", AIndex);
  return TPdfAttachment(FDocument, entries[AIndex].Spec, entries[AIndex].Key);
}

int TPdfAttachmentList::IndexOf(const std::string& AName) const {
  auto entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (TPdfAttachment(FDocument, entries[i].Spec, entries[i].Key).GetName() == AName) return static_cast<int>(i);
  return -1;
}

// Files are kept in one flat, sorted /Names array under /Root/Names/EmbeddedFiles (a
// tree with kids is flattened first).
void TPdfAttachmentList::Add(const std::string& AName, const std::vector<uint8_t>& AContent,
                             const std::string& AMimeType) {
  FDocument.CheckActive();
  auto entries = Entries();
  pdf_document* doc = FDocument.MuPdfDocument();
  const char* name = AName.c_str();
  const char* mime = AMimeType.empty() ? nullptr : AMimeType.c_str();
  const unsigned char* data = AContent.data();
  size_t size = AContent.size();
  std::vector<pdf_obj*> specs;
  std::vector<const char*> keys;
  for (auto& e : entries)
    if (e.Key != AName) {
      // Entries filed under AName are left out, which makes adding a replacement. The key pointers
      // refer to strings inside entries, so that vector must stay unchanged until MuCall returns.
      keys.push_back(e.Key.c_str());
      specs.push_back(e.Spec);
    }
  // Sorted insert position by key bytes.
  size_t pos = 0;
  while (pos < keys.size() && std::string(keys[pos]) < AName) ++pos;
  const char* const* k = keys.data();
  pdf_obj* const* s = specs.data();
  size_t count = keys.size();
  MuCall([&](fz_context* ctx) {
    // Created before fz_try: if this fails there is nothing to release yet.
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, data, size);
    pdf_obj* spec = nullptr;
    pdf_obj* names = nullptr;
    // Both are assigned inside fz_try and read in fz_always; without fz_var their values could be
    // lost in the longjmp.
    fz_var(spec);
    fz_var(names);
    fz_try(ctx) {
      spec = pdf_add_embedded_file(ctx, doc, name, mime, buf, -1, -1, 0);
      pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
      pdf_obj* nameDict = pdf_dict_get(ctx, root, PDF_NAME(Names));
      if (!pdf_is_dict(ctx, nameDict)) nameDict = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 2);
      // The new tree is filled before it replaces the old one, which may hold the only
      // reference to direct file specifications.
      pdf_obj* tree = pdf_new_dict(ctx, doc, 1);
      // Hands the new dictionary to fz_always, which drops this reference on success and on
      // failure alike.
      names = tree;
      pdf_obj* arr = pdf_dict_put_array(ctx, tree, PDF_NAME(Names), static_cast<int>(2 * count + 2));
      // Runs one step past the old entries so that a new last key is written too. With a.txt and
      // c.txt, adding b.txt gives pos 1: step 0 writes a.txt, step 1 writes b.txt and c.txt, step
      // 2 nothing.
      for (size_t i = 0; i <= count; ++i) {
        if (i == pos) {
          pdf_array_push_text_string(ctx, arr, name);
          pdf_array_push(ctx, arr, spec);
        }
        if (i < count) {
          pdf_array_push_text_string(ctx, arr, k[i]);
          pdf_array_push(ctx, arr, s[i]);
        }
      }
      // The dictionary takes its own reference to tree. As this is the last step, an earlier error
      // leaves the old tree in place.
      pdf_dict_put(ctx, nameDict, PDF_NAME(EmbeddedFiles), tree);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, names);
      pdf_drop_obj(ctx, spec);
      fz_drop_buffer(ctx, buf);
    }
    // Passes the error on to MuCall, which turns it into EPdfException once the cleanup is done.
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

}  // namespace pdft
