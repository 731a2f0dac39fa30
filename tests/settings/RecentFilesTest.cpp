/*
 * Checks a capped list of recent paths kept in an ini file. Add puts a path at the front and
 * stores the list, Items returns the entries whose files still exist, and StoredItems returns them
 * all. The tests therefore create real files before adding them.
 */
#include "core/settings/RecentFiles.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/settings/IniFile.h"

using namespace pdft;
using pdft::test::ReadAll;
using pdft::test::TTempDir;
using pdft::test::WriteAll;

namespace {

TEST(RecentFiles, MostRecentFirstAtMostTenAndOnlyExistingFilesListed) {
  TTempDir Dir;
  TIniFile History(Dir / "History.ini");
  TRecentFileList List(History);
  std::vector<std::string> Paths;
  for (int I = 0; I < 12; ++I) {
    Paths.push_back((Dir / ("doc" + std::to_string(I) + ".pdf")).string());
    WriteAll(Paths.back(), "%PDF");
    ASSERT_TRUE(List.Add(Paths.back()));
  }
  std::vector<std::string> Items = List.Items();
  // Of documents 0 to 11 the two oldest drop out, leaving 11 down to 2.
  ASSERT_EQ(Items.size(), 10u);
  EXPECT_EQ(Items.front(), Paths[11]);
  EXPECT_EQ(Items.back(), Paths[2]);
  ASSERT_TRUE(List.Add(Paths[5]));  // moves to the front, no duplicate
  EXPECT_EQ(List.Items().front(), Paths[5]);
  EXPECT_EQ(List.Items().size(), 10u);
  std::filesystem::remove(Paths[11]);
  EXPECT_EQ(List.Items().size(), 9u);
  // A file that has vanished is hidden, not forgotten, so its entry can show again if the file
  // returns.
  EXPECT_EQ(List.StoredItems().size(), 10u);
  // The file: numbered keys from "1", and "LastItemIndex".
  TIniFile Again(Dir / "History.ini");
  EXPECT_EQ(Again.ReadString("History Files", "1", ""), Paths[5]);
  EXPECT_EQ(Again.ReadInteger("History Files", "LastItemIndex", -1), 10);
}

TEST(RecentFiles, DamagedHistoryIsReadAsFarAsUsable) {
  TTempDir Dir;
  WriteAll(Dir / "a.pdf", "%PDF");
  // The empty entry is skipped, and the path stored twice is listed once.
  WriteAll(Dir / "History.ini", "[History Files]\n1=\n2=" + (Dir / "a.pdf").string() + "\n3=" + (Dir / "a.pdf").string() +
                                    "\nx=junk\n\xFF\xFE\n");
  TIniFile History(Dir / "History.ini");
  TRecentFileList List(History);
  EXPECT_EQ(List.Items(), std::vector<std::string>{(Dir / "a.pdf").string()});
  EXPECT_FALSE(List.Add(""));
  ASSERT_TRUE(List.Remove((Dir / "a.pdf").string()));
  EXPECT_TRUE(List.StoredItems().empty());
}

}  // namespace
