/*
 * Builds the whole about box once, in the constructor: a column of labels under an enlarged title
 * and one confirming button, with nothing to update afterwards. The labels and the button box are
 * children of the dialog, so Qt deletes them with it.
 */
#include "app/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pdft {

TfrmAbout::TfrmAbout(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("PDF 번역 프로그램에 대하여..."));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("PDF 번역 프로그램"), this);
  QFont f = title->font();
  // Sized relative to the label's own font, so the title follows the desktop's font setting: 10
  // points become 16.
  f.setPointSize(f.pointSize() + 6);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);
  layout->addWidget(new QLabel(QStringLiteral("버전: 1.7b"), this));
  layout->addWidget(new QLabel(QStringLiteral("만든 날짜: 2026-11-11"), this));
  // Only the text is HTML-escaped; the address goes into the href as given, so it must not contain
  // a double quote. Both values are filled in by one arg call, so a "%2" inside the address is not
  // taken for a placeholder.
  auto link = [this, layout](const QString& AText, const QString& AUrl) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(AUrl, AText.toHtmlEscaped()), this);
    label->setOpenExternalLinks(true);
    layout->addWidget(label);
  };
  // The maker's home page and contact are not settled yet; the labels say so rather than
  // pointing at an address that may not exist.
  layout->addWidget(new QLabel(QStringLiteral("홈페이지: 준비 중"), this));
  layout->addWidget(new QLabel(QStringLiteral("문의: 준비 중"), this));
  layout->addWidget(
      new QLabel(QStringLiteral("이 프로그램에서 사용하는 아이콘은 구글 아이콘을 이용해 만들어졌습니다."), this));
  layout->addWidget(new QLabel(QStringLiteral("PDF에서 한국어는 나눔고딕, Noto 글꼴을 이용해 출력합니다."), this));
  link(QStringLiteral("OCR은 오픈소스인 Tesseract를 사용합니다."),
       QStringLiteral("https://github.com/tesseract-ocr/tesseract"));
  layout->addWidget(new QLabel(QStringLiteral("이 프로그램은 누구나 무료로 사용할 수 있습니다."), this));
  auto* buttons = new QDialogButtonBox(this);
  // As the default button it also answers the Enter key.
  buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace pdft
