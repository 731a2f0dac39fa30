// The settings dialog: every key read into its control and written back, the dialog's
// defaults, Cancel, masked keys that are never rewritten unchanged, the model lists, the
// layout method, the page-font list, the font buttons and what OK applies at once.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "MainWindowFixture.h"
#include "app/ResultWindow.h"
#include "app/tools/SetupDialog.h"
#include "core/engines/TranslationCache.h"
#include "core/settings/ConfigKeys.h"

namespace pdft::test {
namespace {

class SetupDialogTest : public MainWindowTest {
protected:
  TSetupDialogOptions Options(bool AModel = true) {
    TSetupDialogOptions o = TSetupDialogOptions::ForWindow(*Window);
    QDir(Scratch.Root()).mkpath(QStringLiteral("fonts"));
    o.FontsFolder = Scratch.Path(QStringLiteral("fonts"));
    o.LayoutModelFile = Scratch.Path(QStringLiteral("doclayout_yolo.onnx"));
    if (AModel) {
      QFile f(o.LayoutModelFile);
      f.open(QIODevice::WriteOnly);
      f.write("model");
    }
    o.ListInstalledFonts = false;
    return o;
  }
  std::unique_ptr<TfrmSetup> Open(bool AModel = true) { return std::make_unique<TfrmSetup>(Window.get(), Options(AModel)); }
  TIniFile& Ini() { return *Window->ConfigIni(); }
  QByteArray FileBytes() {
    QFile f(FromPath(Ini().FileName()));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  static QString FromPath(const std::filesystem::path& APath) { return QString::fromStdString(APath.string()); }
};

// The text a combo would write back.
QString Value(const QComboBox* ACombo) {
  return !ACombo->isEditable() && ACombo->currentData().isValid() ? ACombo->currentData().toString()
                                                                  : ACombo->currentText();
}

TEST_F(SetupDialogTest, DefaultsWhenKeysAreAbsent) {
  auto d = Open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("환경설정"));
  EXPECT_EQ(d->size(), QSize(955, 516));
  EXPECT_EQ(d->PageControl1->currentWidget(), d->TabGeneral);
  EXPECT_EQ(d->PageControl1->tabText(0), QStringLiteral("일반"));
  EXPECT_EQ(d->PageControl1->tabText(1), QStringLiteral("번역"));
  EXPECT_TRUE(d->btnOK->isDefault());
  struct TCheck {
    QCheckBox* Box;
    bool On;
  } checks[] = {{d->chkLastRecentFile, false}, {d->chkPDFFontSize, false},        {d->chkShowTargetText, false},
                {d->chkShowSourceText, false}, {d->chkImmediateTranslate, false}, {d->chkRunServer, false},
                {d->chkNoServer, false},       {d->chkDeepLPro, true},            {d->chkTable, false},
                {d->chkFigure, false},         {d->chkNoFormImage, true},         {d->chkCache, true}};
  for (const TCheck& c : checks) EXPECT_EQ(c.Box->isChecked(), c.On) << c.Box->objectName().toStdString();
  struct TNumber {
    QSpinBox* Box;
    int Value, Min, Max;
  } numbers[] = {{d->sePDFFontSize, 8, 8, 72},
                 {d->seFontSize, 12, 8, 72},
                 {d->seTransparent, 170, 0, 255},
                 {d->seMainFontSize, 8, 8, 72},
                 {d->seLayoutThreads, 0, 0, 64},
                 {d->seRetries, 2, 0, 10},
                 {d->seConcurrency, 4, 1, 16},
                 {d->seCacheSize, 256, 1, 65536}};
  for (const TNumber& n : numbers) {
    EXPECT_EQ(n.Box->value(), n.Value) << n.Box->objectName().toStdString();
    EXPECT_EQ(n.Box->minimum(), n.Min);
    EXPECT_EQ(n.Box->maximum(), n.Max);
  }
  EXPECT_EQ(Value(d->cbxPdfFont), QStringLiteral("GoNotoCJKCore"));
  EXPECT_EQ(d->edFontName->text(), QStringLiteral("맑은 고딕"));
  EXPECT_EQ(d->edMainFontName->text(), QStringLiteral("Tahoma"));
  EXPECT_EQ(d->ledDefaultEngine->text(), QStringLiteral("http://127.0.0.1:5000/"));
  EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("grpServer"))->isVisibleTo(d.get()));
  EXPECT_EQ(Value(d->cbxGPTModel), QStringLiteral("gpt-5-nano"));
  EXPECT_EQ(Value(d->cbxGeminiModel), QStringLiteral("gemini-3.1-flash-lite"));
  EXPECT_EQ(Value(d->cbxClaudeModel), QStringLiteral("claude-sonnet-4-20250514"));
  EXPECT_EQ(Value(d->cbxDeepseekModel), QStringLiteral("deepseek-chat"));
  EXPECT_EQ(d->ledOllamaURL->text(), QStringLiteral("http://127.0.0.1:11434"));
  EXPECT_EQ(Value(d->cbxOllamaModel), QStringLiteral("gemma3:4b"));
  EXPECT_TRUE(d->cbxOllamaModel->isEditable());
  EXPECT_EQ(d->cbxLayoutMethod->currentText(), QStringLiteral("AI 기반"));
  EXPECT_EQ(d->cbxSourceLang->currentText(), QStringLiteral("영어"));
  EXPECT_EQ(d->cbxTargetLang->currentText(), QStringLiteral("한국어"));
  EXPECT_EQ(d->cbxSourceLang->count(), 19);
  for (QLineEdit* e : {d->ledDeepLKey, d->ledOpenAIKey, d->ledGeminiKey, d->ledClaudeKey, d->ledDeepseekKey,
                       d->ledCustomAPIKey, d->ledCustomURL, d->ledCustomModel})
    EXPECT_TRUE(e->text().isEmpty());
  // Built-in lists (the stored defaults that are not among them are shown as extra items).
  EXPECT_EQ(d->cbxDeepseekModel->count(), 2);
  EXPECT_EQ(d->cbxClaudeModel->itemText(0), QStringLiteral("claude-opus-4-7"));
  EXPECT_EQ(d->cbxOllamaModel->itemText(10), QStringLiteral("qwen3.6:27b-coding-nvfp4"));
}

