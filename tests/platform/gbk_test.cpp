/*
 * Checks the GBK helpers: Chinese text survives a round trip, input that will not convert or is
 * cut short leaves a mark instead of vanishing, and a cut to a byte limit stops before a
 * double-byte character, never inside it.
 */
#include "platform/gbk.h"

#include <gtest/gtest.h>

TEST(Gbk, RoundTripsChineseText) {
  const std::string utf8 = "显示屏-A1";
  const std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk, std::string("\xCF\xD4\xCA\xBE\xC6\xC1-A1"));
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(Gbk, UnmappableAndInvalidInputIsMarkedNotDropped) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                      "b"),
            "a?b");  // an emoji has no GBK form
  EXPECT_FALSE(FitsGbk("\xF0\x9F\x98\x80"));
  EXPECT_TRUE(FitsGbk("宋体"));
  EXPECT_EQ(GbkToUtf8(std::string("a\xCF", 2)), "a\xEF\xBF\xBD");  // cut lead byte
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter) {
  const std::string gbk = Utf8ToGbk("a显示b");  // a, 2, 2, b = 6 bytes
  struct Case {
    std::size_t max, expected;
  };
  // Each Case pairs a byte limit with the length the cut keeps: a limit of 2 keeps 1, since bytes
  // 1 and 2 hold one character and only the "a" fits whole.
  for (const Case c :
       {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{4, 3}, Case{5, 5}, Case{6, 6}, Case{99, 6}}) {
    EXPECT_EQ(GbkCutLength(gbk, c.max), c.expected) << "max " << c.max;
  }
  EXPECT_EQ(GbkCut(gbk, 4), Utf8ToGbk("a显"));
}
