#include "core/engines/SentenceParser.h"

#include "core/engines/EngineUtils.h"

namespace pdft {

namespace {

bool IsAsciiAlnum(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// Bytes of the superscript digits (a note mark) starting at APos: they close the sentence
// before them ("language.¹ We"), so a split comes after them.
size_t NoteMarkLength(const std::string& S, size_t APos) {
  size_t I = APos;
  for (;;) {
    if (I + 1 < S.size() && S[I] == '\xC2' && (S[I + 1] == '\xB9' || S[I + 1] == '\xB2' || S[I + 1] == '\xB3')) {
      I += 2;  // ¹ ² ³
    } else if (I + 2 < S.size() && S[I] == '\xE2' && S[I + 1] == '\x81' &&
               (S[I + 2] == '\xB0' || (S[I + 2] >= '\xB4' && S[I + 2] <= '\xB9'))) {
      I += 3;  // ⁰ ⁴ ... ⁹
    } else {
      return I - APos;
    }
  }
}

}  // namespace

void TSentenceParser::Parse() {
  FLines.clear();
  const std::string& S = FText;
  const size_t N = S.size();
  size_t Start = 0;
  auto Emit = [&](size_t ACursor) {
    FLines.push_back(engines::TrimControl(std::string_view(S).substr(Start, ACursor - Start + 1)));
    Start = ACursor + 1;
  };
  for (size_t I = 0; I < N; ++I) {
    char C = S[I];
    switch (C) {
      case ' ':
        if (static_cast<long long>(I - Start + 1) > FMaxLen) Emit(I);
        break;
      case '!':
      case '?':
        I += NoteMarkLength(S, I + 1);
        Emit(I);
        break;
      case '.':
        if (const size_t Mark = NoteMarkLength(S, I + 1); Mark > 0) {
          I += Mark;
          Emit(I);
        } else if (!(I + 1 < N && IsAsciiAlnum(S[I + 1]))) {
          Emit(I);
        }
        break;
      case '"':
      case '(': {
        // No split inside the span; scanning resumes after its closing character.
        size_t Close = S.find(C == '"' ? '"' : ')', I + 1);
        I = Close == std::string::npos ? N : Close;
        break;
      }
      default:
        break;
    }
  }
  FLines.push_back(engines::TrimControl(std::string_view(S).substr(Start < N ? Start : N)));
}

std::string TSentenceParser::GetAsText() const {
  std::string Out;
  for (const auto& Line : FLines) {
    Out += Line;
    Out += "\r\n";
  }
  return Out;
}

}  // namespace pdft
