#pragma once
// Writing a whole file so that nobody ever sees it half written: the bytes go to a new
// temporary file in the target's folder, are flushed to the disk, and the temporary file
// is renamed over the target. A crash, a kill or a full disk leaves the old file (or no
// file) and at most a stray temporary ".NAME.XXXXXX"; two writers at once leave one of
// the two complete files. A symbolic link at the target is kept: the file it points to is
// replaced. The new file keeps the old one's permissions, a new one gets the usual ones.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pdft {

// Throws EAtomicWrite (a std::runtime_error) with the path and the system's reason.
class EAtomicWrite : public std::runtime_error {
public:
  explicit EAtomicWrite(const std::string& AMessage, std::string AReason = {})
      : std::runtime_error(AMessage), FReason(std::move(AReason)) {}
  // The system's reason alone ("No space left on device"), "" when there is none.
  const std::string& Reason() const { return FReason; }

private:
  std::string FReason;
};

void WriteFileAtomically(const std::filesystem::path& APath, const void* AData, size_t ASize);
// The same for content too large to hold twice: AWrite writes it all to the open file
// descriptor it is given (the temporary file, or the device itself) and throws when it
// cannot; its exception passes through, after the temporary file was removed.
void WriteFileAtomically(const std::filesystem::path& APath, const std::function<void(int AFd)>& AWrite);
inline void WriteFileAtomically(const std::filesystem::path& APath, std::string_view AText) {
  WriteFileAtomically(APath, AText.data(), AText.size());
}

// Removes the temporary files of the writes under way in any thread (they are then never
// renamed: those writes fail). Async-signal-safe: for a signal handler that ends the
// program at once, so that no stray ".NAME.XXXXXX" stays behind.
void RemoveUnfinishedTemporaryFiles();

}  // namespace pdft
