/*
 * Two dialogs that collect files in an order the user sets and turn them into one PDF, by merging
 * PDFs or by converting images. The common base keeps the order in FFiles; the widgets are just a
 * picture of it, rebuilt after each change, so a row's index is also the index in FFiles.
 * RunWithProgress does the work on a helper thread and returns the finished PDF as bytes. The
 * windows ask for a target name afterwards and then write, so a failed job never reaches the save
 * dialog.
 */
#include "app/tools/FileListWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QListWidget>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/UserDialogs.h"
#include "app/translate/CommandLock.h"
#include "app/translate/OffThread.h"
#include "core/tools/PdfMerge.h"
#include "core/tools/ToolFiles.h"

namespace pdft {

namespace {

// The new button belongs to AParent. The hint is read as UTF-8 because the callers pass Korean
// text, while object names are plain Latin.
QToolButton* ToolButton(QWidget* AParent, QLayout* ALayout, const char* AName, const char* AHint, QStyle::StandardPixmap AIcon) {
  auto* b = new QToolButton(AParent);
  b->setObjectName(QString::fromLatin1(AName));
  b->setToolTip(QString::fromUtf8(AHint));
  b->setIcon(AParent->style()->standardIcon(AIcon));
  b->setAutoRaise(true);
  ALayout->addWidget(b);
  return b;
}

// The folder ends with exactly one slash: "/a/b.pdf" gives "/a/", and "/b.pdf" gives "/", which
// already has it.
QString FolderOf(const QString& AFile) {
  QString folder = QFileInfo(AFile).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

void CenterOnScreen(QWidget* AWindow) {
  if (const QScreen* s = AWindow->screen()) AWindow->move(s->availableGeometry().center() - AWindow->rect().center());
}

}  // namespace

// Adds the action button, the close button and a hidden progress bar below the list. The three
// list buttons must exist before the call, since they are disabled here together with the new
// action button until UpdateButtons enables them.
QPushButton* TFileListWindow::AddButtonRowAndProgress(QBoxLayout* ALayout, const QString& ACaption,
                                                      const char* AName) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* action = new QPushButton(ACaption, this);
  action->setObjectName(QString::fromLatin1(AName));
  btnCancel = new QPushButton(QStringLiteral("닫기"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(action);
  buttons->addWidget(btnCancel);
  ALayout->addLayout(buttons);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->hide();
  ALayout->addWidget(ProgressBar);
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonDown, SpeedButtonUp, SpeedButtonRemove, action})
    w->setEnabled(false);
  return action;
}

TFileListWindow::TFileListWindow(IUserDialogs& ADialogs, QWidget* AParent) : QDialog(AParent), FDialogs(ADialogs) {
  setModal(true);
  // The default opens the file with the system's program; the handler can be replaced or emptied.
  OpenFileHandler = [](const QString& AFile) { QDesktopServices::openUrl(QUrl::fromLocalFile(AFile)); };
}

void TFileListWindow::AddFiles(const QStringList& AFiles) {
  // An empty list leaves view and selection as they are. Files already listed are not filtered
  // out, so one file can appear twice in the result.
  if (AFiles.isEmpty()) return;
  FFiles.append(AFiles);
  RebuildView();
  UpdateButtons();
}

void TFileListWindow::UpdateButtons() {
  // Buttons are switched on once the list holds two files. With fewer they are left in the state
  // they had.
  if (FFiles.size() <= 1) return;
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonDown, SpeedButtonUp, SpeedButtonRemove, ActionButton()})
    w->setEnabled(true);
}

void TFileListWindow::SpeedButtonUpClick() {
  const int i = SelectedIndex();
  // Covers no selection (-1) as well as the first row, which cannot move up.
  if (i <= 0 || i >= FFiles.size()) return;
  FFiles.swapItemsAt(i, i - 1);
  RebuildView();
  // Rebuilding clears the selection. Selecting the moved file again lets the user press the button
  // repeatedly to carry it further.
  SetSelectedIndex(i - 1);
}

void TFileListWindow::SpeedButtonDownClick() {
  const int i = SelectedIndex();
  if (i < 0 || i + 1 >= FFiles.size()) return;
  FFiles.swapItemsAt(i, i + 1);
  RebuildView();
  SetSelectedIndex(i + 1);
}

