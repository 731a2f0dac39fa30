// Fuzz target: the INI reader, over a settings file of arbitrary bytes: every section and
// key read with each of the value rules.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("pdft-fuzz-ini-" + std::to_string(::getpid()) + ".ini");
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(AData, 1, ASize, f);
    std::fclose(f);
  }
  pdft::TIniFile ini(file);
  for (const auto& section : ini.ReadSections()) {
    for (const auto& key : ini.ReadSection(section)) {
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
    }
  }
  return 0;
}
