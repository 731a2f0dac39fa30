// translate-text: one text through the engine dispatch with the stored (or given) engine
// profile and languages, as the main window's selected-text translation does.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sstream>

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "core/engines/TranslationEngine.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace {

using namespace pdft;
using cli::OneLine;
using cli::ReadTextFile;

int LanguageRow(const cli::TCliArgs& AArgs, const char* AOption, int AStored) {
  auto Code = AArgs.Value(AOption);
  if (!Code) return AStored;
  int Row = FindLanguageByCode(*Code);
  if (Row < 0) throw cli::ECliUsage(std::string("unknown language code for ") + AOption + ": \"" + *Code + "\"");
  return Row;
}

int RunTranslateText(const std::vector<std::string>& AArgs) {
  cli::TCliArgs Args(AArgs, {"--config", "--engine", "--source", "--target", "--text-file"});
  std::string Text;
  if (auto File = Args.Value("--text-file")) {
    if (!Args.Positionals().empty()) throw cli::ECliUsage("give either TEXT or --text-file, not both");
    Text = ReadTextFile(*File);
  } else {
    if (Args.Positionals().size() != 1) throw cli::ECliUsage("expected one TEXT argument");
    Text = Args.Positionals()[0];
  }

  TAppPaths Paths;
  if (auto Dir = Args.Value("--config")) Paths.SetConfigDirOverride(*Dir);
  TSettingsFiles Files(Paths);
  const TIniFile& Config = Files.ConfigIni();

  TEngineSelection Selection = TEngineSelection::Of(EngineFromName(Config.Read(cfg::Engine)));
  if (auto Name = Args.Value("--engine")) {
    auto Parsed = ParseEngineSelection(*Name);
    if (!Parsed)
      throw cli::ECliUsage("unknown engine \"" + *Name +
                           "\" (Google, DeepL Pro, ChatGPT, Gemini, Claude, Ollama, Deepseek, Custom)");
    Selection = *Parsed;
  }
  int SourceRow = LanguageRow(Args, "--source", ReadSourceLanguageRow(Config));
  int TargetRow = LanguageRow(Args, "--target", ReadTargetLanguageRow(Config));
  TTranslationOption Option = BuildTranslationOption(Config, Selection, SourceRow, TargetRow);

  std::string ErrorMessage;
  std::string Result;
  // As in the window: a text whose source and target language are the same is its own
  // translation, and no request is made.
  if (Option.LanguagePair.Source == Option.LanguagePair.Target) {
    std::cout << Text;
    if (Text.empty() || Text.back() != '\n') std::cout << "\n";
    if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
    return 0;
  }
  try {
    Result = TranslateText(Option, Text, ErrorMessage);
  } catch (const std::exception& E) {
    // A missing setting or an engine that raises: its own message, nothing else.
    std::cerr << OneLine(E.what()) << "\n";
    return 1;
  }
  if (!ErrorMessage.empty()) {
    std::cerr << OneLine(ErrorMessage) << "\n";
    return 1;
  }
  std::cout << Result;
  if (Result.empty() || Result.back() != '\n') std::cout << "\n";
  // A full disk or a closed pipe must not look like success.
  if (!std::cout.flush()) throw std::runtime_error("cannot write the output");
  return 0;
}

}  // namespace

PDFT_CLI_COMMAND("translate-text",
                 "translate-text [--config DIR] [--engine NAME] [--source LANG] [--target LANG] "
                 "(TEXT | --text-file FILE)",
                 RunTranslateText);
