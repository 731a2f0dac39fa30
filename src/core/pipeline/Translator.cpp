#include "core/common/Utf8.h"
#include "core/pipeline/Translator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/engines/RequestContext.h"
#include "core/common/WorkerThreads.h"
#include "core/engines/RequestGate.h"
#include "core/engines/TranslationEngine.h"
#include "core/pdf/PdfPage.h"
#include "core/pipeline/HtmlParagraphParser.h"

namespace pdft {

namespace {

int RoundInt(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

bool IsLineBreak(char32_t C) { return C == U'\r' || C == U'\n'; }

// Characters that may begin the next line of a piece; a non-ASCII character counts as "?".
bool IsPieceStart(char32_t C) {
  if (C >= 0x80) return true;
  return C == U' ' || C == U'!' || C == U'.' || C == U'?' || (C >= U'0' && C <= U'9') ||
         (C >= U'A' && C <= U'Z') || (C >= U'a' && C <= U'z');
}


int Height(const TPdfDeviceRect& R) { return R.Bottom - R.Top; }

// The character width to expect: the font size, or the taller of the two boxes when the
// size is unusable.
double GuessCharWidth(const TPdfDeviceRect& PR, const TPdfDeviceRect& R, int FS) {
  if (FS >= 2) return FS;
  return std::max(Height(PR), Height(R));
}

// Table grouping: true keeps the character in the current cell.
bool IsSameColumn(const TPdfDeviceRect& PR, const TPdfDeviceRect& R, int FS, char32_t C, char32_t P,
                  const TTextRect& ACurrent) {
  const double w = GuessCharWidth(PR, R, FS);
  if (IsLineBreak(P) && IsLineBreak(C)) return true;
  if (P == U'\n' && R.Left < PR.Left && std::fabs(R.Left - ACurrent.Left) > 2 * w) return false;
  if (FS > 1 && R.Top < PR.Top && PR.Top - R.Top > 2 * FS) return false;
  if (PR.Right >= R.Left) return true;
  return !(R.Left - PR.Right > 1.3 * w);
}

// Figure grouping: true keeps the character in the current piece.
bool CanMerge(const TPdfDeviceRect& PR, const TPdfDeviceRect& R, int FS, char32_t C, char32_t P) {
  if (IsLineBreak(P) && IsLineBreak(C)) return false;
  if (PR.Top == PR.Bottom || R.Top == R.Bottom) return true;
  if (R.Left < PR.Right) return false;
  return R.Left - PR.Right <= 4 * GuessCharWidth(PR, R, FS);
}

bool IsContainerClass(const std::string& AClassName) {
  return AClassName == "plain text" || AClassName == "figure_caption";
}

TPdfDeviceRect DetectionBox(const TYOLODetection& D) { return RoundRect(D.X1, D.Y1, D.X2, D.Y2); }

TTextRect MakeBlock(const TPdfDeviceRect& ABox, const std::string& AText, const std::string& ATarget,
                    float AFontSize) {
  TTextRect block;
  block.Left = ABox.Left;
  block.Top = ABox.Top;
  block.Right = ABox.Right;
  block.Bottom = ABox.Bottom;
  block.FontSize = AFontSize;
  block.Text = AText;
  block.TargetText = ATarget;
  return block;
}

bool IsPageBatchEngine(TTranslationEngine E) {
  switch (E) {
    case TTranslationEngine::teGoogle:
    case TTranslationEngine::teOpenAI:
    case TTranslationEngine::teGemini:
    case TTranslationEngine::teClaude:
    case TTranslationEngine::teOllama:
      return true;
    default:
      return false;
  }
}

bool IsRuleBatchEngine(TTranslationEngine E) {
  return E != TTranslationEngine::teGoogle && IsPageBatchEngine(E);
}

// The text layer reports a hyphen that ends a line as character code 2. The word it
// splits is joined again: the code and the line break after it are dropped, so the engine
// receives "translation", not the fragments "trans lation".
std::string RemoveCode2(const std::string& S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '\x02') {
      out += S[i];
      continue;
    }
    size_t j = i + 1;
    while (j < S.size() && (S[j] == ' ' || S[j] == '\t')) ++j;
    if (j < S.size() && S[j] == '\r') ++j;
    if (j < S.size() && S[j] == '\n') ++j;
    i = j - 1;
  }
  return out;
}

const char* const DotLeader = ". . . .";

// The dot leader of a table of contents after the block's first character.
bool HasDotLeader(const std::string& AText) {
  const size_t pos = AText.find(DotLeader);
  return pos != std::string::npos && pos >= 1;
}

// The dot leader anywhere in the block (the rule path's line-break test).
bool ContainsDotLeader(const std::string& AText) { return AText.find(DotLeader) != std::string::npos; }

}  // namespace

