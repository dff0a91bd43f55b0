// Performs one save of the program's work files, for the kill tests: the test
// starts it many times and kills it at chosen points of the save.
//   save_kill_helper <folder> <kind> base|save|start|giveup [kill <step> <delay µs>]
// "base" writes the files as they stand before the save (an older whole
// write); "save" performs the save under test on top of them; "start" does
// what the program's start does to the folder before it reads anything;
// "giveup" the same, answering 是 when it asks to give up what it kept, its
// question and warnings then printed on stdout. With "kill" the
// process stops itself with SIGKILL: at the <step>-th change the writer
// makes to the folder (0: just before the save starts) when <delay> is 0,
// else <delay> µs after that point, from a second thread, so the kill lands
// inside a system call (the kernel stops a large write part way). Without "kill" it prints how many changes
// the save made. Kinds as in work_saves.h; built as dialog_kill_helper, also
// those of dialog_saves.h, whose start also opens the main window on the
// folder. Exit 2 on bad arguments, 3 when the save (or the start) failed, 4
// when the start left something it could not put right (its warning goes to
// stderr), 5 when the window did not open.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "editor/set_aside.h"
#include "platform/work_folder.h"
#include "work_saves.h"
#ifdef TV_DIALOG_SAVES
#include "dialog_saves.h"
#endif

namespace {

int g_steps = 0;
int g_killStep = -1;
long g_killDelayUs = 0;
std::atomic<bool> g_armed{false};

// A delayed kill comes from a thread that is already running and spins, so
// the delay is not lost in starting a thread or waking one: delays of a few
// µs must land inside the write that follows the step.
void StartKiller() {
  std::thread([] {
    while (!g_armed.load(std::memory_order_acquire)) {
    }
    const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(g_killDelayUs);
    while (std::chrono::steady_clock::now() < at) {
    }
    ::kill(::getpid(), SIGKILL);
  }).detach();
}

void KillNowOrSoon() {
  if (g_killDelayUs == 0) ::kill(::getpid(), SIGKILL);
  g_armed.store(true, std::memory_order_release);
}

bool g_counting = false;

}  // namespace

// The writers' step observer: counts the steps of the save and stops the
// process at the chosen one.
void OnWriteStep(WriteStep) {
  if (g_counting && ++g_steps == g_killStep) KillNowOrSoon();
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) return 2;
  const std::string_view kind = argv[2], phase = argv[3];
  if (argc == 7) {
    if (std::string_view(argv[4]) != "kill") return 2;
    g_killStep = std::atoi(argv[5]);
    g_killDelayUs = std::atol(argv[6]);
  }
  const WorkFolder folder(argv[1]);
  try {
    if (phase == "base") {
      WriteFilesBeforeSave(kind, folder);
      return 0;
    }
    if (phase == "start") {
#ifdef TV_DIALOG_SAVES
      if (const auto code = PerformDialogStart(kind, folder, argc, argv)) return *code;
#endif
      const std::string warning = FinishInterruptedChanges(folder);
      if (warning.empty()) return 0;
      std::fprintf(stderr, "%s\n", warning.c_str());
      return 4;
    }
    if (phase == "giveup") {
      const StartFindings found = FinishInterruptedChangesFound(folder);
      std::string text = found.Text();
      if (found.AsksToGiveUp()) {
        const std::string failed = GiveUpInterruptedChanges(folder, found.left);
        if (!failed.empty()) text += "\n\n" + failed;
      }
      std::printf("%s\n", text.c_str());
      return text.empty() ? 0 : 4;
    }
    if (phase != "save") return 2;
    g_counting = true;
    if (g_killStep >= 0 && g_killDelayUs > 0) StartKiller();
    if (g_killStep == 0) KillNowOrSoon();
#ifdef TV_DIALOG_SAVES
    if (!PerformDialogSave(kind, folder, argc, argv)) PerformSave(kind, folder);
#else
    PerformSave(kind, folder);
#endif
  } catch (const std::invalid_argument&) {
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  // A delayed kill may still be on its way: the save is over, so wait for it
  // rather than report a finished run.
  if (g_killStep >= 0 && g_killStep <= g_steps) ::pause();
  std::printf("%d\n", g_steps);
  return 0;
}
