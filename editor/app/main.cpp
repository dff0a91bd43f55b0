// Tessaview: the LED sign editor and sender.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "editor/ui/tfrm_main.h"
#include "platform/command_guard.h"
#include "platform/render/led_font.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/single_instance.h"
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
  // One instance: a later start tells the first and ends, showing nothing.
  SingleInstance instance(QString::fromUtf8(kMainWindowTitle));
  if (instance.Claim() == SingleInstance::Role::Second) return 0;
  // The first instance has no use for WM_SECONDINSTANCE: it is read and
  // dropped, and the window is not brought forward.

  QApplication::setApplicationName(QString::fromUtf8(kMainWindowTitle));
  QApplication::setApplicationDisplayName(QString::fromUtf8(kMainWindowTitle));
  QtPrompter prompter;
  SetPrompter(&prompter);
  if (!GuardCommand([] { SetExeDir(); })) return 1;
  InstallLedFontSubstitutes();

  TFrm_Main window;
  window.show();
  const int code = app.exec();
  SetPrompter(nullptr);
  return code;
}
