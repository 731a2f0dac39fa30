// Construction of the main window: widgets, menus, toolbar, tabs, status bar, the three
// page views and the wiring of every command.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ocr/OcrCommands.h"
#include "app/AppTitle.h"
#include "app/DocumentSearch.h"
#include "app/FormSavePrompt.h"
#include "app/GlobalHotKey.h"
#include "app/MainWindow.h"
#include "app/PdfControl.h"
#include "app/ProgressWindow.h"
#include "app/RecentFiles.h"
#include "app/ResultWindow.h"
#include "app/SplitterBar.h"
#include "app/UserDialogs.h"
#include "app/ZoomLayout.h"
#include "app/llm/LLMPanel.h"
#include "app/tools/ToolCommands.h"
#include "app/translate/TranslationCommands.h"
#include "app/QtText.h"
#include "core/settings/ConfigKeys.h"
#include "core/settings/EngineProfile.h"
#include "core/settings/SettingsFiles.h"

namespace pdft {

namespace {

// A small icon drawn from a glyph, for the buttons that have no standard icon.
QIcon GlyphIcon(const QString& AGlyph, const QColor& AColor = QColor(40, 90, 170)) {
  QPixmap pm(20, 20);
  // A new pixmap starts with undefined content, so it must be cleared before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  // One character is drawn 15 pixels high; two or more get 10 pixels to fit the 20 pixel width.
  f.setPixelSize(AGlyph.size() > 1 ? 10 : 15);
  f.setBold(true);
  p.setFont(f);
  p.setPen(AColor);
  p.drawText(pm.rect(), Qt::AlignCenter, AGlyph);
  return QIcon(pm);
}

// Appends the button to the end of the layout, so the order of the calls is the order on the
// toolbar. The parent widget owns the button; the returned pointer is for wiring and state
// changes.
QToolButton* MakeButton(QWidget* AParent, QHBoxLayout* ALayout, const char* AName, const QString& AHint,
                        const QIcon& AIcon) {
  auto* b = new QToolButton(AParent);
  b->setObjectName(QString::fromLatin1(AName));
  b->setToolTip(AHint);
  b->setIcon(AIcon);
  b->setAutoRaise(true);
  b->setFixedHeight(26);
  // Without focus of its own, a clicked button leaves the keyboard with the page, so the page keys
  // go on working.
  b->setFocusPolicy(Qt::NoFocus);
  ALayout->addWidget(b);
  return b;
}

// A printer drawn with a few shapes (no standard icon exists for it).
QIcon PrinterIcon() {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 90, 170);
  p.setPen(QPen(ink, 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.5, 2.5, 9, 5));     // paper in
  // The drawing order makes the picture: the body covers y 7.5 to 14.5, and the lower sheet, from
  // 11.5 to 17.5, is painted over its bottom 3 pixels so that it seems to come out.
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);  // body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.5, 11.5, 9, 6));    // paper out
  return QIcon(pm);
}

}  // namespace

