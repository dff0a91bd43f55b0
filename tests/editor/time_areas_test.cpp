/*
 * Exercises the time-area records and the signtime file that holds them. A TTimeAreaRecord is a
 * 40-byte block changed through setters. BuildSignTimeItem turns a record into the item sent to
 * the sign. The label helpers snap, size, bound and drag the record's on-screen label.
 * MakeTimeArea builds a record and its caption from an editor request, using CountTimeCaption for
 * count-up or count-down text. BuildSignTimeFile and ParseSignTime write and read a 31-byte head,
 * the used slots in slot order and an end mark. WriteSignTimeFile and LoadSignTime do the same
 * through a program folder.
 */
#include "editor/time_areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gbk.h"
#include "support/temp_program_folder.h"

namespace {

// Every test measures against this one moment, so captions and stored moments come out the same on
// each run.
const LocalDateTime kNow = LocalDateTime::Of(2026, 3, 1, 14, 5, 9);

// Gives each record colour 1 and moment kNow, so records built here differ only in screen, slot
// and position.
TTimeAreaRecord Area(int screen, int slot, int x = 0, int y = 0) {
  TTimeAreaRecord r;
  r.SetScreenNumber(screen);
  r.SetAreaIndex(slot);
  r.SetX(x);
  r.SetY(y);
  r.SetColour(1);
  r.SetMoment(kNow);
  return r;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Of(const TTimeAreaRecord& r) {
  return Bytes(r.bytes.begin(), r.bytes.end());
}

}  // namespace

TEST(TimeArea, SentItemPutsYBeforeXAndKeepsTheCenturyHome) {
  TTimeAreaRecord r = Area(1, 2, 300, 20);
  r.SetMode(TimeAreaMode::CountDown);
  r.SetColour(2);
  r.SetFormat(kMinuteFormat, 1);
  const SignTimeItem item = BuildSignTimeItem(r);
  // The item is compared byte for byte. Afterwards the record's own century still reads 20.
  EXPECT_EQ(Bytes(item.begin(), item.end()),
            (Bytes{0x02, 0x02, 0x00, 0x14, 0x01, 0x2C, 0x02, 0x00, 0x01, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26}));
  EXPECT_EQ(r.Century(), 20);
}

TEST(TimeArea, MomentRoundTripAndBadDates) {
  TTimeAreaRecord r;
  r.SetMoment(LocalDateTime::Of(2105, 2, 28, 23, 59, 58));
  EXPECT_EQ(r.Moment(), LocalDateTime::Of(2105, 2, 28, 23, 59, 58));
  r.bytes[34] = 0x29;  // 29 February 2105 does not exist
  EXPECT_EQ(r.Moment(), std::nullopt);
  r.bytes[34] = 0x1A;  // not BCD
  EXPECT_EQ(r.Moment(), std::nullopt);
  r.SetMoment(kNow);
  r.bytes[33] = 0x24;
  // A bad value outside the day byte also makes Moment return nullopt rather than a normalised
  // date.
  EXPECT_EQ(r.Moment(), std::nullopt);
}

TEST(TimeArea, Snapping) {
  const std::pair<int, int> grid[] = {{219, 216}, {220, 216}, {221, 224}, {224, 224},
                                      {13, 16},   {12, 8},    {0, 0}};
  // SnapToGrid8 rounds to the nearest multiple of 8, and a tie goes down. 220 is 4 from both 216
  // and 224 and gives 216; 12 gives 8 and 13 gives 16.
  for (const auto& [v, snapped] : grid) EXPECT_EQ(SnapToGrid8(v), snapped) << v;
  // A label released 13 pixels from the image's edge moves to 16, at 12 to 8.
  EXPECT_EQ(SnapLabelLeft(TimeLabelPos(13)), TimeLabelPos(16));
  EXPECT_EQ(SnapLabelLeft(TimeLabelPos(12)), TimeLabelPos(8));
  EXPECT_EQ(SnapLabelLeft(TimeLabelPos(40)), TimeLabelPos(40));
  EXPECT_EQ(SnapLabelLeft(1), kTimeLabelMargin);
}

TEST(TimeArea, LabelSizes) {
  struct Row {
    int size;
    const char* caption;
    LabelSize expected;
  } rows[] = {{12, "12天", {32, 16}},  {18, "12天", {56, 24}},    {24, "12天", {64, 32}},
              {48, "12天", {128, 64}}, {12, " 10:12 ", {40, 16}}, {12, "星期二", {48, 16}},
              {16, "12天", {0, 0}},    {12, "", {0, 16}}};
  // At size 12 the widths match 8 pixels per GBK byte. "12天" is 4 bytes and 32 wide, and "星期二" is
  // 6 bytes and 48 wide. " 10:12 " gives 40, so its outer blanks are not counted. Size 16 has no
  // entry and gives 0 by 0, and an empty caption keeps its height.
  for (const Row& r : rows)
    EXPECT_EQ(SizeTimeLabel(r.size, r.caption), r.expected) << r.size << " " << r.caption;
  // 年, 月 and 日 count as 3 double-byte characters; the eight digits count as 8 single-byte ones.
  const CharKinds k = CountCharKinds("2005年02月22日");
  EXPECT_EQ(k.doubleByte, 3);
  EXPECT_EQ(k.singleByte, 8);
}

TEST(TimeArea, PositionLimits) {
  const TimeAreaLimits l = LimitsForLabel(3, 19, 128, 32, {40, 16});
  EXPECT_EQ(l.minX, 0);
  // maxX is the image width less the label width plus the image's x, then snapped: 128 - 40 + 3 =
  // 91, which snaps to 88.
  EXPECT_EQ(l.maxX, SnapToGrid8(128 - 40 + 3));
  EXPECT_EQ(l.maxX, 88);
  EXPECT_EQ(l.minY, 16);
  // The bottom bound works out to 19 + 32 - 16 - 3 = 32.
  EXPECT_EQ(l.maxY, 19 + 32 - 16 - 3);
}

TEST(TimeArea, DraggingKeepsTheLabelOnTheImage) {
  const LabelSize size{32, 16};
  // Image at (3, 19), 128 x 32 on the panel.
  const auto drag = [&](LabelPlace from, int dx, int dy) {
    return DragTimeLabel(from, size, dx, dy, 3, 19, 128, 32);
  };
  // A move that would cross an edge is refused whole, not clamped. +88 puts the right edge at 130,
  // inside 131, while +89 reaches 131 and leaves the label at its start. Downwards the bound is
  // one pixel tighter, 50, so +13 fits and +14 does not.
  EXPECT_EQ(drag({10, 20}, 5, 4), (LabelPlace{15, 24}));
  EXPECT_EQ(drag({10, 20}, -8, 0), (LabelPlace{10, 20}));  // past the left edge
  EXPECT_EQ(drag({10, 20}, 88, 0), (LabelPlace{98, 20}));  // 98 + 32 < 3 + 128
  EXPECT_EQ(drag({10, 20}, 89, 0), (LabelPlace{10, 20}));
  EXPECT_EQ(drag({10, 20}, 0, 13), (LabelPlace{10, 33}));  // 33 + 16 < 19 + 32 - 1
  EXPECT_EQ(drag({10, 20}, 0, 14), (LabelPlace{10, 20}));
  EXPECT_EQ(DragTimeLabel({-2, -1}, size, 0, 0, 0, 0, 8, 8), (LabelPlace{3, 3}));
}

TEST(TimeArea, CountCaptionsUpDownAndFar) {
  const LocalDateTime past = LocalDateTime::Of(2026, 2, 27, 14, 5, 10);  // 1 day 23:59:59 ago
  // past is two days less one second before kNow, and each unit truncates: 1 day, 47 hours, 2879
  // minutes, 172799 seconds, 0 weeks. A target at or before now counts up, and CountUnit::None
  // gives no text.
  CountCaption c = CountTimeCaption(CountUnit::Day, kNow, past);
  EXPECT_EQ(c.mode, TimeAreaMode::CountUp);
  EXPECT_EQ(c.text, "1天");
  EXPECT_EQ(CountTimeCaption(CountUnit::Hour, kNow, past).text, "47小时");
  EXPECT_EQ(CountTimeCaption(CountUnit::Minute, kNow, past).text, "2879分钟");
  EXPECT_EQ(CountTimeCaption(CountUnit::Second, kNow, past).text, "172799秒");
  EXPECT_EQ(CountTimeCaption(CountUnit::Week, kNow, past).text, "0周");
  EXPECT_EQ(CountTimeCaption(CountUnit::None, kNow, past).text, "");
  EXPECT_EQ(CountTimeCaption(CountUnit::Second, kNow, kNow).mode, TimeAreaMode::CountUp);

  const LocalDateTime far = LocalDateTime::Of(9999, 12, 31, 23, 59, 59);
  // A far target counts down. Its seconds exceed 32 bits, so the expected value is built in
  // std::int64_t.
  c = CountTimeCaption(CountUnit::Second, kNow, far);
  EXPECT_EQ(c.mode, TimeAreaMode::CountDown);
  // 2026-03-01 14:05:09 to 9999-12-31 23:59:59: 2,912,383 days and 35,690 s.
  EXPECT_EQ(c.text, std::to_string(std::int64_t{2912383} * 86400 + 35690) + "秒");
  // Weeks are whole days divided by 7, with the remainder dropped.
  EXPECT_EQ(CountTimeCaption(CountUnit::Week, kNow, far).text, std::to_string(2912383 / 7) + "周");
}

TEST(TimeArea, NewAreaStoresThePlaceTheEditorsShow) {
  TimeAreaRequest q;
  q.screenNumber = 3;
  q.areaIndex = 5;
  q.countTime = true;
  q.unit = CountUnit::Hour;
  q.colourItem = 2;
  q.x = 24;
  q.y = 40;
  q.moment = LocalDateTime::Of(2026, 3, 2, 14, 5, 9);
  // The moment lies exactly one day after kNow and the unit is hours, giving 24小时. X is stored as
  // the raw 24, while the label shows at 27.
  NewTimeArea a = MakeTimeArea(q, kNow);
  EXPECT_EQ(a.record.X(), 24);
  EXPECT_EQ(a.record.Y(), 40);
  EXPECT_EQ(TimeLabelPos(a.record.X()), 27);
  // Counting stores mode 2 and a plain clock stores mode 0. Colours are stored one above the list
  // item: item 2 becomes 3, and no item (-1) becomes 1.
  EXPECT_EQ(a.record.Mode(), 2);
  EXPECT_EQ(a.record.Colour(), 3);
  EXPECT_EQ(a.record.Unit(), CountUnit::Hour);
  EXPECT_EQ(a.record.Format(kHourFormat), 1);
  EXPECT_EQ(a.record.Moment(), q.moment);
  EXPECT_EQ(a.caption, "24小时");

  q.countTime = false;
  q.colourItem = -1;
  a = MakeTimeArea(q, kNow);
  EXPECT_EQ(a.record.Mode(), 0);
  EXPECT_EQ(a.record.Colour(), 1);
  EXPECT_EQ(a.record.Format(kHourFormat), 0);
  EXPECT_EQ(a.caption, "");
  // TimeAreaColourItem reverses that mapping and sends an unknown colour, such as 9, to the first
  // item.
  EXPECT_EQ(TimeAreaColourItem(a.record.Colour()), 0);
  EXPECT_EQ(TimeAreaColourItem(2), 1);
  EXPECT_EQ(TimeAreaColourItem(3), 2);
  EXPECT_EQ(TimeAreaColourItem(9), 0);
}

TEST(SignTimeFile, EmptyFileIs32Bytes) {
  // A file with no areas is the 31-byte head plus the end mark, 32 bytes in all. The GBK font name
  // is followed by zero padding.
  const Bytes f = BuildSignTimeFile(3, {}, {Utf8ToGbk("宋体"), 12});
  Bytes expected{0x03, 0xC7, 0x00, 0x04, 0xCB, 0xCE, 0xCC, 0xE5};
  expected.resize(27, 0);
  for (std::uint8_t b : {0x0C, 0x00, 0x00, 0x00, 0xAA}) expected.push_back(b);
  EXPECT_EQ(f, expected);
}

TEST(SignTimeFile, UsedSlotsInOrder) {
  TimeAreaSlots slots;
  slots[5] = Area(2, 5, 64, 16);
  slots[1] = Area(2, 1, 8, 0);
  slots[2] = Area(2, 2, 32, 0);
  const SignTimeFont font{Utf8ToGbk("宋体"), 12};
  const Bytes f = BuildSignTimeFile(2, slots, font);
  // Three 40-byte records follow the head, plus one end byte: 31 + 120 + 1 = 152. Byte 2 holds the
  // count, and records are written in slot order whatever order the slots were filled in.
  ASSERT_EQ(f.size(), 152u);
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(Bytes(f.begin() + 31, f.end() - 1), Join({Of(slots[1]), Of(slots[2]), Of(slots[5])}));
  EXPECT_EQ(f.back(), 0xAA);
  // Four bytes into the third record, at 31 + 80 + 4, sits its slot index as a little-endian
  // 32-bit value.
  EXPECT_EQ(GetI32LE(f, 31 + 40 * 2 + 4), 5);

  const auto back = ParseSignTime(f);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count, 3);
  EXPECT_EQ(back->font.name, font.name);
  EXPECT_EQ(back->font.size, 12);
  EXPECT_EQ(BuildSignTimeFile(2, back->areas, back->font), f);
}

