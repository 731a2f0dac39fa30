#include "core/engines/SentenceParser.h"

#include "core/engines/EngineUtils.h"

namespace pdft {

namespace {

bool IsAsciiAlnum(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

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
        Emit(I);
        break;
      case '.':
        if (!(I + 1 < N && IsAsciiAlnum(S[I + 1]))) Emit(I);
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