TEST_F(SetupDialogTest, OkOnAFreshFileWritesEveryKey) {
  auto d = Open();
  d->btnOK->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  const std::vector<std::pair<std::string_view, std::string_view>> keys = {
      {cfg::General, "LastRecentFile"},   {cfg::General, "PdfFont"},         {cfg::General, "FixedPDFFontSize"},
      {cfg::General, "PDFFontSize"},      {cfg::TransResult, "FontName"},    {cfg::TransResult, "FontSize"},
      {cfg::TransResult, "Transparent"},  {cfg::General, "FontName"},        {cfg::General, "FontSize"},
      {cfg::Translation, "ShowTragetText"}, {cfg::Translation, "ShowSourceText"},
      {cfg::Translation, "ImmediateTranslate"}, {cfg::Tranlation, "DefaultEngine"}, {cfg::General, "RunServer"},
      {cfg::Translation, "NoServer"},     {cfg::Tranlation, "DeepLAPIKey"},  {cfg::Translation, "DeepLPro"},
      {cfg::Tranlation, "OpenAIAPIKey"},  {cfg::Tranlation, "OpenAIModel"},  {cfg::Tranlation, "Gemini"},
      {cfg::Tranlation, "GeminiModel"},   {cfg::Tranlation, "Claude"},       {cfg::Tranlation, "ClaudeModel"},
      {cfg::Tranlation, "Deepseek"},      {cfg::Tranlation, "DeepseekModel"}, {cfg::Tranlation, "Ollama"},
      {cfg::Tranlation, "OllamaModel"},   {cfg::CustomAPI, "URL"},           {cfg::CustomAPI, "APIKey"},
      {cfg::CustomAPI, "Model"},          {cfg::Translation, "Table"},       {cfg::Translation, "Figure"},
      {cfg::Translation, "NoFormImage"},  {cfg::Tranlation, "LayoutMethod"}, {cfg::Tranlation, "SourceLang"},
      {cfg::Tranlation, "TargetLang"},    {cfg::General, "LayoutThreads"},   {cfg::Endpoints, "Google"},
      {cfg::Tranlation, "Retries"},       {cfg::Tranlation, "Concurrency"},  {cfg::Tranlation, "Cache"},
      {cfg::Tranlation, "CacheSizeMB"}};
  for (const auto& [section, key] : keys) EXPECT_TRUE(Ini().ValueExists(section, key)) << section << "/" << key;
  EXPECT_EQ(Ini().Read(cfg::GeminiModel), "gemini-3.1-flash-lite");
  EXPECT_EQ(Ini().Read(cfg::LayoutMethod), "AI");
  EXPECT_EQ(Ini().Read(cfg::OpenAIModel), "gpt-5-nano");
  // The default font name written back still finds an installed face for the pages.
  EXPECT_TRUE(QFileInfo(Window->GetFontName()).isFile()) << Window->GetFontName().toStdString();
}

