// Opens the main window on a real display (the X server of xvfb-run), takes a
// screenshot of it from the display and reports what the display server saw:
//   main_window_shot <program folder> <png>
// prints "size=<w>x<h>", "pos=<x>,<y>" and "title=<title>" and exits 0 when
// the shot was saved. Then it tries the hot key as the X server delivers it,
// with the window hidden (so only a system-wide grab can catch it), and
// prints "hotkey=system|local", "about=opened|none" for Alt + keypad "*" and
// "ctrlalt=opened|none" for Ctrl+Alt + keypad "*".
#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/ui/tfrm_main.h"
#include "platform/render/led_font.h"
#include "platform/ui/hot_key.h"
#include "platform/work_folder.h"
#include "support/scripted_prompter.h"

namespace {

// Key events as if typed on the server's keyboard (the XTEST extension),
// looked up at run time: the tests link no X library.
struct FakeKeyboard {
  using OpenDisplay = void* (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using FakeKey = int (*)(void*, unsigned, int, unsigned long);
  using Flush = int (*)(void*);
  void* display = nullptr;
  KeysymToKeycode toKeycode = nullptr;
  FakeKey fakeKey = nullptr;
  Flush flush = nullptr;

  // Empty when the keyboard can type; else what it lacks, named for the
  // test's message (a library the install script must bring, say).
  std::string Open() {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (!x11) return std::string("libX11.so.6 (Debian package libx11-6): ") + dlerror();
    void* xtst = dlopen("libXtst.so.6", RTLD_LAZY);
    if (!xtst) return std::string("libXtst.so.6 (Debian package libxtst6): ") + dlerror();
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    toKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!open || !toKeycode || !flush || !fakeKey) return "the X test extension's functions in libXtst.so.6";
    display = open(nullptr);
    return display ? std::string() : "a connection to the X display";
  }
  void Type(std::initializer_list<unsigned long> keysyms) {
    for (unsigned long k : keysyms) fakeKey(display, toKeycode(display, k), 1, 0);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
      fakeKey(display, toKeycode(display, *it), 0, 0);
    flush(display);
  }
};

constexpr unsigned long kAltL = 0xFFE9, kControlL = 0xFFE3, kKpMultiply = 0xFFAA;

// Types the keys and reports whether the About box opened within a second.
bool AboutBoxOpens(FakeKeyboard& keyboard, std::initializer_list<unsigned long> keys) {
  bool opened = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && QString::fromLatin1(modal->metaObject()->className()) == QStringLiteral("TAboutBox")) {
      opened = true;
      static_cast<QDialog*>(modal)->reject();
    }
  });
  watch.start();
  keyboard.Type(keys);
  QElapsedTimer t;
  t.start();
  while (!opened && t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  const WorkFolder folder(argv[1]);
  ScriptedPrompter prompter;
  InstallLedFontSubstitutes();
  ScreenDocument doc;
  TFrm_Main window(doc, folder, prompter);
  window.show();
  QElapsedTimer t;
  t.start();
  while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && t.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Let the first paint reach the server.
  while (t.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 3;
  std::printf("size=%dx%d\npos=%d,%d\ntitle=%s\n", shot.width(), shot.height(), window.x(), window.y(),
              window.windowHandle()->title().toUtf8().constData());
  std::printf("client=%dx%d\n", window.width(), window.height() - window.menuBar()->height());

  const HotKey* hotKey = window.findChild<HotKey*>();
  std::printf("hotkey=%s\n", hotKey && hotKey->IsSystemWide() ? "system" : "local");
  FakeKeyboard keyboard;
  if (const std::string lacking = keyboard.Open(); !lacking.empty()) {
    std::printf("keyboard=missing %s\n", lacking.c_str());
  } else {
    window.hide();
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    std::printf("about=%s\n", AboutBoxOpens(keyboard, {kAltL, kKpMultiply}) ? "opened" : "none");
    std::printf("ctrlalt=%s\n", AboutBoxOpens(keyboard, {kControlL, kAltL, kKpMultiply}) ? "opened" : "none");
  }
  std::fflush(stdout);
  return 0;
}
