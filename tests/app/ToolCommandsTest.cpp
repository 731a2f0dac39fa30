// The tool menu: page text into the text tab, all text into a file, pages as JPEG files,
// text and Word files to PDF, the merge and images windows, help and donation.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "app/QtText.h"
#include "app/tools/FileListWindows.h"
#include "app/tools/ToolCommands.h"
#include "core/pdf/PdfDocument.h"
#include "core/settings/ConfigKeys.h"

namespace pdft::test {
namespace {

// Answers the tools' dialogs too.
class TToolDialogs : public TScriptedDialogs {
public:
  // Answers for the multiple-file dialog, used up from the front, one list per call. An empty
  // queue gives an empty list, so a test must push an entry before each click that opens this
  // dialog.
  std::deque<QStringList> OpenFiles;
  // Returned by each save dialog until a test changes it, unlike the queue above. An empty string
  // plays the cancelled dialog.
  QString SaveAnswer;
  QString Directory;
  QStringList SaveProposals;
  // The start folder the tool last passed to the folder dialog, kept so a test can check it.
  QString DirectoryStart;
  QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
    if (OpenFiles.empty()) return {};
    QStringList f = OpenFiles.front();
    OpenFiles.pop_front();
    return f;
  }
  QString SelectDirectory(QWidget*, const QString&, const QString& AFolder) override {
    DirectoryStart = AFolder;
    return Directory;
  }
  QString SaveFileName(QWidget*, const QString&, const QString& AFileName, const QString&) override {
    SaveProposals.append(AFileName);
    return SaveAnswer;
  }
  // Both kinds of save dialog end in the same override, so a proposal is recorded once whichever
  // kind a tool uses. The suffix is ignored here, so SaveAnswer has to hold the complete file name
  // with its extension.
  QString SaveFileNameWithSuffix(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                 const QString& AFilter, const QString&) override {
    return SaveFileName(AParent, ATitle, AFileName, AFilter);
  }
};

// Gives each test its own scratch folder, a real main window on top of it and scripted dialogs.
// Tests set the answers first, trigger a menu action, then read the recorded proposals, messages
// and opened files.
class ToolCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Shared with the window through the options, so the test can change answers and read records
    // while the window uses the same object.
    Dialogs = std::make_shared<TToolDialogs>();
    TMainWindowOptions options;
    options.AppFolder = Scratch.Root();
    options.CurrentFolder = Scratch.Root();
    options.Dialogs = Dialogs;
    options.FirstShowActions = false;
    Window = std::make_unique<TfrmMain>(options);
    // Stored before a test triggers any command, because the commands that write PDFs need a font.
    // The file must exist on the machine running the tests.
    Window->ConfigIni()->Write(cfg::PdfFont, "/usr/share/fonts/truetype/nanum/NanumGothic");
    Window->resize(1126, 732);
    Window->show();
    // Lets the events caused by resize and show run, so a test starts with a window that has its
    // layout.
    QCoreApplication::processEvents();
    Tools = Window->findChild<TToolCommands*>();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Tools
    // without checking it for null.
    ASSERT_NE(Tools, nullptr);
    // Replaces the opening of a result file by a note of its name, so a run starts no outside
    // program and tests can compare the list.
    Tools->OpenFileHandler = [this](const QString& AFile) { Opened.append(AFile); };
  }
  // Destroys the window while the other members still live. Left to the destructor, members would
  // go in reverse order and Opened, which the handler above writes to, would be gone before the
  // window.
  void TearDown() override { Window.reset(); }
  QString Panel4() const { return Window->StatusPanels[4]->text(); }
  // A file that cannot be opened gives empty bytes, so a comparison with expected text fails
  // instead of stopping the test.
  QByteArray Read(const QString& AFile) {
    QFile f(AFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // The assertion leaves only this helper, not the calling test, though the test is still marked
  // as failed.
  void Write(const QString& AFile, const QByteArray& ABytes) {
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
  }

  TScratch Scratch;
  std::shared_ptr<TToolDialogs> Dialogs;
  std::unique_ptr<TfrmMain> Window;
  // Found among the window's children and owned there, so it must not be used after the window is
  // reset.
  TToolCommands* Tools = nullptr;
  QStringList Opened;
};

TEST_F(ToolCommandsTest, ItemsEnabledByDocumentState) {
  const TMainMenus& m = Window->Menus;
  // (The Word item is hidden, and Qt keeps hidden items disabled.)
  for (QAction* a : {m.mnuConfigration, m.mnuTextToPDF, m.mnuPDFMerge, m.mnuImahe2PDF, m.mnuHelp, m.mnuDonation})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  // These three need an open document, so they are checked once before and once after OpenPDF.
  for (QAction* a : {m.mnuPageText, m.mnuPDFToText, m.mnuPDFToImage}) EXPECT_FALSE(a->isEnabled());
  Window->OpenPDF(MakeNumberedPdf(Scratch, QStringLiteral("a.pdf"), 2));
  for (QAction* a : {m.mnuPageText, m.mnuPDFToText, m.mnuPDFToImage}) EXPECT_TRUE(a->isEnabled());
  // The settings dialog opens from its item.
  QWidget* shown = nullptr;
  // The hook receives the tool's window before it runs modally. The pointer is used again after
  // the trigger returns, so the settings window must still exist then.
  Tools->BeforeModal = [&](QWidget* AWindow) { shown = AWindow; };
  m.mnuConfigration->trigger();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle(), QStringLiteral("환경설정"));
}

