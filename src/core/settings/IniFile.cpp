#include "core/settings/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "core/settings/SecretBox.h"

namespace pdft {

namespace {

// A settings file larger than this is damaged beyond use (the real ones are a few
// kilobytes); only its beginning is read, so a runaway file can never exhaust memory or
// stall the program.
constexpr std::size_t MaxFileBytes = 4u * 1024u * 1024u;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }

std::string_view Trim(std::string_view S) {
  std::size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B])) ++B;
  while (E > B && IsBlank(S[E - 1])) --E;
  return S.substr(B, E - B);
}

char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

std::string LowerCopy(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = LowerAscii(C);
  return R;
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
  return true;
}

struct TFileStamp {
  bool Exists = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  struct timespec MTime{};
  bool operator==(const TFileStamp& O) const {
    return Exists == O.Exists && Dev == O.Dev && Ino == O.Ino && Size == O.Size &&
           MTime.tv_sec == O.MTime.tv_sec && MTime.tv_nsec == O.MTime.tv_nsec;
  }
};

TFileStamp StampOf(const std::filesystem::path& P) {
  TFileStamp S;
  struct stat St{};
  if (::stat(P.c_str(), &St) == 0) {
    S.Exists = true;
    S.Dev = St.st_dev;
    S.Ino = St.st_ino;
    S.Size = St.st_size;
    S.MTime = St.st_mtim;
  }
  return S;
}

// Line kinds of the model. Lines that are not "Key=Value" (comments, blank lines,
// damage) are kept verbatim so that writing the file back preserves them.
struct TEntry {
  bool IsValue = false;
  std::string Raw;    // the line as read, for non-value lines
  std::string Key;    // trimmed key as first spelled
  std::string Value;  // trimmed stored value
};

struct TSection {
  bool HasHeader = false;  // the lines before the first header have none
  bool Added = false;      // made by a write, not read from the file
  std::string Name;
  std::vector<TEntry> Entries;
};

std::string ReadFileBytes(const std::filesystem::path& P, bool& AOk) {
  AOk = false;
  std::string Result;
  // O_NONBLOCK: a FIFO put in place of the file must not block the open.
  int Fd = ::open(P.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) return Result;
  struct stat St{};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {  // a folder or a device is no settings file
    ::close(Fd);
    return Result;
  }
  char Buf[65536];
  while (Result.size() < MaxFileBytes) {
    ssize_t N = ::read(Fd, Buf, sizeof Buf);
    if (N < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (N == 0) break;
    Result.append(Buf, static_cast<std::size_t>(N));
  }
  ::close(Fd);
  if (Result.size() > MaxFileBytes) Result.resize(MaxFileBytes);
  AOk = true;
  return Result;
}

std::vector<TSection> Parse(std::string_view Text) {
  std::vector<TSection> Sections(1);  // the header-less preamble
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);  // tolerate a BOM, never write one
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Pos, End - Pos);
    Pos = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    std::string_view T = Trim(Line);
    if (T.size() >= 2 && T.front() == '[' && T.back() == ']') {
      TSection S;
      S.HasHeader = true;
      S.Name = std::string(Trim(T.substr(1, T.size() - 2)));
      Sections.push_back(std::move(S));
      continue;
    }
    TEntry E;
    std::size_t Eq = T.find('=');
    bool Comment = !T.empty() && (T.front() == ';' || T.front() == '#');
    if (!Comment && Eq != std::string_view::npos && Eq > 0 && Sections.back().HasHeader) {
      std::string_view K = Trim(T.substr(0, Eq));
      if (!K.empty()) {
        E.IsValue = true;
        E.Key = std::string(K);
        E.Value = std::string(Trim(T.substr(Eq + 1)));
        Sections.back().Entries.push_back(std::move(E));
        continue;
      }
    }
    E.Raw = std::string(Line);
    Sections.back().Entries.push_back(std::move(E));
  }
  return Sections;
}

