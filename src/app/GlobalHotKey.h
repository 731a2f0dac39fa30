#pragma once
// TGlobalHotKey: one system-wide key combination (Ctrl+Shift+C for screen OCR) that
// reaches the window even while another program has the focus. On X11 the key is grabbed
// on the root window; on other platforms (Wayland, offscreen) registration fails and the
// caller ignores that. GUI thread only; nothing throws.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

namespace pdft {

class TGlobalHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
public:
  explicit TGlobalHotKey(QObject* AParent = nullptr);
  ~TGlobalHotKey() override;

  // Grabs Ctrl+Shift+<ALetter> (a lower-case ASCII letter). Returns an identifier above 0,
  // or 0 when the platform or the X server refused.
  int Register(char ALetter);
  void Unregister();
  int Id() const { return FId; }

  bool nativeEventFilter(const QByteArray& AEventType, void* AMessage, qintptr* AResult) override;

signals:
  void Activated(int AId);

private:
  int FId = 0;
  uint8_t FKeyCode = 0;
  uint16_t FModifiers = 0;
  bool FFilterInstalled = false;
};

}  // namespace pdft
