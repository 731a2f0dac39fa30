/*
 * Asks the user through Qt's modal dialogs, each call blocking until the dialog closes. Cancelling
 * is an ordinary result, not an error: false, TAnswer::Cancel, or an empty string or list. Message
 * boxes take their title from AppTitle(), while the input and file dialogs take it from the
 * caller. The file choosers only hand back paths; nothing is opened or written here.
 */
#include "app/UserDialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/AppTitle.h"

namespace pdft {

bool TQtUserDialogs::InputQuery(QWidget* AParent, const QString& ACaption, const QString& APrompt, QString& AValue,
                                bool APassword) {
  QInputDialog dlg(AParent);
  dlg.setWindowTitle(ACaption);
  dlg.setLabelText(APrompt);
  dlg.setTextValue(AValue);
  dlg.setTextEchoMode(APassword ? QLineEdit::Password : QLineEdit::Normal);
  dlg.setOkButtonText(QStringLiteral("확인"));
  dlg.setCancelButtonText(QStringLiteral("취소"));
  // Wide enough for its title (and the prompt) on every window manager.
  const QFontMetrics metrics(dlg.font());
  // Qt's layout does not count the title, so its width is measured here: a caption of 250 pixels
  // gives 410, while one of 100 pixels stays at the minimum of 320.
  int width = std::max(320, metrics.horizontalAdvance(ACaption) + 160);
  // The prompt is measured line by line, since the widest line decides and not the length of the
  // whole text.
  for (const QString& line : APrompt.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line) + 60);
  dlg.setMinimumWidth(width);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Written only after acceptance, so a cancelled dialog leaves the caller's proposal as it was.
  AValue = dlg.textValue();
  return true;
}

// The result carries an answer only for a confirmation; the other kinds return true however the
// box is closed.
bool TQtUserDialogs::ShowMessage(QWidget* AParent, TMessageKind AKind, const QString& AText) {
  const QString title = AppTitle();
  switch (AKind) {
    case TMessageKind::mkInformation:
      QMessageBox::information(AParent, title, AText);
      return true;
    case TMessageKind::mkWarning:
      QMessageBox::warning(AParent, title, AText);
      return true;
    case TMessageKind::mkError:
      QMessageBox::critical(AParent, title, AText);
      return true;
    case TMessageKind::mkConfirmation:
      return QMessageBox::question(AParent, title, AText, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  // Reached only for a value outside the enumeration. The switch has no default label, so a
  // compiler can warn when a new kind is left out.
  return false;
}

TAnswer TQtUserDialogs::AskYesNoCancel(QWidget* AParent, const QString& AText) {
  QMessageBox box(QMessageBox::Question, AppTitle(), AText, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  AParent);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("예"));
  box.button(QMessageBox::No)->setText(QStringLiteral("아니요"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("취소"));
  box.setDefaultButton(QMessageBox::Yes);
  // Esc and the close button count as Cancel, while Enter takes the default button, Yes.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    default: return TAnswer::Cancel;
  }
}

QString TQtUserDialogs::OpenFileName(QWidget* AParent, const QString& ATitle, const QString& AFolder,
                                     const QString& AFilter) {
  QFileDialog dlg(AParent, ATitle, AFolder, AFilter);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(QStringLiteral("pdf"));
  // The list is tested as well because first() must not be called on an empty one.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

QString TQtUserDialogs::SaveFileName(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                     const QString& AFilter) {
  QFileDialog dlg(AParent, ATitle, QString(), AFilter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // Added by the dialog when the typed name has no extension.
  dlg.setDefaultSuffix(QStringLiteral("pdf"));
  dlg.selectFile(AFileName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

QStringList TQtUserDialogs::OpenFileNames(QWidget* AParent, const QString& ATitle, const QString& AFolder,
                                          const QString& AFilter) {
  QFileDialog dlg(AParent, ATitle, AFolder, AFilter);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  // The list may hold several paths, so callers must not expect exactly one.
  if (dlg.exec() != QDialog::Accepted) return {};
  return dlg.selectedFiles();
}

QString TQtUserDialogs::SelectDirectory(QWidget* AParent, const QString& ATitle, const QString& AFolder) {
  // Qt returns a null string on cancel, which callers see as empty.
  return QFileDialog::getExistingDirectory(AParent, ATitle, AFolder);
}

QString TQtUserDialogs::SaveFileNameWithSuffix(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                               const QString& AFilter, const QString& ASuffix) {
  QFileDialog dlg(AParent, ATitle, QString(), AFilter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(ASuffix);
  dlg.selectFile(AFileName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

QString TQtUserDialogs::SaveFileNameWithChoice(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                               const QStringList& AFilters, int& AChosen) {
  QFileDialog dlg(AParent, ATitle);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QStringLiteral("pdf"));
  dlg.setNameFilters(AFilters);
  if (!AFilters.isEmpty()) dlg.selectNameFilter(AFilters.first());
  dlg.selectFile(AFileName);
  // Set before the dialog runs, so a cancelled call still leaves a valid value instead of whatever
  // the caller had.
  AChosen = 0;
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  // indexOf gives -1 when the reported filter is not in the list; max turns that into 0, the first
  // type.
  AChosen = std::max(0, static_cast<int>(AFilters.indexOf(dlg.selectedNameFilter())));
  return dlg.selectedFiles().first();
}

}  // namespace pdft
