// TfrmMain: start and shutdown, the enabling of commands, keys, wheel, resize and drops.

#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include "app/GlobalHotKey.h"
#include "app/PdfControl.h"
#include "app/ProcessTree.h"
#include "app/RecentFiles.h"
#include "app/ResultWindow.h"
#include "app/UserDialogs.h"
#include "app/WindowGeometry.h"
#include "app/translate/CommandLock.h"
#include "app/FormSavePrompt.h"
#include "app/translate/TranslationCommands.h"
#include "core/pdf/PdfDocument.h"
#include "core/settings/SettingsFiles.h"

namespace pdft {

TfrmMain::~TfrmMain() { Shutdown(); }

TIniFile* TfrmMain::ConfigIni() const { return FSettings ? &FSettings->ConfigIni() : nullptr; }
TIniFile* TfrmMain::ModelsIni() const { return FSettings ? &FSettings->ModelsIni() : nullptr; }
TIniFile* TfrmMain::OpenedIni() const { return FSettings ? &FSettings->OpenedIni() : nullptr; }

void TfrmMain::Shutdown() {
  if (FShutdownDone) return;
  FShutdownDone = true;
  qApp->removeEventFilter(this);
  if (FServerProcess && IsProcessRunning(FServerProcessID)) KillProcessTree(FServerProcessID);
  if (FHotKey) FHotKey->Unregister();
  FHotKey1 = 0;
  // The result window stores its own position while the settings file still exists.
  delete frmResult;
  frmResult = nullptr;
  WriteConfig();
  FRecentFiles.reset();
  FSettings.reset();
}

void TfrmMain::closeEvent(QCloseEvent* AEvent) {
  if (!FShutdownDone) {
    auto* commands = findChild<TTranslationCommands*>();
    if ((commands && !commands->ConfirmCloseTranslation()) || !ConfirmCloseFilledForm(this, Dialogs(), *PdfViewC)) {
      AEvent->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(AEvent);
  if (AEvent->isAccepted()) Shutdown();
}

void TfrmMain::moveEvent(QMoveEvent* AEvent) {
  QMainWindow::moveEvent(AEvent);
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) FNormalCorner = pos();
}

void TfrmMain::resizeEvent(QResizeEvent* AEvent) {
  QMainWindow::resizeEvent(AEvent);
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) FNormalSize = size();
}

void TfrmMain::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  if (FFirstShown) return;
  FFirstShown = true;
  // Once the frame is known (the window manager adds it after the show), a window that
  // reaches beyond its screen is moved and shrunk into it.
  QTimer::singleShot(150, this, [this] { KeepWindowOnScreen(this); });
  FirstShow();
}

double TfrmMain::ScreenDpi() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInch() : 96.0;
}

bool TfrmMain::DocumentOpen() const { return PdfViewC && PdfViewC->Active(); }

QString TfrmMain::PageButtonText() const { return SpeedButtonPageNumber->text(); }

bool TfrmMain::IsCommandAvailable(const QAction* AAction) const {
  // Commands whose features come with later work: shown, never enabled, so that none of
  // them pretends to work.
  static const char* const later[] = {
      // (The translation commands, TTranslationCommands, the settings dialog and document
      // tools, TToolCommands, the assistant, TLLMPanel, and the OCR commands, TOcrCommands,
      // are available.)
      nullptr};
  if (!AAction) return false;
  // The OCR commands need an OCR engine.
  if (AAction->objectName().startsWith(QLatin1String("mnuOCR")) && !(OcrAvailable && OcrAvailable())) return false;
  for (const char* name : later)
    if (name && AAction->objectName() == QLatin1String(name)) return false;
  return true;
}

void TfrmMain::UpdateControlStates() {
  const bool open = DocumentOpen();
  TMainMenus& m = Menus;
  auto set = [this, open](QAction* AAction) { AAction->setEnabled(open && IsCommandAvailable(AAction)); };
  for (QAction* a : {m.mnuTranslatePage, m.mnuTranslateSelText, m.mnuPrint, m.mnuPDFToText, m.mnuPDFToImage,
                     m.mnuTranslateDocument, m.mnuCloseFile, m.mnuPDFInformation, m.mnuSearch, m.mnuPageText,
                     m.mnuLLMPageSummary, m.mnuLLMSummrize, m.mnuLLMExplain, m.mnuLLMSummaryDetail})
    set(a);
  // The OCR menu stays disabled until an OCR engine exists; screen and image OCR need no
  // document.
  m.mnuOCR->menuAction()->setEnabled(IsCommandAvailable(m.mnuOCR->menuAction()));
  for (QAction* a : {m.mnuOCRPage, m.mnuOCRDocument, m.mnuOCRSelect}) set(a);
  for (QAction* a : {m.mnuOCRScreen, m.mnuOCRImage}) a->setEnabled(IsCommandAvailable(a));
  for (QAction* a : m.mnuPageNavigation->actions()) set(a);
  m.mnuSaveForm->setEnabled(open && PdfViewC->Active() && PdfViewC->Document().HasForm());
  for (QAction* a : m.mnuZoom->actions()) set(a);
  // Commands of the "no document" state: enabled whenever they are available at all.
  for (QAction* a : {m.mnuConfigration, m.mnuTextToPDF, m.mnuWordToPDF, m.mnuPDFMerge, m.mnuImahe2PDF,
                     m.mnuLLMAsk, m.mnuLLMPanel, m.mnuDonation, m.mnuHelp, m.mnuWordDictionary, m.MenuItem2, m.mnuPageLayout})
    a->setEnabled(IsCommandAvailable(a));
  auto setButton = [open](QWidget* AWidget, bool AAvailable = true) { AWidget->setEnabled(open && AAvailable); };
  setButton(SpeedButtonTranslate, IsCommandAvailable(m.mnuTranslatePage));
  setButton(SpeedButtonTranslateSelected, IsCommandAvailable(m.mnuTranslateSelText));
  setButton(SpeedButtonTranslatePDF, IsCommandAvailable(m.mnuTranslateDocument));
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonFirstPage, SpeedButtonPreviousPage,
                                                    SpeedButtonPageNumber, SpeedButtonNextPage, SpeedButtonLastPage,
                                                    SpeedButtonZoomOut, SpeedButtonZoomIn, ComboBoxZoom,
                                                    SpeedButtonPrint})
    setButton(w);
  // The search button also needs text in the search box.
  SpeedButtonSearch->setEnabled(open && !EditSearch->text().isEmpty());
  // While a job holds the documents nothing else starts, whatever the document state.
  if (CommandLockActive(*this)) {
    for (QAction* a : Menus.ByName)
      if (a) a->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{PanelToolbar, TreeViewBookmarks})
      if (w) w->setEnabled(false);
  }
}

