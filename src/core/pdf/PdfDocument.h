#pragma once
// TPdfDocument: one open PDF, its lazily filled cache of page objects, saving, page
// import, the information dictionary, attachments and the outline.
//
// A document is closed after construction, open after a successful load or NewDocument,
// and closed again by Close, by the next load (which closes first) or by destruction. A
// failed load leaves it closed. Members that need an open document throw EPdfException
// "PDF document is not open"; bad indexes throw EPdfArgumentOutOfRange.
//
// One thread at a time (the GUI thread in the application); MuPDF contexts are per thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/pdf/PdfAttachment.h"
#include "core/pdf/PdfForm.h"
#include "core/pdf/PdfPage.h"
#include "core/pdf/PdfTypes.h"

struct fz_document;
struct pdf_document;
struct pdf_obj;
struct pdf_page;
struct pdf_js;

namespace pdft {

enum class TPdfWidgetAction { waUp, waFocus, waBlur };

// How long one piece of form work may run the document's scripts.
inline constexpr std::chrono::milliseconds KFormScriptBudget{2000};


enum class TPdfDocumentLoadOption : int {
  dloDefault = 0,   // the library reads the file itself
  dloMemory = 1,    // the whole file is read into memory (the file is not kept open)
  dloMMF = 2,       // treated like dloMemory
  dloOnDemand = 3,  // treated like dloDefault
};

enum class TPdfDocumentSaveOption : int {
  dsoIncremental = 1,     // append the changes to the original bytes
  dsoNoIncremental = 2,   // write the whole file, keeping the encryption
  dsoRemoveSecurity = 3,  // write the whole file without encryption
};

enum class TPdfNamedActionType : int { naPrint = 0, naNextPage = 1, naPrevPage = 2, naFirstPage = 3, naLastPage = 4 };

// An outline entry. Handle is the entry's dictionary (borrowed from the document, valid
// while it stays open); PageNumber is 1-based, 0 when the entry leads to no page.
struct TPdfBookmark {
  pdf_obj* Handle = nullptr;
  std::string Title;
  int PageNumber = 0;
  // Which opening of the document the handle belongs to; a bookmark kept across a reload
  // is ignored instead of reaching into freed memory.
  uint64_t Generation = 0;
};
using TPdfBookmarks = std::vector<TPdfBookmark>;

class TPdfDocument {
public:
  // Does not throw (the library context is made on first use).
  TPdfDocument();
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // --- open and close -----------------------------------------------------------------
  // Closes, then loads. Password is UTF-8 (empty for none). Throws EPdfException with
  // "File not found or can't be opened", "File is not a PDF document or is corrupted" or
  // "Password required oder invalid password"; the document stays closed.
  void LoadFromFile(const std::string& AFileName, const std::string& APassword = "",
                    TPdfDocumentLoadOption ALoadOption = TPdfDocumentLoadOption::dloDefault);
  // Loads a copy of the bytes. An empty array loads nothing and raises nothing (the
  // document stays closed). Throws like LoadFromFile.
  void LoadFromBytes(const std::vector<uint8_t>& ABytes, const std::string& APassword = "");
  // ACount bytes from AIndex. Throws EPdfArgumentOutOfRange ("Index" when AIndex is at or
  // beyond the end, "Count" when the array is shorter than AIndex + ACount), else like
  // LoadFromFile.
  void LoadFromBytes(const std::vector<uint8_t>& ABytes, int64_t AIndex, int64_t ACount,
                     const std::string& APassword = "");
  // Closes, then creates an empty document. Answers false when the library fails.
  bool NewDocument();
  // Releases the document and every page object. Does not throw.
  void Close();
  bool Active() const { return FDocument != nullptr; }
  // Path of the loaded file; empty for memory loads and new documents.
  const std::string& FileName() const { return FFileName; }
  // Never set by this engine (kept for callers that show the flag).
  bool UnsupportedFeatures() const { return false; }
  // The file was encrypted (it was opened with a password or an empty one sufficed).
  bool Encrypted() const { return FEncrypted; }

