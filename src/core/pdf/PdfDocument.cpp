// Opening, closing and the page cache of a document. Saving, import, information and
// the outline are in PdfDocumentIO.cpp.
#include "core/pdf/PdfDocument.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>

#include "core/pdf/MuPdfContext.h"

namespace pdft {

using mu::MuCall;
using mu::MuTry;

// ACode is the numeric value of a TPdfError; a code without a case, such as 1, gives "Unknown
// error".
const char* PdfErrorMessage(int ACode) {
  switch (ACode) {
    case 0: return "No error";
    case 2: return "File not found or can't be opened";
    case 3: return "File is not a PDF document or is corrupted";
    case 4: return "Password required oder invalid password";
    case 5: return "Security schema is not support";
    case 6: return "Page does not exist or data error";
    case 7: return "Load XFA error";
    case 8: return "Layout XFA error";
    default: return "Unknown error";
  }
}

namespace {
[[noreturn]] void Raise(TPdfError AError) { throw EPdfException(PdfErrorMessage(static_cast<int>(AError))); }
constexpr long long KMaxMemoryFile = 1LL << 31;

// The failure of the MuPDF call that just failed on this thread: a security handler
// MuPDF does not implement is the "security scheme" error, not a damaged file.
TPdfError OpenFailure() {
  mu::ThrowIfLimitHit();
  const char* m = fz_caught_message(mu::Ctx());
  // Only the start of the message is compared (18 or 22 characters), so details MuPDF appends
  // after it do not matter.
  if (m && (strncmp(m, "unknown encryption", 18) == 0 || strncmp(m, "unknown crypt revision", 22) == 0 ||
            strncmp(m, "invalid encryption", 18) == 0))
    return TPdfError::peSecurity;
  return TPdfError::peFormat;
}
}  // namespace

TPdfDocument::TPdfDocument() : FAttachments(std::make_unique<TPdfAttachmentList>(*this)) {}

TPdfDocument::~TPdfDocument() { Close(); }

fz_document* TPdfDocument::MuDocument() const { return FDocument ? &FDocument->super : nullptr; }

void TPdfDocument::CheckActive() const {
  if (!FDocument) throw EPdfException("PDF document is not open");
}

// The first value handed out is 2, because the counter is raised before it is returned.
// FGeneration starts at 1, so a document that was never opened matches no opening. The counter is
// atomic because documents on different threads share it.
uint64_t TPdfDocument::NextGeneration() {
  static std::atomic<uint64_t> next{1};
  return ++next;
}

// The order matters: the closing script event needs the document and its pages, and the page
// objects must let go of their library pages before the document is dropped. On a document that is
// already closed this only resets the fields, so every load can call it first.
void TPdfDocument::Close() {
  FClosing = true;
  if (FDocument && FScripts) RunDocumentScriptEvent(false);
  FPages.clear();
  DropFormScripts();
  if (FDocument) {
    pdf_document* doc = FDocument;
    // Cleared before the drop, so Active() already answers false while the library tears the
    // document down.
    FDocument = nullptr;
    FGeneration = NextGeneration();
    MuTry([&](fz_context* ctx) { pdf_drop_document(ctx, doc); });
  }
  FFileName.clear();
  FEncrypted = false;
  FHasForm = false;
  FFormModified = false;
  FFormFocus = TPdfFormFocus{};
  FFormScriptMessage.clear();
  FVersionKnown = true;
  FClosing = false;
}

// Takes the freshly opened document: checks the password, counts the pages and sizes the
// page cache. On failure the document is dropped and the matching error raised.
void TPdfDocument::DocumentLoaded(pdf_document* ADoc, const std::string& APassword) {
  // count starts at -1 so that a page count that never completed is told apart from a document
  // with zero pages.
  int needs = 0, authenticated = 0, count = -1, encrypted = 0, hasForm = 0;
  const char* pw = APassword.c_str();
  bool ok = MuTry([&](fz_context* ctx) {
    needs = pdf_needs_password(ctx, ADoc);
    if (needs) authenticated = pdf_authenticate_password(ctx, ADoc, pw);
    // Looks at the encryption itself, not at the password: a file that opens with an empty
    // password has needs at 0 but still counts as encrypted.
    encrypted = ADoc->crypt != nullptr;
  });
  if (!ok || (needs && !authenticated)) {
    // The error is worked out before the drop, because the drop is another MuPDF call and could
    // replace the caught message.
    TPdfError failure = ok ? TPdfError::pePassword : OpenFailure();
    MuTry([&](fz_context* ctx) { pdf_drop_document(ctx, ADoc); });
    if (!ok) Raise(failure);
    Raise(TPdfError::pePassword);
  }
  ok = MuTry([&](fz_context* ctx) {
    count = pdf_count_pages(ctx, ADoc);
    // The page count comes from the page tree's /Count. Every page is an object of its
    // own, so a count beyond the number of objects is a damaged (or hostile) file; it
    // would otherwise size the page cache to billions of slots.
    int objects = pdf_xref_len(ctx, ADoc);
    // A /Count of 2000000000 in a file with 50 objects gives 50 slots; an index without a real
    // page then fails when that page is loaded.
    if (count > objects) count = objects;
    pdf_obj* fields = pdf_dict_getp(ctx, pdf_trailer(ctx, ADoc), "Root/AcroForm/Fields");
    // A missing AcroForm or Fields entry looks up as null, whose array length is 0, so the
    // document counts as having no form.
    hasForm = pdf_array_len(ctx, fields) > 0;
  });
  if (!ok || count < 0) {
    MuTry([&](fz_context* ctx) { pdf_drop_document(ctx, ADoc); });
    Raise(TPdfError::peFormat);
  }
  // MuPDF assumes 1.7 when a (repaired) file has no version marker; such a file's
  // version is unknown.
  int marker = 0;
  // The marker may stand anywhere in the first 1024 bytes, so a file with 10 bytes of junk in
  // front is found at i = 10. A read failure is ignored and leaves the version unknown.
  MuTry([&](fz_context* ctx) {
    unsigned char head[1024];
    fz_seek(ctx, ADoc->file, 0, SEEK_SET);
    size_t n = fz_read(ctx, ADoc->file, head, sizeof head);
    for (size_t i = 0; i + 5 <= n && !marker; ++i) marker = memcmp(head + i, "%PDF-", 5) == 0;
  });
  FVersionKnown = marker != 0;
  // The members are set only after every check has passed, so a failed load leaves the object
  // closed.
  FDocument = ADoc;
  FGeneration = NextGeneration();
  FEncrypted = encrypted != 0;
  FHasForm = hasForm != 0;
  FFormModified = false;
  FPages.clear();
  // Makes empty slots only; Pages creates each page object on first use.
  FPages.resize(count);
  if (FRunFormScripts && FHasForm) EnableFormScripts();
}

void TPdfDocument::LoadFromFile(const std::string& AFileName, const std::string& APassword,
                                TPdfDocumentLoadOption ALoadOption) {
  Close();
  std::error_code ec;
  std::filesystem::path path(AFileName);
  // The error_code overload does not throw, so a missing path or a directory ends here as peFile.
  if (AFileName.empty() || !std::filesystem::is_regular_file(path, ec)) Raise(TPdfError::peFile);
  bool inMemory = ALoadOption == TPdfDocumentLoadOption::dloMemory || ALoadOption == TPdfDocumentLoadOption::dloMMF;
  if (inMemory) {
    auto size = std::filesystem::file_size(path, ec);
    if (ec) Raise(TPdfError::peFile);
    if (static_cast<long long>(size) >= KMaxMemoryFile)
      throw EPdfException("PDF file \"" + path.filename().string() + "\" is too large");
    // Memory loads of nothing load nothing.
    if (size == 0) return;
  }
  const char* name = AFileName.c_str();
  fz_stream* stm = nullptr;
  if (!MuTry([&](fz_context* ctx) {
        stm = fz_open_file(ctx, name);
        if (!stm) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open");
        if (inMemory) {
          fz_buffer* buf = nullptr;
          fz_try(ctx) {
            buf = fz_read_all(ctx, stm, 0);
            fz_drop_stream(ctx, stm);
            // Cleared at once, so that if fz_open_buffer raises, the cleanup below does not drop
            // the file stream a second time.
            stm = nullptr;
            stm = fz_open_buffer(ctx, buf);
          }
          // The new stream holds its own reference to the buffer, so this gives up only ours, on
          // success and on failure.
          fz_always(ctx) { fz_drop_buffer(ctx, buf); }
          fz_catch(ctx) { fz_rethrow(ctx); }
        }
      })) {
    MuTry([&](fz_context* ctx) { fz_drop_stream(ctx, stm); });
    Raise(TPdfError::peFile);
  }
  pdf_document* doc = nullptr;
  bool ok = MuTry([&](fz_context* ctx) { doc = pdf_open_document_with_stream(ctx, stm); });
  TPdfError failure = ok ? TPdfError::peFormat : OpenFailure();
  // An opened document keeps its own reference to the stream, so ours is dropped in either case.
  MuTry([&](fz_context* ctx) { fz_drop_stream(ctx, stm); });
  if (!ok || !doc) Raise(failure);
  DocumentLoaded(doc, APassword);
  // Set last: DocumentLoaded throws on failure, so the name is only kept for a document that is
  // open.
  FFileName = AFileName;
}

void TPdfDocument::LoadFromStreamBuffer(const uint8_t* AData, size_t ASize, const std::string& APassword) {
  if (ASize == 0) return;
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  // The bytes are copied because MuPDF reads objects on demand long after this call, when the
  // caller's array may be gone.
  MuCall([&](fz_context* ctx) {
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, AData, ASize);
    fz_try(ctx) { stm = fz_open_buffer(ctx, buf); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  bool ok = MuTry([&](fz_context* ctx) { doc = pdf_open_document_with_stream(ctx, stm); });
  TPdfError failure = ok ? TPdfError::peFormat : OpenFailure();
  MuTry([&](fz_context* ctx) { fz_drop_stream(ctx, stm); });
  if (!ok || !doc) Raise(failure);
  DocumentLoaded(doc, APassword);
}

void TPdfDocument::LoadFromBytes(const std::vector<uint8_t>& ABytes, const std::string& APassword) {
  Close();
  LoadFromStreamBuffer(ABytes.data(), ABytes.size(), APassword);
}

void TPdfDocument::LoadFromBytes(const std::vector<uint8_t>& ABytes, int64_t AIndex, int64_t ACount,
                                 const std::string& APassword) {
  Close();
  int64_t len = static_cast<int64_t>(ABytes.size());
  if (AIndex < 0 || AIndex >= len) throw EPdfArgumentOutOfRange("Index", AIndex);
  // Written as a subtraction because AIndex + ACount could overflow. With 100 bytes and AIndex 90,
  // a count of 10 passes and 11 throws.
  if (ACount < 0 || len - AIndex < ACount) throw EPdfArgumentOutOfRange("Count", ACount);
  LoadFromStreamBuffer(ABytes.data() + AIndex, static_cast<size_t>(ACount), APassword);
}

bool TPdfDocument::NewDocument() {
  Close();
  pdf_document* doc = nullptr;
  if (!MuTry([&](fz_context* ctx) { doc = pdf_create_document(ctx); }) || !doc) return false;
  FDocument = doc;
  FGeneration = NextGeneration();
  return true;
}

pdf_page* TPdfDocument::LoadMuPage(int AIndex) {
  CheckActive();
  pdf_document* doc = FDocument;
  pdf_page* page = nullptr;
  MuCall(
      [&](fz_context* ctx) {
        mu::CheckPageLookup(ctx, doc, AIndex);
        page = pdf_load_page(ctx, doc, AIndex);
      },
         PdfErrorMessage(static_cast<int>(TPdfError::pePage)));
  if (!page) Raise(TPdfError::pePage);
  return page;
}

// The slot is filled only after the library page has loaded, so a failed load leaves it empty and
// the next call tries again. Slots hold pointers, so the returned reference survives inserting or
// deleting other pages; it ends when this page is deleted or the document is closed.
TPdfPage& TPdfDocument::Pages(int AIndex) {
  CheckActive();
  if (AIndex < 0 || AIndex >= PageCount()) throw EPdfArgumentOutOfRange("Index", AIndex);
  auto& slot = FPages[AIndex];
  if (!slot) {
    pdf_page* page = LoadMuPage(AIndex);
    slot = std::make_unique<TPdfPage>(*this, AIndex, page);
  }
  return *slot;
}

bool TPdfDocument::IsPageLoaded(int AIndex) const {
  return AIndex >= 0 && AIndex < PageCount() && FPages[AIndex] && FPages[AIndex]->IsLoaded();
}

TPdfPage* TPdfDocument::FindPage(const pdf_page* APage) const {
  // Without this test, null would match a cached page object whose library page is not open.
  if (!APage) return nullptr;
  for (const auto& p : FPages)
    if (p && p->FPage == APage) return p.get();
  return nullptr;
}

void TPdfDocument::Renumber() {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i]) FPages[i]->FIndex = static_cast<int>(i);
}

// MuPDF keeps the document's open pages in a list keyed by page number and does not
// renumber them when pages are inserted or deleted; without this, loading page N after an
// insert would answer the page that used to be N.
void TPdfDocument::ShiftOpenPages(int AFrom, int ADelta) {
  if (!FDocument || ADelta == 0) return;
  // Deleting page 2 of five calls this with AFrom 3 and ADelta -1, so open pages 3 and 4 become 2
  // and 3.
  for (fz_page* p = FDocument->super.open; p; p = p->next)
    if (p->number >= AFrom) p->number += ADelta;
}

void TPdfDocument::InsertSlots(int AIndex, int ACount) {
  if (ACount <= 0) return;
  AIndex = std::clamp(AIndex, 0, PageCount());
  // unique_ptr cannot be copied, so the empty slots are built here and moved into place.
  std::vector<std::unique_ptr<TPdfPage>> empty(static_cast<size_t>(ACount));
  FPages.insert(FPages.begin() + AIndex, std::make_move_iterator(empty.begin()), std::make_move_iterator(empty.end()));
  Renumber();
}

TPdfPage* TPdfDocument::NewPage(double AWidth, double AHeight, int AIndex) {
  CheckActive();
  int count = PageCount();
  // With 3 pages, -1 and 7 both become 3 and append, while 1 inserts before the second page.
  int at = (AIndex < 0 || AIndex > count) ? count : AIndex;
  pdf_document* doc = FDocument;
  float w = static_cast<float>(AWidth), h = static_cast<float>(AHeight);
  bool ok = MuTry([&](fz_context* ctx) {
    fz_buffer* contents = fz_new_buffer(ctx, 1);
    pdf_obj* page = nullptr;
    fz_try(ctx) {
      page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, w, h), 0, nullptr, contents);
      pdf_insert_page(ctx, doc, at, page);
    }
    fz_always(ctx) {
      // Runs on success and on failure; the document holds its own references to what was added.
      pdf_drop_obj(ctx, page);
      fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (!ok) return nullptr;
  // Both numberings must move before Pages(at): the library's open pages first, then the cache.
  // Otherwise the old page at this index would be found instead of the new one.
  ShiftOpenPages(at, 1);
  InsertSlots(at, 1);
  try {
    return &Pages(at);
  } catch (const EPdfException&) {
    return nullptr;
  }
}

// Removes the page from the library, from its list of open pages and from the cache, which must
// stay in step.
void TPdfDocument::DeletePage(int AIndex) {
  CheckActive();
  if (AIndex < 0 || AIndex >= PageCount()) throw EPdfArgumentOutOfRange("Index", AIndex);
  pdf_document* doc = FDocument;
  // Our page object goes first, so it does not hold a library page of a deleted page. If the
  // deletion throws, the slot is merely empty and Pages loads it again.
  FPages[AIndex].reset();
  MuCall([&](fz_context* ctx) { pdf_delete_page(ctx, doc, AIndex); });
  ShiftOpenPages(AIndex + 1, -1);
  FPages.erase(FPages.begin() + AIndex);
  Renumber();
}

}  // namespace pdft
