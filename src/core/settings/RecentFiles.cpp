/*
 * Edits the recent-file list by reading the numbered keys into a vector, changing it and rewriting
 * the whole section; no list is held between calls. Add and Remove start from StoredItems, not
 * Items, so a path whose file is currently missing stays stored while Items leaves it out. Store
 * is the only writer.
 */
#include "core/settings/RecentFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft {

TRecentFileList::TRecentFileList(TIniFile& AHistory, int AMaxItems)
    : FHistory(AHistory), FMaxItems(std::clamp(AMaxItems, 1, 100)) {}

std::vector<std::string> TRecentFileList::StoredItems() const {
  std::vector<std::string> Items;
  // A missing or empty number is skipped and does not end the scan.
  for (int I = 1; I <= FMaxItems; ++I) {
    std::string P = FHistory.ReadString(cfg::HistoryFiles, std::to_string(I), "");
    if (!P.empty() && std::find(Items.begin(), Items.end(), P) == Items.end()) Items.push_back(std::move(P));
  }
  return Items;
}

std::vector<std::string> TRecentFileList::Items() const {
  std::vector<std::string> Items = StoredItems();
  std::erase_if(Items, [](const std::string& P) {
    std::error_code Ec;
    // The error_code overload reports an unreachable path as false instead of throwing.
    return !std::filesystem::is_regular_file(P, Ec);
  });
  return Items;
}

bool TRecentFileList::Add(const std::string& APath) {
  if (APath.empty()) return false;
  std::vector<std::string> Items = StoredItems();
  std::erase(Items, APath);
  Items.insert(Items.begin(), APath);
  if (static_cast<int>(Items.size()) > FMaxItems) Items.resize(FMaxItems);
  return Store(Items);
}

bool TRecentFileList::Remove(const std::string& APath) {
  std::vector<std::string> Items = StoredItems();
  std::erase(Items, APath);
  return Store(Items);
}

bool TRecentFileList::Store(const std::vector<std::string>& AItems) {
  FHistory.BeginUpdate();
  // Erasing first leaves no stale key: going from 5 paths to 4 would otherwise keep "5".
  FHistory.EraseSection(cfg::HistoryFiles);
  for (std::size_t I = 0; I < AItems.size(); ++I)
    FHistory.WriteString(cfg::HistoryFiles, std::to_string(I + 1), AItems[I]);
  FHistory.WriteInteger(cfg::HistoryFiles, cfg::HistoryLastItemIndex, static_cast<int>(AItems.size()));
  return FHistory.EndUpdate();
}

}  // namespace pdft
