#pragma once
// The rules the assistant's commands share between the window's side panel and the
// command-line tool: which engines each command accepts, the page limits of the summary
// commands, the page-range text, how page texts become one request, and the messages.
// Pure functions; any thread.

#include <string>
#include <vector>

#include "core/settings/TranslationTypes.h"

namespace pdft {

// The explanation, the question, the page summary and the summary with explanations:
// OpenAI, Gemini, Claude, Ollama and the custom endpoint.
bool InAssistantGroup(TTranslationEngine AEngine);
// The document summary: the same and DeepSeek.
bool InDocumentSummaryGroup(TTranslationEngine AEngine);
// The engines whose requests cost money per page: the page limit refuses larger ranges.
bool HasAssistantPageLimit(TTranslationEngine AEngine);

inline constexpr const char* AssistantGroupMessage =
    "이 기능은 OpenAI, Gemini, Claude, Ollama, Custom API에서만 사용할 수 있습니다.";
inline constexpr const char* DocumentSummaryGroupMessage =
    "이 기능은 OpenAI, Gemini, Claude, DeepSeek, Ollama, Custom API에서만 사용할 수 있습니다.";
inline constexpr const char* NoSelectionForExplainMessage = "원문 PDF에서 설명할 요청할 텍스트를 먼저 선택하세요!";
inline constexpr const char* NoPageTextMessage = "선택한 페이지에 텍스트가 없습니다. 보낼 내용이 없어 요청하지 않았습니다.";
// "요약은 API 비용 때문에 최대 %d페이지까지만 가능합니다." / "API 비용 때문에 최대 %d페이지까지만 가능합니다."
std::string SummaryLimitMessage(int ALimit);
std::string DetailLimitMessage(int ALimit);
// A range that holds no page of the document.
std::string PageRangeOutsideMessage(int APageCount);

// First and last page of an entered range, as read from the text: without "-", both the
// number (the current page when it is not a number); with "-", the number before it
// (1 when not a number) and the number after it (10 when not a number).
struct TAssistantPageRange {
  int First = 1;
  int Last = 1;
  int Count() const { return Last - First + 1; }
  bool operator==(const TAssistantPageRange&) const = default;
};
TAssistantPageRange ParseAssistantPageRange(const std::string& AText, int ACurrentPage);
// Keeps the range inside the document (the last page at most the page count, the first
// at least 1). False when nothing of it is left (the first page after the last one or
// after the end of the document).
bool ClampAssistantPageRange(TAssistantPageRange& ARange, int APageCount);

// What a page-range summary does with Count pages against Limit (the smaller of the page
// count and the "MaxPage" setting): one request over the joined pages, the chunked
// summary, or the refusal of an engine with a page limit.
enum class TSummaryRoute { srOneRequest, srChunked, srOverLimit };
TSummaryRoute RouteSummary(TTranslationEngine AEngine, int ACount, int ALimit);

// The pages of a one-request summary as one text: each trimmed page preceded by one blank.
std::string JoinPagesForSummary(const std::vector<std::string>& ATrimmedPages);
// True when no page holds any character but blanks.
bool PagesHaveNoText(const std::vector<std::string>& APages);

}  // namespace pdft
