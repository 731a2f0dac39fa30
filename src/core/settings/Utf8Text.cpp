#include "core/settings/Utf8Text.h"

namespace pdft {

namespace {

// Length of the well-formed sequence at S[I], or 0 when it is ill-formed. The ranges of
// the second byte follow the table of well-formed byte sequences of the Unicode standard.
std::size_t SequenceLength(std::string_view S, std::size_t I, std::size_t& ABadLength) {
  const auto B = [&](std::size_t K) { return static_cast<unsigned char>(S[K]); };
  unsigned char C = B(I);
  ABadLength = 1;
  if (C < 0x80) return 1;
  std::size_t Need;
  unsigned char Lo = 0x80, Hi = 0xBF;
  if (C >= 0xC2 && C <= 0xDF) Need = 2;
  else if (C == 0xE0) { Need = 3; Lo = 0xA0; }
  else if (C >= 0xE1 && C <= 0xEC) Need = 3;
  else if (C == 0xED) { Need = 3; Hi = 0x9F; }  // no surrogates
  else if (C >= 0xEE && C <= 0xEF) Need = 3;
  else if (C == 0xF0) { Need = 4; Lo = 0x90; }
  else if (C >= 0xF1 && C <= 0xF3) Need = 4;
  else if (C == 0xF4) { Need = 4; Hi = 0x8F; }  // at most U+10FFFF
  else return 0;
  for (std::size_t K = 1; K < Need; ++K) {
    if (I + K >= S.size()) return 0;
    unsigned char D = B(I + K);
    unsigned char L = K == 1 ? Lo : 0x80, H = K == 1 ? Hi : 0xBF;
    if (D < L || D > H) return 0;
    ABadLength = K + 1;  // the maximal bad subpart grows with every fitting byte
  }
  return Need;
}

}  // namespace

bool IsValidUtf8(std::string_view AText) {
  std::size_t I = 0, Bad = 0;
  while (I < AText.size()) {
    std::size_t N = SequenceLength(AText, I, Bad);
    if (N == 0) return false;
    I += N;
  }
  return true;
}

std::string MakeValidUtf8(std::string_view AText) {
  if (IsValidUtf8(AText)) return std::string(AText);
  std::string Out;
  Out.reserve(AText.size() + 8);
  std::size_t I = 0, Bad = 0;
  while (I < AText.size()) {
    std::size_t N = SequenceLength(AText, I, Bad);
    if (N == 0) {
      Out += "\xEF\xBF\xBD";
      I += Bad;
    } else {
      Out.append(AText.substr(I, N));
      I += N;
    }
  }
  return Out;
}

}  // namespace pdft
