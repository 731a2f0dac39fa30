/*
 * Checks how the main window's settings travel between its widgets and the ini files in the
 * scratch folder. Tests that prepare settings call Stop, write Config.ini and then call Create;
 * tests of saving change the widgets and call Restart, which closes the window and builds a new
 * one over the same folder. The order matters because closing writes the settings, so a value put
 * into the file while a window is open could be overwritten. Some options are stored as soon as
 * they change, and those are read back through ConfigIni without a restart.
 */
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "app/QtText.h"
#include "app/ZoomLayout.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft::test {
namespace {

TEST_F(MainWindowTest, FreshStartUsesTheDefaults) {
  EXPECT_TRUE(Window->Menus.mnuEngines[0]->isChecked());
  EXPECT_EQ(Window->cbxEngine->currentIndex(), 0);
  EXPECT_EQ(Window->cbxSourceLang->currentText(), QStringLiteral("영어"));
  EXPECT_EQ(Window->cbxTargetLang->currentText(), QStringLiteral("한국어"));
  EXPECT_EQ(Window->cbxSourceLang->count(), 19);
  EXPECT_EQ(Window->ZoomEntry(), zi100Percent);
  EXPECT_TRUE(Window->Menus.mnuToolbar->isChecked());
  EXPECT_TRUE(Window->Menus.mnuBookmark->isChecked());
  EXPECT_TRUE(Window->Menus.mnuBothSrcTgt->isChecked());
  EXPECT_FALSE(Window->Menus.mnuViewSourceText->isChecked());
  EXPECT_TRUE(Window->Menus.mnuOCRKorEng->isChecked());
  EXPECT_FALSE(Window->Menus.mnuDebugging->menuAction()->isVisible());
  const TLanguagePair pair = Window->SelectedLanguage();
  EXPECT_EQ(pair.Source, "en");
  EXPECT_EQ(pair.Target, "ko");
}

TEST_F(MainWindowTest, TheDefaultEngineNameStartsWithGoogleAndIsWrittenBackAsGoogle) {
  Stop();
  // The ini object is a temporary that is gone at the end of this statement, before Create builds
  // the window that reads the file.
  TIniFile(ToPath(Scratch.Path("Config.ini"))).Write(cfg::Engine, "Default");
  Create();
  EXPECT_TRUE(Window->Menus.mnuEngines[0]->isChecked());
  Stop();
  EXPECT_EQ(TIniFile(ToPath(Scratch.Path("Config.ini"))).Read(cfg::Engine), "Google");
}

TEST_F(MainWindowTest, EngineListAndMenuAlwaysShowTheSameEngine) {
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it by hand to run the window's handler.
  Window->cbxEngine->setCurrentIndex(4);
  emit Window->cbxEngine->activated(4);
  EXPECT_TRUE(Window->Menus.mnuEngines[4]->isChecked());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Engine), "Claude");  // written at once
  Window->Menus.mnuEngines[1]->trigger();
  EXPECT_EQ(Window->cbxEngine->currentIndex(), 1);
  Window->cbxTargetLang->setCurrentIndex(2);  // 일본어
  // The code of a language depends on the engine: the same list entry gives "JA" with engine 1 and
  // "Japan" with engine 4, although the selection in the list has not moved.
  EXPECT_EQ(Window->SelectedLanguage().Target, "JA");
  Window->Menus.mnuEngines[4]->trigger();
  EXPECT_EQ(Window->SelectedLanguage().Target, "Japan");
  EXPECT_EQ(Window->GetEngineInfo().Engine, TTranslationEngine::teClaude);
  Window->cbxTargetLang->setCurrentIndex(7);  // 뱅갈어
  EXPECT_DOUBLE_EQ(Window->LanguageScale(), 0.55);
}