std::string Serialise(const std::vector<TSection>& Sections) {
  std::string Out;
  for (const TSection& S : Sections) {
    if (S.HasHeader) {
      // A section added by a write is set off by one blank line; the file's own
      // sections keep their spacing.
      if (S.Added && Out.size() >= 2 && Out[Out.size() - 2] != '\n') Out += '\n';
      Out += '[';
      Out += S.Name;
      Out += "]\n";
    }
    for (const TEntry& E : S.Entries) {
      if (E.IsValue) {
        Out += E.Key;
        Out += '=';
        Out += E.Value;
      } else {
        Out += E.Raw;
      }
      Out += '\n';
    }
  }
  return Out;
}

bool ValidKey(std::string_view K) {
  if (K.empty() || Trim(K).size() != K.size()) return false;
  if (K.front() == '[' || K.front() == ';' || K.front() == '#') return false;
  for (char C : K)
    if (C == '=' || C == '\n' || C == '\r' || C == '\0') return false;
  return true;
}

bool ValidSection(std::string_view S) {
  if (S.empty() || Trim(S).size() != S.size()) return false;
  for (char C : S)
    if (C == ']' || C == '\n' || C == '\r' || C == '\0') return false;
  return true;
}

// Values are one line; surrounding blanks would be lost on reading, so they are dropped here too.
std::string CleanValue(std::string_view V) {
  std::string R(V);
  for (char& C : R)
    if (C == '\n' || C == '\r' || C == '\0') C = ' ';
  return std::string(Trim(R));
}

