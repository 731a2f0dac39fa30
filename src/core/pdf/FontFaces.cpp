#include "core/pdf/FontFaces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/pdf/FontconfigInit.h"
#include "core/pdf/PdfFont.h"
#include "core/pdf/PdfFontImpl.h"

namespace pdft {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Contains(const std::string& AText, std::string_view APart) { return AText.find(APart) != std::string::npos; }

bool StartsWith(const std::string& AText, std::string_view APart) { return AText.rfind(APart, 0) == 0; }

bool EndsWith(const std::string& AText, std::string_view APart) {
  return AText.size() >= APart.size() && AText.compare(AText.size() - APart.size(), APart.size(), APart) == 0;
}

}  // namespace

TFontStyle FontStyleFromName(std::string_view AName) {
  // "ABCDEF+Name": six capitals and a plus mark a subset.
  if (AName.size() > 7 && AName[6] == '+' &&
      std::all_of(AName.begin(), AName.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    AName.remove_prefix(7);
  const std::string name = Lower(AName);
  // The style part: what follows the family ("Times-BoldItalic", "Arial,Bold"); names
  // without a separator ("CMBX10", "ArialBoldMT") are read whole.
  const size_t sep = name.find_last_of("-,");
  const std::string style = sep == std::string::npos ? name : name.substr(sep + 1);

  bool bold = Contains(name, "bold") || Contains(name, "black") || Contains(name, "heavy") ||
              Contains(style, "demi") || (StartsWith(style, "medi") && !StartsWith(style, "medium"));
  bool italic = Contains(name, "italic") || Contains(name, "oblique") || Contains(style, "ital") ||
                Contains(name, "slanted") || (sep != std::string::npos && (EndsWith(style, "it") || EndsWith(style, "itmt")));
  // TeX's Computer Modern and its kin: the style is a letter code after the family code.
  static const char* const TeXBold[] = {"cmbx", "cmb1", "cmssbx", "cmmib", "cmbsy", "cmbr", "ecbx", "ecsx", "tcbx"};
  static const char* const TeXItalic[] = {"cmti", "cmsl", "cmmi", "cmbxti", "cmbxsl", "cmssi", "cmitt", "cmsltt",
                                          "ecti", "ecsl", "ecbi", "ecbl"};
  for (const char* p : TeXBold)
    if (StartsWith(name, p)) bold = true;
  for (const char* p : TeXItalic)
    if (StartsWith(name, p)) italic = true;
  return MakeFontStyle(bold, italic);
}

namespace {

struct TFace {
  std::string File;
  int Index = 0;
  int Weight = FC_WEIGHT_REGULAR;
  int Slant = FC_SLANT_ROMAN;
  int Width = FC_WIDTH_NORMAL;
  std::vector<std::string> Families;  // lower case
};

TFace ReadFace(FcPattern* APattern) {
  TFace face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(APattern, FC_FILE, 0, &file) == FcResultMatch && file)
    face.File = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(APattern, FC_INDEX, 0, &face.Index);
  FcPatternGetInteger(APattern, FC_WEIGHT, 0, &face.Weight);
  FcPatternGetInteger(APattern, FC_SLANT, 0, &face.Slant);
  FcPatternGetInteger(APattern, FC_WIDTH, 0, &face.Width);
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(APattern, FC_FAMILY, i, &family) == FcResultMatch && family; ++i)
    face.Families.push_back(Lower(reinterpret_cast<const char*>(family)));
  return face;
}

// The faces of a font file as fontconfig reads them (the file itself, not its cache).
std::vector<TFace> QueryFile(const std::string& AFile) {
  std::vector<TFace> out;
  int count = 1;
  for (int i = 0; i < count && i < 64; ++i) {
    FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(AFile.c_str()), static_cast<unsigned>(i), nullptr,
                                   &count);
    if (!p) break;
    TFace face = ReadFace(p);
    face.File = AFile;
    face.Index = i;
    out.push_back(std::move(face));
    FcPatternDestroy(p);
  }
  return out;
}

bool IsFontFile(const std::filesystem::path& AFile) {
  const std::string ext = Lower(AFile.extension().string());
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// The faces of the font files in AFolder, read once per folder (a fonts folder holds a
// few files; reading one computes its character set).
std::vector<TFace> FolderFaces(const std::filesystem::path& AFolder) {
  static std::mutex lock;
  static std::map<std::filesystem::path, std::vector<TFace>> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(AFolder);
    if (it != cache.end()) return it->second;
  }
  std::vector<TFace> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(AFolder, ec), end;
  int files = 0;
  for (; !ec && it != end && files < 200; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (!IsFontFile(p) || !it->is_regular_file(ec)) continue;
    ++files;
    for (TFace& face : QueryFile(p.string())) out.push_back(std::move(face));
  }
  std::lock_guard<std::mutex> guard(lock);
  return cache.emplace(AFolder, std::move(out)).first->second;
}

