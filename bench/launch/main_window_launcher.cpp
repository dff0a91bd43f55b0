// The program's real start for the start-up benchmark: what main does
// (application, single instance, program folder, fonts, document, TFrm_Main,
// show), with the program folder given as the one argument, ending at the
// main window's first paint.
#include <filesystem>

#include "app/ui/program_run.h"
#include "app/ui/tfrm_main.h"
#include "bench/launch/first_paint.h"
#include "platform/work_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  return RunTessaview(
      argc, argv,
      {[dir] { return WorkFolder(dir); }, [](TFrm_Main& window) { new ExitAtFirstPaint(&window); }});
}
