// On a high-density screen the page views render at device pixels. The scale factor is
// fixed when the application starts, so the test runs itself again with QT_SCALE_FACTOR=2.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include "AppTestSupport.h"
#include "app/PdfControl.h"

namespace pdft::test {
namespace {

// The largest difference of any colour channel between two pixels.
int ChannelDistance(QRgb A, QRgb B) {
  return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B))});
}

void CheckPaintAtDoubleDensity(bool ABuffered) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
  TScratch scratch;
  const QString file = MakeNumberedPdf(scratch, QStringLiteral("dense.pdf"), 1);
  TPdfControl view;
  view.SetBufferedPageDraw(ABuffered);
  view.resize(400, 520);
  view.show();
  view.LoadFromFile(file);
  QCoreApplication::processEvents();
  const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.width(), view.viewport()->width() * 2);
  // What the page looks like rendered directly at twice the size: the painted page must be
  // that, not a rendering at the view's size enlarged (whose letters are blurred).
  const QRect page(view.DrawX() * 2, view.DrawY() * 2, view.DrawWidth() * 2, view.DrawHeight() * 2);
  TBitmap direct = view.Frame().RenderPage(0, 0, page.width(), page.height());
  const QImage reference =
      QImage(direct.Bits(), direct.Width(), direct.Height(), direct.BytesPerScanline(), QImage::Format_ARGB32)
          .convertToFormat(QImage::Format_RGB32);
  int inked = 0, different = 0;
  for (int y = 2; y < page.height() - 2; ++y)
    for (int x = 2; x < page.width() - 2; ++x) {
      const QRgb want = reference.pixel(x, y);
      if (qGray(want) > 200) continue;
      ++inked;
      if (ChannelDistance(want, shot.pixel(page.left() + x, page.top() + y)) > 48) ++different;
    }
  ASSERT_GT(inked, 200);
  EXPECT_LT(different, inked / 50) << different << " of " << inked << " inked pixels differ";
}

TEST(HighDpi, PagesArePaintedAtTheDevicePixelRatio) {
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
    CheckPaintAtDoubleDensity(true);
    CheckPaintAtDoubleDensity(false);  // the tiles of a page too large to keep
    return;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=HighDpi.PagesArePaintedAtTheDevicePixelRatio")});
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

}  // namespace
}  // namespace pdft::test
