/*
 * Makes Alt plus the keypad "*" raise Activated, both inside the application and, on X11,
 * system-wide. Register installs an application-wide key filter and a native event filter, then
 * tries to grab the key on the root window through libxcb functions looked up at run time. Either
 * filter queues Activated rather than emitting it. grabbedKeycode_ is the shared state: it is
 * non-zero only while all four lock variants are grabbed, and the native filter and UngrabOnX11
 * act only then. The destructor undoes the filters and the grab only when Register ran.
 */
#include "platform/ui/hot_key.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// libxcb is already in the process when Qt runs on X11 (its platform plugin
// links it); the program does not link it itself, so that it also starts on
// other display servers. Its functions are looked up in the loaded library.
struct Xcb {
  decltype(&xcb_get_setup) getSetup = nullptr;
  decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
  decltype(&xcb_get_keyboard_mapping) getKeyboardMapping = nullptr;
  decltype(&xcb_get_keyboard_mapping_reply) getKeyboardMappingReply = nullptr;
  decltype(&xcb_get_keyboard_mapping_keysyms) keysyms = nullptr;
  decltype(&xcb_grab_key_checked) grabKeyChecked = nullptr;
  decltype(&xcb_ungrab_key) ungrabKey = nullptr;
  decltype(&xcb_request_check) requestCheck = nullptr;
  decltype(&xcb_flush) flush = nullptr;

  // The table is filled once, on the first call. Get returns nullptr unless all nine functions
  // resolved, so callers test one pointer instead of nine.
  static const Xcb* Get() {
    static const Xcb loaded = [] {
      Xcb x;
      // RTLD_NOLOAD only finds a library already in the process. When libxcb is absent, every
      // pointer stays null and Get returns nullptr.
      void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
      if (!lib) return x;
      auto sym = [lib](auto& fn, const char* name) {
        // Casts dlsym's untyped result to the field's own function-pointer type. A symbol that is
        // not found leaves that field null.
        fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name));
      };
      sym(x.getSetup, "xcb_get_setup");
      sym(x.rootsIterator, "xcb_setup_roots_iterator");
      sym(x.getKeyboardMapping, "xcb_get_keyboard_mapping");
      sym(x.getKeyboardMappingReply, "xcb_get_keyboard_mapping_reply");
      sym(x.keysyms, "xcb_get_keyboard_mapping_keysyms");
      sym(x.grabKeyChecked, "xcb_grab_key_checked");
      sym(x.ungrabKey, "xcb_ungrab_key");
      sym(x.requestCheck, "xcb_request_check");
      sym(x.flush, "xcb_flush");
      return x;
    }();
    const bool complete = loaded.getSetup && loaded.rootsIterator && loaded.getKeyboardMapping &&
                          loaded.getKeyboardMappingReply && loaded.keysyms && loaded.grabKeyChecked &&
                          loaded.ungrabKey && loaded.requestCheck && loaded.flush;
    return complete ? &loaded : nullptr;
  }
};

constexpr std::uint32_t kKeysymKpMultiply = 0xFFAA;
// The lock modifiers (Caps Lock, Num Lock) must not stop the key: grab it
// with each combination of them.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The native filter compares only these bits, so the lock bits are ignored. For example, state
// Mod1|Lock masks to Mod1 and matches, while Mod1|Control does not.
constexpr std::uint16_t kCheckedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Null when there is no QGuiApplication or the platform is not X11, since nativeInterface then
// yields no X11 interface.
xcb_connection_t* X11Connection() {
  auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return app ? app->connection() : nullptr;
}

// Uses the first screen of the setup's root list.
xcb_window_t RootWindow(const Xcb& x, xcb_connection_t* c) {
  return x.rootsIterator(x.getSetup(c)).data->root;
}
#endif

}  // namespace

HotKey::HotKey(QObject* parent) : QObject(parent) {}

// The filters and the grab exist only after a successful Register, hence the registered_ guard.
HotKey::~HotKey() {
  if (registered_) {
    if (qApp) {
      qApp->removeEventFilter(this);
      qApp->removeNativeEventFilter(this);
    }
    UngrabOnX11();
  }
}

