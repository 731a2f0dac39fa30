/*
 * Checks the fixed texts and starting state of a freshly built main window: the menu items first,
 * then the toolbar hints, tabs and status panels. Both tests walk a table of expected values and
 * compare each row with the live widget. Menu items are found by name through
 * Window->Menus.Action, while toolbar buttons are held as pointers. The fixture builds a new
 * window over a scratch folder for each test, so the expected check marks and visibility are the
 * start values rather than something an earlier test left behind.
 */
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include "MainWindowFixture.h"

namespace pdft::test {
namespace {

// Each row gives the lookup name, the caption, the shortcut ("" for none), the visibility and the
// check state. Items that start hidden are listed too, with Visible set to false, so the test also
// notices when one of them appears. A renamed item, a changed caption or a moved shortcut needs
// its row changed here.
TEST_F(MainWindowTest, EveryMenuItemHasItsCaptionShortcutAndVisibility) {
  struct TItem {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    bool Visible;
    int Check;  // -1 not checkable, 0 unchecked, 1 checked
  } items[] = {
      {"mnuFile", "파일(&F)", "", true, -1},
      {"mnuOpen", "열기", "Ctrl+O", true, -1},
      {"mnuRecentFiles", "최근 작업 파일", "", true, -1},
      {"mnuConfigration", "환경설정", "", true, -1},
      {"mnuPDFInformation", "PDF 정보", "", true, -1},
      {"mnuSavePDF", "번역 PDF를 파일로 저장", "", true, -1},
      {"mnuSaveForm", "입력한 양식 저장", "", true, -1},
      {"mnuCloseFile", "파일 닫기", "", true, -1},
      {"mnuFileConvert", "파일 변환", "", true, -1},
      {"mnuTextToPDF", "텍스트 파일을 PDF로", "", true, -1},
      {"mnuWordToPDF", "MS Word 파일을 PDF로", "", false, -1},
      {"mnuPrint", "인쇄", "Ctrl+P", true, -1},
      {"mnuClose", "끝내기", "Ctrl+Q", true, -1},
      {"mnuView", "보기(&V)", "", true, -1},
      {"mnuPageNavigation", "페이지 이동", "", true, -1},
      {"mnuGotoPage", "페이지 찾아가기", "", true, -1},
      {"mnuZoom", "확대/축소", "", true, -1},
      {"mnuZoom50", "50%", "", true, -1},
      {"mnuZoomActualSize", "실제 크기에 맞춤", "", true, -1},
      {"mnuZoomFitPage", "페이지에 맞춤", "", true, -1},
      {"mnuZoomFitWidth", "페이지 너비에 맞춤", "", true, -1},
      {"mnuSearch", "찾기", "", true, -1},
      {"mnuBothSrcTgt", "원문/번역문 같이보기", "", true, 1},
      {"mnuToolbar", "도구 툴바 보이기", "", true, 1},
      {"mnuBookmark", "책갈피 보이기", "", true, 1},
      {"mnuLLMPanel", "LLM 패널", "", true, 0},
      {"mnuFullScreen", "최대화면으로 보기", "Ctrl+Return", true, -1},
      {"mnuTranslation", "번역(&T)", "", true, -1},
      {"mnuTranslatePage", "현재 페이지 번역", "F5", true, -1},
      {"mnuTranslateSelText", "선택한 텍스트 번역", "Shift+F5", true, -1},
      {"mnuTranslateDocument", "문서 번역", "F9", true, -1},
      {"mnuTextOnly", "번역 텍스트만 보기", "", true, -1},
      {"mnuEngine", "번역엔진", "", true, -1},
      {"mnuEngineDefault", "기본 번역엔진", "", false, 0},
      {"mnuEngineGoogle", "구글 번역", "", true, 1},
      {"mnuEngineDeepL", "DeepL (무료/유료)", "", true, 0},
      {"mnuEngineOpenAI", "ChatGPT", "", true, 0},
      {"mnuEngineGemini", "Gemini", "", true, 0},
      {"mnuEngineClaude", "Claude", "", true, 0},
      {"mnuEngineOllama", "Ollama", "", true, 0},
      {"mnuEngineDeepSeek", "DeepSeek", "", true, 0},
      {"mnuEngineCustomAPI", "Custom API", "", true, 0},
      {"mnuOCR", "OCR(&C)", "", true, -1},
      {"mnuOCRPage", "현재 페이지 OCR", "Ctrl+R", true, -1},
      {"mnuOCRDocument", "문서전체 OCR", "", true, -1},
      {"mnuOCRSelect", "선택 영역 OCR", "", false, -1},
      {"mnuOCRScreen", "화면 OCR", "Ctrl+Shift+C", false, -1},
      {"mnuOCRImage", "이미지 OCR", "", false, -1},
      {"mnuOCRLanguage", "OCR 언어", "", true, -1},
      {"mnuOCREng", "영어", "", true, 0},
      {"mnuOCRKor", "한국어", "", true, 0},
      {"mnuOCRKorEng", "한국어+영어", "", true, 1},
      {"mnuLLM", "LLM(&L)", "", true, -1},
      {"mnuLLMPageSummary", "페이지 요약", "", true, -1},
      {"mnuLLMSummrize", "문서 요약", "", true, -1},
      {"mnuLLMExplain", "텍스트 설명", "", true, -1},
      {"mnuLLMSummaryDetail", "요약+설명", "", false, -1},
      {"mnuLLMAsk", "질문하기", "Ctrl+U", true, -1},
      {"mnuTools", "도구(&O)", "", true, -1},
      {"mnuPageText", "페이지의 텍스트 추출", "", true, -1},
      {"mnuPDFToText", "PDF의 모든 텍스트를 추출", "", true, -1},
      {"mnuPDFToImage", "PDF을 이미지로 변환", "", true, -1},
      {"mnuPDFMerge", "PDF 합치기", "", true, -1},
      {"mnuImahe2PDF", "이미지를 PDF로 변환", "", true, -1},
      {"mnuWordDictionary", "단어사전", "Ctrl+W", false, -1},
      {"mnuAbout", "PDF 번역 프로그램에 대하여...", "", true, -1},
      {"mnuDonation", "후원하기", "", true, -1},
      {"mnuHelp", "도움말", "", true, -1},
      {"mnuDebugging", "디버깅", "", false, -1},
      {"MenuItem2", "병렬 문서 번역", "", true, -1},
      {"mnuPageLayout", "페이지 레이아웃 분석", "", false, -1},
      {"mnuPopupFirst", "첫페이지", "", true, -1},
      {"mnuPopupZoom25", "25%", "", true, 0},
      {"mnuPopupZoom100", "100%", "", true, 1},
      {"mnuPopupZoom175", "175%", "", true, 0},
      {"mnuViewSourceText", "마우스 이동시 원문을 보여줌", "", true, 0},
  };
  // A name that finds no action ends the test at once, because the lines after it use the pointer.
  // The other checks carry on after a failure and print the item name, so one run can list several
  // wrong rows.
  for (const TItem& item : items) {
    QAction* a = Window->Menus.Action(QString::fromLatin1(item.Name));
    ASSERT_NE(a, nullptr) << item.Name;
    // Captions are compared with their "&" mnemonic marks, and they hold Korean text, so they are
    // read as UTF-8; the names and shortcuts are plain ASCII.
    EXPECT_EQ(a->text(), QString::fromUtf8(item.Caption)) << item.Name;
    // toString() without an argument gives Qt's portable form, which does not change with the
    // language of the system. An action without a shortcut gives an empty string and so matches
    // "".
    EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(item.Shortcut)) << item.Name;
    // This is the action's own visible flag, so an item in a menu that has not been opened still
    // counts as visible.
    EXPECT_EQ(a->isVisible(), item.Visible) << item.Name;
    // Folds two properties into one number: an action that is not checkable gives -1 and its
    // checked flag is not looked at, a checkable one gives 0 or 1.
    EXPECT_EQ(a->isCheckable() ? (a->isChecked() ? 1 : 0) : -1, item.Check) << item.Name;
  }
  // Exclusive means that checking one engine unchecks the previous one, which fits the table,
  // where a single engine row has 1.
  EXPECT_TRUE(Window->Menus.EngineGroup->isExclusive());
  EXPECT_EQ(Window->Menus.mnuPopupZoom->actions().size(), 10);
  // actions() counts separators as well, so the menu holds 12 actions, of which 11 are zoom
  // entries, as many as ComboBoxZoom has.
  EXPECT_EQ(Window->Menus.mnuZoom->actions().size() - 1, 11);  // and one separator
}

// The hint table stores widget pointers taken from the current Window, so it must be built inside
// the test, after the fixture has created the window.
TEST_F(MainWindowTest, ToolbarHintsTabsAndStatusPanels) {
  struct THint {
    QToolButton* Button;
    const char* Hint;
  } hints[] = {{Window->SpeedButtonOpenPdf, "PDF 파일 열기"},
               {Window->SpeedButtonTranslate, "현재 페이지 번역하기"},
               {Window->SpeedButtonTranslateSelected, "선택한 텍스트 번역"},
               {Window->SpeedButtonTranslatePDF, "PDF 문서 번역"},
               {Window->SpeedButtonPrint, "페이지 인쇄"},
               {Window->SpeedButtonFirstPage, "첫 페이지"},
               {Window->SpeedButtonPreviousPage, "이전 페이지"},
               {Window->SpeedButtonPageNumber, "페이지 선택"},
               {Window->SpeedButtonNextPage, "다음 페이지"},
               {Window->SpeedButtonLastPage, "마지막 페이지"},
               {Window->SpeedButtonZoomOut, "축소"},
               {Window->SpeedButtonZoomIn, "확대"},
               {Window->SpeedButtonSearch, "검색"}};
  for (const THint& h : hints) EXPECT_EQ(h.Button->toolTip(), QString::fromUtf8(h.Hint));
  EXPECT_EQ(Window->ComboBoxZoom->toolTip(), QStringLiteral("페이지 확대/축소"));
  EXPECT_EQ(Window->cbxEngine->toolTip(), QStringLiteral("번역엔진 선택"));
  EXPECT_EQ(Window->ComboBoxZoom->count(), 11);
  // The list starts with Google at 0 and follows the order of the visible engine items in the
  // menu. The hidden default engine has no entry, which puts DeepSeek at 6.
  EXPECT_EQ(Window->cbxEngine->itemText(6), QStringLiteral("DeepSeek"));
  // The titles below are checked by position, so a different number of tabs stops the test here.
  ASSERT_EQ(Window->PageControl1->count(), 3);
  EXPECT_EQ(Window->PageControl1->tabText(0), QStringLiteral("PDF"));
  EXPECT_EQ(Window->PageControl1->tabText(1), QStringLiteral("번역 PDF"));
  EXPECT_EQ(Window->PageControl1->tabText(2), QStringLiteral("텍스트"));
  const int widths[] = {400, 120, 100, 140, 200};
  // Only the first four panels have a fixed width, hence the bound of 4 with five widths in the
  // array. They take 400 + 120 + 100 + 140 = 760 pixels, which leaves up to 366 of the fixture's
  // 1126 for the last one.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Window->StatusPanels[static_cast<size_t>(i)]->width(), widths[i]) << i;
  // The message panel takes the rest of the bar, at least its designed width.
  EXPECT_GE(Window->StatusPanels[4]->width(), widths[4]);
}

}  // namespace
}  // namespace pdft::test