// The order of the steps is a dependency chain: widgets first, then the settings, then ReadConfig,
// which fills those widgets from the settings, and last the command objects that attach to them.
// OpenPDF, FirstShow and others later look up several of these objects with findChild instead of
// keeping pointers.
TfrmMain::TfrmMain(const TMainWindowOptions& AOptions, QWidget* AParent) : QMainWindow(AParent) {
  setObjectName(QStringLiteral("frmMain"));
  TAppPaths paths;
  // Set before FSettings is built from these paths, so that the settings files are looked for in
  // the given folder.
  if (!AOptions.AppFolder.isEmpty()) paths.SetConfigDirOverride(ToPath(AOptions.AppFolder));
  FCurrentFolder = AOptions.CurrentFolder.isEmpty() ? QDir::currentPath() : AOptions.CurrentFolder;
  // The caller can supply its own dialogs, which replace the Qt ones for the messages and
  // questions that go through FDialogs.
  FDialogs = AOptions.Dialogs ? AOptions.Dialogs : std::make_shared<TQtUserDialogs>();
  FFirstShowActions = AOptions.FirstShowActions;
  // The files are just kept here; FirstShow opens them when the window appears.
  FStartFiles = AOptions.StartFiles;
  FStartPage = AOptions.StartPage;

  FDocumentOCR = false;
  // The designed bounds; ReadConfig keeps them when nothing is stored.
  move(402, 122);
  resize(1126, 682);
  setAcceptDrops(true);
  BuildUi();
  CreatePdfControls();

  FSettings = std::make_unique<TSettingsFiles>(paths);
  FAppFolder = FromPath(paths.ExecutableDir());
  // The recent list lives in the current folder, which need not be the folder of the settings.
  FRecentFiles = std::make_unique<TRecentFiles>(QDir(FCurrentFolder).filePath(QStringLiteral("History.ini")));

  // The lists need their rows before ReadConfig can select the stored languages in them.
  FillLanguageLists();
  // The wiring is in place before ReadConfig sets the controls. Most handlers use signals that a
  // change from code does not emit (activated, triggered); the toggled signal of mnuViewSourceText
  // does fire, so ReadConfig blocks it.
  ConnectCommands();
  ReadConfig();

  // Needs FSettings, from which ConfigIni comes, so it cannot move above the settings.
  frmResult = new TfrmResult(ConfigIni(), this);
  frmResult->hide();
  frmProgress = new TfrmProgress(this);
  frmProgress->hide();
  // The translation commands attach to the widgets and menus made above.
  new TTranslationCommands(*this);
  new TOcrCommands(*this);
  new TDocumentSearch(*this);
  // The settings dialog and the document tools.
  new TToolCommands(*this);
  // The LLM menu and its side panel.
  new TLLMPanel(*this);

  PageControl1->setCurrentIndex(0);
  RebuildRecentMenu();
  // Ctrl+Shift+C for screen OCR from any program; a failed registration is ignored.
  FHotKey = new TGlobalHotKey(this);
  FHotKey1 = FHotKey->Register('c');
  connect(FHotKey, &TGlobalHotKey::Activated, this, [this](int AId) {
    // An id of 0 stands for a failed registration and must not match. Triggering the menu action
    // sends the hot key down the same path as a click in the menu.
    if (AId == FHotKey1 && FHotKey1 != 0) Menus.mnuOCRScreen->trigger();
  });
  setWindowTitle(AppTitle());
  UpdateControlStates();
  // Keys reach the window before its controls (F3, Ctrl+F, Esc, F5 without menu).
  qApp->installEventFilter(this);
}

// Stacks the toolbar above the tabs without margins. The toolbar has a fixed height and the tabs
// have stretch 1, so added window height goes to the tabs.
void TfrmMain::BuildUi() {
  Menus = BuildMainMenus(menuBar(), this);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  BuildToolbar();
  layout->addWidget(PanelToolbar);
  BuildTabs();
  layout->addWidget(PageControl1, 1);
  BuildStatusBar();
}

