#pragma once
// TfrmResult: the floating window that shows the result of a selected-text translation or
// of an OCR of an area: no title bar, above all other windows, semi-transparent, moved by
// dragging, scrolled with the keys and the wheel. Its position, size, font and
// transparency live in section "TransResult" of Config.ini. GUI thread only.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;

namespace pdft {

class TIniFile;

class TfrmResult : public QWidget {
  Q_OBJECT
public:
  // AConfig may be null (nothing is read or written then); it must outlive the window.
  explicit TfrmResult(TIniFile* AConfig, QWidget* AParent = nullptr);
  ~TfrmResult() override;

  void ShowTranslationResult(const QString& ASource, const QString& ATarget);
  // Places the window next to AAnchor (global coordinates; the selection it shows the
  // translation of), below it when there is room, and inside the screen. Esc hides it.
  void MoveNextTo(const QRect& AAnchor);
  void ShowOCRResult(const QString& AText);
  void ReadConfig();
  void WriteConfig();
  void UpdateResult();

  // The text copied and saved: the translation, and the source below it when shown.
  QString ResultText() const;
  // Writes ResultText as "Results.txt" into AFolder (the executable's folder by default)
  // and opens it with the system's viewer. Returns false and leaves a message in
  // AErrorMessage when the file cannot be written; does not throw.
  bool SaveToFile(const QString& AFolder, QString& AErrorMessage);
  // How a saved file is opened; tests replace it so that no viewer starts.
  std::function<void(const QString&)> OpenFileHandler;

  int AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(int AValue);
  int ScrollPos() const { return FScrollPos; }
  int ActualHeight() const;
  QString DisplayText() const { return FDisplayText; }
  QString Source() const { return FSource; }
  QString Target() const { return FTarget; }

  QMenu* PopupMenu1 = nullptr;
  QAction* mnuShowSourceText = nullptr;
  QAction* mnuSaveToFile = nullptr;
  QAction* mnuCopyClipboard = nullptr;
  QAction* mnuHide = nullptr;
  QAction* MenuItem1 = nullptr;  // transparency up (Shift+Up)
  QAction* MenuItem2 = nullptr;  // transparency down (Shift+Down)

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
  void DrawText();
  void ScrollImage();
  void RecreateBitmap();
  QFont ResultFont() const;
  void ScrollBy(int ADelta);
  void mnuShowSourceTextClick();
  void mnuSaveToFileClick();
  void mnuCopyClipboardClick();

  TIniFile* FConfig = nullptr;
  bool inReposition = false;
  QPoint oldPos;
  QString FSource;
  QString FTarget;
  QString FDisplayText;
  QImage FBitmap;   // the drawing surface
  QImage FPicture;  // what the window shows
  int FScrollPos = 0;
  int FAlphaBlendValue = 170;
};

}  // namespace pdft
