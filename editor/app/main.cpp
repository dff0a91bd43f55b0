// Tessaview: the LED sign editor and sender.
#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>

#include "platform/command_guard.h"
#include "platform/render/led_font.h"
#include "platform/ui/qt_prompter.h"
#include "platform/work_folder.h"

namespace {

// Without a display the platform plugin would abort with a terse message;
// say what to do instead.
bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "Tessaview needs a display. None was found (DISPLAY is not set).\n"
                 "Run it under a virtual display:   xvfb-run -a %s\n"
                 "or without any display:           QT_QPA_PLATFORM=offscreen %s\n",
                 argv[0], argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaview图文编辑系统"));
  QtPrompter prompter;
  SetPrompter(&prompter);
  if (!GuardCommand([] { SetExeDir(); })) return 1;
  InstallLedFontSubstitutes();

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tessaview图文编辑系统"));
  window.setFixedSize(798, 528);
  window.show();
  return app.exec();
}
