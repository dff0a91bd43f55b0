// Tessaview: the LED sign editor and sender.
#include "app/ui/program_run.h"
#include "platform/work_folder.h"
#include "settings/password.h"

int main(int argc, char** argv) {
  // Setting the password needs neither a display nor the running instance.
  if (IsSetPasswordCommand(argc, argv)) return RunSetPasswordOnTerminal(WorkFolder::OfExecutable());
  return RunTessaview(argc, argv, {[] { return WorkFolder::OfExecutable(); }, {}});
}
