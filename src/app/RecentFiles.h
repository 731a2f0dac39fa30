#pragma once
// TRecentFiles: the recent-file list kept in "History.ini", section "History Files":
// numbered keys "1".. holding full paths, most recent first, at most 10, and the key
// "LastItemIndex". GUI thread only; does not throw.

#include <QString>
#include <QStringList>
#include <memory>

namespace pdft {

class TIniFile;

class TRecentFiles {
public:
  explicit TRecentFiles(const QString& AFileName, int AMaxItems = 10);
  ~TRecentFiles();

  // Every stored path, most recent first.
  QStringList Files() const;
  // Only the stored paths whose files exist (what the menu lists).
  QStringList ExistingFiles() const;
  // Puts APath at the front (moving it when already listed) and cuts the list to the
  // maximum; the file is written at once.
  void Add(const QString& APath);
  int MaxItems() const { return FMaxItems; }

private:
  void Store(const QStringList& AFiles);

  std::unique_ptr<TIniFile> FIni;
  int FMaxItems;
};

}  // namespace pdft
