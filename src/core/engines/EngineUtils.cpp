/*
 * Text, URL and JSON helpers that the engines call around their requests. The trimming and URL
 * functions return new strings and leave their input alone. ParseReplyJson first scans the raw
 * body for nesting depth and only then hands it to the JSON library, so an over-deep reply is
 * refused before any tree is built.
 */
#include "core/engines/EngineUtils.h"

#include <cstdint>
#include <cstring>

namespace pdft::engines {

std::string TrimControl(std::string_view AText) {
  // Bytes are compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative and get trimmed as control characters.
  size_t B = 0, E = AText.size();
  while (B < E && static_cast<unsigned char>(AText[B]) <= 0x20) ++B;
  while (E > B && static_cast<unsigned char>(AText[E - 1]) <= 0x20) --E;
  return std::string(AText.substr(B, E - B));
}

std::string TrimBlanksAndLineBreaks(std::string_view AText) {
  auto IsBlank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  size_t B = 0, E = AText.size();
  while (B < E && IsBlank(AText[B])) ++B;
  while (E > B && IsBlank(AText[E - 1])) --E;
  return std::string(AText.substr(B, E - B));
}

bool IsValidUtf8(std::string_view AText) {
  size_t I = 0, N = AText.size();
  while (I < N) {
    // Runs of ASCII eight bytes at a time.
    while (I + 8 <= N) {
      uint64_t Word;
      std::memcpy(&Word, AText.data() + I, 8);
      // The mask tests the top bit of all eight bytes at once; one set bit sends the block to the
      // byte-wise path below.
      if (Word & 0x8080808080808080ull) break;
      I += 8;
    }
    if (I >= N) break;
    unsigned char C = static_cast<unsigned char>(AText[I]);
    if (C < 0x80) {
      ++I;
      continue;
    }
    size_t Len;
    unsigned Code;
    // C0 and C1 are left out because they could only start overlong forms; F5 and above would
    // exceed U+10FFFF.
    if (C >= 0xC2 && C <= 0xDF) {
      Len = 2;
      Code = C & 0x1F;
    } else if (C >= 0xE0 && C <= 0xEF) {
      Len = 3;
      Code = C & 0x0F;
    } else if (C >= 0xF0 && C <= 0xF4) {
      Len = 4;
      Code = C & 0x07;
    } else {
      return false;
    }
    if (I + Len > N) return false;
    for (size_t K = 1; K < Len; ++K) {
      unsigned char D = static_cast<unsigned char>(AText[I + K]);
      if ((D & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (D & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, below 0x800, and ED
    // A0 80 to the surrogate 0xD800.
    if ((Len == 3 && Code < 0x800) || (Len == 4 && (Code < 0x10000 || Code > 0x10FFFF)) ||
        (Code >= 0xD800 && Code <= 0xDFFF))
      return false;
    I += Len;
  }
  return true;
}

std::string JoinUrl(const std::string& ABase, const std::string& APath) {
  bool BaseSlash = !ABase.empty() && ABase.back() == '/';
  bool PathSlash = !APath.empty() && APath.front() == '/';
  if (BaseSlash && PathSlash) return ABase + APath.substr(1);
  if (!BaseSlash && !PathSlash) return ABase + "/" + APath;
  return ABase + APath;
}

std::string StripOneTrailingSlash(const std::string& ABase) {
  if (!ABase.empty() && ABase.back() == '/') return ABase.substr(0, ABase.size() - 1);
  return ABase;
}

std::string EncodePathSegment(const std::string& AText) {
  static const char* Hex = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : AText) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.' ||
        C == '_' || C == '~' || C == ':' || C == '@') {
      Out += static_cast<char>(C);
    } else {
      // "a/b" becomes "a%2Fb", so a slash in the text does not open a new path segment.
      Out += '%';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    }
  }
  return Out;
}

nlohmann::json ParseReplyJson(const std::string& ABody) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < ABody.size(); ++i) {
    char c = ABody[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Level 512 still passes; the 513th open bracket raises.
      if (++depth > KMaxReplyNesting)
        throw nlohmann::json::parse_error::create(101, i + 1, "reply nested too deeply", nullptr);
    } else if (c == ']' || c == '}') {
      // A stray closer can take the depth below zero, which does no harm to the limit: the parser
      // stops with an error at that same closer.
      --depth;
    }
  }
  return nlohmann::json::parse(ABody);
}

}  // namespace pdft::engines