// An advisory lock on the folder of a settings file for the few milliseconds of one
// write. Waits at most about two seconds, then writes without it: a stuck lock holder
// must never hang the program.
class TFolderLock {
public:
  explicit TFolderLock(const std::filesystem::path& ADir) {
    FFd = ::open(ADir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0) return;
    for (int I = 0; I < 200; ++I) {
      if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
        FLocked = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~TFolderLock() {
    if (FLocked) ::flock(FFd, LOCK_UN);
    if (FFd >= 0) ::close(FFd);
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

private:
  int FFd = -1;
  bool FLocked = false;
};

}  // namespace

// One change made through this object. Changes not yet on disk are kept so that, when
// another object or process changed the file meanwhile, they are applied again to its
// new content instead of overwriting it.
struct TIniFile::TChange {
  enum TKind { ckSet, ckDeleteKey, ckEraseSection } Kind = ckSet;
  std::string Section, Key, Value;
};

struct TIniFile::TData {
  std::vector<TSection> Sections;
  TFileStamp Stamp;
  int UpdateDepth = 0;
  std::vector<TChange> Pending;  // changes not yet written
  std::string LastError;
  std::vector<TIniSecretKey> SecretKeys;
  std::shared_ptr<TSecretBox> Box;

  void Load(const std::filesystem::path& P) {
    Stamp = StampOf(P);
    bool Ok = false;
    std::string Bytes = Stamp.Exists ? ReadFileBytes(P, Ok) : std::string();
    Sections = Parse(Bytes);
    for (const TChange& C : Pending) Apply(C);
  }

  // Every section with the name, in file order: a name that appears twice is one section.
  TEntry* Find(std::string_view Sec, std::string_view Key) {
    for (TSection& S : Sections) {
      if (!S.HasHeader || !SameText(S.Name, Sec)) continue;
      for (TEntry& E : S.Entries)
        if (E.IsValue && SameText(E.Key, Key)) return &E;
    }
    return nullptr;
  }
  bool HasSection(std::string_view Sec) const {
    return std::any_of(Sections.begin(), Sections.end(),
                       [&](const TSection& S) { return S.HasHeader && SameText(S.Name, Sec); });
  }

  // Returns whether the content changed.
  bool Apply(const TChange& C) {
    switch (C.Kind) {
      case TChange::ckSet:
        return SetValue(C.Section, C.Key, C.Value);
      case TChange::ckDeleteKey: {
        bool Changed = false;
        for (TSection& S : Sections) {
          if (!S.HasHeader || !SameText(S.Name, C.Section)) continue;
          auto Old = S.Entries.size();
          std::erase_if(S.Entries, [&](const TEntry& E) { return E.IsValue && SameText(E.Key, C.Key); });
          Changed = Changed || Old != S.Entries.size();
        }
        return Changed;
      }
      case TChange::ckEraseSection: {
        auto Old = Sections.size();
        std::erase_if(Sections, [&](const TSection& S) { return S.HasHeader && SameText(S.Name, C.Section); });
        return Old != Sections.size();
      }
    }
    return false;
  }

  bool SetValue(std::string_view Sec, std::string_view Key, const std::string& Value) {
    if (TEntry* E = Find(Sec, Key)) {
      if (E->Value == Value) return false;
      E->Value = Value;
      return true;
    }
    TSection* Target = nullptr;
    for (TSection& S : Sections)
      if (S.HasHeader && SameText(S.Name, Sec)) {
        Target = &S;
        break;
      }
    if (!Target) {
      TSection S;
      S.HasHeader = true;
      S.Added = true;
      S.Name = std::string(Sec);
      Sections.push_back(std::move(S));
      Target = &Sections.back();
    }
    // Insert after the section's last value so trailing blank lines stay at its end.
    auto It = Target->Entries.end();
    while (It != Target->Entries.begin() && !std::prev(It)->IsValue && Trim(std::prev(It)->Raw).empty()) --It;
    TEntry NewEntry;
    NewEntry.IsValue = true;
    NewEntry.Key = std::string(Key);
    NewEntry.Value = Value;
    Target->Entries.insert(It, std::move(NewEntry));
    return true;
  }
};

TIniFile::TIniFile(std::filesystem::path AFileName) : FFileName(std::move(AFileName)), FData(std::make_unique<TData>()) {
  FData->Load(FFileName);
}

TIniFile::~TIniFile() {
  std::lock_guard<std::mutex> G(FLock);
  FData->UpdateDepth = 0;  // an unbalanced BeginUpdate must not lose the writes
  if (!FData->Pending.empty()) FlushLocked();
}

void TIniFile::RefreshLocked() const {
  // A changed file is read again; this object's pending changes are applied on top.
  TFileStamp Now = StampOf(FFileName);
  if (!(Now == FData->Stamp)) FData->Load(FFileName);
}

bool TIniFile::IsProtectedLocked(std::string_view ASection, std::string_view AKey) const {
  if (!FData->Box) return false;
  return std::any_of(FData->SecretKeys.begin(), FData->SecretKeys.end(), [&](const TIniSecretKey& K) {
    return SameText(K.Section, ASection) && SameText(K.Name, AKey);
  });
}

std::string TIniFile::DecodeLocked(std::string_view ASection, std::string_view AKey, const std::string& AStored) const {
  if (!IsProtectedLocked(ASection, AKey) || !TSecretBox::IsProtected(AStored)) return AStored;
  std::optional<std::string> Clear = FData->Box->Unprotect(AStored);
  return Clear ? *Clear : std::string();
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  const TEntry* E = FData->Find(ASection, AKey);
  if (!E) return std::string(ADefault);
  return DecodeLocked(ASection, AKey, E->Value);
}

std::string TIniFile::Read(const TIniSecretKey& AKey) const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  const TEntry* E = FData->Find(AKey.Section, AKey.Name);
  if (!E) return std::string();
  // Without a box a sealed value is no key at all: never hand the sealed text on as one.
  if (!IsProtectedLocked(AKey.Section, AKey.Name)) return TSecretBox::IsProtected(E->Value) ? std::string() : E->Value;
  return DecodeLocked(AKey.Section, AKey.Name, E->Value);
}

int TIniFile::ReadInteger(std::string_view ASection, std::string_view AKey, int ADefault) const {
  std::string V = ReadString(ASection, AKey, "");
  std::string_view T = Trim(V);
  if (T.size() > 1 && T.front() == '+' && T[1] != '-') T.remove_prefix(1);
  if (T.empty()) return ADefault;
  long long N = 0;
  auto [P, Ec] = std::from_chars(T.data(), T.data() + T.size(), N, 10);
  if (Ec != std::errc() || P != T.data() + T.size() || N < INT_MIN || N > INT_MAX) return ADefault;
  return static_cast<int>(N);
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const {
  std::string V = ReadString(ASection, AKey, "");
  if (V.empty()) return ADefault;
  return V.front() != '0';
}

bool TIniFile::WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  std::lock_guard<std::mutex> G(FLock);
  std::string Value = CleanValue(AValue);
  if (IsProtectedLocked(ASection, AKey) && !Value.empty()) {
    std::optional<std::string> Sealed = FData->Box->Protect(Value);
    if (!Sealed) {
      FData->LastError = "the secret could not be protected (no key file)";
      return false;
    }
    Value = std::move(*Sealed);
  }
  return WriteRaw(ASection, AKey, std::move(Value));
}

bool TIniFile::Write(const TIniSecretKey& AKey, std::string_view AValue) {
  {
    std::lock_guard<std::mutex> G(FLock);
    if (!IsProtectedLocked(AKey.Section, AKey.Name)) {
      FData->LastError = "secret keys need protection (open the file through TSettingsFiles)";
      return false;
    }
  }
  return WriteString(AKey.Section, AKey.Name, AValue);
}

bool TIniFile::WriteRaw(std::string_view ASection, std::string_view AKey, std::string AStored) {
  if (!ValidSection(ASection) || !ValidKey(AKey)) {
    FData->LastError = "invalid section or key name";
    return false;
  }
  return ChangeLocked(TChange{TChange::ckSet, std::string(ASection), std::string(AKey), std::move(AStored)});
}

bool TIniFile::ChangeLocked(TChange AChange) {
  RefreshLocked();
  if (!FData->Apply(AChange) && FData->Pending.empty()) return true;  // nothing to write
  FData->Pending.push_back(std::move(AChange));
  return FlushLocked();
}

bool TIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, int AValue) {
  return WriteString(ASection, AKey, std::to_string(AValue));
}

