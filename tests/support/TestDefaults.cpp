// Linked into every test program: engine requests refused for a passing reason are still
// tried again as in the program, but the waits between tries are cut to a few
// milliseconds, so a test of a failing server takes no seconds. Tests that care about the
// policy set their own.
//
// The translation cache is off, in-process and in the programs the tests start, except
// where a test turns it on; those programs keep it in a folder of this test process,
// removed at its end, so that no test is answered by another's translations.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/engines/RequestContext.h"
#include "core/engines/TranslationCache.h"

namespace {

const bool ShortRetryWaits = [] {
  pdft::SetDefaultRetryPolicy(pdft::TRetryPolicy{2, 5});
  return true;
}();

struct TOwnCacheFolder {
  std::string Dir;
  pid_t Owner = ::getpid();
  TOwnCacheFolder() {
    pdft::SetTranslationCacheAllowed(false);
    ::setenv("PDF_TRANSLATOR_CACHE", "0", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "pdft-test-cache-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      Dir = pattern;
      ::setenv("XDG_CACHE_HOME", Dir.c_str(), 1);
    }
  }
  ~TOwnCacheFolder() {
    std::error_code ec;
    if (!Dir.empty() && ::getpid() == Owner) std::filesystem::remove_all(Dir, ec);
  }
} OwnCacheFolder;

}  // namespace
