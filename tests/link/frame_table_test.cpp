/*
 * Checks the command codes and byte frames built for each screen model against literal byte
 * vectors, grouped by builder. A shared Screen helper fixes colour mode, divider, memory and
 * layout, so only the model and size vary between cases. Most expected frames start with the
 * screen address and end in 0xAA. Builders with no form for a model return an empty vector. The
 * merge builders return a value that tests false when their inputs are too short or the model has
 * no merged form.
 */
#include <gtest/gtest.h>

#include "editor/time_areas.h"
#include "link/command_frame.h"

namespace {
// Width 256 and height 128 are the defaults. The other fields are fixed so every expected vector
// can be written as constant bytes.
TScreenRecord Screen(int model, int width = 256, int height = 128) {
  TScreenRecord r;
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetWidth(width);
  r.SetHeight(height);
  r.SetColourMode(1);
  r.SetDividerCode(4);
  r.SetMemoryKB(512);
  r.SetLayoutCode(2);
  return r;
}
}  // namespace

// Each row checks all five code functions for one model. The rows show that models 0 and 1 get the
// same codes, and so do models 2, 3 and 4.
TEST(CommandCodes, DifferByModel) {
  struct Row {
    int model;
    std::uint8_t params, main, subtitle, clock, temperature;
  };
  for (const Row& r : {Row{0, 0xC0, 0xC2, 0xC5, 0xC1, 0xCB}, Row{1, 0xC0, 0xC2, 0xC5, 0xC1, 0xCB},
                       Row{2, 0xC1, 0xD1, 0xD2, 0xC2, 0xC2}, Row{3, 0xC1, 0xD1, 0xD2, 0xC2, 0xC2},
                       Row{4, 0xC1, 0xD1, 0xD2, 0xC2, 0xC2}}) {
    // SCOPED_TRACE tags a failure with the model, since every row runs through the same five
    // EXPECTs.
    SCOPED_TRACE(r.model);
    EXPECT_EQ(ScreenParamsCode(r.model), r.params);
    EXPECT_EQ(MainAreaCode(r.model), r.main);
    EXPECT_EQ(SubtitleCode(r.model), r.subtitle);
    EXPECT_EQ(ClockAreaCode(r.model), r.clock);
    EXPECT_EQ(TemperatureCode(r.model), r.temperature);
  }
}

// The builders run while the array is initialised, before the loop, so a builder that throws fails
// the whole test rather than one row.
TEST(CommandFrames, OfEachModel) {
  struct Row {
    const char* what;
    Bytes frame, expected;
  };
  // Traced through the clock-set rows: 8:09:10 on 5 March 2007 goes out in BCD as seconds,
  // minutes, hours, day, month, weekday, year, that is 0x10 0x09 0x08 0x05 0x03 0x01 0x07.
  const FrameDateTime t = FrameDateTime::Of(2007, 3, 5, 8, 9, 10);
  const Row rows[] = {
      {"params 320x96 m2",
       ScreenParamsFrame(Screen(2, 320, 96), 3),
       {3, 0xC1, 0x08, 0x01, 0x40, 0x00, 0x60, 1, 4, 1, 0xFF, 0xAA}},
      {"params m0",
       ScreenParamsFrame(Screen(0, 320, 96), 1),
       {1, 0xC0, 0x08, 0x01, 0x40, 0x00, 0x60, 1, 4, 1, 0xFF, 0xAA}},
      {"empty main m1", EmptyMainAreaFrame(Screen(1), 2), {2, 0xC2, 2, 2, 1, 0, 0, 0, 1, 0xAA}},
      {"empty main m3", EmptyMainAreaFrame(Screen(3), 2), {2, 0xD1, 2, 2, 1, 0, 0, 0, 1, 0xAA}},
      {"power on", ForcePowerFrame(4, 0), {4, 0xC4, 1, 0x00, 0xAA}},
      {"power off", ForcePowerFrame(4, 0xFF), {4, 0xC4, 1, 0xFF, 0xAA}},
      {"lock m1", LockFrame(1, 5, 3), {5, 0xC9, 1, 3, 0xAA}},
      {"lock m2", LockFrame(2, 5, 3), {5, 0xC5, 2, 0xFF, 3, 0xAA}},
      {"unlock m1", UnlockFrame(1, 5), {5, 0xCA, 1, 0, 0xAA}},
      {"unlock m4", UnlockFrame(4, 5), {5, 0xC5, 2, 0, 0, 0xAA}},
      {"lock m0", LockFrame(0, 5, 3), {}},
      {"reset m1", SystemResetFrame(1, 6), {6, 0xCD, 1, 0, 0xAA}},
      {"reset m3", SystemResetFrame(3, 6), {6, 0xCF, 0, 0xAA}},
      {"reset m0", SystemResetFrame(0, 6), {}},
      {"clock set m2",
       ClockSetFrame(Screen(2), 1, t),
       {1, 0xCD, 0x07, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0xAA}},
      {"clock set m0",
       ClockSetFrame(Screen(0), 1, t),
       {1, 0xC1, 2, 1, 0x08, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0x0E, 0xAA}},
      {"glyph", GlyphDataFrame(2, Bytes{8, 16, 0xAA, 0x55}), {2, 0xD5, 0x2A, 8, 16, 0xAA, 0x55, 0xAA}},
      {"net address",
       SetNetAddressFrame(1, {192, 168, 0, 9}, 0x1234),
       {1, 0xD6, 6, 192, 168, 0, 9, 0x34, 0x12, 0xAA}},
  };
  // Streaming r.what names the failing row, because a vector mismatch alone does not say which
  // builder produced it.
  for (const Row& r : rows) EXPECT_EQ(r.frame, r.expected) << r.what;
}

