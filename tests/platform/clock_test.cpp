/*
 * Tests the clock facilities. A virtual clock's time moves only through SleepFor and Advance, and
 * it counts only the sleeps. The system clock's sleep ends as soon as a stop is requested.
 * LocalDateTime converts between calendar fields, weekdays and seconds.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Clock, VirtualTimeMovesOnlyBySleepsAndAdvances) {
  VirtualClock clock;
  const auto t0 = clock.Now();
  std::stop_source stop;
  // A full sleep returns true and adds to Slept, while Advance moves the time without counting as
  // sleep.
  EXPECT_TRUE(clock.SleepFor(2150ms, stop.get_token()));
  clock.Advance(50ms);
  EXPECT_EQ(clock.Now() - t0, 2200ms);
  EXPECT_EQ(clock.Slept(), 2150ms);
  stop.request_stop();
  // A sleep with the stop already requested returns false and adds nothing.
  EXPECT_FALSE(clock.SleepFor(10ms, stop.get_token()));
  EXPECT_EQ(clock.Slept(), 2150ms);
}

TEST(Clock, SystemSleepEndsAtOnceOnStop) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(TheSystemClock().SleepFor(10s, stop.get_token()));
  // The five-second bound only shows the sleep did not run its full ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(Clock, LocalDateTimeFromTheCalendar) {
  EXPECT_EQ(LocalDateTime::Of(2026, 3, 1, 0, 0, 0).weekday, 7);    // Sunday
  EXPECT_EQ(LocalDateTime::Of(2030, 12, 31, 0, 0, 0).weekday, 2);  // Tuesday
  EXPECT_EQ(LocalDateTime::Of(2000, 1, 3, 0, 0, 0).weekday, 1);    // Monday
  for (const LocalDateTime& t :
       {LocalDateTime::Of(1999, 12, 31, 23, 59, 59), LocalDateTime::Of(2024, 2, 29, 12, 0, 1),
        LocalDateTime::Of(9999, 12, 31, 23, 59, 59), LocalDateTime::Of(1960, 6, 1, 1, 2, 3)})
    EXPECT_EQ(LocalDateTime::FromSeconds(t.Seconds()), t);
  // Two moments one second apart across midnight must differ by exactly one second.
  EXPECT_EQ(
      LocalDateTime::Of(2026, 3, 2, 0, 0, 0).Seconds() - LocalDateTime::Of(2026, 3, 1, 23, 59, 59).Seconds(),
      1);
}

TEST(Clock, VirtualLocalTimeMovesWithVirtualTime) {
  VirtualClock clock;
  EXPECT_EQ(clock.LocalNow(), LocalDateTime::Of(2000, 1, 1, 0, 0, 0));
  clock.SetLocalNow(LocalDateTime::Of(2026, 3, 1, 23, 59, 59));
  // 23:59:59 plus 1.5 s reads as 00:00:00 of the next day, since LocalDateTime holds whole
  // seconds.
  clock.Advance(1500ms);
  EXPECT_EQ(clock.LocalNow(), LocalDateTime::Of(2026, 3, 2, 0, 0, 0));
  const LocalDateTime real = TheSystemClock().LocalNow();
  EXPECT_GE(real.year, 2024);
  EXPECT_EQ(LocalDateTime::Of(real.year, real.month, real.day, real.hour, real.minute, real.second), real);
}
