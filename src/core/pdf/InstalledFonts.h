#pragma once
// Font files installed on the system (fontconfig), named by their file's base name the way
// the page font setting names the files of the fonts folder ("NanumGothic" for
// .../NanumGothic.ttf). Any thread; does not throw (except std::bad_alloc).

#include <string>
#include <vector>

namespace pdft {

struct TInstalledFace {
  std::string Stem;    // file name without folder and extension
  std::string File;    // full path
  std::string Family;  // first family name
};

// The scalable TrueType/OpenType files whose faces cover ALangCode ("ko", "ja", "en"),
// one entry per file, sorted by stem.
std::vector<TInstalledFace> ListInstalledFaces(const std::string& ALangCode);
// The installed TrueType/OpenType file whose base name is AStem (without regard to case);
// empty when there is none.
std::string FindInstalledFaceFile(const std::string& AStem);

}  // namespace pdft
