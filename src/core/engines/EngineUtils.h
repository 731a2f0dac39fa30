#pragma once
// Small helpers shared by the engine implementations (not part of the public engine API).

#include <nlohmann/json.hpp>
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

// Replies nested deeper than this are not read: each level costs the JSON reader about 80
// bytes, so a reply of 64 MB of "[" would take gigabytes.
inline constexpr int KMaxReplyNesting = 512;
// nlohmann::json::parse of a service's reply; a reply nested deeper than
// KMaxReplyNesting raises nlohmann::json::parse_error like any unreadable reply.
nlohmann::json ParseReplyJson(const std::string& ABody);

}  // namespace pdft::engines
