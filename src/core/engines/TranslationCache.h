#pragma once
// Translations already received, kept in an SQLite database so that the same text sent to
// the same engine, model, host and language pair is never paid for twice (a re-run of an
// interrupted document costs nothing for the pages already done).
//
// The file is $XDG_CACHE_HOME/pdf-translator/translations.sqlite (default ~/.cache/...),
// mode 0600 in a 0700 folder. Entries are keyed by a SHA-256 of the key fields and the
// exact text sent; the text is stored too and compared on every hit. Only successful
// replies are stored. Several processes may use the file at once (WAL journal, busy
// time-out). A damaged, locked or unwritable database never stops a translation: the
// process goes on without the cache and keeps one warning (TakeWarning).
//
// Threads: every member may be called from any thread; one connection per process,
// guarded by a mutex.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace pdft {

// Everything besides the text that decides a translation.
struct TCacheKey {
  std::string Engine;  // the engine's stored name
  std::string Model;
  std::string Host;  // the URL the request goes to
  std::string Source;
  std::string Target;
};

struct TCacheStats {
  int64_t Entries = 0;
  int64_t Bytes = 0;  // texts and translations
  std::string File;
};

class TTranslationCache {
public:
  // The process's cache on the default file.
  static TTranslationCache& Instance();
  static std::filesystem::path DefaultFile();

  explicit TTranslationCache(std::filesystem::path AFile);
  ~TTranslationCache();
  TTranslationCache(const TTranslationCache&) = delete;
  TTranslationCache& operator=(const TTranslationCache&) = delete;

  // Closes the database and uses AFile from now on (tests; nothing may use the cache meanwhile).
  void Reopen(std::filesystem::path AFile);

  std::optional<std::string> Find(const TCacheKey& AKey, const std::string& AText);
  void Store(const TCacheKey& AKey, const std::string& AText, const std::string& ATranslation);

  TCacheStats Stats();
  // Removes every entry. False (with the warning set) when the database cannot be used.
  bool Clear();
  // Entries beyond this many bytes are dropped, oldest first (default 256 MB).
  void SetSizeLimit(int64_t ABytes);

  // The warning of the first failure, once; empty afterwards and when all went well.
  std::string TakeWarning();
  // The database could not be used: every call does nothing.
  bool Bypassed();

private:
  bool Open();  // under FLock
  void Fail(const std::string& AWhat);  // under FLock: closes and bypasses
  void Trim();  // under FLock
  void Close();  // under FLock: the kept statements and the connection

  std::filesystem::path FFile;
  std::mutex FLock;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FFind = nullptr;  // kept prepared while FDb is open
  sqlite3_stmt* FPut = nullptr;
  bool FTried = false;
  bool FBypassed = false;
  std::string FWarning;
  bool FWarned = false;
  int64_t FSizeLimit = 256ll * 1024 * 1024;
  int64_t FBytes = -1;  // total, read on opening
};

// Whether the process may use the cache at all. On unless the environment holds
// PDF_TRANSLATOR_CACHE=0 (tests turn it off for everything that does not test it).
void SetTranslationCacheAllowed(bool AAllowed);
bool TranslationCacheAllowed();

}  // namespace pdft