void TFileListWindow::SpeedButtonRemoveClick() {
  const int i = SelectedIndex();
  if (i < 0 || i >= FFiles.size()) return;
  FFiles.removeAt(i);
  RebuildView();
  // The file that moved into the gap is selected, or the new last one: removing index 2 of 3 files
  // selects min(2, 1) = 1. With an empty list the result is -1, which SetSelectedIndex ignores.
  SetSelectedIndex(std::min<int>(i, static_cast<int>(FFiles.size()) - 1));
}

// Runs AWork on a helper thread and returns its bytes. An exception from the work is passed on to
// the caller after the window has been put back in order.
std::vector<uint8_t> TFileListWindow::RunWithProgress(
    int ATotal, const std::function<std::vector<uint8_t>(const std::function<void(int)>&)>& AWork) {
  // A QProgressBar with the range 0 to 0 shows an endless busy animation, so the maximum is at
  // least 1.
  ProgressBar->setRange(0, std::max(1, ATotal));
  ProgressBar->setValue(0);
  ProgressBar->show();
  TWaitCursor wait;
  // The event loop keeps running during the work, so the buttons are disabled to stop a second
  // start or a change to the list. Their former states are kept because some may have been
  // disabled already, and those must stay so.
  std::vector<std::pair<QWidget*, bool>> states;
  for (QWidget* w : findChildren<QWidget*>())
    if (qobject_cast<QToolButton*>(w) || qobject_cast<QPushButton*>(w)) {
      states.emplace_back(w, w->isEnabled());
      w->setEnabled(false);
    }
  // The work calls this from its own thread, where widgets must not be touched, so the value is
  // posted to the GUI thread. The guarded pointer turns a late update into nothing if the bar has
  // been destroyed.
  QPointer<QProgressBar> bar = ProgressBar;
  auto progress = [bar](int ADone) {
    QMetaObject::invokeMethod(
        qApp, [bar, ADone] { if (bar) bar->setValue(ADone); }, Qt::QueuedConnection);
  };
  auto restore = [&] {
    for (auto& [w, enabled] : states) w->setEnabled(enabled);
    ProgressBar->setValue(0);
    ProgressBar->hide();
  };
  try {
    std::vector<uint8_t> bytes = RunOffGuiThread([&] { return AWork(progress); });
    // Delivers progress values still in the queue. Otherwise they would arrive after restore() and
    // move the bar that was just reset.
    QCoreApplication::processEvents();
    restore();
    return bytes;
  } catch (...) {
    restore();
    throw;
  }
}

// --- Merge -------------------------------------------------------------------------------

TfrmPDFMerge::TfrmPDFMerge(IUserDialogs& ADialogs, QWidget* AParent) : TFileListWindow(ADialogs, AParent) {
  setObjectName(QStringLiteral("frmPDFMerge"));
  setWindowTitle(QStringLiteral("PDF 합치기"));
  resize(648, 310);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  SpeedButtonAddPDF = ToolButton(this, tools, "SpeedButtonAddPDF", "PDF 파일 추가", QStyle::SP_FileDialogNewFolder);
  SpeedButtonDown = ToolButton(this, tools, "SpeedButtonDown", "아래로 이동", QStyle::SP_ArrowDown);
  SpeedButtonUp = ToolButton(this, tools, "SpeedButtonUp", "위로 이동", QStyle::SP_ArrowUp);
  SpeedButtonRemove = ToolButton(this, tools, "SpeedButtonRemove", "목록에서 제거", QStyle::SP_TrashIcon);
  tools->addStretch(1);
  layout->addLayout(tools);
  lvPDFFiles = new QTreeWidget(this);
  lvPDFFiles->setObjectName(QStringLiteral("lvPDFFiles"));
  lvPDFFiles->setRootIsDecorated(false);
  lvPDFFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPDFFiles->setHeaderLabels({QStringLiteral("파일명"), QStringLiteral("경로")});
  lvPDFFiles->setColumnWidth(0, 240);
  lvPDFFiles->setColumnWidth(1, 400);
  layout->addWidget(lvPDFFiles, 1);
  btnMerge = AddButtonRowAndProgress(layout, QStringLiteral("합치기"), "btnMerge");
  connect(SpeedButtonAddPDF, &QToolButton::clicked, this, &TfrmPDFMerge::SpeedButtonAddPDFClick);
  connect(SpeedButtonDown, &QToolButton::clicked, this, &TfrmPDFMerge::SpeedButtonDownClick);
  connect(SpeedButtonUp, &QToolButton::clicked, this, &TfrmPDFMerge::SpeedButtonUpClick);
  connect(SpeedButtonRemove, &QToolButton::clicked, this, &TfrmPDFMerge::SpeedButtonRemoveClick);
  connect(btnMerge, &QPushButton::clicked, this, &TfrmPDFMerge::btnMergeClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmPDFMerge::btnCancelClick);
  CenterOnScreen(this);
}

