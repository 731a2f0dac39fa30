/*
 * Opens the settings files, ties the config file's secrets to one shared key box and passes the
 * configured memory limit to the PDF library.
 */
#include "core/settings/SettingsFiles.h"

#include "core/settings/ConfigKeys.h"
#include <algorithm>

#include "core/pdf/PdfLimits.h"
#include "core/settings/SecretBox.h"

namespace pdft {

TSettingsFiles::TSettingsFiles(const TAppPaths& APaths)
    : FPaths(APaths), FSecretBox(std::make_shared<TSecretBox>(APaths.SecretKeyFile())) {
  FPaths.EnsureConfigDir();  // a failure shows later as failed writes, never as a crash
  FConfigIni = std::make_unique<TIniFile>(FPaths.ConfigFile());
  // Comes before the object can be handed out, so its readers get secrets in clear form.
  ProtectSecrets(*FConfigIni);
  ApplyPdfMemoryLimit(*FConfigIni);
  FModelsIni = std::make_unique<TIniFile>(FPaths.ModelsFile());
  FOpenedIni = std::make_unique<TIniFile>(FPaths.OpenedFilesFile());
  FHistoryIni = std::make_unique<TIniFile>(TAppPaths::HistoryFile());
}

TSettingsFiles::~TSettingsFiles() = default;

void ApplyPdfMemoryLimit(const TIniFile& AConfig) {
  long long mb = AConfig.Read(cfg::PdfMemoryLimitMB);
  // Zero or negative means the default; smaller positive values rise to 64. The shift turns
  // megabytes into bytes: 10 becomes 64, then 67108864.
  if (mb <= 0) mb = cfg::PdfMemoryLimitMB.Default;
  SetPdfMemoryCeiling(static_cast<size_t>(std::max(64LL, mb)) << 20);
}

void TSettingsFiles::ProtectSecrets(TIniFile& ATarget) const {
  ATarget.ProtectKeys(std::vector<TIniSecretKey>(cfg::SecretKeys.begin(), cfg::SecretKeys.end()), FSecretBox);
}

}  // namespace pdft
