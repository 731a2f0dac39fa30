#pragma once
// Where the program keeps its files.
//
// Settings ("Config.ini", "Models.ini", "OpenedFiles.ini"): the executable's folder when
// it already holds "Config.ini" or is writable (a portable copy), otherwise
// $XDG_CONFIG_HOME/pdf-translator (default ~/.config/pdf-translator). An installed copy
// (<prefix>/bin beside <prefix>/lib/pdf-translator) always uses the XDG folder, even when
// its folder is writable or holds a "Config.ini". A config folder
// given explicitly (the command-line tool's --config DIR, tests) replaces that choice.
//
// Files kept beside the application ("fonts", "tessdata", "Tesseract",
// "doclayout_yolo.onnx", "readme.txt"): the first of the executable's folder,
// $XDG_DATA_HOME/pdf-translator (default ~/.local/share/pdf-translator) and an installed
// copy's <prefix>/share/pdf-translator that holds the file; when none does, the
// executable's folder if it is writable and not an installed copy's, else the XDG folder.
//
// "History.ini" is opened by its bare name, relative to the process's current folder.
//
// The per-user secret key always lives in the user's own config folder
// ($XDG_CONFIG_HOME/pdf-translator), never beside a portable executable, so that a copied
// folder carries no usable key.
//
// The environment is read when the object is made. Plain value: copy freely; no member
// throws except EnsureConfigDir's documented failure result.

#include <filesystem>
#include <optional>
#include <string>

namespace pdft {

class TAppPaths {
public:
  // The running executable's folder and the process environment.
  TAppPaths();
  // An explicit executable folder (tests, a host program); the environment as above.
  explicit TAppPaths(std::filesystem::path AExecutableDir);

  // Replaces the config folder choice (for --config DIR and tests); empty clears it.
  void SetConfigDirOverride(std::filesystem::path ADir);

  const std::filesystem::path& ExecutableDir() const { return FExecutableDir; }
  // The folder of the settings files (see above). Does not create it.
  std::filesystem::path ConfigDir() const;
  // $XDG_CONFIG_HOME/pdf-translator, the user's own folder.
  std::filesystem::path UserConfigDir() const;
  // $XDG_DATA_HOME/pdf-translator.
  std::filesystem::path UserDataDir() const;
  // True when the settings files live in the executable's folder.
  bool IsPortable() const;
  // True for an installed copy: the executable in <prefix>/bin with <prefix>/lib/pdf-translator.
  bool IsInstalled() const;

  std::filesystem::path ConfigFile() const;       // "Config.ini"
  std::filesystem::path ModelsFile() const;       // "Models.ini"
  std::filesystem::path OpenedFilesFile() const;  // "OpenedFiles.ini"
  static std::filesystem::path HistoryFile();     // "History.ini", relative
  std::filesystem::path SecretKeyFile() const;    // UserConfigDir()/"secret.key"

  // The folder that holds (or should hold) the application file or folder AName.
  std::filesystem::path DataDirFor(const std::string& AName) const;
  std::filesystem::path FontsDir() const;         // ".../fonts"
  std::filesystem::path TessdataDir() const;      // ".../tessdata"
  std::filesystem::path TesseractDir() const;     // ".../Tesseract"
  std::filesystem::path LayoutModelFile() const;  // ".../doclayout_yolo.onnx"
  std::filesystem::path ReadmeFile() const;       // ".../readme.txt"

  // Creates ConfigDir() when missing (mode 0700 for a new folder). Returns false when it
  // cannot be created; never throws.
  bool EnsureConfigDir() const;

  // The folder of the running executable (from /proc/self/exe), or the current folder
  // when that cannot be read.
  static std::filesystem::path RunningExecutableDir();

private:
  std::filesystem::path FExecutableDir;
  std::filesystem::path FConfigHome;  // $XDG_CONFIG_HOME or ~/.config
  std::filesystem::path FDataHome;    // $XDG_DATA_HOME or ~/.local/share
  std::optional<std::filesystem::path> FConfigOverride;
};

// Creates ADir and missing parents, new folders with mode 0700. False on failure.
bool CreatePrivateDir(const std::filesystem::path& ADir);

}  // namespace pdft
