// TfrmMain: opening (dialog, drop, recent files, password), closing, the first show.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "app/ocr/OcrCommands.h"
#include "app/AppTitle.h"
#include "app/DocumentSearch.h"
#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/RecentFiles.h"
#include "app/UserDialogs.h"
#include "app/FormSavePrompt.h"
#include "app/translate/TranslationCommands.h"
#include "core/pdf/PdfDocument.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace pdft {

namespace {
// The document layer's message for a missing or wrong password.
const char* const PasswordMessage = "Password required oder invalid password";

// The suffix is the part after the last dot and is lower-cased before the test, so "Report.PDF"
// passes and "report.pdf.txt" does not. The content of the file is not looked at.
bool HasPdfExtension(const QString& AFileName) { return QFileInfo(AFileName).suffix().toLower() == QLatin1String("pdf"); }
}  // namespace

// Returns true with the password that opened the file, left empty when the first probe loads
// without one. Returns false once the reason has been shown to the user, so the caller adds no
// message. The probes are local documents, so the page views stay untouched.
bool TfrmMain::AskDocumentPassword(const QString& AFileName, std::string& APassword) {
  APassword.clear();
  try {
    TPdfDocument probe;
    probe.LoadFromFile(ToUtf8(AFileName));
    return true;
  } catch (const EPdfException& e) {
    // The text of the exception is what separates a password failure from other load errors, so it
    // must equal PasswordMessage exactly. With a different text the user would get an error box
    // instead of the prompt.
    if (std::string(e.what()) != PasswordMessage) {
      FDialogs->ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
      return false;
    }
  }
  // A wrong password asks again, up to three tries in all.
  constexpr int Tries = 3;
  for (int attempt = 1; attempt <= Tries; ++attempt) {
    QString password;
    const QString prompt = attempt == 1 ? QStringLiteral("Password: ")
                                        : QStringLiteral("암호가 올바르지 않습니다. 다시 입력하세요. (%1/%2)\nPassword: ")
                                              .arg(attempt)
                                              .arg(Tries);
    if (!FDialogs->InputQuery(this, QStringLiteral("Enter Password"), prompt, password, true)) {
      // Cancelling the first prompt reports that no password was entered. Cancelling after a wrong
      // one reports that the password kept the file from opening.
      FDialogs->ShowMessage(this, TMessageKind::mkError,
                            attempt == 1 ? QStringLiteral("암호를 입력하지 않았습니다.")
                                         : QStringLiteral("암호로 인해 파일을 열 수 없습니다."));
      return false;
    }
    try {
      TPdfDocument probe;
      probe.LoadFromFile(ToUtf8(AFileName), ToUtf8(password));
      // The password is handed out after a successful load; on the false paths APassword stays
      // empty from the clear at the top.
      APassword = ToUtf8(password);
      return true;
    } catch (const EPdfException& e) {
      if (std::string(e.what()) != PasswordMessage) {
        FDialogs->ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
        return false;
      }
    }
  }
  FDialogs->ShowMessage(this, TMessageKind::mkError, QStringLiteral("암호로 인해 파일을 열 수 없습니다."));
  return false;
}

// Checks first, then closes, loads and restores the saved page. The order matters: the old page
// number has to be stored while FPDFName and PdfViewC still belong to the document being left.
void TfrmMain::OpenPDF(const QString& AFileName) {
  // The file is tried (and its password asked for) before anything is closed: a file that
  // cannot be opened, or a cancelled prompt, leaves the open document as it was.
  std::string password;
  if (!AskDocumentPassword(AFileName, password)) {
    UpdateControlStates();
    return;
  }
  // findChild gives null when no such object hangs below the window, hence the tests. Both
  // questions come before the first Close, so a refusal leaves the current document open.
  auto* commands = findChild<TTranslationCommands*>();
  if (commands && !commands->ConfirmCloseTranslation()) return;
  if (!ConfirmCloseFilledForm(this, Dialogs(), *PdfViewC)) return;
  // 1. Remember the page of the document being left.
  if (DocumentOpen() && !FPDFName.isEmpty())
    WriteOpenedPage(*OpenedIni(), ToUtf8(FPDFName), PdfViewC->PageNumber());
  // 2.
  PdfViewC->Close();
  if (commands) commands->DocumentClosed();
  PdfControlSrc->Close();
  PdfControlTgt->Close();
  if (PdfControlSrc->PageNumber() > 1) PdfControlSrc->SetPageNumber(1);
  if (PdfControlTgt->PageNumber() > 1) PdfControlTgt->SetPageNumber(1);
  FRects.clear();
  // 3. Load into both source views.
  try {
    PdfViewC->LoadFromFile(AFileName, password);
    PdfControlSrc->LoadFromFile(AFileName, password);
  } catch (const EPdfException& e) {
    // A failure in either load closes both views, so they cannot end up with one loaded and the
    // other empty.
    PdfViewC->Close();
    PdfControlSrc->Close();
    FDialogs->ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
    ClearDocumentState();
    return;
  }
  if (auto* search = findChild<TDocumentSearch*>()) search->SetDocument(AFileName, password);
  // 4.-5. The outline: top level now, children when a node opens.
  TreeViewBookmarks->clear();
  AddBookmarks(nullptr, PdfViewC->Document().GetBookmarks());
  if (TreeViewBookmarks->topLevelItemCount() > 0) {
    TreeViewBookmarks->expandAll();
    // The outline appears when the document has one and the menu item is checked; a document
    // without an outline hides the tree whatever the menu says.
    if (Menus.mnuBookmark->isChecked()) TreeViewBookmarks->show();
  } else {
    TreeViewBookmarks->hide();
  }
  // 6.
  DoZoom();
  UpdateControlStates();
  // 7.
  FPDFName = AFileName;
  const QString shortName = QFileInfo(AFileName).fileName();
  setWindowTitle(AppTitle() + QStringLiteral(" - ") + shortName);
  StatusPanels[0]->setText(shortName);
  // 8. The shift of the current page's crop box.
  float l = 0, b = 0, r = 0, t = 0;
  PdfViewC->GetCropBox(l, b, r, t);
  // The shift is the negated lower left corner: a crop box starting at (36, 48) gives ShiftX -36
  // and ShiftY -48, which added to that corner yields (0, 0).
  ShiftX = -l;
  ShiftY = -b;
  // 9. The page the document was left at.
  const int page = ReadOpenedPage(*OpenedIni(), ToUtf8(AFileName));
  // Zero or less leaves the views on the page they show after loading. The label reads the number
  // back from the view instead of repeating the stored one.
  if (page > 0) {
    PdfViewC->SetPageNumber(page);
    PdfControlSrc->SetPageNumber(page);
    SpeedButtonPageNumber->setText(QStringLiteral("%1 of %2").arg(PdfViewC->PageNumber()).arg(PdfViewC->PageCount()));
  }
  // 10.
  ConfigIni()->Write(cfg::RecentFile, ToUtf8(AFileName));
  // The keys (PageDown, Home, ...) go to the page from the start.
  PdfViewC->setFocus(Qt::OtherFocusReason);
}