TEST(SignTimeFile, LongFontNamesAreCutAtACharacterBoundary) {
  // "a" and ten double-byte characters: 21 bytes, cut to 19, never into a character.
  const std::string name = Utf8ToGbk("a微软雅黑微软雅黑宋体");
  ASSERT_EQ(name.size(), 21u);
  // Byte 3 holds the stored name length and the name starts at byte 4. A 20-byte cut would end on
  // a lead byte, so 19 bytes are kept.
  Bytes f = BuildSignTimeFile(1, {}, {name, 24});
  EXPECT_EQ(f[3], 19);
  EXPECT_EQ(std::string(f.begin() + 4, f.begin() + 23), name.substr(0, 19));
  EXPECT_EQ(ParseSignTime(f)->font.name, name.substr(0, 19));

  // A stored length past the room, and a name whose last byte starts a
  // character, read as the whole characters within 20 bytes.
  f[3] = 25;
  std::copy(name.begin() + 1, name.end(), f.begin() + 4);  // 20 bytes of 10 characters
  EXPECT_EQ(ParseSignTime(f)->font.name, name.substr(1, 20));
  const std::string split = "b" + name.substr(1, 18) + name[19];  // ends in a lead byte
  std::copy(split.begin(), split.end(), f.begin() + 4);
  f[3] = 20;
  // With length 20 the last byte is a lone lead byte, so the read drops it and keeps 19 bytes.
  EXPECT_EQ(ParseSignTime(f)->font.name, "b" + name.substr(1, 18));
}