TEST_F(ToolCommandsTest, PageTextIntoTheTextTab) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, QStringLiteral("a.pdf"), 3));
  // Moves off the first page, so the text found below proves that the current page was taken.
  Window->PdfViewC->SetPageNumber(2);
  Window->Menus.mnuPageText->trigger();
  EXPECT_EQ(Window->PageControl1->currentWidget(), Window->TabText);
  EXPECT_TRUE(Window->Memo1->toPlainText().startsWith(QStringLiteral("Page 2 of the numbered fixture")));
}

TEST_F(ToolCommandsTest, AllTextSkipsPagesWithoutText) {
  TPdfFixture f;
  // The second line holds only blanks. Like the empty page after it, it must leave no trace in the
  // text file.
  f.AddPage({"first page text", "  "});
  f.Pages.push_back(TFixturePage{});  // a scan without a text layer
  f.AddPage({"third page text"});
  const QString doc = Scratch.Path(QStringLiteral("report.pdf"));
  f.Save(doc);
  Window->OpenPDF(doc);
  Window->PdfViewC->SetPageNumber(2);
  Dialogs->SaveAnswer = Scratch.Path(QStringLiteral("out.txt"));
  Window->Menus.mnuPDFToText->trigger();
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(Dialogs->SaveProposals.size(), 1);
  EXPECT_EQ(QFileInfo(Dialogs->SaveProposals[0]).fileName(), QStringLiteral("report.txt"));
  // Neither the blank line nor the page without text adds even an empty line.
  EXPECT_EQ(Read(Dialogs->SaveAnswer), QByteArray("first page text\nthird page text\n"));
  // The page without text still counts in the progress: the last message says 3 of 3, though only
  // two pages gave text.
  EXPECT_EQ(Panel4(), QStringLiteral("3 / 3 페이지 텍스트 추출 중..."));
  EXPECT_EQ(Opened, QStringList{Dialogs->SaveAnswer});
  EXPECT_EQ(Window->PdfViewC->PageNumber(), 2);
  // A cancelled save dialog writes nothing.
  QFile::remove(Dialogs->SaveAnswer);
  // Keeps the name, since clearing the answer to play a cancelled dialog would lose it.
  const QString answer = Dialogs->SaveAnswer;
  Dialogs->SaveAnswer.clear();
  Window->Menus.mnuPDFToText->trigger();
  EXPECT_FALSE(QFileInfo::exists(answer));
  // The document itself chosen as the text file: refused, the document as it was.
  const QByteArray pdf = Read(doc);
  Dialogs->SaveAnswer = doc;
  Window->Menus.mnuPDFToText->trigger();
  EXPECT_EQ(Read(doc), pdf);
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("결과 파일이 입력 파일과 같습니다.")))
      << Dialogs->LastMessage().toStdString();
}

