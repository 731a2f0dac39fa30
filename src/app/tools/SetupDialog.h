#pragma once
// TfrmSetup: the modal "환경설정" dialog. It edits Config.ini through the settings store:
// general and display options, the fonts of the main window and of the result window,
// the page font and its fixed size, the engines' keys, models and servers, the custom
// endpoint, the language pair, table/figure/form handling, the layout method, and the
// service hosts, detector threads and request retries ("고급"), the requests of a document
// translation in flight at once and the translation cache (on/off, size, emptied by a
// button after a confirmation). OK writes every key and
// applies the values to the main window and the result window at once; Cancel writes
// nothing.
//
// Keys are shown masked and are written only when the user changed them, so a sealed
// key is never rewritten by a dialog that was merely confirmed. GUI thread only.

#include <QDialog>
#include <QFont>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace pdft {

class TIniFile;
class TfrmMain;

// What the dialog reads besides the settings files; tests point them at scratch folders.
struct TSetupDialogOptions {
  TIniFile* Config = nullptr;  // null: OK writes and reloads nothing
  TIniFile* Models = nullptr;
  QString FontsFolder;         // the "fonts" folder beside the program
  QString LayoutModelFile;     // "doclayout_yolo.onnx": without it the rules are used
  // The installed faces are looked up for the page-font list (off in tests that count
  // exactly the folder's files).
  bool ListInstalledFonts = true;

  // The main window's files and folders.
  static TSetupDialogOptions ForWindow(TfrmMain& AMain);
};

class TfrmSetup : public QDialog {
  Q_OBJECT
public:
  // AMain receives the new values on OK (its ReadConfig and that of its result window);
  // null applies nothing.
  TfrmSetup(TfrmMain* AMain, const TSetupDialogOptions& AOptions, QWidget* AParent = nullptr);

  void FormCreate();
  void ReadConfig();
  void WriteConfig();
  void LoadPdfFonts();
  void LoadModelList();
  void btnOKClick();
  void edFontNameButtonClick();
  void edMainFontNameButtonClick();
  // Empties the translation cache once the user confirmed, and says how it went.
  void btnClearCacheClick();

  // The font dialog; false when cancelled. Tests replace it.
  std::function<bool(QFont& AFont)> ChooseFont;

  // The controls, by the names the settings are documented with.
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabGeneral = nullptr;
  QWidget* TabTranslation = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  // 일반
  QCheckBox* chkLastRecentFile = nullptr;
  QComboBox* cbxPdfFont = nullptr;
  QCheckBox* chkPDFFontSize = nullptr;
  QSpinBox* sePDFFontSize = nullptr;
  // 번역결과 창
  QLineEdit* edFontName = nullptr;
  QToolButton* edFontNameButton = nullptr;
  QSpinBox* seFontSize = nullptr;
  QSpinBox* seTransparent = nullptr;
  // 화면
  QLineEdit* edMainFontName = nullptr;
  QToolButton* edMainFontNameButton = nullptr;
  QSpinBox* seMainFontSize = nullptr;
  QCheckBox* chkShowTargetText = nullptr;
  QCheckBox* chkShowSourceText = nullptr;
  QCheckBox* chkImmediateTranslate = nullptr;
  // 서버 (hidden)
  QGroupBox* grpServer = nullptr;
  QLineEdit* ledDefaultEngine = nullptr;
  QCheckBox* chkRunServer = nullptr;
  QCheckBox* chkNoServer = nullptr;
  // 고급
  QLineEdit* ledEndpointGoogle = nullptr;
  QLineEdit* ledEndpointDeepLPro = nullptr;
  QLineEdit* ledEndpointDeepLFree = nullptr;
  QLineEdit* ledEndpointOpenAI = nullptr;
  QLineEdit* ledEndpointDeepSeek = nullptr;
  QLineEdit* ledEndpointGemini = nullptr;
  QLineEdit* ledEndpointAnthropic = nullptr;
  QSpinBox* seLayoutThreads = nullptr;
  QSpinBox* seRetries = nullptr;
  // 번역 엔진
  QLineEdit* ledDeepLKey = nullptr;
  QCheckBox* chkDeepLPro = nullptr;
  QLineEdit* ledOpenAIKey = nullptr;
  QComboBox* cbxGPTModel = nullptr;
  QLineEdit* ledGeminiKey = nullptr;
  QComboBox* cbxGeminiModel = nullptr;
  QLineEdit* ledClaudeKey = nullptr;
  QComboBox* cbxClaudeModel = nullptr;
  QLineEdit* ledDeepseekKey = nullptr;
  QComboBox* cbxDeepseekModel = nullptr;
  QLineEdit* ledOllamaURL = nullptr;
  QComboBox* cbxOllamaModel = nullptr;
  // Custom API
  QLineEdit* ledCustomURL = nullptr;
  QLineEdit* ledCustomAPIKey = nullptr;
  QLineEdit* ledCustomModel = nullptr;
  // 번역
  QCheckBox* chkTable = nullptr;
  QCheckBox* chkFigure = nullptr;
  QCheckBox* chkNoFormImage = nullptr;
  QComboBox* cbxLayoutMethod = nullptr;
  QLabel* lblLayoutNote = nullptr;
  QSpinBox* seConcurrency = nullptr;
  QCheckBox* chkCache = nullptr;
  QSpinBox* seCacheSize = nullptr;
  QPushButton* btnClearCache = nullptr;
  // 번역 언어
  QComboBox* cbxSourceLang = nullptr;
  QComboBox* cbxTargetLang = nullptr;

private:
  void BuildUi();
  QWidget* BuildGeneralTab();
  QWidget* BuildTranslationTab();
  // A fixed-list combo shows a stored value that is not among its items as an extra item,
  // so that OK writes it back unchanged.
  static void SelectText(QComboBox* ACombo, const QString& AText);
  bool ChooseFontFor(const QString& AName, int ASize, QLineEdit* ANameField, QSpinBox* ASizeField);

  TfrmMain* FMain = nullptr;
  TSetupDialogOptions FOptions;
  // The keys as they were read (clear), to tell a changed key from an untouched one.
  QString FKeysRead[6];
};

}  // namespace pdft
