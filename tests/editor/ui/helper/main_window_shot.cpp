// Opens the main window on a real display (the X server of xvfb-run), takes a
// screenshot of it from the display and reports what the display server saw:
//   main_window_shot <program folder> <png>
// prints "size=<w>x<h>", "pos=<x>,<y>" and "title=<title>" and exits 0 when
// the shot was saved.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstdio>

#include "editor/ui/tfrm_main.h"
#include "platform/render/led_font.h"
#include "platform/work_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  SetProgramFolder(argv[1]);
  InstallLedFontSubstitutes();
  TFrm_Main window;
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
  return 0;
}