bool TIniFile::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue) {
  return WriteString(ASection, AKey, AValue ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(std::string_view ASection) const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  std::vector<std::string> Keys;
  std::unordered_set<std::string> Seen;  // a damaged file may hold very many keys
  for (const TSection& S : FData->Sections) {
    if (!S.HasHeader || !SameText(S.Name, ASection)) continue;
    for (const TEntry& E : S.Entries)
      if (E.IsValue && Seen.insert(LowerCopy(E.Key)).second) Keys.push_back(E.Key);
  }
  return Keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  std::vector<std::string> Names;
  std::unordered_set<std::string> Seen;
  for (const TSection& S : FData->Sections)
    if (S.HasHeader && Seen.insert(LowerCopy(S.Name)).second) Names.push_back(S.Name);
  return Names;
}

bool TIniFile::SectionExists(std::string_view ASection) const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  return FData->HasSection(ASection);
}

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const {
  std::lock_guard<std::mutex> G(FLock);
  RefreshLocked();
  return FData->Find(ASection, AKey) != nullptr;
}

bool TIniFile::DeleteKey(std::string_view ASection, std::string_view AKey) {
  std::lock_guard<std::mutex> G(FLock);
  return ChangeLocked(TChange{TChange::ckDeleteKey, std::string(ASection), std::string(AKey), {}});
}

bool TIniFile::EraseSection(std::string_view ASection) {
  std::lock_guard<std::mutex> G(FLock);
  return ChangeLocked(TChange{TChange::ckEraseSection, std::string(ASection), {}, {}});
}

