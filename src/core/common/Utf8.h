#pragma once
// UTF-8 encoding of one code point, shared by the text layer, the page objects, the
// engines and the pipeline. Does not throw.

#include <cstdint>
#include <string>

namespace pdft {

// Appends ACode as UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
inline void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode > 0x10FFFF || (ACode >= 0xD800 && ACode <= 0xDFFF)) ACode = 0xFFFD;
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

inline std::string Utf8Of(char32_t ACode) {
  std::string s;
  AppendUtf8(s, ACode);
  return s;
}

}  // namespace pdft
