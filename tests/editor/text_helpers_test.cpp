/*
 * Checks the string helpers and the work-file names. Splitting works on every separator or only on
 * the first one. Digit extraction keeps only digits and dots. The integer test must accept text
 * within the 32-bit range and nothing beyond it.
 */
#include "editor/text_helpers.h"

#include <gtest/gtest.h>

#include "editor/work_files.h"

using Parts = std::vector<std::string>;

TEST(TextHelpers, SplitAll) {
  EXPECT_EQ(SplitAll("12:30", ':'), (Parts{"12", "30"}));
  EXPECT_EQ(SplitAll("a::b", ':'), (Parts{"a", "", "b"}));
  EXPECT_EQ(SplitAll(":", ':'), (Parts{"", ""}));
  // An empty input still yields one empty part, not an empty list.
  EXPECT_EQ(SplitAll("", ':'), (Parts{""}));
  EXPECT_EQ(SplitAll("192.168.0.1", '.'), (Parts{"192", "168", "0", "1"}));
}

TEST(TextHelpers, SplitFirst) {
  EXPECT_EQ(SplitFirst("3-Hall-B", '-'), (Parts{"3", "Hall-B"}));
  EXPECT_EQ(SplitFirst("Hall", '-'), (Parts{"Hall"}));
  EXPECT_EQ(SplitFirst("", '-'), (Parts{""}));
  EXPECT_EQ(SplitFirst("1-", '-'), (Parts{"1", ""}));
}

TEST(TextHelpers, DigitsOnly) {
  EXPECT_EQ(DigitsOnly("Page12"), "12");
  EXPECT_EQ(DigitsOnly("TimePage3"), "3");
  // Dots are kept with the digits, so "1.2a3" keeps its point.
  EXPECT_EQ(DigitsOnly("1.2a3"), "1.23");
  EXPECT_EQ(DigitsOnly("abc"), "");
  EXPECT_EQ(DigitsOnly(""), "");
}

TEST(TextHelpers, IsIntegerText) {
  for (const char* yes : {"42", "-7", "0", "+5", "2147483647", "-2147483648", "$1F", "0x10"}) {
    EXPECT_TRUE(IsIntegerText(yes)) << yes;
  }
  // 2147483648 and -2147483649 lie one past the 32-bit limits, so the range check is exact. A
  // trailing blank or an exponent also fails.
  for (const char* no : {"", "4.2", "abc", "2147483648", "-2147483649", "99999999999", "-", "12 ", "1e3"}) {
    EXPECT_FALSE(IsIntegerText(no)) << no;
  }
}

TEST(WorkFiles, NamesCarryTheScreenNumber) {
  EXPECT_EQ(WorkFiles::PingImf(3), "Ping3.imf");
  EXPECT_EQ(WorkFiles::PingLis(12), "ping12.lis");
  EXPECT_EQ(WorkFiles::SetPIng(1), "SetPIng1");
  EXPECT_EQ(WorkFiles::TimeOnOffTme(64), "TimeONOFF64.tme");
}
