/*
 * Checks that API keys reach the ini file only in protected form and come back in clear through
 * the settings objects, and where the settings files live. Most tests build a temporary folder
 * with its own config and key locations, write or damage files there, then open fresh
 * TSettingsFiles so that values come from disk and not from an earlier object. Raw file text, read
 * with ReadAll or a plain TIniFile, shows what was really stored. The protected values depend on a
 * separate key file, so replacing or removing that file is tested like damage to the value itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SettingsTestSupport.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SecretBox.h"
#include "core/settings/SettingsFiles.h"

using namespace pdft;
using pdft::test::ReadAll;
using pdft::test::TScopedEnv;
using pdft::test::TTempDir;
using pdft::test::WriteAll;

namespace {

constexpr const char* ClearKey = "sk-test-0123456789abcdef";

// Keeps only the permission bits, so results compare directly with 0600 or 0700. A failed stat
// gives 0, which makes those comparisons fail for a missing file.
mode_t ModeOf(const std::filesystem::path& P) {
  struct stat St{};
  return ::stat(P.c_str(), &St) == 0 ? (St.st_mode & 0777) : 0;
}

// Settings in Dir/config with the user's key under Dir/home-config.
struct TUserSettings {
  // Member order matters: Env and Paths are built from Dir, and destruction in reverse restores
  // the environment before the folder is deleted.
  TTempDir Dir;
  TScopedEnv Env{"XDG_CONFIG_HOME", (Dir / "home-config").string()};
  TAppPaths Paths = [this] {
    TAppPaths P(Dir / "app");
    P.SetConfigDirOverride(Dir / "config");
    return P;
  }();
};

TEST(Secrets, EverySecretIsStoredProtectedAndReadInClear) {
  TUserSettings U;
  {
    TSettingsFiles Files(U.Paths);
    // All secrets are written before the first is read back, so a write that disturbed another
    // entry would show up in the second loop.
    for (const TIniSecretKey& K : cfg::SecretKeys) ASSERT_TRUE(Files.ConfigIni().Write(K, ClearKey)) << K.Name;
    for (const TIniSecretKey& K : cfg::SecretKeys) EXPECT_EQ(Files.ConfigIni().Read(K), ClearKey);
  }
  std::string Stored = ReadAll(U.Paths.ConfigFile());
  EXPECT_EQ(Stored.find(ClearKey), std::string::npos);
  // The offsets agree when the first DeepLAPIKey= in the file is directly followed by the enc:v1:
  // prefix.
  EXPECT_EQ(Stored.find("DeepLAPIKey=enc:v1:"), 0u + Stored.find("DeepLAPIKey="));
  // A second run (new objects, same user) reads them back, also through the engine profile.
  TSettingsFiles Files(U.Paths);
  EXPECT_EQ(GetEngineInfo(Files.ConfigIni(), TEngineSelection::Of(TTranslationEngine::teClaude)).APIKey, ClearKey);
  EXPECT_EQ(GetEngineInfo(Files.ConfigIni(), TEngineSelection::Of(TTranslationEngine::teCustom)).APIKey, ClearKey);
  // Two protections of one value differ (a fresh nonce each time).
  TSecretBox Box(U.Paths.SecretKeyFile());
  EXPECT_NE(*Box.Protect("same"), *Box.Protect("same"));
}

TEST(Secrets, KeyFileIsPrivateAndOutsideThePortableFolder) {
  TUserSettings U;
  TSettingsFiles Files(U.Paths);
  EXPECT_FALSE(std::filesystem::exists(U.Paths.SecretKeyFile()));  // made on first need
  ASSERT_TRUE(Files.ConfigIni().Write(cfg::GeminiKey, ClearKey));
  ASSERT_TRUE(std::filesystem::exists(U.Paths.SecretKeyFile()));
  EXPECT_EQ(U.Paths.SecretKeyFile().parent_path(), U.Dir / "home-config" / "pdf-translator");
  EXPECT_EQ(ModeOf(U.Paths.SecretKeyFile()), 0600u);
  EXPECT_EQ(ModeOf(U.Paths.SecretKeyFile().parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(U.Paths.SecretKeyFile()), 32u);
}

TEST(Secrets, ClearTextIsReadAndProtectedAtTheNextWrite) {
  TUserSettings U;
  // WriteAll does not create folders, and here the ini file must exist before TSettingsFiles is
  // constructed.
  std::filesystem::create_directories(U.Dir / "config");
  WriteAll(U.Paths.ConfigFile(), std::string("[Tranlation]\nOpenAIAPIKey=") + ClearKey + "\nClaude=\n[CustomAPI]\nAPIKey=" +
                                     ClearKey + "\n");
  TSettingsFiles Files(U.Paths);
  EXPECT_EQ(Files.ConfigIni().Read(cfg::OpenAIAPIKey), ClearKey);
  EXPECT_EQ(Files.ConfigIni().Read(cfg::CustomAPIKey), ClearKey);
  EXPECT_NE(ReadAll(U.Paths.ConfigFile()).find(ClearKey), std::string::npos);  // reading changes nothing
  // ZoomIndex is no secret, yet writing it must also convert both clear keys, the one in
  // [Tranlation] and the one in [CustomAPI].
  ASSERT_TRUE(Files.ConfigIni().Write(cfg::ZoomIndex, 3));  // any write
  std::string Stored = ReadAll(U.Paths.ConfigFile());
  EXPECT_EQ(Stored.find(ClearKey), std::string::npos);
  EXPECT_NE(Stored.find("Claude=\n"), std::string::npos);  // an empty key stays empty
  TSettingsFiles Again(U.Paths);
  EXPECT_EQ(Again.ConfigIni().Read(cfg::OpenAIAPIKey), ClearKey);
  EXPECT_EQ(Again.ConfigIni().Read(cfg::CustomAPIKey), ClearKey);
  EXPECT_EQ(Again.ConfigIni().Read(cfg::ZoomIndex), 3);
}

TEST(Secrets, AnotherUsersKeyOrDamageReadsAsEmpty) {
  TUserSettings U;
  {
    TSettingsFiles Files(U.Paths);
    ASSERT_TRUE(Files.ConfigIni().Write(cfg::DeepLAPIKey, ClearKey));
  }
  // A plain TIniFile with ReadString returns the stored text undecoded, which gives the sealed
  // form to damage below and to put back later.
  std::string Sealed = TIniFile(U.Paths.ConfigFile()).ReadString("Tranlation", "DeepLAPIKey", "");
  ASSERT_TRUE(Sealed.starts_with("enc:v1:"));
  // The prefix alone, short bodies, a value missing its last four characters, one changed
  // character, and a very long body. The prefix takes indexes 0 to 6, so index 20 is the 14th
  // character after it; swapping in B for A, and A for anything else, guarantees a real change.
  const std::string Damaged[] = {"enc:v1:", "enc:v1:!!!!", "enc:v1:AAAA", Sealed.substr(0, Sealed.size() - 4),
                                 Sealed.substr(0, 20) + (Sealed[20] == 'A' ? "B" : "A") + Sealed.substr(21), "enc:v1:" + std::string(100000, 'Q')};
  for (const std::string& D : Damaged) {
    // The damaged text is on disk before Files is built, so each round reads that round's value.
    TIniFile Raw(U.Paths.ConfigFile());
    ASSERT_TRUE(Raw.WriteString("Tranlation", "DeepLAPIKey", D));
    TSettingsFiles Files(U.Paths);
    EXPECT_EQ(Files.ConfigIni().Read(cfg::DeepLAPIKey), "") << D.substr(0, 40);
  }
  // The same file under another user's key (here: the key file replaced).
  {
    // The intact value goes back first, so the empty results that follow come from the key file
    // and not from the last damaged text.
    TIniFile Raw(U.Paths.ConfigFile());
    ASSERT_TRUE(Raw.WriteString("Tranlation", "DeepLAPIKey", Sealed));
  }
  std::filesystem::remove(U.Paths.SecretKeyFile());
  {
    TSettingsFiles Files(U.Paths);
    EXPECT_EQ(Files.ConfigIni().Read(cfg::DeepLAPIKey), "");  // no key file at all
  }
  // 32 bytes is the size of a proper key file, so this one is rejected for its content and not for
  // its length, unlike the five-byte file in the next test.
  WriteAll(U.Paths.SecretKeyFile(), std::string(32, 'k'));
  TSettingsFiles Files(U.Paths);
  EXPECT_EQ(Files.ConfigIni().Read(cfg::DeepLAPIKey), "");
  EXPECT_EQ(GetEngineInfo(Files.ConfigIni(), TEngineSelection::Of(TTranslationEngine::teDeepL)).APIKey, "");
  // Writing a new key works with the present key file.
  ASSERT_TRUE(Files.ConfigIni().Write(cfg::DeepLAPIKey, "new"));
  EXPECT_EQ(TSettingsFiles(U.Paths).ConfigIni().Read(cfg::DeepLAPIKey), "new");
}

TEST(Secrets, ADamagedKeyFileIsReplacedWhenAKeyIsWritten) {
  TUserSettings U;
  std::filesystem::create_directories(U.Paths.SecretKeyFile().parent_path());
  // The folder is made by hand because no secret has been written yet. WriteAll sets no
  // permissions itself, so the 0600 below must hold after the replacement.
  WriteAll(U.Paths.SecretKeyFile(), "short");
  TSettingsFiles Files(U.Paths);
  ASSERT_TRUE(Files.ConfigIni().Write(cfg::ClaudeKey, ClearKey));
  EXPECT_EQ(std::filesystem::file_size(U.Paths.SecretKeyFile()), 32u);
  EXPECT_EQ(ModeOf(U.Paths.SecretKeyFile()), 0600u);
  EXPECT_EQ(TSettingsFiles(U.Paths).ConfigIni().Read(cfg::ClaudeKey), ClearKey);
}

TEST(Secrets, NoKeyFileCanBeMadeSoTheSecretIsNotStored) {
  TTempDir Dir;
  WriteAll(Dir / "file", "x");
  // A directory cannot be created beneath a regular file, so making the key file fails even when
  // the tests run as root.
  TScopedEnv Env("XDG_CONFIG_HOME", (Dir / "file").string());  // a file where the folder should be
  TAppPaths Paths(Dir / "app");
  Paths.SetConfigDirOverride(Dir / "config");
  TSettingsFiles Files(Paths);
  EXPECT_FALSE(Files.ConfigIni().Write(cfg::OpenAIAPIKey, ClearKey));
  // The failure must not leak the key through the error text either.
  EXPECT_EQ(Files.ConfigIni().LastError().find(ClearKey), std::string::npos);
  // ReadAll gives an empty string for a missing file, so this holds whether or not the failed
  // write created the ini file.
  EXPECT_EQ(ReadAll(Paths.ConfigFile()).find(ClearKey), std::string::npos);
  EXPECT_TRUE(Files.ConfigIni().Write(cfg::ZoomIndex, 1));  // other settings still work
}

TEST(Secrets, AFileWithoutProtectionNeverStoresOrHandsOnASecret) {
  TUserSettings U;
  {
    TSettingsFiles Files(U.Paths);
    ASSERT_TRUE(Files.ConfigIni().Write(cfg::DeepseekKey, ClearKey));
  }
  TIniFile Raw(U.Paths.ConfigFile());
  EXPECT_EQ(Raw.Read(cfg::DeepseekKey), "");  // sealed, and this object has no box
  EXPECT_FALSE(Raw.Write(cfg::OpenAIAPIKey, ClearKey));
  EXPECT_EQ(ReadAll(U.Paths.ConfigFile()).find(ClearKey), std::string::npos);
  TSettingsFiles Files(U.Paths);
  TIniFile Other(U.Dir / "other.ini");
  // ProtectSecrets has to come before the write: the same write on Raw, which never got this call,
  // is refused above.
  Files.ProtectSecrets(Other);
  ASSERT_TRUE(Other.Write(cfg::OpenAIAPIKey, ClearKey));
  EXPECT_EQ(ReadAll(U.Dir / "other.ini").find(ClearKey), std::string::npos);
  EXPECT_EQ(Other.Read(cfg::OpenAIAPIKey), ClearKey);
}

}  // namespace

namespace {

TEST(SettingsFiles, TheFilesAndWhereTheyAre) {
  TUserSettings U;
  TSettingsFiles Files(U.Paths);
  EXPECT_TRUE(std::filesystem::is_directory(U.Dir / "config"));
  EXPECT_EQ(Files.ConfigIni().FileName(), U.Dir / "config" / "Config.ini");
  EXPECT_EQ(Files.ModelsIni().FileName(), U.Dir / "config" / "Models.ini");
  EXPECT_EQ(Files.OpenedIni().FileName(), U.Dir / "config" / "OpenedFiles.ini");
  // This name is relative, so unlike the other three it is not placed under the config folder.
  EXPECT_EQ(Files.HistoryIni().FileName(), std::filesystem::path("History.ini"));
  EXPECT_FALSE(std::filesystem::exists(U.Dir / "config" / "Config.ini"));  // nothing written yet
}

}  // namespace
