// TfrmMain: the files named on the program's command line (the desktop's "open with").

#include <QFileInfo>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/RecentFiles.h"
#include "app/UserDialogs.h"

namespace pdft {

void TfrmMain::OpenStartFiles(const QStringList& AFiles, int APage) {
  if (AFiles.isEmpty()) return;
  // The later files join the recent list behind the first, in the order given. The desktop
  // picked them as PDF documents by their content, so no extension is required.
  for (qsizetype i = AFiles.size() - 1; i >= 1; --i)
    if (QFileInfo(AFiles[i]).isFile()) FRecentFiles->Add(AFiles[i]);
  const QString& first = AFiles.first();
  if (!QFileInfo(first).isFile()) {
    RebuildRecentMenu();
    FDialogs->ShowMessage(this, TMessageKind::mkInformation,
                          QStringLiteral("파일이 존재하지 않습니다.") + QStringLiteral("\n") + first);
    return;
  }
  OpenChosenFile(first);
  if (APage > 0 && DocumentOpen()) PdfViewC->SetPageNumber(std::min(APage, PdfViewC->PageCount()));
}

}  // namespace pdft
