// Nodesmith: gives a controller card its network address by one broadcast.
#include <QApplication>
#include <QScreen>

#include "netsetter/ui/nodesmith_window.h"
#include "platform/command_guard.h"
#include "platform/ui/display_check.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/qt_translations.h"
#include "platform/work_folder.h"

int main(int argc, char** argv) {
  if (!CheckDisplay("Nodesmith", argv[0])) return 2;
  QApplication app(argc, argv);
  // Qt's standard buttons and dialogs speak Chinese like the program.
  const QtChineseTexts chinese;
  WorkFolder folder;
  {
    QtPrompter early;
    if (!GuardCommand(early, [&] { folder = WorkFolder::OfExecutable(); })) return 1;
  }
  QtPrompter prompter(folder.Dir());
  nodesmith::TFrm_Main window(prompter, folder);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  return app.exec();
}
