#pragma once
// The recent-file list kept in "History.ini", section "History Files": numbered keys
// "1" upward holding full paths, most recent first, at most 10, and "LastItemIndex"
// (the number of the last numbered key written). Paths are compared exactly.
//
// Thread rule: as TIniFile (the list reads and writes the file at each call).
// No member throws (except std::bad_alloc).

#include <string>
#include <vector>

namespace pdft {

class TIniFile;

class TRecentFileList {
public:
  // AHistory: the History.ini file object; it must outlive the list.
  explicit TRecentFileList(TIniFile& AHistory, int AMaxItems = 10);

  // Every stored path, most recent first (empty and repeated entries skipped).
  std::vector<std::string> StoredItems() const;
  // The stored paths whose files exist, for the menu.
  std::vector<std::string> Items() const;
  // Puts APath first (moving it when present) and keeps at most the maximum; true when
  // the file holds the new list.
  bool Add(const std::string& APath);
  bool Remove(const std::string& APath);

private:
  bool Store(const std::vector<std::string>& AItems);

  TIniFile& FHistory;
  int FMaxItems;
};

}  // namespace pdft