bool IsValidText(const std::string& AText) {
  if (AText.empty()) return false;
  static const std::string numeric = "%()+,-.0123456789";
  for (char c : AText) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    if (numeric.find(c) == std::string::npos) return true;
  }
  return false;
}

TPdfDeviceRect RoundRect(double ALeft, double ATop, double ARight, double ABottom) {
  return TPdfDeviceRect{RoundInt(ALeft), RoundInt(ATop), RoundInt(ARight), RoundInt(ABottom)};
}

bool PtInRect(const TPdfDeviceRect& ARect, int AX, int AY) {
  return AX >= ARect.Left && AX < ARect.Right && AY >= ARect.Top && AY < ARect.Bottom;
}

TTranslator::TTranslator() = default;

TTranslator::TTranslator(TPdfPageFrame* APdfControl) : FPdfControl(APdfControl) {}

TTranslationOption TTranslator::Option() const {
  TTranslationOption option;
  option.EngineInfo.Engine = FTranslationEngine;
  option.EngineInfo.Server = FServer;
  option.EngineInfo.APIKey = FAPIKey;
  option.EngineInfo.Model = FModel;
  option.EngineInfo.Glossary = FGlossary;
  option.EngineInfo.DeepLPro = FDeepLPro;
  option.LanguagePair.Source = FSourceLang;
  option.LanguagePair.Target = FTargetLang;
  option.Endpoints = FEndpoints;
  return option;
}

void TTranslator::AssignOption(const TTranslationOption& AOption) {
  FTranslationEngine = AOption.EngineInfo.Engine;
  FServer = AOption.EngineInfo.Server;
  FAPIKey = AOption.EngineInfo.APIKey;
  FModel = AOption.EngineInfo.Model;
  FGlossary = AOption.EngineInfo.Glossary;
  FDeepLPro = AOption.EngineInfo.DeepLPro;
  FSourceLang = AOption.LanguagePair.Source;
  FTargetLang = AOption.LanguagePair.Target;
  FEndpoints = AOption.Endpoints;
}

std::string TTranslator::TranslateText(const std::string& AText, std::string& AErrorMessage) {
  return pdft::TranslateText(Option(), AText, AErrorMessage);
}

bool TTranslator::KeepReturn(const std::string& AText) { return HasDotLeader(AText) || IsTocText(AText); }

// --- Page access ---------------------------------------------------------------------

std::string TTranslator::TextInRectangle(const TPdfDeviceRect& ARect) {
  return FPdfControl ? FPdfControl->TextInRectangle(ARect) : std::string();
}

int TTranslator::CharacterCount() { return FPdfControl ? FPdfControl->GetCharacterCount() : 0; }

TPdfDeviceRect TTranslator::CharacterRectangle(int AIndex) { return CharIndex().Rect(AIndex); }

// The page's characters are read once per page and view geometry; the translator works on
// one page at a time, so the index is only made again when the page or the view changed.
const TPageCharIndex& TTranslator::CharIndex() {
  TPdfPage* page = FPdfControl ? FPdfControl->CurrentPage() : nullptr;
  if (!page) {
    FCharIndex = TPageCharIndex{};
    FCharIndexKey = {};
    return FCharIndex;
  }
  const int count = page->CharCount();
  const TCharIndexKey key{page, count, FPdfControl->DrawX(), FPdfControl->DrawY(), FPdfControl->DrawWidth(),
                          FPdfControl->DrawHeight(), static_cast<int>(FPdfControl->Rotation())};
  if (key == FCharIndexKey) return FCharIndex;
  std::vector<TPdfRect> boxes;
  boxes.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) boxes.push_back(page->GetCharBox(i));
  FCharIndex = TPageCharIndex(FPdfControl->PageToDevice(boxes));
  FCharIndexKey = key;
  return FCharIndex;
}

