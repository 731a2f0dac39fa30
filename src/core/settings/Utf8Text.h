#pragma once
// UTF-8 checks for text that comes from outside (settings files, documents, services)
// before it reaches a strict consumer such as the JSON writer, which throws on invalid
// UTF-8. Pure functions, any thread, never throw (except std::bad_alloc).

#include <string>
#include <string_view>

namespace pdft {

// True when AText is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view AText);

// AText with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart,
// as the Unicode standard recommends); valid text comes back unchanged. NUL bytes are kept.
std::string MakeValidUtf8(std::string_view AText);

}  // namespace pdft
