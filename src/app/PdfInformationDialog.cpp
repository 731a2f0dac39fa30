/*
 * Formats PDF dates as text and builds a read-only form from values that are already text. The
 * constructor fills one selectable label per entry in a fixed order, so later changes to the
 * passed structure do not show. Dates must be formatted before they are passed in.
 */
#include "app/PdfInformationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pipeline/TextUtils.h"

namespace pdft {

QString FormatPdfDate(const QString& APdfDate) {
  TDateTime dt;
  int zone = 0;
  try {
    DecodePDFDate(APdfDate.toStdString(), dt, zone);
  } catch (const EConvertError&) {
    return {};  // digits outside the calendar: the line stays empty
  }
  // A year of zero or less is treated as no date and gives an empty string.
  if (dt.Year <= 0) return {};
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", dt.Year, dt.Month, dt.Day, dt.Hour, dt.Minute, dt.Second);
}

TfrmPdfInformation::TfrmPdfInformation(const TPdfInformation& AInfo, QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frmPDFInformation"));
  setWindowTitle(QStringLiteral("PDF 정보"));
  // Closing only hides the dialog; whoever created the object decides when it is destroyed.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Returns the value label so that a row can still be changed after it was added.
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
  // The caption is a widget of its own and has to be hidden separately from the value.
  form->labelForField(chars)->setVisible(false);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace pdft
