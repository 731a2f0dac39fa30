/*
 * Both overloads end in the callback one, which writes straight to an existing target that is not
 * a regular file and otherwise goes through a temporary file. There the order matters: create, set
 * permissions, write, fsync, close, rename. GPending is the state shared with
 * RemoveUnfinishedTemporaryFiles: a temporary name is listed once created and taken off before the
 * rename or the cleanup.
 */
#include "core/common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace pdft {

namespace fs = std::filesystem;

namespace {

EAtomicWrite Failure(const fs::path& APath, int AErrno) {
  const std::string Reason = std::strerror(AErrno);
  return EAtomicWrite("cannot write " + APath.string() + ": " + Reason, Reason);
}

// One write may take only part of the data, so the loop goes on from Done: if 4 of 10 bytes are
// taken, the next call offers 6 from offset 4. A call interrupted by a signal is repeated.
void WriteAll(int AFd, const fs::path& AName, const void* AData, size_t ASize) {
  const char* Bytes = static_cast<const char*>(AData);
  size_t Done = 0;
  while (Done < ASize) {
    const ssize_t N = ::write(AFd, Bytes + Done, ASize - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw Failure(AName, errno);
    }
    Done += static_cast<size_t>(N);
  }
}

// The temporary files being written, for RemoveUnfinishedTemporaryFiles. A slot is free
// (0), being filled or emptied (1), or holds a path (2); a signal handler reads only slots
// that hold one. Writes beyond the slots' number are simply not listed.
constexpr int KSlots = 16;
struct TPendingSlot {
  std::atomic<int> State{0};
  char Path[PATH_MAX];
};
TPendingSlot GPending[KSlots];
// A lock inside the atomic could be held by the very thread the signal handler interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

// The slot now holding APath, or -1.
int ListPending(const char* APath) {
  const size_t n = std::strlen(APath);
  if (n >= PATH_MAX) return -1;
  for (int i = 0; i < KSlots; ++i) {
    int expected = 0;
    // Claiming the slot with 1 keeps other threads out and the handler away from Path until the
    // whole name, with its ending zero, is copied.
    if (GPending[i].State.compare_exchange_strong(expected, 1)) {
      std::memcpy(GPending[i].Path, APath, n + 1);
      GPending[i].State.store(2);
      return i;
    }
  }
  return -1;
}

void Unlist(int ASlot) {
  if (ASlot < 0) return;
  GPending[ASlot].State.store(1);
  GPending[ASlot].State.store(0);
}

}  // namespace

void RemoveUnfinishedTemporaryFiles() {
  for (TPendingSlot& slot : GPending)
    if (slot.State.load() == 2) ::unlink(slot.Path);
}

void WriteFileAtomically(const fs::path& APath, const void* AData, size_t ASize) {
  WriteFileAtomically(APath, [&](int AFd) { WriteAll(AFd, APath, AData, ASize); });
}

void WriteFileAtomically(const fs::path& APath, const std::function<void(int AFd)>& AWrite) {
  if (APath.empty()) throw EAtomicWrite("cannot write a file without a name");
  fs::path Target = APath;
  std::error_code Ec;
  if (fs::is_symlink(Target, Ec)) {
    const fs::path Link = fs::read_symlink(Target, Ec);
    // A relative link counts from its own folder: docs/a.pdf linking to b.pdf gives docs/b.pdf.
    if (!Ec) Target = Link.is_absolute() ? Link : Target.parent_path() / Link;
  }
  // Something that is not a file (a device, a pipe: "-o /dev/stdout") is written as it is;
  // renaming over it would replace the device itself.
  struct stat Existing{};
  if (::stat(Target.c_str(), &Existing) == 0 && !S_ISREG(Existing.st_mode)) {
    if (S_ISDIR(Existing.st_mode)) throw Failure(APath, EISDIR);
    const int Fd = ::open(Target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (Fd < 0) throw Failure(APath, errno);
    try {
      AWrite(Fd);
    } catch (...) {
      ::close(Fd);
      throw;
    }
    if (::close(Fd) != 0) throw Failure(APath, errno);
    return;
  }
  const fs::path Dir = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
  // The temporary file sits beside the target because rename cannot cross file systems.
  const std::string Template = (Dir / ("." + Target.filename().string() + ".XXXXXX")).string();
  std::vector<char> TmpName(Template.begin(), Template.end());
  TmpName.push_back('\0');
  const int Fd = ::mkstemp(TmpName.data());
  if (Fd < 0) throw Failure(APath, errno);
  const int Slot = ListPending(TmpName.data());

  struct stat St{};
  mode_t Mode;
  if (::stat(Target.c_str(), &St) == 0 && S_ISREG(St.st_mode)) {
    Mode = St.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives a new file 0644.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    Mode = 0666 & ~Mask;
  }
  ::fchmod(Fd, Mode);

  try {
    AWrite(Fd);
  } catch (...) {
    Unlist(Slot);
    ::close(Fd);
    ::unlink(TmpName.data());
    throw;
  }
  bool Ok = true;
  int Err = 0;
  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete content. Err keeps the first failure.
  if (::fsync(Fd) != 0) {
    Ok = false;
    Err = errno;
  }
  if (::close(Fd) != 0 && Ok) {
    Ok = false;
    Err = errno;
  }
  Unlist(Slot);
  if (Ok && ::rename(TmpName.data(), Target.c_str()) != 0) {
    Ok = false;
    Err = errno;
  }
  if (!Ok) {
    ::unlink(TmpName.data());
    throw Failure(APath, Err);
  }
}

}  // namespace pdft
