#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "AppTestSupport.h"
#include "app/ProgressWindow.h"
#include "app/QtText.h"
#include "app/ResultWindow.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft::test {
namespace {

TEST(ResultWindow, OcrResultHidesTheSourceItemAndCopiesOnlyTheText) {
  TfrmResult w(nullptr);
  w.mnuShowSourceText->setChecked(true);
  w.ShowTranslationResult(QStringLiteral("source"), QStringLiteral("번역"));
  EXPECT_TRUE(w.mnuShowSourceText->isVisible());
  EXPECT_EQ(w.ResultText(), QStringLiteral("번역\nsource"));
  EXPECT_EQ(w.DisplayText(), QStringLiteral("번역\nsource"));
  w.ShowOCRResult(QStringLiteral("recognised"));
  EXPECT_FALSE(w.mnuShowSourceText->isVisible());
  w.mnuCopyClipboard->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("recognised"));
}

TEST(ResultWindow, KeysScrollWithinZeroAndTheScreenHeight) {
  TfrmResult w(nullptr);
  w.show();
  w.ShowTranslationResult(QStringLiteral("a"), QStringLiteral("b"));
  for (int i = 0; i < 5; ++i) QTest::keyRelease(&w, Qt::Key_Down);
  EXPECT_EQ(w.ScrollPos(), 100);
  QTest::keyRelease(&w, Qt::Key_PageUp);
  QTest::keyRelease(&w, Qt::Key_Up);
  EXPECT_EQ(w.ScrollPos(), 0);
  for (int i = 0; i < 200; ++i) QTest::keyRelease(&w, Qt::Key_PageDown);
  EXPECT_LE(w.ScrollPos(), w.screen()->geometry().height());
  EXPECT_GT(w.ScrollPos(), 0);
  w.resize(500, 160);
  EXPECT_EQ(w.ScrollPos(), 0);  // a resize redraws from the top
}

TEST(ResultWindow, TransparencyStepsStopAtTheLimits) {
  TfrmResult w(nullptr);
  EXPECT_EQ(w.AlphaBlendValue(), 170);
  for (int i = 0; i < 9; ++i) w.MenuItem1->trigger();
  EXPECT_EQ(w.AlphaBlendValue(), 161);
  w.SetAlphaBlendValue(0);
  w.MenuItem1->trigger();
  EXPECT_EQ(w.AlphaBlendValue(), 0);
  w.SetAlphaBlendValue(255);
  w.MenuItem2->trigger();
  EXPECT_EQ(w.AlphaBlendValue(), 255);
}

TEST(ResultWindow, SettingsRoundTripAndSaveToFile) {
  TScratch scratch;
  TIniFile ini(ToPath(scratch.Path("Config.ini")));
  {
    TfrmResult w(&ini);
    EXPECT_EQ(w.x(), 20);
    EXPECT_EQ(w.y(), 400);
    EXPECT_EQ(w.width(), 478);
    w.setGeometry(33, 44, 300, 120);
    w.SetAlphaBlendValue(99);
    w.ShowTranslationResult(QStringLiteral("hello"), QStringLiteral("안녕"));
    w.mnuShowSourceText->setChecked(true);
    QString opened;
    w.OpenFileHandler = [&opened](const QString& AFile) { opened = AFile; };
    QString error;
    ASSERT_TRUE(w.SaveToFile(scratch.Root(), error)) << error.toStdString();
    EXPECT_EQ(opened, scratch.Path("Results.txt"));
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("안녕\nhello\n"));
    EXPECT_FALSE(w.SaveToFile(scratch.Path("no/such/folder"), error));
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_EQ(ini.Read(cfg::ResultLeft), 33);
  EXPECT_EQ(ini.Read(cfg::ResultTop), 44);
  EXPECT_EQ(ini.Read(cfg::ResultWidth), 300);
  EXPECT_EQ(ini.Read(cfg::ResultTransparent), 99);
  TfrmResult again(&ini);
  EXPECT_EQ(again.AlphaBlendValue(), 99);
  EXPECT_EQ(again.width(), 300);
}

TEST(ProgressWindow, PropertiesDriveTheBarAndTheLabel) {
  TfrmProgress p;
  EXPECT_EQ(p.windowTitle(), QStringLiteral("문서 번역 진행 상황"));
  EXPECT_FALSE(p.Stop());
  p.SetPageCount(5);
  p.SetPageNumber(2);
  EXPECT_EQ(p.pbDocument->maximum(), 5);
  EXPECT_EQ(p.pbDocument->value(), 2);
  EXPECT_EQ(p.lbDocument->text(), QStringLiteral("문서전체 - 2번째 페이지를 번역하고 있습니다."));
  p.btnCancel->click();
  EXPECT_TRUE(p.Stop());
  p.SetTitle(QStringLiteral("문서 OCR"));
  EXPECT_EQ(p.windowTitle(), QStringLiteral("문서 OCR"));
  p.UpdateCaption(QStringLiteral("3페이지 인식 중"));
  EXPECT_EQ(p.lbDocument->text(), QStringLiteral("3페이지 인식 중"));
}

}  // namespace
}  // namespace pdft::test

#include "app/PdfInformationDialog.h"

namespace pdft::test {
namespace {

TEST(PdfInformation, DatesAreShownAsWrittenInTheFile) {
  EXPECT_EQ(FormatPdfDate(QStringLiteral("D:20261111093005+09'00'")), QStringLiteral("2026-11-11 09:30:05"));
  EXPECT_EQ(FormatPdfDate(QStringLiteral("D:20240101120000Z")), QStringLiteral("2024-01-01 12:00:00"));
  EXPECT_TRUE(FormatPdfDate(QString()).isEmpty());
  EXPECT_TRUE(FormatPdfDate(QStringLiteral("D:20241399250000")).isEmpty());
}

}  // namespace
}  // namespace pdft::test
