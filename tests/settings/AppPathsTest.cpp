/*
 * Checks which folder each settings or data path resolves to when the executable folder is
 * writable, missing, read-only or part of an install tree. Apart from the last test, each one lays
 * out its folders in its own temporary directory, builds a TAppPaths on the executable folder and
 * compares the resulting paths. Settings and data are resolved separately: settings depend on
 * whether the copy is portable, installed or overridden, while a data item can be looked up in
 * several folders and found in a different one from its neighbour. Scoped environment overrides
 * keep the developer's real XDG folders out of the results.
 */
#include "core/settings/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SettingsTestSupport.h"

using namespace pdft;
using pdft::test::TScopedEnv;
using pdft::test::TTempDir;
using pdft::test::WriteAll;
namespace fs = std::filesystem;

namespace {

TEST(AppPaths, PortableWhenTheExecutableFolderIsWritable) {
  TTempDir Dir;
  // The secret key is expected under the XDG folder even for a portable copy, so this variable
  // matters although the other paths stay in app.
  TScopedEnv Env("XDG_CONFIG_HOME", (Dir / "xdg").string());
  fs::create_directory(Dir / "app");
  TAppPaths P(Dir / "app");
  EXPECT_TRUE(P.IsPortable());
  EXPECT_EQ(P.ConfigFile(), Dir / "app" / "Config.ini");
  EXPECT_EQ(P.ModelsFile(), Dir / "app" / "Models.ini");
  EXPECT_EQ(P.OpenedFilesFile(), Dir / "app" / "OpenedFiles.ini");
  EXPECT_EQ(P.FontsDir(), Dir / "app" / "fonts");
  EXPECT_EQ(P.LayoutModelFile(), Dir / "app" / "doclayout_yolo.onnx");
  EXPECT_EQ(P.SecretKeyFile(), Dir / "xdg" / "pdf-translator" / "secret.key");
  // A bare relative name, so it resolves against the working directory and not the executable
  // folder.
  EXPECT_EQ(TAppPaths::HistoryFile(), fs::path("History.ini"));
}

TEST(AppPaths, XdgFoldersWhenTheExecutableFolderCannotBeUsed) {
  TTempDir Dir;
  TScopedEnv Config("XDG_CONFIG_HOME", (Dir / "cfg").string());
  TScopedEnv Data("XDG_DATA_HOME", (Dir / "data").string());
  TAppPaths P(Dir / "missing" / "bin");  // a folder that cannot be written
  EXPECT_FALSE(P.IsPortable());
  EXPECT_EQ(P.ConfigDir(), Dir / "cfg" / "pdf-translator");
  EXPECT_EQ(P.ConfigFile(), Dir / "cfg" / "pdf-translator" / "Config.ini");
  EXPECT_EQ(P.TessdataDir(), Dir / "data" / "pdf-translator" / "tessdata");
  EXPECT_EQ(P.ReadmeFile(), Dir / "data" / "pdf-translator" / "readme.txt");
  // Neither cfg nor pdf-translator exists yet, so both levels must be created before stat can
  // succeed.
  ASSERT_TRUE(P.EnsureConfigDir());
  struct stat St{};
  ASSERT_EQ(::stat(P.ConfigDir().c_str(), &St), 0);
  // The mask drops the file type bits: a directory mode of 040700 becomes 0700, access for the
  // owner alone.
  EXPECT_EQ(St.st_mode & 0777, 0700u);
}

TEST(AppPaths, HomeFallbacksWhenXdgIsUnsetOrRelative) {
  TTempDir Dir;
  TScopedEnv Home("HOME", Dir.Path().string());
  // The empty optional covers the unset variable. A relative value must give the same result, as
  // the XDG specification tells programs to ignore relative paths.
  for (std::optional<std::string> Value : {std::optional<std::string>{}, std::optional<std::string>{"relative/dir"}}) {
    TScopedEnv Config("XDG_CONFIG_HOME", Value);
    TScopedEnv Data("XDG_DATA_HOME", Value);
    TAppPaths P(Dir / "missing");
    EXPECT_EQ(P.ConfigDir(), Dir / ".config" / "pdf-translator");
    EXPECT_EQ(P.UserDataDir(), Dir / ".local" / "share" / "pdf-translator");
  }
}

TEST(AppPaths, AReadOnlyExecutableFolderHoldingTheFilesIsStillUsed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write into any folder";
  TTempDir Dir;
  TScopedEnv Config("XDG_CONFIG_HOME", (Dir / "cfg").string());
  TScopedEnv Data("XDG_DATA_HOME", (Dir / "data").string());
  // The contents must be created before the chmod to 0555, which stops new entries. Leaving out
  // tessdata gives the lookup one item that app lacks.
  fs::create_directories(Dir / "app" / "fonts");
  WriteAll(Dir / "app" / "Config.ini", "");
  ::chmod((Dir / "app").c_str(), 0555);
  TAppPaths P(Dir / "app");
  EXPECT_TRUE(P.IsPortable());
  EXPECT_EQ(P.ConfigFile(), Dir / "app" / "Config.ini");
  EXPECT_EQ(P.FontsDir(), Dir / "app" / "fonts");
  // Not in app, and app cannot take it, so the user's data folder is expected. Write permission is
  // restored afterwards because entries of a 0555 folder cannot be deleted.
  EXPECT_EQ(P.TessdataDir(), Dir / "data" / "pdf-translator" / "tessdata");
  ::chmod((Dir / "app").c_str(), 0755);
}

TEST(AppPaths, AFileFoundInTheDataFolderWinsOverAnEmptyWritableExecutableFolder) {
  TTempDir Dir;
  TScopedEnv Data("XDG_DATA_HOME", (Dir / "data").string());
  fs::create_directories(Dir / "app");
  fs::create_directories(Dir / "data" / "pdf-translator" / "tessdata");
  fs::create_directories(Dir / "app" / "fonts");
  fs::create_directories(Dir / "data" / "pdf-translator" / "fonts");
  TAppPaths P(Dir / "app");
  // Only the data folder holds tessdata, so an existing copy there beats a writable app without
  // one.
  EXPECT_EQ(P.TessdataDir(), Dir / "data" / "pdf-translator" / "tessdata");
  EXPECT_EQ(P.FontsDir(), Dir / "app" / "fonts");  // both hold it: the executable's folder
  EXPECT_EQ(P.ReadmeFile(), Dir / "app" / "readme.txt");  // neither: the writable executable folder
}

TEST(AppPaths, InstalledLayoutFindsSharedFiles) {
  TTempDir Dir;
  TScopedEnv Data("XDG_DATA_HOME", (Dir / "data").string());
  fs::create_directories(Dir / "prefix" / "share" / "pdf-translator" / "fonts");
  TAppPaths P(Dir / "prefix" / "no-bin");  // missing, so not writable
  // Found through the sibling share folder of the executable folder, with no lib/pdf-translator
  // present.
  EXPECT_EQ(P.FontsDir(), Dir / "prefix" / "share" / "pdf-translator" / "fonts");
  EXPECT_EQ(P.TessdataDir(), Dir / "data" / "pdf-translator" / "tessdata");
}

TEST(AppPaths, AnInstalledCopyKeepsItsSettingsInTheXdgFoldersEvenWhenItsFolderIsWritable) {
  TTempDir Dir;
  TScopedEnv Config("XDG_CONFIG_HOME", (Dir / "cfg").string());
  TScopedEnv Data("XDG_DATA_HOME", (Dir / "data").string());
  fs::create_directories(Dir / "prefix" / "bin");
  fs::create_directories(Dir / "prefix" / "lib" / "pdf-translator");
  fs::create_directories(Dir / "prefix" / "share" / "pdf-translator" / "tessdata");
  WriteAll(Dir / "prefix" / "bin" / "Config.ini", "");  // left there by hand: still not used
  TAppPaths P(Dir / "prefix" / "bin");
  EXPECT_TRUE(P.IsInstalled());
  EXPECT_FALSE(P.IsPortable());
  EXPECT_EQ(P.ConfigFile(), Dir / "cfg" / "pdf-translator" / "Config.ini");
  EXPECT_EQ(P.OpenedFilesFile(), Dir / "cfg" / "pdf-translator" / "OpenedFiles.ini");
  // Shipped files are found in the shared folder, missing ones are expected in the user's.
  EXPECT_EQ(P.TessdataDir(), Dir / "prefix" / "share" / "pdf-translator" / "tessdata");
  EXPECT_EQ(P.FontsDir(), Dir / "data" / "pdf-translator" / "fonts");
  // A build folder (the core beside the program, no lib/pdf-translator) is a portable copy.
  fs::create_directories(Dir / "build" / "bin");
  EXPECT_FALSE(TAppPaths(Dir / "build" / "bin").IsInstalled());
  EXPECT_TRUE(TAppPaths(Dir / "build" / "bin").IsPortable());
}

TEST(AppPaths, ConfigOverrideWins) {
  TTempDir Dir;
  fs::create_directory(Dir / "app");
  TAppPaths P(Dir / "app");
  // The override is used as given, with no pdf-translator appended, and turns portable mode off
  // although app is writable.
  P.SetConfigDirOverride(Dir / "elsewhere" / "cfg");
  EXPECT_FALSE(P.IsPortable());
  EXPECT_EQ(P.ConfigFile(), Dir / "elsewhere" / "cfg" / "Config.ini");
  ASSERT_TRUE(P.EnsureConfigDir());
  EXPECT_TRUE(fs::is_directory(Dir / "elsewhere" / "cfg"));
  // An empty path clears the override, so the same object returns to the executable folder.
  P.SetConfigDirOverride({});
  EXPECT_EQ(P.ConfigFile(), Dir / "app" / "Config.ini");
}

TEST(AppPaths, RunningExecutableDirIsTheTestBinaryFolder) {
  EXPECT_EQ(TAppPaths::RunningExecutableDir(), fs::path(PDFT_BINARY_DIR) / "bin");
}

}  // namespace
