/*
 * Carries out the main window's tool menu by moving data between the open document, the user's
 * dialogs and the core tool functions. Commands that need the open document return at once when
 * there is none, and the two exports step the visible view through its pages, because text and
 * renderings are taken from its current page. The text and Word conversions run off the GUI thread
 * inside a block that holds TWaitCursor and TCommandLock, and the PDF is opened only after that
 * block has ended. Windows with work of their own go through ExecModal, which also disposes of
 * them.
 */
#include "app/tools/ToolCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/UserDialogs.h"
#include "app/tools/FileListWindows.h"
#include "app/tools/SetupDialog.h"
#include "app/translate/CommandLock.h"
#include "app/translate/OffThread.h"
#include "app/translate/TranslateNames.h"
#include "core/pipeline/PageCreator.h"
#include "core/pipeline/PdfPageFrame.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"
#include "core/tools/DocumentExport.h"
#include "core/tools/TextToPdf.h"
#include "core/tools/ToolFiles.h"
#include "core/tools/WordToPdf.h"

namespace pdft {

namespace {

QString FolderWithSlash(const QString& AFolder) {
  return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

}  // namespace

// Being a child of the window, the object is freed with it. The menu actions must already exist,
// since each is connected here.
TToolCommands::TToolCommands(TfrmMain& AMain) : QObject(&AMain), FMain(AMain) {
  setObjectName(QStringLiteral("ToolCommands"));
  OpenFileHandler = [](const QString& AFile) { QDesktopServices::openUrl(QUrl::fromLocalFile(AFile)); };
  TMainMenus& m = FMain.Menus;
  connect(m.mnuConfigration, &QAction::triggered, this, &TToolCommands::mnuConfigrationClick);
  connect(m.mnuPageText, &QAction::triggered, this, &TToolCommands::mnuPageTextClick);
  connect(m.mnuPDFToText, &QAction::triggered, this, &TToolCommands::mnuPDFToTextClick);
  connect(m.mnuPDFToImage, &QAction::triggered, this, &TToolCommands::mnuPDFToImageClick);
  connect(m.mnuTextToPDF, &QAction::triggered, this, &TToolCommands::mnuTextToPDFClick);
  connect(m.mnuWordToPDF, &QAction::triggered, this, &TToolCommands::mnuWordToPDFClick);
  connect(m.mnuPDFMerge, &QAction::triggered, this, &TToolCommands::mnuPDFMergeClick);
  connect(m.mnuImahe2PDF, &QAction::triggered, this, &TToolCommands::mnuImahe2PDFClick);
  connect(m.mnuHelp, &QAction::triggered, this, &TToolCommands::mnuHelpClick);
  connect(m.mnuDonation, &QAction::triggered, this, &TToolCommands::mnuDonationClick);
}

IUserDialogs& TToolCommands::Dialogs() const { return FMain.Dialogs(); }

// Takes over ADialog, which must come from new; callers must not touch it after the call.
// WA_DeleteOnClose may already have deleted it when control comes back, so the QPointer, which
// turns null in that case, decides whether deleteLater is still needed.
void TToolCommands::ExecModal(QDialog* ADialog) {
  ADialog->setAttribute(Qt::WA_DeleteOnClose);
  if (BeforeModal) {
    QPointer<QDialog> guard(ADialog);
    BeforeModal(ADialog);
    if (guard) guard->deleteLater();
    return;
  }
  QPointer<QDialog> guard(ADialog);
  ADialog->exec();
  // The window frees itself when closed; one closed by its buttons goes too.
  if (guard) guard->deleteLater();
}

void TToolCommands::mnuConfigrationClick() {
  auto* dialog = new TfrmSetup(&FMain, TSetupDialogOptions::ForWindow(FMain));
  ExecModal(dialog);
}

// Replaces whatever the text tab held with the current page's lines, then brings that tab to the
// front. The text passes through UTF-8 because PageTextLines works on std::string.
void TToolCommands::mnuPageTextClick() {
  if (!FMain.DocumentOpen()) return;
  const std::vector<std::string> lines = PageTextLines(ToUtf8(FMain.PdfViewC->PageText()));
  QStringList text;
  for (const std::string& l : lines) text.append(FromUtf8(l));
  FMain.Memo1->setPlainText(text.join(QLatin1Char('\n')));
  FMain.PageControl1->setCurrentWidget(FMain.TabText);
  FMain.Memo1->setFocus();
}

// Collects the text of the whole document before asking for a file name, so cancelling the save
// dialog just drops the collected lines.
void TToolCommands::mnuPDFToTextClick() {
  if (!FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  std::vector<std::string> lines;
  // The loop below moves the user's view, so the page is remembered and set again at the end,
  // whether the save was done, cancelled or ended in an ETool.
  const int current = view->PageNumber();
  {
    // The inner block ends the wait cursor before the save dialog appears.
    TWaitCursor wait;
    const int count = view->PageCount();
    for (int n = 1; n <= count; ++n) {
      view->SetPageNumber(n);
      // A page without characters, such as a pure scan, adds no lines and leaves the progress text
      // as it was.
      if (view->GetCharacterCount() == 0) continue;
      FMain.StatusPanels[4]->setText(QStringLiteral("%1 / %2 페이지 텍스트 추출 중...").arg(n).arg(count));
      // The loop does not return to the event loop between pages, so the new progress text is
      // painted by force.
      FMain.StatusBar1->repaint();
      for (std::string& l : PageTextLines(ToUtf8(view->PageText()))) lines.push_back(std::move(l));
    }
    RemoveBlankLines(lines);
  }
  const QFileInfo doc(FMain.FPDFName);
  const QString proposal = doc.dir().filePath(DocumentBaseName(FMain.FPDFName) + QStringLiteral(".txt"));
  const QString file = Dialogs().SaveFileNameWithSuffix(&FMain, QStringLiteral("텍스트 파일 저장"), proposal,
                                                        QStringLiteral("Text file (*.txt)"), QStringLiteral("txt"));
  if (!file.isEmpty()) {
    try {
      // Runs before the write: an ETool thrown here skips both writing and opening, and its text
      // is shown to the user.
      CheckNotTheInput(ToUtf8(FMain.FPDFName), ToUtf8(file));
      WriteTextLines(lines, ToUtf8(file));
      if (OpenFileHandler) OpenFileHandler(file);
    } catch (const ETool& e) {
      Dialogs().ShowMessage(&FMain, TMessageKind::mkError, FromUtf8(e.what()));
    }
  }
  view->SetPageNumber(current);
}

// Renders the chosen pages first and asks for the folder afterwards. In a twelve-page document the
// proposed answer is "1-12"; cancelling the question ends the command before the view is moved.
void TToolCommands::mnuPDFToImageClick() {
  if (!FMain.DocumentOpen()) return;
  TPdfControl* view = FMain.PdfViewC;
  const int count = view->PageCount();
  QString answer = QStringLiteral("1-%1").arg(count);
  if (!Dialogs().InputQuery(&FMain, QStringLiteral("페이지 범위"),
                            QStringLiteral("페이지 범위를 입력하세요.(1 ~ %1)").arg(count), answer))
    return;
  TPageRange range = ParsePageRange(answer, count, view->PageNumber());
  // Page numbers start at 1, so a range beginning at 0 is moved up before its pages are counted.
  // First is also the base for the file numbers further down.
  range.First = std::max(1, range.First);
  if (range.Count() == 0) {
    Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning,
                          QStringLiteral("내보낼 페이지가 없습니다 (문서는 %1쪽입니다).").arg(count));
    return;
  }
  const QString base = DocumentBaseName(FMain.FPDFName);
  const int current = view->PageNumber();
  // Each rendering is kept as its JPEG bytes until the folder is chosen.
  std::vector<std::vector<uint8_t>> images;
  {
    TWaitCursor wait;
    for (int p = range.First; p <= range.Last; ++p) {
      view->SetPageNumber(p);
      // One entry is pushed for each page, even if its bytes are empty, so index k always belongs
      // to page First + k.
      images.push_back(TPageCreator::EncodeJpeg(view->Frame().RenderPage(), 100));
    }
  }
  const QString folder = Dialogs().SelectDirectory(&FMain, QStringLiteral("저장할 폴더 선택"),
                                                   QFileInfo(FMain.FPDFName).absolutePath());
  if (folder.isEmpty()) return;
  try {
    for (size_t k = 0; k < images.size(); ++k) {
      // Empty bytes mean the page gave no image. The throw ends the loop, so later pages are not
      // written, while files already written stay in the folder.
      if (images[k].empty()) throw ETool("페이지 이미지를 만들 수 없습니다.");
      // The file number is the page number in the document, not the position in the range: for
      // pages 3 to 5, k = 2 gives 5.
      WriteFileAtomically(PageImageFileName(ToUtf8(folder), ToUtf8(base), range.First + static_cast<int>(k)), images[k]);
    }
  } catch (const ETool& e) {
    view->SetPageNumber(current);
    Dialogs().ShowMessage(&FMain, TMessageKind::mkError, FromUtf8(e.what()));
    return;
  }
  view->SetPageNumber(current);
  Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation,
                        QStringLiteral("이미지를 [%1]에 저장했습니다.").arg(FolderWithSlash(folder)));
}

// Converts a text file chosen by the user, using the page font from the settings, and opens the
// result in the main window. No open document is needed.
void TToolCommands::mnuTextToPDFClick() {
  const QString folder = FromUtf8(ReadLastPath(*FMain.ConfigIni(), FMain.Settings()->Paths().ExecutableDir()));
  const QString file = Dialogs().OpenFileName(&FMain, QStringLiteral("텍스트 파일 열기"), folder,
                                              QStringLiteral("Text file (*.txt)"));
  if (file.isEmpty()) return;
  const std::string font = PageFontFile(*FMain.ConfigIni(), FMain.Settings()->Paths().FontsDir());
  std::string error;
  QString pdf;
  {
    // The block releases the lock and then the cursor before OpenPDF or a message box runs, so the
    // window has its commands back by then.
    TWaitCursor wait;
    TCommandLock lock(FMain);
    const std::string input = ToUtf8(file);
    // The lambda refers to locals of this method. That holds because RunOffGuiThread hands back
    // the result, so the method does not leave this block before the conversion has finished.
    pdf = FromUtf8(RunOffGuiThread([&] { return TextToPDF(input, font, &error); }));
  }
  // Success needs both an empty error text and a file that really exists; otherwise the warning is
  // shown, with the error text added when there is one.
  if (error.empty() && QFileInfo(pdf).isFile()) {
    FMain.OpenPDF(pdf);
    return;
  }
  QString message = QStringLiteral("텍스트 파일을 PDF 파일로 변환하는데 실패했습니다.");
  if (!error.empty()) message += QStringLiteral("\n") + FromUtf8(error);
  Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning, message);
}

