/*
 * Shows translated or recognised text in a frameless window that can be dragged, scrolled, faded,
 * copied and saved. A new result passes through UpdateResult, which resets the scroll position and
 * has DrawText lay the text out in FBitmap; FPicture holds the part on show, and painting just
 * draws it. Scrolling lays FDisplayText out again in a taller image and cuts the visible part from
 * it, so it depends on an earlier DrawText. Geometry and opacity are read in the constructor and
 * written in the destructor.
 */
#include "app/ResultWindow.h"

#include "core/common/AtomicFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextStream>
#include <QUrl>
#include <algorithm>

#include "app/AppTitle.h"
#include "app/QtText.h"
#include "app/WindowGeometry.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/IniFile.h"

namespace pdft {

namespace {
// The top byte is the alpha: 0xC8 is 200 of 255, so both colours are translucent even before the
// window opacity applies.
const QColor ResultBackground = QColor::fromRgba(0xC8FFFFFFu);
const QColor ResultTextColor = QColor::fromRgba(0xC8000000u);

int ScreenHeight(const QWidget* AWidget) {
  const QScreen* screen = AWidget->screen() ? AWidget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}
}  // namespace

TfrmResult::TfrmResult(TIniFile* AConfig, QWidget* AParent)
    // A tool window of the main window: above it, not above other programs' windows.
    : QWidget(AParent, Qt::Tool | Qt::FramelessWindowHint), FConfig(AConfig) {
  setObjectName(QStringLiteral("frmResult"));
  setAttribute(Qt::WA_TranslucentBackground, false);
  resize(478, 151);
  setFocusPolicy(Qt::StrongFocus);
  // Replaceable default; SaveToFile calls it after a successful write and skips it when it is
  // empty.
  OpenFileHandler = [](const QString& AFile) { QDesktopServices::openUrl(QUrl::fromLocalFile(AFile)); };

  PopupMenu1 = new QMenu(this);
  mnuShowSourceText = PopupMenu1->addAction(QStringLiteral("영어원문 같이보기"));
  mnuShowSourceText->setObjectName(QStringLiteral("mnuShowSourceText"));
  mnuShowSourceText->setCheckable(true);
  mnuSaveToFile = PopupMenu1->addAction(QStringLiteral("파일로 저장"));
  mnuSaveToFile->setObjectName(QStringLiteral("mnuSaveToFile"));
  mnuCopyClipboard = PopupMenu1->addAction(QStringLiteral("클립보드로 복사"));
  mnuCopyClipboard->setObjectName(QStringLiteral("mnuCopyClipboard"));
  mnuHide = PopupMenu1->addAction(QStringLiteral("창 숨기기"));
  mnuHide->setObjectName(QStringLiteral("mnuHide"));
  MenuItem1 = PopupMenu1->addAction(QStringLiteral("투명도 높이기"));
  MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
  MenuItem1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Up));
  MenuItem2 = PopupMenu1->addAction(QStringLiteral("투명도 낮추기"));
  MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
  MenuItem2->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Down));
  // The shortcuts work while the window has the focus, not only while the menu is open.
  for (QAction* a : PopupMenu1->actions()) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  connect(mnuShowSourceText, &QAction::triggered, this, &TfrmResult::mnuShowSourceTextClick);
  connect(mnuSaveToFile, &QAction::triggered, this, &TfrmResult::mnuSaveToFileClick);
  connect(mnuCopyClipboard, &QAction::triggered, this, &TfrmResult::mnuCopyClipboardClick);
  connect(mnuHide, &QAction::triggered, this, &QWidget::hide);
  // More transparency means a lower alpha value, hence the minus; each trigger moves it by one
  // step of 255.
  connect(MenuItem1, &QAction::triggered, this, [this] {
    if (FAlphaBlendValue > 0) SetAlphaBlendValue(FAlphaBlendValue - 1);
  });
  connect(MenuItem2, &QAction::triggered, this, [this] {
    if (FAlphaBlendValue < 255) SetAlphaBlendValue(FAlphaBlendValue + 1);
  });

  // Has to follow the menu, because a resize leads to DrawText, which reads mnuShowSourceText. The
  // bitmap comes last so that it takes the restored size.
  ReadConfig();
  RecreateBitmap();
}

TfrmResult::~TfrmResult() {
  // The settings object must still be alive when the window is destroyed.
  if (FConfig) WriteConfig();
}

int TfrmResult::ActualHeight() const {
  // The window has no title bar; the drawing surface is as high as the window would be
  // with one, as the result text was laid out for that height.
  return style()->pixelMetric(QStyle::PM_TitleBarHeight) + height();
}

void TfrmResult::SetAlphaBlendValue(int AValue) {
  FAlphaBlendValue = std::clamp(AValue, 0, 255);
  // Qt takes the opacity as a fraction: 204 becomes 0.8.
  setWindowOpacity(FAlphaBlendValue / 255.0);
  update();
}