// Only model 4 appends scan mode, data flow pattern and data flow (5, 6, 1) before the 0xAA. The
// bytes after the address otherwise match the model 2 params row in OfEachModel.
TEST(CommandFrames, ScreenParamsOfModel4CarryScanSettings) {
  TScreenRecord r = Screen(4, 320, 96);
  r.SetScanMode(5);
  r.SetDataFlowPattern(6);
  r.SetDataFlow(1);
  EXPECT_EQ(ScreenParamsFrame(r, 1),
            (Bytes{1, 0xC1, 0x08, 0x01, 0x40, 0x00, 0x60, 1, 4, 1, 0xFF, 5, 6, 1, 0xAA}));
}

TEST(DateTimeBlock, IsBcdWithSundaySeven) {
  // Each decimal digit takes one nibble, so 59 becomes 0x59 and 7 becomes 0x07.
  EXPECT_EQ(Bcd(59), 0x59);
  EXPECT_EQ(Bcd(7), 0x07);
  // 2026-03-01 is a Sunday; 2030-12-31 a Tuesday.
  const auto sunday = DateTimeBlock(FrameDateTime::Of(2026, 3, 1, 14, 5, 9));
  // The block runs seconds, minutes, hours, day, month, weekday, year. 14:05:09 on 1 March 2026
  // gives 09 05 14 01 03, then 07 for the weekday, then 26 for the year without its century.
  EXPECT_EQ(Bytes(sunday.begin(), sunday.end()), (Bytes{0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26}));
  TScreenRecord m3 = Screen(3);
  // Model 3's clock-set frame wraps the same seven-byte block after 0xCD and 0x07. The Tuesday
  // goes out as weekday 0x02.
  EXPECT_EQ(ClockSetFrame(m3, 9, FrameDateTime::Of(2030, 12, 31, 9, 0, 0)),
            (Bytes{9, 0xCD, 0x07, 0x00, 0x00, 0x09, 0x31, 0x12, 0x02, 0x30, 0xAA}));
}

// Both merges take the clock frame and one byte of the temperature frame, its byte 3 (0x21 here).
TEST(CommandFrames, ClockAndTemperatureAreMergedPerModel) {
  const FrameDateTime t = FrameDateTime::Of(2026, 3, 1, 14, 5, 9);
  const Bytes temperature{1, 0xCB, 0x00, 0x21, 0x01, 0x02, 0xAA};
  // Model 1: the clock colour moves to byte 2, the temperature byte takes 3.
  const Bytes c1 = ClockAreaFrame01(1, 0xC1, 2, 3, t, 0x24);
  EXPECT_EQ(*ClockTemperatureFrame(1, c1, temperature),
            (Bytes{1, 0xCC, 3, 0x21, 0x08, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0x24, 0xAA}));
  // For model 2 the merged frame is the clock frame unchanged, except for byte 6, which takes the
  // temperature byte.
  const Bytes c2 = ClockAreaFrame23(1, 3, 0x24, 3, 1, t);
  Bytes merged2 = c2;
  merged2[6] = 0x21;
  EXPECT_EQ(*ClockTemperatureFrame(2, c2, temperature), merged2);
  // Files too short for the bytes the merge takes are refused.
  EXPECT_FALSE(ClockTemperatureFrame(2, Bytes(c2.begin(), c2.begin() + 10), temperature));
  // A 3-byte temperature frame has no byte 3 to take, so model 1 refuses it. Model 4 has no merged
  // form at all.
  EXPECT_FALSE(ClockTemperatureFrame(1, c1, Bytes{1, 0xCB, 0}));
  EXPECT_FALSE(ClockTemperatureFrame(4, c2, temperature));
}