TEST_F(SetupDialogTest, EveryKeyRoundTrips) {
  // Stored values (none a default) reach their controls and come back unchanged by OK.
  TIniFile& ini = Ini();
  ini.Write(cfg::LastRecentFile, true);
  ini.Write(cfg::PdfFont, "NotoSansKR");
  ini.Write(cfg::FixedPDFFontSize, true);
  ini.Write(cfg::PDFFontSize, 20);
  ini.Write(cfg::ResultFontName, "DejaVu Sans");
  ini.Write(cfg::ResultFontSize, 15);
  ini.Write(cfg::ResultTransparent, 99);
  ini.Write(cfg::FontName, "DejaVu Serif");
  ini.Write(cfg::FontSize, 11);
  ini.Write(cfg::ShowTragetText, true);
  ini.Write(cfg::ShowSourceText, true);
  ini.Write(cfg::ImmediateTranslate, true);
  ini.Write(cfg::DefaultEngine, "http://127.0.0.1:6000/");
  ini.Write(cfg::RunServer, true);
  ini.Write(cfg::NoServer, true);
  ini.Write(cfg::DeepLPro, false);
  ini.Write(cfg::OpenAIModel, "gpt-5.4");
  ini.Write(cfg::GeminiModel, "gemini-3.5-flash");
  ini.Write(cfg::ClaudeModel, "claude-haiku-4-5-20251001");
  ini.Write(cfg::DeepseekModel, "deepseek-reasoner");
  ini.Write(cfg::Ollama, "http://10.0.0.2:11434");
  ini.Write(cfg::OllamaModel, "my-own:7b");
  ini.Write(cfg::CustomURL, "http://127.0.0.1:9/v1/chat/completions");
  ini.Write(cfg::CustomModel, "local-model");
  ini.Write(cfg::Table, true);
  ini.Write(cfg::Figure, true);
  ini.Write(cfg::NoFormImage, false);
  ini.Write(cfg::LayoutMethod, "RULE");
  ini.Write(cfg::SourceLang, "독일어");
  ini.Write(cfg::TargetLang, "일본어");
  ini.WriteString(cfg::Endpoints, cfg::EndpointOpenAI, "http://127.0.0.1:8/v1/");
  ini.Write(cfg::LayoutThreads, 3);
  ini.Write(cfg::Retries, 5);
  ini.Write(cfg::Concurrency, 9);
  ini.Write(cfg::Cache, false);
  ini.Write(cfg::CacheSizeMB, 40);
  const char* const keys[] = {"dl-key", "oa-key", "ge-key", "cl-key", "ds-key", "cu-key"};
  for (size_t i = 0; i < cfg::SecretKeys.size(); ++i) ini.Write(cfg::SecretKeys[i], keys[i]);
  QFile font(Scratch.Path(QStringLiteral("fonts/NotoSansKR.otf")));
  QDir(Scratch.Root()).mkpath(QStringLiteral("fonts"));
  ASSERT_TRUE(font.open(QIODevice::WriteOnly));
  font.close();
  const QByteArray before = FileBytes();

  auto d = Open();
  EXPECT_TRUE(d->chkLastRecentFile->isChecked());
  EXPECT_EQ(d->cbxPdfFont->currentText(), QStringLiteral("NotoSansKR"));
  EXPECT_EQ(d->cbxPdfFont->count(), 1);
  EXPECT_EQ(d->sePDFFontSize->value(), 20);
  EXPECT_EQ(d->edFontName->text(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(d->seFontSize->value(), 15);
  EXPECT_EQ(d->seTransparent->value(), 99);
  EXPECT_EQ(d->edMainFontName->text(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(d->seMainFontSize->value(), 11);
  EXPECT_TRUE(d->chkShowTargetText->isChecked() && d->chkShowSourceText->isChecked() &&
              d->chkImmediateTranslate->isChecked() && d->chkRunServer->isChecked() && d->chkNoServer->isChecked());
  EXPECT_FALSE(d->chkDeepLPro->isChecked());
  EXPECT_EQ(Value(d->cbxGPTModel), QStringLiteral("gpt-5.4"));
  EXPECT_EQ(Value(d->cbxOllamaModel), QStringLiteral("my-own:7b"));
  EXPECT_EQ(d->cbxLayoutMethod->currentText(), QStringLiteral("규칙 기반"));
  EXPECT_EQ(d->cbxSourceLang->currentText(), QStringLiteral("독일어"));
  EXPECT_EQ(d->cbxTargetLang->currentText(), QStringLiteral("일본어"));
  EXPECT_EQ(d->ledEndpointOpenAI->text(), QStringLiteral("http://127.0.0.1:8/v1/"));
  EXPECT_EQ(d->seLayoutThreads->value(), 3);
  EXPECT_EQ(d->seRetries->value(), 5);
  EXPECT_EQ(d->seConcurrency->value(), 9);
  EXPECT_FALSE(d->chkCache->isChecked());
  EXPECT_EQ(d->seCacheSize->value(), 40);
  EXPECT_FALSE(d->seCacheSize->isEnabled());  // no size without the cache
  EXPECT_EQ(d->ledClaudeKey->text(), QStringLiteral("cl-key"));
  d->btnOK->click();
  // Untouched: the same values, the sealed keys byte for byte (not sealed again).
  const QByteArray after = FileBytes();
  for (const char* sealedKey : {"DeepLAPIKey=", "OpenAIAPIKey=", "Claude=", "APIKey="}) {
    const auto line = [&](const QByteArray& AText) {
      const qsizetype at = AText.indexOf(sealedKey);
      return AText.mid(at, AText.indexOf('\n', at) - at);
    };
    EXPECT_EQ(line(after), line(before)) << sealedKey;
  }
  EXPECT_EQ(Ini().Read(cfg::PdfFont), "NotoSansKR");
  EXPECT_EQ(Ini().Read(cfg::LayoutMethod), "RULE");
  EXPECT_EQ(Ini().Read(cfg::OllamaModel), "my-own:7b");
  EXPECT_EQ(Ini().Read(cfg::SourceLang), "독일어");
  EXPECT_EQ(Ini().ReadString(cfg::Endpoints, cfg::EndpointOpenAI, ""), "http://127.0.0.1:8/v1/");
  EXPECT_EQ(Ini().Read(cfg::ResultTransparent), 99);
  EXPECT_FALSE(Ini().Read(cfg::DeepLPro));
  EXPECT_EQ(Ini().Read(cfg::Concurrency), 9);
  EXPECT_FALSE(Ini().Read(cfg::Cache));
  EXPECT_EQ(Ini().Read(cfg::CacheSizeMB), 40);

  // Every control changed: every key takes the new value.
  d = Open();
  d->chkLastRecentFile->setChecked(false);
  d->chkPDFFontSize->setChecked(false);
  d->sePDFFontSize->setValue(30);
  d->edFontName->setText(QStringLiteral("Noto Sans"));
  d->seFontSize->setValue(9);
  d->seTransparent->setValue(100);
  d->edMainFontName->setText(QStringLiteral("Noto Serif"));
  d->seMainFontSize->setValue(12);
  d->chkShowTargetText->setChecked(false);
  d->chkShowSourceText->setChecked(false);
  d->chkImmediateTranslate->setChecked(false);
  d->ledDefaultEngine->setText(QStringLiteral("http://127.0.0.1:7000/"));
  d->chkRunServer->setChecked(false);
  d->chkNoServer->setChecked(false);
  d->ledDeepLKey->setText(QStringLiteral("new-dl"));
  d->chkDeepLPro->setChecked(true);
  d->cbxGPTModel->setCurrentText(QStringLiteral("gpt-5.5"));
  d->cbxGeminiModel->setCurrentText(QStringLiteral("gemini-3.1-pro-preview"));
  d->cbxClaudeModel->setCurrentText(QStringLiteral("claude-opus-4-7"));
  d->cbxDeepseekModel->setCurrentText(QStringLiteral("deepseek-chat"));
  d->ledOllamaURL->setText(QStringLiteral("http://127.0.0.1:11435"));
  d->cbxOllamaModel->setCurrentText(QStringLiteral("typed:1b"));
  d->ledCustomURL->setText(QStringLiteral("http://127.0.0.1:10/x"));
  d->ledCustomAPIKey->setText(QStringLiteral("new-cu"));
  d->ledCustomModel->setText(QStringLiteral("m2"));
  d->chkTable->setChecked(false);
  d->chkFigure->setChecked(false);
  d->chkNoFormImage->setChecked(true);
  d->cbxLayoutMethod->setCurrentIndex(0);
  d->cbxSourceLang->setCurrentText(QStringLiteral("프랑스어"));
  d->cbxTargetLang->setCurrentText(QStringLiteral("한국어"));
  d->ledEndpointOpenAI->clear();
  d->seLayoutThreads->setValue(0);
  d->seRetries->setValue(0);
  d->seConcurrency->setValue(1);
  d->chkCache->setChecked(true);
  d->seCacheSize->setValue(1024);
  d->btnOK->click();
  EXPECT_FALSE(Ini().Read(cfg::LastRecentFile));
  EXPECT_FALSE(Ini().Read(cfg::FixedPDFFontSize));
  EXPECT_EQ(Ini().Read(cfg::PDFFontSize), 30);
  EXPECT_EQ(Ini().Read(cfg::ResultFontName), "Noto Sans");
  EXPECT_EQ(Ini().Read(cfg::ResultFontSize), 9);
  EXPECT_EQ(Ini().Read(cfg::ResultTransparent), 100);
  EXPECT_EQ(Ini().Read(cfg::FontName), "Noto Serif");
  EXPECT_EQ(Ini().Read(cfg::FontSize), 12);
  EXPECT_FALSE(Ini().Read(cfg::ShowTragetText) || Ini().Read(cfg::ShowSourceText) ||
               Ini().Read(cfg::ImmediateTranslate) || Ini().Read(cfg::RunServer) || Ini().Read(cfg::NoServer));
  EXPECT_EQ(Ini().Read(cfg::DefaultEngine), "http://127.0.0.1:7000/");
  EXPECT_EQ(Ini().Read(cfg::DeepLAPIKey), "new-dl");
  EXPECT_EQ(Ini().Read(cfg::OpenAIAPIKey), "oa-key");
  EXPECT_TRUE(Ini().Read(cfg::DeepLPro));
  EXPECT_EQ(Ini().Read(cfg::OpenAIModel), "gpt-5.5");
  EXPECT_EQ(Ini().Read(cfg::GeminiModel), "gemini-3.1-pro-preview");
  EXPECT_EQ(Ini().Read(cfg::ClaudeModel), "claude-opus-4-7");
  EXPECT_EQ(Ini().Read(cfg::DeepseekModel), "deepseek-chat");
  EXPECT_EQ(Ini().Read(cfg::Ollama), "http://127.0.0.1:11435");
  EXPECT_EQ(Ini().Read(cfg::OllamaModel), "typed:1b");
  EXPECT_EQ(Ini().Read(cfg::CustomURL), "http://127.0.0.1:10/x");
  EXPECT_EQ(Ini().Read(cfg::CustomAPIKey), "new-cu");
  EXPECT_EQ(Ini().Read(cfg::CustomModel), "m2");
  EXPECT_FALSE(Ini().Read(cfg::Table) || Ini().Read(cfg::Figure));
  EXPECT_TRUE(Ini().Read(cfg::NoFormImage));
  EXPECT_EQ(Ini().Read(cfg::LayoutMethod), "AI");
  EXPECT_EQ(Ini().Read(cfg::SourceLang), "프랑스어");
  EXPECT_EQ(Ini().Read(cfg::TargetLang), "한국어");
  EXPECT_EQ(Ini().ReadString(cfg::Endpoints, cfg::EndpointOpenAI, "x"), "");
  EXPECT_EQ(Ini().Read(cfg::LayoutThreads), 0);
  EXPECT_EQ(Ini().Read(cfg::Retries), 0);
  EXPECT_EQ(Ini().Read(cfg::Concurrency), 1);
  EXPECT_TRUE(Ini().Read(cfg::Cache));
  EXPECT_EQ(Ini().Read(cfg::CacheSizeMB), 1024);
  // The keys are sealed in the file.
  EXPECT_FALSE(FileBytes().contains("new-dl"));
  EXPECT_FALSE(FileBytes().contains("oa-key"));
}

// "캐시 비우기" asks first; only a yes empties the cache, and the outcome is said.
TEST_F(SetupDialogTest, TheCacheIsEmptiedOnlyAfterAYes) {
  const std::filesystem::path file = Scratch.Path(QStringLiteral("cache/translations.sqlite")).toStdString();
  TTranslationCache& cache = TTranslationCache::Instance();
  cache.Reopen(file);
  cache.Store({"Google", "", "http://h/", "en", "ko"}, "Hello", "안녕");
  auto d = Open();
  for (bool yes : {false, true}) {
    Dialogs->Messages.clear();
    Dialogs->Confirmations.push_back(yes);
    d->btnClearCache->click();
    ASSERT_FALSE(Dialogs->Messages.empty());
    EXPECT_EQ(Dialogs->Messages[0].Kind, TMessageKind::mkConfirmation);
    EXPECT_TRUE(Dialogs->Messages[0].Text.contains(QStringLiteral("1개"))) << Dialogs->Messages[0].Text.toStdString();
    EXPECT_EQ(cache.Stats().Entries, yes ? 0 : 1);
    EXPECT_EQ(Dialogs->LastMessage(), yes ? QStringLiteral("번역 캐시를 비웠습니다.") : Dialogs->Messages[0].Text);
  }
  EXPECT_EQ(d->result(), 0);  // the dialog stays open
  cache.Reopen(TTranslationCache::DefaultFile());
}

TEST_F(SetupDialogTest, CancelWritesNothing) {
  Ini().Write(cfg::ClaudeKey, "kept");
  const QByteArray before = FileBytes();
  auto d = Open();
  d->seTransparent->setValue(5);
  d->ledClaudeKey->setText(QStringLiteral("changed"));
  d->cbxLayoutMethod->setCurrentIndex(1);
  d->btnCancel->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(SetupDialogTest, KeysAreMaskedNeverInClear) {
  Ini().Write(cfg::OpenAIAPIKey, "sk-very-secret");
  EXPECT_FALSE(FileBytes().contains("sk-very-secret"));
  auto d = Open();
  for (QLineEdit* e : {d->ledDeepLKey, d->ledOpenAIKey, d->ledGeminiKey, d->ledClaudeKey, d->ledDeepseekKey,
                       d->ledCustomAPIKey})
    EXPECT_EQ(e->echoMode(), QLineEdit::Password) << e->objectName().toStdString();
  EXPECT_FALSE(d->ledOpenAIKey->displayText().contains(QStringLiteral("sk")));
  EXPECT_EQ(d->ledOpenAIKey->displayText().size(), QStringLiteral("sk-very-secret").size());
  // Not the stored (sealed) form either.
  EXPECT_FALSE(d->ledOpenAIKey->text().startsWith(QStringLiteral("enc:")));
  EXPECT_FALSE(d->grab().isNull());
}

TEST_F(SetupDialogTest, ModelListsFromModelsIni) {
  TIniFile& models = *Window->ModelsIni();
  for (const char* m : {"A", "B", "C"}) models.WriteString(cfg::ModelsClaude, m, "");
  models.WriteString(cfg::ModelsGemini, "only-one", "");
  models.WriteString("Deepseek", "x", "");
  models.WriteString("Deepseek", "y", "");
  Ini().Write(cfg::ClaudeModel, "B");
  auto d = Open();
  QStringList claude;
  for (int i = 0; i < d->cbxClaudeModel->count(); ++i) claude.append(d->cbxClaudeModel->itemText(i));
  EXPECT_EQ(claude, (QStringList{"A", "B", "C"}));
  EXPECT_EQ(d->cbxClaudeModel->currentText(), QStringLiteral("B"));
  EXPECT_EQ(d->cbxGeminiModel->itemText(0), QStringLiteral("gemini-3.5-flash"));  // a single key: built-in list
  EXPECT_EQ(d->cbxDeepseekModel->itemText(0), QStringLiteral("deepseek-chat"));   // never replaced
}

TEST_F(SetupDialogTest, LayoutMethodAsShownAndWritten) {
  struct TCase {
    const char* Stored;
    bool Model;
    const char* Shown;
    const char* Written;
  } cases[] = {{"RULE", true, "규칙 기반", "RULE"},
               {"rule", true, "규칙 기반", "RULE"},
               {"anything", true, "규칙 기반", "RULE"},
               {"ai", true, "AI 기반", "AI"},
               // Without the model file the rules are used, and the dialog says so.
               {"AI", false, "규칙 기반", "RULE"}};
  for (const TCase& c : cases) {
    Ini().Write(cfg::LayoutMethod, c.Stored);
    QFile::remove(Scratch.Path(QStringLiteral("doclayout_yolo.onnx")));
    auto d = Open(c.Model);
    EXPECT_EQ(d->cbxLayoutMethod->currentText(), QString::fromUtf8(c.Shown)) << c.Stored;
    EXPECT_EQ(!d->lblLayoutNote->isHidden(), !c.Model) << c.Stored;
    d->btnOK->click();
    EXPECT_EQ(Ini().Read(cfg::LayoutMethod), c.Written) << c.Stored;
  }
}

TEST_F(SetupDialogTest, PageFontsFromTheFolderAndTheSystem) {
  QDir(Scratch.Root()).mkpath(QStringLiteral("fonts"));
  for (const char* name : {"fonts/NotoSansKR.otf", "fonts/Other.ttf", "fonts/skip.txt"}) {
    QFile f(Scratch.Path(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The default font ships with no install: a face that covers the target language is used.
  EXPECT_TRUE(QFileInfo(Window->GetFontName()).isFile()) << Window->GetFontName().toStdString();
  auto d = Open();
  QStringList items;
  for (int i = 0; i < d->cbxPdfFont->count(); ++i) items.append(d->cbxPdfFont->itemText(i));
  // The stored default is not in the folder: shown as it is, after the files.
  EXPECT_EQ(items, (QStringList{"NotoSansKR", "Other", "GoNotoCJKCore"}));
  // A fresh install also offers the installed faces that cover the target language.
  TSetupDialogOptions o = Options();
  o.ListInstalledFonts = true;
  TfrmSetup withSystem(Window.get(), o);
  const int nanum = withSystem.cbxPdfFont->findData(QStringLiteral("NanumGothic"));
  ASSERT_GE(nanum, 0);
  withSystem.cbxPdfFont->setCurrentIndex(nanum);
  withSystem.btnOK->click();
  EXPECT_EQ(Ini().Read(cfg::PdfFont), "NanumGothic");
  // The window finds that face for translated pages.
  EXPECT_TRUE(QFileInfo(Window->GetFontName()).isFile()) << Window->GetFontName().toStdString();
  EXPECT_TRUE(Window->GetFontName().endsWith(QStringLiteral("NanumGothic.ttf")));
}

TEST_F(SetupDialogTest, FontButtonsStartFromTheStoredFont) {
  auto d = Open();
  QFont started;
  d->ChooseFont = [&](QFont& AFont) {
    started = AFont;
    AFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    return true;
  };
  d->edFontName->setText(QStringLiteral("typed, not used"));
  d->edFontNameButtonClick();
  EXPECT_EQ(started.family(), QStringLiteral("맑은 고딕"));
  EXPECT_EQ(started.pointSize(), 10);  // "FontSize" absent: the font dialog starts at 10
  EXPECT_EQ(d->edFontName->text(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(d->seFontSize->value(), 14);
  d->edMainFontNameButtonClick();
  EXPECT_EQ(started.family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(started.pointSize(), 8);
  EXPECT_EQ(d->edMainFontName->text(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(d->seMainFontSize->value(), 14);
  // A cancelled font dialog changes nothing.
  d->ChooseFont = [](QFont&) { return false; };
  d->edMainFontName->setText(QStringLiteral("kept"));
  d->edMainFontNameButtonClick();
  EXPECT_EQ(d->edMainFontName->text(), QStringLiteral("kept"));
}

TEST_F(SetupDialogTest, OkAppliesAtOnce) {
  Window->move(50, 60);
  const QRect before = Window->geometry();
  Window->SelectZoomEntry(4);
  auto d = Open();
  d->seTransparent->setValue(100);
  d->edMainFontName->setText(QStringLiteral("DejaVu Serif"));
  d->seMainFontSize->setValue(13);
  d->cbxTargetLang->setCurrentText(QStringLiteral("일본어"));
  d->btnOK->click();
  EXPECT_EQ(Window->frmResult->AlphaBlendValue(), 100);
  EXPECT_EQ(Window->font().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(Window->font().pointSize(), 13);
  EXPECT_EQ(Window->cbxTargetLang->currentText(), QStringLiteral("일본어"));
  // What the window held only in memory stays as it was.
  EXPECT_EQ(Window->geometry(), before);
  EXPECT_EQ(Window->ZoomEntry(), 4);
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

// Pictures of the dialog's two tabs and of the two tool windows, for checking them by eye;
// only when PDFT_SCREENSHOT_DIR names a folder (best under xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(SetupDialogTest, ScreenshotsForTheEye) {
  const QString folder = qEnvironmentVariable("PDFT_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "PDFT_SCREENSHOT_DIR is not set";
  Ini().Write(cfg::ClaudeKey, "sk-ant-example-key");
  TSetupDialogOptions o = Options(false);
  o.ListInstalledFonts = true;
  TfrmSetup d(Window.get(), o);
  d.show();
  auto shot = [&](QWidget* AWidget, const QString& AName) {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(30);
    }
    AWidget->grab().save(QDir(folder).filePath(AName));
  };
  shot(&d, QStringLiteral("setup-general.png"));
  d.PageControl1->setCurrentIndex(1);
  shot(&d, QStringLiteral("setup-translation.png"));
  d.close();
}

}  // namespace
}  // namespace pdft::test
