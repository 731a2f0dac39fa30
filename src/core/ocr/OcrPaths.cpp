/*
 * Finds the language data by testing for a .traineddata file per language part. The first folder
 * that holds every part wins; parts spread over several folders are not combined.
 */
#include "core/ocr/OcrPaths.h"

#include <cstdlib>
#include <vector>

namespace pdft {

namespace fs = std::filesystem;

namespace {

bool HoldsLanguages(const fs::path& ADir, const std::string& ALanguage) {
  if (ADir.empty() || ALanguage.empty()) return false;
  std::error_code ec;
  size_t start = 0;
  // The <= lets a trailing plus sign be seen: in "kor+" the start moves to 4, the length, which
  // yields an empty part and a refusal.
  while (start <= ALanguage.size()) {
    size_t end = ALanguage.find('+', start);
    if (end == std::string::npos) end = ALanguage.size();
    const std::string part = ALanguage.substr(start, end - start);
    // A language name is a file name part only: nothing that leaves the folder.
    if (part.empty() || part.find('/') != std::string::npos || part.find("..") != std::string::npos) return false;
    if (!fs::is_regular_file(ADir / (part + ".traineddata"), ec)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string FindTessdataDir(const fs::path& AAppTessdata, const std::string& ALanguage) {
  std::vector<fs::path> candidates{AAppTessdata};
  // An empty variable counts as unset; otherwise the second candidate would be a "tessdata"
  // relative to the working folder.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) {
    candidates.emplace_back(prefix);
    candidates.emplace_back(fs::path(prefix) / "tessdata");
  }
  candidates.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
  for (const fs::path& c : candidates)
    if (HoldsLanguages(c, ALanguage)) return c.string();
  return {};
}

std::string OcrLibraryDir(const fs::path& AAppTesseractDir) { return AAppTesseractDir.string(); }

}  // namespace pdft