  // --- pages --------------------------------------------------------------------------
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // The page object, created and cached on first use. Throws EPdfArgumentOutOfRange
  // ("Index"), EPdfException ("PDF document is not open", "Page does not exist or data
  // error").
  TPdfPage& Pages(int AIndex);
  // A page object exists at AIndex and its library page is open. Does not throw.
  bool IsPageLoaded(int AIndex) const;
  // The cached page object holding this library page, or nullptr. Does not throw.
  TPdfPage* FindPage(const pdf_page* APage) const;
  // A new page of AWidth x AHeight points at AIndex (< 0 appends). Throws EPdfException
  // when no document is open; answers nullptr when the library fails.
  TPdfPage* NewPage(double AWidth, double AHeight, int AIndex = -1);
  // Removes a page. Throws EPdfArgumentOutOfRange / EPdfException.
  void DeletePage(int AIndex);

  // --- saving and import --------------------------------------------------------------
  // Copies pages of ASource; ARange is page numbers and ranges separated by commas
  // ("1,3,5-7", 1-based), empty for all; AIndex < 0 appends. Throws EPdfException when
  // either document is closed; answers false for a bad range or a failed copy.
  bool ImportPages(TPdfDocument& ASource, const std::string& ARange = "", int AIndex = -1);
  // The same with 0-based page indexes (empty for all).
  bool ImportPagesByIndex(TPdfDocument& ASource, const std::vector<int>& APageIndices, int AIndex = -1);
  // Writes the document. AFileVersion -1 keeps the document's version, otherwise it is
  // the version times ten (14 for 1.4). The before-save handlers run first. The file is
  // only created once the bytes are complete, so a failed save leaves an existing file
  // untouched. Throws EPdfException ("PDF document is not open" before anything is
  // touched, or the write failure).
  void SaveToFile(const std::string& AFileName,
                  TPdfDocumentSaveOption AOption = TPdfDocumentSaveOption::dsoRemoveSecurity, int AFileVersion = -1);
  void SaveToStream(std::ostream& AStream,
                    TPdfDocumentSaveOption AOption = TPdfDocumentSaveOption::dsoRemoveSecurity,
                    int AFileVersion = -1);
  std::vector<uint8_t> SaveToBytes(TPdfDocumentSaveOption AOption = TPdfDocumentSaveOption::dsoRemoveSecurity,
                                   int AFileVersion = -1);
  // Run at the start of every save (e.g. to subset embedded fonts). Handlers may throw;
  // the save is then abandoned and the exception passed on.
  void AddBeforeSaveHandler(std::function<void(TPdfDocument&)> AHandler);
  // Runs the before-save handlers without saving: what writers still hold for the
  // document is written into it, so it can be read or copied complete.
  void PrepareForSave();
  // Whether a save merges identical objects, which compares every object with every other
  // (minutes for thousands of pages). On by default; off for a document whose shared
  // objects are stored once by construction.
  void SetMergeDuplicatesOnSave(bool AValue) { FMergeDuplicates = AValue; }
  // Whether a save compresses the streams stored without a filter. On by default; off for
  // a copy that is read back in memory at once (compressed only to be decompressed).
  void SetCompressOnSave(bool AValue) { FCompress = AValue; }
  // For a caller that reads both the text layer and the objects of every page (a document
  // run): the first of the two reads on a page runs the page's content once for both and
  // keeps the other until it is asked for (see TPdfPage). Off by default: a viewer wants
  // the text alone.
  void SetReadObjectsWithText(bool AValue) { FReadObjectsWithText = AValue; }
  bool ReadsObjectsWithText() const { return FReadObjectsWithText; }
  // Makes ADoc (made in memory, not read from a file) this document, which takes over its
  // reference; whatever was open before is closed.
  void AdoptMuPdfDocument(pdf_document* ADoc);

  // --- information --------------------------------------------------------------------
  // An information-dictionary entry ("Title", "Author", "Subject", "Keywords", "Creator",
  // "Producer", "CreationDate", "ModDate", ...) as UTF-8; empty when absent. Throws
  // EPdfException when closed.
  std::string GetMetaText(const std::string& ATagName);
  // Sets (or, for an empty value, removes) an information-dictionary entry, creating
  // the dictionary when needed. Throws EPdfException.
  void SetMetaText(const std::string& ATagName, const std::string& AValue);
  // The file's PDF version times ten (17 for 1.7); 0 when unknown. Throws when closed.
  int GetFileVersion();
  // The embedded files. Its members throw EPdfException when the document is closed.
  TPdfAttachmentList& Attachments() { return *FAttachments; }