TEST_F(ToolCommandsTest, PagesToJpegFiles) {
  Window->OpenPDF(MakeNumberedPdf(Scratch, QStringLiteral("a.pdf"), 5));
  Window->PdfViewC->SetPageNumber(3);
  QDir(Scratch.Root()).mkpath(QStringLiteral("img"));
  const QString folder = Scratch.Path(QStringLiteral("img"));
  Dialogs->Directory = folder;
  // Each case pairs the typed range with the exact files expected from a 5 page document while
  // page 3 is shown. An open end runs to the last page, so "4-" gives pages 4 and 5.
  struct TCase {
    const char* Answer;
    QStringList Files;
  } cases[] = {{"2-3", {"a_page2.jpg", "a_page3.jpg"}},
               {"4", {"a_page4.jpg"}},
               {"abc", {"a_page3.jpg"}},  // not a number: the current page
               {"4-", {"a_page4.jpg", "a_page5.jpg"}}};
  for (const TCase& c : cases) {
    // Empties the folder first, so the listing below holds the files of this case alone.
    for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(f));
    Dialogs->Inputs.push_back(QString::fromLatin1(c.Answer));
    Window->Menus.mnuPDFToImage->trigger();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), c.Files) << c.Answer;
    EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("이미지를 [%1/]에 저장했습니다.").arg(folder));
    // The view must be back on page 3 after each export. The "abc" case depends on it, as it
    // exports whatever page is current.
    EXPECT_EQ(Window->PdfViewC->PageNumber(), 3) << c.Answer;
  }
  EXPECT_EQ(Dialogs->Captions.last(), QStringLiteral("페이지 범위"));
  EXPECT_EQ(Dialogs->Prompts.last(), QStringLiteral("페이지 범위를 입력하세요.(1 ~ 5)"));
  EXPECT_EQ(Dialogs->Proposals.last(), QStringLiteral("1-5"));
  // The dialog starts in the folder that holds a.pdf, not in the img folder chosen in the case
  // before.
  EXPECT_EQ(Dialogs->DirectoryStart, Scratch.Root());
  // The images are the page at the view's size.
  const QImage image(QDir(folder).filePath(QStringLiteral("a_page4.jpg")));
  EXPECT_EQ(image.width(), Window->PdfViewC->Frame().DrawWidth());
  // A range past the end names the page count; cancelling the folder writes nothing.
  Dialogs->Inputs.push_back(QStringLiteral("12"));
  Window->Menus.mnuPDFToImage->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("내보낼 페이지가 없습니다 (문서는 5쪽입니다)."));
  for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(f));
  // The range that follows is valid, so only the missing folder can be what stops the export.
  Dialogs->Directory.clear();
  Dialogs->Inputs.push_back(QStringLiteral("1-2"));
  Window->Menus.mnuPDFToImage->trigger();
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(ToolCommandsTest, TextFileToPdfIsOpened) {
  const QString txt = Scratch.Path(QStringLiteral("notes.txt"));
  Write(txt, "Hello from a text file\n두 번째 줄\n");
  // The open dialog is expected to start in this stored folder.
  Window->ConfigIni()->Write(cfg::LastPath, ToUtf8(Scratch.Root()));
  Dialogs->NextOpenFile = txt;
  Window->Menus.mnuTextToPDF->trigger();
  EXPECT_EQ(Dialogs->LastOpenFolder, Scratch.Root());
  // The PDF lies beside the text file and takes its base name.
  EXPECT_EQ(Window->FPDFName, Scratch.Path(QStringLiteral("notes.pdf")));
  EXPECT_TRUE(Window->DocumentOpen());
  // The first line is 22 characters long, so the comparison ends right before the line break.
  EXPECT_EQ(Window->PdfViewC->PageText().left(22), QStringLiteral("Hello from a text file"));

  // An empty text file: the warning, the open document unchanged.
  const QString empty = Scratch.Path(QStringLiteral("empty.txt"));
  Write(empty, "");
  Dialogs->NextOpenFile = empty;
  Window->Menus.mnuTextToPDF->trigger();
  EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("텍스트 파일을 PDF 파일로 변환하는데 실패했습니다.")));
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkWarning);
  EXPECT_EQ(Window->FPDFName, Scratch.Path(QStringLiteral("notes.pdf")));
}

