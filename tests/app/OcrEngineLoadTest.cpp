// The window without a usable OCR engine: missing libraries disable the OCR menu with the
// message, missing language data keeps the engine with its own message.

#include <QMenu>

#include "MainWindowFixture.h"
#include "app/ocr/OcrCommands.h"
#include "core/ocr/TesseractLib.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft::test {
namespace {

class OcrEngineLoadTest : public MainWindowTest {
protected:
  void SetUp() override {}
};

TEST_F(OcrEngineLoadTest, MissingLibraryDisablesTheOcrMenu) {
  const std::string saved = TesseractLibName;
  FreeTesseractLib();
  TesseractLibName = "libtesseract-absent.so.5";
  Create();
  TesseractLibName = saved;
  EXPECT_EQ(Window->findChild<TOcrCommands*>()->Engine(), nullptr);
  EXPECT_EQ(Dialogs->LastMessage(),
            QStringLiteral("OCR 엔진을 로딩하는데 실패했습니다.\rTesseract library is not loaded"));
  EXPECT_FALSE(Window->Menus.mnuOCR->menuAction()->isEnabled());
  EXPECT_FALSE(Window->IsCommandAvailable(Window->Menus.mnuOCRScreen));
  // The hot key's command does nothing without an engine.
  Window->Menus.mnuOCRScreen->trigger();
  EXPECT_TRUE(Window->isVisible());
}

TEST_F(OcrEngineLoadTest, MissingLanguageDataKeepsTheEngine) {
  {
    TIniFile ini((Scratch.Root() + QStringLiteral("/Config.ini")).toStdString());
    ini.Write(cfg::TessDataEnKo, std::string("xyz"));
  }
  Create();
  EXPECT_NE(Window->findChild<TOcrCommands*>()->Engine(), nullptr);
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("Error loading Tesseract data"));
  EXPECT_TRUE(Window->Menus.mnuOCR->menuAction()->isEnabled());
}

}  // namespace
}  // namespace pdft::test