  // --- outline (answer empty or false when closed; never throw) ---------------------
  TPdfBookmarks GetBookmarks();
  TPdfBookmarks GetBookmarkChildren(const TPdfBookmark& ABookmark);
  bool GetHasBookmarkChildren(const TPdfBookmark& ABookmark);
  // Identity of an entry for cycle checks: equal for two bookmarks that are the same
  // outline dictionary, however they were reached (a damaged outline can list an entry
  // among its own descendants). Does not throw.
  std::pair<int, const void*> BookmarkIdentity(const TPdfBookmark& ABookmark) const;
  // The first entry, depth first, whose title equals ATitle; an entry without handle when
  // none.
  TPdfBookmark GetBookmark(const std::string& ATitle);

  // --- forms --------------------------------------------------------------------------
  // The document has an interactive form (/AcroForm with fields); its widgets are drawn.
  bool HasForm() const { return FHasForm; }
  uint32_t FormFieldHighlightColor() const { return FFormFieldHighlightColor; }
  void SetFormFieldHighlightColor(uint32_t AColor) { FFormFieldHighlightColor = AColor; }
  int FormFieldHighlightAlpha() const { return FFormFieldHighlightAlpha; }
  void SetFormFieldHighlightAlpha(int AAlpha) { FFormFieldHighlightAlpha = AAlpha; }
  bool PrintHidesFormFieldHighlight() const { return FPrintHidesFormFieldHighlight; }
  void SetPrintHidesFormFieldHighlight(bool AValue) { FPrintHidesFormFieldHighlight = AValue; }
  // A field was changed since the document was opened or last saved to a file.
  bool FormModified() const { return FFormModified; }
  // Every widget of the form, page by page; empty without a form. Damaged pages and
  // widgets are left out. Throws EPdfException when closed.
  std::vector<TPdfFormFieldInfo> GetFormFields();
  // Fills a field: text, a check box state ("on"/"off" or its state name), a radio
  // button's state name, or a choice (export value or shown text). Read-only fields,
  // unknown values and text beyond the maximum length are refused with nothing changed.
  // On success the appearances are renewed and FormModified is set. Throws
  // EPdfException when closed or past the memory ceiling.
  TPdfFormSetResult SetFormFieldValue(const std::string& AName, const std::string& AValue);
  // The focused field (keys go there through the page's form events).
  bool HasFormFocus() const { return FFormFocus.PageIndex >= 0; }
  const TPdfFormFocus& FormFocus() const { return FFormFocus; }
  // Gives the first widget of a writable field on a page the focus: text, check box,
  // radio button, combo or list box. A text field gets the caret at its end and, with
  // ASelectAll, its whole text selected. False (focus unchanged) for a read-only field,
  // a push button, a signature or an unknown name. Throws EPdfException when closed.
  bool FocusFormField(int APageIndex, const std::string& AName, bool ASelectAll);
  // The same for the widget at AWidgetIndex among the page's widgets (one radio button).
  bool FocusFormWidget(int APageIndex, int AWidgetIndex, bool ASelectAll);
  // Ends the typing: the value goes to every widget of the field. False without focus.
  bool KillFormFocus();
  // The next (previous) writable widget in page order, wrapping; false when none.
  bool FocusNextFormField(bool ABackward);
  // Where the caret of the focused text field stands (page points, a rectangle of zero
  // width as high as the line); Empty() without a focused text field.
  TPdfRect FormCaretRect() const;
  std::string FormSelectedText() const;
  // Replaces the focused field's selection (or inserts at the caret); line breaks are
  // dropped in a single-line field and text beyond the maximum length is cut off.
  bool ReplaceFormSelection(const std::string& AText);
  // Shows text being composed by an input method at the caret without taking it into
  // the value; the next edit or commit replaces it.
  bool SetFormComposition(const std::string& APreedit);
  // Raised when part of a page's form must be redrawn (page points).
  std::function<void(TPdfDocument&, TPdfPage&, const TPdfRect&)> OnFormInvalidate;
  // Raised for each rectangle of the focused field's selected text (page points).
  std::function<void(TPdfDocument&, TPdfPage&, const TPdfRect&)> OnFormOutputSelectedRect;
  // Raised when a text field gets (true) or loses (false) the focus, with its value.
  std::function<void(TPdfDocument&, const std::string&, bool)> OnFormFieldFocus;
  // The form's scripts (document-level, open action, field actions, will-save and
  // will-close) run only when asked for before loading; each script run is bounded by
  // KFormScriptBudget, and one that overruns it switches the document's scripts off.
  void SetRunFormScripts(bool AValue) { FRunFormScripts = AValue; }
  bool RunFormScripts() const { return FRunFormScripts; }
  // The document's scripts are running (asked for, present, and not switched off).
  bool FormScriptsActive() const { return FScripts != nullptr; }
  // The last message about the scripts (Korean), empty when there was none.
  const std::string& FormScriptMessage() const { return FFormScriptMessage; }
  // Raised when the scripts were switched off while the document was in use.
  std::function<void(TPdfDocument&, const std::string&)> OnFormScriptMessage;

