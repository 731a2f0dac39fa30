#pragma once
// A small INI file store: "[Section]" lines, "Key=Value" lines, UTF-8 without byte-order
// mark. Sections and keys match without regard to (ASCII) case; the first spelling seen
// is kept in the file. Every successful write reaches the disk at once: the whole file is
// written to a temporary file beside it and renamed over it, so a crash never leaves a
// half-written settings file, and every other section, key and comment is preserved.
//
// Reading is forgiving: a missing file is empty, lines without "=" and other damage are
// skipped (and kept as they were when the file is written back), NUL and other binary
// bytes are kept as bytes. Values are returned as stored; run them through
// MakeValidUtf8 (core/settings/Utf8Text.h) before handing them to a strict consumer.
//
// When the file changes on disk (another object or process wrote it) the next call reads
// it again, so values are always those of the file at the moment of use.
//
// Keys registered with ProtectKeys are user secrets: they are stored encrypted
// (TSecretBox) and every reader receives them in clear form. A clear value found under
// such a key is read as it is and stored protected at the next write of the file.
//
// Thread rule: every member may be called from any thread; calls on one object are
// serialised by an internal lock. No member throws (except std::bad_alloc).

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pdft {

class TSecretBox;

// A key with its section and default, so callers never repeat a key string or a default.
struct TIniStringKey {
  std::string_view Section;
  std::string_view Name;
  std::string_view Default;
};

struct TIniIntKey {
  std::string_view Section;
  std::string_view Name;
  int Default = 0;
};

struct TIniBoolKey {
  std::string_view Section;
  std::string_view Name;
  bool Default = false;
};

// A secret key (always a string, default empty).
struct TIniSecretKey {
  std::string_view Section;
  std::string_view Name;
};

class TIniFile {
public:
  // Opens (reads) AFileName if it exists; a missing or unreadable file is empty.
  explicit TIniFile(std::filesystem::path AFileName);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::filesystem::path& FileName() const { return FFileName; }

  // The stored value, or ADefault when the key is absent (an empty value reads as "").
  std::string ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const;
  // Decimal integer, optional sign and surrounding blanks; anything else (empty, "12a",
  // "0x10", out of range) reads as ADefault.
  int ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const;
  // Absent or empty: ADefault; first character "0": false; anything else: true.
  bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;

  // Each write returns true when the file on disk holds the new value. On false the
  // value is still held in memory for this object and LastError says why. A key that
  // cannot be stored (empty, or holding "=", a line break or NUL, or starting with "[",
  // ";" or "#") is refused. Line breaks and NUL in a value are replaced by blanks.
  bool WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  bool WriteInteger(std::string_view ASection, std::string_view AKey, int AValue);
  bool WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);  // "1" / "0"

  // Key names of the section in file order (first spelling of each), empty when absent.
  std::vector<std::string> ReadSection(std::string_view ASection) const;
  // Section names in file order (first spelling of each).
  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view ASection) const;
  bool ValueExists(std::string_view ASection, std::string_view AKey) const;
  // Both return true when the file holds the change (also when there was nothing to delete).
  bool DeleteKey(std::string_view ASection, std::string_view AKey);
  bool EraseSection(std::string_view ASection);

  // Typed access through the key tables (core/settings/ConfigKeys.h).
  std::string Read(const TIniStringKey& AKey) const { return ReadString(AKey.Section, AKey.Name, AKey.Default); }
  int Read(const TIniIntKey& AKey) const { return ReadInteger(AKey.Section, AKey.Name, AKey.Default); }
  bool Read(const TIniBoolKey& AKey) const { return ReadBool(AKey.Section, AKey.Name, AKey.Default); }
  // A secret in clear form; "" when absent, or sealed and this object cannot open it.
  std::string Read(const TIniSecretKey& AKey) const;
  bool Write(const TIniStringKey& AKey, std::string_view AValue) { return WriteString(AKey.Section, AKey.Name, AValue); }
  bool Write(const TIniIntKey& AKey, int AValue) { return WriteInteger(AKey.Section, AKey.Name, AValue); }
  bool Write(const TIniBoolKey& AKey, bool AValue) { return WriteBool(AKey.Section, AKey.Name, AValue); }
  // Refused (false) unless ProtectKeys registered the key: a secret is never stored in clear.
  bool Write(const TIniSecretKey& AKey, std::string_view AValue);

  // Registers the secret keys and the box that protects them. A write of a secret that
  // cannot be protected (no key file could be made) is refused: the value is neither
  // stored in clear nor kept. Reading a protected value the box cannot open gives "".
  void ProtectKeys(const std::vector<TIniSecretKey>& AKeys, std::shared_ptr<TSecretBox> ABox);

  // Groups several writes into one file write: writes between BeginUpdate and the
  // matching EndUpdate only change memory; EndUpdate writes the file and returns whether
  // that worked. Nested pairs are counted. Other objects see the values after EndUpdate.
  void BeginUpdate();
  bool EndUpdate();

  // The reason of the last failed write ("" after a successful one). Never holds a value.
  std::string LastError() const;

private:
  struct TData;
  struct TChange;
  bool ChangeLocked(TChange AChange);
  bool WriteRaw(std::string_view ASection, std::string_view AKey, std::string AStored);
  void RefreshLocked() const;
  bool FlushLocked();
  std::string DecodeLocked(std::string_view ASection, std::string_view AKey, const std::string& AStored) const;
  bool IsProtectedLocked(std::string_view ASection, std::string_view AKey) const;

  std::filesystem::path FFileName;
  mutable std::mutex FLock;
  std::unique_ptr<TData> FData;  // mutable state behind the const readers (reload on change)
};

}  // namespace pdft
