/*
 * Builds a PDF file as a run of appended blocks, so that no whole output document has to be held
 * in memory. A page goes through a TStreamGraph, which collects the objects it reaches, gives them
 * numbers from the writer's common counter and prints them with offsets relative to their own
 * block. The writing methods then append such blocks to a buffer in front of the file descriptor
 * and turn the offsets into file positions. Images and face fonts used by several pages live in
 * TShared, under its lock. Page dictionaries, page tree, catalog and cross-reference table come
 * last, in Finish, after which further pages are refused.
 */
#include "core/pdf/PdfStreamWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

#include "core/common/AtomicFile.h"
#include "core/pdf/MuPdfContext.h"
#include "core/pdf/PdfDeflate.h"
#include "core/pdf/PdfMuUtil.h"
#include "core/pdf/PdfDocument.h"
#include "core/pdf/PdfFontEmbedding.h"
#include "core/pdf/PdfFontSharing.h"
#include "core/pdf/PdfPageForm.h"
#include "core/pdf/PdfPageSharing.h"

namespace pdft {

// The objects a set of roots reaches in one document, renumbered for the file. Filled in
// three steps: Reach (MuPDF only: which objects, which of them shared images), numbers
// given outside MuPDF, then Print (MuPDF only). All storage is sized before MuPDF runs,
// so nothing inside its error scope allocates or throws.
struct TStreamGraph {
  // Not owned: the document has to outlive the graph and keep its numbering while the graph is in
  // use.
  pdf_document* Doc = nullptr;
  int Length = 0;              // the document's cross-reference length
  std::vector<int> NewNumber;  // by number: > 0 its number in the file; Pending; 0 not reached
  std::vector<int> Order;      // numbers to print, in the order reached
  int Count = 0;
  std::vector<int> Images;     // shared images reached (not followed), by number
  std::vector<const char*> ImageTags;
  int ImageCount = 0;
  std::vector<int> Fonts;      // face-tagged fonts reached (not followed), by number
  int FontCount = 0;
  bool ShareImages = true;     // false inside an image: its own objects are all its own
  bool ShareFonts = true;
  // Set by Reach in place of an exception, which must not cross MuPDF's longjmp scope. The page
  // methods look at it after their MuCall and throw there.
  bool Overflow = false;

  // Negative, so it differs from both 0 and a real number. A reference still pending at print time
  // comes out as null.
  static constexpr int Pending = -1;

  // AShare: shared images and face fonts are set apart (the pages' own documents); without,
  // every object is followed (a source, a document of fonts), and 8 bytes an object suffice.
  TStreamGraph(pdf_document* ADoc, bool AShare) : Doc(ADoc), ShareImages(AShare), ShareFonts(AShare) {
    mu::MuCall([&](fz_context* c) { Length = pdf_xref_len(c, ADoc); });
    // One slot per possible number is enough: an object is marked in NewNumber before it is
    // listed, so it enters a list at most once.
    NewNumber.assign(static_cast<size_t>(Length) + 1, 0);
    Order.assign(static_cast<size_t>(Length) + 1, 0);
    // Images, Fonts and ImageTags stay empty from here on, which holds as long as ShareImages and
    // ShareFonts stay false, since ReachNumber fills the lists under those flags.
    if (!AShare) return;
    Images.assign(static_cast<size_t>(Length) + 1, 0);
    Fonts.assign(static_cast<size_t>(Length) + 1, 0);
    ImageTags.assign(static_cast<size_t>(Length) + 1, nullptr);
  }
};

namespace {

// Inside fz_try. Marks what AValue reaches (not the objects of references already numbered).
void Reach(fz_context* ctx, TStreamGraph& G, pdf_obj* AValue, int ADepth);

// Files one reference under shared images, face fonts or the objects to print. The object's
// contents are not followed here but later by ReachAll, so long chains of references use no stack.
void ReachNumber(fz_context* ctx, TStreamGraph& G, pdf_obj* ARef) {
  const int num = pdf_to_num(ctx, ARef);
  // The test for a number already set is what ends cycles. It also stops at objects the caller
  // numbered beforehand, such as the page itself or the catalog: they can be referred to but are
  // not listed for printing.
  if (num <= 0 || num >= G.Length || G.NewNumber[num] != 0) return;
  // Another page (a reference some resource makes to it) is never copied with this one: it
  // would bring the whole page tree.
  if (pdf_is_dict(ctx, ARef)) {
    // A page turned away here stays at 0 and its references print as null, unless the caller gives
    // it a number before or after.
    pdf_obj* type = pdf_dict_get(ctx, ARef, PDF_NAME(Type));
    if (pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages))) return;
  }
  if (G.ShareImages && pdf_is_stream(ctx, ARef)) {
    pdf_obj* tag = pdf_dict_gets(ctx, ARef, SharedImageTagKey);
    const char* text = pdf_is_string(ctx, tag) ? pdf_to_text_string(ctx, tag) : nullptr;
    if (IsSharedImageTag(text)) {
      G.NewNumber[num] = TStreamGraph::Pending;
      G.Images[G.ImageCount] = num;
      // The tag is kept as a pointer into the document's own object, because copying it into a
      // std::string could throw inside fz_try. SerializePage makes the copy afterwards.
      G.ImageTags[G.ImageCount++] = text;
      return;
    }
  }
  if (G.ShareFonts && pdf_is_dict(ctx, ARef) && pdf_is_string(ctx, pdf_dict_gets(ctx, ARef, FaceTagKey))) {
    G.NewNumber[num] = TStreamGraph::Pending;
    G.Fonts[G.FontCount++] = num;
    return;
  }
  G.NewNumber[num] = TStreamGraph::Pending;
  // Order is the print list and at the same time the work queue that ReachAll walks.
  G.Order[G.Count++] = num;
}

// Recurses through direct arrays and dictionaries and stops at a reference, so ADepth counts the
// nesting inside one object, not the distance from the page.
void Reach(fz_context* ctx, TStreamGraph& G, pdf_obj* AValue, int ADepth) {
  if (!AValue) return;
  if (pdf_is_indirect(ctx, AValue)) {
    ReachNumber(ctx, G, AValue);
    return;
  }
  if (ADepth > 64) {
    G.Overflow = true;
    return;
  }
  if (pdf_is_array(ctx, AValue)) {
    const int n = pdf_array_len(ctx, AValue);
    for (int i = 0; i < n; ++i) Reach(ctx, G, pdf_array_get(ctx, AValue, i), ADepth + 1);
  } else if (pdf_is_dict(ctx, AValue)) {
    const int n = pdf_dict_len(ctx, AValue);
    for (int i = 0; i < n; ++i) Reach(ctx, G, pdf_dict_get_val(ctx, AValue, i), ADepth + 1);
  }
}

