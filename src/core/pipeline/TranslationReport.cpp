/*
 * Records why blocks of a page kept their source text and turns the page records of a run into
 * totals and JSON. AddFailure shortens the block's text with Excerpt, which first flattens it
 * through OneLine. ReportsToJson writes the pages in the order given and runs SumReports over that
 * same list, so the totals agree with the pages beside them. Nothing here takes a lock.
 */
#include "core/pipeline/TranslationReport.h"

#include <nlohmann/json.hpp>

namespace pdft {

namespace {

const char* KindName(TBlockFailureKind AKind) {
  switch (AKind) {
    case TBlockFailureKind::bfkEngineError: return "engineError";
    case TBlockFailureKind::bfkBatchMismatch: return "batchMismatch";
    case TBlockFailureKind::bfkEmptyReply: return "emptyReply";
    case TBlockFailureKind::bfkCancelled: return "cancelled";
  }
  return "engineError";
}

// At most AMax characters (not bytes) of AText.
std::string Excerpt(const std::string& AText, size_t AMax) {
  const std::string Line = OneLine(AText);
  size_t Chars = 0, I = 0;
  while (I < Line.size() && Chars < AMax) {
    const unsigned char C = static_cast<unsigned char>(Line[I]);
    // The lead byte gives the length: "A" takes 1 byte, a Korean syllable starting with 0xEA takes
    // 3, so in valid UTF-8 the cut falls between characters.
    I += C < 0x80 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
    ++Chars;
  }
  return I >= Line.size() ? Line : Line.substr(0, I) + "…";
}

}  // namespace

std::string OneLine(const std::string& AText) {
  std::string Out;
  Out.reserve(AText.size());
  for (char C : AText) {
    const bool Blank = C == '\r' || C == '\n' || C == '\t' || C == ' ';
    if (Blank) {
      // Skipping blanks while Out is empty trims the front; the loop below removes the one that
      // may trail. " a\r\n\tb " becomes "a b".
      if (!Out.empty() && Out.back() != ' ') Out += ' ';
    } else {
      Out += C;
    }
  }
  while (!Out.empty() && Out.back() == ' ') Out.pop_back();
  return Out;
}

std::string FailureKindText(TBlockFailureKind AKind) {
  switch (AKind) {
    case TBlockFailureKind::bfkEngineError: return "번역 엔진이 실패를 알렸습니다.";
    case TBlockFailureKind::bfkBatchMismatch: return "일괄 번역 응답의 문단 수가 맞지 않았고 블록별 번역도 실패했습니다.";
    case TBlockFailureKind::bfkEmptyReply: return "번역 엔진이 빈 응답을 보냈습니다.";
    case TBlockFailureKind::bfkCancelled: return "번역이 취소되었습니다.";
  }
  return {};
}

void TPageTranslationReport::AddFailure(TBlockFailureKind AKind, const std::string& AReason, const std::string& AText) {
  TBlockFailure F;
  F.Kind = AKind;
  F.Reason = AReason.empty() ? FailureKindText(AKind) : AReason;
  F.Text = Excerpt(AText, 60);
  Failures.push_back(std::move(F));
  // Must rise together with the list, because HasFailure looks at this count and not at Failures.
  ++BlocksKeptSource;
}

std::string TPageTranslationReport::FirstReason() const {
  if (!Failures.empty()) return Failures.front().Reason;
  return PageMessage;
}

TTranslationReportTotals SumReports(const std::vector<TPageTranslationReport>& APages) {
  TTranslationReportTotals T;
  for (const TPageTranslationReport& P : APages) {
    ++T.Pages;
    if (P.Composed) ++T.PagesComposed;
    // A page can count both here and in PagesComposed: a composed page with one kept block raises
    // both, so the two need not add up to Pages.
    if (P.HasFailure()) ++T.PagesWithFailures;
    T.BlocksFound += P.BlocksFound;
    T.BlocksSent += P.BlocksSent;
    T.BlocksTranslated += P.BlocksTranslated;
    T.BlocksKeptSource += P.BlocksKeptSource;
    T.BlocksOutsideRegions += P.BlocksOutsideRegions;
    T.Requests += P.Requests;
    T.Retries += P.Retries;
    T.CacheHits += P.CacheHits;
    T.EngineSeconds += P.EngineSeconds;
    T.RetryWaitSeconds += P.RetryWaitSeconds;
  }
  return T;
}

std::string ReportsToJson(const std::vector<TPageTranslationReport>& APages, const TRunStop& AStop) {
  using TJson = nlohmann::ordered_json;
  // An explicit array, so that a run without pages gives [] and not null; a page's failures are
  // built the same way.
  TJson Pages = TJson::array();
  for (const TPageTranslationReport& P : APages) {
    TJson Page;
    Page["page"] = P.PageNumber;
    Page["composed"] = P.Composed;
    Page["message"] = P.PageMessage;
    Page["blocksFound"] = P.BlocksFound;
    Page["blocksSent"] = P.BlocksSent;
    Page["blocksTranslated"] = P.BlocksTranslated;
    Page["blocksKeptSource"] = P.BlocksKeptSource;
    if (P.BlocksOutsideRegions > 0) Page["blocksOutsideRegions"] = P.BlocksOutsideRegions;
    TJson Failures = TJson::array();
    for (const TBlockFailure& F : P.Failures) {
      TJson Item;
      Item["kind"] = KindName(F.Kind);
      Item["reason"] = F.Reason;
      Item["text"] = F.Text;
      Failures.push_back(std::move(Item));
    }
    Page["failures"] = std::move(Failures);
    Page["requests"] = P.Requests;
    Page["retries"] = P.Retries;
    Page["cacheHits"] = P.CacheHits;
    Page["engineSeconds"] = P.EngineSeconds;
    Page["retryWaitSeconds"] = P.RetryWaitSeconds;
    Page["cancelled"] = P.Cancelled;
    Pages.push_back(std::move(Page));
  }
  const TTranslationReportTotals T = SumReports(APages);
  TJson Totals;
  Totals["pages"] = T.Pages;
  Totals["pagesComposed"] = T.PagesComposed;
  Totals["pagesWithFailures"] = T.PagesWithFailures;
  Totals["blocksFound"] = T.BlocksFound;
  Totals["blocksSent"] = T.BlocksSent;
  Totals["blocksTranslated"] = T.BlocksTranslated;
  Totals["blocksKeptSource"] = T.BlocksKeptSource;
  if (T.BlocksOutsideRegions > 0) Totals["blocksOutsideRegions"] = T.BlocksOutsideRegions;
  Totals["requests"] = T.Requests;
  Totals["retries"] = T.Retries;
  Totals["cacheHits"] = T.CacheHits;
  Totals["engineSeconds"] = T.EngineSeconds;
  Totals["retryWaitSeconds"] = T.RetryWaitSeconds;
  if (AStop.Stopped) {
    Totals["stopped"] = true;
    Totals["pagesNotDone"] = AStop.PagesNotDone;
  }
  TJson Root;
  Root["pages"] = std::move(Pages);
  Root["totals"] = std::move(Totals);
  return Root.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

}  // namespace pdft
