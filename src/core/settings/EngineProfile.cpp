/*
 * Translates between stored names, list positions and language rows on one side and typed values
 * on the other, and gathers them into the records a translation request carries.
 * BuildTranslationOption is the widest path, joining the engine profile, the language pair and the
 * endpoints from three helpers. Nothing is cached between calls. Most unknown or out-of-range
 * input falls back to a fixed default, while the finders and ParseEngineSelection report a miss to
 * the caller.
 */
#include "core/settings/EngineProfile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <thread>

#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft {

namespace fs = std::filesystem;
using TE = TTranslationEngine;

namespace {

// Stored names by ordinal; the order is that of the toolbar's engine list.
constexpr std::array<std::string_view, 8> EngineNames{"Google", "DeepL Pro", "ChatGPT", "Gemini",
                                                      "Claude", "Ollama",    "Deepseek", "Custom"};
// Kept out of EngineNames so that array positions stay equal to engine ordinals; code that accepts
// this name has to test for it separately.
constexpr std::string_view DefaultEngineName = "Default";

// The -1 of a failed look-up fails this test, which is how a miss becomes a default row in the
// callers.
bool ValidRow(int ARow) { return ARow >= 0 && ARow < static_cast<int>(Languages.size()); }

std::string Upper(std::string_view S) {
  std::string R(S);
  // The cast matters for bytes above 127: where char is signed they are negative, and std::toupper
  // is undefined for such values.
  for (char& C : R) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return R;
}

bool SameAscii(std::string_view A, std::string_view B) {
  // The size test must stay first, because this form of std::equal reads as many characters from B
  // as A has.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

}  // namespace

std::string_view EngineName(TTranslationEngine AEngine) {
  int I = static_cast<int>(AEngine);
  return (I >= 0 && I < static_cast<int>(EngineNames.size())) ? EngineNames[I] : EngineNames[0];
}

std::string_view EngineName(const TEngineSelection& ASelection) {
  return ASelection.DefaultEngine ? DefaultEngineName : EngineName(ASelection.Engine);
}

TTranslationEngine EngineFromName(std::string_view AName) {
  for (std::size_t I = 0; I < EngineNames.size(); ++I)
    if (EngineNames[I] == AName) return static_cast<TE>(I);
  return TE::teGoogle;
}

std::optional<TEngineSelection> ParseEngineSelection(std::string_view AName) {
  if (AName == DefaultEngineName) return TEngineSelection::Default();
  for (std::size_t I = 0; I < EngineNames.size(); ++I)
    if (EngineNames[I] == AName) return TEngineSelection::Of(static_cast<TE>(I));
  return std::nullopt;
}

int EngineListIndex(TTranslationEngine AEngine) {
  int I = static_cast<int>(AEngine);
  return (I >= 0 && I < static_cast<int>(EngineNames.size())) ? I : 0;
}

TTranslationEngine EngineFromListIndex(int AIndex) {
  return (AIndex >= 0 && AIndex < static_cast<int>(EngineNames.size())) ? static_cast<TE>(AIndex) : TE::teGoogle;
}

// The hidden default and Google both give 0, so a list position cannot restore the selection:
// EngineFromListIndex(0) yields plain Google.
int EngineListIndex(const TEngineSelection& ASelection) {
  return ASelection.DefaultEngine ? 0 : EngineListIndex(ASelection.Engine);
}

int FindLanguageByName(std::string_view AName) {
  for (std::size_t I = 0; I < Languages.size(); ++I)
    if (AName == Languages[I].Name) return static_cast<int>(I);
  return -1;
}

int FindLanguageByCode(std::string_view ACode) {
  for (std::size_t I = 0; I < Languages.size(); ++I)
    if (SameAscii(ACode, Languages[I].Google)) return static_cast<int>(I);
  return -1;
}

// A miss is passed on as -1, not replaced here; SelectedLanguage and TargetLangCode then
// substitute the default row, and LanguageScale answers 1.0.
int ReadSourceLanguageRow(const TIniFile& AConfig) { return FindLanguageByName(AConfig.Read(cfg::SourceLang)); }
int ReadTargetLanguageRow(const TIniFile& AConfig) { return FindLanguageByName(AConfig.Read(cfg::TargetLang)); }

TLanguagePair SelectedLanguage(const TEngineSelection& ASelection, int ASourceRow, int ATargetRow) {
  // Each row is checked on its own, so source -1 with target 6 gives English to Arabic: only the
  // missing side is replaced.
  const TTranslationLanguage& S = Languages[ValidRow(ASourceRow) ? ASourceRow : DefaultSourceRow];
  const TTranslationLanguage& T = Languages[ValidRow(ATargetRow) ? ATargetRow : DefaultTargetRow];
  // The hidden default also carries teGoogle, so without the flag test it would get codes instead
  // of English names.
  if (!ASelection.DefaultEngine && ASelection.Engine == TE::teGoogle) return {S.Google, T.Google};
  if (!ASelection.DefaultEngine && ASelection.Engine == TE::teDeepL) return {Upper(S.Google), Upper(T.Google)};
  return {S.English, T.English};
}

std::string TargetLangCode(int ATargetRow) {
  return Languages[ValidRow(ATargetRow) ? ATargetRow : DefaultTargetRow].Google;
}

// The cases are positions in Languages, so reordering that table means renumbering them here.
double LanguageScale(int ATargetRow) {
  switch (ATargetRow) {
    case 1:   // English
    case 6:   // Arabic
    case 17:  // Thai
      return 0.8;
    case 7:  // Bengali
      return 0.55;
    default:
      return 1.0;
  }
}

TEngineInfo ReadEngineInfo(const TIniFile& AConfig, TTranslationEngine AEngine) {
  TEngineInfo Info;
  // Holds for the known engines; the default branch must overwrite it, or an out-of-range value
  // would leave in the record.
  Info.Engine = AEngine;
  switch (AEngine) {
    case TE::teGoogle:
      break;
    case TE::teDeepL:
      Info.APIKey = AConfig.Read(cfg::DeepLAPIKey);
      Info.DeepLPro = AConfig.Read(cfg::DeepLPro);
      break;
    case TE::teOpenAI:
      Info.APIKey = AConfig.Read(cfg::OpenAIAPIKey);
      Info.Model = AConfig.Read(cfg::OpenAIModel);
      break;
    case TE::teGemini:
      Info.APIKey = AConfig.Read(cfg::GeminiKey);
      Info.Model = AConfig.Read(cfg::GeminiModel);
      break;
    case TE::teClaude:
      Info.APIKey = AConfig.Read(cfg::ClaudeKey);
      Info.Model = AConfig.Read(cfg::ClaudeModel);
      break;
    case TE::teDeepseek:
      Info.APIKey = AConfig.Read(cfg::DeepseekKey);
      Info.Model = AConfig.Read(cfg::DeepseekModel);
      break;
    case TE::teOllama:
      Info.Server = AConfig.Read(cfg::Ollama);
      Info.Model = AConfig.Read(cfg::OllamaModel);
      break;
    case TE::teCustom:
      Info.Server = AConfig.Read(cfg::CustomURL);
      Info.APIKey = AConfig.Read(cfg::CustomAPIKey);
      Info.Model = AConfig.Read(cfg::CustomModel);
      break;
    default:  // a value outside the enumeration: treat as Google
      Info.Engine = TE::teGoogle;
      break;
  }
  return Info;
}

TEngineInfo GetEngineInfo(const TIniFile& AConfig, const TEngineSelection& ASelection) {
  // This profile has the same engine type as plain Google; only Server and Glossary, which
  // ReadEngineInfo does not fill for Google, set it apart.
  if (ASelection.DefaultEngine) {
    TEngineInfo Info;
    Info.Engine = TE::teGoogle;
    Info.Server = AConfig.Read(cfg::DefaultEngine);
    Info.Glossary = AConfig.Read(cfg::Glossary);
    return Info;
  }
  return ReadEngineInfo(AConfig, ASelection.Engine);
}

TEngineEndpoints ReadEngineEndpoints(const TIniFile& AConfig) {
  TEngineEndpoints E;
  auto Get = [&](std::string_view AKey, std::string& AField) {
    // A missing key and an empty one both arrive as "", so either leaves the field as
    // TEngineEndpoints initialised it.
    std::string V = AConfig.ReadString(cfg::Endpoints, AKey, "");
    if (!V.empty()) AField = std::move(V);  // an empty value keeps the service's own address
  };
  Get(cfg::EndpointGoogle, E.Google);
  Get(cfg::EndpointDeepLPro, E.DeepLPro);
  Get(cfg::EndpointDeepLFree, E.DeepLFree);
  Get(cfg::EndpointOpenAI, E.OpenAI);
  Get(cfg::EndpointDeepSeek, E.DeepSeek);
  Get(cfg::EndpointGemini, E.Gemini);
  Get(cfg::EndpointAnthropic, E.Anthropic);
  // Hand-edited numbers are forced into range: 25 retries become 10 and -3 become 0. The wait
  // limit has only a lower bound, and a cache size of 0 becomes 1.
  E.Retry.Retries = std::clamp(AConfig.Read(cfg::Retries), 0, 10);
  E.Retry.WaitLimitMs = std::max(0, static_cast<int>(AConfig.Read(cfg::RetryWaitLimit)));
  E.Cache = AConfig.Read(cfg::Cache);
  E.CacheSizeMB = std::clamp(static_cast<int>(AConfig.Read(cfg::CacheSizeMB)), 1, 65536);
  return E;
}

TTranslationOption BuildTranslationOption(const TIniFile& AConfig, const TEngineSelection& ASelection, int ASourceRow,
                                          int ATargetRow) {
  TTranslationOption O;
  O.EngineInfo = GetEngineInfo(AConfig, ASelection);
  // Must use the same selection as the profile above, since the engine decides whether codes or
  // names are expected.
  O.LanguagePair = SelectedLanguage(ASelection, ASourceRow, ATargetRow);
  O.Endpoints = ReadEngineEndpoints(AConfig);
  return O;
}

fs::path GetFontName(const TIniFile& AConfig, const fs::path& AFontsDir) {
  std::string Name = AConfig.Read(cfg::PdfFont);
  // The extension is appended, not replaced, so a dot inside the font name survives: "A.B" becomes
  // "A.B.ttf".
  fs::path Ttf = AFontsDir / (Name + ".ttf");
  std::error_code Ec;
  if (fs::is_regular_file(Ttf, Ec)) return Ttf;
  return AFontsDir / (Name + ".otf");
}

std::string GetTestData(const TIniFile& AConfig, TOcrLanguageItem AItem) {
  switch (AItem) {
    case TOcrLanguageItem::olEnglish:
      return AConfig.Read(cfg::TessDataEn);
    case TOcrLanguageItem::olKorean:
      return AConfig.Read(cfg::TessDataKo);
    default:
      return AConfig.Read(cfg::TessDataEnKo);
  }
}

TOcrLanguageItem ReadOcrLanguageItem(const TIniFile& AConfig) {
  std::string V = AConfig.Read(cfg::OcrLang);
  // The comparison is exact, unlike that of the layout method, so "English" with a capital ends at
  // Korean + English.
  if (V == cfg::OcrLangEnglish) return TOcrLanguageItem::olEnglish;
  if (V == cfg::OcrLangKorean) return TOcrLanguageItem::olKorean;
  return TOcrLanguageItem::olKoreanEnglish;
}

// Returns the same constants that ReadOcrLanguageItem compares with, so a written item reads back
// as itself.
std::string_view OcrLangValue(TOcrLanguageItem AItem) {
  switch (AItem) {
    case TOcrLanguageItem::olEnglish:
      return cfg::OcrLangEnglish;
    case TOcrLanguageItem::olKorean:
      return cfg::OcrLangKorean;
    default:
      return cfg::OcrLangKoreanEnglish;
  }
}

int ReadLayoutThreads(const TIniFile& AConfig) {
  int N = AConfig.Read(cfg::LayoutThreads);
  // Zero and negative settings mean automatic; 100 is cut to 64.
  if (N > 0) return std::min(N, 64);
  unsigned Cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that
  // into one thread; 16 cores give 4.
  return static_cast<int>(std::clamp(Cores, 1u, 4u));
}

std::string ReadLastPath(const TIniFile& AConfig, const fs::path& AExecutableDir) {
  std::string V = AConfig.Read(cfg::LastPath);
  return V.empty() ? AExecutableDir.string() : V;
}

bool ReadLayoutMethodIsAI(const TIniFile& AConfig) {
  // Looks at the setting alone. EffectiveLayoutMethod also checks the model file, so true here
  // does not mean the model will be used.
  return SameAscii(AConfig.Read(cfg::LayoutMethod), cfg::LayoutMethodAI);
}

std::optional<std::vector<std::string>> ReadModelList(const TIniFile& AModels, std::string_view AEngineSection) {
  std::vector<std::string> Keys = AModels.ReadSection(AEngineSection);
  // ReadSection drops repeated names without regard to case, so one model listed twice still
  // counts as one and yields nothing.
  if (Keys.size() > 1) return Keys;
  return std::nullopt;
}

int ReadOpenedPage(const TIniFile& AOpened, const std::string& ADocumentPath) {
  // The path itself is the key; stored text that is not a whole int also reads as 0.
  return AOpened.ReadInteger(cfg::OpenedFiles, ADocumentPath, 0);
}

bool WriteOpenedPage(TIniFile& AOpened, const std::string& ADocumentPath, int APage) {
  // Returns false when the path cannot be a key, for instance when it contains '='. Between
  // BeginUpdate and EndUpdate, true means only that the change is queued.
  return AOpened.WriteInteger(cfg::OpenedFiles, ADocumentPath, APage);
}

}  // namespace pdft