TEST_F(ToolCommandsTest, WordToPdfWithoutTheOfficeProgram) {
  const QString doc = Scratch.Path(QStringLiteral("letter.docx"));
  Write(doc, "x");
  // A path that does not exist makes the outcome the same whether or not an office program is
  // installed.
  Tools->OfficeProgram = Scratch.Path(QStringLiteral("no-office"));
  Dialogs->NextOpenFile = doc;
  Window->Menus.mnuWordToPDF->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("MS Word 파일을 PDF 파일로 변환하는데 실패했습니다.\r\n"
                                                   "MS Word 어플리케이션을 실행할 수 없습니다."));
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkError);
  EXPECT_FALSE(Window->DocumentOpen());
}

TEST_F(ToolCommandsTest, MergeWindowListAndMerge) {
  const QString a = MakeNumberedPdf(Scratch, QStringLiteral("three.pdf"), 3);
  const QString b = MakeNumberedPdf(Scratch, QStringLiteral("five.pdf"), 5);
  Dialogs->SaveAnswer = Scratch.Path(QStringLiteral("merged.pdf"));
  bool ran = false;
  Tools->BeforeModal = [&](QWidget* AWindow) {
    auto* w = qobject_cast<TfrmPDFMerge*>(AWindow);
    ASSERT_NE(w, nullptr);
    // Set only after the type check, because a failed assertion leaves just this lambda. The check
    // after the trigger then catches both a hook that was not called and a window of the wrong
    // type.
    ran = true;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("PDF 합치기"));
    EXPECT_EQ(w->size(), QSize(648, 310));
    EXPECT_EQ(w->lvPDFFiles->headerItem()->text(0), QStringLiteral("파일명"));
    EXPECT_EQ(w->lvPDFFiles->headerItem()->text(1), QStringLiteral("경로"));
    Dialogs->OpenFiles.push_back({a});
    w->SpeedButtonAddPDF->click();
    EXPECT_FALSE(w->btnMerge->isEnabled());  // one file is not enough
    Dialogs->OpenFiles.push_back({b});
    w->SpeedButtonAddPDF->click();
    EXPECT_TRUE(w->btnMerge->isEnabled());
    EXPECT_EQ(w->lvPDFFiles->topLevelItem(1)->text(0), QStringLiteral("five.pdf"));
    EXPECT_EQ(w->lvPDFFiles->topLevelItem(1)->text(1), Scratch.Root() + QLatin1Char('/'));
    // The first entry cannot move up; the second moves up.
    w->SetSelectedIndex(0);
    w->SpeedButtonUp->click();
    EXPECT_EQ(w->Files(), (QStringList{a, b}));
    w->SetSelectedIndex(1);
    EXPECT_EQ(w->SelectedIndex(), 1);
    EXPECT_TRUE(w->SpeedButtonUp->isEnabled());
    w->SpeedButtonUp->click();
    EXPECT_EQ(w->Files(), (QStringList{b, a}));
    EXPECT_EQ(w->SelectedIndex(), 0);  // the moved entry stays selected
    w->SetSelectedIndex(1);
    w->SpeedButtonDown->click();  // the last entry cannot move down
    EXPECT_EQ(w->Files(), (QStringList{b, a}));
    // The list now reads five.pdf, three.pdf. The page order of the merged file is checked after
    // the window has closed.
    w->btnMerge->click();
    EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("PDF 합치기를 정상적으로 완료하였습니다."));
    EXPECT_TRUE(w->ProgressBar->isHidden());
    // A removed entry, then a file that is not a PDF: the error, nothing saved.
    w->SetSelectedIndex(0);
    w->SpeedButtonRemove->click();
    EXPECT_EQ(w->Files(), QStringList{a});
    EXPECT_TRUE(w->btnMerge->isEnabled());  // never disabled again
    const QString bad = Scratch.Path(QStringLiteral("bad.pdf"));
    // It begins like a PDF but has no content behind the header, so neither its name nor its first
    // bytes give it away.
    Write(bad, "%PDF-1.4 broken");
    Dialogs->OpenFiles.push_back({bad});
    w->SpeedButtonAddPDF->click();
    // A fresh name, since merged.pdf already exists and would say nothing about whether this
    // failed merge saved a file.
    Dialogs->SaveAnswer = Scratch.Path(QStringLiteral("never.pdf"));
    w->btnMerge->click();
    EXPECT_TRUE(Dialogs->LastMessage().startsWith(QStringLiteral("bad.pdf 파일을 열 수 없습니다")));
    EXPECT_FALSE(QFileInfo::exists(Dialogs->SaveAnswer));
  };
  Window->Menus.mnuPDFMerge->trigger();
  EXPECT_TRUE(ran);
  TPdfDocument merged;
  merged.LoadFromFile(ToUtf8(Scratch.Path(QStringLiteral("merged.pdf"))));
  ASSERT_EQ(merged.PageCount(), 8);
  // Pages count from 0 and five.pdf fills 0 to 4, so index 5 is the first page of three.pdf. That
  // proves the merge followed the moved order and not the order of adding.
  EXPECT_EQ(merged.Pages(5).ReadText(0, 10), "Page 1 of ");
}

