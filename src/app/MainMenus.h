#pragma once
// The main window's menus, built in code: every item is a QAction whose object name is
// the item's name (mnuOpen, mnuZoom50, ...), so the window, the toolbar and the tests
// reach them by name. GUI thread only.

#include <QHash>
#include <QString>
#include <array>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

namespace pdft {

struct TMainMenus {
  QMenu* mnuFile = nullptr;
  QAction* mnuOpen = nullptr;
  QMenu* mnuRecentFiles = nullptr;
  QAction* mnuConfigration = nullptr;
  QAction* mnuPDFInformation = nullptr;
  QAction* mnuSavePDF = nullptr;
  QAction* mnuSaveForm = nullptr;
  QAction* mnuCloseFile = nullptr;
  QMenu* mnuFileConvert = nullptr;
  QAction* mnuTextToPDF = nullptr;
  QAction* mnuWordToPDF = nullptr;
  QAction* mnuPrint = nullptr;
  QAction* mnuClose = nullptr;

  QMenu* mnuView = nullptr;
  QMenu* mnuPageNavigation = nullptr;
  QAction* mnuFirstPage = nullptr;
  QAction* mnuPreviousPage = nullptr;
  QAction* mnuNextPage = nullptr;
  QAction* mnuLastPage = nullptr;
  QAction* mnuGotoPage = nullptr;
  QMenu* mnuZoom = nullptr;
  std::array<QAction*, 11> mnuZoomItems{};  // tag = entry of the zoom list
  QAction* mnuSearch = nullptr;
  QAction* mnuBothSrcTgt = nullptr;
  QAction* mnuToolbar = nullptr;
  QAction* mnuBookmark = nullptr;
  QAction* mnuLLMPanel = nullptr;
  QAction* mnuFullScreen = nullptr;

  QMenu* mnuTranslation = nullptr;
  QAction* mnuTranslatePage = nullptr;
  QAction* mnuTranslateSelText = nullptr;
  QAction* mnuTranslateDocument = nullptr;
  QAction* mnuTextOnly = nullptr;
  QMenu* mnuEngine = nullptr;
  QActionGroup* EngineGroup = nullptr;
  QAction* mnuEngineDefault = nullptr;
  // Indexed by TTranslationEngine ordinal (the toolbar list position).
  std::array<QAction*, 8> mnuEngines{};

  QMenu* mnuOCR = nullptr;
  QAction* mnuOCRPage = nullptr;
  QAction* mnuOCRDocument = nullptr;
  QAction* mnuOCRSelect = nullptr;
  QAction* mnuOCRScreen = nullptr;
  QAction* mnuOCRImage = nullptr;
  QMenu* mnuOCRLanguage = nullptr;
  QActionGroup* OCRLangGroup = nullptr;
  QAction* mnuOCREng = nullptr;
  QAction* mnuOCRKor = nullptr;
  QAction* mnuOCRKorEng = nullptr;

  QMenu* mnuLLM = nullptr;
  QAction* mnuLLMPageSummary = nullptr;
  QAction* mnuLLMSummrize = nullptr;
  QAction* mnuLLMExplain = nullptr;
  QAction* mnuLLMSummaryDetail = nullptr;
  QAction* mnuLLMAsk = nullptr;

  QMenu* mnuTools = nullptr;
  QAction* mnuPageText = nullptr;
  QAction* mnuPDFToText = nullptr;
  QAction* mnuPDFToImage = nullptr;
  QAction* mnuPDFMerge = nullptr;
  QAction* mnuImahe2PDF = nullptr;
  QAction* mnuWordDictionary = nullptr;
  QAction* mnuAbout = nullptr;
  QAction* mnuDonation = nullptr;
  QAction* mnuHelp = nullptr;

  QMenu* mnuDebugging = nullptr;
  QAction* MenuItem2 = nullptr;
  QAction* mnuPageLayout = nullptr;

  // The popup menu of the translated view.
  QMenu* PopupMenu = nullptr;
  QMenu* mnuPopupMove = nullptr;
  QAction* mnuPopupFirst = nullptr;
  QAction* mnuPopupPrev = nullptr;
  QAction* mnuPopupNext = nullptr;
  QAction* mnuPopupLast = nullptr;
  QMenu* mnuPopupZoom = nullptr;
  QActionGroup* PopupZoomGroup = nullptr;
  std::array<QAction*, 10> mnuPopupZoomItems{};  // tag 0..9
  QAction* mnuViewSourceText = nullptr;

  // Every action by object name.
  QHash<QString, QAction*> ByName;
  QAction* Action(const QString& AName) const { return ByName.value(AName, nullptr); }
};

// Builds all menus into AMenuBar (and the popup menu, parented to AOwner); connects nothing.
TMainMenus BuildMainMenus(QMenuBar* AMenuBar, QWidget* AOwner);

}  // namespace pdft