// Sets options away from their defaults, so that a value which was not saved shows up as a default
// after the restart.
TEST_F(MainWindowTest, WindowOptionsSurviveARestart) {
  Window->Menus.mnuEngines[5]->trigger();
  Window->cbxSourceLang->setCurrentIndex(8);  // 독일어
  Window->cbxTargetLang->setCurrentIndex(10);  // 프랑스어
  Window->Menus.mnuToolbar->trigger();
  Window->Menus.mnuBookmark->trigger();
  Window->Menus.mnuBothSrcTgt->trigger();
  Window->SelectZoomEntry(5);
  Window->Menus.mnuOCREng->trigger();
  Window->move(50, 60);
  Window->resize(1100, 600);
  // The fixture sets its own window size only for the first window of a test. The second one is
  // not resized, so the width of 1100 checked below comes from the stored settings.
  Restart();
  EXPECT_TRUE(Window->Menus.mnuEngines[5]->isChecked());
  EXPECT_EQ(Window->cbxEngine->currentIndex(), 5);
  EXPECT_EQ(Window->cbxSourceLang->currentText(), QStringLiteral("독일어"));
  EXPECT_EQ(Window->cbxTargetLang->currentText(), QStringLiteral("프랑스어"));
  EXPECT_FALSE(Window->Menus.mnuToolbar->isChecked());
  EXPECT_FALSE(Window->PanelToolbar->isVisible());
  EXPECT_FALSE(Window->Menus.mnuBookmark->isChecked());
  EXPECT_FALSE(Window->Menus.mnuBothSrcTgt->isChecked());
  EXPECT_EQ(Window->ZoomEntry(), 5);
  EXPECT_TRUE(Window->Menus.mnuOCREng->isChecked());
  EXPECT_EQ(Window->GetTestData(), QStringLiteral("eng"));
  const TIniFile& ini = *Window->ConfigIni();
  EXPECT_EQ(ini.Read(cfg::Width), 1100);
  EXPECT_EQ(ini.Read(cfg::Height), 600);
  EXPECT_EQ(Window->width(), 1100);
  EXPECT_EQ(ini.Read(cfg::Engine), "Ollama");
  EXPECT_EQ(ini.Read(cfg::SourceLang), "독일어");
}

TEST_F(MainWindowTest, ReadConfigAppliesTheStoredValues) {
  Stop();
  TIniFile ini(ToPath(Scratch.Path("Config.ini")));
  // "DeepL Pro" has no entry of its own in the list; it selects entry 1, the same as DeepL.
  ini.Write(cfg::Engine, "DeepL Pro");
  ini.Write(cfg::ZoomIndex, 9);
  ini.Write(cfg::Debugging, true);
  ini.Write(cfg::ViewPageLayout, true);
  ini.Write(cfg::ShowSourceText, true);
  // A language that is not in the list leaves the box without a selection (index -1) instead of
  // falling back to some entry.
  ini.Write(cfg::TargetLang, "없는 언어");
  ini.WriteString("OCR", "Lang", "korean");
  Create();
  EXPECT_TRUE(Window->Menus.mnuEngines[1]->isChecked());
  EXPECT_EQ(Window->cbxEngine->currentIndex(), 1);
  EXPECT_EQ(Window->ZoomEntry(), ziFitPage);
  EXPECT_TRUE(Window->Menus.mnuDebugging->menuAction()->isVisible());
  EXPECT_TRUE(Window->Menus.mnuPageLayout->isVisible());
  EXPECT_TRUE(Window->Menus.mnuViewSourceText->isChecked());
  EXPECT_EQ(Window->cbxTargetLang->currentIndex(), -1);
  EXPECT_EQ(Window->TargetLangCode(), QStringLiteral("ko"));  // no selection: the default target
  EXPECT_TRUE(Window->Menus.mnuOCRKor->isChecked());
}

TEST_F(MainWindowTest, TheSourceTextHoverItemIsStoredAtOnce) {
  Window->Menus.mnuViewSourceText->trigger();
  EXPECT_TRUE(Window->ConfigIni()->Read(cfg::ShowSourceText));
}

TEST_F(MainWindowTest, ShutdownStoresThePageOfTheOpenDocument) {
  const QString file = MakeNumberedPdf(Scratch, "kept.pdf", 6);
  Window->OpenPDF(file);
  Window->PdfViewC->SetPageNumber(5);
  Restart();
  // The page is stored under the full path of the file in UTF-8. The last argument is the
  // fallback, so a missing entry would give 0 and fail the comparison with 5.
  EXPECT_EQ(Window->OpenedIni()->ReadInteger(cfg::OpenedFiles, ToUtf8(file), 0), 5);
}

}  // namespace
}  // namespace pdft::test
