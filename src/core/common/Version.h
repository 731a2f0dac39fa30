#pragma once
#include <string>

namespace pdft {
// The application title shown in the window caption and by the tool.
std::string AppTitle();
// The version alone ("1.7b"), as the tools and the package report it.
std::string AppVersion();
}  // namespace pdft