TEST(SignTimeFile, FuzzedNamesWithLeadBytesBeforeNulsKeepNoHalfCharacter) {
  // Found by the fuzzer. A lead byte followed by a NUL is no character;
  // trimming the NUL must not leave the lead byte behind as half of one.
  const std::pair<const char*, std::string> cases[] = {
      {"sign_time_lead_byte_before_nul", Utf8ToGbk("宋")},  // "宋", a lead byte, NUL
      {"sign_time_lead_bytes_paired_with_nuls", ""},        // lead, NULs, lead, NUL, 0x01
  };
  for (const auto& [fixture, name] : cases) {
    SCOPED_TRACE(fixture);
    std::ifstream in(std::string(TV_FIXTURE_DIR) + "/fuzz/" + fixture, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing fixture reads as an empty stream, so this size check stops the case before parsing
    // proves nothing.
    ASSERT_GE(file.size(), kSignTimeHeadSize);
    const auto c = ParseSignTime(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->font.name, name);
    // Writing the parsed font and reading it again must give the same trimmed name.
    EXPECT_EQ(ParseSignTime(BuildSignTimeFile(1, c->areas, c->font))->font.name, name);
  }
}

TEST(SignTimeFile, ReadingChecksCountSizeAndSlots) {
  const SignTimeFont font{"Arial", 12};
  TimeAreaSlots one;
  one[1] = Area(1, 1);
  const Bytes base = BuildSignTimeFile(1, one, font);

  // Two records for slot 4: the later one stands. Slots 0 and 9 are dropped.
  Bytes f(base.begin(), base.begin() + 31);
  f[2] = 4;
  // The count byte says 4 and four records follow, so only their slot values decide what is kept.
  for (const TTimeAreaRecord& r : {Area(1, 4, 8), Area(1, 0), Area(1, 4, 16), Area(1, 9)})
    f.insert(f.end(), r.bytes.begin(), r.bytes.end());
  f.push_back(0xAA);
  auto c = ParseSignTime(f);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->areas.UsedCount(), 1);
  EXPECT_EQ(c->areas[4].X(), 16);

  // A count the file does not hold, or more than eight slots.
  Bytes shortFile = base;
  shortFile[2] = 2;
  // Reading rejects a count of 2 with only one record present, and a count of 9 even with all nine
  // records in place. A file shorter than the head is rejected too.
  EXPECT_FALSE(ParseSignTime(shortFile));
  Bytes nine(31 + 40 * 9 + 1, 0);
  nine[2] = 9;
  EXPECT_FALSE(ParseSignTime(nine));
  EXPECT_FALSE(ParseSignTime(Bytes(30, 0)));
  EXPECT_TRUE(ParseSignTime(Bytes(31, 0)));  // no end mark is no harm
}

