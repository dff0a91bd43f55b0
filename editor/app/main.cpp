// Tessaview: the LED sign editor and sender.
#include <QApplication>

#include "editor/ui/tfrm_main.h"
#include "platform/command_guard.h"
#include "platform/render/led_font.h"
#include "platform/ui/display_check.h"
#include "platform/ui/program_restart.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/single_instance.h"
#include "platform/work_folder.h"
#include "settings/password.h"

int main(int argc, char** argv) {
  // Setting the password needs neither a display nor the running instance.
  if (IsSetPasswordCommand(argc, argv)) return RunSetPasswordOnTerminal(WorkFolder::OfExecutable());
  if (!CheckDisplay("Tessaview", argv[0])) return 2;
  QApplication app(argc, argv);
  // One instance: a later start tells the first and ends, showing nothing.
  SingleInstance instance(QString::fromUtf8(kMainWindowTitle));
  if (!ClaimFirstInstance(instance, argc, argv)) return 0;
  // The first instance has no use for WM_SECONDINSTANCE: it is read and
  // dropped, and the window is not brought forward.

  QApplication::setApplicationName(QString::fromUtf8(kMainWindowTitle));
  QApplication::setApplicationDisplayName(QString::fromUtf8(kMainWindowTitle));
  // The program folder of the run; the window, the dialogs and the
  // transfers all work in it.
  WorkFolder folder;
  {
    QtPrompter early;
    if (!GuardCommand(early, [&] { folder = WorkFolder::OfExecutable(); })) return 1;
  }
  QtPrompter prompter(folder.Dir());
  InstallLedFontSubstitutes();

  // The one screen document of the run; the window and everything it starts
  // work on it.
  int code = 0;
  bool restart = false;
  {
    ScreenDocument doc;
    TFrm_Main window(doc, folder, prompter);
    window.show();
    code = app.exec();
    restart = window.RestartRequested();
  }
  // The window is gone and wrote nothing more; an import's restart starts
  // the program anew from the same file.
  FinishRun(instance, QCoreApplication::applicationFilePath(), restart);
  return code;
}
