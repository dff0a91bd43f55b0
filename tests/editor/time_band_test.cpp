/*
 * Tests the clock and temperature band. ClockPreviewText turns one of a set of fixed sample
 * formats into text for a given moment. PlaceBandTexts and Model4BandRuns lay the texts out as
 * runs at 8 pixels per GBK byte. UpdateTimeTemperatureBand writes a screen's SetTime and
 * Temperature files, named from the screen index plus one, and returns the runs and control states
 * the window shows.
 */
#include "editor/time_band.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/io_error.h"
#include "support/screen_records.h"
#include "support/temp_program_folder.h"

namespace {

const LocalDateTime kSunday = LocalDateTime::Of(2026, 3, 1, 9, 7, 30);

TScreenRecord Screen(int model, bool clock, bool temperature, int width = 128) {
  return ClockBandScreen(model, clock, temperature, width);
}

}  // namespace

TEST(ClockPreview, EveryFormatWithFixedWeekdayNames) {
  const std::pair<const char*, const char*> rows[] = {
      {"00:00", "09:07"},
      {"01-01 00:00", "03-01 09:07"},
      {"2004-01-01 00:00", "2026-03-01 09:07"},
      {"2004年01月01日 00:00", "2026年03月01日 09:07"},
      {"2004-01-01 Thu 00:00", "2026-03-01 Sun 09:07"},
      {"2004年01月01日 00时00分", "2026年03月01日  09时07分"},
      {"2004年01月01日 星期四 00时00分", "2026年03月01日 星期日 09时07分"},
      {"HH:mm", ""},
  };
  // The format is matched as a whole sample string, so a pattern such as HH:mm that is not one of
  // them yields empty text. The 时/分 format keeps two blanks before the hour.
  for (const auto& [format, text] : rows) EXPECT_EQ(ClockPreviewText(format, kSunday), text) << format;
  const LocalDateTime wednesday = LocalDateTime::Of(2026, 3, 4, 23, 0, 0);
  EXPECT_EQ(ClockPreviewText("2004-01-01 Thu 00:00", wednesday), "2026-03-04 Wed 23:00");
  EXPECT_EQ(ClockPreviewText("2004年01月01日 星期四 00时00分", wednesday), "2026年03月04日 星期三 23时00分");
  EXPECT_EQ(ClockPreviewText("2004-01-01 Thu 00:00", LocalDateTime::Of(2026, 3, 7, 0, 0, 0)),
            "2026-03-07 Sat 00:00");
}

TEST(BandPlacement, ClockAndTemperatureTakeTheClockAlignment) {
  const std::string k = "09:07", t = "温度:00℃";
  ASSERT_EQ(BandTextBytes(t), 9);
  const auto at = [&](BandAlignment a) {
    const auto runs = PlaceBandTexts(k, LedColour::Red, t, LedColour::Green, a, BandAlignment::Left, 128);
    return std::pair{runs.at(0).x, runs.at(1).x};
  };
  // Clock and temperature share one line with one 8-pixel cell between them. 5 + 1 + 9 = 15 bytes
  // take 120 pixels and leave 8 of 128, so Right starts at 8 and Centre at 4, and the temperature
  // starts 48 pixels later. The temperature's own alignment is ignored while a clock is shown.
  EXPECT_EQ(at(BandAlignment::Right), (std::pair{8, 56}));
  EXPECT_EQ(at(BandAlignment::Centre), (std::pair{4, 52}));
  EXPECT_EQ(at(BandAlignment::Left), (std::pair{0, 48}));
  const auto runs = PlaceBandTexts(k, LedColour::Yellow, t, LedColour::Green, BandAlignment::Left,
                                   BandAlignment::Right, 128);
  EXPECT_EQ(runs.at(0), (BandRun{k, LedColour::Yellow, 0}));
  EXPECT_EQ(runs.at(1), (BandRun{t, LedColour::Green, 48}));
}

TEST(BandPlacement, OneTextAlone) {
  const std::string k = ClockPreviewText("2004年01月01日 00时00分", kSunday);
  ASSERT_EQ(BandTextBytes(k), 24);  // both blanks counted
  // 24 bytes take 192 of 256 pixels, so Right starts at 64 and Centre at 32.
  EXPECT_EQ(
      PlaceBandTexts(k, LedColour::Red, "", LedColour::Red, BandAlignment::Right, BandAlignment::Left, 256)
          .at(0)
          .x,
      64);
  EXPECT_EQ(
      PlaceBandTexts(k, LedColour::Red, "", LedColour::Red, BandAlignment::Centre, BandAlignment::Left, 256)
          .at(0)
          .x,
      32);
  // Without a clock the temperature's own buttons count; div rounds towards zero.
  const std::string t = "温度:00℃";
  // The 72-pixel temperature overflows a 64-pixel band by 8, and half of -8 gives -4.
  EXPECT_EQ(
      PlaceBandTexts("", LedColour::Red, t, LedColour::Red, BandAlignment::Left, BandAlignment::Centre, 64)
          .at(0)
          .x,
      -4);
  // Right alignment gives 128 - 72 = 56.
  EXPECT_EQ(
      PlaceBandTexts("", LedColour::Red, t, LedColour::Red, BandAlignment::Left, BandAlignment::Right, 128)
          .at(0)
          .x,
      56);
  EXPECT_TRUE(
      PlaceBandTexts("", LedColour::Red, "", LedColour::Red, BandAlignment::Left, BandAlignment::Left, 128)
          .empty());
}

