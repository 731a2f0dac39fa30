/*
 * Looks up and stores finished translations in an SQLite database, and stops using it at the first
 * failure. Find, Store, Stats and Clear take FLock and then call Open, which connects on first use
 * and afterwards answers from FDb and FTried. Find and Store reach a row through HashOf and reuse
 * the statements kept in FFind and FPut; Store then adds to FBytes and calls Trim once the limit
 * is passed. A failed open, prepare or step goes to Fail, which closes the connection, so later
 * calls return empty-handed until Reopen resets the flags.
 */
#include "core/engines/TranslationCache.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace pdft {

namespace fs = std::filesystem;

namespace {

// PDF_TRANSLATOR_CACHE=0 in the environment turns the cache off for the process.
std::atomic<bool> GAllowed{[] {
  // Only the exact value 0 turns the cache off; an unset or empty variable leaves it on.
  const char* value = std::getenv("PDF_TRANSLATOR_CACHE");
  return !(value && std::string(value) == "0");
}()};

// The key fields and the text, each with its length in front so that no two different
// inputs run together into the same bytes.
std::string HashOf(const TCacheKey& AKey, const std::string& AText) {
  std::string input;
  // Engine "ab" with Model "c" gives 2:ab1:c, while "a" with "bc" gives 1:a2:bc. Changing the
  // order or set of fields changes the digests, so rows already stored would no longer be found.
  for (const std::string* part : {&AKey.Engine, &AKey.Model, &AKey.Host, &AKey.Source, &AKey.Target, &AText}) {
    input += std::to_string(part->size());
    input += ':';
    input += *part;
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  // Raw digest bytes, which may include zeros: the length is passed explicitly and the value is
  // bound with Blob.
  return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

int64_t NowMs() {
  // Wall-clock time, because Trim orders rows written by different runs and processes.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Binding and reading a prepared statement.
struct TStatementUse {
  sqlite3_stmt* S = nullptr;
  explicit operator bool() const { return S != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so Text and Blob accept
  // temporaries such as the result of HashOf.
  void Text(int AIndex, const std::string& AValue) {
    sqlite3_bind_text(S, AIndex, AValue.data(), static_cast<int>(AValue.size()), SQLITE_TRANSIENT);
  }
  void Blob(int AIndex, const std::string& AValue) {
    sqlite3_bind_blob(S, AIndex, AValue.data(), static_cast<int>(AValue.size()), SQLITE_TRANSIENT);
  }
  void Int(int AIndex, int64_t AValue) { sqlite3_bind_int64(S, AIndex, AValue); }
  std::string Column(int AIndex) {
    // The text is fetched before its length, so that sqlite3_column_bytes gives the size of this
    // UTF-8 form. A NULL column reads as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(S, AIndex));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(S, AIndex))) : std::string();
  }
};

// One prepared statement, finalized on leaving.
struct TStatement : TStatementUse {
  // A failed prepare leaves S null, which callers test through operator bool; finalizing null does
  // nothing.
  TStatement(sqlite3* ADb, const char* ASql) { sqlite3_prepare_v2(ADb, ASql, -1, &S, nullptr); }
  ~TStatement() { sqlite3_finalize(S); }
};

// A statement kept prepared for the connection's life, bound afresh for each use and
// reset on leaving (its bindings cleared, so no text outlives the call).
// A failure meanwhile closes the connection and clears AKept: nothing is reset then.
struct TKeptStatement : TStatementUse {
  // A reference to the owner's pointer: the destructor must see the null that Close leaves there,
  // while S would still hold the finalized address.
  sqlite3_stmt*& Kept;
  TKeptStatement(sqlite3* ADb, sqlite3_stmt*& AKept, const char* ASql) : Kept(AKept) {
    if (!Kept) sqlite3_prepare_v3(ADb, ASql, -1, SQLITE_PREPARE_PERSISTENT, &Kept, nullptr);
    S = Kept;
  }
  ~TKeptStatement() {
    if (!Kept) return;
    // Without the reset, a SELECT stopped on a row would keep its read transaction open after the
    // call.
    sqlite3_reset(Kept);
    sqlite3_clear_bindings(Kept);
  }
};

}  // namespace

void SetTranslationCacheAllowed(bool AAllowed) { GAllowed = AAllowed; }
bool TranslationCacheAllowed() { return GAllowed; }

fs::path TTranslationCache::DefaultFile() {
  fs::path base;
  // A relative or empty XDG_CACHE_HOME counts as unset. With HOME=/home/u the result is
  // /home/u/.cache/pdf-translator/translations.sqlite.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".cache";
  else
    base = fs::temp_directory_path();
  return base / "pdf-translator" / "translations.sqlite";
}

TTranslationCache& TTranslationCache::Instance() {
  static TTranslationCache cache(DefaultFile());
  return cache;
}

TTranslationCache::TTranslationCache(fs::path AFile) : FFile(std::move(AFile)) {}

TTranslationCache::~TTranslationCache() { Close(); }

void TTranslationCache::Close() {
  sqlite3_finalize(FFind);
  sqlite3_finalize(FPut);
  FFind = FPut = nullptr;
  // The _v2 form accepts a TStatement still alive in the caller, as when Trim fails; the
  // connection is then freed once that statement is finalized.
  if (FDb) sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TTranslationCache::Reopen(fs::path AFile) {
  std::lock_guard<std::mutex> lock(FLock);
  Close();
  FFile = std::move(AFile);
  // Clearing FTried lets the next call open the new file. FSizeLimit is kept.
  FTried = FBypassed = FWarned = false;
  FWarning.clear();
  FBytes = -1;
}

void TTranslationCache::Fail(const std::string& AWhat) {
  Close();
  FBypassed = true;
  // FWarned outlives TakeWarning, so a later failure does not produce a second warning.
  if (!FWarned) {
    FWarned = true;
    FWarning = "번역 캐시를 쓸 수 없어 캐시 없이 번역합니다: " + AWhat + " (" + FFile.string() + ")";
  }
}

bool TTranslationCache::Open() {
  if (FDb) return true;
  if (FTried) return false;
  // Set before the work starts, so a failed opening is not repeated on every call.
  FTried = true;
  // A result of 1 means the library was already initialised, so only negative values are failures.
  if (sodium_init() < 0) {
    Fail("SHA-256를 쓸 수 없습니다");
    return false;
  }
  std::error_code ec;
  const fs::path dir = FFile.parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (!ec) ::chmod(dir.c_str(), 0700);
  }
  // Created here first so that it (and the journal files SQLite gives the same mode) is
  // never readable by others.
  const int fd = ::open(FFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    Fail(std::error_code(errno, std::generic_category()).message());
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  // SQLITE_OPEN_CREATE is not needed: the file exists by now, and SQLite takes an empty file as an
  // empty database. A failed open may still yield a handle, which supplies the message and is
  // closed by Fail.
  if (sqlite3_open_v2(FFile.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    Fail(FDb ? sqlite3_errmsg(FDb) : "sqlite3_open_v2");
    return false;
  }
  // Set before the setup statements, which may themselves have to wait up to five seconds for
  // another process.
  sqlite3_busy_timeout(FDb, 5000);
  const char* const setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS translations ("
      " hash BLOB PRIMARY KEY, engine TEXT NOT NULL, model TEXT NOT NULL, host TEXT NOT NULL,"
      " source_lang TEXT NOT NULL, target_lang TEXT NOT NULL, text TEXT NOT NULL,"
      " translation TEXT NOT NULL, bytes INTEGER NOT NULL, stored INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS translations_stored ON translations(stored);";
  char* error = nullptr;
  if (sqlite3_exec(FDb, setup, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string what = error ? error : sqlite3_errmsg(FDb);
    sqlite3_free(error);
    Fail(what);
    return false;
  }
  TStatement sum(FDb, "SELECT COALESCE(SUM(bytes), 0) FROM translations");
  if (!sum || sqlite3_step(sum.S) != SQLITE_ROW) {
    Fail(sqlite3_errmsg(FDb));
    return false;
  }
  FBytes = sqlite3_column_int64(sum.S, 0);
  return true;
}

std::optional<std::string> TTranslationCache::Find(const TCacheKey& AKey, const std::string& AText) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!Open()) return std::nullopt;
  TKeptStatement find(FDb, FFind, "SELECT text, translation FROM translations WHERE hash = ?1");
  if (!find) {
    Fail(sqlite3_errmsg(FDb));
    return std::nullopt;
  }
  find.Blob(1, HashOf(AKey, AText));
  const int rc = sqlite3_step(find.S);
  if (rc == SQLITE_ROW) {
    // A row with the same hash but another text counts as a miss.
    if (find.Column(0) != AText) return std::nullopt;
    return find.Column(1);
  }
  // SQLITE_DONE is an ordinary miss; other codes end the use of the cache.
  if (rc != SQLITE_DONE) Fail(sqlite3_errmsg(FDb));
  return std::nullopt;
}

void TTranslationCache::Store(const TCacheKey& AKey, const std::string& AText, const std::string& ATranslation) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!Open()) return;
  TKeptStatement put(FDb, FPut,
                 "INSERT OR REPLACE INTO translations "
                 "(hash, engine, model, host, source_lang, target_lang, text, translation, bytes, stored) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!put) {
    Fail(sqlite3_errmsg(FDb));
    return;
  }
  const int64_t bytes = static_cast<int64_t>(AText.size() + ATranslation.size());
  put.Blob(1, HashOf(AKey, AText));
  put.Text(2, AKey.Engine);
  put.Text(3, AKey.Model);
  put.Text(4, AKey.Host);
  put.Text(5, AKey.Source);
  put.Text(6, AKey.Target);
  put.Text(7, AText);
  put.Text(8, ATranslation);
  put.Int(9, bytes);
  put.Int(10, NowMs());
  if (sqlite3_step(put.S) != SQLITE_DONE) {
    Fail(sqlite3_errmsg(FDb));
    return;
  }
  // A running estimate: a replaced row's old size is not subtracted and rows of other processes
  // are not seen. Trim reads the true total before it deletes anything.
  FBytes += bytes;
  if (FBytes > FSizeLimit) Trim();
}

void TTranslationCache::Trim() {
  for (int round = 0; round < 64; ++round) {
    TStatement sum(FDb, "SELECT COALESCE(SUM(bytes), 0), COUNT(*) FROM translations");
    if (!sum || sqlite3_step(sum.S) != SQLITE_ROW) return Fail(sqlite3_errmsg(FDb));
    FBytes = sqlite3_column_int64(sum.S, 0);
    const int64_t count = sqlite3_column_int64(sum.S, 1);
    if (FBytes <= FSizeLimit || count == 0) return;
    // The oldest tenth at a time.
    TStatement drop(FDb,
                    "DELETE FROM translations WHERE rowid IN "
                    "(SELECT rowid FROM translations ORDER BY stored, rowid LIMIT ?1)");
    if (!drop) return Fail(sqlite3_errmsg(FDb));
    // The added 1 guarantees progress with few rows: 25 rows lose 3, and 5 rows lose 1.
    drop.Int(1, count / 10 + 1);
    if (sqlite3_step(drop.S) != SQLITE_DONE) return Fail(sqlite3_errmsg(FDb));
  }
}

void TTranslationCache::SetSizeLimit(int64_t ABytes) {
  std::lock_guard<std::mutex> lock(FLock);
  FSizeLimit = ABytes < 0 ? 0 : ABytes;
  // Before the database is open only the limit is recorded; this call does not open it.
  if (FDb && FBytes > FSizeLimit) Trim();
}

TCacheStats TTranslationCache::Stats() {
  std::lock_guard<std::mutex> lock(FLock);
  TCacheStats stats;
  stats.File = FFile.string();
  if (!Open()) return stats;
  // Counted in the table, not taken from FBytes, so rows written by other processes are included.
  TStatement sum(FDb, "SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM translations");
  if (!sum || sqlite3_step(sum.S) != SQLITE_ROW) {
    Fail(sqlite3_errmsg(FDb));
    return stats;
  }
  stats.Entries = sqlite3_column_int64(sum.S, 0);
  stats.Bytes = sqlite3_column_int64(sum.S, 1);
  return stats;
}

bool TTranslationCache::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  if (!Open()) return false;
  char* error = nullptr;
  // The checkpoint moves the journal into the database file and cuts the journal to zero length.
  if (sqlite3_exec(FDb, "DELETE FROM translations; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, &error) !=
      SQLITE_OK) {
    const std::string what = error ? error : sqlite3_errmsg(FDb);
    sqlite3_free(error);
    Fail(what);
    return false;
  }
  FBytes = 0;
  return true;
}

std::string TTranslationCache::TakeWarning() {
  std::lock_guard<std::mutex> lock(FLock);
  std::string out;
  out.swap(FWarning);
  return out;
}

bool TTranslationCache::Bypassed() {
  std::lock_guard<std::mutex> lock(FLock);
  return FBypassed;
}

}  // namespace pdft
