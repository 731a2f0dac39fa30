/*
 * Builds the modal settings dialog, fills it from the settings file and writes it back on OK. The
 * constructor creates the widgets, fills the combo lists and then loads the stored values, in that
 * order, since loading selects among entries that must already be there. Until OK is pressed,
 * edits live in the widgets alone; clearing the translation cache is the exception and acts at
 * once. On OK the main window and result window store their state first, then the dialog writes
 * its fields, then both windows read the settings back. The settings file and the main window may
 * both be null, and the handlers check for that.
 */
#include "app/tools/SetupDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/QtText.h"
#include "app/ResultWindow.h"
#include "app/UserDialogs.h"
#include "core/engines/TranslationCache.h"
#include "core/pdf/InstalledFonts.h"
#include "core/pipeline/DocumentJob.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EffectiveLayout.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TranslationTypes.h"

namespace pdft {

namespace {

// Built-in model names. FormCreate puts them in first, and LoadModelList replaces a list when the
// models file supplies one. Removing a name here does not lose a user's stored choice, because
// SelectText adds a stored value that is absent from the list.
const char* const GPTModels[] = {"gpt-5.4-nano", "gpt-5.4-mini", "gpt-5.4", "gpt-5.5"};
const char* const GeminiModels[] = {"gemini-3.5-flash", "gemini-3.1-flash-lite", "gemini-3-flash-preview",
                                    "gemini-3.1-pro-preview"};
const char* const ClaudeModels[] = {"claude-opus-4-7", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"};
// LoadModelList has no call for this combo, so the built-in names stay its whole list apart from a
// stored value added by SelectText.
const char* const DeepseekModels[] = {"deepseek-chat", "deepseek-reasoner"};
const char* const OllamaModels[] = {"gpt-oss:20b",  "deepseek-r1:1.5b", "deepseek-r1:7b", "deepseek-r1:8b",
                                    "gemma4:31b",   "gemma4:26b",       "gemma4:e4b",     "gemma4:e2b",
                                    "qwen3.6:27b",  "qwen3.6:35b",      "qwen3.6:27b-coding-nvfp4"};

// The key fields in the order of FKeysRead.
const TIniSecretKey* const SecretOrder[6] = {&cfg::DeepLAPIKey, &cfg::OpenAIAPIKey, &cfg::GeminiKey,
                                             &cfg::ClaudeKey,   &cfg::DeepseekKey,  &cfg::CustomAPIKey};

// N is deduced from the array, so the loop always fits the list's length; a plain pointer would
// not compile here. The items carry no user data, which is why SelectText falls back to findText
// and WriteConfig to the visible text.
template <size_t N>
void Fill(QComboBox* ACombo, const char* const (&AItems)[N]) {
  ACombo->clear();
  for (const char* item : AItems) ACombo->addItem(QString::fromUtf8(item));
}

// Password echo masks the display only: text() still returns the real key, which the comparison in
// WriteConfig relies on.
QLineEdit* KeyField(QWidget* AParent, const char* AName) {
  auto* e = new QLineEdit(AParent);
  e->setObjectName(QString::fromLatin1(AName));
  e->setEchoMode(QLineEdit::Password);
  return e;
}

QLineEdit* TextField(QWidget* AParent, const char* AName) {
  auto* e = new QLineEdit(AParent);
  e->setObjectName(QString::fromLatin1(AName));
  return e;
}

// The range is also a guard when loading: QSpinBox::setValue pulls a value outside it to the
// nearest end. With 8 to 72, a stored size of 5 shows as 8, and OK then writes 8.
QSpinBox* Number(QWidget* AParent, const char* AName, int AMin, int AMax) {
  auto* s = new QSpinBox(AParent);
  s->setObjectName(QString::fromLatin1(AName));
  s->setRange(AMin, AMax);
  s->setMaximumWidth(90);
  return s;
}

// Captions are Korean and must go through fromUtf8; object names are plain ASCII, so fromLatin1 is
// enough for them.
QCheckBox* Check(QWidget* AParent, const char* AName, const char* ACaption) {
  auto* c = new QCheckBox(QString::fromUtf8(ACaption), AParent);
  c->setObjectName(QString::fromLatin1(AName));
  return c;
}

// An editable combo accepts a value outside its list. SelectText and comboValue both branch on
// this flag, so changing it for a combo changes how its value is loaded and stored.
QComboBox* Combo(QWidget* AParent, const char* AName, bool AEditable = false) {
  auto* c = new QComboBox(AParent);
  c->setObjectName(QString::fromLatin1(AName));
  c->setEditable(AEditable);
  return c;
}

QString Str(const char* AText) { return QString::fromUtf8(AText); }

}  // namespace

// Collects the dialog's inputs from a running main window. When the window has no settings object,
// the two paths stay empty and LoadPdfFonts skips the fonts folder.
TSetupDialogOptions TSetupDialogOptions::ForWindow(TfrmMain& AMain) {
  TSetupDialogOptions o;
  o.Config = AMain.ConfigIni();
  o.Models = AMain.ModelsIni();
  if (const TSettingsFiles* s = AMain.Settings()) {
    o.FontsFolder = FromPath(s->Paths().FontsDir());
    o.LayoutModelFile = FromPath(s->Paths().LayoutModelFile());
  }
  return o;
}

// AMain may be null; the dialog then has whatever parent was passed and later code tests FMain
// before using it. BuildUi must run before FormCreate, which uses the widget pointers without
// checking them.
TfrmSetup::TfrmSetup(TfrmMain* AMain, const TSetupDialogOptions& AOptions, QWidget* AParent)
    : QDialog(AParent ? AParent : AMain), FMain(AMain), FOptions(AOptions) {
  setObjectName(QStringLiteral("frmSetup"));
  // The font picker is a replaceable function so that it can run without the system dialog. Its
  // contract is to return false on cancel and leave AFont untouched, and to change AFont only when
  // returning true.
  ChooseFont = [this](QFont& AFont) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, AFont, this, QStringLiteral("글꼴"));
    if (ok) AFont = chosen;
    return ok;
  };
  BuildUi();
  FormCreate();
}

