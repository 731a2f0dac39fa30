#pragma once
// TfrmMain: the main window. It holds the open document in three page views, hosts every
// command, and reads and writes the window's settings. The window itself builds the
// widgets and routes events; opening, viewing and settings live in their own source
// files (MainWindowDocument.cpp, MainWindowView.cpp, MainWindowConfig.cpp), the menus in
// MainMenus, the recent files in TRecentFiles. GUI thread only.

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "core/pipeline/PageTextModel.h"
#include "core/settings/TranslationTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pdft {

struct TPdfBookmark;
class IUserDialogs;
class TIniFile;
class TPdfControl;
class TRecentFiles;
class TGlobalHotKey;
class TSettingsFiles;
class TSplitterBar;
class TfrmResult;
class TfrmProgress;

// Where the window keeps its files; tests point both folders at a scratch folder.
struct TMainWindowOptions {
  QString AppFolder;      // Config.ini, Models.ini, OpenedFiles.ini; empty = the usual settings folder
  QString CurrentFolder;  // History.ini; empty = the process's current folder
  std::shared_ptr<IUserDialogs> Dialogs;  // null = the Qt dialogs
  bool FirstShowActions = true;           // reopen the last file on first show
  // Files from the command line, opened on first show in place of the last file.
  QStringList StartFiles;
  int StartPage = 0;  // the page to show in the first of them; 0 = the remembered one
};

class TfrmMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMain(const TMainWindowOptions& AOptions = {}, QWidget* AParent = nullptr);
  ~TfrmMain() override;

  // Opening and closing (MainWindowDocument.cpp).
  void OpenPDF(const QString& AFileName);
  void OpenChosenFile(const QString& AFileName);  // the four steps of the dialog and of a drop
  void OpenDroppedFiles(const QStringList& AFiles);
  void OpenRecentFile(const QString& AFileName);
  void mnuOpenClick();
  void mnuCloseFileClick();
  void UpdateControlStates();
  void FirstShow();
  // Whether AFileName opens, asking for its password (up to three tries) when it needs one;
  // APassword is the one that opens it. False (the message shown) when it does not open.
  bool AskDocumentPassword(const QString& AFileName, std::string& APassword);
  // The command line's files (MainWindowStart.cpp): the first opened (at APage when above
  // 0), the others added to the recent files.
  void OpenStartFiles(const QStringList& AFiles, int APage);

  // Settings (MainWindowConfig.cpp).
  void ReadConfig();
  void WriteConfig();
  TEngineInfo GetEngineInfo() const;
  TLanguagePair SelectedLanguage() const;
  QString TargetLangCode() const;
  double LanguageScale() const;
  QString GetFontName() const;
  QString GetTestData() const;
  TTranslationEngine CheckedEngine(bool* AIsDefault = nullptr) const;

  // Viewing and navigation (MainWindowView.cpp).
  void DoZoom();
  void CalcResultPdfSize();
  void SelectZoomEntry(int AEntry);
  int ZoomEntry() const;
  void SpeedButtonZoomInClick();
  void SpeedButtonZoomOutClick();
  void mnuPopupZoomClick(int ATag);
  void FirstPage();
  void PreviousPage();
  void NextPage();
  void LastPage();
  void SpeedButtonPageNumberClick();
  void mnuGotoPageClick();
  void AddBookmarks(QTreeWidgetItem* ANode, const std::vector<TPdfBookmark>& ABookmarks);
  void TreeViewBookmarksExpanding(QTreeWidgetItem* AItem);
  void TreeViewBookmarksClick();
  void SpeedButtonSearchClick();
  // The next (previous) hit of the search box's text in the whole document.
  void SearchStep(bool AForward);
  void mnuSearchClick();
  void FullScreen(bool AValue);
  void mnuToolbarClick();
  void mnuBookmarkClick();
  void mnuBothSrcTgtClick();
  void mnuPrintClick();
  void mnuPDFInformationClick();
  void mnuAboutClick();
  void PdfViewPageChange();
  // Keys of the two source views; true when the key was consumed.
  bool PdfViewKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);

  // Widgets, public so the window's helpers and tests reach them by the names used in
  // the documentation of the commands.
  TMainMenus Menus;
  QWidget* PanelToolbar = nullptr;
  QToolButton* SpeedButtonOpenPdf = nullptr;
  QToolButton* SpeedButtonTranslate = nullptr;
  QToolButton* SpeedButtonTranslateSelected = nullptr;
  QToolButton* SpeedButtonTranslatePDF = nullptr;
  QToolButton* SpeedButtonPrint = nullptr;
  QToolButton* SpeedButtonFirstPage = nullptr;
  QToolButton* SpeedButtonPreviousPage = nullptr;
  QToolButton* SpeedButtonPageNumber = nullptr;
  QToolButton* SpeedButtonNextPage = nullptr;
  QToolButton* SpeedButtonLastPage = nullptr;
  QToolButton* SpeedButtonZoomOut = nullptr;
  QToolButton* SpeedButtonZoomIn = nullptr;
  QComboBox* ComboBoxZoom = nullptr;
  QLineEdit* EditSearch = nullptr;
  QToolButton* SpeedButtonSearch = nullptr;
  QComboBox* cbxEngine = nullptr;
  QComboBox* cbxSourceLang = nullptr;
  QComboBox* cbxTargetLang = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabPDF = nullptr;
  QWidget* TabPDFTgt = nullptr;
  QWidget* TabText = nullptr;
  QSplitter* SplitterPDF = nullptr;  // tree | ScrollBox | plLLM; its handles are SplitterLeft and SplitterLLM
  QTreeWidget* TreeViewBookmarks = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QWidget* plLLM = nullptr;
  QScrollArea* ScrollBoxKR = nullptr;
  TSplitterBar* PdfSplitter = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, 5> StatusPanels{};
  TPdfControl* PdfViewC = nullptr;
  TPdfControl* PdfControlSrc = nullptr;
  TPdfControl* PdfControlTgt = nullptr;
  TfrmResult* frmResult = nullptr;
  // The progress window of page-by-page commands; created hidden with the window.
  TfrmProgress* frmProgress = nullptr;

  // State named as in the command descriptions.
  TArrayPdfRect FRects;
  QString FPDFName;
  bool FDocumentOCR = false;
  bool FStart = false;
  bool FStop = false;
  double ShiftX = 0;
  double ShiftY = 0;
  // A local translation server started by the window, ended with its descendants at exit.
  // No command starts one yet.
  QProcess* FServerProcess = nullptr;
  uint32_t FServerProcessID = 0;
  // Identifier of the registered global hot key Ctrl+Shift+C (0 when registration failed).
  int FHotKey1 = 0;

  TIniFile* ConfigIni() const;
  TIniFile* ModelsIni() const;
  TIniFile* OpenedIni() const;
  // The settings files and the folders they were found with (null after shutdown).
  const TSettingsFiles* Settings() const { return FSettings.get(); }
  TRecentFiles* RecentFiles() const { return FRecentFiles.get(); }
  IUserDialogs& Dialogs() const { return *FDialogs; }
  QString AppFolder() const { return FAppFolder; }
  // Pixels per inch of the screen showing the window (Qt's logical DPI).
  double ScreenDpi() const;
  // True while a document is open in the source view.
  bool DocumentOpen() const;
  QString PageButtonText() const;
  // Translations of this successors attach here; until then their commands stay
  // disabled whatever the document state is.
  bool IsCommandAvailable(const QAction* AAction) const;
  // Whether an OCR engine exists (set by the OCR commands); the OCR menu follows it.
  std::function<bool()> OcrAvailable;

