// The window as a new user meets it: bounds that survive a restart and fit the screen,
// the maximized state, where the keys go when a document opens.

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include "MainWindowFixture.h"
#include "app/QtText.h"
#include "app/QtTranslations.h"
#include "app/WindowGeometry.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft::test {
namespace {

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(WindowGeometry, BoundsAreMovedAndShrunkIntoTheScreen) {
  const QRect screen(0, 0, 1366, 768);
  const struct {
    QRect Frame;
    QRect Expected;
  } cases[] = {
      {{100, 50, 800, 600}, {100, 50, 800, 600}},      // fits: unchanged
      {{402, 122, 1134, 716}, {232, 52, 1134, 716}},   // the designed bounds with a frame: moved in
      {{0, 0, 1600, 1000}, {0, 0, 1366, 768}},         // larger than the screen: shrunk
      {{-300, -50, 500, 400}, {0, 0, 500, 400}},       // off the left and top edge
      {{3000, 2000, 500, 400}, {866, 368, 500, 400}},  // on a screen that is gone
  };
  for (const auto& c : cases) EXPECT_EQ(FitRectInto(c.Frame, screen), c.Expected) << c.Frame.x() << "," << c.Frame.y();
  // A second screen to the right keeps its own coordinates.
  EXPECT_EQ(FitRectInto({1500, 100, 800, 600}, {1366, 0, 1920, 1080}), QRect(1500, 100, 800, 600));
}

TEST_F(MainWindowTest, BoundsRoundTripExactlyAcrossRestarts) {
  const QRect area = Available();
  const QPoint corner = area.topLeft() + QPoint(30, 40);
  const QSize size(1100, area.height() - 120);
  Window->move(corner);
  Window->resize(size);
  for (int i = 0; i < 3; ++i) {
    Restart();
    EXPECT_EQ(Window->pos(), corner) << "restart " << i;
    EXPECT_EQ(Window->size(), size) << "restart " << i;
  }
  EXPECT_FALSE(Window->isMaximized());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Left), corner.x());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Width), size.width());
}

TEST_F(MainWindowTest, StoredBoundsBeyondTheScreenAreFittedIntoIt) {
  Stop();
  const QRect area = Available();
  TIniFile ini(ToPath(Scratch.Path("Config.ini")));
  ini.Write(cfg::Left, area.right() - 100);
  ini.Write(cfg::Top, area.top() + 50);
  ini.Write(cfg::Width, area.width() + 500);
  ini.Write(cfg::Height, area.height() + 300);
  Create();
  EXPECT_TRUE(area.contains(Window->frameGeometry())) << Window->frameGeometry().x() << "," << Window->frameGeometry().y()
                                                       << " " << Window->frameGeometry().width() << "x"
                                                       << Window->frameGeometry().height();
  EXPECT_GE(Window->width(), area.width() - 20);
}

TEST_F(MainWindowTest, AMaximizedWindowComesBackMaximizedWithItsNormalBounds) {
  const QRect area = Available();
  const QPoint corner = area.topLeft() + QPoint(20, 30);
  const QSize size(1050, area.height() / 2);
  Window->move(corner);
  Window->resize(size);
  Window->showMaximized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Window->isMaximized());
  Restart();
  EXPECT_TRUE(Window->isMaximized());
  EXPECT_TRUE(Window->ConfigIni()->Read(cfg::Maximized));
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Width), size.width());
  EXPECT_EQ(Window->ConfigIni()->Read(cfg::Left), corner.x());
  // Back to normal: the bounds from before maximizing.
  Window->showNormal();
  QCoreApplication::processEvents();
  EXPECT_EQ(Window->size(), size);
  Restart();
  EXPECT_FALSE(Window->isMaximized());
}

TEST_F(MainWindowTest, TheKeysGoToThePageWhenADocumentOpens) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, "keys.pdf", 3));
  ASSERT_EQ(Window->focusWidget(), Window->PdfViewC);
  QTest::keyClick(Window->focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
}

TEST(QtTranslations, QtsOwnDialogTextsAreKorean) {
  QTranslator translator;
  if (!LoadKoreanQtTranslations(translator)) GTEST_SKIP() << "qt6-translations-l10n is not installed";
  QCoreApplication::installTranslator(&translator);
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
  const QString open = box.button(QDialogButtonBox::Open)->text();
  const QString title = QCoreApplication::translate("QFileDialog", "Look in:");
  QCoreApplication::removeTranslator(&translator);
  EXPECT_TRUE(cancel.contains(QStringLiteral("취소"))) << cancel.toStdString();
  EXPECT_TRUE(open.contains(QStringLiteral("열기"))) << open.toStdString();
  EXPECT_NE(title, QStringLiteral("Look in:"));
}

}  // namespace
}  // namespace pdft::test
