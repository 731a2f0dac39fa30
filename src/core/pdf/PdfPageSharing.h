#pragma once
// Pages composed in documents of their own and gathered into one document, with the images
// they share with each other stored there once.
//
// A page copied out of its source into a document of its own gets its images tagged
// (TagSourceImages): each image XObject the page draws, also through its forms, names the
// object it was copied from in the source (a tag of this process, never followed outside
// it). Documents the image is copied into keep the tag. A TSharedPageAppender then appends
// composed pages to one target: every tagged image is replaced by the source's own image,
// copied into the target once for all the pages it appends, so an image that many pages
// draw (a logo, a figure repeated) is one object of the target, and nothing is decoded or
// encoded again. Tags never reach the target.
//
// Fonts are shared the same way by ShareFontFaces (PdfAuthoring.h).
//
// Thread rule: the thread that owns the documents. Failures of MuPDF are thrown as
// EPdfException.

#include <cstdint>
#include <memory>
#include <vector>

namespace pdft {

class TPdfDocument;

// Tags the images of page ACopyIndex of ACopy, a copy (ImportPagesByIndex) of page
// ASourceIndex of ASource, with the numbers of their objects in ASource.
void TagSourceImages(TPdfDocument& ACopy, int ACopyIndex, TPdfDocument& ASource, int ASourceIndex);

class TSharedPageAppender {
public:
  // Appends to ATarget; tagged images come from ASource (not owned; may be null: the
  // images are then copied with their pages, one copy per page). Both must outlive the
  // appender. A save of ATarget (which may renumber its objects) makes the appender copy
  // images anew for the pages that follow.
  TSharedPageAppender(TPdfDocument& ATarget, TPdfDocument* ASource);
  ~TSharedPageAppender();
  TSharedPageAppender(const TSharedPageAppender&) = delete;
  TSharedPageAppender& operator=(const TSharedPageAppender&) = delete;

  // Appends the last page of the document in APage (bytes) to the target. False when
  // there is no page or it could not be copied; throws EPdfException when the bytes cannot
  // be read.
  bool Append(const std::vector<uint8_t>& APage);

  struct TState;

private:
  std::shared_ptr<TState> FState;
};

}  // namespace pdft
