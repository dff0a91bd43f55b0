/*
 * Implements the two clocks. The system one waits on a condition variable that only a stop request
 * or the time-out ends, and the virtual one moves a stored time point under a mutex without
 * waiting. Local calendar time is turned into a plain count of seconds and back, so the virtual
 * clock keeps its local time as a base count plus the virtual time elapsed since it was set.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

Clock::TimePoint SystemClock::Now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

bool SystemClock::SleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  // Nothing notifies these, so the wait ends only at the time-out or when the stop token's request
  // wakes it.
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // Returns true when the predicate (a stop) became true before the time-out.
  const bool stopped = cv.wait_for(lock, stop, d, [] { return false; });
  // The result comes from the stop state after the wait: a stop during the sleep makes it false.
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

LocalDateTime LocalDateTime::Of(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                   std::chrono::day{static_cast<unsigned>(day)}};
  // Example: 2000-01-01 is a Saturday, encoding 6; a Sunday encodes 0 and is stored as 7.
  const unsigned wd = std::chrono::weekday{d}.c_encoding();  // Sunday 0
  return {year, month, day, hour, minute, second, wd == 0 ? 7 : static_cast<int>(wd)};
}

std::int64_t LocalDateTime::Seconds() const {
  using namespace std::chrono;
  const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                   std::chrono::day{static_cast<unsigned>(day)}};
  return static_cast<std::int64_t>(d.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::FromSeconds(std::int64_t seconds) {
  using namespace std::chrono;
  // Floor division: -1 gives days -1 and rest 86399, that is 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return Of(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

LocalDateTime SystemClock::LocalNow() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalDateTime::Of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void VirtualClock::SetLocalNow(const LocalDateTime& t) {
  std::lock_guard lock(mutex_);
  localSetAt_ = now_;
  localSecondsAtSet_ = t.Seconds();
}

LocalDateTime VirtualClock::LocalNow() const {
  std::lock_guard lock(mutex_);
  // Elapsed virtual time is truncated to whole seconds: after 1500 ms the local time has moved by
  // 1 s.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now_ - localSetAt_).count();
  return LocalDateTime::FromSeconds(localSecondsAtSet_ + elapsed);
}
