#pragma once
// The tests that start the real program share its one instance per user, and
// test runs of other build folders may run them at the same time: they take
// turns through a lock of their own, held for the test's length.
#include <QDir>
#include <QLockFile>

class RealProgramTurn {
 public:
  RealProgramTurn() : lock_(QDir::tempPath() + QStringLiteral("/tessaview-real-program-tests.lock")) {
    lock_.setStaleLockTime(0);
    lock_.tryLock(180000);
  }

 private:
  QLockFile lock_;
};
