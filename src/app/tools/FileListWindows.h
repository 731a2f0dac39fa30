#pragma once
// The two modal tool windows over an ordered list of files: TfrmPDFMerge ("PDF 합치기")
// joins PDF files, TfrmImage2Pdf ("이미지를 PDF로 변환") makes one page per image. Both
// add files at the end in the dialog's order, move the selected entry up or down, remove
// it, and enable those buttons and the action once the list holds more than one entry
// (never disabling them again). The work runs on a thread of its own while the window
// shows its progress bar; its buttons are disabled meanwhile. GUI thread only.

#include <QDialog>
#include <QStringList>
#include <functional>

class QListWidget;
class QBoxLayout;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace pdft {

class IUserDialogs;

class TFileListWindow : public QDialog {
  Q_OBJECT
public:
  TFileListWindow(IUserDialogs& ADialogs, QWidget* AParent);

  // The entries in list order (folder + file name).
  const QStringList& Files() const { return FFiles; }
  // Appends files as the open dialog returns them, then updates the buttons.
  void AddFiles(const QStringList& AFiles);
  // The selected entry (-1 for none) and its change.
  virtual int SelectedIndex() const = 0;
  virtual void SetSelectedIndex(int AIndex) = 0;
  void SpeedButtonUpClick();
  void SpeedButtonDownClick();
  void SpeedButtonRemoveClick();
  void btnCancelClick() { reject(); }

  QToolButton* SpeedButtonDown = nullptr;
  QToolButton* SpeedButtonUp = nullptr;
  QToolButton* SpeedButtonRemove = nullptr;
  QPushButton* btnCancel = nullptr;
  QProgressBar* ProgressBar = nullptr;

  // Opens a written file with the desktop's application; tests replace it.
  std::function<void(const QString&)> OpenFileHandler;

protected:
  // The row of the action button (created here, named AName) and 닫기, then the hidden
  // progress bar, at the end of ALayout; the buttons that need a selection start disabled.
  QPushButton* AddButtonRowAndProgress(QBoxLayout* ALayout, const QString& ACaption, const char* AName);
  virtual void RebuildView() = 0;
  virtual QPushButton* ActionButton() const = 0;
  // Runs AWork off the window's thread with the progress bar (0 ... ATotal) shown and the
  // buttons disabled; the work reports progress through the callback it is given.
  // Returns the work's bytes; an exception of the work is passed on.
  std::vector<uint8_t> RunWithProgress(int ATotal,
                                       const std::function<std::vector<uint8_t>(const std::function<void(int)>&)>& AWork);

  IUserDialogs& FDialogs;
  QStringList FFiles;

private:
  void UpdateButtons();
};

class TfrmPDFMerge : public TFileListWindow {
  Q_OBJECT
public:
  TfrmPDFMerge(IUserDialogs& ADialogs, QWidget* AParent);
  void SpeedButtonAddPDFClick();
  void btnMergeClick();
  int SelectedIndex() const override;
  void SetSelectedIndex(int AIndex) override;

  QToolButton* SpeedButtonAddPDF = nullptr;
  QTreeWidget* lvPDFFiles = nullptr;
  QPushButton* btnMerge = nullptr;

protected:
  void RebuildView() override;
  QPushButton* ActionButton() const override { return btnMerge; }
};

class TfrmImage2Pdf : public TFileListWindow {
  Q_OBJECT
public:
  TfrmImage2Pdf(IUserDialogs& ADialogs, QWidget* AParent);
  void sbAddImageClick();
  void btnConvertClick();
  int SelectedIndex() const override;
  void SetSelectedIndex(int AIndex) override;

  QToolButton* sbAddImage = nullptr;
  QListWidget* lvImages = nullptr;
  QPushButton* btnConvert = nullptr;

protected:
  void RebuildView() override;
  QPushButton* ActionButton() const override { return btnConvert; }
};

}  // namespace pdft
