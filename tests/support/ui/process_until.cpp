/*
 * Polls `done` between event-loop passes of at most 10 ms, and gives up once 8000 ms have passed.
 */
#include "support/ui/process_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 8000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The 1 ms sleep keeps an idle wait from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
