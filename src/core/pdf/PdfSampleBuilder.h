#pragma once
// TPdfSampleBuilder: writes small PDF files from a plain description, with hand-written
// content streams in the base-14 fonts. Used by the command-line tool's "sample" command
// and by tests and benchmarks that need documents with known text, geometry, links,
// outline, attachments, forms or encryption. Not thread-safe; a value type.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/pdf/PdfTypes.h"

namespace pdft {

// One run of text with its baseline starting at (X, Y) in user space (y up). Font is a
// base-14 name ("Helvetica", "Helvetica-Bold", "Times-Roman", "Courier", ...). The text
// is UTF-8; characters outside WinAnsi become "?". CharSpacing adds Tc.
struct TPdfSampleText {
  double X = 72;
  double Y = 720;
  double Size = 12;
  std::string Text;
  std::string Font = "Helvetica";
  double CharSpacing = 0;
};

// A link annotation: to a URI, to a page (0-based, /XYZ with the given top) through a
// /Dest or a /GoTo action, to a named destination, or to nothing.
struct TPdfSampleLink {
  TPdfRect Rect;
  std::string Uri;
  int DestPage = -1;
  double DestTop = 0;
  bool UseAction = false;    // /A << /S /GoTo /D [...] >> instead of /Dest
  std::string NamedDest;     // /Dest (name) resolved through /Root/Names/Dests
  std::string RemoteFile;    // /GoToR to this file and DestPage
};

// A text field widget (an AcroForm entry) with its value drawn in its appearance.
struct TPdfSampleField {
  TPdfRect Rect;
  std::string Name = "field";
  std::string Value;
};

struct TPdfSamplePage {
  double Width = 612;
  double Height = 792;
  // Media box and crop box in user space; empty means [0 0 Width Height] and no /CropBox.
  TPdfRect MediaBox;
  TPdfRect CropBox;
  int Rotate = 0;
  std::vector<TPdfSampleText> Texts;
  std::string ExtraContent;  // raw content operators appended after the texts
  std::vector<TPdfSampleLink> Links;
  std::vector<TPdfSampleField> Fields;
};

struct TPdfSampleOutline {
  std::string Title;
  int Page = -1;           // 0-based; -1 for no destination
  bool UseAction = false;  // /A /GoTo instead of /Dest
  std::vector<TPdfSampleOutline> Children;
};

struct TPdfSampleAttachment {
  std::string Name;
  std::vector<uint8_t> Content;
};

class TPdfSampleBuilder {
public:
  std::vector<TPdfSamplePage> Pages;
  std::vector<TPdfSampleOutline> Outline;
  std::vector<TPdfSampleAttachment> Attachments;
  std::map<std::string, std::string> Info;  // "Title" -> "...", written as text strings
  std::map<std::string, int> NamedDests;    // name -> 0-based page
  int Version = 17;                         // 17 for PDF 1.7
  std::string UserPassword;                 // non-empty: AES-128 encryption
  std::string OwnerPassword;

  // Throws EPdfException when MuPDF fails.
  std::vector<uint8_t> Build() const;
  void SaveToFile(const std::string& AFileName) const;

  // The 3-page demo document of the "sample" command: headings, paragraphs, an outline.
  static TPdfSampleBuilder Demo();
};

}  // namespace pdft