void TfrmSetup::BuildUi() {
  setWindowTitle(QStringLiteral("환경설정"));
  setModal(true);
  // Given before the dialog is first shown, because setWindowFlags hides a widget that is already
  // visible.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(955, 516);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // Both tabs have to be built before the connect calls below, since the two font buttons wired
  // there are created in BuildGeneralTab.
  TabGeneral = BuildGeneralTab();
  TabTranslation = BuildTranslationTab();
  PageControl1->addTab(TabGeneral, QStringLiteral("일반"));
  PageControl1->addTab(TabTranslation, QStringLiteral("번역"));
  layout->addWidget(PageControl1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("확인"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("취소"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSetup::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edFontNameButton, &QToolButton::clicked, this, &TfrmSetup::edFontNameButtonClick);
  connect(edMainFontNameButton, &QToolButton::clicked, this, &TfrmSetup::edMainFontNameButtonClick);
  // Centres the dialog by subtracting its own middle from the screen's. At 955 x 516 the middle is
  // (477, 257); on an available area of 1920 x 1040 at the origin the centre is (959, 519), so the
  // top left corner goes to (482, 262).
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

QWidget* TfrmSetup::BuildGeneralTab() {
  // Created without a parent; addTab in BuildUi hands the page to the tab widget, which then owns
  // it and the controls on it.
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabGeneral"));
  auto* grid = new QGridLayout(tab);

  auto* general = new QGroupBox(QStringLiteral("일반"), tab);
  auto* g = new QFormLayout(general);
  chkLastRecentFile = Check(general, "chkLastRecentFile", "재시작시 가장 최근 작업 파일 열기");
  g->addRow(chkLastRecentFile);
  cbxPdfFont = Combo(general, "cbxPdfFont");
  cbxPdfFont->setMinimumWidth(220);
  g->addRow(QStringLiteral("PDF 글꼴"), cbxPdfFont);
  chkPDFFontSize = Check(general, "chkPDFFontSize", "PDF 글꼴 크기");
  sePDFFontSize = Number(general, "sePDFFontSize", 8, 72);
  g->addRow(chkPDFFontSize, sePDFFontSize);
  grid->addWidget(general, 0, 0);

  auto* result = new QGroupBox(QStringLiteral("번역결과 창"), tab);
  auto* r = new QFormLayout(result);
  edFontName = TextField(result, "edFontName");
  edFontNameButton = new QToolButton(result);
  edFontNameButton->setObjectName(QStringLiteral("edFontNameButton"));
  edFontNameButton->setText(QStringLiteral("..."));
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(edFontName, 1);
  fontRow->addWidget(edFontNameButton);
  r->addRow(QStringLiteral("글꼴명"), fontRow);
  seFontSize = Number(result, "seFontSize", 8, 72);
  r->addRow(QStringLiteral("글꼴크기"), seFontSize);
  seTransparent = Number(result, "seTransparent", 0, 255);
  auto* transparentRow = new QHBoxLayout;
  transparentRow->addWidget(seTransparent);
  transparentRow->addWidget(new QLabel(QStringLiteral("(0: 완전 투명, 255: 불투명)"), result), 1);
  r->addRow(QStringLiteral("투명도"), transparentRow);
  grid->addWidget(result, 1, 0);

  auto* screenGroup = new QGroupBox(QStringLiteral("화면"), tab);
  auto* s = new QFormLayout(screenGroup);
  edMainFontName = TextField(screenGroup, "edMainFontName");
  edMainFontNameButton = new QToolButton(screenGroup);
  edMainFontNameButton->setObjectName(QStringLiteral("edMainFontNameButton"));
  edMainFontNameButton->setText(QStringLiteral("..."));
  auto* mainFontRow = new QHBoxLayout;
  mainFontRow->addWidget(edMainFontName, 1);
  mainFontRow->addWidget(edMainFontNameButton);
  s->addRow(QStringLiteral("글꼴명"), mainFontRow);
  seMainFontSize = Number(screenGroup, "seMainFontSize", 8, 72);
  s->addRow(QStringLiteral("글꼴크기"), seMainFontSize);
  chkShowTargetText = Check(screenGroup, "chkShowTargetText", "PDF 뷰어에서 마우스 이동시 번역된 텍스트를 보여줌");
  chkShowSourceText = Check(screenGroup, "chkShowSourceText", "번역PDF 뷰어에서 마우스 이동시 원문 텍스트를 보여줌");
  chkImmediateTranslate = Check(screenGroup, "chkImmediateTranslate", "PDF에서 문장 선택시 즉시 번역");
  s->addRow(chkShowTargetText);
  s->addRow(chkShowSourceText);
  s->addRow(chkImmediateTranslate);
  grid->addWidget(screenGroup, 0, 1);

  // This group is not placed in the grid and is hidden explicitly, so it does not appear with the
  // tab. Its fields must still exist: ReadConfig fills them and WriteConfig stores them, which
  // carries the server settings through an OK unchanged.
  grpServer = new QGroupBox(QStringLiteral("서버"), tab);
  grpServer->setObjectName(QStringLiteral("grpServer"));
  auto* sv = new QFormLayout(grpServer);
  ledDefaultEngine = TextField(grpServer, "ledDefaultEngine");
  sv->addRow(QStringLiteral("서버 URL"), ledDefaultEngine);
  chkRunServer = Check(grpServer, "chkRunServer", "프로그램 시작 시 번역 서버도 같이 구동 ");
  chkNoServer = Check(grpServer, "chkNoServer", "번역 서버를 사용하지 않음");
  sv->addRow(chkRunServer);
  sv->addRow(chkNoServer);
  grpServer->hide();

  auto* advanced = new QGroupBox(QStringLiteral("고급"), tab);
  advanced->setObjectName(QStringLiteral("grpAdvanced"));
  auto* a = new QFormLayout(advanced);
  const TEngineEndpoints defaults;
  // The standard address appears only as placeholder text. text() does not return a placeholder,
  // so a field left blank is stored as an empty string and the default is not copied into the
  // settings file.
  auto endpoint = [&](const char* AName, const char* ALabel, const std::string& ADefault) {
    QLineEdit* e = TextField(advanced, AName);
    e->setPlaceholderText(FromUtf8(ADefault));
    a->addRow(Str(ALabel), e);
    return e;
  };
  ledEndpointGoogle = endpoint("ledEndpointGoogle", "Google 주소", defaults.Google);
  ledEndpointDeepLPro = endpoint("ledEndpointDeepLPro", "DeepL Pro 주소", defaults.DeepLPro);
  ledEndpointDeepLFree = endpoint("ledEndpointDeepLFree", "DeepL Free 주소", defaults.DeepLFree);
  ledEndpointOpenAI = endpoint("ledEndpointOpenAI", "OpenAI 주소", defaults.OpenAI);
  ledEndpointDeepSeek = endpoint("ledEndpointDeepSeek", "DeepSeek 주소", defaults.DeepSeek);
  ledEndpointGemini = endpoint("ledEndpointGemini", "Gemini 주소", defaults.Gemini);
  ledEndpointAnthropic = endpoint("ledEndpointAnthropic", "Claude 주소", defaults.Anthropic);
  seLayoutThreads = Number(advanced, "seLayoutThreads", 0, 64);
  // A spin box shows its special text at the minimum of its range, so the value 0 reads as "자동".
  // Raising the minimum would attach that text to a real thread count.
  seLayoutThreads->setSpecialValueText(QStringLiteral("자동"));
  a->addRow(QStringLiteral("레이아웃 분석 스레드"), seLayoutThreads);
  seRetries = Number(advanced, "seRetries", 0, 10);
  a->addRow(QStringLiteral("요청 재시도 횟수"), seRetries);
  // Spans rows 1 and 2 of the right column, beside the result group in row 1. The stretch goes to
  // row 2, so spare height falls there and does not pull the left groups apart.
  grid->addWidget(advanced, 1, 1, 2, 1);
  grid->setRowStretch(2, 1);
  return tab;
}

// Lays out the engines across the full width, the custom API and translation options side by side
// below them, and the language pair at the bottom. Values are not set here; FormCreate and
// ReadConfig do that.
QWidget* TfrmSetup::BuildTranslationTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabTranslation"));
  auto* grid = new QGridLayout(tab);

  auto* engines = new QGroupBox(QStringLiteral("번역 엔진"), tab);
  auto* e = new QGridLayout(engines);
  int row = 0;
  // Adds one engine line: key label, key field, model label, model combo in columns 0 to 3. It
  // takes the member pointers by reference to assign them, and advances row, so the calls must
  // stay in display order.
  auto keyRow = [&](QLineEdit*& AKey, const char* AKeyName, const char* AKeyLabel, QComboBox*& ACombo,
                    const char* AComboName, const char* AComboLabel, bool AEditable) {
    AKey = KeyField(engines, AKeyName);
    e->addWidget(new QLabel(Str(AKeyLabel), engines), row, 0);
    e->addWidget(AKey, row, 1);
    ACombo = Combo(engines, AComboName, AEditable);
    ACombo->setMinimumWidth(200);
    e->addWidget(new QLabel(Str(AComboLabel), engines), row, 2);
    e->addWidget(ACombo, row, 3);
    ++row;
  };
  ledDeepLKey = KeyField(engines, "ledDeepLKey");
  e->addWidget(new QLabel(QStringLiteral("DeepL Key"), engines), row, 0);
  e->addWidget(ledDeepLKey, row, 1);
  chkDeepLPro = Check(engines, "chkDeepLPro", "DeepL 번역 시 Pro(유료 버전) 사용");
  // DeepL has no model to choose, so its line is built by hand and the check box takes the two
  // columns that hold the label and combo on the other lines.
  e->addWidget(chkDeepLPro, row, 2, 1, 2);
  ++row;
  keyRow(ledOpenAIKey, "ledOpenAIKey", "ChatGPT Key", cbxGPTModel, "cbxGPTModel", "ChatGPT 모델", false);
  keyRow(ledGeminiKey, "ledGeminiKey", "Gemini Key", cbxGeminiModel, "cbxGeminiModel", "Gemini 모델", false);
  keyRow(ledClaudeKey, "ledClaudeKey", "Claude Key", cbxClaudeModel, "cbxClaudeModel", "Claude 모델", false);
  keyRow(ledDeepseekKey, "ledDeepseekKey", "DeepSeek Key", cbxDeepseekModel, "cbxDeepseekModel", "DeepSeek 모델",
         false);
  ledOllamaURL = TextField(engines, "ledOllamaURL");
  e->addWidget(new QLabel(QStringLiteral("Ollama URL"), engines), row, 0);
  e->addWidget(ledOllamaURL, row, 1);
  // Editable, unlike the other model combos, so that a model name missing from the list can be
  // typed in.
  cbxOllamaModel = Combo(engines, "cbxOllamaModel", true);
  e->addWidget(new QLabel(QStringLiteral("Ollama 모델"), engines), row, 2);
  e->addWidget(cbxOllamaModel, row, 3);
  e->setColumnStretch(1, 1);
  grid->addWidget(engines, 0, 0, 1, 2);

  auto* custom = new QGroupBox(QStringLiteral("Custom API"), tab);
  auto* c = new QFormLayout(custom);
  ledCustomURL = TextField(custom, "ledCustomURL");
  ledCustomAPIKey = KeyField(custom, "ledCustomAPIKey");
  ledCustomModel = TextField(custom, "ledCustomModel");
  c->addRow(QStringLiteral("URL"), ledCustomURL);
  c->addRow(QStringLiteral("API Key"), ledCustomAPIKey);
  c->addRow(QStringLiteral("모델"), ledCustomModel);
  grid->addWidget(custom, 1, 0);

  auto* translation = new QGroupBox(QStringLiteral("번역"), tab);
  auto* t = new QFormLayout(translation);
  chkTable = Check(translation, "chkTable", "표 안에 있는 텍스트 번역");
  chkFigure = Check(translation, "chkFigure", "그림/도표 안의 텍스트 번역");
  chkNoFormImage = Check(translation, "chkNoFormImage", "Form 안의 이미지 무시");
  t->addRow(chkTable);
  t->addRow(chkFigure);
  t->addRow(chkNoFormImage);
  cbxLayoutMethod = Combo(translation, "cbxLayoutMethod");
  // The order matters: ReadConfig and WriteConfig treat index 0 as the AI method and index 1 as
  // the rules.
  cbxLayoutMethod->addItems({QStringLiteral("AI 기반"), QStringLiteral("규칙 기반")});
  t->addRow(QStringLiteral("Layout 분석"), cbxLayoutMethod);
  lblLayoutNote = new QLabel(translation);
  lblLayoutNote->setObjectName(QStringLiteral("lblLayoutNote"));
  lblLayoutNote->setWordWrap(true);
  // Stays hidden unless ReadConfig finds that the layout model is missing.
  lblLayoutNote->hide();
  t->addRow(lblLayoutNote);
  // MaxConcurrency is also the upper bound of the clamp in ReadConfig; keep the two the same.
  seConcurrency = Number(translation, "seConcurrency", 1, MaxConcurrency);
  seConcurrency->setToolTip(QStringLiteral("문서 번역에서 한꺼번에 번역하는 페이지 수이자 동시에 보내는 요청 수 (1: 한 페이지씩)"));
  t->addRow(QStringLiteral("동시 번역 페이지 수"), seConcurrency);
  chkCache = Check(translation, "chkCache", "번역 캐시 사용 (같은 문장은 다시 요청하지 않음)");
  t->addRow(chkCache);
  seCacheSize = Number(translation, "seCacheSize", 1, 65536);
  seCacheSize->setSuffix(QStringLiteral(" MB"));
  btnClearCache = new QPushButton(QStringLiteral("캐시 비우기"), translation);
  btnClearCache->setObjectName(QStringLiteral("btnClearCache"));
  auto* cacheRow = new QHBoxLayout;
  cacheRow->addWidget(seCacheSize);
  cacheRow->addWidget(btnClearCache);
  cacheRow->addStretch(1);
  t->addRow(QStringLiteral("캐시 크기"), cacheRow);
  // Keeps the size field in step with user clicks. The signal fires only when the state changes,
  // so ReadConfig sets the initial enabled state itself.
  connect(chkCache, &QCheckBox::toggled, seCacheSize, &QWidget::setEnabled);
  connect(btnClearCache, &QPushButton::clicked, this, &TfrmSetup::btnClearCacheClick);
  grid->addWidget(translation, 1, 1);

  auto* languages = new QGroupBox(QStringLiteral("번역 언어"), tab);
  auto* l = new QHBoxLayout(languages);
  cbxSourceLang = Combo(languages, "cbxSourceLang");
  cbxTargetLang = Combo(languages, "cbxTargetLang");
  l->addWidget(new QLabel(QStringLiteral("소스 언어"), languages));
  l->addWidget(cbxSourceLang);
  l->addWidget(new QLabel(QStringLiteral("=>"), languages));
  l->addWidget(new QLabel(QStringLiteral("목표 언어"), languages));
  l->addWidget(cbxTargetLang);
  l->addStretch(1);
  grid->addWidget(languages, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return tab;
}

// The order is binding. The Fill calls and LoadModelList clear their combos, so running either
// after ReadConfig would drop the stored selection along with any entry SelectText had added for
// it.
void TfrmSetup::FormCreate() {
  for (const TTranslationLanguage& lang : Languages) cbxSourceLang->addItem(FromUtf8(lang.Name));
  for (const TTranslationLanguage& lang : Languages) cbxTargetLang->addItem(FromUtf8(lang.Name));
  // Starting rows for the language pair. They remain in effect when ReadConfig does not find the
  // stored name in the list, and they depend on the order of Languages.
  cbxSourceLang->setCurrentIndex(1);
  cbxTargetLang->setCurrentIndex(0);
  Fill(cbxGPTModel, GPTModels);
  Fill(cbxGeminiModel, GeminiModels);
  Fill(cbxClaudeModel, ClaudeModels);
  Fill(cbxDeepseekModel, DeepseekModels);
  Fill(cbxOllamaModel, OllamaModels);
  LoadPdfFonts();
  LoadModelList();
  ReadConfig();
  PageControl1->setCurrentIndex(0);
}

// Lists the files of the fonts folder first, then faces installed on the system. The item data is
// the bare stem in both cases, and that is what gets stored; the visible label may differ.
void TfrmSetup::LoadPdfFonts() {
  cbxPdfFont->clear();
  QStringList stems;
  if (!FOptions.FontsFolder.isEmpty()) {
    const QDir dir(FOptions.FontsFolder);
    for (const QFileInfo& f :
         dir.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
      // Both filters have a four-character ending, so cutting 4 leaves the stem: "NanumGothic.ttf"
      // has 15 characters and yields the 11 of "NanumGothic". A filter with a longer or shorter
      // extension would need a different cut.
      const QString stem = f.fileName().left(f.fileName().size() - 4);
      stems.append(stem);
      cbxPdfFont->addItem(stem, stem);
    }
  }
  if (!FOptions.ListInstalledFonts) return;
  // Faces installed on the system that cover the target language, so that a fresh install
  // offers fonts without copying files into the fonts folder.
  int target = FOptions.Config ? ReadTargetLanguageRow(*FOptions.Config) : DefaultTargetRow;
  // The target comes from the settings file because the combo still holds its starting row at this
  // point. Picking another target language in the open dialog does not rebuild this list.
  for (const TInstalledFace& face : ListInstalledFaces(TargetLangCode(target))) {
    const QString stem = FromUtf8(face.Stem);
    // A face already listed is skipped regardless of case, so a file in the fonts folder takes
    // precedence: with "Malgun" from the folder, an installed "malgun" is not added.
    if (stems.contains(stem, Qt::CaseInsensitive)) continue;
    stems.append(stem);
    // The label marks a system font, while the data keeps the plain stem. SelectText therefore
    // searches the data first, and comboValue stores the data instead of the label.
    cbxPdfFont->addItem(QStringLiteral("%1 (시스템 글꼴)").arg(stem), stem);
  }
}

void TfrmSetup::LoadModelList() {
  // Without a models file the built-in names from FormCreate stay.
  if (!FOptions.Models) return;
  auto apply = [this](std::string_view ASection, QComboBox* ACombo) {
    // The combo is cleared only once a list has been obtained, so a section that gives none keeps
    // its built-in names.
    if (auto list = ReadModelList(*FOptions.Models, ASection)) {
      ACombo->clear();
      for (const std::string& m : *list) ACombo->addItem(FromUtf8(m));
    }
  };
  apply(cfg::ModelsChatGPT, cbxGPTModel);
  apply(cfg::ModelsGemini, cbxGeminiModel);
  apply(cfg::ModelsClaude, cbxClaudeModel);
  apply(cfg::ModelsOllama, cbxOllamaModel);
}

// Selects a stored value without ever losing it: first by item data, then by visible text, and
// finally by adding it. With the four built-in ChatGPT names, a stored name that is not among them
// becomes a fifth entry at index 4 and is selected, so pressing OK writes the same name back.
void TfrmSetup::SelectText(QComboBox* ACombo, const QString& AText) {
  if (ACombo->isEditable()) {
    ACombo->setCurrentText(AText);
    return;
  }
  int index = ACombo->findData(AText);
  if (index < 0) index = ACombo->findText(AText);
  if (index < 0) {
    ACombo->addItem(AText, AText);
    index = ACombo->count() - 1;
  }
  ACombo->setCurrentIndex(index);
}

// Copies the settings into the widgets. The small readers at the top hide the case of a null
// settings file by returning the key's default, so the assignments below need no check of their
// own.
void TfrmSetup::ReadConfig() {
  const TIniFile* ini = FOptions.Config;
  // Without a settings file the dialog shows its defaults.
  auto readString = [ini](const TIniStringKey& AKey, std::string_view ADialogDefault) {
    return FromUtf8(ini ? ini->ReadString(AKey.Section, AKey.Name, ADialogDefault) : std::string(ADialogDefault));
  };
  auto readInt = [ini](const TIniIntKey& AKey) { return ini ? ini->Read(AKey) : AKey.Default; };
  auto readBool = [ini](const TIniBoolKey& AKey) { return ini ? ini->Read(AKey) : AKey.Default; };
  auto str = [&](const TIniStringKey& AKey) { return readString(AKey, AKey.Default); };

  chkLastRecentFile->setChecked(readBool(cfg::LastRecentFile));
  SelectText(cbxPdfFont, str(cfg::PdfFont));
  chkPDFFontSize->setChecked(readBool(cfg::FixedPDFFontSize));
  sePDFFontSize->setValue(readInt(cfg::PDFFontSize));
  edFontName->setText(str(cfg::ResultFontName));
  seFontSize->setValue(readInt(cfg::ResultFontSize));
  seTransparent->setValue(readInt(cfg::ResultTransparent));
  edMainFontName->setText(str(cfg::FontName));
  seMainFontSize->setValue(readInt(cfg::FontSize));
  chkShowTargetText->setChecked(readBool(cfg::ShowTragetText));
  chkShowSourceText->setChecked(readBool(cfg::ShowSourceText));
  chkImmediateTranslate->setChecked(readBool(cfg::ImmediateTranslate));
  ledDefaultEngine->setText(str(cfg::DefaultEngine));
  chkRunServer->setChecked(readBool(cfg::RunServer));
  chkNoServer->setChecked(readBool(cfg::NoServer));

  // Remembers the keys as read, so that WriteConfig can tell which fields were edited. Without a
  // settings file the remembered values are empty.
  for (size_t i = 0; i < 6; ++i) FKeysRead[i] = ini ? FromUtf8(ini->Read(*SecretOrder[i])) : QString();
  // Position i must mean the same engine here, in SecretOrder, in FKeysRead and in the matching
  // array of WriteConfig. Reordering one of them alone would store a key under another engine's
  // name.
  QLineEdit* keyFields[6] = {ledDeepLKey, ledOpenAIKey, ledGeminiKey, ledClaudeKey, ledDeepseekKey, ledCustomAPIKey};
  for (size_t i = 0; i < 6; ++i) keyFields[i]->setText(FKeysRead[i]);
  chkDeepLPro->setChecked(readBool(cfg::DeepLPro));
  SelectText(cbxGPTModel, str(cfg::OpenAIModel));
  // This combo has a dialog default of its own, used in place of the key's default when no model
  // is stored.
  SelectText(cbxGeminiModel, readString(cfg::GeminiModel, cfg::DialogGeminiModelDefault));
  SelectText(cbxClaudeModel, str(cfg::ClaudeModel));
  SelectText(cbxDeepseekModel, str(cfg::DeepseekModel));
  ledOllamaURL->setText(str(cfg::Ollama));
  SelectText(cbxOllamaModel, str(cfg::OllamaModel));
  ledCustomURL->setText(str(cfg::CustomURL));
  ledCustomModel->setText(str(cfg::CustomModel));

  chkTable->setChecked(readBool(cfg::Table));
  chkFigure->setChecked(readBool(cfg::Figure));
  chkNoFormImage->setChecked(readBool(cfg::NoFormImage));
  // Without the model file the rules do the work: the dialog shows what is really used.
  const TEffectiveLayout layout = EffectiveLayoutMethod(ToUtf8(str(cfg::LayoutMethod)), ToPath(FOptions.LayoutModelFile));
  // layout is the method that will really run, so the rules are shown when that is the outcome,
  // even if the file asks for the AI method.
  cbxLayoutMethod->setCurrentIndex(layout.ByModel ? 0 : 1);
  lblLayoutNote->setVisible(layout.ModelMissing);
  // Brings a hand-edited value into the allowed range: a stored 0 shows as 1, and a value above
  // MaxConcurrency shows as MaxConcurrency.
  seConcurrency->setValue(std::clamp(readInt(cfg::Concurrency), 1, MaxConcurrency));
  chkCache->setChecked(readBool(cfg::Cache));
  seCacheSize->setValue(std::clamp(readInt(cfg::CacheSizeMB), 1, 65536));
  // Needed besides the toggled connection: if the box was already unchecked and stays so, no
  // signal is sent and the size field would remain enabled.
  seCacheSize->setEnabled(chkCache->isChecked());
  if (layout.ModelMissing)
    lblLayoutNote->setText(QStringLiteral("레이아웃 모델 파일(doclayout_yolo.onnx)이 없어 규칙 기반으로 분석합니다."));

  const QString source = str(cfg::SourceLang), target = str(cfg::TargetLang);
  // An unknown language name is ignored here instead of being added as SelectText would do, so the
  // combos only offer entries of Languages.
  if (cbxSourceLang->findText(source) >= 0) cbxSourceLang->setCurrentText(source);
  if (cbxTargetLang->findText(target) >= 0) cbxTargetLang->setCurrentText(target);

  auto endpoint = [ini](std::string_view AKey) {
    // The fallback is empty, not the standard address, so that an unset endpoint shows its
    // placeholder.
    return ini ? FromUtf8(ini->ReadString(cfg::Endpoints, AKey, "")) : QString();
  };
  ledEndpointGoogle->setText(endpoint(cfg::EndpointGoogle));
  ledEndpointDeepLPro->setText(endpoint(cfg::EndpointDeepLPro));
  ledEndpointDeepLFree->setText(endpoint(cfg::EndpointDeepLFree));
  ledEndpointOpenAI->setText(endpoint(cfg::EndpointOpenAI));
  ledEndpointDeepSeek->setText(endpoint(cfg::EndpointDeepSeek));
  ledEndpointGemini->setText(endpoint(cfg::EndpointGemini));
  ledEndpointAnthropic->setText(endpoint(cfg::EndpointAnthropic));
  seLayoutThreads->setValue(std::clamp(readInt(cfg::LayoutThreads), 0, 64));
  seRetries->setValue(std::clamp(readInt(cfg::Retries), 0, 10));

  // The dialog's own font is the main window's.
  QFont font(str(cfg::FontName));
  const int size = readInt(cfg::FontSize);
  // QFont accepts only point sizes above zero; for others the font keeps its default size.
  if (size > 0) font.setPointSize(size);
  setFont(font);
}

// Stores the widget values in the settings file, or does nothing without one. The writes lie
// between BeginUpdate and EndUpdate, so a return added in the middle would leave the update open.
void TfrmSetup::WriteConfig() {
  TIniFile* ini = FOptions.Config;
  if (!ini) return;
  ini->BeginUpdate();
  auto text = [](const QLineEdit* AEdit) { return ToUtf8(AEdit->text()); };
  auto comboValue = [](const QComboBox* ACombo) {
    // For a fixed list the data wins over the label, so "Arial (시스템 글꼴)" is stored as "Arial". An
    // editable combo uses its text, because typed text need not belong to the item that
    // currentData describes.
    const QVariant data = ACombo->currentData();
    return ToUtf8(!ACombo->isEditable() && data.isValid() ? data.toString() : ACombo->currentText());
  };
  ini->Write(cfg::LastRecentFile, chkLastRecentFile->isChecked());
  ini->Write(cfg::PdfFont, comboValue(cbxPdfFont));
  ini->Write(cfg::FixedPDFFontSize, chkPDFFontSize->isChecked());
  ini->Write(cfg::PDFFontSize, sePDFFontSize->value());
  ini->Write(cfg::ResultFontName, text(edFontName));
  ini->Write(cfg::ResultFontSize, seFontSize->value());
  ini->Write(cfg::ResultTransparent, seTransparent->value());
  ini->Write(cfg::FontName, text(edMainFontName));
  ini->Write(cfg::FontSize, seMainFontSize->value());
  ini->Write(cfg::ShowTragetText, chkShowTargetText->isChecked());
  ini->Write(cfg::ShowSourceText, chkShowSourceText->isChecked());
  ini->Write(cfg::ImmediateTranslate, chkImmediateTranslate->isChecked());
  ini->Write(cfg::DefaultEngine, text(ledDefaultEngine));
  ini->Write(cfg::RunServer, chkRunServer->isChecked());
  ini->Write(cfg::NoServer, chkNoServer->isChecked());

  // A key is written only when changed (or when absent, so the file holds every key).
  const QLineEdit* keyFields[6] = {ledDeepLKey, ledOpenAIKey, ledGeminiKey, ledClaudeKey, ledDeepseekKey,
                                   ledCustomAPIKey};
  // Two cases lead to a write: the text differs from what was loaded, or the file has no such
  // entry. An untouched empty field is thus written once to create its entry, and an untouched
  // existing key is left as it stands in the file.
  for (size_t i = 0; i < 6; ++i)
    if (keyFields[i]->text() != FKeysRead[i] || !ini->ValueExists(SecretOrder[i]->Section, SecretOrder[i]->Name))
      ini->Write(*SecretOrder[i], text(keyFields[i]));
  ini->Write(cfg::DeepLPro, chkDeepLPro->isChecked());
  ini->Write(cfg::OpenAIModel, comboValue(cbxGPTModel));
  ini->Write(cfg::GeminiModel, comboValue(cbxGeminiModel));
  ini->Write(cfg::ClaudeModel, comboValue(cbxClaudeModel));
  ini->Write(cfg::DeepseekModel, comboValue(cbxDeepseekModel));
  ini->Write(cfg::Ollama, text(ledOllamaURL));
  ini->Write(cfg::OllamaModel, comboValue(cbxOllamaModel));
  ini->Write(cfg::CustomURL, text(ledCustomURL));
  ini->Write(cfg::CustomModel, text(ledCustomModel));

  ini->Write(cfg::Table, chkTable->isChecked());
  ini->Write(cfg::Figure, chkFigure->isChecked());
  ini->Write(cfg::NoFormImage, chkNoFormImage->isChecked());
  // Reverses the mapping in ReadConfig: index 0 is the AI method, and the other entry is stored as
  // the rules.
  ini->Write(cfg::LayoutMethod, cbxLayoutMethod->currentIndex() == 0 ? cfg::LayoutMethodAI : cfg::LayoutMethodRule);
  ini->Write(cfg::Concurrency, seConcurrency->value());
  ini->Write(cfg::Cache, chkCache->isChecked());
  ini->Write(cfg::CacheSizeMB, seCacheSize->value());
  // The stored value is the displayed language name, which ReadConfig looks up again with
  // findText. Renaming an entry in Languages would make older stored names fall back to the
  // starting row.
  ini->Write(cfg::SourceLang, ToUtf8(cbxSourceLang->currentText()));
  ini->Write(cfg::TargetLang, ToUtf8(cbxTargetLang->currentText()));

  ini->WriteString(cfg::Endpoints, cfg::EndpointGoogle, text(ledEndpointGoogle));
  ini->WriteString(cfg::Endpoints, cfg::EndpointDeepLPro, text(ledEndpointDeepLPro));
  ini->WriteString(cfg::Endpoints, cfg::EndpointDeepLFree, text(ledEndpointDeepLFree));
  ini->WriteString(cfg::Endpoints, cfg::EndpointOpenAI, text(ledEndpointOpenAI));
  ini->WriteString(cfg::Endpoints, cfg::EndpointDeepSeek, text(ledEndpointDeepSeek));
  ini->WriteString(cfg::Endpoints, cfg::EndpointGemini, text(ledEndpointGemini));
  ini->WriteString(cfg::Endpoints, cfg::EndpointAnthropic, text(ledEndpointAnthropic));
  ini->Write(cfg::LayoutThreads, seLayoutThreads->value());
  ini->Write(cfg::Retries, seRetries->value());
  ini->EndUpdate();
}

// Empties the shared translation cache after a confirmation. This takes effect immediately and
// does not depend on OK, so cancelling the dialog afterwards does not bring the entries back.
void TfrmSetup::btnClearCacheClick() {
  TTranslationCache& cache = TTranslationCache::Instance();
  // Taken before the question, which quotes the number of entries.
  const TCacheStats before = cache.Stats();
  // Shows a message through the main window's dialogs, or through a plain message box when there
  // is no main window. The result matters only for the confirmation; the other kinds return true
  // in the fallback. The lambda has no declared return type, so each return has to yield exactly
  // bool.
  const auto say = [this](TMessageKind AKind, const QString& AText) {
    if (FMain) return FMain->Dialogs().ShowMessage(this, AKind, AText);
    if (AKind == TMessageKind::mkConfirmation)
      return QMessageBox::question(this, windowTitle(), AText) == QMessageBox::Yes;
    if (AKind == TMessageKind::mkWarning)
      QMessageBox::warning(this, windowTitle(), AText);
    else
      QMessageBox::information(this, windowTitle(), AText);
    return true;
  };
  if (!say(TMessageKind::mkConfirmation,
           QStringLiteral("번역 캐시에 저장된 번역 %1개를 모두 지우시겠습니까?\r\n지운 뒤에는 같은 문장도 다시 요청합니다.")
               .arg(before.Entries)))
    return;
  if (cache.Clear()) {
    say(TMessageKind::mkInformation, QStringLiteral("번역 캐시를 비웠습니다."));
    return;
  }
  // Fetched only after a failed clear, to add the cache's own reason; when it is empty the message
  // ends after the general sentence.
  const std::string warning = cache.TakeWarning();
  say(TMessageKind::mkWarning, QStringLiteral("번역 캐시를 비우지 못했습니다.") +
                                   (warning.empty() ? QString() : QStringLiteral("\r\n") + FromUtf8(warning)));
}

// Without a settings file nothing is stored or reloaded and the dialog just closes as accepted.
// The main window steps are skipped when the dialog runs without one, but its own values are still
// written.
void TfrmSetup::btnOKClick() {
  if (FOptions.Config) {
    if (FMain) {
      // What the window and the result window hold only in memory (bounds, engine item,
      // toggles) is stored first, so that reading the file back changes only what this
      // dialog changed.
      FMain->WriteConfig();
      if (FMain->frmResult) FMain->frmResult->WriteConfig();
    }
    // Has to come after the windows' own WriteConfig calls. In the other order, their old
    // in-memory values could overwrite what was just chosen here.
    WriteConfig();
    if (FMain) {
      // Kept across the reload so that applying settings leaves the window where the user has it,
      // whatever bounds ReadConfig applies.
      const QRect geometry = FMain->geometry();
      const Qt::WindowStates state = FMain->windowState();
      FMain->ReadConfig();
      // Only for a normal window. While maximized or full screen, geometry() is the enlarged
      // rectangle, and setting it would make that the window's ordinary size; in those cases
      // restoring the state is enough.
      if (state == Qt::WindowNoState) FMain->setGeometry(geometry);
      FMain->setWindowState(state);
      if (FMain->frmResult) FMain->frmResult->ReadConfig();
    }
  }
  accept();
}

// Shared by both font buttons. It opens the picker on the given font and copies the choice into
// the two fields; nothing is stored until OK. On cancel, or when no picker is set, it returns
// false and the fields keep their contents.
bool TfrmSetup::ChooseFontFor(const QString& AName, int ASize, QLineEdit* ANameField, QSpinBox* ASizeField) {
  QFont font(AName);
  if (ASize > 0) font.setPointSize(ASize);
  if (!ChooseFont || !ChooseFont(font)) return false;
  ANameField->setText(font.family());
  // pointSize() is -1 for a font whose size was given in pixels, and the size field then keeps its
  // value. A positive size is still limited by the field: 6 becomes 8 in a range of 8 to 72.
  if (font.pointSize() > 0) ASizeField->setValue(font.pointSize());
  return true;
}

void TfrmSetup::edFontNameButtonClick() {
  const TIniFile* ini = FOptions.Config;
  // Started from the stored values, not from the fields.
  const QString name = FromUtf8(ini ? ini->Read(cfg::ResultFontName) : std::string(cfg::ResultFontName.Default));
  // Uses ReadInteger with an explicit fallback because the picker starts from ResultFontDialogSize
  // when no size is stored, not from the default of the ResultFontSize key.
  const int size = ini ? ini->ReadInteger(cfg::TransResult, cfg::ResultFontSize.Name, cfg::ResultFontDialogSize)
                       : cfg::ResultFontDialogSize;
  ChooseFontFor(name, size, edFontName, seFontSize);
}

// Works like the result font button, but an absent size falls back to the key's own default, the
// same one ReadConfig shows in the field. The dialog's own font does not change with the choice,
// since ReadConfig set it on opening.
void TfrmSetup::edMainFontNameButtonClick() {
  const TIniFile* ini = FOptions.Config;
  const QString name = FromUtf8(ini ? ini->Read(cfg::FontName) : std::string(cfg::FontName.Default));
  const int size = ini ? ini->Read(cfg::FontSize) : cfg::FontSize.Default;
  ChooseFontFor(name, size, edMainFontName, seMainFontSize);
}

}  // namespace pdft
