/*
 * Settles which layout method can really run: the settings overload fetches the stored choice and
 * the model path, and the other compares the text and probes the disk again on each call, so a
 * model file added later is picked up.
 */
#include "core/settings/EffectiveLayout.h"

#include <system_error>

#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft {

namespace {
bool SameAsciiText(const std::string& A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}
}  // namespace

TEffectiveLayout EffectiveLayoutMethod(const std::string& AStoredMethod, const std::filesystem::path& AModelFile) {
  TEffectiveLayout r;
  if (!SameAsciiText(AStoredMethod, cfg::LayoutMethodAI)) {
    r.Method = std::string(cfg::LayoutMethodRule);
    return r;
  }
  // With an error_code the probe reports failure as false instead of throwing, so a path that
  // cannot be examined counts as a missing model.
  std::error_code ec;
  if (AModelFile.empty() || !std::filesystem::is_regular_file(AModelFile, ec)) {
    r.Method = std::string(cfg::LayoutMethodRule);
    r.ModelMissing = true;
    return r;
  }
  r.Method = std::string(cfg::LayoutMethodAI);
  r.ByModel = true;
  return r;
}

TEffectiveLayout EffectiveLayoutMethod(const TIniFile& AConfig) {
  return EffectiveLayoutMethod(AConfig.Read(cfg::LayoutMethod), TAppPaths().LayoutModelFile());
}

}  // namespace pdft