float TTranslator::CharFontSize(int AIndex) {
  TPdfPage* page = FPdfControl ? FPdfControl->CurrentPage() : nullptr;
  return page ? static_cast<float>(page->GetCharFontSize(AIndex)) : 0.0f;
}

char32_t TTranslator::ReadChar(int AIndex) {
  TPdfPage* page = FPdfControl ? FPdfControl->CurrentPage() : nullptr;
  return page ? static_cast<char32_t>(page->ReadChar(AIndex)) : 0;
}

int TTranslator::FirstCharInBox(const TPdfDeviceRect& ABox) { return CharIndex().FirstIn(ABox); }

// --- Font size -----------------------------------------------------------------------

float TTranslator::MeasureFontSize(const TPdfDeviceRect& ABox, const std::string& AText, bool ADetectionForm) {
  const int start = FirstCharInBox(ABox);
  if (start < 0) return 0;
  // The characters of the text as read from the box: as many page characters as the text
  // has characters (not bytes, which would run past the box for non-Latin scripts).
  const int end = static_cast<int>(std::min<long long>(
      static_cast<long long>(start) + static_cast<long long>(Utf8CharCount(AText)), CharacterCount()));
  double sum = 0;
  int count = 0;
  for (int i = start; i < end; ++i) {
    const double f = CharFontSize(i);
    if (f <= 1) continue;
    const double h = Height(CharacterRectangle(i));
    if (h > 3)
      sum += ADetectionForm ? (h + std::min(f, h)) / 2 : std::min(f, h);
    else
      sum += f;
    ++count;
  }
  if (count >= 2) return static_cast<float>(sum / count);
  for (int i = start; i < end; ++i) {
    const double h = Height(CharacterRectangle(i));
    if (h > 1) {
      sum += h;
      ++count;
    }
  }
  return count > 1 ? static_cast<float>(sum / count) : 0.0f;
}

float TTranslator::GetFontSize(const TYOLODetection& ADetection, const std::string& AText) {
  return MeasureFontSize(DetectionBox(ADetection), AText, true);
}

float TTranslator::GetFontSize(const TTextRect& ARect, const std::string& AText) {
  return MeasureFontSize(RoundRect(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom), AText, false);
}

// --- Tables and figures --------------------------------------------------------------

TArrayPdfRect TTranslator::ExtractPieces(const TYOLODetection& ADetection, bool ATable) {
  TArrayPdfRect pieces;
  const TPdfDeviceRect box = DetectionBox(ADetection);
  const std::string text = TextInRectangle(box);
  const int start = FirstCharInBox(box);
  if (start < 0) return pieces;
  const int count = CharacterCount();
  const long long last = static_cast<long long>(start) + static_cast<long long>(Utf8CharCount(text)) + (ATable ? 0 : 1);
  TTextRect current;
  for (int i = start; i < last && i < count; ++i) {
    const TPdfDeviceRect r = CharacterRectangle(i);
    if (ATable && r.Bottom > box.Bottom) break;
    const char32_t c = ReadChar(i);
    const char32_t p = i > 0 ? ReadChar(i - 1) : 0;
    const int fs = RoundInt(CharFontSize(i));
    bool join = true;
    if (i > 0) {
      const TPdfDeviceRect pr = CharacterRectangle(i - 1);
      join = ATable ? IsSameColumn(pr, r, fs, c, p, current) : CanMerge(pr, r, fs, c, p);
    }
    if (!join) {
      const bool lineBreak = IsLineBreak(c);
      if (lineBreak && !pieces.empty()) pieces.back().Text += "\r";
      if (lineBreak) {
        while (i + 1 < count && !IsPieceStart(ReadChar(i + 1))) ++i;
      }
      pieces.push_back(current);
      current = TTextRect{};
      if (!lineBreak) {
        current.Left = r.Left;
        current.Top = r.Top;
        current.Right = r.Right;
        current.Bottom = r.Bottom;
        current.FontSize = static_cast<float>(fs);
        current.Text = Utf8Of(c);
      }
    } else {
      if (current.Left == 0) current.Left = r.Left;
      current.Right = std::max<double>(current.Right, r.Right);
      current.Top = current.Top == 0 ? r.Top : std::min<double>(current.Top, r.Top);
      current.Bottom = std::max<double>(current.Bottom, r.Bottom);
      current.Text += Utf8Of(c);
      current.FontSize = std::max(current.FontSize, static_cast<float>(fs));
    }
  }
  if (!current.Text.empty()) pieces.push_back(current);
  return pieces;
}

