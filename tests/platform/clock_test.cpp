#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Clock, VirtualTimeMovesOnlyBySleepsAndAdvances) {
  VirtualClock clock;
  const auto t0 = clock.Now();
  std::stop_source stop;
  EXPECT_TRUE(clock.SleepFor(2150ms, stop.get_token()));
  clock.Advance(50ms);
  EXPECT_EQ(clock.Now() - t0, 2200ms);
  EXPECT_EQ(clock.Slept(), 2150ms);
  stop.request_stop();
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
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}