TEST(BandPlacement, Model4ShowsThePatterns) {
  const std::uint8_t s[9] = {5, 2, 0xFF, 0xFF, 4, 1, 0xFF, 0xFF, 2};
  // Runs follow one another by byte width: the 10-byte date run takes 80 pixels, so the time run
  // starts at 80.
  const auto runs = Model4BandRuns(s, 128);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (BandRun{"YYYY-MM-DD", LedColour::Green, 0}));
  EXPECT_EQ(runs[1], (BandRun{" HH:mm", LedColour::Red, 80}));

  const std::uint8_t all[9] = {1, 3, 1, 1, 1, 2, 2, 9, 3};
  const auto r = Model4BandRuns(all, 256);
  // "YYYY年MM月DD日 星期一 HH时mm分ss秒 温度:25℉": 14 + 7 + 13 + 10 bytes.
  ASSERT_EQ(r.size(), 4u);
  // The 44 bytes are right-aligned on 256. Each later run starts after the bytes before it: 14,
  // then 14 + 7 + 13 = 34. Settings that are all 0xFF show nothing.
  EXPECT_EQ(r[0].x, 256 - 44 * 8);
  EXPECT_EQ(r[1], (BandRun{" 星期一", LedColour::Red, r[0].x + 14 * 8}));
  EXPECT_EQ(r[3], (BandRun{" 温度:25℉", LedColour::Black, r[0].x + 34 * 8}));
  EXPECT_TRUE(Model4BandRuns(std::vector<std::uint8_t>(9, 0xFF), 128).empty());
}

class BandRefreshTest : public TempProgramFolderTest {};

TEST_F(BandRefreshTest, RefreshWritesBothFramesAndPlacesTheTexts) {
  BandControls c;
  c.clock = {"00:00", BandAlignment::Right, 1};
  c.temperature = {2, 1, BandAlignment::Left};
  // Screen index 0 writes SetTime1 and Temperature1. The clock's Right alignment places the texts
  // at 8 and 56, as in the placement test.
  const BandRefresh r = UpdateTimeTemperatureBand(folder_, Screen(2, true, true), 0, c, kSunday);
  EXPECT_EQ(ReadFile("SetTime1"), (Bytes{0x01, 0xC2, 0x0B, 0x03, 0x34, 0x03, 0x01, 0x30, 0x07, 0x09, 0x01,
                                         0x03, 0x07, 0x26, 0xAA}));
  EXPECT_EQ(ReadFile("Temperature1"), (Bytes{0x01, 0xC2, 0x00, 0x12, 0x01, 0x11, 0xAA}));
  EXPECT_EQ(r.width, 128);
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[0], (BandRun{"09:07", LedColour::Yellow, 8}));
  EXPECT_EQ(r.runs[1], (BandRun{"温度:32℉", LedColour::Green, 56}));
  EXPECT_FALSE(r.temperatureGroupEnabled);
  EXPECT_EQ(r.clockColourShown, true);
}

TEST_F(BandRefreshTest, Model0HidesTheClockColourAndStoresRed) {
  BandControls c;
  c.clock = {"00:00", BandAlignment::Left, 2};
  // Model 0 hides the clock colour choice and writes red whatever item was chosen. Without a
  // temperature, no Temperature1 is written.
  const BandRefresh r = UpdateTimeTemperatureBand(folder_, Screen(0, true, false), 0, c, kSunday);
  EXPECT_EQ(r.clockColourShown, false);
  EXPECT_EQ(ReadFile("SetTime1")[3], 0x01);
  EXPECT_EQ(r.runs.at(0).colour, LedColour::Red);
  EXPECT_TRUE(r.temperatureGroupEnabled);
  EXPECT_FALSE(FileExists("Temperature1"));
}

TEST_F(BandRefreshTest, TemperatureOnlyAndModel4) {
  BandControls c;
  c.temperature = {0, 0, BandAlignment::Centre};
  BandRefresh r = UpdateTimeTemperatureBand(folder_, Screen(3, false, true), 0, c, kSunday);
  EXPECT_FALSE(FileExists("SetTime1"));
  EXPECT_TRUE(r.temperatureGroupEnabled);
  EXPECT_FALSE(r.clockColourShown);
  // A lone 72-pixel temperature centred on 128 starts at (128 - 72) / 2 = 28.
  EXPECT_EQ(r.runs.at(0), (BandRun{"温度:00℃", LedColour::Red, 28}));

  c.model4.time = {true, 3, 0};
  c.model4.clockAlignment = BandAlignment::Right;
  // Screen index 1 writes SetTime2, whose bytes must match BuildModel4ClockPacket for the same
  // settings.
  r = UpdateTimeTemperatureBand(folder_, Screen(4, true, true), 1, c, kSunday);
  const Bytes f = ReadFile("SetTime2");
  EXPECT_EQ(f, BuildModel4ClockPacket(1, Screen(4, true, true), c.model4, kSunday));
  EXPECT_FALSE(FileExists("Temperature2"));  // model 4 carries it in SetTime<N>
  EXPECT_FALSE(r.temperatureGroupEnabled);
  ASSERT_EQ(r.runs.size(), 2u);
  // The two runs total 15 bytes and are right-aligned: 128 - 120 = 8.
  EXPECT_EQ(r.runs[0], (BandRun{"HH:mm", LedColour::Red, 128 - 15 * 8}));
}

TEST_F(BandRefreshTest, AFolderThatCannotBeWrittenThrows) {
  // A folder in the file's place: the rename over it fails as a full disk
  // or a read-only folder would.
  std::filesystem::create_directory(Dir() / "SetTime1");
  std::filesystem::create_directory(Dir() / "SetTime1" / "x");
  BandControls c;
  c.clock = {"00:00", BandAlignment::Left, 0};
  // Where WriteSignTimeFile returns false, a failed band write surfaces as an IoError.
  EXPECT_THROW(UpdateTimeTemperatureBand(folder_, Screen(2, true, false), 0, c, kSunday), IoError);
}
