/*
 * Builds the main window's menu bar and the popup menu from code and returns pointers to their
 * menus, actions and groups. BuildMainMenus runs top to bottom, and each entry goes through a
 * small builder that creates it, names it and records it in the ByName table of the result. Call
 * order is therefore the order on screen. Nothing is connected here; the entries get only their
 * caption, shortcut, visibility and starting state, and later code finds them by member or by
 * object name.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/ZoomLayout.h"

namespace pdft {

namespace {

// Writes into the ByName table of the TMainMenus it was given, so that object must outlive the
// builder. Every method names its entry before inserting it, because the object name is the key.
// Names must be unique: a second insert under the same name replaces the first, and Action() would
// then find only the later entry.
class TMenuBuilder {
public:
  explicit TMenuBuilder(TMainMenus& AMenus) : FMenus(AMenus) {}

  // The menu owns the new action. An invisible entry is still created and recorded, so its pointer
  // is never null for code that uses it unchecked, as UpdateControlStates does.
  QAction* Add(QMenu* AMenu, const char* AName, const QString& ACaption, const QKeySequence& AShortcut = {},
               bool AVisible = true) {
    QAction* a = AMenu->addAction(ACaption);
    a->setObjectName(QString::fromLatin1(AName));
    if (!AShortcut.isEmpty()) a->setShortcut(AShortcut);
    a->setVisible(AVisible);
    FMenus.ByName.insert(a->objectName(), a);
    return a;
  }
  QAction* AddCheck(QMenu* AMenu, const char* AName, const QString& ACaption, bool AChecked,
                    const QKeySequence& AShortcut = {}) {
    QAction* a = Add(AMenu, AName, ACaption, AShortcut);
    a->setCheckable(true);
    a->setChecked(AChecked);
    return a;
  }
  // AddCheck has no visibility argument, so it is applied here afterwards. The check mark is set
  // before the action joins the group, which then takes a checked action as its current one.
  // Callers pass true for one entry per group.
  QAction* AddRadio(QMenu* AMenu, QActionGroup* AGroup, const char* AName, const QString& ACaption, bool AChecked,
                    bool AVisible = true) {
    QAction* a = AddCheck(AMenu, AName, ACaption, AChecked);
    a->setVisible(AVisible);
    AGroup->addAction(a);
    return a;
  }
  // ByName holds actions, not menus, so a submenu is recorded through its menuAction(). Menu and
  // action carry the same name, so a search for either type of object finds it.
  QMenu* Sub(QMenu* AParent, const char* AName, const QString& ACaption) {
    QMenu* m = AParent->addMenu(ACaption);
    m->setObjectName(QString::fromLatin1(AName));
    m->menuAction()->setObjectName(QString::fromLatin1(AName));
    FMenus.ByName.insert(m->objectName(), m->menuAction());
    return m;
  }
  QMenu* Top(QMenuBar* ABar, const char* AName, const QString& ACaption) {
    QMenu* m = ABar->addMenu(ACaption);
    m->setObjectName(QString::fromLatin1(AName));
    m->menuAction()->setObjectName(QString::fromLatin1(AName));
    FMenus.ByName.insert(m->objectName(), m->menuAction());
    return m;
  }

private:
  TMainMenus& FMenus;
};

// Captions contain Korean text and must be read as UTF-8; the Latin-1 conversion used for object
// names suits only their plain ASCII.
QString Str(const char* AText) { return QString::fromUtf8(AText); }

}  // namespace

// AMenuBar must not be null. The bar owns the top menus, while AOwner owns the action groups and
// the popup menu. The returned structure owns nothing, so its pointers are valid only while those
// two objects live.
TMainMenus BuildMainMenus(QMenuBar* AMenuBar, QWidget* AOwner) {
  TMainMenus m;
  TMenuBuilder b(m);

  m.mnuFile = b.Top(AMenuBar, "mnuFile", Str("파일(&F)"));
  m.mnuOpen = b.Add(m.mnuFile, "mnuOpen", Str("열기"), QKeySequence(Qt::CTRL | Qt::Key_O));
  m.mnuRecentFiles = b.Sub(m.mnuFile, "mnuRecentFiles", Str("최근 작업 파일"));
  m.mnuConfigration = b.Add(m.mnuFile, "mnuConfigration", Str("환경설정"));
  m.mnuPDFInformation = b.Add(m.mnuFile, "mnuPDFInformation", Str("PDF 정보"));
  m.mnuSavePDF = b.Add(m.mnuFile, "mnuSavePDF", Str("번역 PDF를 파일로 저장"));
  // UpdateControlStates never enables this entry, so it stays grey until other code turns it on.
  // The form entry below differs: it is enabled there once the open document has a form.
  m.mnuSavePDF->setEnabled(false);
  m.mnuSaveForm = b.Add(m.mnuFile, "mnuSaveForm", Str("입력한 양식 저장"));
  m.mnuSaveForm->setEnabled(false);
  m.mnuCloseFile = b.Add(m.mnuFile, "mnuCloseFile", Str("파일 닫기"));
  m.mnuFile->addSeparator();
  m.mnuFileConvert = b.Sub(m.mnuFile, "mnuFileConvert", Str("파일 변환"));
  m.mnuTextToPDF = b.Add(m.mnuFileConvert, "mnuTextToPDF", Str("텍스트 파일을 PDF로"));
  m.mnuWordToPDF = b.Add(m.mnuFileConvert, "mnuWordToPDF", Str("MS Word 파일을 PDF로"), {}, false);
  m.mnuFile->addSeparator();
  m.mnuPrint = b.Add(m.mnuFile, "mnuPrint", Str("인쇄"), QKeySequence(Qt::CTRL | Qt::Key_P));
  m.mnuFile->addSeparator();
  m.mnuClose = b.Add(m.mnuFile, "mnuClose", Str("끝내기"), QKeySequence(Qt::CTRL | Qt::Key_Q));

  m.mnuView = b.Top(AMenuBar, "mnuView", Str("보기(&V)"));
  // UpdateControlStates walks all actions of this submenu, so whatever is added here is enabled
  // only while a document is open. The zoom submenu is treated the same way.
  m.mnuPageNavigation = b.Sub(m.mnuView, "mnuPageNavigation", Str("페이지 이동"));
  m.mnuFirstPage = b.Add(m.mnuPageNavigation, "mnuFirstPage", Str("첫 페이지"));
  m.mnuPreviousPage = b.Add(m.mnuPageNavigation, "mnuPreviousPage", Str("이전 페이지"));
  m.mnuNextPage = b.Add(m.mnuPageNavigation, "mnuNextPage", Str("다음 페이지"));
  m.mnuLastPage = b.Add(m.mnuPageNavigation, "mnuLastPage", Str("마지막 페이지"));
  m.mnuPageNavigation->addSeparator();
  m.mnuGotoPage = b.Add(m.mnuPageNavigation, "mnuGotoPage", Str("페이지 찾아가기"));
  m.mnuZoom = b.Sub(m.mnuView, "mnuZoom", Str("확대/축소"));
  // Runs parallel to ZoomEntries: name i belongs to entry i, so both lists must change together,
  // along with the size of mnuZoomItems.
  static const char* const zoomNames[11] = {"mnuZoom50",  "mnuZoom75",     "mnuZoom100",     "mnuZoom125",
                                            "mnuZoom150", "mnuZoom200",    "mnuZoom300",     "mnuZoom400",
                                            "mnuZoomActualSize", "mnuZoomFitPage", "mnuZoomFitWidth"};
  for (size_t i = 0; i < ZoomEntries.size(); ++i) {
    // The separator takes a place in the menu but not in mnuZoomItems, so menu positions and array
    // indexes differ from here on.
    if (i == ziActualSize) m.mnuZoom->addSeparator();
    m.mnuZoomItems[i] = b.Add(m.mnuZoom, zoomNames[i], Str(ZoomEntries[i].Text));
    // The tag is the list index, not the percentage: mnuZoom100 carries 2.
    m.mnuZoomItems[i]->setData(static_cast<int>(i));
  }
  m.mnuSearch = b.Add(m.mnuView, "mnuSearch", Str("찾기"));
  m.mnuView->addSeparator();
  m.mnuBothSrcTgt = b.AddCheck(m.mnuView, "mnuBothSrcTgt", Str("원문/번역문 같이보기"), true);
  m.mnuToolbar = b.AddCheck(m.mnuView, "mnuToolbar", Str("도구 툴바 보이기"), true);
  m.mnuBookmark = b.AddCheck(m.mnuView, "mnuBookmark", Str("책갈피 보이기"), true);
  m.mnuLLMPanel = b.AddCheck(m.mnuView, "mnuLLMPanel", Str("LLM 패널"), false);
  m.mnuView->addSeparator();
  m.mnuFullScreen = b.Add(m.mnuView, "mnuFullScreen", Str("최대화면으로 보기"));
  // Return and the keypad's Enter are different keys in Qt, so both are listed. Add takes a single
  // shortcut, hence the separate call.
  m.mnuFullScreen->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

  m.mnuTranslation = b.Top(AMenuBar, "mnuTranslation", Str("번역(&T)"));
  m.mnuTranslatePage = b.Add(m.mnuTranslation, "mnuTranslatePage", Str("현재 페이지 번역"), QKeySequence(Qt::Key_F5));
  m.mnuTranslateSelText =
      b.Add(m.mnuTranslation, "mnuTranslateSelText", Str("선택한 텍스트 번역"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  m.mnuTranslateDocument = b.Add(m.mnuTranslation, "mnuTranslateDocument", Str("문서 번역"), QKeySequence(Qt::Key_F9));
  m.mnuTextOnly = b.Add(m.mnuTranslation, "mnuTextOnly", Str("번역 텍스트만 보기"));
  m.mnuTextOnly->setEnabled(false);
  m.mnuTranslation->addSeparator();
  m.mnuEngine = b.Sub(m.mnuTranslation, "mnuEngine", Str("번역엔진"));
  m.EngineGroup = new QActionGroup(AOwner);
  m.EngineGroup->setExclusive(true);
  // Hidden and kept out of mnuEngines, yet in the group, so checking it unchecks the eight
  // engines. It also shifts menu positions by one: mnuEngines[0] is the second action of the
  // submenu.
  m.mnuEngineDefault = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineDefault", Str("기본 번역엔진"), false, false);
  m.mnuEngines[0] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineGoogle", Str("구글 번역"), true);
  m.mnuEngines[1] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineDeepL", Str("DeepL (무료/유료)"), false);
  m.mnuEngines[2] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineOpenAI", Str("ChatGPT"), false);
  m.mnuEngines[3] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineGemini", Str("Gemini"), false);
  m.mnuEngines[4] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineClaude", Str("Claude"), false);
  m.mnuEngines[5] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineOllama", Str("Ollama"), false);
  m.mnuEngines[6] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineDeepSeek", Str("DeepSeek"), false);
  m.mnuEngines[7] = b.AddRadio(m.mnuEngine, m.EngineGroup, "mnuEngineCustomAPI", Str("Custom API"), false);
  // The array is indexed by the engine's ordinal, which is also its position in the list.

  m.mnuOCR = b.Top(AMenuBar, "mnuOCR", Str("OCR(&C)"));
  // IsCommandAvailable recognises OCR commands by the mnuOCR prefix of the object name, so a new
  // entry needs that prefix to depend on the OCR engine.
  m.mnuOCRPage = b.Add(m.mnuOCR, "mnuOCRPage", Str("현재 페이지 OCR"), QKeySequence(Qt::CTRL | Qt::Key_R));
  m.mnuOCRDocument = b.Add(m.mnuOCR, "mnuOCRDocument", Str("문서전체 OCR"));
  m.mnuOCRSelect = b.Add(m.mnuOCR, "mnuOCRSelect", Str("선택 영역 OCR"), {}, false);
  m.mnuOCRScreen =
      b.Add(m.mnuOCR, "mnuOCRScreen", Str("화면 OCR"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), false);
  m.mnuOCRImage = b.Add(m.mnuOCR, "mnuOCRImage", Str("이미지 OCR"), {}, false);
  m.mnuOCR->addSeparator();
  m.mnuOCRLanguage = b.Sub(m.mnuOCR, "mnuOCRLanguage", Str("OCR 언어"));
  m.OCRLangGroup = new QActionGroup(AOwner);
  m.OCRLangGroup->setExclusive(true);
  m.mnuOCREng = b.AddRadio(m.mnuOCRLanguage, m.OCRLangGroup, "mnuOCREng", Str("영어"), false);
  m.mnuOCRKor = b.AddRadio(m.mnuOCRLanguage, m.OCRLangGroup, "mnuOCRKor", Str("한국어"), false);
  m.mnuOCRKorEng = b.AddRadio(m.mnuOCRLanguage, m.OCRLangGroup, "mnuOCRKorEng", Str("한국어+영어"), true);

  m.mnuLLM = b.Top(AMenuBar, "mnuLLM", Str("LLM(&L)"));
  m.mnuLLMPageSummary = b.Add(m.mnuLLM, "mnuLLMPageSummary", Str("페이지 요약"));
  m.mnuLLMSummrize = b.Add(m.mnuLLM, "mnuLLMSummrize", Str("문서 요약"));
  m.mnuLLMExplain = b.Add(m.mnuLLM, "mnuLLMExplain", Str("텍스트 설명"));
  m.mnuLLMSummaryDetail = b.Add(m.mnuLLM, "mnuLLMSummaryDetail", Str("요약+설명"), {}, false);
  m.mnuLLMAsk = b.Add(m.mnuLLM, "mnuLLMAsk", Str("질문하기"), QKeySequence(Qt::CTRL | Qt::Key_U));

  m.mnuTools = b.Top(AMenuBar, "mnuTools", Str("도구(&O)"));
  m.mnuPageText = b.Add(m.mnuTools, "mnuPageText", Str("페이지의 텍스트 추출"));
  m.mnuPDFToText = b.Add(m.mnuTools, "mnuPDFToText", Str("PDF의 모든 텍스트를 추출"));
  m.mnuPDFToImage = b.Add(m.mnuTools, "mnuPDFToImage", Str("PDF을 이미지로 변환"));
  m.mnuTools->addSeparator();
  m.mnuPDFMerge = b.Add(m.mnuTools, "mnuPDFMerge", Str("PDF 합치기"));
  m.mnuImahe2PDF = b.Add(m.mnuTools, "mnuImahe2PDF", Str("이미지를 PDF로 변환"));
  m.mnuWordDictionary =
      b.Add(m.mnuTools, "mnuWordDictionary", Str("단어사전"), QKeySequence(Qt::CTRL | Qt::Key_W), false);
  m.mnuTools->addSeparator();
  m.mnuAbout = b.Add(m.mnuTools, "mnuAbout", Str("PDF 번역 프로그램에 대하여..."));
  m.mnuDonation = b.Add(m.mnuTools, "mnuDonation", Str("후원하기"));
  m.mnuHelp = b.Add(m.mnuTools, "mnuHelp", Str("도움말"));

  m.mnuDebugging = b.Top(AMenuBar, "mnuDebugging", Str("디버깅"));
  // Hides the whole menu through its action in the bar. The entries keep their own visibility: if
  // the menu is shown, MenuItem2 appears and mnuPageLayout does not.
  m.mnuDebugging->menuAction()->setVisible(false);
  m.MenuItem2 = b.Add(m.mnuDebugging, "MenuItem2", Str("병렬 문서 번역"));
  m.mnuPageLayout = b.Add(m.mnuDebugging, "mnuPageLayout", Str("페이지 레이아웃 분석"), {}, false);

  // Made without the builder, so the popup menu itself is not in ByName, though its entries are.
  m.PopupMenu = new QMenu(AOwner);
  m.PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  m.mnuPopupMove = b.Sub(m.PopupMenu, "mnuPopupMove", Str("이동"));
  m.mnuPopupFirst = b.Add(m.mnuPopupMove, "mnuPopupFirst", Str("첫페이지"));
  m.mnuPopupPrev = b.Add(m.mnuPopupMove, "mnuPopupPrev", Str("이전 페이지"));
  m.mnuPopupNext = b.Add(m.mnuPopupMove, "mnuPopupNext", Str("다음 페이지"));
  m.mnuPopupLast = b.Add(m.mnuPopupMove, "mnuPopupLast", Str("마지막 페이지"));
  m.mnuPopupZoom = b.Sub(m.PopupMenu, "mnuPopupZoom", Str("확대/축소"));
  m.PopupZoomGroup = new QActionGroup(AOwner);
  m.PopupZoomGroup->setExclusive(true);
  // This list differs from zoomNames: it adds 25 and 175 and has no fit modes. Tags are therefore
  // not interchangeable: 100% is 3 here but 2 in the main zoom menu.
  static const char* const popupNames[10] = {"mnuPopupZoom25",  "mnuPopupZoom50",  "mnuPopupZoom75",
                                             "mnuPopupZoom100", "mnuPopupZoom125", "mnuPopupZoom150",
                                             "mnuPopupZoom175", "mnuPopupZoom200", "mnuPopupZoom300",
                                             "mnuPopupZoom400"};
  for (size_t i = 0; i < PopupZoomEntries.size(); ++i) {
    // Index 3 is mnuPopupZoom100, so the popup starts with 100% checked.
    m.mnuPopupZoomItems[i] =
        b.AddRadio(m.mnuPopupZoom, m.PopupZoomGroup, popupNames[i], Str(PopupZoomEntries[i].Text), i == 3);
    m.mnuPopupZoomItems[i]->setData(static_cast<int>(i));
  }
  m.PopupMenu->addSeparator();
  m.mnuViewSourceText = b.AddCheck(m.PopupMenu, "mnuViewSourceText", Str("마우스 이동시 원문을 보여줌"), false);
  return m;
}

}  // namespace pdft
