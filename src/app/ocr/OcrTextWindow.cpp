/*
 * Builds a fixed-size dialog around one text box, fills it with recognised text and saves its
 * content on request. The owner replaces the text through AddText and shows the window; closing
 * merely hides it, so the same object serves the next capture.
 */
#include "app/ocr/OcrTextWindow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "app/UserDialogs.h"

namespace pdft {

TfrmOCRText::TfrmOCRText(IUserDialogs& ADialogs, QWidget* AParent) : QDialog(AParent), FDialogs(ADialogs) {
  setObjectName(QStringLiteral("frmOCRText"));
  setWindowTitle(QStringLiteral("텍스트 추출 결과"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(566, 324);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(0, 0, 566, 288);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  btnSave = new QPushButton(QStringLiteral("저장"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  // Positions count back from the window's edges: the save button covers x 404 to 479, the close
  // button 485 to 560, leaving gaps of 6 pixels.
  btnSave->setGeometry(566 - 2 * 75 - 12, 324 - 25 - 6, 75, 25);
  btnClose = new QPushButton(QStringLiteral("닫기"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(566 - 75 - 6, 324 - 25 - 6, 75, 25);
  connect(btnSave, &QPushButton::clicked, this, &TfrmOCRText::btnSaveClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmOCRText::btnCloseClick);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmOCRText::AddText(const QString& S) {
  Memo1->clear();
  Memo1->setPlainText(S);
}

void TfrmOCRText::btnSaveClick() {
  const QString file = FDialogs.SaveFileName(this, QStringLiteral("저장"), QString(),
                                             QStringLiteral("텍스트 파일(*.txt)|*.txt"));
  if (file.isEmpty()) return;
  QString name = file;
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".txt");
  QFile out(name);
  // Writes what the box holds now, including the user's edits, as UTF-8. If the file cannot be
  // opened the write is not tried, and both failures share one message.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(Memo1->toPlainText().toUtf8()) < 0) {
    FDialogs.ShowMessage(this, TMessageKind::mkError, QStringLiteral("파일을 저장할 수 없습니다.\r\n") + name);
    return;
  }
}

void TfrmOCRText::btnCloseClick() { hide(); }

}  // namespace pdft
