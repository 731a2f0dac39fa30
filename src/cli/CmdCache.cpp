// pdf-translator-cli cache stats|clear: the translation cache of every engine.
#include <iostream>

#include "cli/CliCommand.h"
#include "core/engines/TranslationCache.h"

namespace {

using namespace pdft;

int RunCache(const std::vector<std::string>& AArgs) {
  cli::TCliArgs args(AArgs, {});
  if (args.Positionals().size() != 1) throw cli::ECliUsage("stats or clear");
  const std::string& what = args.Positionals()[0];
  TTranslationCache& cache = TTranslationCache::Instance();
  if (what == "stats") {
    const TCacheStats stats = cache.Stats();
    // A bypassed cache has no figures worth printing, so its warning goes to stderr instead and
    // the status is 1.
    if (cache.Bypassed()) {
      std::cerr << cache.TakeWarning() << "\n";
      return 1;
    }
    // Adding 1023 before the division rounds up to whole KB: 1 byte shows as 1 KB, 1025 bytes as 2
    // KB and an empty cache as 0 KB.
    std::cout << "번역 " << stats.Entries << "개, " << (stats.Bytes + 1023) / 1024 << " KB (" << stats.File << ")\n";
    return 0;
  }
  if (what == "clear") {
    if (!cache.Clear()) {
      std::cerr << cache.TakeWarning() << "\n";
      return 1;
    }
    std::cout << "번역 캐시를 비웠습니다. (" << cache.Stats().File << ")\n";
    return 0;
  }
  // Reached by any word other than the two above, since both branches return on every path.
  throw cli::ECliUsage("stats or clear");
}

}  // namespace

PDFT_CLI_COMMAND("cache", "cache stats|clear", RunCache);
