// The window program's command line and the files it opens on first show.

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "MainWindowFixture.h"
#include "app/AppCommandLine.h"
#include "app/AppIdentity.h"
#include "app/RecentFiles.h"

namespace pdft::test {
namespace {

// Each row is one argument list with its expected result. Relative names are expected as absolute
// paths under the current folder, and without --page the page is 0.
TEST(AppCommandLine, FilesPagesAndErrors) {
  const QString cwd = QDir::currentPath();
  struct TCase {
    QStringList Args;
    QStringList Files;
    int Page;
    bool Help, Version;
    bool Error;
  };
  const TCase cases[] = {
      {{}, {}, 0, false, false, false},
      {{"a.pdf"}, {cwd + "/a.pdf"}, 0, false, false, false},
      {{"/tmp/x y.pdf", "b.PDF"}, {"/tmp/x y.pdf", cwd + "/b.PDF"}, 0, false, false, false},
      {{"--page", "7", "a.pdf"}, {cwd + "/a.pdf"}, 7, false, false, false},
      {{"a.pdf", "--page=3"}, {cwd + "/a.pdf"}, 3, false, false, false},
      {{"file:///tmp/%ED%95%9C.pdf"}, {QString::fromUtf8("/tmp/한.pdf")}, 0, false, false, false},
      {{"--", "--page"}, {cwd + "/--page"}, 0, false, false, false},
      {{"--help"}, {}, 0, true, false, false},
      {{"-h", "a.pdf"}, {cwd + "/a.pdf"}, 0, true, false, false},
      {{"--version"}, {}, 0, false, true, false},
      {{"--page"}, {}, 0, false, false, true},
      {{"--page", "0", "a.pdf"}, {}, 0, false, false, true},
      {{"--page", "two", "a.pdf"}, {}, 0, false, false, true},
      {{"--pages", "2"}, {}, 0, false, false, true},
      {{"-x"}, {}, 0, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    const TAppCommandLine line = ParseAppCommandLine(c.Args);
    EXPECT_EQ(!line.Error.isEmpty(), c.Error) << line.Error.toStdString();
    // On an error row only the presence of an error text counts; Files, Page and the flags are not
    // compared.
    if (c.Error) continue;
    EXPECT_EQ(line.Files, c.Files);
    EXPECT_EQ(line.Page, c.Page);
    EXPECT_EQ(line.Help, c.Help);
    EXPECT_EQ(line.Version, c.Version);
  }
  // Qt's own option -platform and its value must not hide --version, while after -- even --help is
  // a file name.
  EXPECT_TRUE(AsksForHelpOrVersion({"-platform", "offscreen", "--version"}));
  EXPECT_FALSE(AsksForHelpOrVersion({"--", "--help"}));
  EXPECT_FALSE(AsksForHelpOrVersion({"a.pdf"}));
  EXPECT_TRUE(AppUsageText().contains("--page N"));
  EXPECT_TRUE(AppVersionText().startsWith("pdf-translator 1.7b\n"));
}

// Scratch and Dialogs outlive the windows of a test, so a second Start finds the settings the
// first window left, and the messages of all windows gather in one list.
class StartFilesTest : public ::testing::Test {
protected:
  std::unique_ptr<TfrmMain> Start(const QStringList& AFiles, int APage) {
    TMainWindowOptions options;
    options.AppFolder = Scratch.Root();
    options.CurrentFolder = Scratch.Root();
    options.Dialogs = Dialogs;
    options.FirstShowActions = true;
    options.StartFiles = AFiles;
    options.StartPage = APage;
    auto window = std::make_unique<TfrmMain>(options);
    window->show();
    // The tests inspect the window as soon as Start returns, so events queued by show() are
    // handled here.
    QCoreApplication::processEvents();
    return window;
  }
  TScratch Scratch;
  std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
};

TEST_F(StartFilesTest, TheFirstFileOpensAtTheGivenPageAndTheOthersJoinTheRecentList) {
  const QString first = MakeNumberedPdf(Scratch, "first.pdf", 10);
  const QString second = MakeNumberedPdf(Scratch, "second.pdf", 2);
  const QString third = MakeNumberedPdf(Scratch, "third.pdf", 2);
  const QString remembered = MakeNumberedPdf(Scratch, "remembered.pdf", 2);
  // The last document of the previous run is not reopened when files are given.
  {
    auto window = Start({}, 0);
    window->OpenChosenFile(remembered);
    window->close();
  }
  // The missing file stands between existing ones to show that it is skipped silently and does not
  // stop the third from joining the list.
  auto window = Start({first, second, Scratch.Path("missing.pdf"), third}, 7);
  ASSERT_TRUE(window->DocumentOpen());
  EXPECT_EQ(window->FPDFName, first);
  EXPECT_EQ(window->PdfViewC->PageNumber(), 7);
  EXPECT_EQ(window->PdfControlSrc->PageNumber(), 7);
  EXPECT_EQ(window->PageButtonText(), QStringLiteral("7 of 10"));
  // The given files come first in their given order, ahead of the one remembered from the earlier
  // window.
  EXPECT_EQ(window->RecentFiles()->ExistingFiles(), (QStringList{first, second, third, remembered}));
  EXPECT_TRUE(Dialogs->Messages.empty());
  // Start builds the next window before the assignment destroys this one, so this one is closed
  // first to have its page stored.
  window->close();
  // The page is remembered for the file like any page left by the user.
  window = Start({first}, 0);
  // Page 0 asks for no particular page, so the 7 comes from the stored state.
  EXPECT_EQ(window->PdfViewC->PageNumber(), 7);
}

TEST_F(StartFilesTest, APageBeyondTheEndShowsTheLastAndAMissingFileIsSaid) {
  const QString file = MakeNumberedPdf(Scratch, "short.pdf", 3);
  auto window = Start({file}, 99);
  EXPECT_EQ(window->PdfViewC->PageNumber(), 3);
  window->close();
  // Only the first file is a candidate for opening: when it is missing, the second is not opened
  // in its place but still joins the recent list.
  window = Start({Scratch.Path("gone.pdf"), file}, 2);
  EXPECT_FALSE(window->DocumentOpen());
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  EXPECT_TRUE(Dialogs->Messages[0].Text.startsWith(QStringLiteral("파일이 존재하지 않습니다.")));
  EXPECT_TRUE(window->RecentFiles()->ExistingFiles().contains(file));
}

TEST_F(StartFilesTest, AFileDroppedFromAFileManagerOpens) {
  // File managers drop a text/uri-list of percent-encoded file addresses.
  const QString file = MakeNumberedPdf(Scratch, QStringLiteral("논문 초안.pdf"), 2);
  auto window = Start({}, 0);
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(file).toEncoded() + "\r\n");
  // Checks the address as QMimeData decodes it, so that a wrong payload is not mistaken for a
  // window that ignores drops.
  ASSERT_EQ(data.urls().value(0).toLocalFile(), file);
  // The events go straight to the window in the order of a real drag, enter before drop.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  ASSERT_TRUE(window->DocumentOpen());
  EXPECT_EQ(window->FPDFName, file);
}

TEST(AppIdentity, NameDesktopFileAndIcon) {
  SetApplicationIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("pdf-translator"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("pdf-translator"));
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  // QIcon::pixmap may return less than the size asked for, so the width shows that a 256 pixel
  // picture is available.
  EXPECT_EQ(icon.pixmap(256, 256).width(), 256);
}

}  // namespace
}  // namespace pdft::test
