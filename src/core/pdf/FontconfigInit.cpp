/*
 * Reports whether fontconfig can be used; the once-guarded part runs a single time and registers
 * an exit handler only after FcInit succeeds.
 */
#include "core/pdf/FontconfigInit.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define PDFT_RELEASE_FONTCONFIG 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDFT_RELEASE_FONTCONFIG 1
#endif
#endif

namespace pdft {

bool FontconfigReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!FcInit()) return;
#ifdef PDFT_RELEASE_FONTCONFIG
    std::atexit([] { FcFini(); });
#endif
  });
  return FcInit();
}

}  // namespace pdft
