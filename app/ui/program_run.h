#pragma once
// The program's run from the application object to the end of the event
// loop, as main starts it. The start-up benchmark's launcher runs the same
// steps with its own program folder and ends at the first paint, so what it
// measures is the real start.
#include <functional>
#include <optional>

#include "platform/work_folder.h"

class Prompter;
class TFrm_Main;

struct ProgramStart {
  // The program folder of the run (main: the executable's folder); it may
  // throw IoError, which is shown and ends the run.
  std::function<WorkFolder()> programFolder;
  // Called with the main window just before it is shown; may be empty.
  std::function<void(TFrm_Main&)> beforeShow;
};

// The program folder of the run, put right for the window to read
// (FinishInterruptedChangesFound): what cannot be put right is told through
// `prompter`, and the run goes on; a save the start kept for a later start
// is given up when the user answers 是 to the question. A link the window
// would write through whose file is missing is named first, and the run
// ends, writing nothing, unless the user answers 是. nullopt, once told,
// when the folder itself cannot be had or the run ends there.
std::optional<WorkFolder> OpenProgramFolder(const ProgramStart& start, Prompter& prompter);

// What the start asks after naming the links whose files are missing.
extern const char* const kMissingLinkedFilesQuestion;

// Returns the process's exit code.
int RunTessaview(int argc, char** argv, const ProgramStart& start);