// Follows the same course as the text conversion, but failure is told by a number instead of an
// error string.
void TToolCommands::mnuWordToPDFClick() {
  const QString folder = FromUtf8(ReadLastPath(*FMain.ConfigIni(), FMain.Settings()->Paths().ExecutableDir()));
  const QString file = Dialogs().OpenFileName(&FMain, QStringLiteral("MS Word 파일 열기"), folder,
                                              QStringLiteral("MS Word file (*.doc *.docx)"));
  if (file.isEmpty()) return;
  int code = 0;
  QString result;
  {
    TWaitCursor wait;
    TCommandLock lock(FMain);
    TWordToPdfOptions options;
    // Options and input path are converted here on the GUI thread, so the worker uses only plain
    // local copies and not the object's QString.
    options.Program = ToUtf8(OfficeProgram);
    const std::string input = ToUtf8(file);
    result = FromUtf8(RunOffGuiThread([&] { return MSWordToPDF(input, code, "", options); }));
  }
  // The returned string has two meanings: with a negative code it is the failure text shown to the
  // user, otherwise it is the path of the PDF. The path is still checked, as a code of 0 or more
  // does not prove that the file is there.
  if (code < 0) {
    Dialogs().ShowMessage(&FMain, TMessageKind::mkError,
                          QStringLiteral("MS Word 파일을 PDF 파일로 변환하는데 실패했습니다.\r\n") + result);
    return;
  }
  if (QFileInfo(result).isFile()) {
    FMain.OpenPDF(result);
    return;
  }
  Dialogs().ShowMessage(&FMain, TMessageKind::mkWarning, QStringLiteral("MS Word 파일을 PDF 파일로 변환하는데 실패했습니다."));
}

