#include "platform/clock.h"

#include <thread>

Clock::TimePoint SystemClock::Now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

bool SystemClock::SleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // Returns true when the predicate (a stop) became true before the time-out.
  const bool stopped = cv.wait_for(lock, stop, d, [] { return false; });
  return !stopped && !stop.stop_requested();
}

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

Clock::TimePoint VirtualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool VirtualClock::SleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::lock_guard lock(mutex_);
  now_ += d;
  slept_ += d;
  return true;
}

void VirtualClock::Advance(Duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

Clock::Duration VirtualClock::Slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}
