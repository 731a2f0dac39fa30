// Saving, page import, the information dictionary, the file version and the outline.
#include "core/common/AtomicFile.h"
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <set>

#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfMuUtil.h"

namespace pdft {

using mu::MuCall;
using mu::MuTry;

// MuPDF writes incremental updates only by appending to a file that holds the original
// bytes, so the original is copied to a private temporary file first.
namespace {
// Returns the original bytes followed by the update. The temporary file is written, extended by
// MuPDF, read back and removed here, so the caller never sees its name.
std::vector<uint8_t> SaveIncremental(pdf_document* doc, const pdf_write_options& AOptions) {
  fz_buffer* original = nullptr;
  if (!MuTry([&](fz_context* ctx) {
        // The stream may stand anywhere after earlier reads, and the copy has to begin at the
        // first byte.
        fz_seek(ctx, doc->file, 0, SEEK_SET);
        original = fz_read_all(ctx, doc->file, 0);
      })) {
    MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, original); });
    throw EPdfException("Cannot save the PDF document: the original file cannot be read");
  }
  unsigned char* data = nullptr;
  size_t len = 0;
  MuTry([&](fz_context* ctx) { len = fz_buffer_storage(ctx, original, &data); });
  std::string tmpl = (std::filesystem::temp_directory_path() / "pdft-save-XXXXXX").string();
  // mkstemp replaces the X characters in place, so it needs a writable buffer ending in a zero,
  // which the next line adds.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  // A short write counts as a failure too, because an update appended to a truncated original
  // would point at wrong offsets.
  bool written = fd >= 0 && ::write(fd, data, len) == static_cast<ssize_t>(len);
  if (fd >= 0) ::close(fd);
  // Dropped only now, since data points into this buffer until the write is done.
  MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, original); });
  std::string path(name.data());
  if (!written) {
    if (fd >= 0) std::remove(path.c_str());
    throw EPdfException("Cannot save the PDF document: no temporary file");
  }
  // A copy, because MuPDF takes a pointer to options it may change, while the caller's are const.
  pdf_write_options opts = AOptions;
  const char* file = path.c_str();
  bool ok = MuTry([&](fz_context* ctx) { pdf_save_document(ctx, doc, file, &opts); });
  // The message is fetched before anything else uses the context, as a later error would replace
  // it.
  std::string message = ok ? "" : fz_caught_message(mu::Ctx());
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Removed before the result is checked, so the file is cleaned up after a failed save as well.
  std::remove(path.c_str());
  if (!ok) throw EPdfException("Cannot save the PDF document: " + message);
  return bytes;
}
}  // namespace

void TPdfDocument::AddBeforeSaveHandler(std::function<void(TPdfDocument&)> AHandler) {
  // Empty functions are left out here, since calling one during a save would throw
  // std::bad_function_call. The others run in the order they were added.
  if (AHandler) FBeforeSave.push_back(std::move(AHandler));
}

// Runs the same handlers as a save, but neither the document script event nor any writing.
void TPdfDocument::PrepareForSave() {
  CheckActive();
  for (auto& handler : FBeforeSave) handler(*this);
}

// Takes ownership of ADoc: it is dropped if its pages cannot be counted. The current document is
// closed first in any case, so a null argument amounts to closing.
void TPdfDocument::AdoptMuPdfDocument(pdf_document* ADoc) {
  Close();
  if (!ADoc) return;
  int count = 0;
  if (!MuTry([&](fz_context* ctx) { count = pdf_count_pages(ctx, ADoc); })) {
    MuTry([&](fz_context* ctx) { pdf_drop_document(ctx, ADoc); });
    throw EPdfException("Cannot read the PDF document");
  }
  FDocument = ADoc;
  // A new generation makes bookmarks handed out earlier fail their check, so their pointers into
  // the old document are not followed.
  FGeneration = NextGeneration();
  FEncrypted = false;
  FHasForm = false;
  FFormModified = false;
  FVersionKnown = true;
  FPages.clear();
  // One empty slot for each page of the new document.
  FPages.resize(static_cast<size_t>(count));
}

