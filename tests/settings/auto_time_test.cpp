// The daily clock-set time: which texts may be stored and what the user is
// told.
#include "settings/auto_time.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"

namespace {

// A new table is built for each test, and prompter_ collects the messages the checks show.
class AutoTimeTest : public TempProgramFolderTest {
 protected:
  TScreenTable table{};
};

// Only some refusals warn: the cases expect silence for "8:30", "07:60", "3a:00" and "", but
// kInvalidTime for "24:00", "29:59", "07.30" and "07:300".
TEST_F(AutoTimeTest, CheckTimeTextShapeValidityAndDuplicates) {
  struct Case {
    const char* text;
    bool ok;
    const char* message;  // nullptr: none
  } cases[] = {
      {"07:30", true, nullptr},        {"23:59", true, nullptr},       {"8:30", false, nullptr},
      {"07:60", false, nullptr},       {"3a:00", false, nullptr},      {"", false, nullptr},
      {"24:00", false, kInvalidTime},  {"29:59", false, kInvalidTime}, {"07.30", false, kInvalidTime},
      {"07:300", false, kInvalidTime},
  };
  for (const Case& c : cases) {
    // Cleared for each case so the message count belongs to this text alone.
    prompter_.Clear();
    EXPECT_EQ(CheckTimeText(c.text, table, 0, 0, prompter_), c.ok) << c.text;
    if (c.message) {
      ASSERT_EQ(prompter_.Messages().size(), 1u) << c.text;
      EXPECT_EQ(prompter_.Messages()[0].text, c.message);
      EXPECT_EQ(prompter_.Messages()[0].title, kWarningTitle);
    } else {
      EXPECT_TRUE(prompter_.Messages().empty()) << c.text;
    }
  }
  // Another screen's time is refused, once per screen that has it; "00:00"
  // may be shared.
  table[0].SetAutoTimeCheck("07:30");
  table[2].SetAutoTimeCheck("07:30");
  table[3].SetAutoTimeCheck("00:00");
  prompter_.Clear();
  // Screens 0 and 2 both hold "07:30", so the refusal brings two messages, one for each screen.
  EXPECT_FALSE(CheckTimeText("07:30", table, 3, 1, prompter_));
  EXPECT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[0].text, kDuplicateTime);
  // With the last argument 0 the text is still refused.
  EXPECT_TRUE(CheckTimeText("07:30", table, 3, 0, prompter_) == false) << "screen 3 still has it";
  prompter_.Clear();
  // "00:00" passes with no warning, though screen 3 already holds it.
  EXPECT_TRUE(CheckTimeText("00:00", table, 3, 1, prompter_));
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(AutoTimeTest, TheBoxStoresOrEmptiesTheTime) {
  table[0].SetAutoTimeCheck("07:30");
  table[1].SetAutoTimeCheck("06:00");
  // Hour and minute join to "07:30", which screen 0 already holds.
  EXPECT_FALSE(ApplyAutoTimeCheck(table, 1, 1, true, "07", "30", prompter_));
  EXPECT_EQ(table[1].AutoTimeCheck(), "06:00") << "a duplicate keeps the old value";
  // Spaces around the hour and minute are trimmed before joining, giving "08:15".
  EXPECT_TRUE(ApplyAutoTimeCheck(table, 1, 1, true, " 08", "15 ", prompter_));
  EXPECT_EQ(table[1].AutoTimeCheck(), "08:15");
  // Passing false empties the time whatever the texts are.
  EXPECT_TRUE(ApplyAutoTimeCheck(table, 1, 1, false, "08", "15", prompter_));
  EXPECT_EQ(table[1].AutoTimeCheck(), "");
  // An empty time reads as off, with "00" shown for both hour and minute.
  const AutoTimeView off = DescribeAutoTime(table[1]);
  EXPECT_FALSE(off.on);
  EXPECT_EQ(off.hour, "00");
  EXPECT_EQ(off.minute, "00");
  const AutoTimeView on = DescribeAutoTime(table[0]);
  EXPECT_TRUE(on.on);
  EXPECT_EQ(on.hour, "07");
  EXPECT_EQ(on.minute, "30");
}

TEST_F(AutoTimeTest, SpinsStopAtTheEndsAndKeepTwoDigits) {
  // At the upper bound or at 0 the text stays unchanged instead of wrapping.
  EXPECT_EQ(SpinTimeText("23", true, 23), "23");
  EXPECT_EQ(SpinTimeText("00", false, 59), "00");
  EXPECT_EQ(SpinTimeText("09", true, 23), "10");
  // Empty text spins up as if it were 0.
  EXPECT_EQ(SpinTimeText("", true, 23), "01");
  // Text that is not a number comes back as it was.
  EXPECT_EQ(SpinTimeText("1.", true, 23), "1.");
  EXPECT_EQ(PadTwoDigits("7"), "07");
  EXPECT_EQ(PadTwoDigits("12"), "12");
  // Out-of-range text adds one warning message.
  EXPECT_TRUE(CheckRange("23", 0, 23, prompter_));
  EXPECT_FALSE(CheckRange("25", 0, 23, prompter_));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "请输入0到23之间的数字");
}

}  // namespace
