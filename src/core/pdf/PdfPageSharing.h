#pragma once
// Pages composed in documents of their own and gathered into one document, with the images
// they share with each other stored there once.
//
// A page copied out of its source into a document of its own gets its images tagged
// (TagSourceImages): each image XObject the page draws, also through its forms, names the
// object it was copied from and that opening of the source (a tag of this process, never
// followed outside it). Documents the image is copied into keep the tag. AppendSharedPage
// appends a composed page to a target: the first page that brings a tagged image copies it
// into the target, and every later page with the same tag draws that copy, so an image
// that many pages draw (a logo, a figure repeated) is one object of the target, and nothing
// is decoded or encoded again. Tags never reach the target. A save of the target (which may
// renumber its objects) or another document in it starts the sharing anew.
//
// Fonts are shared the same way by ShareFontFaces (PdfFontSharing.h); a file written page by
// page (TPdfStreamWriter) shares both as it writes.
//
// Thread rule: the thread that owns the documents (one target at a time per thread is not
// required: the state of each target is kept apart, under a lock). Failures of MuPDF are
// thrown as EPdfException.

#include <cstdint>
#include <vector>

namespace pdft {

class TPdfDocument;

// The key of the tag in an image's dictionary, and whether a tag's text is one of this
// process (a tag read from a file never is).
inline constexpr const char* SharedImageTagKey = "PdftSourceImage";
bool IsSharedImageTag(const char* ATag);

// Tags the images of page ACopyIndex of ACopy, a copy (ImportPagesByIndex) of page
// ASourceIndex of ASource, with the numbers of their objects in ASource.
void TagSourceImages(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex);

// The same for the fonts of the page (those of its forms too): each font dictionary of the
// copy names its original, under SourceFontTagKey, so a worker that opens the copy knows a
// font it has seen in an earlier copy without reading its content again (PdfFontReuse.h).
// Nothing composed from the copy carries the tag: its fonts are never copied into a target.
inline constexpr const char* SourceFontTagKey = "PdftSourceFont";
bool IsSourceFontTag(const char* ATag);
void TagSourceFonts(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex);

// Appends the last page of the document in APage (bytes) to ATarget, sharing the tagged
// images it has in common with pages appended before. False when there is no page or it
// could not be copied; throws EPdfException when the bytes cannot be read.
bool AppendSharedPage(TPdfDocument& ATarget, const std::vector<uint8_t>& APage);

// AppendSharedPage bound to one target, for a caller that appends a run's pages.
class TSharedPageAppender {
public:
  explicit TSharedPageAppender(TPdfDocument& ATarget) : FTarget(ATarget) {}
  bool Append(const std::vector<uint8_t>& APage) { return AppendSharedPage(FTarget, APage); }

private:
  TPdfDocument& FTarget;
};

}  // namespace pdft
