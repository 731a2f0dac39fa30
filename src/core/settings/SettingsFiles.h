#pragma once
// The process-wide settings file objects: ConfigIni ("Config.ini", with its secrets
// protected), ModelsIni ("Models.ini"), the main window's OpenedFiles.ini and the
// recent-file list's History.ini. The main
// window creates one TSettingsFiles at its creation and frees it at its destruction;
// code below the window receives values read from it (a TTranslationOption, a thread
// count), never the object. The command-line tool makes its own from --config DIR.
//
// Typical use:
//   main window:   FSettings = std::make_unique<TSettingsFiles>(TAppPaths());
//                  TTranslationOption O = BuildTranslationOption(FSettings->ConfigIni(),
//                      CheckedEngine, SourceRow, TargetRow);        // core/settings/EngineProfile.h
//   command line:  TAppPaths Paths;
//                  if (auto Dir = Args.Value("--config")) Paths.SetConfigDirOverride(*Dir);
//                  TSettingsFiles Settings(Paths);
// Open Config.ini only this way (or call ProtectSecrets on the object): a TIniFile
// without protection reads sealed keys as "" and refuses to write them.
//
// Thread rule: the file objects are thread-safe (see TIniFile). The constructor creates
// the config folder when it is missing and does not throw.

#include <memory>

#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"

namespace pdft {

class TSecretBox;

class TSettingsFiles {
public:
  explicit TSettingsFiles(const TAppPaths& APaths);
  ~TSettingsFiles();
  TSettingsFiles(const TSettingsFiles&) = delete;
  TSettingsFiles& operator=(const TSettingsFiles&) = delete;

  const TAppPaths& Paths() const { return FPaths; }
  TIniFile& ConfigIni() { return *FConfigIni; }
  const TIniFile& ConfigIni() const { return *FConfigIni; }
  TIniFile& ModelsIni() { return *FModelsIni; }
  const TIniFile& ModelsIni() const { return *FModelsIni; }
  TIniFile& OpenedIni() { return *FOpenedIni; }
  const TIniFile& OpenedIni() const { return *FOpenedIni; }
  // "History.ini" of the recent-file list (TRecentFileList), relative to the current folder.
  TIniFile& HistoryIni() { return *FHistoryIni; }

  // Makes ATarget's registered secrets use this user's key (for another Config.ini-like file).
  void ProtectSecrets(TIniFile& ATarget) const;

private:
  TAppPaths FPaths;
  std::shared_ptr<TSecretBox> FSecretBox;
  std::unique_ptr<TIniFile> FConfigIni;
  std::unique_ptr<TIniFile> FModelsIni;
  std::unique_ptr<TIniFile> FOpenedIni;
  std::unique_ptr<TIniFile> FHistoryIni;
};

// Sets the PDF library's memory ceiling from Config.ini's PdfMemoryLimitMB.
void ApplyPdfMemoryLimit(const TIniFile& AConfig);

}  // namespace pdft