void TfrmMain::BuildToolbar() {
  PanelToolbar = new QWidget(this);
  PanelToolbar->setObjectName(QStringLiteral("PanelToolbar"));
  PanelToolbar->setFixedHeight(28);
  auto* l = new QHBoxLayout(PanelToolbar);
  l->setContentsMargins(2, 1, 2, 1);
  l->setSpacing(1);
  QStyle* s = style();
  // The hints double as the tooltips, and the pointers kept in members are connected later in
  // ConnectCommands.
  SpeedButtonOpenPdf = MakeButton(PanelToolbar, l, "SpeedButtonOpenPdf", QStringLiteral("PDF 파일 열기"),
                                  s->standardIcon(QStyle::SP_DialogOpenButton));
  SpeedButtonTranslate = MakeButton(PanelToolbar, l, "SpeedButtonTranslate", QStringLiteral("현재 페이지 번역하기"),
                                    GlyphIcon(QStringLiteral("번")));
  SpeedButtonTranslateSelected = MakeButton(PanelToolbar, l, "SpeedButtonTranslateSelected",
                                            QStringLiteral("선택한 텍스트 번역"), GlyphIcon(QStringLiteral("선")));
  SpeedButtonTranslatePDF = MakeButton(PanelToolbar, l, "SpeedButtonTranslatePDF", QStringLiteral("PDF 문서 번역"),
                                       GlyphIcon(QStringLiteral("문")));
  SpeedButtonPrint =
      MakeButton(PanelToolbar, l, "SpeedButtonPrint", QStringLiteral("페이지 인쇄"), PrinterIcon());
  l->addSpacing(6);
  SpeedButtonFirstPage = MakeButton(PanelToolbar, l, "SpeedButtonFirstPage", QStringLiteral("첫 페이지"),
                                    s->standardIcon(QStyle::SP_MediaSkipBackward));
  SpeedButtonPreviousPage = MakeButton(PanelToolbar, l, "SpeedButtonPreviousPage", QStringLiteral("이전 페이지"),
                                       s->standardIcon(QStyle::SP_MediaSeekBackward));
  SpeedButtonPageNumber = MakeButton(PanelToolbar, l, "SpeedButtonPageNumber", QStringLiteral("페이지 선택"), QIcon());
  // The same text ClearDocumentState puts back when a document is closed. The button has no icon,
  // so it is switched to text only.
  SpeedButtonPageNumber->setText(QStringLiteral("0 of 0"));
  SpeedButtonPageNumber->setToolButtonStyle(Qt::ToolButtonTextOnly);
  SpeedButtonPageNumber->setMinimumWidth(80);
  SpeedButtonNextPage = MakeButton(PanelToolbar, l, "SpeedButtonNextPage", QStringLiteral("다음 페이지"),
                                   s->standardIcon(QStyle::SP_MediaSeekForward));
  SpeedButtonLastPage = MakeButton(PanelToolbar, l, "SpeedButtonLastPage", QStringLiteral("마지막 페이지"),
                                   s->standardIcon(QStyle::SP_MediaSkipForward));
  l->addSpacing(6);
  SpeedButtonZoomOut =
      MakeButton(PanelToolbar, l, "SpeedButtonZoomOut", QStringLiteral("축소"), GlyphIcon(QStringLiteral("−")));
  SpeedButtonZoomIn =
      MakeButton(PanelToolbar, l, "SpeedButtonZoomIn", QStringLiteral("확대"), GlyphIcon(QStringLiteral("+")));
  ComboBoxZoom = new QComboBox(PanelToolbar);
  ComboBoxZoom->setObjectName(QStringLiteral("ComboBoxZoom"));
  ComboBoxZoom->setToolTip(QStringLiteral("페이지 확대/축소"));
  // Row n of the box is entry n of ZoomEntries. The zoom is stored in the settings as this row
  // number, so reordering the entries would change the meaning of a stored value.
  for (const TZoomEntry& e : ZoomEntries) ComboBoxZoom->addItem(QString::fromUtf8(e.Text));
  ComboBoxZoom->setMaxVisibleItems(12);
  // A starting row until ReadConfig selects the stored one.
  ComboBoxZoom->setCurrentIndex(ziActualSize);
  // Takes focus by a click but is skipped by the Tab key; the engine and language lists do the
  // same.
  ComboBoxZoom->setFocusPolicy(Qt::ClickFocus);
  l->addWidget(ComboBoxZoom);
  l->addSpacing(6);
  EditSearch = new QLineEdit(PanelToolbar);
  EditSearch->setObjectName(QStringLiteral("EditSearch"));
  EditSearch->setFixedWidth(140);
  l->addWidget(EditSearch);
  SpeedButtonSearch = MakeButton(PanelToolbar, l, "SpeedButtonSearch", QStringLiteral("검색"),
                                 s->standardIcon(QStyle::SP_FileDialogContentsView));
  l->addSpacing(6);
  cbxEngine = new QComboBox(PanelToolbar);
  cbxEngine->setObjectName(QStringLiteral("cbxEngine"));
  cbxEngine->setToolTip(QStringLiteral("번역엔진 선택"));
  // The order of the names is significant: EngineMenuClick selects a row by the position of the
  // menu item, so row n here must be the engine of mnuEngines[n]. A new engine has to go into the
  // same place in both.
  for (const char* name : {"구글 번역", "DeepL (무료/유료)", "ChatGPT", "Gemini", "Claude", "Ollama", "DeepSeek",
                           "Custom API"})
    cbxEngine->addItem(QString::fromUtf8(name));
  cbxEngine->setFocusPolicy(Qt::ClickFocus);
  l->addWidget(cbxEngine);
  cbxSourceLang = new QComboBox(PanelToolbar);
  cbxSourceLang->setObjectName(QStringLiteral("cbxSourceLang"));
  cbxSourceLang->setFocusPolicy(Qt::ClickFocus);
  l->addWidget(cbxSourceLang);
  auto* arrow = new QLabel(QStringLiteral("=>"), PanelToolbar);
  l->addWidget(arrow);
  cbxTargetLang = new QComboBox(PanelToolbar);
  cbxTargetLang->setObjectName(QStringLiteral("cbxTargetLang"));
  cbxTargetLang->setFocusPolicy(Qt::ClickFocus);
  l->addWidget(cbxTargetLang);
  // The stretch at the end takes up the spare width and keeps the controls packed to the left.
  l->addStretch(1);
}