TArrayPdfRect TTranslator::ExtractTableText(const TYOLODetection& ADetection) { return ExtractPieces(ADetection, true); }

TArrayPdfRect TTranslator::ExtractFigureText(const TYOLODetection& ADetection) {
  return ExtractPieces(ADetection, false);
}

TArrayPdfRect TTranslator::TranslatePieces(TArrayPdfRect APieces, bool AFigure) {
  TArrayPdfRect pieces;
  for (TTextRect& piece : APieces) {
    const std::string trimmed = TrimBlanks(piece.Text);
    if (trimmed.empty()) continue;
    if (AFigure && !IsValidText(trimmed)) continue;
    piece.Text = TrimText(RemoveCode2(piece.Text));
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) return pieces;

  TStringArray texts;
  for (const TTextRect& piece : pieces) texts.push_back(piece.Text);
  const TAnswer answer = Ask(JoinText(texts));
  TStringArray translations;
  SplitPageText(answer.Text, translations);
  if (!answer.Error.empty()) {
    // A reported failure: the pieces keep their text (an echoed batch reads back as the source).
    for (TTextRect& piece : pieces) {
      piece.TargetText = piece.Text;
      ++FReport.BlocksSent;
      RecordFailure(TBlockFailureKind::bfkEngineError, answer.Error, piece.Text);
    }
    return pieces;
  }
  if (translations.size() == pieces.size()) {
    for (size_t k = 0; k < pieces.size(); ++k) pieces[k].TargetText = translations[k];
    FReport.BlocksSent += static_cast<int>(pieces.size());
    return pieces;
  }
  for (TTextRect& piece : pieces)
    piece.TargetText = TranslateSingle(piece.Text, false, TBlockFailureKind::bfkBatchMismatch);
  return pieces;
}

TArrayPdfRect TTranslator::TranslateTable(int AIndex) {
  if (AIndex < 0 || AIndex >= static_cast<int>(FDetections.size())) return {};
  return TranslatePieces(ExtractTableText(FDetections[AIndex]), false);
}

TArrayPdfRect TTranslator::TranslateFigure(int AIndex) {
  if (AIndex < 0 || AIndex >= static_cast<int>(FDetections.size())) return {};
  return TranslatePieces(ExtractFigureText(FDetections[AIndex]), true);
}

// --- Regions -------------------------------------------------------------------------

bool TTranslator::IsValidBox(int AIndex) const {
  const int count = static_cast<int>(FDetections.size());
  if (AIndex < 0 || AIndex >= count) return false;
  // J rejects I as a repeat of an earlier detection of the same text, or as a region
  // inside a text region at least as tall.
  auto rejects = [this](int J, int I) {
    const TYOLODetection& d = FDetections[I];
    const TYOLODetection& o = FDetections[J];
    const int x = RoundInt(d.CenterX);
    const int y = RoundInt(d.CenterY);
    if (J < I && o.Text == d.Text && std::fabs(o.CenterX - x) < 5 && std::fabs(o.CenterY - y) < 5) return true;
    return IsContainerClass(o.ClassName) && PtInRect(DetectionBox(o), x, y) && o.Y2 - o.Y1 >= d.Y2 - d.Y1;
  };
  for (int j = 0; j < count; ++j) {
    if (j == AIndex || !rejects(j, AIndex)) continue;
    // Two regions that reject each other (the same box found twice) would both be lost:
    // the earlier one is kept and the later one goes.
    if (j > AIndex && rejects(AIndex, j)) continue;
    return false;
  }
  return true;
}

// --- Translation ---------------------------------------------------------------------

