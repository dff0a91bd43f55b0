#include "app/ui/program_run.h"

#include <QApplication>

#include "app/ui/tfrm_main.h"
#include "editor/set_aside.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/render/led_font.h"
#include "platform/ui/display_check.h"
#include "platform/ui/program_restart.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/single_instance.h"
#include "platform/work_folder.h"

const char* const kMissingLinkedFilesQuestion =
    "\n程序会读写这些文件, 并在链接所指的位置新建它们。请先接上磁盘或改正链接。"
    "\n\n是否仍然启动程序？ 选“否”则程序不改动任何文件就结束。";

std::optional<WorkFolder> OpenProgramFolder(const ProgramStart& start, Prompter& prompter) {
  // The program folder of the run; the window, the dialogs and the
  // transfers all work in it. A run killed while saving may have left a
  // patch half done, a change of several files part made, or the files an
  // area change erases moved aside: all is put right before anything reads
  // the folder. What cannot be put right is named, and the window opens all
  // the same: a file the start cannot write must not keep the program from
  // ever starting again.
  WorkFolder folder;
  if (!GuardCommand(prompter, [&] { folder = start.programFolder(); })) return std::nullopt;
  // A link whose file is missing (its disk not mounted) would take the new
  // files the program writes, of any screen or text, into the mount point
  // the disk hides once it is back: nothing is written before the user
  // says so.
  std::string missing;
  GuardCommand(prompter, [&] { missing = MissingLinkedFiles(folder); });
  if (!missing.empty() && prompter.Message(kMainWindowTitle, missing + kMissingLinkedFilesQuestion,
                                           MsgIcon::Warning, MsgButtons::YesNo) != MsgAnswer::Yes)
    return std::nullopt;
  StartFindings found;
  GuardCommand(prompter, [&] { found = FinishInterruptedChangesFound(folder); });
  if (found.AsksToGiveUp()) {
    if (prompter.Message(kMainWindowTitle, found.unfinished, MsgIcon::Question, MsgButtons::YesNo) ==
        MsgAnswer::Yes) {
      std::string failed;
      GuardCommand(prompter, [&] { failed = GiveUpInterruptedChanges(folder, found.left); });
      if (!failed.empty()) prompter.Warn(kMainWindowTitle, failed);
    }
    if (!found.stuck.empty()) prompter.Warn(kMainWindowTitle, found.stuck);
  } else if (const std::string text = found.Text(); !text.empty()) {
    prompter.Warn(kMainWindowTitle, text);
  }
  return folder;
}

int RunTessaview(int argc, char** argv, const ProgramStart& start) {
  if (!CheckDisplay("Tessaview", argv[0])) return 2;
  QApplication app(argc, argv);
  // Qt's standard buttons and dialogs speak Chinese like the program.
  const QtChineseTexts chinese;
  // One instance: a later start tells the first and ends, showing nothing.
  SingleInstance instance(QString::fromUtf8(kMainWindowTitle));
  if (!ClaimFirstInstance(instance, argc, argv)) return 0;
  // The first instance has no use for WM_SECONDINSTANCE: it is read and
  // dropped, and the window is not brought forward.

  QApplication::setApplicationName(QString::fromUtf8(kMainWindowTitle));
  QApplication::setApplicationDisplayName(QString::fromUtf8(kMainWindowTitle));
  std::optional<WorkFolder> folder;
  {
    QtPrompter early;
    folder = OpenProgramFolder(start, early);
  }
  if (!folder) return 1;
  // The file dialogs and the writing pad open in Documents. Made only once
  // the start may write; a name already there (a link whose disk is away, a
  // file) is kept, and a folder that cannot be written leaves the dialogs to
  // start elsewhere.
  try {
    folder->EnsureFolder(WorkFiles::kDocumentsFolder);
  } catch (const std::exception&) {
  }
  QtPrompter prompter(folder->Dir());
  InstallLedFontSubstitutes();

  // The one screen document of the run; the window and everything it starts
  // work on it.
  int code = 0;
  bool restart = false;
  {
    ScreenDocument doc;
    TFrm_Main window(doc, *folder, prompter);
    if (start.beforeShow) start.beforeShow(window);
    window.show();
    code = app.exec();
    restart = window.RestartRequested();
  }
  // The window is gone and wrote nothing more; an import's restart starts
  // the program anew from the same file.
  FinishRun(instance, QCoreApplication::applicationFilePath(), restart);
  return code;
}
