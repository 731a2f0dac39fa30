/*
 * Shows page progress and records a cancel request for the code that drives the work. Setters skip
 * repeated values. The cancel button does not close the window; the flag it raises stays set until
 * SetStop clears it.
 */
#include "app/ProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pdft {

TfrmProgress::TfrmProgress(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frmProgress"));
  FTitle = QStringLiteral("문서 번역 진행 상황");
  setWindowTitle(FTitle);
  setModal(false);
  resize(445, 98);
  auto* layout = new QVBoxLayout(this);
  lbDocument = new QLabel(QStringLiteral("문서 전체"), this);
  lbDocument->setObjectName(QStringLiteral("lbDocument"));
  pbDocument = new QProgressBar(this);
  pbDocument->setObjectName(QStringLiteral("pbDocument"));
  // An empty range makes the bar a busy indicator until SetPageCount gives a real maximum.
  pbDocument->setRange(0, 0);
  pbDocument->setValue(0);
  pbDocument->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("취소"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* row = new QHBoxLayout;
  row->addWidget(pbDocument, 1);
  row->addWidget(btnCancel);
  layout->addWidget(lbDocument);
  layout->addLayout(row);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
}

void TfrmProgress::SetPageCount(int AValue) {
  if (AValue == FPageCount) return;
  FPageCount = AValue;
  pbDocument->setRange(0, AValue < 0 ? 0 : AValue);
}

void TfrmProgress::SetPageNumber(int AValue) {
  if (AValue == FPageNumber) return;
  FPageNumber = AValue;
  pbDocument->setValue(AValue);
  lbDocument->setText(QStringLiteral("문서전체 - %1번째 페이지를 번역하고 있습니다.").arg(AValue));
}

void TfrmProgress::SetTitle(const QString& AValue) {
  if (AValue == FTitle) return;
  FTitle = AValue;
  setWindowTitle(AValue);
}

void TfrmProgress::UpdateCaption(const QString& AText) {
  lbDocument->setText(AText);
  // Draws now, since a command busy on the GUI thread would not return to the event loop for a
  // queued update.
  lbDocument->repaint();
}

void TfrmProgress::btnCancelClick() {
  if (OnCancel) OnCancel();
  // Set after the callback, so a SetStop(false) made inside OnCancel is overwritten.
  FStop = true;
}

}  // namespace pdft
