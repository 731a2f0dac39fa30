// Pictures of the translation for a person to look at: runs only when PDFT_SCREENSHOT_DIR
// names a folder. It opens PDFT_SCREENSHOT_PDF (default: a numbered fixture), translates
// the first page with the Google stand-in at PDFT_SCREENSHOT_GOOGLE (default: the fake
// Google of the tests), translates a selection into the result window, hovers over a
// block, and saves PNGs of both page tabs, the text tab, the result window and the screen.
// Best run under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb).

#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>

#include "TranslateTestSupport.h"
#include "app/ResultWindow.h"

namespace pdft::test {
namespace {

TEST_F(TranslateWindowTest, ScreenshotsForTheEye) {
  const QString dir = qEnvironmentVariable("PDFT_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "PDFT_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  const QString google = qEnvironmentVariable("PDFT_SCREENSHOT_GOOGLE");
  if (!google.isEmpty()) Window->ConfigIni()->WriteString(cfg::Endpoints, cfg::EndpointGoogle, google.toStdString());
  Window->ConfigIni()->Write(cfg::ShowTragetText, true);
  const QString pdf = qEnvironmentVariable("PDFT_SCREENSHOT_PDF");
  if (pdf.isEmpty())
    OpenNumbered(2);
  else
    Window->OpenPDF(pdf);
  ASSERT_TRUE(Window->DocumentOpen());
  Window->resize(1560, 960);
  QTest::qWait(300);
  auto save = [&](QWidget* AWidget, const char* AName) {
    QCoreApplication::processEvents();
    QTest::qWait(100);
    EXPECT_TRUE(AWidget->grab().save(QDir(dir).filePath(QString::fromLatin1(AName))));
  };
  Window->Menus.mnuTranslatePage->trigger();
  ASSERT_FALSE(Window->FRects.empty()) << Dialogs->LastMessage().toStdString();
  save(Window.get(), "tab-translated.png");
  // The source text over the translated page, highlighted on both pages.
  if (!Window->Menus.mnuViewSourceText->isChecked()) Window->Menus.mnuViewSourceText->trigger();
  {
    const TTextRect& b = Window->FRects[std::min<size_t>(3, Window->FRects.size() - 1)];
    MoveMouse(Window->PdfControlTgt, QPoint(static_cast<int>(b.Left) + 5, static_cast<int>(b.Top) + 5));
  }
  save(Window.get(), "tab-translated-hover.png");
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("screen-translated-hover.png"))));
  Window->PageControl1->setCurrentWidget(Window->TabText);
  save(Window.get(), "tab-text.png");
  Window->PageControl1->setCurrentWidget(Window->TabPDF);
  QTest::qWait(100);
  // Hover over the second block (the first is often the title).
  const TTextRect block = Window->FRects[std::min<size_t>(2, Window->FRects.size() - 1)];
  MoveMouse(Window->PdfViewC, QPoint(static_cast<int>(block.Left) + 5, static_cast<int>(block.Top) + 5));
  save(Window.get(), "tab-source-hover.png");
  // A selection into the result window.
  // The first line of the page, with the source shown under the translation.
  const QString pageText = Window->PdfViewC->PageText();
  const qsizetype lineEnd = pageText.indexOf(QLatin1Char('\r'));
  Window->PdfViewC->SelectText(0, static_cast<int>(lineEnd > 0 ? lineEnd : std::min<qsizetype>(40, pageText.size())));
  Window->frmResult->mnuShowSourceText->setChecked(true);
  Window->Menus.mnuTranslateSelText->trigger();
  Window->frmResult->move(Window->x() + 200, Window->y() + 300);
  save(Window->frmResult, "result-window.png");
  QTest::qWait(200);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("screen.png"))));
  Window->frmResult->hide();
}

}  // namespace
}  // namespace pdft::test
