/*
 * Keeps the version in one place; the title is built from it.
 */
#include "core/common/Version.h"

namespace pdft {
std::string AppVersion() { return "1.7b"; }
std::string AppTitle() { return "PDF 번역 v" + AppVersion(); }
}  // namespace pdft
