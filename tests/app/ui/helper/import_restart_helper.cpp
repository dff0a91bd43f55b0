// A Tessaview start that runs "导入屏参" at once, for the restart test: it
// claims the instance as the program does, answers the question and the
// folder dialog from its arguments, and ends as the program's main does, so
// the restart starts the real program beside it.
//   import_restart_helper <program folder> <backup folder>
// Prints each message shown, one per line, and exits with the event loop's
// code.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/ui/tfrm_main.h"
#include "editor/screen_document.h"
#include "platform/ui/program_restart.h"
#include "platform/ui/single_instance.h"
#include "platform/work_folder.h"
#include "support/scripted_prompter.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  SingleInstance instance(QString::fromUtf8(kMainWindowTitle));
  if (!ClaimFirstInstance(instance, argc, argv)) return 3;
  const WorkFolder folder(argv[1]);
  ScriptedPrompter prompter;
  prompter.Answer(MsgAnswer::Ok);
  prompter.ChooseFile(argv[2]);
  int code = 0;
  bool restart = false;
  {
    ScreenDocument doc;
    TFrm_Main window(doc, folder, prompter);
    window.show();
    QTimer::singleShot(0, &window, &TFrm_Main::N24Click);
    // Should the import fail, end anyway instead of running forever.
    QTimer::singleShot(15000, &app, [] { QCoreApplication::exit(4); });
    code = app.exec();
    restart = window.RestartRequested();
  }
  for (const auto& m : prompter.Messages()) std::printf("%s\n", m.text.c_str());
  std::fflush(stdout);
  FinishRun(instance, QString::fromStdString((folder.Dir() / "tessaview").string()), restart);
  return code;
}
