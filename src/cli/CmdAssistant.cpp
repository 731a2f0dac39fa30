// summarize, explain and ask: the side panel's assistant commands without a window. Each
// takes [--engine NAME] [--config DIR]; the answer (Markdown) goes to stdout, a failure is
// one line on stderr with exit status 1.
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "core/assistant/AssistantCommands.h"
#include "core/assistant/LLMAgent.h"
#include "core/pdf/PdfDocument.h"
#include "core/pipeline/TextUtils.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace {

using namespace pdft;
using TE = TTranslationEngine;

const char* const EmptyAnswerMessage = "모델의 답이 비어 있습니다.";

// What the three commands take from the settings and the command line. Files is kept here because
// ConfigIni() is read again after ReadSetup has returned, for the page limit and for the agent.
struct TAssistantSetup {
  std::unique_ptr<TSettingsFiles> Files;
  TE Engine = TE::teGoogle;
};

// The engine saved in the settings applies unless --engine names another one; an unknown name is a
// usage error. The --config folder has to be set on Paths before the settings files are created
// from it, or the default folder would be read.
TAssistantSetup ReadSetup(const cli::TCliArgs& AArgs) {
  TAppPaths Paths;
  if (auto Dir = AArgs.Value("--config")) Paths.SetConfigDirOverride(*Dir);
  TAssistantSetup Setup;
  Setup.Files = std::make_unique<TSettingsFiles>(Paths);
  Setup.Engine = EngineFromName(Setup.Files->ConfigIni().Read(cfg::Engine));
  if (auto Name = AArgs.Value("--engine")) {
    auto Parsed = ParseEngineSelection(*Name);
    if (!Parsed)
      throw cli::ECliUsage("unknown engine \"" + *Name +
                           "\" (Google, DeepL Pro, ChatGPT, Gemini, Claude, Ollama, Deepseek, Custom)");
    // The hidden default engine is a translation server, never a chat model.
    Setup.Engine = Parsed->DefaultEngine ? TE::teGoogle : Parsed->Engine;
  }
  return Setup;
}

// A refusal of the command itself (no text, a range outside the document): its message
// alone, like the engines' messages.
struct EAssistantRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives back the exit status, so a command can end with "return Fail(...)". OneLine keeps an
// engine message of several parts on a single line.
int Fail(const std::string& AMessage) {
  std::cerr << cli::OneLine(AMessage) << "\n";
  return 1;
}

