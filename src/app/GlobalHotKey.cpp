/*
 * Grabs Ctrl+Shift plus a letter on the X11 root window, so the key reaches the program even when
 * another window has the focus. Register makes the grabs and installs a native event filter, which
 * emits Activated on a match; Unregister undoes both. FKeyCode and FModifiers must stay as they
 * were grabbed until then, since the ungrab and the filter both use them. Without XCB support, or
 * on another platform such as Wayland, Register returns 0.
 */
#include "app/GlobalHotKey.h"

#include <QGuiApplication>
#include <cstdlib>

#ifdef PDFT_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace pdft {

#ifdef PDFT_HAVE_XCB
namespace {

// Null before the application object exists, after it is gone, or when Qt does not run on X11.
xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Only the first screen's root is used; 0 when the server lists none.
xcb_window_t RootWindow(xcb_connection_t* AConnection) {
  const xcb_setup_t* setup = xcb_get_setup(AConnection);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem > 0 ? it.data->root : 0;
}

// The grab must also hold with Num Lock (Mod2) and Caps Lock (Lock) on.
constexpr uint16_t LockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace
#endif

TGlobalHotKey::TGlobalHotKey(QObject* AParent) : QObject(AParent) {}

TGlobalHotKey::~TGlobalHotKey() { Unregister(); }

int TGlobalHotKey::Register(char ALetter) {
  // Releases the previous key while FKeyCode still names it; a later failure thus leaves no hot
  // key at all.
  Unregister();
#ifdef PDFT_HAVE_XCB
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  const xcb_window_t root = RootWindow(c);
  if (!root) return 0;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  if (!symbols) return 0;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, static_cast<xcb_keysym_t>(ALetter));
  xcb_key_symbols_free(symbols);
  if (!codes) return 0;
  FKeyCode = codes[0];
  free(codes);
  if (FKeyCode == XCB_NO_SYMBOL) return 0;
  FModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
  bool ok = true;
  for (uint16_t lock : LockVariants) {
    // X matches the modifiers of a grab exactly, hence one grab for each lock state. The checked
    // form lets the request be waited for and its error read here; the error is ours to free.
    xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, FModifiers | lock, FKeyCode, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      free(error);
      ok = false;
    }
  }
  if (!ok) {
    // Another program holds the combination.
    for (uint16_t lock : LockVariants) xcb_ungrab_key(c, FKeyCode, root, FModifiers | lock);
    xcb_flush(c);
    FKeyCode = 0;
    return 0;
  }
  xcb_flush(c);
  if (!FFilterInstalled) {
    qGuiApp->installNativeEventFilter(this);
    FFilterInstalled = true;
  }
  FId = 1;
  return FId;
#else
  (void)ALetter;
  return 0;
#endif
}

void TGlobalHotKey::Unregister() {
#ifdef PDFT_HAVE_XCB
  if (FId != 0) {
    if (xcb_connection_t* c = Connection()) {
      const xcb_window_t root = RootWindow(c);
      for (uint16_t lock : LockVariants) xcb_ungrab_key(c, FKeyCode, root, FModifiers | lock);
      xcb_flush(c);
    }
  }
  // Also runs from the destructor, where the application may already be gone.
  if (FFilterInstalled && qGuiApp) {
    qGuiApp->removeNativeEventFilter(this);
    FFilterInstalled = false;
  }
#endif
  FId = 0;
}

bool TGlobalHotKey::nativeEventFilter(const QByteArray& AEventType, void* AMessage, qintptr*) {
#ifdef PDFT_HAVE_XCB
  if (FId == 0 || AEventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(AMessage);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Ctrl+Shift with Num Lock on arrives as 0x15; without the lock bits it is 0x05, which equals
  // FModifiers.
  const uint16_t mods = key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
  if (key->detail != FKeyCode || mods != FModifiers) return false;
  emit Activated(FId);
  // True stops Qt from handling the key press any further.
  return true;
#else
  (void)AEventType;
  (void)AMessage;
  return false;
#endif
}

}  // namespace pdft
