/*
 * Lists the system's font files through fontconfig and finds one by its base name. Both public
 * functions go through ListFaces, which keeps outline faces of TrueType and OpenType files, one
 * entry per stem. The search by name fills an unfiltered list on first use and keeps it under a
 * lock, while the listing by language asks fontconfig anew on each call.
 */
#include "core/pdf/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include "core/pdf/FontconfigInit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace pdft {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsFontFile(const std::filesystem::path& AFile) {
  const std::string ext = Lower(AFile.extension().string());
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// ALangCode empty: every scalable face.
std::vector<TInstalledFace> ListFaces(const std::string& ALangCode) {
  std::vector<TInstalledFace> out;
  if (!FontconfigReady()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = nullptr;
  if (!ALangCode.empty()) {
    langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(ALangCode.c_str()));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
  }
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  // Keys keep their case, so Arial.ttf and arial.ttf make two entries, and the map's order sorts
  // the result.
  std::map<std::string, TInstalledFace> byStem;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      const std::filesystem::path path(reinterpret_cast<const char*>(file));
      if (!IsFontFile(path)) continue;
      FcChar8* family = nullptr;
      FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family);
      TInstalledFace face{path.stem().string(), path.string(),
                          family ? std::string(reinterpret_cast<const char*>(family)) : std::string()};
      auto it = byStem.find(face.Stem);
      // Two files of one stem: the shorter path (usually the distribution's own copy).
      if (it == byStem.end() || face.File < it->second.File) byStem[face.Stem] = face;
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // The pattern took its own copy of the language set, so the set is freed separately.
  if (langs) FcLangSetDestroy(langs);
  for (auto& [stem, face] : byStem) out.push_back(std::move(face));
  return out;
}

}  // namespace

std::vector<TInstalledFace> ListInstalledFaces(const std::string& ALangCode) {
  std::string lang = Lower(ALangCode);
  // ListFaces reads an empty code as no language filter, so an empty one must not reach it.
  if (lang.empty()) lang = "en";
  return ListFaces(lang);
}

std::string FindInstalledFaceFile(const std::string& AStem) {
  // A stem holds no slash, so a path cannot match and returns before the listing.
  if (AStem.empty() || AStem.find('/') != std::string::npos) return {};
  // Installed fonts do not change while the program runs; the listing is slow.
  static std::mutex lock;
  static std::vector<TInstalledFace> all;
  // Set only after ListFaces returns: an empty list is kept too, while an exception leaves the
  // next call to list again.
  static bool listed = false;
  std::lock_guard<std::mutex> guard(lock);
  if (!listed) {
    all = ListFaces("");
    listed = true;
  }
  const std::string want = Lower(AStem);
  for (const TInstalledFace& f : all)
    if (Lower(f.Stem) == want) return f.File;
  return {};
}

}  // namespace pdft