// The installed faces of AFamily; when AOwnFile is not an installed file (a fonts folder
// fontconfig does not know), also the faces of the font files beside it.
std::vector<TFace> FamilyFaces(const std::string& AFamily, const std::string& AOwnFile) {
  std::vector<TFace> out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FAMILY, nullptr);
  if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
    for (int i = 0; i < fonts->nfont; ++i) {
      TFace face = ReadFace(fonts->fonts[i]);
      if (!face.File.empty() && IsFontFile(face.File)) out.push_back(std::move(face));
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);

  if (std::any_of(out.begin(), out.end(), [&](const TFace& f) { return f.File == AOwnFile; })) return out;
  for (TFace& face : FolderFaces(std::filesystem::path(AOwnFile).parent_path()))
    if (std::none_of(out.begin(), out.end(), [&](const TFace& f) { return f.File == face.File && f.Index == face.Index; }))
      out.push_back(std::move(face));
  return out;
}

TFontFaceFile LookUpStyledFace(const std::string& AFontFile, int AIndex, TFontStyle AStyle) {
  if (AStyle == TFontStyle::fsRegular || AFontFile.empty() || !FontconfigReady()) return {};
  // The page font as fontconfig's cache describes it; a file it does not know is read.
  TFace regular;
  {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(AFontFile.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, std::max(AIndex, 0));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      if (fonts->nfont > 0) regular = ReadFace(fonts->fonts[0]);
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  if (regular.Families.empty()) {
    FcPattern* own = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(AFontFile.c_str()),
                                     static_cast<unsigned>(std::max(AIndex, 0)), nullptr, nullptr);
    if (!own) return {};
    regular = ReadFace(own);
    FcPatternDestroy(own);
  }
  if (regular.Families.empty()) return {};
  const std::string familyName = regular.Families.front();

  const bool wantBold = IsBoldStyle(AStyle);
  const bool wantItalic = IsItalicStyle(AStyle);
  const std::string familyKey = Lower(familyName);
  const std::filesystem::path folder = std::filesystem::path(AFontFile).parent_path();
  const TFace* best = nullptr;
  int bestScore = 0;
  const std::vector<TFace> faces = FamilyFaces(familyName, AFontFile);
  for (const TFace& face : faces) {
    if (std::find(face.Families.begin(), face.Families.end(), familyKey) == face.Families.end()) continue;
    if (face.File == AFontFile && face.Index == AIndex) continue;
    const bool bold = face.Weight >= FC_WEIGHT_DEMIBOLD && face.Weight > regular.Weight;
    const bool italic = face.Slant != FC_SLANT_ROMAN;
    if (bold != wantBold || italic != wantItalic) continue;
    if (!wantBold && std::abs(face.Weight - regular.Weight) > 20) continue;
    // Bold nearest to bold proper (a semibold beside a bold loses), italic before oblique,
    // the regular face's width.
    int score = wantBold ? std::abs(face.Weight - FC_WEIGHT_BOLD) : std::abs(face.Weight - regular.Weight);
    if (wantItalic && face.Slant != FC_SLANT_ITALIC) score += 5;
    score += std::abs(face.Width - regular.Width) * 4;
    // The page font's own folder first (a fonts folder holding a family of its own).
    if (std::filesystem::path(face.File).parent_path() != folder) score += 1000;
    if (!best || score < bestScore || (score == bestScore && std::tie(face.File, face.Index) < std::tie(best->File, best->Index))) {
      best = &face;
      bestScore = score;
    }
  }
  if (!best) return {};
  return TFontFaceFile{best->File, best->Index};
}

}  // namespace

TFontFaceFile FindStyledFace(const std::string& AFontFile, int AIndex, TFontStyle AStyle) {
  // Installed fonts do not change while the program runs; listing them is slow.
  static std::mutex lock;
  static std::map<std::tuple<std::string, int, int>, TFontFaceFile> cache;
  const auto key = std::make_tuple(AFontFile, AIndex, static_cast<int>(AStyle));
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  TFontFaceFile face = LookUpStyledFace(AFontFile, AIndex, AStyle);
  std::lock_guard<std::mutex> guard(lock);
  return cache.emplace(key, std::move(face)).first->second;
}

TPdfFontHandle LoadStyledFace(const TPdfFont& ARegular, TFontStyle AStyle) {
  if (AStyle == TFontStyle::fsRegular || ARegular.FileName().empty()) return nullptr;
  const int index = ARegular.Impl().FaceIndex;
  TFontFaceFile face = FindStyledFace(ARegular.FileName(), index, AStyle);
  if (face.Empty() && AStyle == TFontStyle::fsBoldItalic) {
    face = FindStyledFace(ARegular.FileName(), index, TFontStyle::fsBold);
    if (face.Empty()) face = FindStyledFace(ARegular.FileName(), index, TFontStyle::fsItalic);
  }
  if (face.Empty()) return nullptr;
  // One loaded font per face for the process: a CJK face is tens of megabytes, and pages
  // are composed by many frames.
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, TPdfFontHandle> loaded;
  std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_pair(face.File, face.Index);
  auto it = loaded.find(key);
  if (it != loaded.end()) return it->second;
  TPdfFontHandle font;
  try {
    font = TPdfFont::LoadFromFile(face.File, face.Index);
  } catch (const std::exception&) {
    font = nullptr;  // not a usable font: the regular face writes the style
  }
  if (font && !font->CanEmbed()) font = nullptr;
  if (font) font->Impl().SubsetOften = true;  // subset once per document for the whole process
  loaded.emplace(key, font);
  return font;
}

}  // namespace pdft