// The common path of the open dialog, a drop and the command line. OpenRecentFile calls OpenPDF
// directly instead, so reopening a listed file changes neither the order of the list nor the
// remembered folder.
void TfrmMain::OpenChosenFile(const QString& AFileName) {
  OpenPDF(AFileName);
  PageControl1->setCurrentIndex(0);
  FRecentFiles->Add(AFileName);
  RebuildRecentMenu();
  ConfigIni()->Write(cfg::LastPath, ToUtf8(QFileInfo(AFileName).absolutePath()));
}

void TfrmMain::mnuOpenClick() {
  const QString folder = FromUtf8(ReadLastPath(*ConfigIni(), FSettings->Paths().ExecutableDir()));
  const QString file =
      FDialogs->OpenFileName(this, QStringLiteral("PDF 파일 열기"), folder, QStringLiteral("PDF file (*.pdf)"));
  if (file.isEmpty()) return;
  // The filter of the dialog is no guarantee, since a user can type another name.
  if (!HasPdfExtension(file)) {
    FDialogs->ShowMessage(this, TMessageKind::mkInformation, QStringLiteral("PDF 파일이 아닙니다."));
    return;
  }
  OpenChosenFile(file);
}

void TfrmMain::OpenDroppedFiles(const QStringList& AFiles) {
  if (AFiles.isEmpty()) return;
  // A drop of several files opens the first one and ignores the rest.
  const QString file = AFiles.first();
  if (!HasPdfExtension(file)) {
    FDialogs->ShowMessage(this, TMessageKind::mkInformation, QStringLiteral("PDF 파일만 드래그앤드롭을 지원합니다."));
    return;
  }
  OpenChosenFile(file);
}

void TfrmMain::OpenRecentFile(const QString& AFileName) {
  // The file may have gone since the menu was built, so it is tested again at the click.
  if (QFileInfo(AFileName).isFile())
    OpenPDF(AFileName);
  else
    FDialogs->ShowMessage(this, TMessageKind::mkInformation, QStringLiteral("파일이 존재하지 않습니다."));
}

void TfrmMain::mnuCloseFileClick() {
  auto* commands = findChild<TTranslationCommands*>();
  if (commands && !commands->ConfirmCloseTranslation()) return;
  if (!ConfirmCloseFilledForm(this, Dialogs(), *PdfViewC)) return;
  PdfViewC->Close();
  if (commands) commands->DocumentClosed();
  PdfControlSrc->Close();
  PdfControlTgt->Close();
  ClearDocumentState();
}

// Brings the window back to its state without a document, after a close and after a failed load.
// It does not close the views, so the callers do that first.
void TfrmMain::ClearDocumentState() {
  if (auto* search = findChild<TDocumentSearch*>()) search->SetDocument({}, {});
  FRects.clear();
  ShiftX = ShiftY = 0;
  TreeViewBookmarks->clear();
  setWindowTitle(AppTitle());
  for (QLabel* panel : StatusPanels) panel->clear();
  SpeedButtonPageNumber->setText(QStringLiteral("0 of 0"));
  Menus.mnuSavePDF->setEnabled(false);
  Menus.mnuTextOnly->setEnabled(false);
  // The empty view fills the box again, without the closed page's size.
  ScrollBox->widget()->resize(ScrollBox->viewport()->size());
  PdfViewC->resize(ScrollBox->viewport()->size());
  PageControl1->setCurrentWidget(TabPDF);
  UpdateControlStates();
}

// Files from the command line take precedence over reopening the last document, which needs both
// FFirstShowActions and the LastRecentFile setting. The OCR engine is loaded last, whether or not
// a document was opened.
void TfrmMain::FirstShow() {
  TreeViewBookmarks->setVisible(Menus.mnuBookmark->isChecked());
  if (!FStartFiles.isEmpty()) {
    OpenStartFiles(FStartFiles, FStartPage);
  } else if (FFirstShowActions && ConfigIni()->Read(cfg::LastRecentFile)) {
    const QString file = FromUtf8(ConfigIni()->Read(cfg::RecentFile));
    if (!file.isEmpty() && QFileInfo(file).isFile()) OpenPDF(file);
  }
  if (auto* ocr = findChild<TOcrCommands*>()) ocr->LoadOCREngine();
}

}  // namespace pdft