// Creates the tabs in a fixed order, with the reading view at index 0, which the constructor and
// OpenChosenFile select by number. The page views themselves are added afterwards by
// CreatePdfControls, inside the content widgets made here.
void TfrmMain::BuildTabs() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setFocusPolicy(Qt::NoFocus);

  TabPDF = new QWidget;
  TabPDF->setObjectName(QStringLiteral("TabPDF"));
  auto* pdfLayout = new QHBoxLayout(TabPDF);
  pdfLayout->setContentsMargins(0, 0, 0, 0);
  SplitterPDF = new QSplitter(Qt::Horizontal, TabPDF);
  SplitterPDF->setObjectName(QStringLiteral("SplitterPDF"));
  // A visible pane cannot be dragged down to nothing. A hidden one still reports width 0, which
  // RememberPanelWidths must skip.
  SplitterPDF->setChildrenCollapsible(false);
  TreeViewBookmarks = new QTreeWidget(SplitterPDF);
  TreeViewBookmarks->setObjectName(QStringLiteral("TreeViewBookmarks"));
  TreeViewBookmarks->setHeaderHidden(true);
  TreeViewBookmarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeViewBookmarks->setRootIsDecorated(true);
  // Delivers mouse moves to the tree even while no button is pressed.
  TreeViewBookmarks->setMouseTracking(true);
  QFont treeFont(QStringLiteral("Courier New"));
  treeFont.setPixelSize(13);
  TreeViewBookmarks->setFont(treeFont);
  ScrollBox = new QScrollArea(SplitterPDF);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  // The scroll area leaves the size of its content alone, so the code has to resize the content
  // widget itself, as ClearDocumentState does.
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBox->setBackgroundRole(QPalette::Dark);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("ScrollBoxContent"));
  // Created without a parent; the scroll area takes ownership here.
  ScrollBox->setWidget(content);
  plLLM = new QWidget(SplitterPDF);
  plLLM->setObjectName(QStringLiteral("plLLM"));
  // Starts hidden, and a hidden pane takes no room in the splitter. Its width is kept in
  // FLLMPanelWidth meanwhile.
  plLLM->hide();
  // Fixes the pane order: 0 bookmarks, 1 page, 2 LLM panel. RememberPanelWidths and
  // ApplyPanelWidths address the panes by these numbers.
  SplitterPDF->addWidget(TreeViewBookmarks);
  SplitterPDF->addWidget(ScrollBox);
  SplitterPDF->addWidget(plLLM);
  SplitterPDF->setStretchFactor(0, 0);
  // Only the middle pane stretches, so resizing the window widens or narrows the page and leaves
  // the side panels at their widths.
  SplitterPDF->setStretchFactor(1, 1);
  SplitterPDF->setStretchFactor(2, 0);
  // Starting widths 232, 894 and 318. Their sum of 1444 is more than the designed window width of
  // 1126, and the splitter scales such sizes to the room it has. ReadConfig replaces them through
  // ApplyPanelWidths.
  SplitterPDF->setSizes({232, 1126 - 232, 318});
  pdfLayout->addWidget(SplitterPDF);
  PageControl1->addTab(TabPDF, QStringLiteral("PDF"));

  TabPDFTgt = new QWidget;
  TabPDFTgt->setObjectName(QStringLiteral("TabPDFTgt"));
  auto* tgtLayout = new QHBoxLayout(TabPDFTgt);
  tgtLayout->setContentsMargins(0, 0, 0, 0);
  ScrollBoxKR = new QScrollArea(TabPDFTgt);
  ScrollBoxKR->setObjectName(QStringLiteral("ScrollBoxKR"));
  ScrollBoxKR->setWidgetResizable(false);
  ScrollBoxKR->setFrameShape(QFrame::NoFrame);
  ScrollBoxKR->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBoxKR->setBackgroundRole(QPalette::Dark);
  auto* contentKR = new QWidget;
  contentKR->setObjectName(QStringLiteral("ScrollBoxKRContent"));
  ScrollBoxKR->setWidget(contentKR);
  // The bar is a child of the content widget and belongs to no layout, so its position between the
  // two pages is set by code.
  PdfSplitter = new TSplitterBar(contentKR);
  PdfSplitter->setObjectName(QStringLiteral("PdfSplitter"));
  PdfSplitter->setFixedWidth(5);
  tgtLayout->addWidget(ScrollBoxKR);
  PageControl1->addTab(TabPDFTgt, QStringLiteral("번역 PDF"));

  TabText = new QWidget;
  TabText->setObjectName(QStringLiteral("TabText"));
  auto* textLayout = new QHBoxLayout(TabText);
  textLayout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(TabText);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QFont memoFont(QStringLiteral("Tahoma"));
  memoFont.setPixelSize(16);
  Memo1->setFont(memoFont);
  // Long lines are not wrapped but run on to the right, which is why the horizontal bar stays
  // visible.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textLayout->addWidget(Memo1);
  PageControl1->addTab(TabText, QStringLiteral("텍스트"));
}

