#pragma once
// Every section, key and default of the settings files, so that no caller repeats a key
// string or a default. The names are the file format and are used exactly as they are
// written here, including the two section names "Translation" and "Tranlation" (each
// with its own keys) and the key "ShowTragetText".
//
// Use with TIniFile::Read / Write:  Config.Read(cfg::ZoomIndex), Config.Write(cfg::Engine, "Gemini").

#include <array>
#include <string_view>

#include "core/settings/IniFile.h"

namespace pdft::cfg {

// ---- File names --------------------------------------------------------------------
inline constexpr std::string_view ConfigFileName = "Config.ini";
inline constexpr std::string_view ModelsFileName = "Models.ini";
inline constexpr std::string_view OpenedFilesFileName = "OpenedFiles.ini";
inline constexpr std::string_view HistoryFileName = "History.ini";

// ---- Section names of Config.ini ---------------------------------------------------
inline constexpr std::string_view General = "General";
inline constexpr std::string_view Translation = "Translation";
inline constexpr std::string_view Tranlation = "Tranlation";
inline constexpr std::string_view CustomAPI = "CustomAPI";
inline constexpr std::string_view TransResult = "TransResult";
inline constexpr std::string_view OCR = "OCR";
inline constexpr std::string_view LLM = "LLM";
inline constexpr std::string_view Endpoints = "Endpoints";

// ---- "General" ---------------------------------------------------------------------
// Window bounds: the main window's designed bounds; ReadConfig uses the current bounds.
inline constexpr TIniIntKey Left{General, "Left", 402};
inline constexpr TIniIntKey Top{General, "Top", 122};
inline constexpr TIniIntKey Width{General, "Width", 1126};
inline constexpr TIniIntKey Height{General, "Height", 682};
inline constexpr TIniBoolKey Maximized{General, "Maximized", false};  // the window was maximized
inline constexpr TIniBoolKey Toolbar{General, "Toolbar", true};
inline constexpr TIniBoolKey Bookmark{General, "Bookmark", true};
inline constexpr TIniIntKey TreeviewWidth{General, "TreeviewWidth", 232};
inline constexpr TIniBoolKey BothSrcTgt{General, "BothSrcTgt", true};
inline constexpr TIniIntKey LLMPanelWidth{General, "LLMPanelWidth", 318};
inline constexpr TIniIntKey ZoomIndex{General, "ZoomIndex", 2};
inline constexpr TIniBoolKey ViewPageLayout{General, "ViewPageLayout", false};
inline constexpr TIniBoolKey Debugging{General, "Debugging", false};
inline constexpr TIniStringKey FontName{General, "FontName", "Tahoma"};
inline constexpr TIniIntKey FontSize{General, "FontSize", 8};
inline constexpr TIniStringKey RecentFile{General, "RecentFile", ""};
inline constexpr TIniBoolKey LastRecentFile{General, "LastRecentFile", false};
// Default: the executable's folder, which only the caller knows (ReadLastPath).
inline constexpr TIniStringKey LastPath{General, "LastPath", ""};
inline constexpr TIniStringKey PdfFont{General, "PdfFont", "GoNotoCJKCore"};
inline constexpr TIniBoolKey FixedPDFFontSize{General, "FixedPDFFontSize", false};
inline constexpr TIniIntKey PDFFontSize{General, "PDFFontSize", 8};
inline constexpr TIniBoolKey RunServer{General, "RunServer", false};
// Threads of the layout detector; 0 (or less) = the number of cores, at most 4.
inline constexpr TIniIntKey LayoutThreads{General, "LayoutThreads", 0};
// The most memory the PDF library may hold, in MiB (0 or less = the default; at least 64).
inline constexpr TIniIntKey PdfMemoryLimitMB{General, "PdfMemoryLimitMB", 2048};

// ---- "Translation" -----------------------------------------------------------------
inline constexpr TIniBoolKey ShowSourceText{Translation, "ShowSourceText", false};
inline constexpr TIniBoolKey ShowTragetText{Translation, "ShowTragetText", false};
inline constexpr TIniBoolKey ImmediateTranslate{Translation, "ImmediateTranslate", false};
inline constexpr TIniBoolKey DeepLPro{Translation, "DeepLPro", true};
inline constexpr TIniBoolKey Glossary{Translation, "Glossary", false};
inline constexpr TIniBoolKey Figure{Translation, "Figure", false};
inline constexpr TIniBoolKey Table{Translation, "Table", false};
inline constexpr TIniBoolKey NoFormImage{Translation, "NoFormImage", true};
inline constexpr TIniBoolKey NoServer{Translation, "NoServer", false};

// ---- "Tranlation" ------------------------------------------------------------------
inline constexpr TIniStringKey Engine{Tranlation, "Engine", "Google"};
inline constexpr TIniStringKey SourceLang{Tranlation, "SourceLang", "영어"};
inline constexpr TIniStringKey TargetLang{Tranlation, "TargetLang", "한국어"};
inline constexpr TIniStringKey LayoutMethod{Tranlation, "LayoutMethod", "AI"};
inline constexpr std::string_view LayoutMethodAI = "AI";
inline constexpr std::string_view LayoutMethodRule = "RULE";
inline constexpr TIniStringKey DefaultEngine{Tranlation, "DefaultEngine", "http://127.0.0.1:5000/"};
inline constexpr TIniSecretKey DeepLAPIKey{Tranlation, "DeepLAPIKey"};
inline constexpr TIniSecretKey OpenAIAPIKey{Tranlation, "OpenAIAPIKey"};
inline constexpr TIniStringKey OpenAIModel{Tranlation, "OpenAIModel", "gpt-5-nano"};
inline constexpr TIniSecretKey GeminiKey{Tranlation, "Gemini"};
inline constexpr TIniStringKey GeminiModel{Tranlation, "GeminiModel", "gemini-2.5-flash"};
// What the settings dialog shows for an absent "GeminiModel" (the readers use GeminiModel's default).
inline constexpr std::string_view DialogGeminiModelDefault = "gemini-3.1-flash-lite";
inline constexpr TIniSecretKey ClaudeKey{Tranlation, "Claude"};
inline constexpr TIniStringKey ClaudeModel{Tranlation, "ClaudeModel", "claude-sonnet-4-20250514"};
inline constexpr TIniSecretKey DeepseekKey{Tranlation, "Deepseek"};
inline constexpr TIniStringKey DeepseekModel{Tranlation, "DeepseekModel", "deepseek-chat"};
inline constexpr TIniStringKey Ollama{Tranlation, "Ollama", "http://127.0.0.1:11434"};
inline constexpr TIniStringKey OllamaModel{Tranlation, "OllamaModel", "gemma3:4b"};
// How often a request refused for a passing reason (429, 500, 502-504, a stalled or reset
// transfer) is tried again (0: never), and the longest wait between two tries in ms.
inline constexpr TIniIntKey Retries{Tranlation, "Retries", 2};
inline constexpr TIniIntKey RetryWaitLimit{Tranlation, "RetryWaitLimit", 60000};
// Pages of a document translation in flight at once (1..16; 1 translates page after page).
inline constexpr TIniIntKey Concurrency{Tranlation, "Concurrency", 4};
// Translations received are kept and reused (the translation cache).
inline constexpr TIniBoolKey Cache{Tranlation, "Cache", true};
// The size the translation cache may reach, in MB (1..65536); the oldest entries go first.
inline constexpr TIniIntKey CacheSizeMB{Tranlation, "CacheSizeMB", 256};

// ---- "CustomAPI" -------------------------------------------------------------------
inline constexpr TIniStringKey CustomURL{CustomAPI, "URL", ""};
inline constexpr TIniSecretKey CustomAPIKey{CustomAPI, "APIKey"};
inline constexpr TIniStringKey CustomModel{CustomAPI, "Model", ""};

// The six secrets: stored protected, read in clear.
inline constexpr std::array<TIniSecretKey, 6> SecretKeys{DeepLAPIKey, OpenAIAPIKey, GeminiKey,
                                                         ClaudeKey,   DeepseekKey,  CustomAPIKey};

// ---- "TransResult" (the floating result window) ------------------------------------
inline constexpr TIniStringKey ResultFontName{TransResult, "FontName", "맑은 고딕"};
inline constexpr TIniIntKey ResultFontSize{TransResult, "FontSize", 12};
// The result-window font dialog starts at this size when "FontSize" is absent.
inline constexpr int ResultFontDialogSize = 10;
inline constexpr TIniIntKey ResultLeft{TransResult, "Left", 20};
inline constexpr TIniIntKey ResultTop{TransResult, "Top", 400};
inline constexpr TIniIntKey ResultWidth{TransResult, "Width", 478};
inline constexpr TIniIntKey ResultHeight{TransResult, "Height", 151};
inline constexpr TIniIntKey ResultTransparent{TransResult, "Transparent", 170};

// ---- "OCR" -------------------------------------------------------------------------
inline constexpr TIniStringKey OcrLang{OCR, "Lang", "eng+kor"};
// The values the OCR language items write into "Lang".
inline constexpr std::string_view OcrLangEnglish = "english";
inline constexpr std::string_view OcrLangKorean = "korean";
inline constexpr std::string_view OcrLangKoreanEnglish = "kor+eng";
inline constexpr TIniStringKey TessDataEn{OCR, "TessDataEn", "eng"};
inline constexpr TIniStringKey TessDataKo{OCR, "TessDataKo", "kor"};
inline constexpr TIniStringKey TessDataEnKo{OCR, "TessDataEnKo", "kor+eng"};
// A searchable OCR copy: the page's own picture under invisible recognised words.
inline constexpr TIniBoolKey OcrKeepImage{OCR, "KeepImage", false};
// Page translation recognises pages without text (or with almost none on a mostly
// pictured page) first.
inline constexpr TIniBoolKey OcrAutoOCR{OCR, "AutoOCR", true};

// ---- "LLM" -------------------------------------------------------------------------
// "MaxPage" has one default per command: the document summary and the summary with
// explanations.
inline constexpr TIniIntKey LLMMaxPageSummary{LLM, "MaxPage", 50};
inline constexpr TIniIntKey LLMMaxPageDetail{LLM, "MaxPage", 20};

// ---- "Endpoints": base URLs of the hosted services, defaults in TEngineEndpoints ---
inline constexpr std::string_view EndpointGoogle = "Google";
inline constexpr std::string_view EndpointDeepLPro = "DeepLPro";
inline constexpr std::string_view EndpointDeepLFree = "DeepLFree";
inline constexpr std::string_view EndpointOpenAI = "OpenAI";
inline constexpr std::string_view EndpointDeepSeek = "DeepSeek";
inline constexpr std::string_view EndpointGemini = "Gemini";
inline constexpr std::string_view EndpointAnthropic = "Anthropic";

// ---- Models.ini: one section per engine, every key name is a model identifier ------
inline constexpr std::string_view ModelsChatGPT = "ChatGPT";
inline constexpr std::string_view ModelsGemini = "Gemini";
inline constexpr std::string_view ModelsClaude = "Claude";
inline constexpr std::string_view ModelsOllama = "Ollama";

// ---- OpenedFiles.ini: key = the document's path as opened, value = its 1-based page --
inline constexpr std::string_view OpenedFiles = "Files";

// ---- History.ini: numbered keys "1".. (most recent first), and "LastItemIndex" -----
inline constexpr std::string_view HistoryFiles = "History Files";
inline constexpr std::string_view HistoryLastItemIndex = "LastItemIndex";
inline constexpr int HistoryMaxItems = 10;

}  // namespace pdft::cfg
