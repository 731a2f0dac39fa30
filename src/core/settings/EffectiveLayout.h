#pragma once
// The layout method a page translation really uses. The stored method "AI" needs the
// layout model file; when that file is missing the rules are used instead, so that a fresh
// installation (which ships no model) still translates. The settings dialog shows this
// method, and the window says once that it fell back. Any thread; does not throw (except
// std::bad_alloc).

#include <filesystem>
#include <string>

namespace pdft {

class TIniFile;

struct TEffectiveLayout {
  std::string Method;         // "AI" or "RULE"
  bool ByModel = false;       // Method is "AI"
  bool ModelMissing = false;  // "AI" was chosen but the model file is absent: the rules are used
};

// The method for the stored choice AStoredMethod and the model file AModelFile.
TEffectiveLayout EffectiveLayoutMethod(const std::string& AStoredMethod, const std::filesystem::path& AModelFile);
// The same for the stored "LayoutMethod" of AConfig and the model file beside the program.
TEffectiveLayout EffectiveLayoutMethod(const TIniFile& AConfig);

}  // namespace pdft
