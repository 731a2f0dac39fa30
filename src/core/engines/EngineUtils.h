#pragma once
// Small helpers shared by the engine implementations (not part of the public engine API).

#include <string>
#include <string_view>

namespace pdft::engines {

// Removes blanks and control characters (every byte up to 0x20) from both ends.
std::string TrimControl(std::string_view AText);
// Removes blanks, tabs and line breaks from both ends.
std::string TrimBlanksAndLineBreaks(std::string_view AText);
// True when AText is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view AText);
// ABase followed by APath, with exactly one "/" between them.
std::string JoinUrl(const std::string& ABase, const std::string& APath);
// ABase with one trailing "/" removed.
std::string StripOneTrailingSlash(const std::string& ABase);
// Percent-encoding of one URL path segment: ASCII letters, digits and "-._~:@" stay.
std::string EncodePathSegment(const std::string& AText);

}  // namespace pdft::engines