void TfrmResult::ReadConfig() {
  if (!FConfig) {
    SetAlphaBlendValue(FAlphaBlendValue);
    return;
  }
  const int left = FConfig->Read(cfg::ResultLeft);
  const int top = FConfig->Read(cfg::ResultTop);
  // The current size serves as the default, so without stored values the size set in the
  // constructor remains.
  const int w = FConfig->ReadInteger(cfg::TransResult, cfg::ResultWidth.Name, width());
  const int h = FConfig->ReadInteger(cfg::TransResult, cfg::ResultHeight.Name, height());
  setGeometry(left, top, w, h);
  SetAlphaBlendValue(FConfig->Read(cfg::ResultTransparent));
}

void TfrmResult::WriteConfig() {
  if (!FConfig) return;
  FConfig->BeginUpdate();
  // Without a frame, x() and y() equal the origin that setGeometry takes, so the window does not
  // shift from one run to the next.
  FConfig->Write(cfg::ResultLeft, x());
  FConfig->Write(cfg::ResultTop, y());
  FConfig->Write(cfg::ResultWidth, width());
  FConfig->Write(cfg::ResultHeight, height());
  FConfig->Write(cfg::ResultTransparent, FAlphaBlendValue);
  FConfig->EndUpdate();
}

QFont TfrmResult::ResultFont() const {
  QString name = QStringLiteral("맑은 고딕");
  int size = 12;
  if (FConfig) {
    name = FromUtf8(FConfig->Read(cfg::ResultFontName));
    size = FConfig->Read(cfg::ResultFontSize);
  }
  QFont font(name);
  // Qt rejects a pixel size of zero or less, so such a setting falls back to 12.
  font.setPixelSize(size > 0 ? size : 12);
  return font;
}

void TfrmResult::RecreateBitmap() {
  const int w = std::max(1, width());
  // With a title bar of 30 and a window height of 151 the surface is 181 high, and its lowest 30
  // rows lie outside the window. The minimum of 1 avoids a null image, which could not be painted
  // on.
  const int h = std::max(1, ActualHeight());
  FBitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  FBitmap.fill(ResultBackground);
}

void TfrmResult::ShowTranslationResult(const QString& ASource, const QString& ATarget) {
  FSource = ASource;
  FTarget = ATarget;
  // Set before UpdateResult, because DrawText adds the source text only while this entry is both
  // visible and checked.
  mnuShowSourceText->setVisible(true);
  UpdateResult();
}

void TfrmResult::ShowOCRResult(const QString& AText) {
  FSource.clear();
  FTarget = AText;
  // Hiding the entry switches the source text off without losing the check mark, which counts
  // again for the next translation.
  mnuShowSourceText->setVisible(false);
  UpdateResult();
}

void TfrmResult::UpdateResult() {
  FScrollPos = 0;
  DrawText();
  // QImage shares its data, so no pixels are copied until the next drawing into FBitmap; FPicture
  // keeps its content then.
  FPicture = FBitmap;
  update();
}

void TfrmResult::DrawText() {
  QString text = FTarget;
  if (mnuShowSourceText->isChecked() && mnuShowSourceText->isVisible()) text += QLatin1Char('\n') + FSource;
  FDisplayText = text;
  FBitmap.fill(ResultBackground);
  QPainter p(&FBitmap);
  p.setFont(ResultFont());
  p.setPen(ResultTextColor);
  p.drawText(QRect(3, 3, FBitmap.width() - 3, FBitmap.height() - 3),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FDisplayText);
}