TEST_F(ToolCommandsTest, ImagesWindowConvertsAndCloses) {
  const QString wide = Scratch.Path(QStringLiteral("wide.png"));
  const QString tall = Scratch.Path(QStringLiteral("tall.jpg"));
  // Only the sizes matter here: one image is twice as wide as high, the other twice as high as
  // wide.
  QImage(1000, 500, QImage::Format_RGB32).save(wide);
  QImage(500, 1000, QImage::Format_RGB32).save(tall);
  Dialogs->SaveAnswer = Scratch.Path(QStringLiteral("images.pdf"));
  // Neither Accepted nor Rejected, so the check below fails if the hook never stores a result.
  int result = -1;
  Tools->BeforeModal = [&](QWidget* AWindow) {
    auto* w = qobject_cast<TfrmImage2Pdf*>(AWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("이미지를 PDF로 변환"));
    EXPECT_EQ(w->lvImages->iconSize(), QSize(150, 150));
    Dialogs->OpenFiles.push_back({wide, tall});
    w->sbAddImage->click();
    EXPECT_TRUE(w->btnConvert->isEnabled());
    EXPECT_EQ(w->lvImages->item(0)->text(), QStringLiteral("wide.png"));
    EXPECT_FALSE(w->lvImages->item(0)->icon().isNull());
    w->btnConvert->click();
    // Read inside the hook, while the window certainly exists.
    result = w->result();
  };
  Window->Menus.mnuImahe2PDF->trigger();
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Opened, QStringList{Dialogs->SaveAnswer});
  TPdfDocument doc;
  doc.LoadFromFile(ToUtf8(Dialogs->SaveAnswer));
  ASSERT_EQ(doc.PageCount(), 2);
  // The longer side becomes 710 and the other keeps the proportion: 1000 x 500 is scaled by 0.71
  // to 710 x 355. The tall image gives the same numbers swapped.
  EXPECT_EQ(doc.Pages(0).Width(), 710);
  EXPECT_EQ(doc.Pages(0).Height(), 355);
  EXPECT_EQ(doc.Pages(1).Width(), 355);
  EXPECT_EQ(doc.Pages(1).Height(), 710);

  // An unreadable image: the error box names it, the window stays open.
  const QString bad = Scratch.Path(QStringLiteral("bad.jpg"));
  Write(bad, "not a picture");
  Tools->BeforeModal = [&](QWidget* AWindow) {
    auto* w = qobject_cast<TfrmImage2Pdf*>(AWindow);
    // The readable image comes first, so the conversion fails on the second file and the message
    // must name that one.
    Dialogs->OpenFiles.push_back({wide, bad});
    w->sbAddImage->click();
    w->btnConvert->click();
    result = w->result();
  };
  Window->Menus.mnuImahe2PDF->trigger();
  EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("bad.jpg 이미지를 읽는 데 실패했습니다."));
  // The first run left Accepted in result, so this also fails if the second hook did not run.
  EXPECT_NE(result, QDialog::Accepted);
}

