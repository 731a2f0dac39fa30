#pragma once
// The main window's tool commands: the settings dialog, page text into the text tab, all
// text into a text file, a page range into JPEG files, a text file or a Word document into
// a PDF that is then opened, the merge and images-to-PDF windows, help and donation.
//
// The object is a child of the window (created by it once its widgets exist) and works on
// its public widgets. Conversions run on a thread of their own while the window keeps its
// event loop and TCommandLock keeps other commands away. GUI thread only; no member throws.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QDialog;

namespace pdft {

class IUserDialogs;
class TfrmMain;
class TfrmSetup;

class TToolCommands : public QObject {
  Q_OBJECT
public:
  explicit TToolCommands(TfrmMain& AMain);

  void mnuConfigrationClick();
  void mnuPageTextClick();
  void mnuPDFToTextClick();
  void mnuPDFToImageClick();
  void mnuTextToPDFClick();
  void mnuWordToPDFClick();
  void mnuPDFMergeClick();
  void mnuImahe2PDFClick();
  void mnuHelpClick();
  void mnuDonationClick();

  // The help file: "readme.txt" beside the program, else in the current folder; empty when
  // neither exists.
  QString HelpFile() const;

  // Opens a file with the desktop's application for it; tests replace it.
  std::function<void(const QString&)> OpenFileHandler;
  // When set, each modal window is handed to it instead of being shown (tests drive the
  // window through it); the window is freed afterwards.
  std::function<void(QWidget*)> BeforeModal;
  // The office program for Word documents (looked up in PATH).
  QString OfficeProgram = QStringLiteral("soffice");

private:
  IUserDialogs& Dialogs() const;
  // Shows a modal window unless BeforeModal closed it.
  void ExecModal(QDialog* ADialog);
  TfrmMain& FMain;
};

}  // namespace pdft
