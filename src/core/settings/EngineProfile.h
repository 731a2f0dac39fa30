#pragma once
// From the settings and the window's current selections to the records the engines
// take: the engine profile (TEngineInfo), the language pair, the whole
// TTranslationOption, and the related look-ups (language scale, page font, OCR language
// string). The window only supplies what is selected; every value comes fresh from the
// settings file at each call.
//
// Pure functions of their arguments and the file: any thread, no locks of their own
// (TIniFile serialises its readers). None throws (except std::bad_alloc).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/TranslationTypes.h"

namespace pdft {

class TIniFile;

// The checked radio item of the engine menu: one of the eight engines, or the hidden
// default engine (a local translation server reached through the Google engine type).
struct TEngineSelection {
  TTranslationEngine Engine = TTranslationEngine::teGoogle;
  bool DefaultEngine = false;  // the hidden default item; Engine is then teGoogle

  static TEngineSelection Of(TTranslationEngine AEngine) { return {AEngine, false}; }
  static TEngineSelection Default() { return {TTranslationEngine::teGoogle, true}; }
  bool operator==(const TEngineSelection&) const = default;
};

// The checked OCR language item.
enum class TOcrLanguageItem { olEnglish, olKorean, olKoreanEnglish };

// ---- Engine names of "Tranlation"/"Engine" -----------------------------------------

// The stored name of an engine: "Google", "DeepL Pro" (for DeepL, Pro or not), "ChatGPT",
// "Gemini", "Claude", "Ollama", "Deepseek", "Custom".
std::string_view EngineName(TTranslationEngine AEngine);
// As above, and "Default" for the hidden default item.
std::string_view EngineName(const TEngineSelection& ASelection);
// The engine a stored name selects at start: exact, case-sensitive; "Default" and any
// unknown value select Google.
TTranslationEngine EngineFromName(std::string_view AName);
// A stored or typed name as an engine item: the eight names and "Default" (the hidden
// default item), exact; nothing for any other text (for tools that must report it).
std::optional<TEngineSelection> ParseEngineSelection(std::string_view AName);
// The position of the engine in the toolbar's engine list (its ordinal).
int EngineListIndex(TTranslationEngine AEngine);
// The engine at a list position; out of range gives Google.
TTranslationEngine EngineFromListIndex(int AIndex);
// The list entry of a menu item: the engine's ordinal, 0 for the hidden default item.
int EngineListIndex(const TEngineSelection& ASelection);

// ---- Languages ---------------------------------------------------------------------

// The row of Languages with this Korean name (exact), or -1.
int FindLanguageByName(std::string_view AName);
// The row with this code ("ko", "EN"; without regard to case), or -1.
int FindLanguageByCode(std::string_view ACode);
// The rows the stored "SourceLang"/"TargetLang" select (-1 when the name matches no row).
int ReadSourceLanguageRow(const TIniFile& AConfig);
int ReadTargetLanguageRow(const TIniFile& AConfig);

// The rows used when a list has no selection (a stored name that matches no row):
// English as source, Korean as target, the defaults of a fresh start.
inline constexpr int DefaultSourceRow = 1;
inline constexpr int DefaultTargetRow = 0;

// The pair in the form the checked engine expects: Google: the codes ("en", "ko");
// DeepL: the codes in upper case ("EN", "KO"); every other engine, the hidden default
// included: the English names ("English", "Korean"). A row outside 0..18 (no selection)
// is taken as DefaultSourceRow / DefaultTargetRow.
TLanguagePair SelectedLanguage(const TEngineSelection& ASelection, int ASourceRow, int ATargetRow);
// The code of the target row (used in file names); no selection: the default target's.
std::string TargetLangCode(int ATargetRow);
// Width factor of the target language for the page composer: 0.8 for English, Arabic
// and Thai, 0.55 for Bengali, 1.0 otherwise and without a selection.
double LanguageScale(int ATargetRow);

// ---- Engine profile ----------------------------------------------------------------

// The profile of the checked engine item, read fresh from Config.ini. Fields a row does
// not set stay empty or false; secrets come in clear form.
TEngineInfo GetEngineInfo(const TIniFile& AConfig, const TEngineSelection& ASelection);
// The profile of one engine (no hidden default), as the page composer and the assistant read it.
TEngineInfo ReadEngineInfo(const TIniFile& AConfig, TTranslationEngine AEngine);
// Section "Endpoints": base URLs, each defaulting to TEngineEndpoints' value.
TEngineEndpoints ReadEngineEndpoints(const TIniFile& AConfig);
// The whole request description: GetEngineInfo, SelectedLanguage and ReadEngineEndpoints.
TTranslationOption BuildTranslationOption(const TIniFile& AConfig, const TEngineSelection& ASelection,
                                          int ASourceRow, int ATargetRow);

// ---- Other readers -----------------------------------------------------------------

// The font file for translated pages: AFontsDir / ("General"/"PdfFont" + ".ttf") when that
// file exists, else the same with ".otf", whether or not that exists (callers check).
std::filesystem::path GetFontName(const TIniFile& AConfig, const std::filesystem::path& AFontsDir);
// The OCR language string of the checked OCR language item.
std::string GetTestData(const TIniFile& AConfig, TOcrLanguageItem AItem);
// The item that "OCR"/"Lang" checks at start ("english", "korean", else Korean + English),
// and the value an item writes.
TOcrLanguageItem ReadOcrLanguageItem(const TIniFile& AConfig);
std::string_view OcrLangValue(TOcrLanguageItem AItem);
// Threads for the layout detector: "General"/"LayoutThreads" when above 0 (at most 64),
// else the number of cores, at most 4 (and at least 1).
int ReadLayoutThreads(const TIniFile& AConfig);
// "General"/"LastPath", or AExecutableDir when absent or empty.
std::string ReadLastPath(const TIniFile& AConfig, const std::filesystem::path& AExecutableDir);
// True when "Tranlation"/"LayoutMethod" is "AI" (without regard to case); false = rules.
bool ReadLayoutMethodIsAI(const TIniFile& AConfig);
// The model list Models.ini offers for one engine section ("ChatGPT", "Gemini", "Claude",
// "Ollama"): its key names when there are more than one, else nothing (the built-in list stays).
std::optional<std::vector<std::string>> ReadModelList(const TIniFile& AModels, std::string_view AEngineSection);
// The stored 1-based page of a document in OpenedFiles.ini, 0 when none.
int ReadOpenedPage(const TIniFile& AOpened, const std::string& ADocumentPath);
bool WriteOpenedPage(TIniFile& AOpened, const std::string& ADocumentPath, int APage);

}  // namespace pdft
