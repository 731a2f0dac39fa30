/*
 * Turns a typed page range into one that fits the document, decides how a summary of it is sent,
 * and words the refusals. Parsing comes first and may give bounds outside the document or in
 * reverse order. Clamping then trims them, and only after it succeeds is the range's page count
 * fit for RouteSummary.
 */
#include "core/assistant/AssistantCommands.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace pdft {

namespace {

using TE = TTranslationEngine;

// A whole number with blanks around it and an optional sign, as the range prompts read it.
bool ToNumber(const std::string& AText, int& AValue) {
  size_t B = 0, E = AText.size();
  while (B < E && std::isspace(static_cast<unsigned char>(AText[B]))) ++B;
  while (E > B && std::isspace(static_cast<unsigned char>(AText[E - 1]))) --E;
  if (B == E) return false;
  size_t I = B;
  bool Negative = false;
  if (AText[I] == '+' || AText[I] == '-') Negative = AText[I++] == '-';
  if (I == E) return false;
  long long V = 0;
  for (; I < E; ++I) {
    if (!std::isdigit(static_cast<unsigned char>(AText[I]))) return false;
    V = V * 10 + (AText[I] - '0');
    // Checked after each digit, so V cannot overflow however long the input is.
    if (V > INT_MAX) return false;
  }
  // AValue is written only on success; the range parser relies on this to keep its preset
  // defaults.
  AValue = static_cast<int>(Negative ? -V : V);
  return true;
}

}  // namespace

bool InAssistantGroup(TE AEngine) {
  switch (AEngine) {
    case TE::teOpenAI:
    case TE::teGemini:
    case TE::teClaude:
    case TE::teOllama:
    case TE::teCustom:
      return true;
    default:
      return false;
  }
}

bool InDocumentSummaryGroup(TE AEngine) { return InAssistantGroup(AEngine) || AEngine == TE::teDeepseek; }

bool HasAssistantPageLimit(TE AEngine) {
  return AEngine == TE::teOpenAI || AEngine == TE::teGemini || AEngine == TE::teClaude;
}

std::string SummaryLimitMessage(int ALimit) {
  return "요약은 API 비용 때문에 최대 " + std::to_string(ALimit) + "페이지까지만 가능합니다.";
}

std::string DetailLimitMessage(int ALimit) {
  return "API 비용 때문에 최대 " + std::to_string(ALimit) + "페이지까지만 가능합니다.";
}

std::string PageRangeOutsideMessage(int APageCount) {
  return "페이지 범위가 문서에 없습니다. 1부터 " + std::to_string(APageCount) + "까지의 페이지를 입력하세요.";
}

TAssistantPageRange ParseAssistantPageRange(const std::string& AText, int ACurrentPage) {
  TAssistantPageRange R;
  // The first "-" splits the text, so "-5" gives 1 to 5 and "3-" gives 3 to 10.
  const size_t Dash = AText.find('-');
  if (Dash == std::string::npos) {
    int N = ACurrentPage;
    ToNumber(AText, N);
    R.First = R.Last = N;
  } else {
    R.First = 1;
    R.Last = 10;
    ToNumber(AText.substr(0, Dash), R.First);
    ToNumber(AText.substr(Dash + 1), R.Last);
  }
  return R;
}

// ARange may already be changed when this returns false: 8 to 10 in a 6-page document becomes 8 to
// 6.
bool ClampAssistantPageRange(TAssistantPageRange& ARange, int APageCount) {
  if (APageCount <= 0) return false;
  ARange.First = std::max(ARange.First, 1);
  ARange.Last = std::min(ARange.Last, APageCount);
  return ARange.First <= ARange.Last;
}

// With 12 pages and a limit of 10, Claude is refused while Ollama gets the chunked summary.
TSummaryRoute RouteSummary(TE AEngine, int ACount, int ALimit) {
  if (ACount <= ALimit) return TSummaryRoute::srOneRequest;
  return HasAssistantPageLimit(AEngine) ? TSummaryRoute::srOverLimit : TSummaryRoute::srChunked;
}

std::string JoinPagesForSummary(const std::vector<std::string>& ATrimmedPages) {
  std::string Out;
  for (const std::string& Page : ATrimmedPages) {
    Out += ' ';
    Out += Page;
  }
  return Out;
}

// An empty list also counts as having no text.
bool PagesHaveNoText(const std::vector<std::string>& APages) {
  for (const std::string& Page : APages)
    for (char C : Page)
      if (!std::isspace(static_cast<unsigned char>(C))) return false;
  return true;
}

}  // namespace pdft