TTranslator::TAnswer TTranslator::Ask(const std::string& AText) {
  TAnswer answer;
  TRequestStats stats;
  const auto started = std::chrono::steady_clock::now();
  {
    TRequestScope scope(nullptr, &stats, FCancel);
    try {
      answer.Text = TranslateText(AText, answer.Error);
    } catch (const EEngineSetting&) {
      throw;
    } catch (const std::exception& e) {
      // An engine that raises (Ollama): the block keeps its text, the page goes on.
      answer.Text.clear();
      if (answer.Error.empty()) answer.Error = e.what();
    }
  }
  if (FOnAsked) FOnAsked();
  FReport.Requests += stats.Requests;
  FReport.Retries += stats.Retries;
  FReport.CacheHits += stats.CacheHits;
  FReport.RetryWaitSeconds += stats.RetryWaitSeconds;
  FReport.EngineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return answer;
}

bool TTranslator::Cancelled() const { return (FCancel && FCancel->load()) || AllRequestsCancelled(); }

void TTranslator::RecordFailure(TBlockFailureKind AKind, const std::string& AError, const std::string& AText) {
  if (Cancelled())
    FReport.AddFailure(TBlockFailureKind::bfkCancelled, std::string(), AText);
  else
    FReport.AddFailure(AKind, AError, AText);
}

std::string TTranslator::TranslateSingle(const std::string& AText, bool AKeepReturn, TBlockFailureKind AFailureKind) {
  const std::string joined = RemoveCode2(AText);
  const std::string text = TrimBlanks(AKeepReturn ? joined : TrimText(joined));
  // A blank block goes to no engine and comes back as it is.
  if (TrimBlanks(text).empty()) return text;
  ++FReport.BlocksSent;
  const TAnswer answer = Ask(text);
  if (!answer.Error.empty()) {
    RecordFailure(AFailureKind, answer.Error, text);
    return text;
  }
  if (TrimBlanks(answer.Text).empty()) RecordFailure(TBlockFailureKind::bfkEmptyReply, std::string(), text);
  return answer.Text;
}

void TTranslator::TranslateOneByOne(TArrayPdfRect& ABlocks, size_t AStart, bool ASkipBlank, bool ATocTest,
                                    TBlockFailureKind AFailureKind) {
  const TTranslationOption option = Option();
  int inFlight = std::clamp(option.Endpoints.BlockRequests, 1, 16);
  // More threads than the run lets requests out at once would only wait for each other.
  if (option.Endpoints.Gate) inFlight = std::min(inFlight, option.Endpoints.Gate->Limit());
  if (inFlight > 1) return TranslateAtOnce(ABlocks, AStart, ASkipBlank, ATocTest, AFailureKind, inFlight);
  for (size_t i = AStart; i < ABlocks.size(); ++i) {
    TTextRect& block = ABlocks[i];
    if (ASkipBlank && TrimBlanks(block.Text).empty()) continue;
    const bool keep = ATocTest ? KeepReturn(block.Text) : ContainsDotLeader(block.Text);
    block.TargetText = TranslateSingle(block.Text, keep, AFailureKind);
    if (FOnFinal) FOnFinal(i + 1);
  }
}

