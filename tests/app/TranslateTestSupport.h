#pragma once
// A main window for the translation tests: a scratch folder whose Config.ini points the
// Google engine at a local fake Google server (tests/support/LocalServer.h), uses the rule
// layout (no layout model needed) and an installed Hangul font, with scripted dialogs that
// also answer the save dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTest>
#include <atomic>
#include <functional>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/translate/TranslationCommands.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"
#include "support/LocalServer.h"

namespace pdft::test {

// The font the translated pages are written in (fonts-nanum).
inline const char* const TestFontStem = "/usr/share/fonts/truetype/nanum/NanumGothic";

// Scripted dialogs that also answer the save dialog with SavePath (empty = cancel).
class TTranslateDialogs : public TScriptedDialogs {
public:
  QString SavePath;
  QStringList SaveProposals;
  QString SaveFileName(QWidget*, const QString&, const QString& AFileName, const QString&) override {
    SaveProposals.append(AFileName);
    return SavePath;
  }
  // The file type the save dialog answers with (an index of SaveFormats).
  int SaveChoice = 0;
  QStringList SaveFormats;
  QString SaveFileNameWithChoice(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                 const QStringList& AFilters, int& AChosen) override {
    SaveFormats = AFilters;
    AChosen = SaveChoice;
    return SaveFileName(AParent, ATitle, AFileName, AFilters.value(SaveChoice));
  }
  bool HasMessage(const QString& AText) const {
    for (const TMessage& m : Messages)
      if (m.Text == AText) return true;
    return false;
  }
};

// Removes every blank and line break, so that texts compare whatever the line wrapping.
inline QString Squeezed(const QString& AText) {
  QString out;
  for (QChar c : AText)
    if (!c.isSpace()) out += c;
  return out;
}
inline QString Fake(const std::string& AText) { return QString::fromStdString(FakeHangulTransform(AText)); }

class TranslateWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Google = std::make_unique<TFakeGoogle>([this](const std::string& AText, const std::string&) {
      if (OnRequest) OnRequest(AText);
      return FakeHangulTransform(AText);
    });
    Dialogs = std::make_shared<TTranslateDialogs>();
    TMainWindowOptions options;
    options.AppFolder = Scratch.Root();
    options.CurrentFolder = Scratch.Root();
    options.Dialogs = Dialogs;
    options.FirstShowActions = false;
    Window = std::make_unique<TfrmMain>(options);
    TIniFile& ini = *Window->ConfigIni();
    ini.WriteString(cfg::Endpoints, cfg::EndpointGoogle, Google->BaseUrl());
    ini.Write(cfg::LayoutMethod, cfg::LayoutMethodRule);
    ini.Write(cfg::PdfFont, TestFontStem);
    ini.Write(cfg::RetryWaitLimit, 5);  // refused requests are still tried again, without the waits
    Window->resize(1126, 732);
    Window->show();
    QCoreApplication::processEvents();
    Commands = Window->findChild<TTranslationCommands*>();
    ASSERT_NE(Commands, nullptr);
    Commands->OpenFileHandler = [this](const QString& AFile) { OpenedFiles.append(AFile); };
    Commands->OpenUrlHandler = [this](const QUrl& AUrl) { OpenedUrls.append(AUrl); };
  }
  void TearDown() override {
    Window.reset();
    Google.reset();
  }

  // Opens a document of APages numbered pages.
  void OpenNumbered(int APages) {
    Window->OpenPDF(MakeNumberedPdf(Scratch, QStringLiteral("ten.pdf"), APages));
    ASSERT_TRUE(Window->DocumentOpen());
  }
  void SelectTarget(const char* AKoreanName) {
    for (int i = 0; i < Window->cbxTargetLang->count(); ++i)
      if (Window->cbxTargetLang->itemText(i) == QString::fromUtf8(AKoreanName)) Window->cbxTargetLang->setCurrentIndex(i);
  }
  void SelectSource(const char* AKoreanName) {
    for (int i = 0; i < Window->cbxSourceLang->count(); ++i)
      if (Window->cbxSourceLang->itemText(i) == QString::fromUtf8(AKoreanName)) Window->cbxSourceLang->setCurrentIndex(i);
  }
  // A mouse move over a view's page area, as the widget receives it.
  static void MoveMouse(TPdfControl* AControl, const QPoint& APos) {
    QMouseEvent e(QEvent::MouseMove, QPointF(APos), QPointF(AControl->viewport()->mapToGlobal(APos)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AControl->viewport(), &e);
  }
  // The text of page AIndex (0-based) of the translated document.
  QString TargetPageText(int AIndex) {
    TPdfControl* tgt = Window->PdfControlTgt;
    const int keep = tgt->PageNumber();
    tgt->SetPageNumber(AIndex + 1);
    const QString text = tgt->PageText();
    tgt->SetPageNumber(keep);
    return text;
  }

  TScratch Scratch;
  std::unique_ptr<TFakeGoogle> Google;
  std::function<void(const std::string&)> OnRequest;  // runs on the server's thread
  std::shared_ptr<TTranslateDialogs> Dialogs;
  std::unique_ptr<TfrmMain> Window;
  TTranslationCommands* Commands = nullptr;
  QStringList OpenedFiles;
  QList<QUrl> OpenedUrls;
};

}  // namespace pdft::test
