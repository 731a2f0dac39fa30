// TfrmMain: zoom and the layout of the views, navigation, the page-number prompts, the
// bookmark tree, search, full screen, visibility toggles, page-change texts, printing and
// the document information.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

#include "app/AboutDialog.h"
#include "app/DocumentSearch.h"
#include "app/MainWindow.h"
#include "app/PageNumberInput.h"
#include "app/PdfControl.h"
#include "app/PdfDocumentPrinter.h"
#include "app/PdfInformationDialog.h"
#include "app/QtText.h"
#include "app/SplitterBar.h"
#include "app/UserDialogs.h"
#include "app/ZoomLayout.h"
#include "core/pdf/PdfDocument.h"

namespace pdft {

namespace {

// Each tree item carries its bookmark record in these three data roles. AddBookmarks writes them
// and TreeViewBookmarksExpanding reads them back, so the value types used on both sides must
// match.
constexpr int BookmarkHandleRole = Qt::UserRole;
constexpr int BookmarkPageRole = Qt::UserRole + 1;
constexpr int BookmarkGenerationRole = Qt::UserRole + 2;

// Suspends a widget's painting for a scope; repaint when done, whatever happened.
class TRedrawLock {
public:
  // Takes the widgets as plain pointers, without a null check, so they must be valid and outlive
  // the scope. The list is copied into a vector because the storage behind an initializer_list
  // ends with the constructor call.
  explicit TRedrawLock(std::initializer_list<QWidget*> AWidgets) : FWidgets(AWidgets) {
    for (QWidget* w : FWidgets) w->setUpdatesEnabled(false);
  }
  ~TRedrawLock() {
    for (QWidget* w : FWidgets) {
      // Updates are switched on without looking at their former state, so an inner lock on the
      // same widget also ends the outer one.
      w->setUpdatesEnabled(true);
      w->update();
    }
  }

private:
  std::vector<QWidget*> FWidgets;
};

// Gives the page size as it is seen on screen. A quarter turn either way swaps the sides, so a 595
// x 842 page counts as 842 x 595; a half turn leaves them alone.
void DisplayedPageSize(TPdfControl* AControl, double& APW, double& APH) {
  APW = AControl->GetPageWidth();
  APH = AControl->GetPageHeight();
  const TPdfPageRotation r = AControl->Rotation();
  if (r == TPdfPageRotation::pr90Clockwise || r == TPdfPageRotation::pr90CounterClockwide) std::swap(APW, APH);
}

Qt::ScrollBarPolicy Policy(bool AShown) { return AShown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff; }

}  // namespace

// --- Zoom ----------------------------------------------------------------------------

int TfrmMain::ZoomEntry() const { return ComboBoxZoom->currentIndex(); }

// An index outside the list is ignored, so the current choice stays as it was.
void TfrmMain::SelectZoomEntry(int AEntry) {
  if (AEntry >= 0 && AEntry < ComboBoxZoom->count()) ComboBoxZoom->setCurrentIndex(AEntry);
}

void TfrmMain::DoZoom() {
  // The flag turns away a call that arrives while a layout is still running, since the resizing
  // and policy changes below could otherwise start another one inside it.
  if (!DocumentOpen() || FInZoom) return;
  FInZoom = true;
  {
    TRedrawLock lock{ScrollBox, ScrollBoxKR, PdfViewC};
    double pw = 0, ph = 0;
    DisplayedPageSize(PdfViewC, pw, ph);
    const int entry = ZoomEntry();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    // The box size stays fixed as the outer measure, while clientW and clientH shrink by the bar
    // extent for each scroll bar that will be needed.
    const int boxW = ScrollBox->width();
    const int boxH = ScrollBox->height();
    int clientW = boxW;
    int clientH = boxH;
    bool horz = false;
    bool vert = false;
    if (entry == ziFitWidth) {
      vert = true;
      // Tries the full width first. In an 800 x 600 box a 595 x 842 page would be 1132 pixels
      // high, more than 600, so a vertical bar will appear and its width is taken off before the
      // final fit.
      if (pw > 0 && RoundHalfEven(boxW * ph / pw) > boxH) clientW -= bar;
    } else if (entry != ziFitPage) {
      horz = vert = true;
      // The clamp keeps the index inside the table even when the combo box has no selection: -1
      // uses entry 0.
      const double z = ZoomEntries[static_cast<size_t>(std::clamp(entry, 0, 8))].Factor;
      const int w = RoundHalfEven(PointsToPixels(pw * z, ScreenDpi()));
      const int h = RoundHalfEven(PointsToPixels(ph * z, ScreenDpi()));
      // One bar can make the other necessary. With an 800 x 600 box and bars of 20, a page of 810
      // x 590 needs the horizontal bar, which leaves 580 in height, so the vertical one is needed
      // too. The last test covers the opposite case, such as 790 x 610.
      bool needH = w > clientW;
      bool needV = h > clientH;
      if (needH) clientH -= bar;
      if (!needV && h > clientH) needV = true;
      if (needV) clientW -= bar;
      if (!needH && w > clientW) {
        needH = true;
        clientH -= bar;
      }
    }
    const TZoomGeometry g = ComputeZoomGeometry(entry, pw, ph, ScreenDpi(), boxW, boxH, clientW, clientH);
    ScrollBox->setHorizontalScrollBarPolicy(Policy(horz));
    ScrollBox->setVerticalScrollBarPolicy(Policy(vert));
    QWidget* content = ScrollBox->widget();
    // The content is never smaller than the client area, and it grows to the page's right and
    // bottom edges so that a larger page can be scrolled to its end.
    content->resize(std::max(clientW, g.Left + g.Width), std::max(clientH, g.Top + g.Height));
    PdfViewC->setGeometry(g.Left, g.Top, g.Width, g.Height);
    // PdfViewPageChange writes the page size in millimetres to this same panel, so whichever ran
    // last decides what is shown.
    if (g.PixelSize) StatusPanels[3]->setText(QString::asprintf("%.f x %.f ", g.PixelWidth, g.PixelHeight) + QStringLiteral("픽셀"));
    // Must follow the setGeometry call above, because the result tab starts from the width, height
    // and top of PdfViewC. For the fixed zoom entries it leaves the scroll bar policies alone, so
    // they are copied from ScrollBox afterwards.
    CalcResultPdfSize();
    ScrollBoxKR->setHorizontalScrollBarPolicy(ScrollBox->horizontalScrollBarPolicy());
    ScrollBoxKR->setVerticalScrollBarPolicy(ScrollBox->verticalScrollBarPolicy());
  }
  // Painting has been switched on again at the end of the inner scope, before another zoom is let
  // in.
  FInZoom = false;
}

// Lays out the source and translated pages in ScrollBoxKR. Fixed zoom entries reuse the size of
// PdfViewC; the two fitting entries work out their own. It also runs outside DoZoom, when the
// source page is switched on or off.
void TfrmMain::CalcResultPdfSize() {
  int w = PdfViewC->width();
  int h = PdfViewC->height();
  int top = PdfViewC->y();
  QWidget* content = ScrollBoxKR->widget();
  // isVisible is false while the tab itself is hidden, so the menu check is needed to keep the
  // two-page layout in that case.
  const bool both = PdfControlSrc->isVisible() || Menus.mnuBothSrcTgt->isChecked();
  const int entry = ZoomEntry();
  if ((entry == ziFitPage || entry == ziFitWidth) && DocumentOpen()) {
    // The fitting entries fit the tab's own box as it is now (the source tab's box may be
    // hidden with an older size): both pages side by side, or the translated one alone.
    double pw = 0, ph = 0;
    DisplayedPageSize(PdfViewC, pw, ph);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBoxKR);
    // The room between the pages is the splitter plus one pixel. With a splitter of 5 and a box of
    // 1205, each page gets (1205 - 6) / 2 = 599.
    const int gap = both ? PdfSplitter->width() + 1 : 0;
    const int pages = both ? 2 : 1;
    const int boxW = ScrollBoxKR->width() - 2 * ScrollBoxKR->frameWidth();
    const int boxH = ScrollBoxKR->height() - 2 * ScrollBoxKR->frameWidth();
    // Rules out division by zero and leaves each page at least one pixel wide. If it fails, the
    // size taken from PdfViewC stands.
    if (pw > 0 && ph > 0 && boxW > gap + pages && boxH > 0) {
      if (entry == ziFitWidth) {
        w = (boxW - gap) / pages;
        h = RoundHalfEven(w * ph / pw);
        // Too high for the box means a vertical bar, so the width is shared out again without the
        // bar's extent and the height follows.
        if (h > boxH) {
          w = (boxW - bar - gap) / pages;
          h = RoundHalfEven(w * ph / pw);
        }
      } else {
        // Fits the height first and falls back to the width. In a 1000 x 800 box with a gap of 6,
        // two 600 x 800 pages would need 1206, so each becomes 497 wide and 663 high, with a top
        // margin of 68.
        h = boxH;
        w = RoundHalfEven(h * pw / ph);
        if (w * pages + gap > boxW) {
          w = (boxW - gap) / pages;
          h = RoundHalfEven(w * ph / pw);
        }
      }
      top = std::max(0, (boxH - h) / 2);
      if (entry == ziFitWidth && h > boxH) top = 0;
      ScrollBoxKR->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      ScrollBoxKR->setVerticalScrollBarPolicy(entry == ziFitWidth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
  }
  if (both) {
    // Side by side, centred when the box is wider than the two pages.
    const int span = 2 * w + 1 + PdfSplitter->width();
    const int boxW = ScrollBoxKR->viewport()->width();
    // The viewport is read after the policies were set above. Fixed zoom entries start at the left
    // edge even if there is room to spare.
    const int left = (entry == ziFitPage || entry == ziFitWidth) && boxW > span ? (boxW - span) / 2 : 0;
    PdfControlSrc->setGeometry(left, top, w, h);
    PdfControlTgt->setGeometry(left + PdfControlSrc->width() + 1, PdfControlSrc->y(), w, h);
    PdfSplitter->setGeometry(left + PdfControlSrc->width(), PdfControlSrc->y(), PdfSplitter->width(),
                             PdfControlSrc->height());
    PdfSplitter->show();
  } else {
    // The hidden source page is given zero width, which mnuPopupZoomClick then passes on to its
    // geometry calculation; its top still follows the layout.
    PdfControlSrc->setGeometry(PdfViewC->x(), top, 0, 0);
    const int boxW = ScrollBoxKR->viewport()->width();
    const int left = boxW >= w ? RoundHalfEven((boxW - w) * 0.5) : 0;
    PdfControlTgt->setGeometry(left, top, w, h);
    PdfSplitter->hide();
  }
  // The translated page is the rightmost one in both layouts, so its right and bottom edges set
  // the scrollable size, with the viewport as the minimum.
  content->resize(std::max(ScrollBoxKR->viewport()->width(), PdfControlTgt->x() + PdfControlTgt->width()),
                  std::max(ScrollBoxKR->viewport()->height(), PdfControlTgt->y() + PdfControlTgt->height()));
}

void TfrmMain::SpeedButtonZoomInClick() {
  SelectZoomEntry(ZoomInEntry(ZoomEntry()));
  DoZoom();
}

void TfrmMain::SpeedButtonZoomOutClick() {
  SelectZoomEntry(ZoomOutEntry(ZoomEntry()));
  DoZoom();
}

// Resizes the translated page alone; PdfViewC and the zoom combo box keep their state. The size
// lasts until CalcResultPdfSize next lays out the tab. A tag outside PopupZoomEntries is ignored.
void TfrmMain::mnuPopupZoomClick(int ATag) {
  if (!PdfControlTgt->Active() || ATag < 0 || ATag >= static_cast<int>(PopupZoomEntries.size())) return;
  TRedrawLock lock{ScrollBoxKR};
  double pw = 0, ph = 0;
  DisplayedPageSize(PdfControlTgt, pw, ph);
  // Both bars are allowed before the viewport is measured, since a fitting zoom may have switched
  // them off.
  ScrollBoxKR->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBoxKR->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  const TZoomGeometry g = ComputePopupZoomGeometry(PopupZoomEntries[static_cast<size_t>(ATag)].Factor, pw, ph,
                                                   ScreenDpi(), PdfControlSrc->width(),
                                                   ScrollBoxKR->viewport()->height());
  PdfControlTgt->setGeometry(g.Left, g.Top, g.Width, g.Height);
  ScrollBoxKR->widget()->resize(std::max(ScrollBoxKR->viewport()->width(), g.Left + g.Width),
                                std::max(ScrollBoxKR->viewport()->height(), g.Top + g.Height));
}

// --- Page change and navigation --------------------------------------------------------

void TfrmMain::PdfViewPageChange() {
  if (!DocumentOpen()) return;
  // 1.
  float l = 0, b = 0, r = 0, t = 0;
  PdfViewC->GetCropBox(l, b, r, t);
  // The shift moves the crop box corner to the origin: a left edge of 20 and a bottom edge of 30
  // give -20 and -30.
  ShiftX = -l;
  ShiftY = -b;
  // 2.
  PdfViewC->setToolTip(QString());
  FRects.clear();
  PdfViewC->viewport()->update();
  // 3.-4.
  const int page = PdfViewC->PageNumber();
  const int count = PdfViewC->PageCount();
  StatusPanels[1]->setText(QStringLiteral("%1 / %2 페이지").arg(page).arg(count));
  StatusPanels[2]->setText(QStringLiteral("%1 문자").arg(PdfViewC->GetCharacterCount()));
  // Page sizes are in points, and one point is about 0.3528 mm, so 595 x 842 reads 209.9 x 297.1.
  // The sides are not swapped for a rotated view.
  StatusPanels[3]->setText(QString::asprintf("%.1f x %.1f ", PdfViewC->GetPageWidth() * 0.3528,
                                             PdfViewC->GetPageHeight() * 0.3528) +
                           QStringLiteral("밀리미터"));
  SpeedButtonPageNumber->setText(QStringLiteral("%1 of %2").arg(page).arg(count));
  // 5.
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
  // 6.
  Menus.mnuSavePDF->setEnabled(false);
  Menus.mnuTextOnly->setEnabled(false);
  // 7.
  if (PdfControlSrc->isVisibleTo(ScrollBoxKR) && PdfControlSrc->Active()) PdfControlSrc->SetPageNumber(page);
  // 8.
  unsetCursor();
}

void TfrmMain::FirstPage() {
  if (DocumentOpen()) PdfViewC->SetPageNumber(1);
}

void TfrmMain::PreviousPage() {
  if (DocumentOpen() && PdfViewC->PageNumber() > 1) PdfViewC->SetPageNumber(PdfViewC->PageNumber() - 1);
}

void TfrmMain::NextPage() {
  if (DocumentOpen() && PdfViewC->PageNumber() < PdfViewC->PageCount())
    PdfViewC->SetPageNumber(PdfViewC->PageNumber() + 1);
}

void TfrmMain::LastPage() {
  if (DocumentOpen()) PdfViewC->SetPageNumber(PdfViewC->PageCount());
}

void TfrmMain::SpeedButtonPageNumberClick() {
  if (!DocumentOpen()) return;
  QString value = QString::number(PdfViewC->PageNumber());
  if (!FDialogs->InputQuery(this, QStringLiteral("페이지 선택"), QStringLiteral("페이지 번호: "), value)) return;
  // An answer that yields no target page leaves the view where it is, without a message.
  if (const auto page = PageButtonTarget(value, PdfViewC->PageNumber(), PdfViewC->PageCount()))
    PdfViewC->SetPageNumber(*page);
}

void TfrmMain::mnuGotoPageClick() {
  if (!DocumentOpen()) return;
  QString value = QStringLiteral("1");
  const QString prompt = QStringLiteral("이동할 페이지 번호를 입력하세요.(1 ~ %1)").arg(PdfViewC->PageCount());
  if (!FDialogs->InputQuery(this, QStringLiteral("페이지 번호"), prompt, value)) return;
  int page = 0;
  // The page variable is used only for gpaGo. A warning answer shows a message, and the remaining
  // outcome does nothing.
  switch (GotoPageTarget(value, PdfViewC->PageCount(), page)) {
    case TGotoPageAnswer::gpaWarning:
      FDialogs->ShowMessage(this, TMessageKind::mkWarning, QStringLiteral("잘못된 페이지 번호입니다."));
      break;
    case TGotoPageAnswer::gpaGo:
      PdfViewC->SetPageNumber(page);
      break;
    default:
      break;
  }
}

// Paging keys return true even when their button is disabled or another tab is in front, and so do
// the zoom keys off the keypad. Scrolling, copying, selecting and unknown keys return false even
// if something was done.
bool TfrmMain::PdfViewKeyDown(int AKey, Qt::KeyboardModifiers AModifiers) {
  const bool pageTab = PageControl1->currentWidget() == TabPDF || PageControl1->currentWidget() == TabPDFTgt;
  const bool keypad = AModifiers & Qt::KeypadModifier;
  // The keypad bit is removed so that the exact comparison with Ctrl below is not upset by it.
  // Ctrl+Shift+C still does not count as copy.
  const Qt::KeyboardModifiers mods = AModifiers & ~Qt::KeypadModifier;
  switch (AKey) {
    case Qt::Key_PageUp:
    case Qt::Key_Left:
      if (SpeedButtonPreviousPage->isEnabled() && pageTab) PreviousPage();
      return true;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
      if (SpeedButtonNextPage->isEnabled() && pageTab) NextPage();
      return true;
    case Qt::Key_Home:
      if (SpeedButtonFirstPage->isEnabled() && pageTab) FirstPage();
      return true;
    case Qt::Key_End:
      if (SpeedButtonLastPage->isEnabled() && pageTab) LastPage();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (ScrollBox->isVisible()) {
        QScrollBar* bar = ScrollBox->verticalScrollBar();
        bar->setValue(bar->value() + (AKey == Qt::Key_Up ? -bar->singleStep() : bar->singleStep()));
      }
      return false;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if (keypad) return false;
      if (SpeedButtonZoomIn->isEnabled()) SpeedButtonZoomInClick();
      return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      if (keypad) return false;
      if (SpeedButtonZoomOut->isEnabled()) SpeedButtonZoomOutClick();
      return true;
    case Qt::Key_C:
      if (mods == Qt::ControlModifier) PdfViewC->CopyToClipboard();
      return false;
    case Qt::Key_A:
      if (mods == Qt::ControlModifier) PdfViewC->SelectAll();
      return false;
    default:
      return false;
  }
}

// --- Bookmarks ---------------------------------------------------------------------------

void TfrmMain::AddBookmarks(QTreeWidgetItem* ANode, const std::vector<TPdfBookmark>& ABookmarks) {
  // Adds one level only, at the root when ANode is null. Deeper levels are fetched by
  // TreeViewBookmarksExpanding, so an entry with children gets an expand indicator before any
  // child item exists.
  TreeViewBookmarks->setUpdatesEnabled(false);
  static const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TPdfBookmark& bm : ABookmarks) {
    auto* item = ANode ? new QTreeWidgetItem(ANode) : new QTreeWidgetItem(TreeViewBookmarks);
    item->setText(0, FromUtf8(bm.Title));
    item->setToolTip(0, item->text(0));
    item->setIcon(0, icon);
    // The pointer is stored as an integer and cast back on expanding; the item does not own what
    // it points to.
    item->setData(0, BookmarkHandleRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(bm.Handle)));
    item->setData(0, BookmarkPageRole, bm.PageNumber);
    item->setData(0, BookmarkGenerationRole, QVariant::fromValue<qulonglong>(bm.Generation));
    item->setChildIndicatorPolicy(PdfViewC->Document().GetHasBookmarkChildren(bm)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  TreeViewBookmarks->setUpdatesEnabled(true);
}

void TfrmMain::TreeViewBookmarksExpanding(QTreeWidgetItem* AItem) {
  // Existing children mean the node was filled before, so opening it again adds no duplicates.
  if (!AItem || AItem->childCount() > 0 || !DocumentOpen()) return;
  TPdfBookmark bm;
  bm.Handle = reinterpret_cast<pdf_obj*>(AItem->data(0, BookmarkHandleRole).value<quintptr>());
  bm.Title = ToUtf8(AItem->text(0));
  bm.PageNumber = AItem->data(0, BookmarkPageRole).toInt();
  bm.Generation = AItem->data(0, BookmarkGenerationRole).value<qulonglong>();
  AddBookmarks(AItem, PdfViewC->Document().GetBookmarkChildren(bm));
}

void TfrmMain::TreeViewBookmarksClick() {
  QTreeWidgetItem* item = TreeViewBookmarks->currentItem();
  if (DocumentOpen() && item) {
    // The node's own entry, so that two entries with the same title lead to their own pages.
    const int page = item->data(0, BookmarkPageRole).toInt();
    // A bookmark whose page lies outside 1 to PageCount does not move the view.
    if (page >= 1 && page <= PdfViewC->PageCount()) PdfViewC->SetPageNumber(page);
  }
  PdfViewC->setFocus();
}

// --- Search ------------------------------------------------------------------------------

void TfrmMain::SpeedButtonSearchClick() { SearchStep(true); }

void TfrmMain::SearchStep(bool AForward) {
  if (!DocumentOpen() || EditSearch->text().isEmpty()) return;
  // With a TDocumentSearch object among the window's children, the step goes through it in the
  // given direction. Without one the text is highlighted directly and AForward plays no part.
  if (auto* search = findChild<TDocumentSearch*>())
    search->Step(AForward);
  else
    PdfViewC->HightlightText(EditSearch->text(), false, false);
}

void TfrmMain::mnuSearchClick() {
  if (!DocumentOpen()) return;
  QString value;
  if (!FDialogs->InputQuery(this, QStringLiteral("찾기"), QStringLiteral("찾을 단어를 입력하세요!"), value)) return;
  // SearchStep reads the word from EditSearch, so it has to be put there first. An empty answer
  // clears the field and no search starts.
  EditSearch->setText(value);
  SpeedButtonSearchClick();
}

// --- Full screen and visibility ---------------------------------------------------------

void TfrmMain::FullScreen(bool AValue) {
  if (AValue) {
    // The state is recorded only on the way in. A second call with true would otherwise store the
    // full-screen state over the one to return to.
    if (!isFullScreen()) FStateBeforeFullScreen = windowState();
    PanelToolbar->hide();
    StatusBar1->hide();
    menuBar()->hide();
    showFullScreen();
  } else {
    // The toolbar comes back only if its menu item is checked, while the status bar and menu bar
    // return in any case.
    PanelToolbar->setVisible(Menus.mnuToolbar->isChecked());
    StatusBar1->show();
    menuBar()->show();
    // Back to the state it had: a maximized window stays maximized.
    if (FStateBeforeFullScreen & Qt::WindowMaximized)
      showMaximized();
    else
      showNormal();
    FStateBeforeFullScreen = Qt::WindowNoState;
  }
}

void TfrmMain::mnuToolbarClick() { PanelToolbar->setVisible(Menus.mnuToolbar->isChecked()); }

void TfrmMain::mnuBookmarkClick() {
  // Comes before the visibility change, while the panels still have the widths to be remembered.
  RememberPanelWidths();
  TreeViewBookmarks->setVisible(Menus.mnuBookmark->isChecked());
}

void TfrmMain::mnuBothSrcTgtClick() {
  PdfControlSrc->setVisible(Menus.mnuBothSrcTgt->isChecked());
  CalcResultPdfSize();
}

void TfrmMain::PdfSplitterMoved(int ALeft) {
  PdfControlSrc->setGeometry(1, PdfControlSrc->y(), ALeft, PdfControlSrc->height());
  if (PdfControlSrc->isVisible() && PdfControlTgt->isVisible()) {
    // The translated page takes the width left over, but at least that of PdfViewC and at most 1.5
    // times it. With a tab of 1200 and a view of 500, a source width of 300 leaves 900, cut to
    // 750; a source width of 900 leaves 300, raised to 500.
    int w = PageControl1->width() - PdfControlSrc->width();
    if (PdfViewC->width() > w) w = PdfViewC->width();
    if (w > 1.5 * PdfViewC->width()) w = static_cast<int>(std::ceil(1.5 * PdfViewC->width()));
    PdfControlTgt->setGeometry(PdfControlSrc->width() + 1, PdfControlSrc->y(), w, PdfControlSrc->height());
  }
}

// --- Printing and information -------------------------------------------------------------

void TfrmMain::mnuPrintClick() {
  if (!DocumentOpen()) return;
  QString error;
  // A failed print without an error text ends silently; only a text brings up the warning.
  if (!PdfViewC->PrintDocument(&error) && !error.isEmpty()) FDialogs->ShowMessage(this, TMessageKind::mkWarning, error);
}

void TfrmMain::mnuPDFInformationClick() {
  if (!DocumentOpen()) return;
  TPdfDocument& doc = PdfViewC->Document();
  TPdfInformation info;
  // Only the file name is shown, without its folder. The two dates below go through FormatPdfDate,
  // while the other metadata texts are shown as they were read.
  info.FileName = QFileInfo(FPDFName).fileName();
  info.Author = FromUtf8(doc.GetMetaText("Author"));
  info.Title = FromUtf8(doc.GetMetaText("Title"));
  info.Subject = FromUtf8(doc.GetMetaText("Subject"));
  info.Keywords = FromUtf8(doc.GetMetaText("Keywords"));
  info.CreationDate = FormatPdfDate(FromUtf8(doc.GetMetaText("CreationDate")));
  info.ModDate = FormatPdfDate(FromUtf8(doc.GetMetaText("ModDate")));
  info.Creator = FromUtf8(doc.GetMetaText("Creator"));
  info.Producer = FromUtf8(doc.GetMetaText("Producer"));
  info.Version = QString::number(doc.GetFileVersion());
  info.PageSize = QString::asprintf("%.1f x %.1f ", PdfViewC->GetPageWidth() * 0.3528,
                                    PdfViewC->GetPageHeight() * 0.3528) +
                  QStringLiteral("밀리미터");
  info.PageCount = QString::number(PdfViewC->PageCount());
  TfrmPdfInformation dlg(info, this);
  dlg.exec();
}

void TfrmMain::mnuAboutClick() {
  TfrmAbout dlg(this);
  dlg.exec();
}

}  // namespace pdft