  // --- raw access for the rest of src/core/pdf ---------------------------------------
  fz_document* MuDocument() const;
  // nullptr when no document is open.
  pdf_document* MuPdfDocument() const { return FDocument; }
  // Throws EPdfException "PDF document is not open" when closed.
  void CheckActive() const;
  // Changes with every opening and closing, so objects that borrow handles from the
  // document can tell that the document they came from is gone; never the same for two
  // documents (or two openings) of the process.
  uint64_t Generation() const { return FGeneration; }
  static uint64_t NextGeneration();

private:
  friend class TPdfPage;
  TPdfFormSetResult SetFormFieldValueOnPage(const std::string& AName, const std::string& AValue, int APageOnly);
  bool SetFocusedText(const std::u32string& AText, int ACaret);
  void FormFocusChanged();
  void ReadFocusGlyphs();
  void EnableFormScripts();
  void DropFormScripts();
  // Runs AWork (MuPDF calls only; no callbacks) with the scripts, bounded; false when
  // the scripts overran and AWork was done without them.
  bool RunFormScripted(const std::function<void()>& AWork);
  void RunDocumentScriptEvent(bool AWillSave);
  // A widget's action for a release of the mouse (its /A or /AA /U, e.g. a push button's script),
  // for getting or losing the focus; changed fields are redrawn. Only scripts are run.
  void RunWidgetAction(int APageIndex, int AWidgetIndex, TPdfWidgetAction AAction);
  // The caret of the focused text field to the glyph boundary nearest to a page point;
  // AExtend keeps the selection's other end.
  void PlaceFormCaret(double AX, double AY, bool AExtend);
  void ToggleFocusedButton();
  void LoadFromStreamBuffer(const uint8_t* AData, size_t ASize, const std::string& APassword);
  void DocumentLoaded(pdf_document* ADoc, const std::string& APassword);
  pdf_page* LoadMuPage(int AIndex);
  void InsertSlots(int AIndex, int ACount);
  void ShiftOpenPages(int AFrom, int ADelta);
  void Renumber();
  TPdfBookmark MakeBookmark(pdf_obj* AItem);
  TPdfBookmarks ListBookmarks(pdf_obj* AFirst);

  pdf_document* FDocument = nullptr;
  std::vector<std::unique_ptr<TPdfPage>> FPages;
  std::unique_ptr<TPdfAttachmentList> FAttachments;
  std::vector<std::function<void(TPdfDocument&)>> FBeforeSave;
  std::string FFileName;
  bool FEncrypted = false;
  bool FVersionKnown = true;
  uint64_t FGeneration = 1;
  bool FHasForm = false;
  bool FClosing = false;
  bool FFormModified = false;
  TPdfFormFocus FFormFocus;
  bool FRunFormScripts = false;
  pdf_js* FScripts = nullptr;
  std::string FFormScriptMessage;
  uint32_t FFormFieldHighlightColor = 0xFFE4DD;
  int FFormFieldHighlightAlpha = 100;
  bool FPrintHidesFormFieldHighlight = true;
  bool FMergeDuplicates = true;
  bool FCompress = true;
  bool FReadObjectsWithText = false;
};

}  // namespace pdft