TEST_F(ToolCommandsTest, HelpAndDonation) {
  Window->Menus.mnuHelp->trigger();
  // Whether a help file is found depends on where the tests run, so both outcomes are covered: a
  // message, or the file handed to the open handler.
  if (Tools->HelpFile().isEmpty()) {
    EXPECT_EQ(Dialogs->LastMessage(), QStringLiteral("도움말 파일(readme.txt)을 찾을 수 없습니다."));
  } else {
    EXPECT_EQ(Opened, QStringList{Tools->HelpFile()});
    EXPECT_TRUE(Tools->HelpFile().endsWith(QStringLiteral("readme.txt")));
  }
  Window->Menus.mnuDonation->trigger();
  EXPECT_EQ(Dialogs->Messages.back().Kind, TMessageKind::mkInformation);
}

}  // namespace
}  // namespace pdft::test

namespace pdft::test {
namespace {

// Checks nothing by itself: it saves pictures of the merge and images windows for a person to look
// at, and is skipped unless the environment variable names a folder.
TEST_F(ToolCommandsTest, ScreenshotsForTheEye) {
  const QString folder = qEnvironmentVariable("PDFT_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "PDFT_SCREENSHOT_DIR is not set";
  const QString a = MakeNumberedPdf(Scratch, QStringLiteral("three.pdf"), 3);
  const QString b = MakeNumberedPdf(Scratch, QStringLiteral("five.pdf"), 5);
  const QString png = Scratch.Path(QStringLiteral("chart.png"));
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Draws blue bars 50 pixels wide that grow to the right, each ending above y = 280. At x = 120
  // the top is 300 - 60 = 240, which gives 40 rows; at x = 280 it is 160, which gives 120 rows.
  // The rightmost pixel is 329, inside the width of 400.
  for (int x = 40; x < 360; x += 80)
    for (int y = 300 - x / 2; y < 280; ++y)
      for (int k = 0; k < 50; ++k) image.setPixel(x + k, y, qRgb(40, 90, 200));
  image.save(png);
  auto shot = [&](QWidget* AWidget, const QString& AName) {
    AWidget->show();
    // Ten rounds of events and short waits, about 300 ms in total, give layout and painting time
    // to finish before the window is grabbed.
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(30);
    }
    AWidget->grab().save(QDir(folder).filePath(AName));
  };
  // One hook serves both triggers below and tells the windows apart by type. AddFiles fills the
  // lists directly, so no file dialog answers are queued.
  Tools->BeforeModal = [&](QWidget* AWindow) {
    if (auto* w = qobject_cast<TfrmPDFMerge*>(AWindow)) {
      w->AddFiles({a, b});
      w->SetSelectedIndex(1);
      shot(w, QStringLiteral("merge-window.png"));
    } else if (auto* w = qobject_cast<TfrmImage2Pdf*>(AWindow)) {
      w->AddFiles({png, png});
      shot(w, QStringLiteral("images-window.png"));
    }
  };
  Window->Menus.mnuPDFMerge->trigger();
  Window->Menus.mnuImahe2PDF->trigger();
}

}  // namespace
}  // namespace pdft::test
