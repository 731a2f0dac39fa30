#pragma once
// The embedded files of a document (the /EmbeddedFiles name tree), in name-tree order.
// Every member first checks that the document is still open, and for an attachment
// that it was not reloaded since (EPdfException "PDF document is not open").

#include <cstdint>
#include <string>
#include <vector>

struct pdf_obj;

namespace pdft {

class TPdfDocument;

// A value: the document and the file specification (borrowed from the document).
class TPdfAttachment {
public:
  TPdfAttachment(TPdfDocument& ADocument, pdf_obj* AHandle, std::string AKey);
  pdf_obj* Handle() const { return FHandle; }
  // The file name of the specification (/UF, else /F), else the name-tree key; UTF-8.
  std::string GetName() const;
  // The key under which the file is filed in the name tree.
  const std::string& Key() const { return FKey; }
  // Size of the decoded file; 0 when it cannot be read.
  int64_t GetContentSize() const;
  // The file's bytes (empty when there are none or they cannot be read).
  void GetContent(std::vector<uint8_t>& ABytes) const;
  std::vector<uint8_t> GetContentAsBytes() const;

private:
  // Throws "PDF document is not open" when the document was closed or reloaded since.
  void Check() const;
  TPdfDocument* FDocument;
  pdf_obj* FHandle;
  std::string FKey;
  uint64_t FGeneration;
};

class TPdfAttachmentList {
public:
  explicit TPdfAttachmentList(TPdfDocument& ADocument) : FDocument(ADocument) {}
  int Count() const;
  // Throws EPdfArgumentOutOfRange ("Index") for an index the tree does not have.
  TPdfAttachment Items(int AIndex) const;
  // The first attachment whose name (GetName) equals AName exactly; -1 when none.
  int IndexOf(const std::string& AName) const;
  // Adds a file (replacing one filed under the same name). Throws EPdfException.
  void Add(const std::string& AName, const std::vector<uint8_t>& AContent, const std::string& AMimeType = "");

private:
  struct TEntry {
    std::string Key;
    pdf_obj* Spec;
  };
  std::vector<TEntry> Entries() const;
  TPdfDocument& FDocument;
};

}  // namespace pdft
