/*
 * Copies the page options from the config file into a plain struct, field by field through typed
 * keys.
 */
#include "core/settings/PageSettings.h"

#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"

namespace pdft {

TPageTranslationSettings ReadPageTranslationSettings(const TIniFile& AConfig) {
  TPageTranslationSettings S;
  S.Figure = AConfig.Read(cfg::Figure);
  S.Table = AConfig.Read(cfg::Table);
  S.NoFormImage = AConfig.Read(cfg::NoFormImage);
  // PDFFontSize counts only while FixedPDFFontSize is on: a stored 12 with the switch off gives 0.
  S.PDFFontSize = AConfig.Read(cfg::FixedPDFFontSize) ? AConfig.Read(cfg::PDFFontSize) : 0;
  S.LayoutMethod = AConfig.Read(cfg::LayoutMethod);
  S.LayoutByModel = ReadLayoutMethodIsAI(AConfig);
  return S;
}

}  // namespace pdft