void TToolCommands::mnuPDFMergeClick() {
  auto* window = new TfrmPDFMerge(Dialogs(), &FMain);
  // Handing the handler on makes a replaced one, as in tests, apply to files opened from this
  // window too.
  window->OpenFileHandler = OpenFileHandler;
  ExecModal(window);
}

void TToolCommands::mnuImahe2PDFClick() {
  auto* window = new TfrmImage2Pdf(Dialogs(), &FMain);
  window->OpenFileHandler = OpenFileHandler;
  ExecModal(window);
}

QString TToolCommands::HelpFile() const {
  // Settings may be null; the search then goes straight to the current folder. Both branches
  // return an absolute path, so the result stays valid if the current folder changes later.
  if (const TSettingsFiles* s = FMain.Settings()) {
    const QString beside = FromPath(s->Paths().ReadmeFile());
    if (QFileInfo(beside).isFile()) return QFileInfo(beside).absoluteFilePath();
  }
  const QFileInfo local(QStringLiteral("readme.txt"));
  return local.isFile() ? local.absoluteFilePath() : QString();
}

void TToolCommands::mnuHelpClick() {
  const QString file = HelpFile();
  if (file.isEmpty()) {
    Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation, QStringLiteral("도움말 파일(readme.txt)을 찾을 수 없습니다."));
    return;
  }
  if (OpenFileHandler) OpenFileHandler(file);
}

void TToolCommands::mnuDonationClick() {
  Dialogs().ShowMessage(&FMain, TMessageKind::mkInformation,
                        QStringLiteral("이 프로그램은 무료로 배포됩니다. 관심을 가져 주셔서 감사합니다."));
}

}  // namespace pdft