namespace {
// Inside fz_try: writes ADoc to AOut. Writing without encryption takes /Encrypt out of the
// document's own trailer; the document stays encrypted in memory, so later copies that keep
// the security need it back.
void WriteKeepingTrailer(fz_context* ctx, pdf_document* ADoc, fz_output* AOut, pdf_write_options* AOpts) {
  pdf_obj* trailer = pdf_trailer(ctx, ADoc);
  // References of our own keep both objects alive when writing takes them out of the trailer.
  pdf_obj* encrypt = pdf_keep_obj(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)));
  pdf_obj* id = pdf_keep_obj(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
  fz_try(ctx) {
    pdf_write_document(ctx, ADoc, AOut, AOpts);
    // Closing flushes what is still buffered. It belongs inside the try so that an error in this
    // last write is reported like the others.
    fz_close_output(ctx, AOut);
  }
  fz_always(ctx) {
    // The trailer is looked up afresh rather than reusing the pointer taken before the write.
    trailer = pdf_trailer(ctx, ADoc);
    // Put back on failure too, and only where the entry is gone.
    if (encrypt && !pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt))) pdf_dict_put(ctx, trailer, PDF_NAME(Encrypt), encrypt);
    if (id && !pdf_dict_get(ctx, trailer, PDF_NAME(ID))) pdf_dict_put(ctx, trailer, PDF_NAME(ID), id);
    pdf_drop_obj(ctx, encrypt);
    pdf_drop_obj(ctx, id);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// An fz_output writing straight to a file descriptor (not owned).
struct TFdOutput {
  int Fd = -1;
  // Nonzero after a failed write, which lets SaveToFile tell a file error from an error inside
  // MuPDF.
  int Errno = 0;
  int64_t Written = 0;  // the position, also on a pipe or device that cannot tell it
};
int64_t FdTell(fz_context*, void* AState) { return static_cast<TFdOutput*>(AState)->Written; }
void FdWrite(fz_context* ctx, void* AState, const void* AData, size_t ALen) {
  auto* st = static_cast<TFdOutput*>(AState);
  const char* p = static_cast<const char*>(AData);
  // The system may take fewer bytes than offered. If it takes 4096 of 10000, the loop goes on with
  // the remaining 5904.
  while (ALen > 0) {
    const ssize_t n = ::write(st->Fd, p, ALen);
    if (n < 0) {
      // Interrupted by a signal before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      // Stored before fz_throw, which does not return here and may disturb errno.
      st->Errno = errno;
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the file");
    }
    p += n;
    ALen -= static_cast<size_t>(n);
    st->Written += n;
  }
}
}  // namespace

namespace {
// The options of a save (AIncremental: an incremental one, where the file allows it).
pdf_write_options SaveOptions(pdf_document* doc, TPdfDocumentSaveOption AOption, bool AMergeDuplicates,
                              bool ACompress, bool& AIncremental) {
  pdf_write_options opts = pdf_default_write_options;
  opts.do_compress = ACompress;
  opts.do_compress_images = ACompress;
  opts.do_compress_fonts = ACompress;
  // Stays false unless an incremental save was asked for and MuPDF allows it. Otherwise the
  // options describe a whole file, so an incremental request can end as a full rewrite.
  AIncremental = false;
  if (AOption == TPdfDocumentSaveOption::dsoIncremental) {
    MuTry([&](fz_context* ctx) { AIncremental = pdf_can_be_saved_incrementally(ctx, doc) != 0; });
  }
  if (AIncremental) {
    opts.do_incremental = 1;
  } else {
    bool keepSecurity = AOption != TPdfDocumentSaveOption::dsoRemoveSecurity && doc->crypt;
    // Encrypted objects are keyed by their numbers: a copy that keeps the encryption
    // must not renumber them.
    opts.do_garbage = keepSecurity ? 1 : AMergeDuplicates ? 3 : 2;
    opts.do_encrypt = keepSecurity ? PDF_ENCRYPT_KEEP : PDF_ENCRYPT_NONE;
  }
  return opts;
}
}  // namespace

