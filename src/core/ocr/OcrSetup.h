#pragma once
// The OCR settings as values: where the libraries and the language data are, which
// language, and whether page translation recognises scanned pages first.

#include <string>

namespace pdft {

class TIniFile;
class TAppPaths;

struct TOcrSetup {
  std::string LibraryDir;  // searched first for the OCR libraries
  std::string DataPath;    // the language data folder; empty when none has the language
  std::string Language;    // "kor+eng", "eng", "kor"
  bool AutoOCR = true;     // page translation recognises scanned pages
  bool KeepImage = false;  // OCR copies are searchable (page picture under invisible words)
};

// From "OCR"/"Lang" (the checked language item) and its "TessData*" value, "AutoOCR" and
// "KeepImage", and the application's folders.
TOcrSetup ReadOcrSetup(const TIniFile& AConfig, const TAppPaths& APaths);

// The message for a language whose data is not installed.
std::string MissingTessdataMessage(const std::string& ALanguage);

}  // namespace pdft