int TfrmPDFMerge::SelectedIndex() const {
  QTreeWidgetItem* item = lvPDFFiles->currentItem();
  // The current item can remain current after it is deselected, so both are checked; otherwise a
  // button would act on a row that isn't highlighted.
  return item && item->isSelected() ? lvPDFFiles->indexOfTopLevelItem(item) : -1;
}

void TfrmPDFMerge::SetSelectedIndex(int AIndex) {
  // Callers may pass -1 or an index past the end; the selection then stays as it is.
  if (AIndex < 0 || AIndex >= lvPDFFiles->topLevelItemCount()) return;
  lvPDFFiles->setCurrentItem(lvPDFFiles->topLevelItem(AIndex));
}

void TfrmPDFMerge::RebuildView() {
  lvPDFFiles->clear();
  // Each item is created with the tree as parent, which appends it and takes ownership, so the
  // pointer need not be kept.
  for (const QString& f : FFiles) new QTreeWidgetItem(lvPDFFiles, {QFileInfo(f).fileName(), FolderOf(f)});
}

void TfrmPDFMerge::SpeedButtonAddPDFClick() {
  AddFiles(FDialogs.OpenFileNames(this, QStringLiteral("PDF 파일 추가"), QString(), QString()));
}

void TfrmPDFMerge::btnMergeClick() {
  std::vector<std::string> files;
  for (const QString& f : FFiles) files.push_back(ToUtf8(f));
  std::vector<uint8_t> bytes;
  try {
    // The work gets its own copy of the names, in list order, which becomes the order of the
    // merged pages. The inner lambda passes on the number done and drops the total, already known
    // from ATotal.
    bytes = RunWithProgress(static_cast<int>(files.size()), [files](const std::function<void(int)>& AProgress) {
      return MergePdfFiles(files, [&](int ADone, int) { AProgress(ADone); });
    });
  } catch (const std::exception& e) {
    FDialogs.ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
    return;
  }
  const QString target =
      FDialogs.SaveFileName(this, QStringLiteral("PDF 파일 저장"), QString(), QStringLiteral("PDF file (*.pdf)"));
  if (!target.isEmpty()) {
    try {
      WriteFileAtomically(ToUtf8(target), bytes);
    } catch (const ETool& e) {
      FDialogs.ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
      return;
    }
  }
  FDialogs.ShowMessage(this, TMessageKind::mkInformation, QStringLiteral("PDF 합치기를 정상적으로 완료하였습니다."));
}

// --- Images ------------------------------------------------------------------------------

TfrmImage2Pdf::TfrmImage2Pdf(IUserDialogs& ADialogs, QWidget* AParent) : TFileListWindow(ADialogs, AParent) {
  setObjectName(QStringLiteral("frmImage2Pdf"));
  setWindowTitle(QStringLiteral("이미지를 PDF로 변환"));
  resize(800, 400);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  sbAddImage = ToolButton(this, tools, "sbAddImage", "이미지 파일 추가", QStyle::SP_FileDialogNewFolder);
  SpeedButtonDown = ToolButton(this, tools, "SpeedButtonDown", "아래로 이동", QStyle::SP_ArrowDown);
  SpeedButtonUp = ToolButton(this, tools, "SpeedButtonUp", "위로 이동", QStyle::SP_ArrowUp);
  SpeedButtonRemove = ToolButton(this, tools, "SpeedButtonRemove", "목록에서 제거", QStyle::SP_TrashIcon);
  tools->addStretch(1);
  layout->addLayout(tools);
  lvImages = new QListWidget(this);
  lvImages->setObjectName(QStringLiteral("lvImages"));
  lvImages->setViewMode(QListView::IconMode);
  lvImages->setIconSize(QSize(150, 150));
  lvImages->setResizeMode(QListView::Adjust);
  // Pictures cannot be dragged about. The order changes through the buttons, which keeps the view
  // in step with FFiles.
  lvImages->setMovement(QListView::Static);
  lvImages->setWordWrap(true);
  layout->addWidget(lvImages, 1);
  btnConvert = AddButtonRowAndProgress(layout, QStringLiteral("변환"), "btnConvert");
  btnConvert->setDefault(true);
  connect(sbAddImage, &QToolButton::clicked, this, &TfrmImage2Pdf::sbAddImageClick);
  connect(SpeedButtonDown, &QToolButton::clicked, this, &TfrmImage2Pdf::SpeedButtonDownClick);
  connect(SpeedButtonUp, &QToolButton::clicked, this, &TfrmImage2Pdf::SpeedButtonUpClick);
  connect(SpeedButtonRemove, &QToolButton::clicked, this, &TfrmImage2Pdf::SpeedButtonRemoveClick);
  connect(btnConvert, &QPushButton::clicked, this, &TfrmImage2Pdf::btnConvertClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmImage2Pdf::btnCancelClick);
  CenterOnScreen(this);
}

