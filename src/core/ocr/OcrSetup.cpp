/*
 * Gathers the OCR settings from the configuration and the application's folders into one plain
 * value.
 */
#include "core/ocr/OcrSetup.h"

#include "core/ocr/OcrPaths.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/IniFile.h"

namespace pdft {

TOcrSetup ReadOcrSetup(const TIniFile& AConfig, const TAppPaths& APaths) {
  TOcrSetup s;
  s.LibraryDir = OcrLibraryDir(APaths.TesseractDir());
  s.Language = GetTestData(AConfig, ReadOcrLanguageItem(AConfig));
  // The language has to be settled before the data folder is sought, since the folder is chosen by
  // it and an empty language matches none.
  if (s.Language.empty()) s.Language = "kor+eng";
  s.DataPath = FindTessdataDir(APaths.TessdataDir(), s.Language);
  s.AutoOCR = AConfig.Read(cfg::OcrAutoOCR);
  s.KeepImage = AConfig.Read(cfg::OcrKeepImage);
  return s;
}

std::string MissingTessdataMessage(const std::string& ALanguage) {
  return "Error loading Tesseract data (" + ALanguage + ")";
}

}  // namespace pdft
