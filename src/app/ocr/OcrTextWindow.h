#pragma once
// TfrmOCRText: the small window that shows the text of a screen OCR, with "저장" (save as
// plain text) and "닫기" (hide). Created with the main window, only shown and hidden.
// GUI thread only.

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace pdft {

class IUserDialogs;

class TfrmOCRText : public QDialog {
  Q_OBJECT
public:
  TfrmOCRText(IUserDialogs& ADialogs, QWidget* AParent = nullptr);
  // Replaces the memo's content with S.
  void AddText(const QString& S);
  void btnSaveClick();
  void btnCloseClick();

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;

private:
  IUserDialogs& FDialogs;
};

}  // namespace pdft
