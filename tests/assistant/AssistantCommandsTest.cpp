// The rules shared by the side panel and the command-line tool: engine groups, page
// limits, the range text and the joining of pages.
#include <gtest/gtest.h>

#include "core/assistant/AssistantCommands.h"

using namespace pdft;
using TE = TTranslationEngine;

TEST(AssistantCommands, EngineGroupsAndPageLimits) {
  // The two groups differ in DeepSeek alone, which may summarize documents but is not in the first
  // group. The page limit applies to OpenAI, Gemini and Claude.
  struct TRow {
    TE Engine;
    bool GroupA, GroupB, Limited;
  } Rows[] = {
      {TE::teGoogle, false, false, false}, {TE::teDeepL, false, false, false},  {TE::teOpenAI, true, true, true},
      {TE::teGemini, true, true, true},    {TE::teClaude, true, true, true},    {TE::teOllama, true, true, false},
      {TE::teDeepseek, false, true, false}, {TE::teCustom, true, true, false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(static_cast<int>(R.Engine));
    EXPECT_EQ(InAssistantGroup(R.Engine), R.GroupA);
    EXPECT_EQ(InDocumentSummaryGroup(R.Engine), R.GroupB);
    EXPECT_EQ(HasAssistantPageLimit(R.Engine), R.Limited);
  }
}

TEST(AssistantCommands, SummaryRouteByCountAndLimit) {
  // 120 pages, MaxPage 50: Claude refuses 60 pages, Ollama and DeepSeek chunk them.
  EXPECT_EQ(RouteSummary(TE::teClaude, 60, 50), TSummaryRoute::srOverLimit);
  // The limit is inclusive: 50 pages at a limit of 50 still go in one request, and 51 are too
  // many.
  EXPECT_EQ(RouteSummary(TE::teClaude, 50, 50), TSummaryRoute::srOneRequest);
  EXPECT_EQ(RouteSummary(TE::teOllama, 120, 50), TSummaryRoute::srChunked);
  EXPECT_EQ(RouteSummary(TE::teDeepseek, 30, 50), TSummaryRoute::srOneRequest);
  EXPECT_EQ(RouteSummary(TE::teCustom, 51, 50), TSummaryRoute::srChunked);
  EXPECT_EQ(SummaryLimitMessage(50), "요약은 API 비용 때문에 최대 50페이지까지만 가능합니다.");
  EXPECT_EQ(DetailLimitMessage(20), "API 비용 때문에 최대 20페이지까지만 가능합니다.");
}

TEST(AssistantCommands, PageRangeText) {
  // The 4 passed below is the fallback for text without a hyphen that is no usable number,
  // including one too large for an int. With a hyphen, a missing or unreadable first page becomes
  // 1 and a last page 10, so "5-" gives 5 to 10.
  struct TRow {
    const char* Text;
    int First, Last;
  } Rows[] = {
      {"1-50", 1, 50}, {" 3 - 7 ", 3, 7}, {"5-", 5, 10}, {"-4", 1, 4}, {"x-y", 1, 10},
      {"8", 8, 8},     {"abc", 4, 4},     {"", 4, 4},    {"99999999999", 4, 4},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Text);
    EXPECT_EQ(ParseAssistantPageRange(R.Text, 4), (TAssistantPageRange{R.First, R.Last}));
  }
}

TEST(AssistantCommands, RangeIsKeptInsideTheDocument) {
  // The range is changed in place and the result tells whether pages remain. An end outside the
  // document is pulled in, so 0-3 becomes 1-3. A range wholly behind the last page, a reversed one
  // and any range in an empty document are refused.
  TAssistantPageRange R{1, 60};
  EXPECT_TRUE(ClampAssistantPageRange(R, 30));
  EXPECT_EQ(R, (TAssistantPageRange{1, 30}));
  R = {0, 3};
  EXPECT_TRUE(ClampAssistantPageRange(R, 30));
  EXPECT_EQ(R, (TAssistantPageRange{1, 3}));
  R = {31, 40};
  EXPECT_FALSE(ClampAssistantPageRange(R, 30));
  R = {9, 4};
  EXPECT_FALSE(ClampAssistantPageRange(R, 30));
  R = {1, 1};
  EXPECT_FALSE(ClampAssistantPageRange(R, 0));
}

TEST(AssistantCommands, PagesJoinedWithOneBlankBeforeEach) {
  // The empty page still gets its blank, which is why two stand between the texts.
  EXPECT_EQ(JoinPagesForSummary({"가", "", "나"}), " 가  나");
  EXPECT_TRUE(PagesHaveNoText({"", " \r\n", "\t"}));
  EXPECT_FALSE(PagesHaveNoText({"", "x"}));
}
