#include "dialog_saves.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

#include "app/ui/program_run.h"
#include "app/ui/tfrm_main.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "settings/ui/tfrm_preset.h"
#include "support/scripted_prompter.h"

namespace {

bool IsDialogKind(std::string_view kind) {
  // The linked kind's links are made by its base; its save is the same.
  return kind == "RemoveInDialog" || kind == "RemoveInDialogLinked";
}

}  // namespace

std::optional<int> PerformDialogStart(std::string_view kind, const WorkFolder& folder, int& argc,
                                      char** argv) {
  if (!IsDialogKind(kind)) return std::nullopt;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  ScriptedPrompter prompter;
  const auto opened = OpenProgramFolder({[&] { return folder; }, {}}, prompter);
  // What the start said; the window's own notes on the files are the
  // fixture's, not the recovery's.
  for (const auto& m : prompter.Messages()) std::fprintf(stderr, "%s\n", m.text.c_str());
  if (!opened) return 5;
  const bool said = !prompter.Messages().empty();
  ScreenDocument doc;
  TFrm_Main window(doc, *opened, prompter);
  window.show();
  QApplication::processEvents();
  if (!window.isVisible() || window.TreV_Ping->topLevelItemCount() == 0) return 5;
  return said ? 4 : 0;
}

bool PerformDialogSave(std::string_view kind, const WorkFolder& folder, int& argc, char** argv) {
  if (!IsDialogKind(kind)) return false;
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
