#pragma once
// Protection of user secrets (service keys) at rest, for the current user: values are
// sealed with XSalsa20-Poly1305 (libsodium crypto_secretbox) under a random per-user key
// kept in a key file that only the user can read (mode 0600, folder 0700). The stored
// form is "enc:v1:" followed by base64 of nonce + sealed bytes. A copy of the settings
// file taken to another account or machine therefore holds no usable key.
//
// Thread rule: any thread; the key is loaded (or created) once under a lock.
// No member throws (except std::bad_alloc); nothing here ever logs a value or a key.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdft {

class TSecretBox {
public:
  static constexpr std::string_view Prefix = "enc:v1:";

  // AKeyFile: where the per-user key lives; it is created on the first Protect.
  explicit TSecretBox(std::filesystem::path AKeyFile);
  ~TSecretBox();
  TSecretBox(const TSecretBox&) = delete;
  TSecretBox& operator=(const TSecretBox&) = delete;

  const std::filesystem::path& KeyFile() const { return FKeyFile; }

  // The stored form of AClear, or nullopt when no key could be loaded or created
  // (the caller must then not store the value at all).
  std::optional<std::string> Protect(std::string_view AClear);
  // The clear value of a stored form, or nullopt when it is not of this form or cannot
  // be opened with this user's key (damaged, or sealed under another key).
  std::optional<std::string> Unprotect(std::string_view AStored);

  static bool IsProtected(std::string_view AStored) { return AStored.substr(0, Prefix.size()) == Prefix; }

private:
  bool LoadKeyLocked(bool ACreate);

  std::filesystem::path FKeyFile;
  std::mutex FLock;
  std::vector<unsigned char> FKey;  // empty until loaded; wiped on destruction
};

}  // namespace pdft
