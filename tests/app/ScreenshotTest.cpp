// Screenshots of the main window for checking it by eye. Runs only when PDFT_SCREENSHOT_DIR
// names a folder (and then best under a real X server, e.g. xvfb-run with
// QT_QPA_PLATFORM=xcb); otherwise it is skipped.

#include <QDir>
#include <QAction>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "app/PdfInformationDialog.h"
#include "app/ResultWindow.h"
#include "app/ZoomLayout.h"

namespace pdft::test {
namespace {

class ScreenshotTest : public MainWindowTest {
protected:
  void Shot(const QString& AName) {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(30);
    }
    QPixmap pm = Window->screen() ? Window->screen()->grabWindow(Window->winId()) : QPixmap();
    if (pm.isNull() || pm.width() < 10) pm = Window->grab();
    pm.save(QDir(Folder).filePath(AName));
  }
  QString Folder = qEnvironmentVariable("PDFT_SCREENSHOT_DIR");
};

TEST_F(ScreenshotTest, MainWindowViews) {
  if (Folder.isEmpty()) GTEST_SKIP() << "set PDFT_SCREENSHOT_DIR to take screenshots";
  const QString file = qEnvironmentVariable("PDFT_SCREENSHOT_PDF");
  ASSERT_FALSE(file.isEmpty());
  Window->move(0, 0);
  Window->resize(1200, 760);
  Window->OpenPDF(file);
  Window->SelectZoomEntry(4);  // 150 %
  Window->DoZoom();
  Shot(QStringLiteral("zoom150.png"));
  Window->SelectZoomEntry(zi100Percent);
  Window->DoZoom();
  Window->EditSearch->setText(QStringLiteral("the"));
  Window->SpeedButtonSearchClick();
  Shot(QStringLiteral("search.png"));
  Window->PdfViewC->SelectLine(Window->PdfViewC->PageText().indexOf(QStringLiteral("paragraph")));
  Shot(QStringLiteral("selection.png"));
  Window->NextPage();
  Window->SelectZoomEntry(ziFitWidth);
  Window->DoZoom();
  Shot(QStringLiteral("page2-fitwidth.png"));
  Window->PageControl1->setCurrentIndex(1);
  Shot(QStringLiteral("tab-translated.png"));
  Window->PageControl1->setCurrentIndex(0);
  Window->frmResult->setGeometry(Window->x() + 420, Window->y() + 380, 478, 151);
  Window->frmResult->ShowTranslationResult(
      QStringLiteral("The page is rendered, its layout is detected and each block is translated."),
      QStringLiteral("페이지를 렌더링하고 레이아웃을 찾은 뒤 각 블록을 하나의 문단으로 번역합니다."));
  Window->frmResult->mnuShowSourceText->setChecked(true);
  Window->frmResult->UpdateResult();
  Window->frmResult->show();
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(30);
  }
  Window->screen()->grabWindow(0).save(QDir(Folder).filePath(QStringLiteral("result-window.png")));
  Window->frmResult->hide();
  TPdfInformation info;
  info.FileName = QStringLiteral("sample.pdf");
  info.Title = QStringLiteral("Sample document");
  info.CreationDate = FormatPdfDate(QStringLiteral("D:20240101120000Z"));
  info.PageCount = QStringLiteral("3");
  TfrmPdfInformation dlg(info, Window.get());
  dlg.show();
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(30);
  }
  dlg.grab().save(QDir(Folder).filePath(QStringLiteral("information.png")));
}

}  // namespace
}  // namespace pdft::test
