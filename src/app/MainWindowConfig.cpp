// TfrmMain: ReadConfig, WriteConfig and the selections that become an engine profile and
// a language pair.

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/QtText.h"
#include "app/WindowGeometry.h"
#include "app/ZoomLayout.h"
#include "core/pdf/InstalledFonts.h"
#include "core/pdf/PdfFont.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace pdft {

namespace {

TEngineSelection SelectionOf(const TMainMenus& AMenus) {
  if (AMenus.mnuEngineDefault->isChecked()) return TEngineSelection::Default();
  for (size_t i = 0; i < AMenus.mnuEngines.size(); ++i)
    if (AMenus.mnuEngines[i]->isChecked()) return TEngineSelection::Of(static_cast<TTranslationEngine>(i));
  return TEngineSelection::Of(TTranslationEngine::teGoogle);
}

}  // namespace

TTranslationEngine TfrmMain::CheckedEngine(bool* AIsDefault) const {
  const TEngineSelection sel = SelectionOf(Menus);
  if (AIsDefault) *AIsDefault = sel.DefaultEngine;
  return sel.Engine;
}

TEngineInfo TfrmMain::GetEngineInfo() const { return pdft::GetEngineInfo(*ConfigIni(), SelectionOf(Menus)); }

TLanguagePair TfrmMain::SelectedLanguage() const {
  return pdft::SelectedLanguage(SelectionOf(Menus), cbxSourceLang->currentIndex(), cbxTargetLang->currentIndex());
}

QString TfrmMain::TargetLangCode() const { return FromUtf8(pdft::TargetLangCode(cbxTargetLang->currentIndex())); }

double TfrmMain::LanguageScale() const { return pdft::LanguageScale(cbxTargetLang->currentIndex()); }

QString TfrmMain::GetFontName() const {
  const TIniFile& ini = *ConfigIni();
  const std::filesystem::path file = pdft::GetFontName(ini, FSettings->Paths().FontsDir());
  if (QFileInfo(FromPath(file)).isFile()) return FromPath(file);
  // A face installed on the system under that name (the settings dialog offers them).
  const std::string installed = FindInstalledFaceFile(ini.Read(cfg::PdfFont));
  if (!installed.empty()) return FromUtf8(installed);
  // A fresh installation ships no fonts folder: unless a font was chosen (the settings
  // dialog writes the default name back as it is), an installed face for the target
  // language writes the translation (as the command-line tool does).
  if (!ini.ValueExists(cfg::PdfFont.Section, cfg::PdfFont.Name) || ini.Read(cfg::PdfFont) == cfg::PdfFont.Default) {
    const std::string resolved =
        ResolvePdfFontFile(FSettings->Paths().FontsDir().string(), ini.Read(cfg::PdfFont), ToUtf8(TargetLangCode()));
    if (!resolved.empty()) return FromUtf8(resolved);
  }
  return FromPath(file);
}

QString TfrmMain::GetTestData() const {
  const TOcrLanguageItem item = Menus.mnuOCREng->isChecked()   ? TOcrLanguageItem::olEnglish
                                : Menus.mnuOCRKor->isChecked() ? TOcrLanguageItem::olKorean
                                                               : TOcrLanguageItem::olKoreanEnglish;
  return FromUtf8(pdft::GetTestData(*ConfigIni(), item));
}

void TfrmMain::ReadConfig() {
  TIniFile& ini = *ConfigIni();
  // 1. Window bounds; each default is the current value. Left and Top are the frame's
  // corner, Width and Height the client size, so that they come back exactly; bounds that
  // do not fit the screen any more are moved and shrunk into it.
  int left = ini.ReadInteger(cfg::General, cfg::Left.Name, x());
  int top = ini.ReadInteger(cfg::General, cfg::Top.Name, y());
  const int w = ini.ReadInteger(cfg::General, cfg::Width.Name, width());
  const int h = ini.ReadInteger(cfg::General, cfg::Height.Name, height());
  if (!ini.ValueExists(cfg::General, cfg::Left.Name) && !ini.ValueExists(cfg::General, cfg::Top.Name)) {
    // The first start: centred on the screen, at most as large as its available area.
    const QMargins m = FrameMarginsOf(this);
    const QRect area = AvailableAreaFor(QRect(left, top, w + m.left() + m.right(), h + m.top() + m.bottom()));
    if (!area.isEmpty()) {
      left = area.x() + std::max(0, area.width() - (w + m.left() + m.right())) / 2;
      top = area.y() + std::max(0, area.height() - (h + m.top() + m.bottom())) / 2;
    }
  }
  PlaceWindow(this, left, top, std::max(200, w), std::max(150, h));
  FNormalCorner = pos();
  FNormalSize = size();
  if (ini.Read(cfg::Maximized)) setWindowState(windowState() | Qt::WindowMaximized);
  // 2.
  Menus.mnuToolbar->setChecked(ini.Read(cfg::Toolbar));
  Menus.mnuPageLayout->setVisible(ini.Read(cfg::ViewPageLayout));
  FLLMPanelWidth = std::max(50, ini.Read(cfg::LLMPanelWidth));
  // 3.
  Menus.mnuBookmark->setChecked(ini.Read(cfg::Bookmark));
  Menus.mnuBothSrcTgt->setChecked(ini.Read(cfg::BothSrcTgt));
  PdfControlSrc->setVisible(Menus.mnuBothSrcTgt->isChecked());
  // 4.
  {
    QSignalBlocker block(Menus.mnuViewSourceText);
    Menus.mnuViewSourceText->setChecked(ini.Read(cfg::ShowSourceText));
  }
  Menus.mnuDebugging->menuAction()->setVisible(ini.Read(cfg::Debugging));
  const int zoom = ini.Read(cfg::ZoomIndex);
  ComboBoxZoom->setCurrentIndex(zoom >= 0 && zoom < ComboBoxZoom->count() ? zoom : zi100Percent);
  FTreeviewWidth = std::max(20, ini.Read(cfg::TreeviewWidth));
  ApplyPanelWidths();
  // 5. The engine: the menu item and the list entry.
  const std::string engineName = ini.Read(cfg::Engine);
  const TTranslationEngine engine = EngineFromName(engineName);
  Menus.mnuEngines[static_cast<size_t>(engine)]->setChecked(true);
  cbxEngine->setCurrentIndex(EngineListIndex(engine));
  // 6. The window font; the toolbar follows its item.
  QFont font(FromUtf8(ini.Read(cfg::FontName)));
  const int fontSize = ini.Read(cfg::FontSize);
  if (fontSize > 0) font.setPointSize(fontSize);
  setFont(font);
  PanelToolbar->setVisible(Menus.mnuToolbar->isChecked());
  // 7. Languages by their Korean names (no match: no selection).
  cbxSourceLang->setCurrentIndex(ReadSourceLanguageRow(ini));
  cbxTargetLang->setCurrentIndex(ReadTargetLanguageRow(ini));
  // 8. OCR language.
  switch (ReadOcrLanguageItem(ini)) {
    case TOcrLanguageItem::olEnglish: Menus.mnuOCREng->setChecked(true); break;
    case TOcrLanguageItem::olKorean: Menus.mnuOCRKor->setChecked(true); break;
    default: Menus.mnuOCRKorEng->setChecked(true); break;
  }
}