// As TranslateOneByOne, with up to AInFlight requests at once (this thread and request threads); the
// answers are taken in block order, so the page and its report are the same as one block
// after another.
void TTranslator::TranslateAtOnce(TArrayPdfRect& ABlocks, size_t AStart, bool ASkipBlank, bool ATocTest,
                                  TBlockFailureKind AFailureKind, int AInFlight) {
  struct TItem {
    size_t Index = 0;
    std::string Text;
    TAnswer Answer;
    TRequestStats Stats;
    double Seconds = 0;
    std::exception_ptr Setting;  // a missing setting, raised after every thread ended
    bool Done = false;           // answered (under `taken`)
  };
  std::vector<TItem> items;
  for (size_t i = AStart; i < ABlocks.size(); ++i) {
    TTextRect& block = ABlocks[i];
    if (ASkipBlank && TrimBlanks(block.Text).empty()) continue;
    const bool keep = ATocTest ? KeepReturn(block.Text) : ContainsDotLeader(block.Text);
    const std::string joined = RemoveCode2(block.Text);
    std::string text = TrimBlanks(keep ? joined : TrimText(joined));
    if (TrimBlanks(text).empty()) {
      block.TargetText = text;
      continue;
    }
    TItem item;
    item.Index = i;
    item.Text = std::move(text);
    items.push_back(std::move(item));
  }
  const TTranslationOption option = Option();
  std::atomic<size_t> next{0};
  // The translations are taken in block order as soon as the blocks before them are
  // answered, so the page can write them while the others are asked; the report is made
  // after every thread ended, in block order, as one block after another would make it.
  std::mutex taken;
  size_t firstOpen = 0;
  const auto answered = [&](TItem& AItem) {
    std::lock_guard<std::mutex> guard(taken);
    AItem.Done = true;
    for (; firstOpen < items.size() && items[firstOpen].Done && !items[firstOpen].Setting; ++firstOpen) {
      const TItem& item = items[firstOpen];
      ABlocks[item.Index].TargetText = item.Answer.Error.empty() ? item.Answer.Text : item.Text;
      if (FOnFinal) FOnFinal(item.Index + 1);
    }
  };
  const auto work = [&] {
    for (size_t n = next++; n < items.size(); n = next++) {
      TItem& item = items[n];
      const auto started = std::chrono::steady_clock::now();
      TRequestScope scope(nullptr, &item.Stats, FCancel);
      try {
        item.Answer.Text = pdft::TranslateText(option, item.Text, item.Answer.Error);
      } catch (const EEngineSetting&) {
        item.Setting = std::current_exception();
      } catch (const std::exception& e) {
        item.Answer.Text.clear();
        if (item.Answer.Error.empty()) item.Answer.Error = e.what();
      }
      if (!item.Setting && FOnAsked) FOnAsked();
      item.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      answered(item);
    }
  };
  // This thread asks too; the others are the process's request threads, which pages in
  // flight share.
  const int helpers = items.empty() ? 0 : std::min(AInFlight - 1, static_cast<int>(items.size()) - 1);
  RunWithHelpers(RequestThreads(), helpers, work);
  for (TItem& item : items) {
    if (item.Setting) std::rethrow_exception(item.Setting);
    FReport.Requests += item.Stats.Requests;
    FReport.Retries += item.Stats.Retries;
    FReport.CacheHits += item.Stats.CacheHits;
    FReport.RetryWaitSeconds += item.Stats.RetryWaitSeconds;
    FReport.EngineSeconds += item.Seconds;
    ++FReport.BlocksSent;
    if (!item.Answer.Error.empty()) {
      RecordFailure(AFailureKind, item.Answer.Error, item.Text);
      continue;
    }
    if (TrimBlanks(item.Answer.Text).empty()) RecordFailure(TBlockFailureKind::bfkEmptyReply, std::string(), item.Text);
  }
}

bool TTranslator::ApplyBatch(TArrayPdfRect& ABlocks, size_t AStart) {
  const auto lines = TranslateBatch(ABlocks, static_cast<int>(AStart));
  if (!FLastBatchError.empty()) {
    // The engine reported the batch as failed: every block keeps its source text.
    for (size_t i = AStart; i < ABlocks.size(); ++i) {
      TTextRect& block = ABlocks[i];
      const std::string text = RemoveCode2(block.Text);
      block.TargetText = KeepReturn(text) ? text : TrimText(text);
      if (TrimBlanks(block.Text).empty()) continue;
      ++FReport.BlocksSent;
      RecordFailure(TBlockFailureKind::bfkEngineError, FLastBatchError, block.Text);
    }
    return true;
  }
  if (!lines) return false;
  for (size_t k = 0; k < lines->size(); ++k) ABlocks[AStart + k].TargetText = (*lines)[k];
  FReport.BlocksSent += static_cast<int>(lines->size());
  return true;
}

void TTranslator::Finish(const TArrayPdfRect& AResult) {
  FReport.BlocksFound = static_cast<int>(AResult.size());
  FReport.BlocksTranslated = std::max(0, FReport.BlocksSent - FReport.BlocksKeptSource);
  // Cut short: a block lost its translation to the stop (a stop after the last answer
  // leaves a complete page).
  FReport.Cancelled = std::any_of(FReport.Failures.begin(), FReport.Failures.end(),
                                  [](const TBlockFailure& F) { return F.Kind == TBlockFailureKind::bfkCancelled; });
}