// The script event and the handlers run before the options are chosen, so changes they make are
// both saved and taken into account. FFormModified is left alone, because the bytes have not
// reached a file yet.
std::vector<uint8_t> TPdfDocument::SaveToBytes(TPdfDocumentSaveOption AOption, int AFileVersion) {
  CheckActive();
  RunDocumentScriptEvent(true);
  for (auto& handler : FBeforeSave) handler(*this);
  pdf_document* doc = FDocument;
  bool incremental = false;
  pdf_write_options opts = SaveOptions(doc, AOption, FMergeDuplicates, FCompress, incremental);
  // An incremental save returns before AFileVersion is looked at, so the version applies to whole
  // files only.
  if (incremental) return SaveIncremental(doc, opts);
  int oldVersion = doc->version;
  // The version is ten times the major number plus the minor, so 17 stands for 1.7. Values outside
  // 10 to 29 are ignored like -1.
  if (AFileVersion != -1 && AFileVersion >= 10 && AFileVersion <= 29) doc->version = AFileVersion;
  fz_buffer* buf = nullptr;
  bool ok = MuTry([&](fz_context* ctx) {
    fz_output* out = nullptr;
    // out is assigned inside fz_try and read after a possible long jump; without fz_var the
    // cleanup could see an old value.
    fz_var(out);
    fz_try(ctx) {
      buf = fz_new_buffer(ctx, 64 * 1024);
      out = fz_new_output_with_buffer(ctx, buf);
      WriteKeepingTrailer(ctx, doc, out, &opts);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  // The new version is for the written copy only, so the open document gets its own back whether
  // or not writing worked.
  doc->version = oldVersion;
  std::string message;
  if (!ok) {
    // Saved before the next MuPDF call, which could overwrite it.
    message = fz_caught_message(mu::Ctx());
    MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, buf); });
    throw EPdfException("Cannot save the PDF document: " + message);
  }
  unsigned char* data = nullptr;
  size_t len = 0;
  MuTry([&](fz_context* ctx) { len = fz_buffer_storage(ctx, buf, &data); });
  // Copied out while the buffer still exists, since data points into it.
  std::vector<uint8_t> bytes(data, data + len);
  MuTry([&](fz_context* ctx) { fz_drop_buffer(ctx, buf); });
  return bytes;
}


void TPdfDocument::SaveToStream(std::ostream& AStream, TPdfDocumentSaveOption AOption, int AFileVersion) {
  std::vector<uint8_t> bytes = SaveToBytes(AOption, AFileVersion);
  AStream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!AStream) throw EPdfException("Cannot write the PDF document");
  // Cleared only once the stream has accepted the bytes, so a failed write leaves the form marked
  // as modified.
  FFormModified = false;
}

void TPdfDocument::SaveToFile(const std::string& AFileName, TPdfDocumentSaveOption AOption, int AFileVersion) {
  CheckActive();
  bool incremental = false;
  // A first look, only to choose the path. The options themselves are built again after the
  // handlers have run.
  SaveOptions(FDocument, AOption, FMergeDuplicates, FCompress, incremental);
  if (incremental) {
    // SaveToBytes runs the script event and the handlers itself, so they must not be run on this
    // path as well.
    std::vector<uint8_t> bytes = SaveToBytes(AOption, AFileVersion);
    // Into a temporary file beside the target, renamed over it: never a half-written PDF.
    try {
      WriteFileAtomically(AFileName, bytes.data(), bytes.size());
    } catch (const EAtomicWrite&) {
      throw EPdfException("Cannot write the file \"" + AFileName + "\"");
    }
    FFormModified = false;
    return;
  }
  // A whole file is written as it is made, straight into the temporary file: no copy of
  // it is held in memory.
  RunDocumentScriptEvent(true);
  for (auto& handler : FBeforeSave) handler(*this);
  pdf_document* doc = FDocument;
  pdf_write_options opts = SaveOptions(doc, AOption, FMergeDuplicates, FCompress, incremental);
  const int oldVersion = doc->version;
  if (AFileVersion != -1 && AFileVersion >= 10 && AFileVersion <= 29) doc->version = AFileVersion;
  std::string message;
  try {
    WriteFileAtomically(AFileName, [&](int AFd) {
      // The output keeps a pointer to this state. That works because the output is dropped before
      // the callback returns.
      TFdOutput state{AFd, 0, 0};
      const bool ok = MuTry([&](fz_context* ctx) {
        fz_output* out = nullptr;
        fz_var(out);
        fz_try(ctx) {
          // The two null callbacks mean that closing and dropping the output leave the descriptor
          // open.
          out = fz_new_output(ctx, 64 * 1024, &state, FdWrite, nullptr, nullptr);
          // The writer asks for the position to record object offsets, and the running count
          // answers without a seek on the descriptor.
          out->tell = FdTell;
          WriteKeepingTrailer(ctx, doc, out, &opts);
        }
        fz_always(ctx) { fz_drop_output(ctx, out); }
        fz_catch(ctx) { fz_rethrow(ctx); }
      });
      if (!ok) {
        // Left empty after a write error, so the handler below reports the file name. Otherwise
        // the MuPDF text is passed on through message.
        message = state.Errno ? "" : fz_caught_message(mu::Ctx());
        throw EAtomicWrite(message);
      }
    });
  } catch (const EAtomicWrite&) {
    // Restored before either exception leaves, so a failed save does not change the version of the
    // open document.
    doc->version = oldVersion;
    if (!message.empty()) throw EPdfException("Cannot save the PDF document: " + message);
    throw EPdfException("Cannot write the file \"" + AFileName + "\"");
  }
  doc->version = oldVersion;
  FFormModified = false;
}