// The 0x0B after the code counts the 11 bytes up to the 0xAA: 2, 0x02, 1, the temperature byte
// 0x21 and the seven date bytes.
TEST(CommandFrames, TemperatureOnlyFrameOfModels2And3) {
  const FrameDateTime t = FrameDateTime::Of(2026, 3, 1, 14, 5, 9);
  const Bytes temperature{1, 0xC2, 0x00, 0x21, 0x01, 0x02, 0xAA};
  const Bytes alone = *TemperatureOnlyFrame23(1, temperature, t, false);
  EXPECT_EQ(alone, (Bytes{1, 0xC2, 0x0B, 2, 0x02, 1, 0x21, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0xAA}));
  // Setting the flag puts 3 in byte 3 where it would otherwise be 2.
  EXPECT_EQ((*TemperatureOnlyFrame23(1, temperature, t, true))[3], 3);
  // A temperature frame cut after byte 3 is refused even though the byte that gets copied is
  // present.
  EXPECT_FALSE(TemperatureOnlyFrame23(1, Bytes{1, 0xC2, 0, 0x21}, t, false));
}

// Fields are written little-endian at their record offsets but leave big-endian. Offset 16's 20
// goes out as 00 14, ahead of offset 12's 300 as 01 2C.
TEST(CommandFrames, SignTimeItemsPutYBeforeX) {
  Bytes area(kTimeAreaRecordSize, 0);
  PutI32LE(area, 0, 1);
  PutI32LE(area, 4, 2);  // slot
  area[8] = 2;           // count-down
  PutI32LE(area, 12, 300);
  PutI32LE(area, 16, 20);
  PutI32LE(area, 20, 2);  // green
  area[25] = 1;           // minutes
  // The seven bytes at offsets 31 to 37 end the item as they stand.
  for (int i = 0; i < 7; ++i) area[31 + i] = static_cast<std::uint8_t>(0x10 + i);
  area[38] = 20;  // century, not sent
  TTimeAreaRecord record;
  std::copy(area.begin(), area.end(), record.bytes.begin());
  const auto item = BuildSignTimeItem(record);
  EXPECT_EQ(Bytes(item.begin(), item.end()),
            (Bytes{0x02, 0x02, 0x00, 0x14, 0x01, 0x2C, 0x02, 0x00, 0x01, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}));
  const std::array<std::array<std::uint8_t, kSignTimeItemSize>, 1> one{item};
  const Bytes frame = SignTimeFrame(4, one);
  // One 21-byte item plus address, code, count and 0xAA makes 25 bytes. frame[2] is the item
  // count, 0 when there are no items.
  EXPECT_EQ(frame.size(), 25u);
  EXPECT_EQ(frame[2], 1);
  EXPECT_EQ(frame.back(), 0xAA);
  EXPECT_EQ(SignTimeFrame(4, {}), (Bytes{4, 0xC7, 0x00, 0xAA}));
}

// Each of the three groups keeps its four bytes. Disabled groups are filled with 0xFF, and enabled
// group 1 sends BCD minutes before hours for each of its two times.
TEST(CommandFrames, SchedulesKeepGroupPlaces) {
  std::array<TimedPowerGroup, 3> power{};
  power[1] = {true, 7, 30, 22, 5};
  EXPECT_EQ(TimedPowerFrame(2, power), (Bytes{2, 0xC3, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x07, 0x05, 0x22,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xAA}));
  std::array<BrightnessGroup, 3> light{};
  light[0] = {true, 6, 45, 9};
  // 0x0B again counts the bytes up to 0xAA. Group 0 sends 45 before 6, then 9.
  EXPECT_EQ(BrightnessFrame(3, 1, 15, light),
            (Bytes{3, 0xC8, 0x0B, 1, 15, 0x45, 0x06, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}));
  // Outside the timed mode the groups carry nothing.
  EXPECT_EQ(BrightnessFrame(3, 0, 15, light)[5], 0xFF);
  // The FPGA frame alone puts 0x55 ahead of the address.
  EXPECT_EQ(FpgaFrame(7, Bytes{0xAA, 0x55}), (Bytes{0x55, 7, 0xAA, 0x55, 0xAA}));
}
