#pragma once
// A PDF written page by page, for documents too long to hold whole: each finished page goes
// to the file as soon as it is handed over, and only what the end of the file needs (the
// object offsets, each page's small dictionary) stays in memory.
//
// A page is first serialized (SerializePage) from the document it was composed in: every
// object the page reaches, and not its parent, gets a number of this file and is printed
// with its references renumbered; streams are copied as they are stored, with their filters
// (a stream stored without a filter is compressed once, as a save would). A font tagged with
// its face (TPdfAuthoring::SetFaceTags) is not written with the page: the page draws the
// face's merged font (TFaceFontSet, PdfFontSharing.h), one for all pages, written once at the
// end with the glyphs of every page. An image tagged
// with its source object (TagSourceImages, PdfPageSharing.h) is serialized once for the
// whole file: later pages bringing the same tag draw that first copy. Serializing runs on
// any thread (the one that owns the page's document), so the pages of a parallel run are
// serialized where they were composed, without a save and a re-read in between.
//
// WritePage then appends a serialized page to the file, on the thread that writes it, in the
// order the pages are to have. Finish writes the pages' dictionaries, the page tree, the
// catalog and the information dictionary (taken from a document of empty pages standing
// for the written ones, where links, outline and page labels were made), the cross-
// reference table and the trailer. Pages serialized but never written (a page left out)
// leave only unused numbers behind.
//
//   TPdfStreamWriter writer(fd, "out.pdf");           // fd: the temporary file
//   TStreamedPage page = writer.SerializePage(doc, 0);  // any thread
//   writer.WritePage(std::move(page));                  // the writing thread, page order
//   writer.Finish(&skeleton);                           // or nullptr
//
// Write failures throw EAtomicWrite (AtomicFile.h) with the file's name and the system's
// reason; MuPDF's failures while serializing throw EPdfException.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pdf_document;

namespace pdft {

class TPdfDocument;
struct TStreamGraph;

// One page of a TPdfStreamWriter, serialized and not yet written.
struct TStreamedPage {
  int Number = 0;  // the page object's number in the file
  // The page dictionary's entries, printed, without /Type, /Parent and /Annots.
  std::string Entries;
  std::string Annots;  // the page's own annotations, printed array items ("" when none)
  std::string Objects;  // every object only this page reaches, printed one after another
  std::vector<std::pair<int, int64_t>> Offsets;  // (number, offset within Objects)
  std::vector<std::string> Images;  // tags of the shared images the page draws
  // The page's size as a viewer shows it (for the document of empty pages).
  float Width = 0;
  float Height = 0;
  // Serialized as a form (SerializePage's AAsForm): how it shows the page.
  std::array<float, 6> Shown{1, 0, 0, 1, 0, 0};
  bool Empty() const { return Number == 0; }
};

class TPdfStreamWriter {
public:
  // AFd: an open file (not owned) positioned at its start; AName names it in messages.
  TPdfStreamWriter(int AFd, std::string AName);
  TPdfStreamWriter(const TPdfStreamWriter&) = delete;
  TPdfStreamWriter& operator=(const TPdfStreamWriter&) = delete;
  ~TPdfStreamWriter();

  // Page AIndex of ADocument, serialized for this file. Any thread; ADocument belongs to
  // the calling thread (its writers already wrote into it: PrepareForSave). Throws
  // EPdfException.
  // With AAsForm, the page as a form XObject (PdfPageForm.h) for WriteSideBySidePage.
  TStreamedPage SerializePage(TPdfDocument& ADocument, int AIndex, bool AAsForm = false);

  // Appends the page to the file, after every page written before. The writing thread.
  // Throws EAtomicWrite; a page that is Empty is ignored.
  void WritePage(TStreamedPage APage);
  // Appends page AIndex of ASource as it is (content, resources, boxes; not its
  // annotations), after every page written before; what it shares with source pages written
  // before (fonts, images, forms) is written once. The writing thread, which owns ASource.
  // Throws EAtomicWrite or EPdfException.
  void WriteSourcePage(TPdfDocument& ASource, int AIndex);
  // Appends a page twice as wide: page AIndex of ASource on the left (as a form; what it
  // shares with source pages written before is written once), ATranslated (a page
  // serialized as a form) on its right. The writing thread, which owns ASource.
  void WriteSideBySidePage(TPdfDocument& ASource, int AIndex, TStreamedPage ATranslated);
  int PagesWritten() const { return static_cast<int>(FPages.size()); }
  // For each page written side by side: the source's user space to the page (a, b, c, d,
  // e, f), then the translated page's.
  std::vector<std::array<float, 12>> SideBySideMatrices() const;
  // The sizes of the pages written, in order (for the document of empty pages).
  std::vector<std::pair<float, float>> PageSizes() const;

  // Completes the file. ASkeleton, when given, has one empty page for each page written, in
  // order, carrying what the finished document is to have besides the pages' content: its
  // catalog entries (outline, page labels, ...), its information dictionary and its pages'
  // annotations (links). Throws EAtomicWrite or EPdfException.
  void Finish(TPdfDocument* ASkeleton);

  // Bytes written to the file so far.
  int64_t Size() const { return FOffset; }

  struct TShared;

private:
  void Write(const char* AData, size_t ALen);
  void Write(const std::string& AText) { Write(AText.data(), AText.size()); }
  void Flush();
  // The merged fonts of the faces the pages drew, each once.
  void WriteFonts();
  // Numbers the objects of AGraph not numbered yet, prints them all and writes them out.
  void WriteGraph(TStreamGraph& AGraph);
  void WriteSourcePageWith(TStreamGraph& AKnown, pdf_document* ADoc, int AIndex);
  TStreamGraph& SourceGraph(TPdfDocument& ASource);
  void WriteObjects(TStreamedPage& APage);
  void Record(int ANumber, int64_t AOffset);
  int NewNumber() { return FNextNumber.fetch_add(1); }

  int FFd;
  std::string FName;
  std::string FBuffer;
  int64_t FOffset = 0;
  std::atomic<int> FNextNumber{1};
  int FPagesNumber = 0;   // the page tree's root
  int FCatalogNumber = 0;
  std::vector<int64_t> FObjectOffsets;  // by number; 0 while not written
  struct TWrittenPage {
    int Number = 0;
    std::string Entries;
    std::string Annots;
    float Width = 0;
    float Height = 0;
    bool SideBySide = false;
    std::array<float, 6> Left{};
    std::array<float, 6> Right{};
  };
  std::vector<TWrittenPage> FPages;
  std::unique_ptr<TShared> FShared;  // the images shared between pages, under its lock
  bool FFinished = false;
};

}  // namespace pdft
