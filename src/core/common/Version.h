#pragma once
#include <string>

namespace pdft {
// The application title shown in the window caption and by the tool.
std::string AppTitle();
}  // namespace pdft