class SignTimeFolderTest : public TempProgramFolderTest {};

TEST_F(SignTimeFolderTest, WrittenWholeAndReadBack) {
  TimeAreaSlots slots;
  slots[3] = Area(4, 3);
  // A 500-byte file is in place first. The result must equal the new file exactly, with no tail
  // left from the old one.
  WriteFile("signtime4", Bytes(500, 0x11));
  ASSERT_TRUE(WriteSignTimeFile(folder_, 4, slots, {"Arial", 18}));
  EXPECT_EQ(ReadFile("signtime4"), BuildSignTimeFile(4, slots, {"Arial", 18}));
  const auto c = LoadSignTime(folder_, 4);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->areas[3].bytes, slots[3].bytes);
  EXPECT_FALSE(LoadSignTime(folder_, 5));
}

TEST_F(SignTimeFolderTest, AWriteThatFailsKeepsTheOldFileAndSaysSo) {
  // A directory with content where the file should go makes the final replace fail.
  std::filesystem::create_directories(Dir() / "SignTime4" / "x");
  EXPECT_FALSE(WriteSignTimeFile(folder_, 4, {}, {"Arial", 12}));
  EXPECT_TRUE(std::filesystem::is_directory(Dir() / "SignTime4" / "x"));
  // Afterwards the folder holds only that directory, so the failed write removed its temporary
  // file.
  for (const auto& e : std::filesystem::directory_iterator(Dir()))
    EXPECT_EQ(e.path().filename(), "SignTime4") << "a temporary file was left behind";
}
