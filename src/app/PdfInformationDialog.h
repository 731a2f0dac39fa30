#pragma once
// The "PDF 정보" dialog: file name, information-dictionary entries, dates, version, page
// size and count of the open document. Modal; GUI thread only.

#include <QDialog>
#include <QString>

namespace pdft {

struct TPdfInformation {
  QString FileName, Author, Title, Subject, Keywords, CreationDate, ModDate, Creator, Producer, Version, PageSize,
      PageCount;
};

// A PDF date ("D:20261111093000+09'00'") as "yyyy-mm-dd hh:mm:ss" (the time as written,
// no zone applied); empty when the text holds no date or one outside the calendar. Does
// not throw.
QString FormatPdfDate(const QString& APdfDate);

class TfrmPdfInformation : public QDialog {
  Q_OBJECT
public:
  TfrmPdfInformation(const TPdfInformation& AInfo, QWidget* AParent = nullptr);
};

}  // namespace pdft
