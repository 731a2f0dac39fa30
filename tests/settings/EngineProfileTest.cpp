/*
 * Checks how ini text becomes typed translation settings: engine choice, language rows, endpoints,
 * fonts, OCR and page options. Tests that need a file make a temporary folder and either leave the
 * ini missing, to pin the defaults, or store exact text in it. A value travels from the stored
 * string through a cfg key to a reader such as GetEngineInfo, and BuildTranslationOption joins
 * engine, languages and endpoints in one record. The sections Translation and Tranlation both hold
 * live keys, so their spelling in the literals matters.
 */
#include "core/settings/EngineProfile.h"

#include <gtest/gtest.h>

#include <thread>

#include "SettingsTestSupport.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

using namespace pdft;
using pdft::test::TTempDir;
using pdft::test::WriteAll;
using TE = TTranslationEngine;

namespace {

TEST(EngineProfile, FreshStartGivesTheDefaults) {
  TTempDir Dir;
  TIniFile Config(Dir / "Config.ini");  // no file
  EXPECT_EQ(EngineFromName(Config.Read(cfg::Engine)), TE::teGoogle);
  // Rows are positions in the language table: the same rows 1 and 0 passed to
  // BuildTranslationOption below come out as "en" and "ko".
  EXPECT_EQ(ReadSourceLanguageRow(Config), 1);
  EXPECT_EQ(ReadTargetLanguageRow(Config), 0);
  EXPECT_EQ(Config.Read(cfg::ZoomIndex), 2);
  EXPECT_TRUE(Config.Read(cfg::Toolbar));
  EXPECT_TRUE(Config.Read(cfg::Bookmark));
  EXPECT_TRUE(Config.Read(cfg::BothSrcTgt));
  EXPECT_FALSE(Config.Read(cfg::ShowSourceText));
  EXPECT_TRUE(ReadLayoutMethodIsAI(Config));
  EXPECT_EQ(ReadOcrLanguageItem(Config), TOcrLanguageItem::olKoreanEnglish);
  // With no stored path, the folder passed in by the caller comes back unchanged.
  EXPECT_EQ(ReadLastPath(Config, "/opt/app"), "/opt/app");
  EXPECT_FALSE(std::filesystem::exists(Dir / "Config.ini"));  // reading creates nothing

  TTranslationOption O = BuildTranslationOption(Config, TEngineSelection::Of(TE::teGoogle), 1, 0);
  EXPECT_EQ(O.EngineInfo.Engine, TE::teGoogle);
  EXPECT_EQ(O.LanguagePair.Source, "en");
  EXPECT_EQ(O.LanguagePair.Target, "ko");
  // Comparing with a default-constructed record leaves the address itself in one place, so
  // changing it there does not break this test.
  EXPECT_EQ(O.Endpoints.Google, TEngineEndpoints{}.Google);
}

TEST(EngineProfile, EngineNamesMapExactlyAndUnknownMeansGoogle) {
  const std::pair<const char*, TE> Names[] = {
      {"Google", TE::teGoogle}, {"DeepL Pro", TE::teDeepL}, {"ChatGPT", TE::teOpenAI}, {"Gemini", TE::teGemini},
      {"Claude", TE::teClaude}, {"Ollama", TE::teOllama},   {"Deepseek", TE::teDeepseek}, {"Custom", TE::teCustom},
  };
  for (auto [Name, Engine] : Names) {
    EXPECT_EQ(EngineFromName(Name), Engine) << Name;
    EXPECT_EQ(EngineName(Engine), Name);
    // The list index equals the numeric value of the enumerator, so reordering the enum without
    // the list, or the list without the enum, breaks a saved or displayed choice.
    EXPECT_EQ(EngineListIndex(Engine), static_cast<int>(Engine));
    EXPECT_EQ(EngineFromListIndex(static_cast<int>(Engine)), Engine);
  }
  // Near misses in case, spacing or wording fall back to Google without an error. "Default" lands
  // there too, although ParseEngineSelection below keeps it as a selection of its own.
  for (const char* Other : {"Default", "google", "DeepL", "DeepSeek", "chatgpt", "", " Google", "Custom API"})
    EXPECT_EQ(EngineFromName(Other), TE::teGoogle) << Other;
  EXPECT_EQ(EngineName(TEngineSelection::Default()), "Default");
  EXPECT_EQ(EngineListIndex(TEngineSelection::Default()), 0);
  EXPECT_EQ(ParseEngineSelection("Default"), TEngineSelection::Default());
  EXPECT_EQ(ParseEngineSelection("Deepseek"), TEngineSelection::Of(TE::teDeepseek));
  // Unlike EngineFromName, ParseEngineSelection gives an empty result for an unknown name, so its
  // caller can tell a bad name from a stored "Google".
  EXPECT_FALSE(ParseEngineSelection("deepseek"));
  // Neither 8 nor -1 is the index of one of the eight engines above; out-of-range rows give Google
  // instead of an invalid enumerator.
  EXPECT_EQ(EngineFromListIndex(8), TE::teGoogle);
  EXPECT_EQ(EngineFromListIndex(-1), TE::teGoogle);
}

TEST(EngineProfile, StoredDefaultStartsWithGoogleAndIsWrittenBackAsGoogle) {
  TTempDir Dir;
  WriteAll(Dir / "Config.ini", "[Tranlation]\nEngine=Default\n");
  TIniFile Config(Dir / "Config.ini");
  // Going through EngineFromName drops the difference between Default and Google: "Default"
  // becomes teGoogle, then the Google selection, and is therefore saved as "Google".
  TEngineSelection Checked = TEngineSelection::Of(EngineFromName(Config.Read(cfg::Engine)));
  EXPECT_EQ(Checked, TEngineSelection::Of(TE::teGoogle));
  ASSERT_TRUE(Config.Write(cfg::Engine, EngineName(Checked)));
  EXPECT_EQ(TIniFile(Dir / "Config.ini").Read(cfg::Engine), "Google");
}

TEST(EngineProfile, EachEngineReadsItsOwnKeys) {
  TTempDir Dir;
  // The stored values all differ, so a reader that takes a neighbour's key fails the comparison.
  // No model is stored for Gemini or Deepseek, which makes those two rows check the built-in
  // names.
  WriteAll(Dir / "Config.ini",
           "[Translation]\nGlossary=1\n"
           "[Tranlation]\nDefaultEngine=http://10.0.0.1:5000/\nDeepLAPIKey=dk\nOpenAIAPIKey=ok\nOpenAIModel=gpt-x\n"
           "Gemini=gk\nClaude=ck\nClaudeModel=claude-x\nDeepseek=sk\nOllama=http://h:1\nOllamaModel=m\n"
           "[CustomAPI]\nURL=http://c/v1/chat/completions\nAPIKey=xk\nModel=cm\n");
  TIniFile Config(Dir / "Config.ini");
  struct TCase {
    TEngineSelection Sel;
    TEngineInfo Want;
  };
  // The two flags are Glossary first and DeepLPro second, so "true, false" in a row below means a
  // glossary without the DeepL Pro tier.
  auto Info = [](std::string S, std::string K, std::string M, bool G, bool P, TE E) {
    return TEngineInfo{std::move(S), std::move(K), std::move(M), G, P, E};
  };
  // Default and Google both report teGoogle, but only Default carries the server and the glossary
  // flag; the Google row stays false although Glossary=1 is stored. In the same way DeepLPro is
  // set for the DeepL selection alone.
  const TCase Cases[] = {
      {TEngineSelection::Default(), Info("http://10.0.0.1:5000/", "", "", true, false, TE::teGoogle)},
      {TEngineSelection::Of(TE::teGoogle), Info("", "", "", false, false, TE::teGoogle)},
      {TEngineSelection::Of(TE::teDeepL), Info("", "dk", "", false, true, TE::teDeepL)},
      {TEngineSelection::Of(TE::teOpenAI), Info("", "ok", "gpt-x", false, false, TE::teOpenAI)},
      {TEngineSelection::Of(TE::teGemini), Info("", "gk", "gemini-2.5-flash", false, false, TE::teGemini)},
      {TEngineSelection::Of(TE::teClaude), Info("", "ck", "claude-x", false, false, TE::teClaude)},
      {TEngineSelection::Of(TE::teDeepseek), Info("", "sk", "deepseek-chat", false, false, TE::teDeepseek)},
      {TEngineSelection::Of(TE::teOllama), Info("http://h:1", "", "m", false, false, TE::teOllama)},
      {TEngineSelection::Of(TE::teCustom), Info("http://c/v1/chat/completions", "xk", "cm", false, false, TE::teCustom)},
  };
  for (const TCase& C : Cases) {
    TEngineInfo Got = GetEngineInfo(Config, C.Sel);
    // The six checks look alike for every row, so the trace adds the selection's name to a failure
    // message.
    SCOPED_TRACE(std::string(EngineName(C.Sel)));
    EXPECT_EQ(Got.Server, C.Want.Server);
    EXPECT_EQ(Got.APIKey, C.Want.APIKey);
    EXPECT_EQ(Got.Model, C.Want.Model);
    EXPECT_EQ(Got.Glossary, C.Want.Glossary);
    EXPECT_EQ(Got.DeepLPro, C.Want.DeepLPro);
    EXPECT_EQ(Got.Engine, C.Want.Engine);
  }
}

TEST(EngineProfile, DefaultsOfTheEngineKeys) {
  TTempDir Dir;
  TIniFile Config(Dir / "Config.ini");
  EXPECT_EQ(GetEngineInfo(Config, TEngineSelection::Of(TE::teOpenAI)).Model, "gpt-5-nano");
  EXPECT_EQ(GetEngineInfo(Config, TEngineSelection::Of(TE::teClaude)).Model, "claude-sonnet-4-20250514");
  TEngineInfo Ollama = GetEngineInfo(Config, TEngineSelection::Of(TE::teOllama));
  EXPECT_EQ(Ollama.Model, "gemma3:4b");
  // Only the scheme, the port and the ending of the address are pinned, not the host. The Ollama
  // address has no final slash while the Default one has, so code that appends a path must treat
  // them differently.
  EXPECT_TRUE(Ollama.Server.starts_with("http://"));
  EXPECT_NE(Ollama.Server.find(":11434"), std::string::npos);
  EXPECT_FALSE(Ollama.Server.ends_with("/"));
  TEngineInfo Default = GetEngineInfo(Config, TEngineSelection::Default());
  EXPECT_TRUE(Default.Server.starts_with("http://"));
  EXPECT_TRUE(Default.Server.ends_with(":5000/"));
  EXPECT_FALSE(Default.Glossary);
  TEngineInfo Custom = GetEngineInfo(Config, TEngineSelection::Of(TE::teCustom));
  EXPECT_TRUE(Custom.Server.empty() && Custom.APIKey.empty() && Custom.Model.empty());
}

TEST(EngineProfile, DeepLProIsTrueWhenAbsentAndZeroSelectsFree) {
  const std::pair<const char*, bool> Cases[] = {{nullptr, true}, {"", true}, {"0", false}, {"1", true}};
  TTempDir Dir;
  for (auto [Stored, Pro] : Cases) {
    // A null entry writes an empty file, so the key is absent; "" writes the line "DeepLPro=" with
    // nothing after it. Both must read as true, which leaves "0" as the way to choose the free
    // tier in this table.
    WriteAll(Dir / "Config.ini", Stored ? std::string("[Translation]\nDeepLPro=") + Stored + "\n" : "");
    TIniFile Config(Dir / "Config.ini");
    EXPECT_EQ(GetEngineInfo(Config, TEngineSelection::Of(TE::teDeepL)).DeepLPro, Pro)
        << (Stored ? Stored : "(absent)");
  }
}

TEST(EngineProfile, KeysAreReadOnlyFromTheirOwnSectionOfTheTwo) {
  TTempDir Dir;
  // Each key that sits in the wrong section carries a conflicting value, so a reader that searched
  // both sections would return "misplaced" or a false flag.
  WriteAll(Dir / "Config.ini",
           "[Translation]\nDeepLAPIKey=misplaced\nGlossary=1\n[Tranlation]\nDeepLPro=0\nGlossary=0\nDeepLAPIKey=right\n");
  TIniFile Config(Dir / "Config.ini");
  TEngineInfo DeepL = GetEngineInfo(Config, TEngineSelection::Of(TE::teDeepL));
  EXPECT_EQ(DeepL.APIKey, "right");
  EXPECT_TRUE(DeepL.DeepLPro);  // "Tranlation"/"DeepLPro" is not the setting
  EXPECT_TRUE(GetEngineInfo(Config, TEngineSelection::Default()).Glossary);
}

TEST(EngineProfile, SelectedLanguageTakesTheFormOfTheEngine) {
  struct TCase {
    TEngineSelection Sel;
    int Source, Target;
    const char* WantSource;
    const char* WantTarget;
  };
  // One row takes three forms: row 2 is "ja" as a plain code, "JA" for DeepL and the word "Japan"
  // for Claude. The invalid rows in the last case resolve separately, -1 to English as source and
  // 99 to Korean as target.
  const TCase Cases[] = {
      {TEngineSelection::Of(TE::teGoogle), 1, 0, "en", "ko"},
      {TEngineSelection::Of(TE::teDeepL), 1, 0, "EN", "KO"},
      {TEngineSelection::Of(TE::teDeepL), 1, 2, "EN", "JA"},
      {TEngineSelection::Of(TE::teClaude), 1, 2, "English", "Japan"},
      {TEngineSelection::Of(TE::teOpenAI), 13, 3, "Malay", "Chinese"},
      {TEngineSelection::Of(TE::teCustom), 18, 7, "Turkish", "Bengali"},
      {TEngineSelection::Default(), 1, 0, "English", "Korean"},
      {TEngineSelection::Of(TE::teGoogle), -1, 99, "en", "ko"},  // no selection: the defaults
  };
  for (const TCase& C : Cases) {
    TLanguagePair P = SelectedLanguage(C.Sel, C.Source, C.Target);
    EXPECT_EQ(P.Source, C.WantSource) << EngineName(C.Sel) << " " << C.Source;
    EXPECT_EQ(P.Target, C.WantTarget) << EngineName(C.Sel) << " " << C.Target;
  }
  // TargetLangCode takes no engine and gives the lower-case code; an invalid row becomes Korean
  // here as well.
  EXPECT_EQ(TargetLangCode(2), "ja");
  EXPECT_EQ(TargetLangCode(-1), "ko");
}

TEST(EngineProfile, LanguageScaleByTargetRow) {
  // Rows without a factor of their own give 1.0, and so do -1 and 19, so a failed language lookup
  // leaves the size unscaled.
  const std::pair<int, double> Cases[] = {{1, 0.8}, {6, 0.8}, {17, 0.8}, {7, 0.55}, {0, 1.0},
                                          {2, 1.0}, {18, 1.0}, {-1, 1.0}, {19, 1.0}};
  for (auto [Row, Scale] : Cases) EXPECT_DOUBLE_EQ(LanguageScale(Row), Scale) << Row;
  // Ties the table's spelling of the name to row 7. If the lookup failed, it would give -1 and
  // therefore 1.0 instead of 0.55.
  EXPECT_DOUBLE_EQ(LanguageScale(FindLanguageByName("뱅갈어")), 0.55);
}

TEST(EngineProfile, LanguageLookUps) {
  EXPECT_EQ(FindLanguageByName("일본어"), 2);
  EXPECT_EQ(FindLanguageByName("터키어"), 18);
  // The name lookup knows the Korean names, so an English one is not found. The code lookup
  // ignores case, as "KO" giving row 0 shows.
  EXPECT_EQ(FindLanguageByName("Japanese"), -1);
  EXPECT_EQ(FindLanguageByName(""), -1);
  EXPECT_EQ(FindLanguageByCode("ms"), 13);
  EXPECT_EQ(FindLanguageByCode("KO"), 0);
  EXPECT_EQ(FindLanguageByCode("xx"), -1);
  TTempDir Dir;
  // A stored name that is not in the table reads as -1 and not as the default row, which is used
  // when the key is missing. The caller has to accept -1; SelectedLanguage turns it into the
  // default language.
  WriteAll(Dir / "Config.ini", "[Tranlation]\nSourceLang=독일어\nTargetLang=Klingon\n");
  TIniFile Config(Dir / "Config.ini");
  EXPECT_EQ(ReadSourceLanguageRow(Config), 8);
  EXPECT_EQ(ReadTargetLanguageRow(Config), -1);
}

TEST(EngineProfile, FontNamePrefersTtfAndFallsBackToOtf) {
  TTempDir Dir;
  std::filesystem::create_directory(Dir / "fonts");
  // The content is no real font: the choice of name depends on which files are present, not on
  // what they hold.
  WriteAll(Dir / "fonts" / "Both.ttf", "x");
  WriteAll(Dir / "fonts" / "Both.otf", "x");
  WriteAll(Dir / "fonts" / "OnlyOtf.otf", "x");
  WriteAll(Dir / "fonts" / "GoNotoCJKCore.ttf", "x");
  // With nothing stored the name is GoNotoCJKCore. "Neither" still yields an .otf path although no
  // such file was created, so a returned path does not prove that the font exists.
  const std::pair<const char*, const char*> Cases[] = {
      {nullptr, "GoNotoCJKCore.ttf"}, {"Both", "Both.ttf"}, {"OnlyOtf", "OnlyOtf.otf"}, {"Neither", "Neither.otf"}};
  for (auto [Stored, Want] : Cases) {
    WriteAll(Dir / "Config.ini", Stored ? std::string("[General]\nPdfFont=") + Stored + "\n" : "");
    TIniFile Config(Dir / "Config.ini");
    EXPECT_EQ(GetFontName(Config, Dir / "fonts"), Dir / "fonts" / Want);
  }
}

TEST(EngineProfile, OcrLanguageStrings) {
  TTempDir Dir;
  TIniFile Config(Dir / "Config.ini");
  EXPECT_EQ(GetTestData(Config, TOcrLanguageItem::olEnglish), "eng");
  EXPECT_EQ(GetTestData(Config, TOcrLanguageItem::olKorean), "kor");
  EXPECT_EQ(GetTestData(Config, TOcrLanguageItem::olKoreanEnglish), "kor+eng");
  // The stored text replaces "kor" for the Korean item, so another trained data set can be used
  // without a code change.
  ASSERT_TRUE(Config.Write(cfg::TessDataKo, "kor_vert"));
  EXPECT_EQ(GetTestData(Config, TOcrLanguageItem::olKorean), "kor_vert");
  // Stored values are compared with case: "English" is not "english" and falls back to the
  // combined item.
  const std::pair<const char*, TOcrLanguageItem> Items[] = {{"english", TOcrLanguageItem::olEnglish},
                                                            {"korean", TOcrLanguageItem::olKorean},
                                                            {"kor+eng", TOcrLanguageItem::olKoreanEnglish},
                                                            {"English", TOcrLanguageItem::olKoreanEnglish}};
  for (auto [Stored, Item] : Items) {
    ASSERT_TRUE(Config.Write(cfg::OcrLang, Stored));
    EXPECT_EQ(ReadOcrLanguageItem(Config), Item) << Stored;
  }
  // OcrLangValue and ReadOcrLanguageItem must stay inverse to each other. A value that one writes
  // and the other does not know would turn a saved choice into Korean plus English.
  for (auto Item : {TOcrLanguageItem::olEnglish, TOcrLanguageItem::olKorean, TOcrLanguageItem::olKoreanEnglish}) {
    ASSERT_TRUE(Config.Write(cfg::OcrLang, OcrLangValue(Item)));
    EXPECT_EQ(ReadOcrLanguageItem(Config), Item);
  }
}

TEST(EngineProfile, EndpointsDefaultAndOverride) {
  TTempDir Dir;
  // Covers three states of a key: filled, present but empty (DeepLFree), and absent (DeepSeek and
  // Gemini). The lower-case "openai" also has to reach the OpenAI field.
  WriteAll(Dir / "Config.ini",
           "[Endpoints]\nGoogle=http://127.0.0.1:1/\nDeepLPro=http://127.0.0.1:2/\nDeepLFree=\n"
           "openai=http://127.0.0.1:3/v1/\nAnthropic=http://127.0.0.1:4/v1/messages\n");
  TIniFile Config(Dir / "Config.ini");
  TEngineEndpoints E = ReadEngineEndpoints(Config);
  TEngineEndpoints D;
  EXPECT_EQ(E.Google, "http://127.0.0.1:1/");
  EXPECT_EQ(E.DeepLPro, "http://127.0.0.1:2/");
  EXPECT_EQ(E.DeepLFree, D.DeepLFree);  // empty keeps the default
  EXPECT_EQ(E.OpenAI, "http://127.0.0.1:3/v1/");
  EXPECT_EQ(E.DeepSeek, D.DeepSeek);
  EXPECT_EQ(E.Gemini, D.Gemini);
  EXPECT_EQ(E.Anthropic, "http://127.0.0.1:4/v1/messages");
  EXPECT_TRUE(E.Cache);
  EXPECT_EQ(E.CacheSizeMB, 256);
  // The cache's size in MB, 1 to 65536.
  for (auto [Stored, Want] : {std::pair{"64", 64}, {"0", 1}, {"-5", 1}, {"999999", 65536}}) {
    // The cache size is stored under Tranlation and not under Endpoints, although one record
    // returns both.
    ASSERT_TRUE(Config.WriteString("Tranlation", "CacheSizeMB", Stored));
    EXPECT_EQ(ReadEngineEndpoints(Config).CacheSizeMB, Want) << Stored;
  }
  // The last pass of the loop left 999999 in the file, so the option built here carries the
  // limited value 65536.
  TTranslationOption O = BuildTranslationOption(Config, TEngineSelection::Of(TE::teDeepL), 1, 2);
  EXPECT_EQ(O.Endpoints.DeepLPro, "http://127.0.0.1:2/");
  EXPECT_EQ(O.Endpoints.CacheSizeMB, 65536);
  EXPECT_EQ(O.LanguagePair.Target, "JA");
  // This flag is the tier read from the Translation section, true because the key is absent; the
  // field of the same name in Endpoints is an address.
  EXPECT_TRUE(O.EngineInfo.DeepLPro);
}

TEST(EngineProfile, LayoutThreadsAndOtherReaders) {
  TTempDir Dir;
  TIniFile Config(Dir / "Config.ini");
  // Read before a key is stored, so this is the automatic count: the hardware threads held between
  // 1 and 4. A machine with 16 gives 4, and a reported 0, which the standard allows when the
  // number is unknown, gives 1.
  int Auto = ReadLayoutThreads(Config);
  EXPECT_GE(Auto, 1);
  EXPECT_LE(Auto, 4);
  EXPECT_EQ(Auto, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
  // Zero, negative and unreadable values mean automatic and are not raised to 1, while a number
  // that is too large is cut to 64.
  const std::pair<const char*, int> Cases[] = {{"3", 3}, {"0", Auto}, {"-2", Auto}, {"x", Auto}, {"1000", 64}};
  for (auto [Stored, Want] : Cases) {
    ASSERT_TRUE(Config.WriteString("General", "LayoutThreads", Stored));
    EXPECT_EQ(ReadLayoutThreads(Config), Want) << Stored;
  }
  // An empty stored value means rules, whereas a missing key means AI, so clearing the text is not
  // the same as deleting the key.
  for (auto [Stored, AI] : {std::pair{"AI", true}, {"ai", true}, {"RULE", false}, {"", false}}) {
    ASSERT_TRUE(Config.Write(cfg::LayoutMethod, Stored));
    EXPECT_EQ(ReadLayoutMethodIsAI(Config), AI) << Stored;
  }
  EXPECT_EQ(Config.Read(cfg::LLMMaxPageSummary), 50);
  EXPECT_EQ(Config.Read(cfg::LLMMaxPageDetail), 20);
}

TEST(EngineProfile, ModelListsReplaceTheBuiltInOnlyWithMoreThanOneKey) {
  TTempDir Dir;
  // The model names are the keys themselves, with nothing after the equals sign. One key, an empty
  // section and a missing section all give an empty result, which tells the caller to keep the
  // built-in list.
  WriteAll(Dir / "Models.ini", "[Claude]\nA=\nB=\nC=\n[Gemini]\nOnly=\n[ChatGPT]\n");
  TIniFile Models(Dir / "Models.ini");
  EXPECT_EQ(ReadModelList(Models, cfg::ModelsClaude), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(ReadModelList(Models, cfg::ModelsGemini));
  EXPECT_FALSE(ReadModelList(Models, cfg::ModelsChatGPT));
  EXPECT_FALSE(ReadModelList(Models, cfg::ModelsOllama));
}

TEST(EngineProfile, OpenedFilesPages) {
  TTempDir Dir;
  TIniFile Opened(Dir / "OpenedFiles.ini");
  // The path serves as a key and need not exist on disk; a document without an entry starts at
  // page 0.
  EXPECT_EQ(ReadOpenedPage(Opened, "/a/b.pdf"), 0);
  ASSERT_TRUE(WriteOpenedPage(Opened, "/a/b.pdf", 7));
  EXPECT_EQ(ReadOpenedPage(TIniFile(Dir / "OpenedFiles.ini"), "/a/b.pdf"), 7);
}

}  // namespace

#include "core/settings/PageSettings.h"

namespace {

TEST(PageSettings, DefaultsAndStoredValues) {
  TTempDir Dir;
  TIniFile Config(Dir / "Config.ini");
  TPageTranslationSettings D = ReadPageTranslationSettings(Config);
  EXPECT_FALSE(D.Figure);
  EXPECT_FALSE(D.Table);
  EXPECT_TRUE(D.NoFormImage);
  EXPECT_EQ(D.PDFFontSize, 0);
  EXPECT_EQ(D.LayoutMethod, "AI");
  EXPECT_TRUE(D.LayoutByModel);
  // Config stays open while the file is replaced behind it, so the second read passes only if the
  // object notices the new content instead of answering from what it read first.
  WriteAll(Dir / "Config.ini",
           "[General]\nFixedPDFFontSize=1\nPDFFontSize=11\n[Translation]\nFigure=1\nTable=1\nNoFormImage=0\n"
           "[Tranlation]\nLayoutMethod=RULE\n");
  TPageTranslationSettings S = ReadPageTranslationSettings(Config);
  EXPECT_TRUE(S.Figure && S.Table && !S.NoFormImage);
  EXPECT_EQ(S.PDFFontSize, 11);
  EXPECT_EQ(S.LayoutMethod, "RULE");
  EXPECT_FALSE(S.LayoutByModel);
}

}  // namespace
