// The choices of the clock and count-time tool window: the style lists from
// a fixed "now", the format bytes each style stands for, the colour lists.
#include "editor/time_tool.h"

#include <gtest/gtest.h>

namespace {

// Each list holds the given moment in every style, in list order. The item index is what the
// format setters below take and return.
TEST(TimeToolTest, StyleListsFromTheMomentGiven) {
  const ClockStyleLists sunday = ClockStyleItems(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));
  EXPECT_EQ(sunday.day, (std::array<std::string, 2>{"2026年03月01日", "2026-03-01"}));
  EXPECT_EQ(sunday.week, (std::array<std::string, 2>{"星期日", "Sun"}));
  EXPECT_EQ(sunday.hour, (std::array<std::string, 4>{"09时07分30秒", "09:07:30", "09点07分", "09:07"}));
  // Tuesday is the one weekday of four letters.
  const ClockStyleLists tuesday = ClockStyleItems(LocalDateTime::Of(2026, 12, 15, 23, 59, 5));
  EXPECT_EQ(tuesday.week, (std::array<std::string, 2>{"星期二", "Tues"}));
  EXPECT_EQ(tuesday.day[1], "2026-12-15");
  EXPECT_EQ(tuesday.hour[1], "23:59:05");
  EXPECT_EQ(ClockStyleItems(LocalDateTime::Of(2026, 3, 2, 0, 0, 0)).week[0], "星期一");
}

TEST(TimeToolTest, PadZeroAddsOneZeroAtMost) {
  // PadZero prepends a single 0 when the text is shorter than the width. An empty text becomes 0,
  // and 5 at width 3 becomes 05.
  EXPECT_EQ(PadZero("7", 2), "07");
  EXPECT_EQ(PadZero("12", 2), "12");
  EXPECT_EQ(PadZero("", 2), "0");
  EXPECT_EQ(PadZero("5", 3), "05");
}

TEST(TimeToolTest, EachStyleSetsItsPartsFormatBytesAndIsReadBack) {
  struct Row {
    ClockPart part;
    int item;
    std::vector<std::pair<TimeFormatByte, std::uint8_t>> bytes;
  };
  const std::vector<Row> rows = {
      {ClockPart::Day, 0, {{kDayFormat, 0x11}, {kMonthFormat, 0x11}, {kYearFormat, 0x11}}},
      {ClockPart::Day, 1, {{kDayFormat, 0x21}, {kMonthFormat, 0x21}, {kYearFormat, 0x21}}},
      {ClockPart::Week, 1, {{kWeekFormat, 0x21}}},
      {ClockPart::Hour, 0, {{kHourFormat, 0x11}, {kMinuteFormat, 0x11}, {kSecondFormat, 0x11}}},
      {ClockPart::Hour, 1, {{kHourFormat, 0x21}, {kMinuteFormat, 0x21}, {kSecondFormat, 0x21}}},
      {ClockPart::Hour, 2, {{kHourFormat, 0x11}, {kMinuteFormat, 0x11}, {kSecondFormat, 0}}},
      {ClockPart::Hour, 3, {{kHourFormat, 0x21}, {kMinuteFormat, 0x21}, {kSecondFormat, 0}}},
  };
  // Style 1 items write 0x11 and style 2 items write 0x21 into each byte of their part. The hour
  // items without seconds write 0 into the seconds byte, and ClockPartItem recovers the item from
  // these bytes.
  for (const Row& row : rows) {
    TTimeAreaRecord r;
    SetClockPartFormats(r, row.part, row.item);
    for (const auto& [b, v] : row.bytes) EXPECT_EQ(r.Format(b), v) << "item " << row.item << " byte " << b;
    EXPECT_EQ(ClockPartItem(r, row.part), row.item);
  }
  // A default record matches no hour item and reads back as -1.
  EXPECT_EQ(ClockPartItem(TTimeAreaRecord{}, ClockPart::Hour), -1);
}

TEST(TimeToolTest, ALoadedClockIsCaptionedByTheListsInTheStyleOfItsLastPart) {
  const ClockStyleLists styles = ClockStyleItems(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));
  TTimeAreaRecord r;
  // The caption comes from the last part set, with time over weekday over date, using the item
  // that part's bytes name. An empty record has no part and gives no text.
  EXPECT_EQ(ClockAreaCaption(r, styles), "");
  r.SetFormat(kDayFormat, kClockStyle2);
  EXPECT_EQ(ClockAreaCaption(r, styles), "2026-03-01");
  r.SetFormat(kWeekFormat, kClockStyle1);
  EXPECT_EQ(ClockAreaCaption(r, styles), "星期日");
  const struct {
    const char* name;
    std::uint8_t hour, second;
    const char* caption;
  } times[] = {{"style 1 with seconds", 0x11, 0x11, "09时07分30秒"},
               {"style 2 with seconds", 0x21, 0x21, "09:07:30"},
               {"style 1 without seconds", 0x11, 0, "09点07分"},
               {"style 2 without seconds", 0x21, 0, "09:07"},
               {"mixed styles: no time part", 0x21, 0x11, "星期日"}};
  // An hour byte of style 2 with a seconds byte of style 1 matches no time item, so the caption
  // falls back to the weekday.
  for (const auto& t : times) {
    SCOPED_TRACE(t.name);
    r.SetFormat(kHourFormat, t.hour);
    r.SetFormat(kSecondFormat, t.second);
    EXPECT_EQ(ClockAreaCaption(r, styles), t.caption);
  }
}

TEST(TimeToolTest, ColourListsFollowTheColourMode) {
  EXPECT_EQ(TimeColourItems(1), (std::vector<std::string>{"红"}));
  EXPECT_EQ(TimeColourItems(2), (std::vector<std::string>{"红", "绿", "黄"}));
  EXPECT_EQ(TimeColourItems(3), (std::vector<std::string>{"红", "绿", "黄"}));
}

TEST(TimeToolTest, AUnitChangeLeavesOneUnitByte) {
  TTimeAreaRecord r;
  SetCountUnit(r, CountUnit::Hour);
  SetCountUnit(r, CountUnit::Week);
  // Choosing a new unit clears the old unit's byte, so only the week byte stays set.
  EXPECT_EQ(r.Unit(), CountUnit::Week);
  EXPECT_EQ(r.Format(kHourFormat), 0);
  EXPECT_EQ(r.Format(kWeekFormat), 1);
}

}  // namespace