void TTranslator::SendPrepared(TArrayPdfRect& ABlocks, std::function<void(size_t)> AOnFinal,
                               std::function<void()> AOnAsked) {
  FOnFinal = std::move(AOnFinal);
  FOnAsked = std::move(AOnAsked);
  // The hooks are this call's only.
  struct TReset {
    TTranslator& T;
    ~TReset() {
      T.FOnFinal = nullptr;
      T.FOnAsked = nullptr;
    }
  } reset{*this};
  const size_t start = std::min(FPending.Start, ABlocks.size());
  if (!FPending.Batch || !ApplyBatch(ABlocks, start))
    TranslateOneByOne(ABlocks, start, FPending.SkipBlank, FPending.TocTest, FPending.Kind);
  Finish(ABlocks);
  if (FOnFinal) FOnFinal(ABlocks.size());
}

bool TTranslator::BlankTextsStayBlank(const TArrayPdfRect& ABlocks) const {
  if (!FPending.Batch) return true;
  for (size_t i = FPending.Start; i < ABlocks.size(); ++i)
    if (TrimBlanks(ABlocks[i].Text).empty()) return false;
  return true;
}

std::optional<TStringArray> TTranslator::TranslateBatch(const TArrayPdfRect& AArr, int AStartIdx) {
  const size_t start = AStartIdx < 0 ? 0 : static_cast<size_t>(AStartIdx);
  std::string batch;
  for (size_t i = start; i < AArr.size(); ++i) {
    const std::string text = RemoveCode2(AArr[i].Text);
    const std::string t = KeepReturn(text) ? text : TrimText(text);
    batch += "<p id=\"" + std::to_string(i) + "\">" + HTMLEncode(t) + "</p>\r\n";
  }
  const TAnswer answer = Ask(batch);
  FLastBatchError = answer.Error;
  TStringArray lines;
  SplitPageText(answer.Text, lines);
  const size_t sent = AArr.size() > start ? AArr.size() - start : 0;
  if (lines.size() != sent) return std::nullopt;
  return lines;
}

// The texts of the used text regions, every character of the page read into one region at
// most: the region that holds the centre of its box; where used regions overlap, a table
// or figure (split into its own pieces) keeps its characters, then the earlier region.
// Regions only touching a neighbouring line's characters no longer read that line.
// Empty without a page.
std::vector<std::string> TTranslator::OwnRegionTexts(const std::vector<bool>& AUsed) const {
  TPdfPage* page = FPdfControl ? FPdfControl->CurrentPage() : nullptr;
  if (!page) return {};
  std::vector<int> order;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < static_cast<int>(FDetections.size()); ++i) {
      const bool pieces = FDetections[i].ClassName == "table" || FDetections[i].ClassName == "figure";
      if (AUsed[i] && pieces == (pass == 0)) order.push_back(i);
    }
  std::vector<TPdfRectArray> regions;
  for (int i : order) regions.push_back({FPdfControl->DeviceToPage(DetectionBox(FDetections[i]))});
  const std::vector<std::string> texts = page->GetTextOfRegions(regions, true);
  std::vector<std::string> out(FDetections.size());
  for (size_t k = 0; k < order.size() && k < texts.size(); ++k) out[order[k]] = texts[k];
  return out;
}

TArrayPdfRect TTranslator::Translate(const TYOLODetections& ADetections) {
  TArrayPdfRect result = PrepareBlocks(ADetections);
  SendPrepared(result);
  return result;
}

TArrayPdfRect TTranslator::Translate(const TArrayPdfRect& ARects) {
  TArrayPdfRect result = PrepareBlocks(ARects);
  SendPrepared(result);
  return result;
}

