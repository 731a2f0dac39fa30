/*
 * Keeps a most-recent-first path list whose only store is an INI section. Files reads the numbered
 * keys, Add edits that list, and Store rewrites the section.
 */
#include "app/RecentFiles.h"

#include <QFileInfo>

#include "app/QtText.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft {

TRecentFiles::TRecentFiles(const QString& AFileName, int AMaxItems)
    : FIni(std::make_unique<TIniFile>(ToPath(AFileName))), FMaxItems(AMaxItems) {}

TRecentFiles::~TRecentFiles() = default;

QStringList TRecentFiles::Files() const {
  QStringList result;
  for (int i = 1; i <= FMaxItems; ++i) {
    const QString path = FromUtf8(FIni->ReadString(cfg::HistoryFiles, std::to_string(i), ""));
    // Gaps and duplicates are skipped without ending the loop, so an empty key 3 does not hide key
    // 4.
    if (!path.isEmpty() && !result.contains(path)) result.append(path);
  }
  return result;
}

QStringList TRecentFiles::ExistingFiles() const {
  QStringList result;
  // Missing files are left out of the result but stay stored.
  for (const QString& path : Files())
    if (QFileInfo(path).isFile()) result.append(path);
  return result;
}

void TRecentFiles::Add(const QString& APath) {
  if (APath.isEmpty()) return;
  QStringList files = Files();
  files.removeAll(APath);
  files.prepend(APath);
  while (files.size() > FMaxItems) files.removeLast();
  Store(files);
}

void TRecentFiles::Store(const QStringList& AFiles) {
  FIni->BeginUpdate();
  // Erasing first keeps old higher-numbered keys from surviving a shorter list.
  FIni->EraseSection(cfg::HistoryFiles);
  for (int i = 0; i < AFiles.size(); ++i) FIni->WriteString(cfg::HistoryFiles, std::to_string(i + 1), ToUtf8(AFiles[i]));
  FIni->WriteInteger(cfg::HistoryFiles, cfg::HistoryLastItemIndex, static_cast<int>(AFiles.size()));
  FIni->EndUpdate();
}

}  // namespace pdft
