// Fuzz target: load arbitrary bytes as a PDF and read what the translator reads from a
// page: text layer, boxes, search, links, and the page objects (text, paths, images,
// forms) with their bounds, text and fonts. Any exception other than EPdfException, and
// any crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pdf/PdfDocument.h"
#include "core/pipeline/PdfPageFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  auto doc = std::make_unique<pdft::TPdfDocument>();
  try {
    doc->LoadFromBytes(std::vector<uint8_t>(AData, AData + ASize));
  } catch (const pdft::EPdfException&) {
    return 0;
  }
  if (!doc->Active()) return 0;
  int pages = doc->PageCount();
  for (int i = 0; i < pages && i < 3; ++i) {
    try {
      pdft::TPdfPage& page = doc->Pages(i);
      int n = page.CharCount();
      page.ReadText(0, n);
      for (int c = 0; c < n && c < 64; ++c) {
        page.GetCharBox(c);
        page.GetCharFontSize(c);
      }
      page.GetTextAt(0, 1000, 1000, 0);
      page.GetCharIndexAt(100, 100, 5, 5);
      if (page.BeginFind("a b", false, true)) {
        int at = 0, count = 0, guard = 0;
        while (page.FindNext(at, count) && ++guard < 100) page.GetTextRectCount(at, count);
      }
      page.GetWebLinkCount();
      page.GetLinkAtPoint(100, 100);
    } catch (const pdft::EPdfException&) {
    }
  }
  doc->GetBookmarks();
  // The page objects of the first page, as the page composer reads them.
  pdft::TPdfPageFrame frame;
  try {
    frame.OpenWithDocument(std::move(doc));
    if (pages > 0) {
      frame.SetPageIndex(0);
      int objects = frame.GetObjectCount();
      for (int o = 0; o < objects && o < 200; ++o) {
        frame.GetObjectType(o);
        frame.GetObjectBounds(o);
        frame.GetObjectText(o);
        frame.GetObjectFontInfo(o);
        frame.GetObjectFontSize(o);
      }
    }
  } catch (const pdft::EPdfException&) {
  }
  return 0;
}
