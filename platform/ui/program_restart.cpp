#include "platform/ui/program_restart.h"

#include <QProcess>
#include <QStringList>
#include <cstring>

#include "platform/ui/single_instance.h"

bool IsRestartedStart(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kRestartArgument) == 0) return true;
  }
  return false;
}

bool ClaimFirstInstance(SingleInstance& instance, int argc, char** argv) {
  const SingleInstance::Role role =
      IsRestartedStart(argc, argv) ? instance.ClaimAfterRestart(kRestartWaitMs) : instance.Claim();
  return role == SingleInstance::Role::First;
}

bool FinishRun(SingleInstance& instance, const QString& program, bool restart) {
  bool started = true;
  if (restart) {
    // Started before the lock goes: the new program waits for it, so there
    // is no moment in which a third start could slip in as the first.
    QProcess p;
    p.setProgram(program);
    p.setArguments({QString::fromLatin1(kRestartArgument)});
    // Nothing is typed into the new program; its output goes where ours went.
    p.setStandardInputFile(QProcess::nullDevice());
    started = p.startDetached();
  }
  instance.Release();
  return started;
}