void TfrmMain::WriteConfig() {
  if (!FSettings) return;
  TIniFile& ini = *ConfigIni();
  RememberPanelWidths();
  ini.BeginUpdate();
  const TEngineSelection sel = SelectionOf(Menus);
  bool visibleChecked = false;
  for (QAction* a : Menus.mnuEngines) visibleChecked = visibleChecked || a->isChecked();
  ini.Write(cfg::Engine, visibleChecked ? EngineName(sel) : EngineName(TEngineSelection::Default()));
  ini.Write(cfg::SourceLang, ToUtf8(cbxSourceLang->currentText()));
  ini.Write(cfg::TargetLang, ToUtf8(cbxTargetLang->currentText()));
  // A maximized (or full-screen) window keeps the bounds it returns to.
  const bool maximized = isMaximized() || (isFullScreen() && (FStateBeforeFullScreen & Qt::WindowMaximized));
  // The bounds of the normal state as last seen (the toolkit's normal geometry of a window
  // never shown normal mixes frame and client coordinates).
  const bool normal = !(isMaximized() || isFullScreen() || isMinimized());
  const QPoint corner = normal || FNormalSize.isEmpty() ? pos() : FNormalCorner;
  const QSize client = normal || FNormalSize.isEmpty() ? size() : FNormalSize;
  ini.Write(cfg::Left, corner.x());
  ini.Write(cfg::Top, corner.y());
  ini.Write(cfg::Width, client.width());
  ini.Write(cfg::Height, client.height());
  ini.Write(cfg::Maximized, maximized);
  ini.Write(cfg::Toolbar, Menus.mnuToolbar->isChecked());
  ini.Write(cfg::Bookmark, Menus.mnuBookmark->isChecked());
  ini.Write(cfg::TreeviewWidth, FTreeviewWidth);
  ini.Write(cfg::BothSrcTgt, Menus.mnuBothSrcTgt->isChecked());
  ini.Write(cfg::LLMPanelWidth, FLLMPanelWidth);
  ini.Write(cfg::ZoomIndex, ComboBoxZoom->currentIndex());
  ini.EndUpdate();
  if (DocumentOpen() && !FPDFName.isEmpty()) WriteOpenedPage(*OpenedIni(), ToUtf8(FPDFName), PdfViewC->PageNumber());
}

void TfrmMain::RememberPanelWidths() {
  const QList<int> sizes = SplitterPDF->sizes();
  if (TreeViewBookmarks->isVisible() && sizes.size() > 0 && sizes[0] > 0) FTreeviewWidth = sizes[0];
  if (plLLM->isVisible() && sizes.size() > 2 && sizes[2] > 0) FLLMPanelWidth = sizes[2];
}

void TfrmMain::ApplyPanelWidths() {
  const int total = std::max(SplitterPDF->width(), FTreeviewWidth + FLLMPanelWidth + 100);
  SplitterPDF->setSizes({FTreeviewWidth, std::max(100, total - FTreeviewWidth - FLLMPanelWidth), FLLMPanelWidth});
}

void TfrmMain::cbxEngineChange(int AIndex) {
  const TTranslationEngine engine = EngineFromListIndex(AIndex);
  Menus.mnuEngines[static_cast<size_t>(engine)]->setChecked(true);
  ConfigIni()->Write(cfg::Engine, EngineName(engine));
}

void TfrmMain::EngineMenuClick(QAction* AAction) {
  int index = 0;
  for (size_t i = 0; i < Menus.mnuEngines.size(); ++i)
    if (Menus.mnuEngines[i] == AAction) index = static_cast<int>(i);
  cbxEngine->setCurrentIndex(index);
}

void TfrmMain::SourceLangChange(int) { ConfigIni()->Write(cfg::SourceLang, ToUtf8(cbxSourceLang->currentText())); }

void TfrmMain::TargetLangChange(int) { ConfigIni()->Write(cfg::TargetLang, ToUtf8(cbxTargetLang->currentText())); }

}  // namespace pdft
