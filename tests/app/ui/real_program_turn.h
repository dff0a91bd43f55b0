#pragma once
// The tests that start the real program share its one instance per user, and
// test runs of other build folders may run them at the same time: they take
// turns through a lock of their own, held for the test's length.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>

#include "app/ui/tfrm_main.h"
#include "platform/ui/single_instance.h"

class RealProgramTurn {
 public:
  RealProgramTurn() : lock_(QDir::tempPath() + QStringLiteral("/tessaview-real-program-tests.lock")) {
    lock_.setStaleLockTime(0);
    lock_.tryLock(180000);
  }

 private:
  QLockFile lock_;
};

// Whether a Tessaview of this user holds its single-instance lock now.
inline bool TessaviewRunningForThisUser() {
  const QByteArray path = QFile::encodeName(SingleInstance(QString::fromUtf8(kMainWindowTitle)).LockPath());
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}
