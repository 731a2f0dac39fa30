#pragma once
// The settings a page translation takes as values (the composer and the translator get
// these, never the file): block options, the fixed font size and the layout method.
// Read fresh at each call; any thread; does not throw (except std::bad_alloc).

#include <string>

namespace pdft {

class TIniFile;

struct TPageTranslationSettings {
  bool Figure = false;       // "Translation"/"Figure"
  bool Table = false;        // "Translation"/"Table"
  bool NoFormImage = true;   // "Translation"/"NoFormImage"
  int PDFFontSize = 0;       // "General"/"PDFFontSize" when "FixedPDFFontSize" is on, else 0 (fit per block)
  std::string LayoutMethod;  // "Tranlation"/"LayoutMethod" as stored ("AI" in any case = the model)
  bool LayoutByModel = true; // LayoutMethod is "AI"
};

TPageTranslationSettings ReadPageTranslationSettings(const TIniFile& AConfig);

}  // namespace pdft
