/*
 * Seals strings with a per-user key and opens them again. Protect and Unprotect both take FLock
 * and then call LoadKeyLocked, which caches the key in FKey on first success; only Protect may
 * create the key file. A new key reaches its final name complete or not at all, and is then read
 * back from there, so processes starting together end up with the same key.
 */
#include "core/settings/SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/settings/AppPaths.h"

namespace pdft {

namespace {

bool SodiumReady() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  static const bool Ready = sodium_init() >= 0;  // thread-safe static initialisation
  return Ready;
}

// Reads exactly crypto_secretbox_KEYBYTES from a regular file; false when the file is
// missing, not regular, or of another size (a damaged key file).
bool ReadKeyFile(const std::filesystem::path& P, std::vector<unsigned char>& AKey) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps open from
  // hanging on a FIFO before the S_ISREG test rejects it.
  int Fd = ::open(P.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (Fd < 0) return false;
  struct stat St{};
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size == crypto_secretbox_KEYBYTES;
  if (Ok) {
    // Tighten a key file that someone made readable for others.
    if ((St.st_mode & 077) != 0 && St.st_uid == ::geteuid()) ::fchmod(Fd, 0600);
    AKey.assign(crypto_secretbox_KEYBYTES, 0);
    std::size_t Done = 0;
    // A read may return fewer bytes than asked or be interrupted, so it repeats until the key is
    // full; a partial key is wiped and AKey left empty, which LoadKeyLocked relies on.
    while (Done < AKey.size()) {
      ssize_t N = ::read(Fd, AKey.data() + Done, AKey.size() - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += static_cast<std::size_t>(N);
    }
    Ok = Done == AKey.size();
    if (!Ok) {
      sodium_memzero(AKey.data(), AKey.size());
      AKey.clear();
    }
  }
  ::close(Fd);
  return Ok;
}

// Writes a new random key to a private temporary file and moves it into place. When
// another process made a key first, that one is kept (link fails with EEXIST); a damaged
// key file (wrong size) is replaced.
bool CreateKeyFile(const std::filesystem::path& P) {
  if (!CreatePrivateDir(P.parent_path())) return false;
  // The temporary file sits in the key's own folder because link and rename work only within one
  // file system.
  std::string Tmpl = (P.parent_path() / (".secret.XXXXXX")).string();
  std::vector<char> Tmp(Tmpl.begin(), Tmpl.end());
  Tmp.push_back('\0');
  int Fd = ::mkstemp(Tmp.data());  // mode 0600
  if (Fd < 0) return false;
  ::fchmod(Fd, 0600);
  unsigned char Key[crypto_secretbox_KEYBYTES];
  crypto_secretbox_keygen(Key);
  bool Ok = ::write(Fd, Key, sizeof Key) == static_cast<ssize_t>(sizeof Key) && ::fsync(Fd) == 0;
  sodium_memzero(Key, sizeof Key);
  Ok = (::close(Fd) == 0) && Ok;
  if (Ok) {
    // Unlike rename, link never replaces an existing file, so the first process to get here wins.
    // On EEXIST with a readable key, Ok stays true and the caller loads that key.
    if (::link(Tmp.data(), P.c_str()) != 0) {
      if (errno == EEXIST) {
        std::vector<unsigned char> Probe;
        if (!ReadKeyFile(P, Probe))  // damaged: replace it
          Ok = ::rename(Tmp.data(), P.c_str()) == 0;
        if (!Probe.empty()) sodium_memzero(Probe.data(), Probe.size());
      } else {
        Ok = false;
      }
    }
  }
  ::unlink(Tmp.data());
  return Ok;
}

}  // namespace

TSecretBox::TSecretBox(std::filesystem::path AKeyFile) : FKeyFile(std::move(AKeyFile)) {}

TSecretBox::~TSecretBox() {
  if (!FKey.empty()) sodium_memzero(FKey.data(), FKey.size());
}

// The caller must hold FLock. An empty FKey means not loaded, so a failed attempt is tried again
// at the next call.
bool TSecretBox::LoadKeyLocked(bool ACreate) {
  if (!FKey.empty()) return true;
  if (!SodiumReady()) return false;
  if (ReadKeyFile(FKeyFile, FKey)) return true;
  if (!ACreate) return false;
  return CreateKeyFile(FKeyFile) && ReadKeyFile(FKeyFile, FKey);
}

std::optional<std::string> TSecretBox::Protect(std::string_view AClear) {
  std::lock_guard<std::mutex> G(FLock);
  if (!LoadKeyLocked(true)) return std::nullopt;
  // Layout is nonce (24 bytes), then MAC (16) and ciphertext: a 5-character value takes 45 bytes.
  std::vector<unsigned char> Box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + AClear.size());
  unsigned char* Nonce = Box.data();
  // The nonce must be new for every value under the same key; it is not secret and is stored in
  // front.
  randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(Box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(AClear.data()),
                        AClear.size(), Nonce, FKey.data());
  std::string B64(sodium_base64_ENCODED_LEN(Box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(B64.data(), B64.size(), Box.data(), Box.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes the closing NUL, which is cut off here: 45 bytes give 61, then 60
  // characters.
  B64.resize(std::strlen(B64.c_str()));
  return std::string(Prefix) + B64;
}

std::optional<std::string> TSecretBox::Unprotect(std::string_view AStored) {
  if (!IsProtected(AStored)) return std::nullopt;
  std::string_view B64 = AStored.substr(Prefix.size());
  std::lock_guard<std::mutex> G(FLock);
  // No key is created here, since a new one could not open a value sealed earlier.
  if (!LoadKeyLocked(false)) return std::nullopt;
  // An upper bound for the decoded size: 60 characters give 48, enough for 45 bytes.
  std::vector<unsigned char> Box(B64.size() / 4 * 3 + 3);
  std::size_t Len = 0;
  if (sodium_base642bin(Box.data(), Box.size(), B64.data(), B64.size(), nullptr, &Len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Without this test the unsigned subtraction below would wrap around for short input.
  if (Len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  std::size_t ClearLen = Len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::string Clear(ClearLen, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Clear.data()), Box.data() + crypto_secretbox_NONCEBYTES,
                                 Len - crypto_secretbox_NONCEBYTES, Box.data(), FKey.data()) != 0)
    return std::nullopt;
  return Clear;
}

}  // namespace pdft
