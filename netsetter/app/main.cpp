// Nodesmith: gives a controller card its network address by one broadcast.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "netsetter/ui/nodesmith_window.h"
#include "platform/ui/qt_prompter.h"
#include "platform/work_folder.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!(platform && *platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "Nodesmith needs a display. None was found (DISPLAY is not set).\n"
                 "Run it under a virtual display:   xvfb-run -a %s\n"
                 "or without any display:           QT_QPA_PLATFORM=offscreen %s\n",
                 argv[0], argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QtPrompter prompter;
  SetPrompter(&prompter);
  SetExeDir();
  nodesmith::TFrm_Main window;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  return app.exec();
}
