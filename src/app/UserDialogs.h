#pragma once
// The modal questions and message boxes the windows ask. They go through one interface so
// that tests answer them without a person at the screen; the window uses the Qt form by
// default. GUI thread only.

#include <QString>
#include <QStringList>

class QWidget;

namespace pdft {

enum class TMessageKind { mkInformation, mkWarning, mkError, mkConfirmation };
enum class TAnswer { Yes, No, Cancel };

class IUserDialogs {
public:
  virtual ~IUserDialogs() = default;
  // A one-line input dialog; AValue holds the proposal on entry and the typed text on
  // return. False when cancelled. APassword hides the typed characters.
  virtual bool InputQuery(QWidget* AParent, const QString& ACaption, const QString& APrompt, QString& AValue,
                          bool APassword = false) = 0;
  // A modal box with one OK button (confirmation: Yes/No, true for Yes).
  virtual bool ShowMessage(QWidget* AParent, TMessageKind AKind, const QString& AText) = 0;
  // A question with 예, 아니요 and 취소 (closing the box is 취소). By default the Yes/No
  // confirmation, for dialogs that have no third answer.
  virtual TAnswer AskYesNoCancel(QWidget* AParent, const QString& AText) {
    return ShowMessage(AParent, TMessageKind::mkConfirmation, AText) ? TAnswer::Yes : TAnswer::No;
  }
  // The open dialog; empty when cancelled.
  virtual QString OpenFileName(QWidget* AParent, const QString& ATitle, const QString& AFolder,
                               const QString& AFilter) = 0;
  // The save dialog proposing AFileName; empty when cancelled.
  virtual QString SaveFileName(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                               const QString& AFilter) = 0;
  // The tools' dialogs. Their defaults answer "cancelled", so a scripted implementation
  // that does not know them never blocks.
  // The open dialog choosing several files, in the order chosen; empty when cancelled.
  virtual QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) { return {}; }
  // A folder chooser starting in AFolder; empty when cancelled.
  virtual QString SelectDirectory(QWidget*, const QString&, const QString&) { return {}; }
  // The save dialog with its own default extension ("txt"); empty when cancelled.
  virtual QString SaveFileNameWithSuffix(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                         const QString& AFilter, const QString&) {
    return SaveFileName(AParent, ATitle, AFileName, AFilter);
  }
  // The save dialog offering the file types AFilters (the first one proposed); AChosen
  // gets the index of the type chosen. Empty when cancelled. By default the plain save
  // dialog with the first type.
  virtual QString SaveFileNameWithChoice(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                         const QStringList& AFilters, int& AChosen) {
    AChosen = 0;
    return SaveFileName(AParent, ATitle, AFileName, AFilters.value(0));
  }
};

// The real dialogs (QInputDialog, QMessageBox, QFileDialog).
class TQtUserDialogs : public IUserDialogs {
public:
  bool InputQuery(QWidget* AParent, const QString& ACaption, const QString& APrompt, QString& AValue,
                  bool APassword = false) override;
  bool ShowMessage(QWidget* AParent, TMessageKind AKind, const QString& AText) override;
  TAnswer AskYesNoCancel(QWidget* AParent, const QString& AText) override;
  QString OpenFileName(QWidget* AParent, const QString& ATitle, const QString& AFolder,
                       const QString& AFilter) override;
  QString SaveFileName(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                       const QString& AFilter) override;
  QStringList OpenFileNames(QWidget* AParent, const QString& ATitle, const QString& AFolder,
                            const QString& AFilter) override;
  QString SelectDirectory(QWidget* AParent, const QString& ATitle, const QString& AFolder) override;
  QString SaveFileNameWithSuffix(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                 const QString& AFilter, const QString& ASuffix) override;
  QString SaveFileNameWithChoice(QWidget* AParent, const QString& ATitle, const QString& AFileName,
                                 const QStringList& AFilters, int& AChosen) override;
};

}  // namespace pdft
