#pragma once
// Fonts loaded once per process. A document run opens every page as a document of its
// own, so the PDF library would parse each font file, build its encoding and read its
// ToUnicode map again for every page that uses it. Fonts read from files are kept by
// their content (the font dictionary and everything it refers to, streams as stored),
// and a page whose fonts another document loaded already gets them from here
// (mu::ReuseLoadedFonts, called when a page is opened). No MuPDF types here.

#include <cstddef>

namespace pdft {

// What the process keeps: fonts, their size as the library counts it, and how often a
// page got a kept font instead of loading it.
struct TLoadedFontsUse {
  size_t Fonts = 0;
  size_t Bytes = 0;
  size_t Hits = 0;
};
TLoadedFontsUse LoadedFontsUse();

// Lets go of every kept font (those still in use live on with their documents) and
// counts hits from 0 again.
void ForgetLoadedFonts();

}  // namespace pdft
