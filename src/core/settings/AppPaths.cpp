#include "core/settings/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/settings/ConfigKeys.h"

namespace pdft {

namespace fs = std::filesystem;

namespace {

constexpr const char* AppFolderName = "pdf-translator";

fs::path HomeDir() {
  if (const char* H = std::getenv("HOME"); H && *H) return H;
  if (const passwd* Pw = ::getpwuid(::getuid()); Pw && Pw->pw_dir && *Pw->pw_dir) return Pw->pw_dir;
  return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG rules say a
// relative one is to be ignored), else the fallback under the home folder.
fs::path XdgDir(const char* AVariable, const char* AFallback) {
  if (const char* V = std::getenv(AVariable); V && *V == '/') return V;
  return HomeDir() / AFallback;
}

bool IsWritableDir(const fs::path& P) { return !P.empty() && ::access(P.c_str(), W_OK | X_OK) == 0; }

bool Exists(const fs::path& P) {
  std::error_code Ec;
  return fs::exists(P, Ec);
}

}  // namespace

bool CreatePrivateDir(const fs::path& ADir) {
  if (ADir.empty()) return false;
  std::error_code Ec;
  if (fs::is_directory(ADir, Ec)) return true;
  if (!ADir.parent_path().empty() && ADir.parent_path() != ADir && !CreatePrivateDir(ADir.parent_path())) return false;
  if (::mkdir(ADir.c_str(), 0700) == 0) return true;
  return fs::is_directory(ADir, Ec);  // made meanwhile by someone else
}

fs::path TAppPaths::RunningExecutableDir() {
  std::error_code Ec;
  fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  if (!Ec && !Exe.empty()) return Exe.parent_path();
  fs::path Cur = fs::current_path(Ec);
  return Ec ? fs::path(".") : Cur;
}

TAppPaths::TAppPaths() : TAppPaths(RunningExecutableDir()) {}

TAppPaths::TAppPaths(fs::path AExecutableDir)
    : FExecutableDir(std::move(AExecutableDir)),
      FConfigHome(XdgDir("XDG_CONFIG_HOME", ".config")),
      FDataHome(XdgDir("XDG_DATA_HOME", ".local/share")) {}

void TAppPaths::SetConfigDirOverride(fs::path ADir) {
  if (ADir.empty())
    FConfigOverride.reset();
  else
    FConfigOverride = std::move(ADir);
}

fs::path TAppPaths::UserConfigDir() const { return FConfigHome / AppFolderName; }
fs::path TAppPaths::UserDataDir() const { return FDataHome / AppFolderName; }

bool TAppPaths::IsInstalled() const {
  // <prefix>/bin/program beside <prefix>/lib/pdf-translator with the shared core; a build
  // folder keeps the core next to the program instead.
  std::error_code Ec;
  return FExecutableDir.filename() == "bin" &&
         fs::is_directory(FExecutableDir.parent_path() / "lib" / AppFolderName, Ec);
}

bool TAppPaths::IsPortable() const {
  if (FConfigOverride || IsInstalled()) return false;
  return Exists(FExecutableDir / cfg::ConfigFileName) || IsWritableDir(FExecutableDir);
}

fs::path TAppPaths::ConfigDir() const {
  if (FConfigOverride) return *FConfigOverride;
  return IsPortable() ? FExecutableDir : UserConfigDir();
}

fs::path TAppPaths::ConfigFile() const { return ConfigDir() / cfg::ConfigFileName; }
fs::path TAppPaths::ModelsFile() const { return ConfigDir() / cfg::ModelsFileName; }
fs::path TAppPaths::OpenedFilesFile() const { return ConfigDir() / cfg::OpenedFilesFileName; }
fs::path TAppPaths::HistoryFile() { return fs::path(cfg::HistoryFileName); }
fs::path TAppPaths::SecretKeyFile() const { return UserConfigDir() / "secret.key"; }

fs::path TAppPaths::DataDirFor(const std::string& AName) const {
  // A folder that holds the file wins; among those the executable's comes first.
  if (Exists(FExecutableDir / AName)) return FExecutableDir;
  if (Exists(UserDataDir() / AName)) return UserDataDir();
  // An installed copy: <prefix>/bin/program with its files in <prefix>/share/pdf-translator.
  fs::path Shared = FExecutableDir.parent_path() / "share" / AppFolderName;
  if (Exists(Shared / AName)) return Shared;
  // Nowhere yet: where the user should put it (never into an installed copy's folders).
  return IsWritableDir(FExecutableDir) && !IsInstalled() ? FExecutableDir : UserDataDir();
}

fs::path TAppPaths::FontsDir() const { return DataDirFor("fonts") / "fonts"; }
fs::path TAppPaths::TessdataDir() const { return DataDirFor("tessdata") / "tessdata"; }
fs::path TAppPaths::TesseractDir() const { return DataDirFor("Tesseract") / "Tesseract"; }
fs::path TAppPaths::LayoutModelFile() const { return DataDirFor("doclayout_yolo.onnx") / "doclayout_yolo.onnx"; }
fs::path TAppPaths::ReadmeFile() const { return DataDirFor("readme.txt") / "readme.txt"; }

bool TAppPaths::EnsureConfigDir() const { return CreatePrivateDir(ConfigDir()); }

}  // namespace pdft
