#pragma once
// The clock that transfer procedures and previews run on. The program uses
// the system clock; tests use a virtual clock, so a 2150 ms wait is asserted
// exactly and without waiting.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

// A local calendar moment to the second, as the clock frames, previews and
// time areas carry it. Weekday: Monday 1 .. Sunday 7, from the calendar (never
// from the locale, whose names and first day differ).
struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 6;
  // Takes the weekday from the calendar.
  static LocalDateTime Of(int year, int month, int day, int hour, int minute, int second);
  // Seconds since 1970-01-01 00:00:00 of the same calendar; no time zone or
  // daylight saving enters, so differences are plain wall-clock differences.
  std::int64_t Seconds() const;
  static LocalDateTime FromSeconds(std::int64_t seconds);
  bool operator==(const LocalDateTime&) const = default;
};

class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Sleeps for `d`, or until a stop is requested. Returns false when stopped.
  virtual bool SleepFor(Duration d, std::stop_token stop) = 0;
  // The local date and time of day.
  virtual LocalDateTime LocalNow() const = 0;
};

// Monotonic wall time.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override;
  bool SleepFor(Duration d, std::stop_token stop) override;
  LocalDateTime LocalNow() const override;
};
SystemClock& TheSystemClock();

// A clock whose time moves only when a sleeper sleeps or the test advances
// it. One sleeping thread at a time advances time straight to its deadline,
// which keeps single-threaded procedures deterministic.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(TimePoint start = TimePoint{}) : now_(start) {}
  TimePoint Now() const override;
  bool SleepFor(Duration d, std::stop_token stop) override;
  void Advance(Duration d);
  // Total of all sleeps so far.
  Duration Slept() const;
  // The local time is `t` now and moves with the virtual time from here on
  // (2000-01-01 00:00:00 at the start until set).
  void SetLocalNow(const LocalDateTime& t);
  LocalDateTime LocalNow() const override;

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  TimePoint localSetAt_ = now_;
  std::int64_t localSecondsAtSet_ = LocalDateTime{}.Seconds();
  Duration slept_{0};
};