void TIniFile::ProtectKeys(const std::vector<TIniSecretKey>& AKeys, std::shared_ptr<TSecretBox> ABox) {
  std::lock_guard<std::mutex> G(FLock);
  FData->SecretKeys = AKeys;
  FData->Box = std::move(ABox);
}

void TIniFile::BeginUpdate() {
  std::lock_guard<std::mutex> G(FLock);
  ++FData->UpdateDepth;
}

bool TIniFile::EndUpdate() {
  std::lock_guard<std::mutex> G(FLock);
  if (FData->UpdateDepth > 0) --FData->UpdateDepth;
  if (FData->UpdateDepth > 0 || FData->Pending.empty()) return FData->LastError.empty();
  return FlushLocked();
}

std::string TIniFile::LastError() const {
  std::lock_guard<std::mutex> G(FLock);
  return FData->LastError;
}

bool TIniFile::FlushLocked() {
  if (FData->UpdateDepth > 0) return true;  // written by EndUpdate

  // Write through a symbolic link to its target, so the link stays.
  std::filesystem::path Target = FFileName;
  std::error_code Ec;
  if (std::filesystem::is_symlink(Target, Ec)) {
    auto Resolved = std::filesystem::canonical(Target, Ec);
    if (!Ec) Target = Resolved;
  }
  std::filesystem::path Dir = Target.parent_path();
  if (Dir.empty()) Dir = ".";

  // Writers of this file (other objects, other processes) take turns, and each starts
  // from the file as the previous one left it.
  TFolderLock Lock(Dir);
  RefreshLocked();

  // Clear secrets found in the file are stored protected now. One that cannot be
  // protected stays as the user wrote it: dropping it would lose the user's key.
  if (FData->Box) {
    for (TSection& S : FData->Sections) {
      if (!S.HasHeader) continue;
      for (TEntry& E : S.Entries) {
        if (!E.IsValue || E.Value.empty() || TSecretBox::IsProtected(E.Value) || !IsProtectedLocked(S.Name, E.Key))
          continue;
        if (std::optional<std::string> Sealed = FData->Box->Protect(E.Value)) E.Value = std::move(*Sealed);
      }
    }
  }

  std::string Text = Serialise(FData->Sections);

  std::string Tmpl = (Dir / ("." + Target.filename().string() + ".XXXXXX")).string();
  std::vector<char> TmpName(Tmpl.begin(), Tmpl.end());
  TmpName.push_back('\0');
  int Fd = ::mkstemp(TmpName.data());
  if (Fd < 0) {
    FData->LastError = std::string("cannot write ") + Target.string() + ": " + std::strerror(errno);
    return false;
  }
  // The new file keeps the old one's permissions; a new file gets the usual ones.
  struct stat St{};
  mode_t Mode;
  if (::stat(Target.c_str(), &St) == 0) {
    Mode = St.st_mode & 07777;
  } else {
    mode_t Mask = ::umask(0);
    ::umask(Mask);
    Mode = 0666 & ~Mask;
  }
  ::fchmod(Fd, Mode);

  bool Ok = true;
  std::size_t Done = 0;
  while (Done < Text.size()) {
    ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Ok = false;
      break;
    }
    Done += static_cast<std::size_t>(N);
  }
  int Err = errno;
  if (Ok && ::fsync(Fd) != 0) {
    Ok = false;
    Err = errno;
  }
  if (::close(Fd) != 0 && Ok) {
    Ok = false;
    Err = errno;
  }
  if (Ok && ::rename(TmpName.data(), Target.c_str()) != 0) {
    Ok = false;
    Err = errno;
  }
  if (!Ok) {
    ::unlink(TmpName.data());
    FData->LastError = std::string("cannot write ") + Target.string() + ": " + std::strerror(Err);
    return false;
  }
  FData->Stamp = StampOf(FFileName);
  FData->Pending.clear();
  FData->LastError.clear();
  return true;
}

}  // namespace pdft