signals:
  // An URI link (or a web address in the text) was clicked in the source view; it is not opened.
  void UriLinkClicked(const QString& AUrl);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void moveEvent(QMoveEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  // MainWindowUi.cpp
  void BuildUi();
  void BuildToolbar();
  void BuildTabs();
  void BuildStatusBar();
  void CreatePdfControls();
  void ConnectCommands();
  void FillLanguageLists();
  void RebuildRecentMenu();
  void cbxEngineChange(int AIndex);
  void EngineMenuClick(QAction* AAction);
  void SourceLangChange(int AIndex);
  void TargetLangChange(int AIndex);
  void PdfSplitterMoved(int ALeft);
  bool WindowKeyDown(QKeyEvent* AEvent);
  bool WindowKeyUp(QKeyEvent* AEvent);
  void Shutdown();
  void RememberPanelWidths();
  // After the document was closed: title, status bar, outline, views and commands as
  // without a document.
  void ClearDocumentState();
  void ApplyPanelWidths();

  QString FAppFolder;
  QString FCurrentFolder;
  std::shared_ptr<IUserDialogs> FDialogs;
  std::unique_ptr<TSettingsFiles> FSettings;
  std::unique_ptr<TRecentFiles> FRecentFiles;
  TGlobalHotKey* FHotKey = nullptr;
  bool FFirstShowActions = true;
  QStringList FStartFiles;
  int FStartPage = 0;
  bool FFirstShown = false;
  bool FShutdownDone = false;
  bool FInZoom = false;
  int FTreeviewWidth = 232;
  int FLLMPanelWidth = 318;
  Qt::WindowStates FStateBeforeFullScreen = Qt::WindowNoState;
  // The frame corner and client size of the window in its normal state (not maximized or
  // full screen), as stored by WriteConfig.
  QPoint FNormalCorner;
  QSize FNormalSize;
};

}  // namespace pdft
