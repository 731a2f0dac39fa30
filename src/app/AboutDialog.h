#pragma once
// The about box "PDF 번역 프로그램에 대하여...". Modal; GUI thread only.

#include <QDialog>

namespace pdft {

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget* AParent = nullptr);
};

}  // namespace pdft
