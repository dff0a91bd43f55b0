#pragma once
// The clock that transfer procedures and previews run on. The program uses
// the system clock; tests use a virtual clock, so a 2150 ms wait is asserted
// exactly and without waiting.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Sleeps for `d`, or until a stop is requested. Returns false when stopped.
  virtual bool SleepFor(Duration d, std::stop_token stop) = 0;
};

// Monotonic wall time.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override;
  bool SleepFor(Duration d, std::stop_token stop) override;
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

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  Duration slept_{0};
};