namespace {
// "1,3,5-7" (1-based, blanks allowed) into 0-based indexes; false for anything else or
// a page outside 1..ACount.
bool ParseRange(const std::string& ARange, int ACount, std::vector<int>& AOut) {
  // Blanks are removed everywhere, also between digits, so "1 2" reads as page 12.
  std::string s;
  for (char c : ARange)
    if (c != ' ' && c != '\t') s += c;
  if (s.empty()) return false;
  size_t pos = 0;
  // Equality is allowed so that a trailing comma leads to one more, empty part, which is refused:
  // "1," fails.
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (part.empty()) return false;
    size_t dash = part.find('-');
    auto num = [](const std::string& t, int& v) {
      // Nine digits always fit an int, so std::stoi cannot overflow. The digit check also refuses
      // signs.
      if (t.empty() || t.size() > 9) return false;
      for (char c : t)
        if (c < '0' || c > '9') return false;
      v = std::stoi(t);
      return true;
    };
    int a = 0, b = 0;
    if (dash == std::string::npos) {
      if (!num(part, a)) return false;
      b = a;
    } else if (!num(part.substr(0, dash), a) || !num(part.substr(dash + 1), b)) {
      return false;
    }
    // A range running backwards, such as 7-5, is refused and not turned round.
    if (a < 1 || b < a || b > ACount) return false;
    // "1,3,5-7" gives 0, 2, 4, 5, 6. Order and repeats are kept, so a page can be imported twice.
    for (int i = a; i <= b; ++i) AOut.push_back(i - 1);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}
}  // namespace

