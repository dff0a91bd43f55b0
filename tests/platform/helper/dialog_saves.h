#pragma once
// The saves of the kill test that go through a dialog, as a user makes them:
// the helper built with the dialogs (dialog_kill_helper) performs them.
//   RemoveInDialog  the screen-parameter dialog opened on the files of
//                   "Remove" (work_saves.h), screen 1 selected, "−" pressed
//   RemoveInDialogLinked  the same on the files of "RemoveLinked"
// Their start is the program's own: the folder put right, then the main
// window opened on it.
#include <optional>
#include <string_view>

class WorkFolder;

// False for a kind that is not a dialog's; IoError when a write fails.
bool PerformDialogSave(std::string_view kind, const WorkFolder& folder, int& argc, char** argv);
// The exit code of the start of a dialog's kind: 0 when the window opened
// and the start said nothing (its warning goes to stderr: 4), 5 when no
// window opened; nullopt for another kind.
std::optional<int> PerformDialogStart(std::string_view kind, const WorkFolder& folder, int& argc,
                                      char** argv);