TArrayPdfRect TTranslator::PrepareBlocks(const TYOLODetections& ADetections) {
  if (!FPdfControl) throw std::runtime_error("PdfView is nil");
  FReport = TPageTranslationReport{};
  FDetections = ADetections;
  TArrayPdfRect result;
  std::vector<int> queued;
  std::vector<bool> used(FDetections.size(), false);
  for (int i = 0; i < static_cast<int>(FDetections.size()); ++i) {
    const TYOLODetection& d = FDetections[i];
    const bool isTable = d.ClassName == "table";
    const bool isFigure = d.ClassName == "figure";
    used[i] = !(d.ClassName == "isolate_formula" || (isFigure && !FFigure) || (isTable && !FTable) || !IsValidBox(i));
  }
  const std::vector<std::string> own = OwnRegionTexts(used);
  for (int i = 0; i < static_cast<int>(FDetections.size()); ++i) {
    if (!used[i]) continue;
    const TYOLODetection& d = FDetections[i];
    const bool isTable = d.ClassName == "table";
    const bool isFigure = d.ClassName == "figure";
    const TPdfDeviceRect box = DetectionBox(d);
    const std::string srcText = isTable || isFigure || own.empty() ? TextInRectangle(box) : own[i];
    if (isTable || isFigure) {
      const float size = GetFontSize(d, srcText);
      for (TTextRect cell : isTable ? TranslateTable(i) : TranslateFigure(i)) {
        cell.FontSize = size;
        result.push_back(std::move(cell));
      }
    } else if (IsValidText(d.Text)) {
      queued.push_back(i);
    } else {
      result.push_back(MakeBlock(box, srcText, srcText, GetFontSize(d, srcText)));
    }
  }
  // Text that no region took in: blocks of its own after the regions' blocks.
  TArrayPdfRect outside = FOutsideBlocks ? FOutsideBlocks(used) : TArrayPdfRect{};
  FReport.BlocksOutsideRegions = static_cast<int>(outside.size());
  std::vector<size_t> queuedOutside;
  for (size_t k = 0; k < outside.size(); ++k) {
    TTextRect& block = outside[k];
    // The size measured on the page as for the rule layout's blocks, else the one given.
    if (const float size = GetFontSize(block, block.Text); size > 0) block.FontSize = size;
    if (IsValidText(block.Text)) {
      queuedOutside.push_back(k);
      continue;
    }
    block.TargetText = block.Text;
    result.push_back(std::move(block));
  }
  size_t s = result.size();
  for (int i : queued) {
    const TPdfDeviceRect box = DetectionBox(FDetections[i]);
    const std::string text = own.empty() ? TextInRectangle(box) : own[i];
    result.push_back(MakeBlock(box, text, std::string(), GetFontSize(FDetections[i], text)));
  }
  for (size_t k : queuedOutside) {
    outside[k].TargetText.clear();
    result.push_back(std::move(outside[k]));
  }

  if (IsPageBatchEngine(FTranslationEngine)) {
    TArrayPdfRect kept;
    size_t removedBefore = 0;
    for (size_t i = 0; i < result.size(); ++i) {
      if (result[i].Text.empty()) {
        if (i < s) ++removedBefore;
        continue;
      }
      kept.push_back(std::move(result[i]));
    }
    result = std::move(kept);
    s -= removedBefore;
    FPending = {s, true, true, true, TBlockFailureKind::bfkBatchMismatch};
    return result;
  }
  FPending = {s, false, true, true, TBlockFailureKind::bfkEngineError};
  return result;
}

TArrayPdfRect TTranslator::PrepareBlocks(const TArrayPdfRect& ARects) {
  if (!FPdfControl) throw std::runtime_error("PdfView is nil");
  FReport = TPageTranslationReport{};
  TArrayPdfRect result;
  std::vector<size_t> queued;
  for (size_t i = 0; i < ARects.size(); ++i) {
    const TTextRect& r = ARects[i];
    if (IsValidText(r.Text)) {
      queued.push_back(i);
      continue;
    }
    const TPdfDeviceRect box = RoundRect(r.Left, r.Top, r.Right, r.Bottom);
    const std::string srcText = FBlockTextReader ? FBlockTextReader(i, box) : TextInRectangle(box);
    result.push_back(MakeBlock(box, srcText, srcText, GetFontSize(r, srcText)));
  }
  const size_t s = result.size();
  for (size_t i : queued) {
    const TTextRect& r = ARects[i];
    const TPdfDeviceRect box = RoundRect(r.Left, r.Top, r.Right, r.Bottom);
    const std::string text = FBlockTextReader ? FBlockTextReader(i, box) : TextInRectangle(box);
    result.push_back(MakeBlock(box, text, std::string(), GetFontSize(r, text)));
  }
  if (IsRuleBatchEngine(FTranslationEngine))
    FPending = {s, true, false, false, TBlockFailureKind::bfkBatchMismatch};
  else
    FPending = {s, false, false, false, TBlockFailureKind::bfkEngineError};
  return result;
}

}  // namespace pdft
