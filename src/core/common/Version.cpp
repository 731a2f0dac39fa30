#include "core/common/Version.h"

namespace pdft {
std::string AppTitle() { return "PDF 번역 v1.7b"; }
}  // namespace pdft