// Inside fz_try. Follows the objects reached so far, and those they reach, to the end.
void ReachAll(fz_context* ctx, TStreamGraph& G, int AFrom) {
  // G.Count grows during the loop as Reach appends newly found objects, so the loop ends once
  // nothing new turns up. AFrom skips the ones followed in an earlier pass.
  for (int i = AFrom; i < G.Count; ++i) {
    pdf_obj* ref = pdf_new_indirect(ctx, G.Doc, G.Order[i], 0);
    fz_try(ctx) {
      pdf_obj* obj = pdf_resolve_indirect(ctx, ref);
      if (pdf_is_dict(ctx, obj)) {
        const bool stream = pdf_is_stream(ctx, ref);
        const int n = pdf_dict_len(ctx, obj);
        for (int k = 0; k < n; ++k) {
          // A stream's length is written with it, never as an object of its own.
          if (stream && pdf_name_eq(ctx, pdf_dict_get_key(ctx, obj, k), PDF_NAME(Length))) continue;
          Reach(ctx, G, pdf_dict_get_val(ctx, obj, k), 1);
        }
      } else {
        Reach(ctx, G, obj, 1);
      }
    }
    // MuPDF reports errors by longjmp, which skips C++ destructors; fz_always is what releases the
    // reference on both ways out.
    fz_always(ctx) { pdf_drop_obj(ctx, ref); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }
}

// These keys are marks for this program's own sharing of images and fonts, so they are kept out of
// every dictionary printed here.
bool Skipped(fz_context* ctx, pdf_obj* AKey) {
  const char* name = pdf_to_name(ctx, AKey);
  return std::strcmp(name, SharedImageTagKey) == 0 || std::strcmp(name, FaceTagKey) == 0 ||
         std::strcmp(name, SourceFontTagKey) == 0;
}

// A character left out of this list costs one needless space in the output, not a wrong token.
bool Delimiter(unsigned char AChar) {
  return AChar == '/' || AChar == '[' || AChar == ']' || AChar == '<' || AChar == '>' || AChar == '(' ||
         AChar == ')' || AChar == ' ' || AChar == '\n';
}

// Inside fz_try. A token, with a space before it only where the two would run together (as
// MuPDF prints objects tightly).
void AppendToken(fz_context* ctx, fz_buffer* AOut, const char* AText, size_t ALen) {
  if (ALen == 0) return;
  // The last byte written and the first of the new token decide: "/Type" then "/Page" stay
  // together, while "/Count" then "3" become "/Count 3". The length test keeps an empty buffer
  // from being read before its start.
  if (AOut->len > 0 && !Delimiter(AOut->data[AOut->len - 1]) && !Delimiter(static_cast<unsigned char>(AText[0])))
    fz_append_byte(ctx, AOut, ' ');
  fz_append_data(ctx, AOut, AText, ALen);
}
void AppendToken(fz_context* ctx, fz_buffer* AOut, const char* AText) { AppendToken(ctx, AOut, AText, std::strlen(AText)); }

// Inside fz_try. A plain value (number, name, string, boolean, null) as the file has it.
void PrintLeaf(fz_context* ctx, fz_buffer* AOut, pdf_obj* AValue) {
  char small[256];
  size_t len = 0;
  // Short text lands in the local array; longer text is allocated by MuPDF. Comparing the returned
  // pointer with the array tells which, and so whether it has to be freed.
  char* text = pdf_sprint_obj(ctx, small, sizeof small, &len, AValue, 1, 0);
  fz_try(ctx) { AppendToken(ctx, AOut, text, len); }
  fz_always(ctx) {
    if (text != small) fz_free(ctx, text);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void PrintValue(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, pdf_obj* AValue, int ADepth);

// Prints keys and values without the surrounding brackets, so a caller can put entries of its own
// into the same dictionary, as PrintStream does with /Filter and /Length.
void PrintEntries(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, pdf_obj* ADict, int ADepth, bool AStream) {
  const int n = pdf_dict_len(ctx, ADict);
  for (int k = 0; k < n; ++k) {
    pdf_obj* key = pdf_dict_get_key(ctx, ADict, k);
    if (Skipped(ctx, key)) continue;
    // PrintStream writes the length of the bytes it really stores; the old entry may be a
    // reference, or wrong after compression.
    if (AStream && pdf_name_eq(ctx, key, PDF_NAME(Length))) continue;
    PrintLeaf(ctx, AOut, key);
    PrintValue(ctx, G, AOut, pdf_dict_get_val(ctx, ADict, k), ADepth + 1);
  }
}

void PrintValue(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, pdf_obj* AValue, int ADepth) {
  // Page entries are reached from depth 0 but printed from depth 1. A direct value accepted at 64
  // therefore arrives here at 65 and a reference inside it at 66, which this limit still lets
  // through.
  if (!AValue || ADepth > 66) {
    AppendToken(ctx, AOut, "null");
  } else if (pdf_is_indirect(ctx, AValue)) {
    const int num = pdf_to_num(ctx, AValue);
    // With NewNumber[7] at 12, "7 0 R" prints as "12 0 R". An object without a number in the file
    // becomes null, since its old number would point at some unrelated object there.
    const int to = num > 0 && num < G.Length ? G.NewNumber[num] : 0;
    char ref[32];
    if (to > 0)
      AppendToken(ctx, AOut, ref, static_cast<size_t>(std::snprintf(ref, sizeof ref, "%d 0 R", to)));
    else
      AppendToken(ctx, AOut, "null");
  } else if (pdf_is_array(ctx, AValue)) {
    fz_append_byte(ctx, AOut, '[');
    const int n = pdf_array_len(ctx, AValue);
    for (int i = 0; i < n; ++i) PrintValue(ctx, G, AOut, pdf_array_get(ctx, AValue, i), ADepth + 1);
    fz_append_byte(ctx, AOut, ']');
  } else if (pdf_is_dict(ctx, AValue)) {
    fz_append_string(ctx, AOut, "<<");
    PrintEntries(ctx, G, AOut, AValue, ADepth, false);
    fz_append_string(ctx, AOut, ">>");
  } else {
    PrintLeaf(ctx, AOut, AValue);
  }
}

// Inside fz_try. A stream object ANumber: ADict's entries (references in G's numbers), then
// AData as it is when AFiltered, compressed once otherwise.
void PrintStream(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, int ANumber, pdf_obj* ADict,
                 const unsigned char* AData, size_t ALen, bool AFiltered) {
  fz_buffer* packed = nullptr;
  // Assigned inside fz_try and read in fz_always: without fz_var the value could be lost after a
  // longjmp.
  fz_var(packed);
  fz_try(ctx) {
    if (!AFiltered && ALen > 0) {
      packed = mu::DeflateBuffer(ctx, AData, ALen, DeflateUsual);
      // From here on the parameters describe the packed bytes, so the length printed below is the
      // stored one.
      AData = packed->data;
      ALen = packed->len;
    }
    fz_append_printf(ctx, AOut, "%d 0 obj\n<<", ANumber);
    if (ADict) PrintEntries(ctx, G, AOut, ADict, 0, true);
    // Packing non-empty data gives non-empty output, so this test agrees with the one above. An
    // empty stream gets neither compression nor a filter entry.
    if (!AFiltered && ALen > 0) fz_append_string(ctx, AOut, "/Filter/FlateDecode");
    // The newline put before endstream is not part of the data and is not counted.
    fz_append_printf(ctx, AOut, "/Length %zu>>\nstream\n", ALen);
    fz_append_data(ctx, AOut, AData, ALen);
    fz_append_string(ctx, AOut, "\nendstream\nendobj\n");
  }
  fz_always(ctx) { fz_drop_buffer(ctx, packed); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Inside fz_try. Object ANum of the graph as "N 0 obj ... endobj"; a stream with its bytes
// as stored (compressed once when stored without a filter).
void PrintObject(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, int ANum) {
  pdf_obj* ref = pdf_new_indirect(ctx, G.Doc, ANum, 0);
  fz_buffer* raw = nullptr;
  fz_var(raw);
  fz_try(ctx) {
    pdf_obj* obj = pdf_resolve_indirect(ctx, ref);
    if (pdf_is_stream(ctx, ref) && pdf_is_dict(ctx, obj)) {
      // The raw bytes are still encoded, which matches the /Filter entry that is copied along with
      // the dictionary.
      raw = pdf_load_raw_stream_number(ctx, G.Doc, ANum);
      unsigned char* data = nullptr;
      const size_t len = fz_buffer_storage(ctx, raw, &data);
      PrintStream(ctx, G, AOut, G.NewNumber[ANum], obj, data, len, pdf_dict_get(ctx, obj, PDF_NAME(Filter)) != nullptr);
    } else {
      fz_append_printf(ctx, AOut, "%d 0 obj\n", G.NewNumber[ANum]);
      PrintValue(ctx, G, AOut, obj, 0);
      fz_append_string(ctx, AOut, "\nendobj\n");
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, raw);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Inside fz_try. Page APage of G's document as a form XObject ANumber (PdfPageForm.h), its
// resources in G's numbers (reached before). AGeometry receives how it shows the page.
void PrintPageForm(fz_context* ctx, const TStreamGraph& G, fz_buffer* AOut, int ANumber, pdf_obj* APage,
                   TPageFormGeometry& AGeometry) {
  AGeometry = PageFormGeometry(ctx, APage);
  // Made before the try, when there is nothing else to release; from here on fz_always owns the
  // drop.
  fz_buffer* content = JoinedPageContent(ctx, APage);
  pdf_obj* dict = nullptr;
  fz_var(dict);
  fz_try(ctx) {
    dict = NewPageFormDict(ctx, G.Doc, AGeometry);
    pdf_obj* res = pdf_dict_get_inheritable(ctx, APage, PDF_NAME(Resources));
    // The entry still holds the document's own numbers, which PrintStream translates. Resources
    // not reached and numbered beforehand would turn into null.
    if (res) pdf_dict_put(ctx, dict, PDF_NAME(Resources), res);
    PrintStream(ctx, G, AOut, ANumber, dict, content->data, content->len, false);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, dict);
    fz_drop_buffer(ctx, content);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Page APage of G's document appended to APage's objects as its form XObject (number
// APage.Number); returns how the form shows the page.
TPageFormGeometry AppendPageForm(const TStreamGraph& G, TStreamedPage& AOut, pdf_obj* APage) {
  fz_buffer* form = nullptr;
  TPageFormGeometry geometry;
  mu::MuCall([&](fz_context* c) {
    form = fz_new_buffer(c, 4096);
    fz_try(c) { PrintPageForm(c, G, form, AOut.Number, APage, geometry); }
    fz_catch(c) {
      fz_drop_buffer(c, form);
      form = nullptr;
      fz_rethrow(c);
    }
  });
  // Taken before the append, so it is the position where the form starts within the page's block.
  AOut.Offsets.emplace_back(AOut.Number, static_cast<int64_t>(AOut.Objects.size()));
  AOut.Objects.append(reinterpret_cast<const char*>(form->data), form->len);
  fz_drop_buffer(mu::Ctx(), form);
  return geometry;
}

// Numbers for the objects reached and not numbered yet, from ANext (a block of them).
void Number(TStreamGraph& G, std::atomic<int>& ANext) {
  int pending = 0;
  for (int i = 0; i < G.Count; ++i) pending += G.NewNumber[G.Order[i]] == TStreamGraph::Pending;
  // One fetch_add reserves the whole block, so threads numbering at the same time get separate
  // ranges. With the counter at 10 and 3 pending objects, these get 10, 11 and 12 and the counter
  // moves to 13.
  int next = ANext.fetch_add(pending);
  for (int i = 0; i < G.Count; ++i)
    if (G.NewNumber[G.Order[i]] == TStreamGraph::Pending) G.NewNumber[G.Order[i]] = next++;
}

// Prints every object of the graph into AOut (made here), with the offset of each.
void PrintAll(TStreamGraph& G, std::string& AOut, std::vector<std::pair<int, int64_t>>& AOffsets) {
  // Sized out here and filled through a plain pointer, so that no C++ allocation happens inside
  // MuPDF's error scope.
  AOffsets.resize(static_cast<size_t>(G.Count));
  std::pair<int, int64_t>* offsets = AOffsets.data();
  fz_buffer* out = nullptr;
  mu::MuCall([&](fz_context* ctx) {
    out = fz_new_buffer(ctx, 64 * 1024);
    for (int i = 0; i < G.Count; ++i) {
      // Noted before the object is printed, and relative to the start of this block. Record gets
      // the file position once the block is written.
      offsets[i] = {G.NewNumber[G.Order[i]], static_cast<int64_t>(out->len)};
      PrintObject(ctx, G, out, G.Order[i]);
    }
  });
  fz_context* ctx = mu::Ctx();
  if (out) {
    AOut.assign(reinterpret_cast<const char*>(out->data), out->len);
    fz_drop_buffer(ctx, out);
  }
}

// MuPDF's text of AValue printed with the graph's numbers.
std::string Printed(TStreamGraph& G, pdf_obj* AValue, bool AItems) {
  fz_buffer* out = nullptr;
  std::string text;
  mu::MuCall([&](fz_context* ctx) {
    out = fz_new_buffer(ctx, 256);
    if (AItems && pdf_is_array(ctx, AValue)) {
      const int n = pdf_array_len(ctx, AValue);
      for (int i = 0; i < n; ++i) {
        fz_append_byte(ctx, out, ' ');
        PrintValue(ctx, G, out, pdf_array_get(ctx, AValue, i), 1);
      }
    } else if (AItems && pdf_is_dict(ctx, AValue)) {
      PrintEntries(ctx, G, out, AValue, 0, false);
    } else {
      PrintValue(ctx, G, out, AValue, 0);
    }
  });
  if (out) {
    text.assign(reinterpret_cast<const char*>(out->data), out->len);
    fz_drop_buffer(mu::Ctx(), out);
  }
  return text;
}

EAtomicWrite WriteFailure(const std::string& AName, int AErrno) {
  const std::string reason = std::strerror(AErrno);
  return EAtomicWrite("cannot write " + AName + ": " + reason, reason);
}

// The bytes of ABuffer, which is dropped (none for null).
std::string TakeBytes(fz_buffer* ABuffer) {
  // A null buffer gives an empty string.
  if (!ABuffer) return {};
  std::string out(reinterpret_cast<const char*>(ABuffer->data), ABuffer->len);
  fz_drop_buffer(mu::Ctx(), ABuffer);
  return out;
}

}  // namespace

// The images shared between pages: tag -> the image's objects, written with the first page
// that draws it.
struct TPdfStreamWriter::TShared {
  // Objects and Offsets are filled when a page first serializes the image and emptied once it is
  // in the file. Number stays, for the references of later pages.
  struct TImage {
    int Number = 0;
    std::string Objects;
    std::vector<std::pair<int, int64_t>> Offsets;
    bool Written = false;
  };
  // Guards Images, Fonts and FontNumbers, which SerializePage uses. The Source fields are used by
  // the writing methods without it, so those calls must not overlap.
  std::mutex Lock;
  std::map<std::string, TImage> Images;
  // Collects the uses of each face from the pages as they are serialized; WriteFonts turns them
  // into font objects at the end.
  TFaceFontSet Fonts;
  std::map<int, int> FontNumbers;  // merged font key -> its Type0's number in the file
  // Source pages written as they are: what of the source is in the file already.
  std::unique_ptr<TStreamGraph> Source;
  const TPdfDocument* SourceDocument = nullptr;
  uint64_t SourceGeneration = 0;
};

TPdfStreamWriter::TPdfStreamWriter(int AFd, std::string AName)
    : FFd(AFd), FName(std::move(AName)), FShared(std::make_unique<TShared>()) {
  // Reserved before any page: each page names the tree as its /Parent, and Finish maps the
  // skeleton's catalog to this one. The two objects themselves are written near the end of the
  // file.
  FPagesNumber = NewNumber();
  FCatalogNumber = NewNumber();
  FBuffer.reserve(1 << 20);
  // The second line is a comment with bytes above 127, the usual PDF hint to transfer programs
  // that the file is binary.
  Write("%PDF-1.7\n%\xC2\xB5\xC2\xB6\n\n");
}

TPdfStreamWriter::~TPdfStreamWriter() = default;

void TPdfStreamWriter::Write(const char* AData, size_t ALen) {
  FBuffer.append(AData, ALen);
  // Counts the bytes handed over, flushed or not. The cross-reference table is built from it, so
  // nothing else may write to the descriptor in between.
  FOffset += static_cast<int64_t>(ALen);
  if (FBuffer.size() >= (1u << 20)) Flush();
}

void TPdfStreamWriter::Flush() {
  const char* p = FBuffer.data();
  size_t left = FBuffer.size();
  while (left > 0) {
    // write may take fewer bytes than offered; the loop then goes on with the rest. A call
    // interrupted by a signal is simply repeated.
    const ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // Part of the buffer may already be in the file, so it is dropped rather than left for a
      // later Flush to write a second time. errno is saved first, as other calls may change it.
      FBuffer.clear();
      throw WriteFailure(FName, err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  FBuffer.clear();
}

// Prepares a page in memory without touching the buffer, the offset or the page list; WritePage or
// WriteSideBySidePage appends the result. The order matters: reach, then number the page, its
// fonts, its other objects and its images, then print, because a reference without a number prints
// as null.
TStreamedPage TPdfStreamWriter::SerializePage(TPdfDocument& ADocument, int AIndex, bool AAsForm) {
  ADocument.CheckActive();
  pdf_document* doc = ADocument.MuPdfDocument();
  TStreamGraph g(doc, true);
  TStreamedPage page;
  pdf_obj* pageObj = nullptr;
  // The entries a PDF page may inherit from its tree. The tree written by Finish holds none of
  // them, so they have to move into the page.
  static const pdf_obj* const inheritable[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                                PDF_NAME(Rotate)};
  fz_rect media{};
  mu::MuCall([&](fz_context* c) {
    mu::CheckPageLookup(c, doc, AIndex);
    pageObj = pdf_lookup_page_obj(c, doc, AIndex);
    // A form needs just its resources as objects: the page content is joined and printed by
    // AppendPageForm, and annotations are not carried.
    if (AAsForm) {
      Reach(c, g, pdf_dict_get_inheritable(c, pageObj, PDF_NAME(Resources)), 0);
      ReachAll(c, g, 0);
      return;
    }
    const int self = pdf_to_num(c, pageObj);
    // Marked before anything is followed, so that a reference back to the page, such as an
    // annotation's /P, later prints with the page's new number, while the page object stays out of
    // the print list.
    if (self > 0 && self < g.Length) g.NewNumber[self] = TStreamGraph::Pending;
    const int n = pdf_dict_len(c, pageObj);
    for (int k = 0; k < n; ++k) {
      pdf_obj* key = pdf_dict_get_key(c, pageObj, k);
      // Finish writes a /Parent of its own, pointing to the new tree.
      if (pdf_name_eq(c, key, PDF_NAME(Parent))) continue;
      Reach(c, g, pdf_dict_get_val(c, pageObj, k), 0);
    }
    for (const pdf_obj* key : inheritable)
      if (!pdf_dict_get(c, pageObj, const_cast<pdf_obj*>(key)))
        Reach(c, g, pdf_dict_get_inheritable(c, pageObj, const_cast<pdf_obj*>(key)), 0);
    ReachAll(c, g, 0);
    media = pdf_to_rect(c, pdf_dict_get_inheritable(c, pageObj, PDF_NAME(MediaBox)));
  });
  if (g.Overflow) throw EPdfException("The page's objects are nested too deeply");
  // Taken from the media box alone, without regard to /Rotate: a turned page reports its unturned
  // size.
  page.Width = media.x1 - media.x0;
  page.Height = media.y1 - media.y0;
  int self = 0;
  mu::MuCall([&](fz_context* c) { self = pdf_to_num(c, pageObj); });
  page.Number = NewNumber();
  if (self > 0 && self < g.Length) g.NewNumber[self] = page.Number;

  // Fonts of a face: the page draws the face's merged font, written once at the end; one
  // whose face cannot be merged is written with the page.
  const int followFrom = g.Count;
  for (int i = 0; i < g.FontCount; ++i) {
    const int num = g.Fonts[i];
    pdf_obj* ref = nullptr;
    mu::MuCall([&](fz_context* c) { ref = pdf_new_indirect(c, doc, num, 0); });
    std::optional<TFaceUse> use = ReadFaceUse(ref);
    mu::MuTry([&](fz_context* c) { pdf_drop_obj(c, ref); });
    int number = 0;
    if (use) {
      std::lock_guard<std::mutex> lock(FShared->Lock);
      const int key = FShared->Fonts.Add(*use);
      if (key >= 0) {
        // The first page to use a face reserves the number of the merged font and later pages get
        // the same one. They refer to an object that does not exist until WriteFonts prints it.
        auto [it, added] = FShared->FontNumbers.emplace(key, 0);
        if (added) it->second = NewNumber();
        number = it->second;
      }
    }
    if (number > 0) {
      g.NewNumber[num] = number;
    } else {
      // Still pending, so Number gives it a number like any other object of the page.
      g.Order[g.Count++] = num;
    }
  }
  if (g.Count > followFrom) {
    // Face fonts found in this second pass must go into Order. The loop over Fonts is over, so one
    // filed there now would stay without a number.
    g.ShareFonts = false;
    mu::MuCall([&](fz_context* c) { ReachAll(c, g, followFrom); });
  }
  // After the fonts, so that what they added is included. Shared images are not in Order and get
  // their numbers below.
  Number(g, FNextNumber);

  // Shared images: the first page to bring one serializes it (outside the lock; a page that
  // brought it at the same time wins the race and this copy is left unused).
  for (int i = 0; i < g.ImageCount; ++i) {
    const int num = g.Images[i];
    const std::string tag = g.ImageTags[i];
    // Listed even when another page has serialized the image: pages can be written in a different
    // order, and whichever comes first has to bring it along.
    page.Images.push_back(tag);
    {
      std::lock_guard<std::mutex> lock(FShared->Lock);
      if (auto it = FShared->Images.find(tag); it != FShared->Images.end()) {
        g.NewNumber[num] = it->second.Number;
        continue;
      }
    }
    // A graph without sharing, or the tagged image would be set apart again and not printed. What
    // it refers to, such as a soft mask, is numbered and stored with it.
    TStreamGraph image(doc, false);
    mu::MuCall([&](fz_context* c) {
      pdf_obj* ref = pdf_new_indirect(c, doc, num, 0);
      fz_try(c) {
        ReachNumber(c, image, ref);
        ReachAll(c, image, 0);
      }
      fz_always(c) { pdf_drop_obj(c, ref); }
      fz_catch(c) { fz_rethrow(c); }
    });
    if (image.Overflow) throw EPdfException("The page's objects are nested too deeply");
    Number(image, FNextNumber);
    TShared::TImage entry;
    entry.Number = image.NewNumber[num];
    PrintAll(image, entry.Objects, entry.Offsets);
    std::lock_guard<std::mutex> lock(FShared->Lock);
    // emplace keeps an entry that is already there, so both pages of a race refer to the same
    // number. The numbers of the unused copy end up as free entries in the table.
    auto [it, added] = FShared->Images.emplace(tag, std::move(entry));
    g.NewNumber[num] = it->second.Number;
  }

  PrintAll(g, page.Objects, page.Offsets);
  if (AAsForm) {
    // The form joins the same block as its resources, so one Offsets list covers both.
    const TPageFormGeometry geometry = AppendPageForm(g, page, pageObj);
    page.Width = geometry.Width;
    page.Height = geometry.Height;
    page.Shown = {geometry.Shown.a, geometry.Shown.b, geometry.Shown.c, geometry.Shown.d, geometry.Shown.e, geometry.Shown.f};
    return page;
  }
  // The page's own entries; those it inherits are written into it.
  fz_buffer* entries = nullptr;
  pdf_obj* annots = nullptr;
  mu::MuCall([&](fz_context* c) {
    entries = fz_new_buffer(c, 512);
    const int n = pdf_dict_len(c, pageObj);
    for (int k = 0; k < n; ++k) {
      pdf_obj* key = pdf_dict_get_key(c, pageObj, k);
      if (pdf_name_eq(c, key, PDF_NAME(Parent)) || pdf_name_eq(c, key, PDF_NAME(Type)) || Skipped(c, key)) continue;
      if (pdf_name_eq(c, key, PDF_NAME(Annots))) {
        // Kept apart from the other entries, because Finish may add the skeleton's annotations to
        // the same array.
        annots = pdf_dict_get_val(c, pageObj, k);
        continue;
      }
      PrintLeaf(c, entries, key);
      PrintValue(c, g, entries, pdf_dict_get_val(c, pageObj, k), 1);
    }
    for (const pdf_obj* key : inheritable) {
      pdf_obj* k = const_cast<pdf_obj*>(key);
      if (pdf_dict_get(c, pageObj, k)) continue;
      pdf_obj* v = pdf_dict_get_inheritable(c, pageObj, k);
      if (!v) continue;
      PrintLeaf(c, entries, k);
      PrintValue(c, g, entries, v, 1);
    }
  });
  // The page object is not printed yet: its entries wait as text until Finish can add the parent
  // and the complete list of annotations.
  page.Entries = TakeBytes(entries);
  if (annots) page.Annots = Printed(g, annots, true);
  return page;
}

void TPdfStreamWriter::Record(int ANumber, int64_t AOffset) {
  if (ANumber <= 0) return;
  // Numbers arrive in no fixed order, so the table grows with room to spare: number 100 makes it
  // 216 long. Slots left at 0 mean "not written"; no object can start there, as the header does.
  if (static_cast<size_t>(ANumber) >= FObjectOffsets.size())
    FObjectOffsets.resize(static_cast<size_t>(ANumber) * 2 + 16, 0);
  FObjectOffsets[static_cast<size_t>(ANumber)] = AOffset;
}

void TPdfStreamWriter::WriteObjects(TStreamedPage& APage) {
  if (FFinished) throw EPdfException("The file is already complete");
  for (const std::string& tag : APage.Images) {
    std::lock_guard<std::mutex> lock(FShared->Lock);
    auto it = FShared->Images.find(tag);
    if (it == FShared->Images.end() || it->second.Written) continue;
    TShared::TImage& image = it->second;
    // Must come before Write, which moves FOffset. An object 120 bytes into a block that starts at
    // 5000 is recorded at 5120.
    for (const auto& [num, offset] : image.Offsets) Record(num, FOffset + offset);
    Write(image.Objects);
    image.Written = true;
    // Swapping with an empty string releases the memory, which clear() need not do; the entry
    // itself lives as long as the writer.
    std::string().swap(image.Objects);
    std::vector<std::pair<int, int64_t>>().swap(image.Offsets);
  }
  for (const auto& [num, offset] : APage.Offsets) Record(num, FOffset + offset);
  Write(APage.Objects);
  std::string().swap(APage.Objects);
}

void TPdfStreamWriter::WritePage(TStreamedPage APage) {
  if (APage.Empty()) return;
  WriteObjects(APage);
  TWrittenPage page;
  page.Number = APage.Number;
  page.Entries = std::move(APage.Entries);
  page.Annots = std::move(APage.Annots);
  page.Width = APage.Width;
  page.Height = APage.Height;
  // The order of these calls is the page order of the file, and Finish matches the skeleton's
  // pages to it by index.
  FPages.push_back(std::move(page));
}

// The graph returned remembers across calls which source objects have their numbers, so a font
// used by many source pages is copied once. The reference is good until the graph is replaced or
// reset.
TStreamGraph& TPdfStreamWriter::SourceGraph(TPdfDocument& ASource) {
  if (FFinished) throw EPdfException("The file is already complete");
  ASource.CheckActive();
  std::unique_ptr<TStreamGraph>& known = FShared->Source;
  // The numbers mean something for one document in one state. A different document or a new
  // generation starts over, and copies again what it needs.
  if (!known || FShared->SourceDocument != &ASource || FShared->SourceGeneration != ASource.Generation()) {
    known = std::make_unique<TStreamGraph>(ASource.MuPdfDocument(), false);
    FShared->SourceDocument = &ASource;
    FShared->SourceGeneration = ASource.Generation();
  }
  return *known;
}

// ATranslated has to come from SerializePage with AAsForm, as its number is drawn as a form
// XObject and its Shown matrix places it.
void TPdfStreamWriter::WriteSideBySidePage(TPdfDocument& ASource, int AIndex, TStreamedPage ATranslated) {
  if (ATranslated.Empty()) return;
  TStreamGraph& g = SourceGraph(ASource);
  pdf_document* doc = ASource.MuPdfDocument();
  try {
    // Empties the print list alone. NewNumber keeps its entries, so objects written with earlier
    // pages are referred to and not printed again.
    g.Count = 0;
    pdf_obj* pageObj = nullptr;
    mu::MuCall([&](fz_context* c) {
      mu::CheckPageLookup(c, doc, AIndex);
      pageObj = pdf_lookup_page_obj(c, doc, AIndex);
      Reach(c, g, pdf_dict_get_inheritable(c, pageObj, PDF_NAME(Resources)), 0);
      ReachAll(c, g, 0);
    });
    if (g.Overflow) throw EPdfException("The page's objects are nested too deeply");
    Number(g, FNextNumber);
    TStreamedPage left;
    left.Number = NewNumber();
    PrintAll(g, left.Objects, left.Offsets);
    const TPageFormGeometry geometry = AppendPageForm(g, left, pageObj);
    WriteObjects(left);
    WriteObjects(ATranslated);
    // The page: both forms side by side.
    const float leftWidth = geometry.Width;
    const int content = NewNumber();
    fz_buffer* text = nullptr;
    std::string contentObject;
    mu::MuCall([&](fz_context* c) {
      fz_buffer* drawn = SideBySideContent(c, leftWidth);
      fz_try(c) {
        text = fz_new_buffer(c, 256);
        PrintStream(c, g, text, content, nullptr, drawn->data, drawn->len, false);
      }
      fz_always(c) { fz_drop_buffer(c, drawn); }
      fz_catch(c) { fz_rethrow(c); }
    });
    contentObject.assign(reinterpret_cast<const char*>(text->data), text->len);
    fz_drop_buffer(mu::Ctx(), text);
    // The content stream belongs to neither form's block, so its position is recorded by hand,
    // just before it is written.
    Record(content, FOffset);
    Write(contentObject);
    TWrittenPage page;
    page.Number = NewNumber();
    page.Width = leftWidth + ATranslated.Width;
    // A source of 612 by 792 beside a translation of 595 by 842 gives a page of 1207 by 842.
    page.Height = std::max(geometry.Height, ATranslated.Height);
    // The box printed as MuPDF prints numbers (a shortened one would move the page's origin).
    fz_buffer* box = nullptr;
    mu::MuCall([&](fz_context* c) {
      box = fz_new_buffer(c, 96);
      pdf_obj* rect = pdf_new_rect(c, doc, fz_make_rect(0, 0, page.Width, page.Height));
      fz_try(c) {
        fz_append_string(c, box, "/MediaBox");
        PrintValue(c, g, box, rect, 1);
        fz_append_string(c, box, "/Rotate 0");
      }
      fz_always(c) { pdf_drop_obj(c, rect); }
      fz_catch(c) { fz_rethrow(c); }
    });
    page.Entries = TakeBytes(box);
    // The two resource names have to be the ones that the content from SideBySideContent draws.
    page.Entries += "/Resources<</XObject<</PdftSrc " + std::to_string(left.Number) +
                   " 0 R/PdftTr " + std::to_string(ATranslated.Number) + " 0 R>>>>/Contents " + std::to_string(content) +
                   " 0 R";
    const fz_matrix& l = geometry.Shown;
    page.Left = {l.a, l.b, l.c, l.d, l.e, l.f};
    // fz_concat applies its first matrix first: the form is placed as on a page of its own, then
    // moved right by the source's width. With a source 612 wide, x = 10 ends up at 622.
    const fz_matrix r = fz_concat(fz_make_matrix(ATranslated.Shown[0], ATranslated.Shown[1], ATranslated.Shown[2],
                                                 ATranslated.Shown[3], ATranslated.Shown[4], ATranslated.Shown[5]),
                                  fz_translate(leftWidth, 0));
    page.Right = {r.a, r.b, r.c, r.d, r.e, r.f};
    page.SideBySide = true;
    FPages.push_back(std::move(page));
  } catch (...) {
    // After a failure midway some objects count as copied without being in the file, so the graph
    // is given up and g is no longer valid.
    FShared->Source.reset();
    throw;
  }
}

// Has one entry for each page written, so the index is the page's. The first six values place the
// source form, the last six the translated one.
std::vector<std::array<float, 12>> TPdfStreamWriter::SideBySideMatrices() const {
  std::vector<std::array<float, 12>> out;
  for (const TWrittenPage& p : FPages) {
    std::array<float, 12> m{};
    std::copy(p.Left.begin(), p.Left.end(), m.begin());
    std::copy(p.Right.begin(), p.Right.end(), m.begin() + 6);
    out.push_back(m);
  }
  return out;
}

void TPdfStreamWriter::WriteSourcePage(TPdfDocument& ASource, int AIndex) {
  TStreamGraph& known = SourceGraph(ASource);
  pdf_document* doc = ASource.MuPdfDocument();
  try {
    WriteSourcePageWith(known, doc, AIndex);
  } catch (...) {
    // Numbers given to objects never written: the next page copies what it needs anew.
    FShared->Source.reset();
    throw;
  }
}

// The page's own dictionary is not copied. Its kept entries are printed as text for Finish, and
// references to objects from earlier pages resolve through the numbers still held in g.
void TPdfStreamWriter::WriteSourcePageWith(TStreamGraph& g, pdf_document* doc, int AIndex) {
  // Starts a new print list; the numbers of objects already copied stay.
  g.Count = 0;
  // What a copied page keeps (as MuPDF's page copy does): its content, resources, boxes and
  // turn, inherited ones included; links are carried on their own.
  static const pdf_obj* const kept[] = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox),
                                        PDF_NAME(CropBox),  PDF_NAME(BleedBox),  PDF_NAME(TrimBox),
                                        PDF_NAME(ArtBox),   PDF_NAME(Rotate),    PDF_NAME(UserUnit)};
  pdf_obj* pageObj = nullptr;
  fz_rect media{};
  mu::MuCall([&](fz_context* c) {
    mu::CheckPageLookup(c, doc, AIndex);
    pageObj = pdf_lookup_page_obj(c, doc, AIndex);
    for (const pdf_obj* key : kept) Reach(c, g, pdf_dict_get_inheritable(c, pageObj, const_cast<pdf_obj*>(key)), 0);
    ReachAll(c, g, 0);
    media = pdf_to_rect(c, pdf_dict_get_inheritable(c, pageObj, PDF_NAME(MediaBox)));
  });
  if (g.Overflow) throw EPdfException("The page's objects are nested too deeply");
  Number(g, FNextNumber);
  TStreamedPage page;
  page.Number = NewNumber();
  // As in SerializePage, the size is that of the media box before /Rotate.
  page.Width = media.x1 - media.x0;
  page.Height = media.y1 - media.y0;
  PrintAll(g, page.Objects, page.Offsets);
  fz_buffer* entries = nullptr;
  mu::MuCall([&](fz_context* c) {
    entries = fz_new_buffer(c, 512);
    for (const pdf_obj* key : kept) {
      pdf_obj* k = const_cast<pdf_obj*>(key);
      pdf_obj* v = pdf_dict_get_inheritable(c, pageObj, k);
      if (!v) continue;
      PrintLeaf(c, entries, k);
      PrintValue(c, g, entries, v, 1);
    }
  });
  page.Entries = TakeBytes(entries);
  WritePage(std::move(page));
}

std::vector<std::pair<float, float>> TPdfStreamWriter::PageSizes() const {
  std::vector<std::pair<float, float>> sizes;
  sizes.reserve(FPages.size());
  for (const TWrittenPage& p : FPages) sizes.emplace_back(p.Width, p.Height);
  return sizes;
}

// Runs from Finish, when the uses of all serialized pages have been collected. A page serialized
// later would refer to a font that lacks its characters or is not in the file.
void TPdfStreamWriter::WriteFonts() {
  std::lock_guard<std::mutex> lock(FShared->Lock);
  if (FShared->FontNumbers.empty()) return;
  // A temporary document that holds the merged fonts just long enough to be copied into the file.
  TPdfDocument fonts;
  if (!fonts.NewDocument()) throw EPdfException("Cannot create a document");
  pdf_document* doc = fonts.MuPdfDocument();
  const std::map<int, int> written = FShared->Fonts.Write(doc);
  // Made after the fonts are written into the document, since its arrays are sized to the number
  // of objects at this moment.
  TStreamGraph g(doc, false);
  for (const auto& [key, type0] : written) {
    auto it = FShared->FontNumbers.find(key);
    if (it == FShared->FontNumbers.end() || type0 <= 0 || type0 >= g.Length || g.NewNumber[type0] != 0) continue;
    // The pages already refer to this number, so the font must take it. Number leaves it alone and
    // numbers just the objects reached from the font.
    g.NewNumber[type0] = it->second;
    g.Order[g.Count++] = type0;
  }
  mu::MuCall([&](fz_context* c) { ReachAll(c, g, 0); });
  WriteGraph(g);
}

// Expects the objects to be reached already. Printing goes to memory first, so the offsets can be
// recorded before Write moves FOffset.
void TPdfStreamWriter::WriteGraph(TStreamGraph& AGraph) {
  Number(AGraph, FNextNumber);
  std::string objects;
  std::vector<std::pair<int, int64_t>> offsets;
  PrintAll(AGraph, objects, offsets);
  for (const auto& [num, offset] : offsets) Record(num, FOffset + offset);
  Write(objects);
}

// ASkeleton, when given, supplies catalog entries, document information and further annotations;
// its page i stands for the i-th page written. A second call after success does nothing.
void TPdfStreamWriter::Finish(TPdfDocument* ASkeleton) {
  if (FFinished) return;
  const auto record = [&](int ANum) { Record(ANum, FOffset); };
  WriteFonts();
  std::string catalogEntries;
  std::vector<std::string> carriedAnnots(FPages.size());
  int info = 0;
  if (ASkeleton) {
    ASkeleton->CheckActive();
    // Done before the graph is made, whose arrays fit the cross-reference length found then.
    ASkeleton->PrepareForSave();
    pdf_document* doc = ASkeleton->MuPdfDocument();
    TStreamGraph g(doc, false);
    // Pages beyond the shorter of the two lists have no partner: further written pages get no
    // carried annotations, and references to further skeleton pages print as null.
    const int pages = std::min<int>(ASkeleton->PageCount(), static_cast<int>(FPages.size()));
    pdf_obj* root = nullptr;
    pdf_obj* infoObj = nullptr;
    std::vector<pdf_obj*> annots(static_cast<size_t>(pages), nullptr);
    // Plain pointers for use inside MuCall, where the vectors must not grow or throw.
    pdf_obj** annotsOf = annots.data();
    const int* numbers = nullptr;
    std::vector<int> pageNumbers;
    for (const TWrittenPage& p : FPages) pageNumbers.push_back(p.Number);
    numbers = pageNumbers.data();
    mu::MuCall([&](fz_context* c) {
      pdf_obj* trailer = pdf_trailer(c, doc);
      root = pdf_dict_get(c, trailer, PDF_NAME(Root));
      const int rootNum = pdf_to_num(c, root);
      // Catalog and tree are written by hand below. Presetting their numbers keeps the skeleton's
      // own from being copied and directs references to the new ones.
      if (rootNum > 0 && rootNum < g.Length) g.NewNumber[rootNum] = FCatalogNumber;
      const int treeNum = pdf_to_num(c, pdf_dict_get(c, root, PDF_NAME(Pages)));
      if (treeNum > 0 && treeNum < g.Length) g.NewNumber[treeNum] = FPagesNumber;
      for (int i = 0; i < pages; ++i) {
        pdf_obj* p = pdf_lookup_page_obj(c, doc, i);
        const int num = pdf_to_num(c, p);
        // This is what makes outline entries and links work: a destination on the skeleton's page
        // 2 prints as a reference to the page written at that index.
        if (num > 0 && num < g.Length) g.NewNumber[num] = numbers[i];
        annotsOf[i] = pdf_dict_get(c, p, PDF_NAME(Annots));
        // A link may name a page further on that has no number yet. ReachNumber passes over it,
        // and the number is set by the time anything is printed.
        Reach(c, g, annotsOf[i], 1);
      }
      const int n = pdf_dict_len(c, root);
      for (int k = 0; k < n; ++k) {
        pdf_obj* key = pdf_dict_get_key(c, root, k);
        // Both are written with the new catalog; copied entries would double them.
        if (pdf_name_eq(c, key, PDF_NAME(Pages)) || pdf_name_eq(c, key, PDF_NAME(Type))) continue;
        Reach(c, g, pdf_dict_get_val(c, root, k), 1);
      }
      infoObj = pdf_dict_get(c, trailer, PDF_NAME(Info));
      Reach(c, g, infoObj, 0);
      ReachAll(c, g, 0);
    });
    // Has to come before the catalog entries and annotations are printed, as they refer to the
    // numbers given here.
    WriteGraph(g);
    fz_buffer* entries = nullptr;
    mu::MuCall([&](fz_context* c) {
      entries = fz_new_buffer(c, 256);
      const int n = pdf_dict_len(c, root);
      for (int k = 0; k < n; ++k) {
        pdf_obj* key = pdf_dict_get_key(c, root, k);
        if (pdf_name_eq(c, key, PDF_NAME(Pages)) || pdf_name_eq(c, key, PDF_NAME(Type))) continue;
        PrintLeaf(c, entries, key);
        PrintValue(c, g, entries, pdf_dict_get_val(c, root, k), 1);
      }
      // The trailer needs a reference, so an information dictionary stored directly, or none at
      // all, leaves info at 0 and no /Info is written.
      const int infoNum = pdf_is_indirect(c, infoObj) ? pdf_to_num(c, infoObj) : 0;
      if (infoNum > 0 && infoNum < g.Length) info = g.NewNumber[infoNum];
    });
    if (entries) {
      catalogEntries.assign(reinterpret_cast<const char*>(entries->data), entries->len);
      fz_drop_buffer(mu::Ctx(), entries);
    }
    for (int i = 0; i < pages; ++i)
      if (annots[static_cast<size_t>(i)]) carriedAnnots[static_cast<size_t>(i)] = Printed(g, annots[static_cast<size_t>(i)], true);
  }

  // The pages, their tree and the catalog.
  for (size_t i = 0; i < FPages.size(); ++i) {
    const TWrittenPage& p = FPages[i];
    record(p.Number);
    std::string text = std::to_string(p.Number) + " 0 obj\n<</Type/Page/Parent " + std::to_string(FPagesNumber) +
                       " 0 R" + p.Entries;
    // The items in both lists carry a leading space, so they can simply be put one after the
    // other.
    if (!p.Annots.empty() || !carriedAnnots[i].empty()) text += "/Annots[" + p.Annots + carriedAnnots[i] + "]";
    text += ">>\nendobj\n";
    Write(text);
  }
  record(FPagesNumber);
  // The tree is a single node with every page directly under it, so /Count is also the number of
  // kids.
  std::string tree = std::to_string(FPagesNumber) + " 0 obj\n<</Type/Pages/Count " + std::to_string(FPages.size()) +
                     "/Kids[";
  for (size_t i = 0; i < FPages.size(); ++i) {
    tree += (i % 10 == 0 ? "\n" : " ") + std::to_string(FPages[i].Number) + " 0 R";
  }
  tree += "]>>\nendobj\n";
  Write(tree);
  record(FCatalogNumber);
  Write(std::to_string(FCatalogNumber) + " 0 obj\n<</Type/Catalog/Pages " + std::to_string(FPagesNumber) + " 0 R" +
        catalogEntries + ">>\nendobj\n");

  // Cross-reference table: numbers given out but never written (pages left out, an image
  // serialized twice at once) are free, linked from object 0.
  const int size = FNextNumber.load();
  // The counter stands one past the highest number given out, so no number may be taken from here
  // on. The table must also cover numbers that were never recorded.
  if (static_cast<size_t>(size) > FObjectOffsets.size()) FObjectOffsets.resize(static_cast<size_t>(size), 0);
  const int64_t xref = FOffset;
  Write("xref\n0 " + std::to_string(size) + "\n");
  std::vector<int> nextFree(static_cast<size_t>(size), 0);
  int following = 0;
  // Going down lets each free entry name the next higher one. With 4 and 7 free, 7 holds 0, 4
  // holds 7 and object 0 holds 4.
  for (int n = size - 1; n >= 1; --n)
    if (FObjectOffsets[static_cast<size_t>(n)] == 0) {
      nextFree[static_cast<size_t>(n)] = following;
      following = n;
    }
  char line[32];
  std::snprintf(line, sizeof line, "%010d 65535 f \n", following);
  // An entry must be exactly 20 bytes, as readers find it by multiplication: 10 digits, a space, 5
  // digits, a space, the letter, a space and a newline.
  Write(line, 20);
  for (int n = 1; n < size; ++n) {
    const int64_t at = FObjectOffsets[static_cast<size_t>(n)];
    if (at > 0)
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
    else
      std::snprintf(line, sizeof line, "%010d 00001 f \n", nextFree[static_cast<size_t>(n)]);
    Write(line, 20);
  }
  std::string trailer = "trailer\n<</Size " + std::to_string(size) + "/Root " + std::to_string(FCatalogNumber) + " 0 R";
  if (info > 0) trailer += "/Info " + std::to_string(info) + " 0 R";
  // startxref gives the position where the word xref begins, taken before the table was written.
  trailer += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Write(trailer);
  Flush();
  // Set after the last flush, so a failed write does not leave the file marked as complete.
  FFinished = true;
}

}  // namespace pdft
