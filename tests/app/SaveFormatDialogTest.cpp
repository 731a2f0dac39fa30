// The real save dialog with a choice of file types: the type chosen comes back with the path.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include "app/UserDialogs.h"

namespace pdft {
namespace {

TEST(SaveFormatDialogTest, TheChosenFileTypeComesBackWithThePath) {
  const QStringList types{QStringLiteral("PDF file (*.pdf)"), QStringLiteral("원문과 번역을 번갈아 (*.pdf)"),
                          QStringLiteral("원문과 번역을 나란히 (*.pdf)")};
  const QString path = QDir::temp().filePath(QStringLiteral("pdft_save_format.pdf"));
  for (int choice : {0, 2}) {
    QStringList offered;
    QString proposedType;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      offered = dialog->nameFilters();
      proposedType = dialog->selectedNameFilter();
      dialog->selectNameFilter(types[choice]);
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the name
    });
    TQtUserDialogs dialogs;
    int chosen = -1;
    const QString file = dialogs.SaveFileNameWithChoice(nullptr, QStringLiteral("번역 PDF를 파일로 저장"),
                                                        QStringLiteral("ten_ko.pdf"), types, chosen);
    EXPECT_EQ(offered, types);
    EXPECT_EQ(proposedType, types[0]);
    EXPECT_EQ(chosen, choice);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("pdft_save_format.pdf"));
  }
}

}  // namespace
}  // namespace pdft