// The agent reports trouble through ErrorMessage(), not through the answer, so that is asked
// first; a blank answer counts as a failure too. In both cases nothing reaches stdout and the
// status is 1.
int PrintAnswer(const TLLMAgent& AAgent, const std::string& AAnswer) {
  if (!AAgent.ErrorMessage().empty()) return Fail(AAgent.ErrorMessage());
  if (AAnswer.find_first_not_of(" \t\r\n") == std::string::npos) return Fail(EmptyAnswerMessage);
  std::cout << AAnswer;
  // back() needs a non-empty string, which the blank check above guarantees. The answer ends with
  // a line break either way, without doubling one it already has.
  if (AAnswer.back() != '\n') std::cout << "\n";
  // A full disk or a closed pipe must not look like success.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

// The trimmed texts of the pages of a range, after keeping the range inside the document.
struct TPagesText {
  TAssistantPageRange Range;
  std::vector<std::string> Pages;
};
// Throws EAssistantRefusal when the range lies outside the document or when none of its pages has
// text, so callers go on only with something to send.
TPagesText ReadPages(TPdfDocument& ADoc, TAssistantPageRange ARange) {
  if (!ClampAssistantPageRange(ARange, ADoc.PageCount())) throw EAssistantRefusal(PageRangeOutsideMessage(ADoc.PageCount()));
  TPagesText Out;
  // Taken after the clamp, so RunSummarize chooses its route by the number of pages really read,
  // not by the number asked for.
  Out.Range = ARange;
  for (int P = ARange.First; P <= ARange.Last; ++P) {
    // The range counts pages from 1 and the document from 0: pages 2 to 4 are read from Pages(1)
    // to Pages(3). A page without text still adds an empty string, so the positions in the list
    // match the range.
    TPdfPage& Page = ADoc.Pages(P - 1);
    Out.Pages.push_back(TrimText(Page.ReadText(0, Page.CharCount())));
  }
  if (PagesHaveNoText(Out.Pages)) throw EAssistantRefusal(NoPageTextMessage);
  return Out;
}

std::string OnePositional(const cli::TCliArgs& AArgs) {
  if (AArgs.Positionals().size() != 1) throw cli::ECliUsage("expected one FILE");
  return AArgs.Positionals()[0];
}

// The engine group is checked before the document is opened, so an unsuitable engine is refused
// without loading the file or asking for its password.
int RunSummarize(const std::vector<std::string>& AArgs) {
  cli::TCliArgs Args(AArgs, {"--config", "--engine", "--pages", "--password"});
  const std::string File = OnePositional(Args);
  TAssistantSetup Setup = ReadSetup(Args);
  if (!InDocumentSummaryGroup(Setup.Engine)) return Fail(DocumentSummaryGroupMessage);
  TPdfDocument Doc;
  Doc.LoadFromFile(File, Args.ValueOr("--password", ""));
  const int PageCount = Doc.PageCount();
  // The smaller of the document's length and the setting: with a setting of 30, a document of 12
  // pages gives 12 and one of 100 pages gives 30.
  const int Limit = std::min(PageCount, Setup.Files->ConfigIni().Read(cfg::LLMMaxPageSummary));
  // Without --pages, the range the window proposes.
  const int ProposedLast = Setup.Engine == TE::teOllama ? PageCount : Limit;
  // With 100 pages and a limit of 30 the default text is "1-100" for Ollama and "1-30" for the
  // other engines. It goes through the same parser as a range typed by the user.
  const std::string RangeText = Args.ValueOr("--pages", "1-" + std::to_string(ProposedLast));
  TPagesText Pages = ReadPages(Doc, ParseAssistantPageRange(RangeText, 1));

  TLLMAgent Agent(Setup.Engine, Setup.Files->ConfigIni());
  std::string Answer;
  // An explicit --pages can ask for more than the limit, so the route is chosen from the actual
  // page count. An over-limit range ends here, before any request is made.
  switch (RouteSummary(Setup.Engine, Pages.Range.Count(), Limit)) {
    case TSummaryRoute::srOverLimit:
      return Fail(SummaryLimitMessage(Limit));
    case TSummaryRoute::srChunked:
      // Progress goes to stderr, so stdout holds nothing but the answer and can be redirected to a
      // file. A done count of 0 out of 4 is shown as 1/4, the request now starting.
      Agent.OnProgress = [](int ADone, int ATotal) {
        std::cerr << "요약 요청 " << ADone + 1 << "/" << ATotal << "\n";
        return true;
      };
      Answer = Agent.SummarizePDF(Pages.Pages);
      break;
    case TSummaryRoute::srOneRequest:
      Answer = Agent.Summarize(JoinPagesForSummary(Pages.Pages));
      break;
  }
  return PrintAnswer(Agent, Answer);
}

int RunExplain(const std::vector<std::string>& AArgs) {
  cli::TCliArgs Args(AArgs, {"--config", "--engine", "--text", "--text-file"});
  if (!Args.Positionals().empty()) throw cli::ECliUsage("unexpected argument \"" + Args.Positionals()[0] + "\"");
  // The two sides are equal when neither option is given and also when both are, so this one test
  // lets exactly one through. The dereferences in the next line rely on it.
  if (Args.Has("--text") == Args.Has("--text-file")) throw cli::ECliUsage("give either --text or --text-file");
  const std::string Text = Args.Has("--text") ? *Args.Value("--text") : cli::ReadTextFile(*Args.Value("--text-file"));
  TAssistantSetup Setup = ReadSetup(Args);
  if (!InAssistantGroup(Setup.Engine)) return Fail(AssistantGroupMessage);
  if (Text.find_first_not_of(" \t\r\n") == std::string::npos) return Fail("설명할 텍스트가 없습니다.");
  TLLMAgent Agent(Setup.Engine, Setup.Files->ConfigIni());
  std::string Answer = Agent.Explain(Text);
  return PrintAnswer(Agent, Answer);
}

// Unlike summarize, this has no default range and no page limit: --pages is required, and the text
// of the whole range goes to the agent as one context beside the question.
int RunAsk(const std::vector<std::string>& AArgs) {
  cli::TCliArgs Args(AArgs, {"--config", "--engine", "--pages", "--question", "--password"});
  const std::string File = OnePositional(Args);
  auto Question = Args.Value("--question");
  if (!Question) throw cli::ECliUsage("--question is required");
  auto RangeText = Args.Value("--pages");
  if (!RangeText) throw cli::ECliUsage("--pages is required");
  TAssistantSetup Setup = ReadSetup(Args);
  if (!InAssistantGroup(Setup.Engine)) return Fail(AssistantGroupMessage);
  // A question that is present but blank is not a usage error: it gets a message and status 1,
  // before the document is loaded.
  if (Question->find_first_not_of(" \t\r\n") == std::string::npos) return Fail("질문이 비어 있습니다.");
  TPdfDocument Doc;
  Doc.LoadFromFile(File, Args.ValueOr("--password", ""));
  TPagesText Pages = ReadPages(Doc, ParseAssistantPageRange(*RangeText, 1));
  std::string Context = JoinPagesForSummary(Pages.Pages);
  Context.erase(0, 1);  // the blank before the first page
  TLLMAgent Agent(Setup.Engine, Setup.Files->ConfigIni());
  std::string Answer = Agent.Ask(*Question, Context);
  return PrintAnswer(Agent, Answer);
}

// Wraps a command so that an EAssistantRefusal thrown deep inside, as by ReadPages, becomes one
// line and status 1. Taking the command as a template argument yields a plain function that can be
// registered. Usage errors and other exceptions pass through to the caller.
template <int (*FRun)(const std::vector<std::string>&)>
int Refusable(const std::vector<std::string>& AArgs) {
  try {
    return FRun(AArgs);
  } catch (const EAssistantRefusal& E) {
    return Fail(E.what());
  }
}

}  // namespace

PDFT_CLI_COMMAND("summarize", "summarize FILE [--pages R] [--password PW] [--engine NAME] [--config DIR]",
                 Refusable<RunSummarize>);
PDFT_CLI_COMMAND("explain", "explain (--text T | --text-file F) [--engine NAME] [--config DIR]", Refusable<RunExplain>);
PDFT_CLI_COMMAND("ask", "ask FILE --pages R --question Q [--password PW] [--engine NAME] [--config DIR]", Refusable<RunAsk>);
