#pragma once
// TfrmProgress: the small non-modal window shown while a document is translated or
// recognised page by page, with a cancel button. The running command reads Stop between
// pages (or is told at once through OnCancel); nothing here runs in the background. GUI
// thread only, except Stop, which any thread may read.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pdft {

class TfrmProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfrmProgress(QWidget* AParent = nullptr);

  int PageCount() const { return FPageCount; }
  // The maximum of the progress bar; the same value again does nothing.
  void SetPageCount(int AValue);
  int PageNumber() const { return FPageNumber; }
  // Moves the bar and writes "문서전체 - %d번째 페이지를 번역하고 있습니다.".
  void SetPageNumber(int AValue);
  bool Stop() const { return FStop; }
  // Called by the cancel button before Stop turns true.
  std::function<void()> OnCancel;
  void SetStop(bool AValue) { FStop = AValue; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& AValue);
  // Writes a free text into the label and repaints it at once.
  void UpdateCaption(const QString& AText);

  QLabel* lbDocument = nullptr;
  QProgressBar* pbDocument = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void btnCancelClick();

  int FPageCount = 0;
  int FPageNumber = 0;
  std::atomic<bool> FStop{false};
  QString FTitle;
};

}  // namespace pdft
