#include "dialog_saves.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>

#include "editor/screen_table.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "settings/ui/tfrm_preset.h"
#include "support/scripted_prompter.h"

bool PerformDialogSave(std::string_view kind, const WorkFolder& folder, int& argc, char** argv) {
  // The linked kind's links are made by its base; its save is the same.
  if (kind != "RemoveInDialog" && kind != "RemoveInDialogLinked") return false;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's notes on its run-time folder would fill the test's log hundreds of times.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Neither is ever destroyed: the process ends with the dialog open, as a
  // kill finds it, and its close would be a save of its own.
  new QApplication(argc, argv);
  TScreenTable table{};
  std::int32_t last = 0, current = 0;
  LoadScreenSetup(folder, last, current, table);
  ScriptedPrompter prompter;
  auto* dialog = new TFrm_Preset(nullptr, {table, last, current}, folder, prompter);
  dialog->show();
  dialog->ListV_Page->setCurrentRow(0);
  dialog->SpBtn_Dec->click();
  if (dialog->ListV_Page->count() != 2) throw IoError("the screen was not removed");
  if (!prompter.Messages().empty()) throw IoError("the dialog said: " + prompter.Messages().front().text);
  return true;
}