int TfrmImage2Pdf::SelectedIndex() const {
  QListWidgetItem* item = lvImages->currentItem();
  // Same rule as in the merge window: a current item that is not highlighted counts as no
  // selection.
  return item && item->isSelected() ? lvImages->row(item) : -1;
}

void TfrmImage2Pdf::SetSelectedIndex(int AIndex) {
  if (AIndex < 0 || AIndex >= lvImages->count()) return;
  lvImages->setCurrentRow(AIndex);
}

void TfrmImage2Pdf::RebuildView() {
  lvImages->clear();
  for (const QString& f : FFiles) {
    // The thumbnail: the picture scaled into 150 x 150 (a blank square when unreadable;
    // the conversion then names the file).
    QPixmap thumb(150, 150);
    thumb.fill(Qt::white);
    QImageReader reader(f);
    // Applies the rotation stored in the picture, so a photo taken upright also appears upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling is set before reading, so a large photo need not be kept at full size. A 400 x 300
    // picture is read as 150 x 112 and drawn at (0, 19), centred in the square. A format that
    // doesn't tell its size beforehand is read unscaled.
    if (size.isValid()) reader.setScaledSize(size.scaled(150, 150, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (!image.isNull()) {
      QPainter p(&thumb);
      p.drawImage((150 - image.width()) / 2, (150 - image.height()) / 2, image);
    }
    auto* item = new QListWidgetItem(QIcon(thumb), QFileInfo(f).fileName(), lvImages);
    item->setToolTip(FolderOf(f));
  }
}

void TfrmImage2Pdf::sbAddImageClick() {
  AddFiles(FDialogs.OpenFileNames(this, QStringLiteral("이미지 파일 추가"), QString(),
                                  QStringLiteral("이미지 파일 (*.bmp *.png *.jpg *.jpeg)")));
}

void TfrmImage2Pdf::btnConvertClick() {
  std::vector<std::string> files;
  for (const QString& f : FFiles) files.push_back(ToUtf8(f));
  std::vector<uint8_t> bytes;
  try {
    // Works like the merge: the names are copied in list order and the PDF is complete in memory
    // before a target is asked for.
    bytes = RunWithProgress(static_cast<int>(files.size()), [files](const std::function<void(int)>& AProgress) {
      return ImagesToPdf(files, [&](int ADone, int) { AProgress(ADone); });
    });
  } catch (const std::exception& e) {
    FDialogs.ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
    return;
  }
  const QString target =
      FDialogs.SaveFileName(this, QStringLiteral("저장할 PDF 파일"), QString(), QStringLiteral("PDF 파일 (*.pdf)"));
  if (!target.isEmpty()) {
    try {
      WriteFileAtomically(ToUtf8(target), bytes);
      // Runs after the write has succeeded, so a failed save opens nothing.
      if (OpenFileHandler) OpenFileHandler(target);
    } catch (const ETool& e) {
      FDialogs.ShowMessage(this, TMessageKind::mkError, FromUtf8(e.what()));
      return;
    }
  }
  // The errors above return before this point and leave the window open with its list, so the user
  // can try again.
  accept();
}

}  // namespace pdft