// The keypad flag is required, and every other modifier together must be exactly Alt. Alt|Keypad
// gives true; Alt|Shift|Keypad gives false; Alt alone (the main-row "*") gives false.
bool HotKey::Matches(int key, Qt::KeyboardModifiers modifiers) {
  return key == Qt::Key_Asterisk && (modifiers & Qt::KeypadModifier) &&
         (modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::AltModifier;
}

void HotKey::Register() {
  // Without a qApp nothing is installed and registered_ stays false, so a later call can still
  // register.
  if (registered_ || !qApp) return;
  registered_ = true;
  qApp->installEventFilter(this);
  qApp->installNativeEventFilter(this);
  GrabOnX11();
}

bool HotKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Installed on qApp, this filter sees key presses for every object. Returning true stops the
    // key from reaching the focused widget.
    if (Matches(key->key(), key->modifiers())) {
      // Opened after the key event is done with, not inside its delivery.
      QMetaObject::invokeMethod(this, &HotKey::Activated, Qt::QueuedConnection);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#if QT_CONFIG(xcb)
  // Acts only while the grab holds; otherwise the application-wide event filter alone handles the
  // key.
  if (grabbedKeycode_ == 0 || eventType != "xcb_generic_event_t") return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  // The top bit of response_type marks an event sent by another client, so masking it lets such
  // key presses count too.
  if ((ev->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
  if (key->detail != grabbedKeycode_ || (key->state & kCheckedModifiers) != XCB_MOD_MASK_1) return false;
  QMetaObject::invokeMethod(this, &HotKey::Activated, Qt::QueuedConnection);
  return true;
#else
  Q_UNUSED(eventType);
  Q_UNUSED(message);
  return false;
#endif
}

bool HotKey::GrabOnX11() {
#if QT_CONFIG(xcb)
  xcb_connection_t* c = X11Connection();
  const Xcb* x = Xcb::Get();
  if (!c || !x) return false;
  const xcb_setup_t* setup = x->getSetup(c);
  // The keycode range is inclusive: min 8 and max 255 give count 248.
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* mapping = x->getKeyboardMappingReply(
      c, x->getKeyboardMapping(c, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)),
      nullptr);
  if (!mapping) return false;
  const xcb_keysym_t* syms = x->keysyms(mapping);
  unsigned keycode = 0;
  // syms is a flat table with keysyms_per_keycode entries per keycode. With 7 entries per keycode,
  // k = 2 covers indices 14 to 20, which belong to keycode first + 2. The outer loop stops at the
  // first match.
  for (int k = 0; k < count && keycode == 0; ++k) {
    for (int s = 0; s < mapping->keysyms_per_keycode; ++s) {
      if (syms[k * mapping->keysyms_per_keycode + s] == kKeysymKpMultiply) {
        keycode = static_cast<unsigned>(first + k);
        break;
      }
    }
  }
  // The reply is allocated by libxcb and must be freed with free. syms points into it, so it is
  // not read after this.
  std::free(mapping);
  if (keycode == 0) return false;
  const xcb_window_t root = RootWindow(*x, c);
  // Each grab is checked, which waits for the server's answer, so a key held by another client is
  // noticed here rather than later.
  for (std::uint16_t lock : kLockVariants) {
    xcb_generic_error_t* error = x->requestCheck(
        c, x->grabKeyChecked(c, 1, root, static_cast<std::uint16_t>(XCB_MOD_MASK_1 | lock),
                             static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
      // Another program holds the key: silently application-wide only.
      std::free(error);
      // Releases every variant, including those already grabbed in this loop, so no partial grab
      // is left behind.
      for (std::uint16_t undo : kLockVariants) {
        x->ungrabKey(c, static_cast<xcb_keycode_t>(keycode), root,
                     static_cast<std::uint16_t>(XCB_MOD_MASK_1 | undo));
      }
      x->flush(c);
      return false;
    }
  }
  x->flush(c);
  // Set only after all four grabs succeeded, so IsSystemWide means a complete grab.
  grabbedKeycode_ = keycode;
  return true;
#else
  return false;
#endif
}

void HotKey::UngrabOnX11() {
#if QT_CONFIG(xcb)
  // Without a grab there is nothing to release.
  if (grabbedKeycode_ == 0) return;
  xcb_connection_t* c = X11Connection();
  const Xcb* x = Xcb::Get();
  if (c && x) {
    const xcb_window_t root = RootWindow(*x, c);
    for (std::uint16_t lock : kLockVariants) {
      x->ungrabKey(c, static_cast<xcb_keycode_t>(grabbedKeycode_), root,
                   static_cast<std::uint16_t>(XCB_MOD_MASK_1 | lock));
    }
    x->flush(c);
  }
  // Cleared even when the connection or the functions are gone, so the native filter stops
  // matching.
  grabbedKeycode_ = 0;
#endif
}