void TfrmResult::ScrollImage() {
  const int w = std::max(1, width());
  const int h = std::max(1, ActualHeight());
  // The image grows by the scroll distance so that text below the first view gets drawn. With h =
  // 181 and FScrollPos = 20 it has 201 rows, and the copy takes rows 20 to 200.
  QImage tmp(w, h + FScrollPos, QImage::Format_ARGB32_Premultiplied);
  tmp.fill(ResultBackground);
  {
    QPainter p(&tmp);
    p.setFont(ResultFont());
    p.setPen(ResultTextColor);
    // The width matches the one DrawText uses, so lines break at the same places and the text does
    // not jump when scrolling starts.
    p.drawText(QRect(3, 3, w - 3, h + FScrollPos - 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               FDisplayText);
  }
  FPicture = tmp.copy(0, FScrollPos, w, h);
  update();
}

void TfrmResult::ScrollBy(int ADelta) {
  // The upper limit is the screen height, whatever the text length, and it also bounds the image
  // in ScrollImage. At position 10, a step of -20 stops at 0.
  FScrollPos = std::clamp(FScrollPos + ADelta, 0, std::max(0, ScreenHeight(this)));
  ScrollImage();
}

QString TfrmResult::ResultText() const {
  // Uses the same condition as DrawText, so saving and copying give the text on show.
  if (mnuShowSourceText->isChecked() && mnuShowSourceText->isVisible()) return FTarget + QLatin1Char('\n') + FSource;
  return FTarget;
}

bool TfrmResult::SaveToFile(const QString& AFolder, QString& AErrorMessage) {
  // An empty folder means the program's own directory; the name is fixed, so each save there
  // replaces the last one.
  const QString folder = AFolder.isEmpty() ? QCoreApplication::applicationDirPath() : AFolder;
  const QString path = QDir(folder).filePath(QStringLiteral("Results.txt"));
  // Written whole or not at all (a temporary file renamed over the old one).
  try {
    WriteFileAtomically(path.toStdString(), (ResultText() + QLatin1Char('\n')).toUtf8().toStdString());
  } catch (const std::exception&) {
    AErrorMessage = QStringLiteral("파일을 저장할 수 없습니다: %1").arg(path);
    return false;
  }
  if (OpenFileHandler) OpenFileHandler(path);
  return true;
}

void TfrmResult::mnuShowSourceTextClick() {
  DrawText();
  // Adding or removing the source changes the text, so the view returns to the top, which is what
  // FBitmap holds.
  FScrollPos = 0;
  FPicture = FBitmap;
  update();
}

void TfrmResult::mnuSaveToFileClick() {
  QString error;
  if (!SaveToFile(QString(), error)) QMessageBox::critical(this, AppTitle(), error);
}

void TfrmResult::mnuCopyClipboardClick() { QApplication::clipboard()->setText(ResultText()); }

void TfrmResult::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ResultBackground);
  if (!FPicture.isNull()) p.drawImage(0, 0, FPicture);
}

void TfrmResult::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  // The bitmap must be renewed first, or the text would wrap at the old width. A resize also
  // scrolls back to the top.
  RecreateBitmap();
  UpdateResult();
}

void TfrmResult::keyReleaseEvent(QKeyEvent* AEvent) {
  const bool shift = AEvent->modifiers() & Qt::ShiftModifier;
  switch (AEvent->key()) {
    case Qt::Key_Down:
      // Shift with an arrow belongs to the opacity shortcuts, so here it moves by 0 and merely
      // redraws the same position.
      ScrollBy(shift ? 0 : 20);
      break;
    case Qt::Key_Up:
      ScrollBy(shift ? 0 : -20);
      break;
    case Qt::Key_PageDown:
      ScrollBy(100);
      break;
    case Qt::Key_PageUp:
      ScrollBy(-100);
      break;
    case Qt::Key_Escape:
      hide();
      break;
    default:
      QWidget::keyReleaseEvent(AEvent);
  }
}

void TfrmResult::MoveNextTo(const QRect& AAnchor) {
  // Below the anchor, or above it when the screen ends below; always on the screen.
  const QRect area = AvailableAreaFor(AAnchor.isValid() ? AAnchor : frameGeometry());
  const QSize size = frameGeometry().size();
  const int gap = 8;
  QRect r(QPoint(AAnchor.left(), AAnchor.bottom() + gap), size);
  // Moves above only when the whole window fits there. For an anchor from 900 to 950, a height of
  // 151 and a screen area from 0 to 1000, the window would end at 1108; 900 - 8 - 151 = 741 is
  // inside, so its bottom goes to 892.
  if (!area.isEmpty() && r.bottom() > area.bottom() && AAnchor.top() - gap - size.height() >= area.top())
    r.moveBottom(AAnchor.top() - gap);
  move(FitRectInto(r, area).topLeft());
}

void TfrmResult::wheelEvent(QWheelEvent* AEvent) {
  // Only the sign counts, so each event scrolls 20 pixels however far the wheel turned; a purely
  // horizontal one scrolls nothing.
  const int dy = AEvent->angleDelta().y();
  if (dy < 0)
    ScrollBy(20);
  else if (dy > 0)
    ScrollBy(-20);
  AEvent->accept();
}

void TfrmResult::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) {
    oldPos = AEvent->position().toPoint();
    inReposition = true;
  }
}

void TfrmResult::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!inReposition) return;
  setCursor(Qt::SizeAllCursor);
  const QPoint p = AEvent->position().toPoint();
  // Positions are relative to the window, which follows the pointer, so oldPos stays fixed during
  // the drag. Pressed at 10 and moved to 15, the window shifts by 5 and the pointer is at 10
  // again.
  move(x() + p.x() - oldPos.x(), y() + p.y() - oldPos.y());
}

void TfrmResult::mouseReleaseEvent(QMouseEvent*) {
  if (!inReposition) return;
  unsetCursor();
  inReposition = false;
}

void TfrmResult::contextMenuEvent(QContextMenuEvent* AEvent) { PopupMenu1->exec(AEvent->globalPos()); }

}  // namespace pdft
