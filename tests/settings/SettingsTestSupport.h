/*
 * Ties test resources to scopes: constructors create the folder or change the variable, and
 * destructors undo it, even when an ASSERT leaves the test early.
 */
#pragma once
// Small helpers of the settings tests: a private temporary folder, file reading and
// writing, and an environment variable set for one scope.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace pdft::test {

class TTempDir {
public:
  TTempDir() {
    // mkdtemp replaces the XXXXXX in place, so it needs this writable string.
    std::string T = (std::filesystem::temp_directory_path() / "pdft-settings-XXXXXX").string();
    FPath = ::mkdtemp(T.data());
  }
  ~TTempDir() {
    std::error_code Ec;
    // A test may have taken away the owner's rights on the folder, which would block removal. The
    // error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ec);
    std::filesystem::remove_all(FPath, Ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& AName) const { return FPath / AName; }

private:
  std::filesystem::path FPath;
};

inline std::string ReadAll(const std::filesystem::path& P) {
  std::ifstream F(P, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

inline void WriteAll(const std::filesystem::path& P, const std::string& AText) {
  std::ofstream F(P, std::ios::binary | std::ios::trunc);
  F << AText;
}

class TScopedEnv {
public:
  // Only the pointer to the name is kept, so it must outlive the object, as a literal does. An
  // empty optional unsets the variable.
  TScopedEnv(const char* AName, const std::optional<std::string>& AValue) : FName(AName) {
    if (const char* Old = std::getenv(AName)) FOld = Old;
    if (AValue)
      ::setenv(AName, AValue->c_str(), 1);
    else
      ::unsetenv(AName);
  }
  ~TScopedEnv() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace pdft::test