bool TPdfDocument::ImportPagesByIndex(TPdfDocument& ASource, const std::vector<int>& APageIndices, int AIndex) {
  CheckActive();
  ASource.CheckActive();
  int oldCount = PageCount();
  // A negative index or one past the end means appending.
  int at = (AIndex < 0 || AIndex > oldCount) ? oldCount : AIndex;
  std::vector<int> pages = APageIndices;
  if (pages.empty())
    for (int i = 0; i < ASource.PageCount(); ++i) pages.push_back(i);
  // The whole list is checked before the first page is copied, so a bad index leaves the document
  // unchanged.
  for (int p : pages)
    if (p < 0 || p >= ASource.PageCount()) return false;
  pdf_document* dst = FDocument;
  pdf_document* src = ASource.FDocument;
  int done = 0;
  const int* list = pages.data();
  int n = static_cast<int>(pages.size());
  bool ok = MuTry([&](fz_context* ctx) {
    // One map serves the whole call, so objects that several pages share, such as fonts, are
    // copied once and not for each page.
    pdf_graft_map* map = pdf_new_graft_map(ctx, dst);
    fz_try(ctx) {
      for (int i = 0; i < n; ++i) {
        mu::CheckPageLookup(ctx, src, list[i]);
        pdf_graft_mapped_page(ctx, map, at + i, src, list[i]);
        ++done;
      }
    }
    fz_always(ctx) { pdf_drop_graft_map(ctx, map); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  int newCount = oldCount;
  // Counted again instead of trusting the request, because a failure midway leaves the earlier
  // pages in place. With 5 pages before and 7 now, the slots move by 2 even if 3 were asked for.
  MuTry([&](fz_context* ctx) { newCount = pdf_count_pages(ctx, dst); });
  if (newCount > oldCount) {
    ShiftOpenPages(at, newCount - oldCount);
    InsertSlots(at, newCount - oldCount);
  }
  // False can therefore mean that some of the pages were inserted; they are not taken out again.
  return ok && done == n;
}

bool TPdfDocument::ImportPages(TPdfDocument& ASource, const std::string& ARange, int AIndex) {
  CheckActive();
  ASource.CheckActive();
  std::vector<int> pages;
  // An empty range leaves the list empty, which ImportPagesByIndex takes as all pages. A range of
  // blanks only is not empty and is refused.
  if (!ARange.empty() && !ParseRange(ARange, ASource.PageCount(), pages)) return false;
  return ImportPagesByIndex(ASource, pages, AIndex);
}

// A missing entry, one of another type and a failed read all give an empty string, so callers
// cannot tell them apart.
std::string TPdfDocument::GetMetaText(const std::string& ATagName) {
  CheckActive();
  pdf_document* doc = FDocument;
  const char* tag = ATagName.c_str();
  const char* value = nullptr;
  std::string result;
  MuTry([&](fz_context* ctx) {
    pdf_obj* info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
    pdf_obj* v = pdf_dict_gets(ctx, info, tag);
    if (pdf_is_string(ctx, v)) value = pdf_to_text_string(ctx, v);
    else if (pdf_is_name(ctx, v)) value = pdf_to_name(ctx, v);
  });
  if (value) result = value;
  return result;
}

// An empty value removes the entry. CarryDocumentStructure relies on this to clear a title or
// author that the source does not have.
void TPdfDocument::SetMetaText(const std::string& ATagName, const std::string& AValue) {
  CheckActive();
  pdf_document* doc = FDocument;
  const char* tag = ATagName.c_str();
  const char* value = AValue.c_str();
  bool remove = AValue.empty();
  MuCall([&](fz_context* ctx) {
    pdf_obj* trailer = pdf_trailer(ctx, doc);
    pdf_obj* info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
    if (!pdf_is_dict(ctx, info)) {
      // There is nothing to remove, so no empty dictionary is created for it.
      if (remove) return;
      info = pdf_add_new_dict(ctx, doc, 8);
      // The trailer takes over the reference, and info stays usable as a borrowed pointer.
      pdf_dict_put_drop(ctx, trailer, PDF_NAME(Info), info);
    }
    if (remove) pdf_dict_dels(ctx, info, tag);
    else pdf_dict_puts_drop(ctx, info, tag, pdf_new_text_string(ctx, value));
  });
}

int TPdfDocument::GetFileVersion() {
  CheckActive();
  int v = FDocument->version;
  // Zero means that the version is not known.
  return FVersionKnown && v > 0 ? v : 0;
}

// --- outline -------------------------------------------------------------------------

TPdfBookmark TPdfDocument::MakeBookmark(pdf_obj* AItem) {
  TPdfBookmark b;
  // A borrowed pointer into the document, which is why the generation is stored beside it and
  // compared before each use.
  b.Handle = AItem;
  b.Generation = FGeneration;
  const char* title = nullptr;
  int page = -1;
  pdf_document* doc = FDocument;
  MuTry([&](fz_context* ctx) { title = pdf_to_text_string(ctx, pdf_dict_get(ctx, AItem, PDF_NAME(Title))); });
  // Read apart from the title, so an entry with a broken destination still shows its name.
  MuTry([&](fz_context* ctx) { page = mu::ResolveDestPage(ctx, doc, mu::DirectOrActionDest(ctx, AItem), nullptr); });
  if (title) b.Title = title;
  // 1-based for the caller, with 0 for an entry that leads to no page: index 4 becomes 5.
  b.PageNumber = page >= 0 ? page + 1 : 0;
  return b;
}

// Lists one level only, following Next from AFirst; children are fetched on demand by
// GetBookmarkChildren.
TPdfBookmarks TPdfDocument::ListBookmarks(pdf_obj* AFirst) {
  TPdfBookmarks list;
  std::set<std::pair<int, const void*>> seen;
  pdf_obj* cur = AFirst;
  // A damaged outline can link its entries in a circle; each entry is listed once.
  auto key = [](pdf_obj* AObj) {
    // The address serves as the key if the object's own key cannot be read.
    std::pair<int, const void*> k{0, AObj};
    MuTry([&](fz_context* ctx) { k = mu::ObjKey(ctx, AObj); });
    return k;
  };
  while (cur && seen.insert(key(cur)).second && list.size() < 100000) {
    list.push_back(MakeBookmark(cur));
    pdf_obj* next = nullptr;
    MuTry([&](fz_context* ctx) {
      next = pdf_dict_get(ctx, cur, PDF_NAME(Next));
      // Anything but a dictionary ends the list, since it could not be read as an entry.
      if (!pdf_is_dict(ctx, next)) next = nullptr;
    });
    cur = next;
  }
  return list;
}

TPdfBookmarks TPdfDocument::GetBookmarks() {
  // A closed document gives an empty list here, where the saving and metadata methods call
  // CheckActive.
  if (!FDocument) return {};
  pdf_document* doc = FDocument;
  pdf_obj* first = nullptr;
  MuTry([&](fz_context* ctx) {
    first = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Outlines/First");
    if (!pdf_is_dict(ctx, first)) first = nullptr;
  });
  return ListBookmarks(first);
}

TPdfBookmarks TPdfDocument::GetBookmarkChildren(const TPdfBookmark& ABookmark) {
  // The generation is compared before the handle is touched, because a bookmark of an earlier
  // document may point to freed memory.
  if (!FDocument || !ABookmark.Handle || ABookmark.Generation != FGeneration) return {};
  pdf_obj* first = nullptr;
  pdf_obj* item = ABookmark.Handle;
  MuTry([&](fz_context* ctx) {
    first = pdf_dict_get(ctx, item, PDF_NAME(First));
    if (!pdf_is_dict(ctx, first)) first = nullptr;
  });
  return ListBookmarks(first);
}

bool TPdfDocument::GetHasBookmarkChildren(const TPdfBookmark& ABookmark) {
  if (!FDocument || !ABookmark.Handle || ABookmark.Generation != FGeneration) return false;
  pdf_obj* item = ABookmark.Handle;
  bool has = false;
  MuTry([&](fz_context* ctx) { has = pdf_is_dict(ctx, pdf_dict_get(ctx, item, PDF_NAME(First))); });
  return has;
}

std::pair<int, const void*> TPdfDocument::BookmarkIdentity(const TPdfBookmark& ABookmark) const {
  std::pair<int, const void*> k{0, ABookmark.Handle};
  // For a stale or empty bookmark only the stored address is returned; the object behind it is not
  // read.
  if (!FDocument || !ABookmark.Handle || ABookmark.Generation != FGeneration) return k;
  pdf_obj* item = ABookmark.Handle;
  MuTry([&](fz_context* ctx) { k = mu::ObjKey(ctx, item); });
  return k;
}

TPdfBookmark TPdfDocument::GetBookmark(const std::string& ATitle) {
  if (!FDocument) return {};
  // Depth first, with a guard against entries reachable twice.
  std::set<std::pair<int, const void*>> visited;
  auto key = [](pdf_obj* AObj) {
    std::pair<int, const void*> k{0, AObj};
    MuTry([&](fz_context* ctx) { k = mu::ObjKey(ctx, AObj); });
    return k;
  };
  std::vector<TPdfBookmark> stack;
  TPdfBookmarks top = GetBookmarks();
  // Pushed in reverse so that the first entry is popped first. With A and B on top and C under A,
  // the order is A, C, B.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    TPdfBookmark b = stack.back();
    stack.pop_back();
    // ListBookmarks catches circles within one level only; this set also catches an entry that is
    // its own descendant.
    if (!visited.insert(key(b.Handle)).second) continue;
    // The title has to match exactly, and the first match in reading order wins over later ones
    // with the same title.
    if (b.Title == ATitle) return b;
    TPdfBookmarks kids = GetBookmarkChildren(b);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return {};
}

}  // namespace pdft
