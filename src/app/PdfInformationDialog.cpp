#include "app/PdfInformationDialog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace pdft {

QString FormatPdfDate(const QString& APdfDate) {
  QString s = APdfDate.trimmed();
  if (s.startsWith(QLatin1String("D:"))) s = s.mid(2);
  QString digits;
  for (QChar c : s) {
    if (!c.isDigit()) break;
    digits.append(c);
  }
  if (digits.size() < 4) return {};
  auto part = [&digits](int AFrom, int ALength, int ADefault) {
    bool ok = false;
    const int v = digits.mid(AFrom, ALength).toInt(&ok);
    return ok && digits.size() >= AFrom + ALength ? v : ADefault;
  };
  const QDate date(part(0, 4, 1), part(4, 2, 1), part(6, 2, 1));
  const QTime time(part(8, 2, 0), part(10, 2, 0), part(12, 2, 0));
  if (!date.isValid()) return {};
  return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
         (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("hh:mm:ss"));
}

TfrmPdfInformation::TfrmPdfInformation(const TPdfInformation& AInfo, QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frmPDFInformation"));
  setWindowTitle(QStringLiteral("PDF 정보"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto add = [form, this](const char* ALabel, const QString& AValue, bool AWrap = false) {
    auto* value = new QLabel(AValue, this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(AWrap);
    value->setMinimumWidth(280);
    form->addRow(QString::fromUtf8(ALabel), value);
    return value;
  };
  add("파일:", AInfo.FileName);
  add("작성자:", AInfo.Author, true);
  add("제목:", AInfo.Title);
  add("주제:", AInfo.Subject);
  add("키워드:", AInfo.Keywords);
  add("작성일자:", AInfo.CreationDate);
  add("수정일자:", AInfo.ModDate);
  add("응용 프로그램:", AInfo.Creator);
  add("PDF 변환 소프트웨어:", AInfo.Producer);
  add("PDF 버전:", AInfo.Version);
  add("페이지 크기:", AInfo.PageSize);
  add("페이지 수:", AInfo.PageCount);
  QLabel* chars = add("글자 수:", QString());
  chars->setVisible(false);
  form->labelForField(chars)->setVisible(false);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace pdft