bool TfrmMain::WindowKeyDown(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_F3 && mods == Qt::NoModifier) {
    if (SpeedButtonSearch->isEnabled()) SpeedButtonSearch->click();
    return true;
  }
  if (key == Qt::Key_F3 && mods == Qt::ShiftModifier) {
    if (SpeedButtonSearch->isEnabled()) SearchStep(false);
    return true;
  }
  if (key == Qt::Key_F && mods == Qt::ControlModifier) {
    if (EditSearch->isEnabled()) EditSearch->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  if (key == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (FStart) FStop = true;
    return false;
  }
  return false;
}

bool TfrmMain::WindowKeyUp(QKeyEvent* AEvent) {
  if (AEvent->isAutoRepeat()) return false;
  if (AEvent->key() == Qt::Key_Escape) {
    if (isFullScreen() || menuBar()->isHidden()) FullScreen(false);
    return false;
  }
  // Without the menu bar its shortcut does not reach the command.
  if (AEvent->key() == Qt::Key_F5 && AEvent->modifiers() == Qt::NoModifier && menuBar()->isHidden()) {
    if (Menus.mnuTranslatePage->isEnabled()) Menus.mnuTranslatePage->trigger();
    return true;
  }
  return false;
}

bool TfrmMain::eventFilter(QObject* AWatched, QEvent* AEvent) {
  auto* widget = qobject_cast<QWidget*>(AWatched);
  const bool inWindow = widget && widget->window() == this;
  switch (AEvent->type()) {
    case QEvent::KeyPress:
      if (inWindow && WindowKeyDown(static_cast<QKeyEvent*>(AEvent))) return true;
      break;
    case QEvent::ShortcutOverride: {
      // F3 and Ctrl+F belong to the window even where a control would take them.
      auto* ke = static_cast<QKeyEvent*>(AEvent);
      if (inWindow && (ke->key() == Qt::Key_F3 || (ke->key() == Qt::Key_F && ke->modifiers() == Qt::ControlModifier))) {
        ke->accept();
        return false;
      }
      break;
    }
    case QEvent::KeyRelease:
      if (inWindow && WindowKeyUp(static_cast<QKeyEvent*>(AEvent))) return true;
      break;
    case QEvent::Wheel:
      // The wheel over the source page scrolls the scroll box around the view.
      if (widget && (widget == PdfViewC->viewport() || widget == ScrollBox->viewport() ||
                     widget == ScrollBox->widget())) {
        auto* we = static_cast<QWheelEvent*>(AEvent);
        const int delta = we->angleDelta().y();
        if (delta == 0) return true;
        // Ctrl+wheel zooms, one preset a notch.
        if (we->modifiers() & Qt::ControlModifier) {
          if (DocumentOpen() && SpeedButtonZoomIn->isEnabled()) {
            if (delta > 0)
              SpeedButtonZoomInClick();
            else
              SpeedButtonZoomOutClick();
          }
          return true;
        }
        QScrollBar* bar = ScrollBox->verticalScrollBar();
        // At the end of a page the wheel goes on to the next page (from its top), at the
        // start back to the previous one (at its bottom), as the keys do.
        if (DocumentOpen() && SpeedButtonNextPage->isEnabled()) {
          if (delta < 0 && bar->value() >= bar->maximum() && PdfViewC->PageNumber() < PdfViewC->PageCount()) {
            NextPage();
            return true;
          }
          if (delta > 0 && bar->value() <= bar->minimum() && PdfViewC->PageNumber() > 1) {
            PreviousPage();
            bar->setValue(bar->maximum());
            return true;
          }
        }
        bar->setValue(bar->value() - delta);
        return true;
      }
      break;
    case QEvent::Resize:
      if (AWatched == ScrollBox->viewport()) {
        if (!DocumentOpen()) {
          ScrollBox->widget()->resize(ScrollBox->viewport()->size());
          PdfViewC->resize(ScrollBox->size());
        }
        DoZoom();
        if (PageControl1->currentWidget() == TabPDFTgt) CalcResultPdfSize();
      } else if (AWatched == ScrollBoxKR->viewport() && PageControl1->currentWidget() == TabPDFTgt) {
        CalcResultPdfSize();
      }
      break;
    case QEvent::MouseButtonPress:
      if (AWatched == ScrollBox->viewport() || AWatched == ScrollBox->widget()) PdfViewC->setFocus();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(AWatched, AEvent);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* AEvent) {
  if (AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* AEvent) {
  QStringList files;
  for (const QUrl& url : AEvent->mimeData()->urls())
    if (url.isLocalFile()) files.append(url.toLocalFile());
  if (files.isEmpty()) return;
  AEvent->acceptProposedAction();
  OpenDroppedFiles(files);
}

}  // namespace pdft