void TfrmMain::BuildStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  // Widths in pixels of the five panels; the loop index is also the index in StatusPanels, and
  // panel 0 shows the file name.
  static constexpr std::array<int, 5> widths{400, 120, 100, 140, 200};
  for (size_t i = 0; i < widths.size(); ++i) {
    auto* label = new QLabel(StatusBar1);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // The last panel holds messages: at least its width, more when the window has room.
    if (i + 1 == widths.size())
      label->setMinimumWidth(widths[i]);
    else
      label->setFixedWidth(widths[i]);
    label->setFrameShape(QFrame::StyledPanel);
    // Stretch 1 for the last panel gives it the spare width; the others have stretch 0 and a fixed
    // width.
    StatusBar1->addWidget(label, i + 1 == widths.size() ? 1 : 0);
    StatusPanels[i] = label;
  }
  setStatusBar(StatusBar1);
}

// Needs the scroll areas and the splitter bar from BuildTabs. The reading view goes into the first
// tab, while the source and target panes share the content widget of the second.
void TfrmMain::CreatePdfControls() {
  auto prepare = [](TPdfControl* AControl, const char* AName) {
    AControl->setObjectName(QString::fromLatin1(AName));
    AControl->SetColor(Qt::white);
    AControl->SetPageColor(Qt::white);
    AControl->SetPageBorderColor(Qt::black);
    AControl->SetScaleMode(TPdfControlScaleMode::smFitAuto);
    // Clears this one flag and keeps the other link options. Clicks on links in the reading view
    // reach the window through the signals connected to UriLinkClicked.
    AControl->SetLinkOptions(AControl->LinkOptions() & ~LinkOptionFlag(TPdfControlLinkOptionType::loAutoOpenURI));
    // Puts the view below its siblings in the stacking order, so the splitter bar is not covered.
    AControl->lower();
  };
  PdfViewC = new TPdfControl(ScrollBox->widget());
  prepare(PdfViewC, "PdfViewC");
  PdfViewC->setGeometry(0, 0, 512, PageControl1->height());
  PdfControlSrc = new TPdfControl(ScrollBoxKR->widget());
  prepare(PdfControlSrc, "PdfControlSrc");
  PdfControlSrc->setGeometry(0, 0, PdfViewC->width(), PageControl1->height());
  PdfControlTgt = new TPdfControl(ScrollBoxKR->widget());
  prepare(PdfControlTgt, "PdfControlTgt");
  // The target pane starts one pixel right of the source pane and has the same size: with a width
  // of 512 it begins at x 513.
  PdfControlTgt->setGeometry(PdfControlSrc->width() + 1, 0, PdfControlSrc->width(), PdfControlSrc->height());
  // Makes Qt emit customContextMenuRequested instead of handling the right click itself. The
  // position comes in widget coordinates, so it is mapped to the screen before the menu opens.
  PdfControlTgt->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PdfControlTgt, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { Menus.PopupMenu->exec(PdfControlTgt->mapToGlobal(APos)); });
  // Forms are filled in the reading view, whose document the close question saves; the
  // side-by-side panes show pages for comparison, so nothing can be typed there and lost.
  PdfControlSrc->SetAllowFormEvents(false);
  PdfControlTgt->SetAllowFormEvents(false);
  // Last, so that the bar lies above both panes and can be grasped where it overlaps them.
  PdfSplitter->raise();
}

void TfrmMain::FillLanguageLists() {
  // Adding the first row to an empty combo box changes its current index; the blockers keep that
  // and the selections below from reaching a listener.
  QSignalBlocker b1(cbxSourceLang);
  QSignalBlocker b2(cbxTargetLang);
  for (const TTranslationLanguage& lang : Languages) cbxSourceLang->addItem(QString::fromUtf8(lang.Name));
  // The target list copies the texts of the source list, so the same row number means the same
  // language in both.
  for (int i = 0; i < cbxSourceLang->count(); ++i) cbxTargetLang->addItem(cbxSourceLang->itemText(i));
  // Rows 1 and 0 give two different languages as a start; ReadConfig then sets the stored rows.
  cbxSourceLang->setCurrentIndex(1);
  cbxTargetLang->setCurrentIndex(0);
}

// Wires menus, buttons and views to their handlers. It runs once, after the widgets and views
// exist, since connecting a second time would run each handler twice per click.
void TfrmMain::ConnectCommands() {
  TMainMenus& m = Menus;
  connect(m.mnuOpen, &QAction::triggered, this, &TfrmMain::mnuOpenClick);
  connect(SpeedButtonOpenPdf, &QToolButton::clicked, this, &TfrmMain::mnuOpenClick);
  connect(m.mnuCloseFile, &QAction::triggered, this, &TfrmMain::mnuCloseFileClick);
  connect(m.mnuSaveForm, &QAction::triggered, this, [this] { SaveFilledForm(this, Dialogs(), *PdfViewC); });
  connect(m.mnuClose, &QAction::triggered, this, &QWidget::close);
  connect(m.mnuPDFInformation, &QAction::triggered, this, &TfrmMain::mnuPDFInformationClick);
  connect(m.mnuPrint, &QAction::triggered, this, &TfrmMain::mnuPrintClick);
  connect(SpeedButtonPrint, &QToolButton::clicked, this, &TfrmMain::mnuPrintClick);
  connect(m.mnuAbout, &QAction::triggered, this, &TfrmMain::mnuAboutClick);

  connect(m.mnuFirstPage, &QAction::triggered, this, &TfrmMain::FirstPage);
  connect(m.mnuPreviousPage, &QAction::triggered, this, &TfrmMain::PreviousPage);
  connect(m.mnuNextPage, &QAction::triggered, this, &TfrmMain::NextPage);
  connect(m.mnuLastPage, &QAction::triggered, this, &TfrmMain::LastPage);
  connect(m.mnuGotoPage, &QAction::triggered, this, &TfrmMain::mnuGotoPageClick);
  connect(SpeedButtonFirstPage, &QToolButton::clicked, this, &TfrmMain::FirstPage);
  connect(SpeedButtonPreviousPage, &QToolButton::clicked, this, &TfrmMain::PreviousPage);
  connect(SpeedButtonNextPage, &QToolButton::clicked, this, &TfrmMain::NextPage);
  connect(SpeedButtonLastPage, &QToolButton::clicked, this, &TfrmMain::LastPage);
  connect(SpeedButtonPageNumber, &QToolButton::clicked, this, &TfrmMain::SpeedButtonPageNumberClick);

  for (QAction* a : m.mnuZoomItems)
    connect(a, &QAction::triggered, this, [this, a] {
      // The action carries its row number as data. Selecting the row from code does not emit
      // activated, so DoZoom has to be called here explicitly.
      SelectZoomEntry(a->data().toInt());
      DoZoom();
    });
  connect(SpeedButtonZoomIn, &QToolButton::clicked, this, &TfrmMain::SpeedButtonZoomInClick);
  connect(SpeedButtonZoomOut, &QToolButton::clicked, this, &TfrmMain::SpeedButtonZoomOutClick);
  connect(ComboBoxZoom, QOverload<int>::of(&QComboBox::activated), this, [this](int) { DoZoom(); });
  for (QAction* a : m.mnuPopupZoomItems)
    connect(a, &QAction::triggered, this, [this, a] { mnuPopupZoomClick(a->data().toInt()); });
  // Wraps a command for the target pane. Active is tested at the moment of the click, so the popup
  // commands do nothing while that pane has no document.
  auto onTgt = [this](auto AFunc) {
    return [this, AFunc] {
      if (PdfControlTgt->Active()) AFunc(PdfControlTgt);
    };
  };
  connect(m.mnuPopupFirst, &QAction::triggered, this, onTgt([](TPdfControl* c) { c->SetPageNumber(1); }));
  connect(m.mnuPopupPrev, &QAction::triggered, this, onTgt([](TPdfControl* c) {
            // Stops at page 1, as the next command stops at PageCount.
            if (c->PageNumber() > 1) c->SetPageNumber(c->PageNumber() - 1);
          }));
  connect(m.mnuPopupNext, &QAction::triggered, this, onTgt([](TPdfControl* c) {
            if (c->PageNumber() < c->PageCount()) c->SetPageNumber(c->PageNumber() + 1);
          }));
  connect(m.mnuPopupLast, &QAction::triggered, this, onTgt([](TPdfControl* c) { c->SetPageNumber(c->PageCount()); }));
  connect(m.mnuViewSourceText, &QAction::toggled, this, [this](bool AChecked) {
    ConfigIni()->Write(cfg::ShowSourceText, AChecked);
  });

  // A tab shown again lays its views out for its present size.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == TabPDFTgt) CalcResultPdfSize();
  });
  connect(m.mnuSearch, &QAction::triggered, this, &TfrmMain::mnuSearchClick);
  connect(SpeedButtonSearch, &QToolButton::clicked, this, &TfrmMain::SpeedButtonSearchClick);
  connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& AText) {
    // The button needs both an open document and a search text; the search object is told of every
    // change, including the one that empties the box.
    SpeedButtonSearch->setEnabled(DocumentOpen() && !AText.isEmpty());
    if (auto* search = findChild<TDocumentSearch*>()) search->TextChanged();
  });
  connect(EditSearch, &QLineEdit::returnPressed, this, [this] {
    // The state of the button decides for the Enter key too, so Enter cannot start a search that
    // the button would refuse.
    if (!EditSearch->text().isEmpty() && SpeedButtonSearch->isEnabled()) SpeedButtonSearchClick();
  });
  connect(m.mnuFullScreen, &QAction::triggered, this, [this] { FullScreen(true); });
  connect(m.mnuToolbar, &QAction::triggered, this, &TfrmMain::mnuToolbarClick);
  connect(m.mnuBookmark, &QAction::triggered, this, &TfrmMain::mnuBookmarkClick);
  connect(m.mnuBothSrcTgt, &QAction::triggered, this, &TfrmMain::mnuBothSrcTgtClick);

  connect(TreeViewBookmarks, &QTreeWidget::itemExpanded, this, &TfrmMain::TreeViewBookmarksExpanding);
  connect(TreeViewBookmarks, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { TreeViewBookmarksClick(); });

  // The box and the menu update each other without a loop: activated and the group's triggered
  // signal come from the user, not from setCurrentIndex or setChecked. Using currentIndexChanged
  // here would make EngineMenuClick call cbxEngineChange a second time.
  connect(cbxEngine, QOverload<int>::of(&QComboBox::activated), this, &TfrmMain::cbxEngineChange);
  connect(m.EngineGroup, &QActionGroup::triggered, this, &TfrmMain::EngineMenuClick);
  connect(cbxSourceLang, QOverload<int>::of(&QComboBox::activated), this, &TfrmMain::SourceLangChange);
  connect(cbxTargetLang, QOverload<int>::of(&QComboBox::activated), this, &TfrmMain::TargetLangChange);
  connect(m.OCRLangGroup, &QActionGroup::triggered, this, [this](QAction* AAction) {
    // An action that is neither the English nor the Korean item counts as the combined choice, the
    // same fallback as in GetTestData.
    const TOcrLanguageItem item = AAction == Menus.mnuOCREng   ? TOcrLanguageItem::olEnglish
                                  : AAction == Menus.mnuOCRKor ? TOcrLanguageItem::olKorean
                                                               : TOcrLanguageItem::olKoreanEnglish;
    ConfigIni()->Write(cfg::OcrLang, OcrLangValue(item));
  });

  connect(PdfViewC, &TPdfControl::PageChanged, this, &TfrmMain::PdfViewPageChange);
  connect(PdfViewC, &TPdfControl::FormScriptMessage, this,
          [this](const QString& AMessage) { Dialogs().ShowMessage(this, TMessageKind::mkWarning, AMessage); });
  connect(PdfViewC, &TPdfControl::WebLinkClicked, this, &TfrmMain::UriLinkClicked);
  connect(PdfViewC, &TPdfControl::UriLinkClicked, this, &TfrmMain::UriLinkClicked);
  connect(PdfSplitter, &TSplitterBar::Moved, this, &TfrmMain::PdfSplitterMoved);
  // The two views of the source document share the window's key handling; the target pane is left
  // out.
  for (TPdfControl* c : {PdfViewC, PdfControlSrc}) {
    c->installEventFilter(this);
    c->OnKeyDown = [this](int AKey, Qt::KeyboardModifiers AModifiers) { return PdfViewKeyDown(AKey, AModifiers); };
  }
  // The viewport and the content widget are separate objects that receive their own events, so the
  // filter is installed on both.
  ScrollBox->viewport()->installEventFilter(this);
  ScrollBox->widget()->installEventFilter(this);
  ScrollBoxKR->viewport()->installEventFilter(this);
  // Rebuilt each time it opens, so files deleted in the meantime drop out of the list.
  connect(m.mnuRecentFiles, &QMenu::aboutToShow, this, &TfrmMain::RebuildRecentMenu);
}

// Clearing the menu deletes the actions it owns together with their connections, so repeated
// rebuilding leaves no stale entries behind.
void TfrmMain::RebuildRecentMenu() {
  QMenu* menu = Menus.mnuRecentFiles;
  menu->clear();
  for (const QString& path : FRecentFiles->ExistingFiles()) {
    // The entry shows the bare file name, so two files of the same name in different folders look
    // alike; the tooltip holds the full path.
    QAction* a = menu->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    // The path is captured by value because the loop variable is gone by the time of the click.
    connect(a, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
  }
  // Stays enabled even with no entries: a disabled submenu could not be opened, and opening it is
  // what triggers the next rebuild.
  menu->setEnabled(true);
}

}  // namespace pdft
