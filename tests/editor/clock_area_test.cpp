/*
 * Tests for the clock and temperature bands. They cover the BCD time block, the clock, temperature
 * and model 4 frames each model family builds, and the colour and format codes chosen from list
 * items. They also cover the readers that turn a saved file back into list choices. Screen builds
 * every record from ClockBandScreen at width 256 with a module style and a fixed layout code, so
 * frame bytes that depend on the record are predictable. The read tests check that loading and
 * then building again gives the same bytes, and how missing, empty, short or out-of-range input
 * maps to a file status and to unset or first-entry choices.
 */
#include "editor/clock_area.h"

#include <gtest/gtest.h>

#include "editor/screen_view.h"
#include "support/screen_records.h"
#include "support/temp_program_folder.h"

namespace {

// 2026-03-01 is a Sunday.
const LocalDateTime kSunday = LocalDateTime::Of(2026, 3, 1, 14, 5, 9);

// The layout code is fixed at 0x0105 so frames that carry it have a known byte. In the model 1
// clock file below, its low byte 0x05 sits at index 2.
TScreenRecord Screen(int model, bool clock, bool temperature, int moduleStyle = 0) {
  TScreenRecord r = ClockBandScreen(model, clock, temperature, 256);
  r.SetModuleStyle(static_cast<std::uint8_t>(moduleStyle));
  r.SetLayoutCode(0x0105);
  return r;
}

}  // namespace

// The seven bytes are, in order, seconds, minutes, hours, day, month, weekday and a two-digit
// year, each in BCD. 14:05:09 on 1 March 2026 gives 09 05 14 01 03, then 07 for Sunday (not 0),
// then 26. The year 2000 keeps only its last two digits, 0x00. FromBcd rejects a byte with either
// nibble above 9, as 0x5A and 0xA0 show.
TEST(ClockFrame, TimeBlockIsBcdWithSundaySeven) {
  EXPECT_EQ(ClockTimeBlock(kSunday), (std::array<std::uint8_t, 7>{0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26}));
  EXPECT_EQ(ClockTimeBlock(LocalDateTime::Of(2099, 12, 31, 23, 59, 59)),
            (std::array<std::uint8_t, 7>{0x59, 0x59, 0x23, 0x31, 0x12, 0x04, 0x99}));
  EXPECT_EQ(ClockTimeBlock(LocalDateTime::Of(2000, 1, 3, 0, 0, 0))[6], 0x00);
  EXPECT_EQ(BcdOf(0), 0x00);
  EXPECT_EQ(BcdOf(9), 0x09);
  EXPECT_EQ(BcdOf(10), 0x10);
  EXPECT_EQ(FromBcd(0x99), 99);
  EXPECT_EQ(FromBcd(0x5A), std::nullopt);
  EXPECT_EQ(FromBcd(0xA0), std::nullopt);
}

TEST(ClockFrame, SetTimeOfEachModelFamily) {
  // 0x24 is the centre nibble 0x20 with format nibble 4, as the format-code test below lays out.
  const std::uint8_t format = ClockFormatCode("00:00", BandAlignment::Centre);
  const std::uint8_t colour = ClockColourCode(1, 0);  // "黄"
  EXPECT_EQ(format, 0x24);
  // In both files byte 0 is the screen index plus one, byte 4 is the format and bytes 7 to 13 are
  // the time block. The first screen has a temperature area and the second does not, and the two
  // files differ at bytes 3 and 6.
  EXPECT_EQ(
      BuildClockFile(0, Screen(2, true, true), kSunday, format, colour),
      (Bytes{0x01, 0xC2, 0x0B, 0x03, 0x24, 0x03, 0x01, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0xAA}));
  EXPECT_EQ(
      BuildClockFile(2, Screen(3, true, false), kSunday, format, colour),
      (Bytes{0x03, 0xC2, 0x0B, 0x01, 0x24, 0x03, 0x00, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0xAA}));
  // Models 0-1 carry the layout in byte 2.
  EXPECT_EQ(BuildClockFile(0, Screen(1, true, true), kSunday, format, colour),
            (Bytes{0x01, 0xC1, 0x05, 0x03, 0x08, 0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0x24, 0xAA}));
}

// For model 3, screen index 8 gives 0x09 first. The seven time bytes of 09:00:00 on Tuesday 31
// December 2030 (00 00 09 31 12 02 30) follow 0x07, and the 0x0E argument does not appear.
TEST(ClockFrame, PacketBuilderForEveryCaller) {
  const LocalDateTime t = LocalDateTime::Of(2030, 12, 31, 9, 0, 0);  // a Tuesday
  EXPECT_EQ(BuildClockPacket(Screen(3, true, false), 8, kClockSetCode, t, 0x0E, 1, 1, 0),
            (Bytes{0x09, 0xCD, 0x07, 0x00, 0x00, 0x09, 0x31, 0x12, 0x02, 0x30, 0xAA}));
  // Models 0-1 have no clock set: any command falls back to the 14-byte form.
  EXPECT_EQ(BuildClockPacket(Screen(0, true, false), 0, kClockSetCode, t, 0x0E, 1, 1, 0),
            (Bytes{0x01, 0xCD, 0x00, 0x01, 0x08, 0x00, 0x00, 0x09, 0x31, 0x12, 0x02, 0x30, 0x0E, 0xAA}));
  // Model 4 with the area code gives yet another length, 15 bytes.
  EXPECT_EQ(BuildClockPacket(Screen(4, true, false), 0, kClockAreaCode, t, 0x0E, 1, 2, 0).size(), 15u);
}

// Each row maps a list item and module style to a clock colour code. Style 0 gives 1, 3, 2 for
// items 0, 1, 2, and style 1 gives 2, 3, 1. Item -1 (no selection) counts as item 0, and styles 2
// and 7 give 0 for every item. The temperature code equals the clock code except that 0 becomes 1.
TEST(ClockFrame, ColourCodeByModuleStyle) {
  struct Row {
    int item, style, code;
  } rows[] = {{0, 0, 1}, {-1, 0, 1}, {1, 0, 3}, {2, 0, 2}, {0, 1, 2}, {-1, 1, 2},
              {1, 1, 3}, {2, 1, 1},  {0, 2, 0}, {1, 7, 0}, {2, 2, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(ClockColourCode(r.item, r.style), r.code) << r.item << " style " << r.style;
    EXPECT_EQ(TemperatureColourCode(r.item, r.style), r.code == 0 ? 1 : r.code)
        << r.item << " style " << r.style;
  }
}

// The high nibble is the alignment (1 left, 2 centre, 3 right) and the low nibble is the format's
// place, 1 to 7, in this list. With no alignment the code is 0 whatever the text. Surrounding
// spaces are trimmed first. Text not in the list, or an empty string, gives 0.
TEST(ClockFrame, FormatCodeOfEveryTextByAlignment) {
  const std::pair<const char*, int> formats[] = {{"2004年01月01日 星期四 00时00分", 1},
                                                 {"2004年01月01日 00时00分", 2},
                                                 {"2004-01-01 Thu 00:00", 3},
                                                 {"00:00", 4},
                                                 {"2004年01月01日 00:00", 5},
                                                 {"2004-01-01 00:00", 6},
                                                 {"01-01 00:00", 7}};
  for (const auto& [text, nibble] : formats) {
    EXPECT_EQ(ClockFormatCode(text, BandAlignment::Left), 0x10 | nibble) << text;
    EXPECT_EQ(ClockFormatCode(text, BandAlignment::Centre), 0x20 | nibble) << text;
    EXPECT_EQ(ClockFormatCode(text, BandAlignment::Right), 0x30 | nibble) << text;
    EXPECT_EQ(ClockFormatCode(text, BandAlignment::None), 0) << text;
    EXPECT_EQ(ClockFormatCode(std::string(" ") + text + "  ", BandAlignment::Left), 0x10 | nibble)
        << "trimmed";
  }
  EXPECT_EQ(ClockFormatCode("00:00:00", BandAlignment::Right), 0);
  EXPECT_EQ(ClockFormatCode("", BandAlignment::Left), 0);
}

TEST(ClockFrame, Model4SettingBytes) {
  Model4ClockChoice c;
  c.date = {true, 4, 1};  // "YYYY-MM-DD", green
  c.time = {true, 3, 0};  // "HH:mm", red
  c.clockAlignment = BandAlignment::Centre;
  // Screen index 1 gives 0x02 first. Each clock part then takes two bytes, date, week and time in
  // turn, holding format item plus one and colour item plus one; a part that is off holds 0xFF
  // 0xFF. Bytes 9 and 10 hold the temperature unit and colour, and byte 11 holds the alignment,
  // centre being 2. Bytes 12 on are the time block and 0xAA.
  const Bytes p = BuildModel4ClockPacket(1, Screen(4, true, false), c, kSunday);
  ASSERT_EQ(p.size(), 20u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 3), (Bytes{0x02, 0xC2, 0x10}));
  EXPECT_EQ(Bytes(p.begin() + 3, p.begin() + 12),
            (Bytes{0x05, 0x02, 0xFF, 0xFF, 0x04, 0x01, 0xFF, 0xFF, 0x02}));
  EXPECT_EQ(Bytes(p.begin() + 12, p.end()), (Bytes{0x09, 0x05, 0x14, 0x01, 0x03, 0x07, 0x26, 0xAA}));

  // Temperature only: the clock parts stay off whatever the boxes say, and
  // the temperature's own alignment and fixed colour numbers count.
  c.temperatureUnitItem = 1;
  c.temperatureColourItem = 1;  // "黄" -> 3
  c.temperatureAlignment = BandAlignment::Left;
  const Bytes t = BuildModel4ClockPacket(0, Screen(4, false, true, 1), c, kSunday);
  // Bytes 3 to 8 are 0xFF even though date and time are still switched on. Unit item 1 is stored
  // as 2, colour item 1 as 3 under style 1, and left alignment as 1.
  EXPECT_EQ(Bytes(t.begin() + 3, t.begin() + 12),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x01}));
  c.temperatureAlignment = BandAlignment::None;
  // With no temperature alignment, byte 11 of a style 0 screen is 0x03.
  EXPECT_EQ(BuildModel4ClockPacket(0, Screen(4, false, true), c, kSunday)[11], 0x03);
}

TEST(TemperatureFrame, UnitColourAndAlignment) {
  // Byte 3 holds the unit in its high nibble and the colour code in its low nibble. Colour item 1
  // under style 0 gives 0x03, and unit 1 with colour item 0 under style 1 gives 0x12. Byte 5 holds
  // the alignment in its high nibble, so centre gives 0x21 and right gives 0x31.
  EXPECT_EQ(BuildTemperatureFile(Screen(1, false, true), 0, {1, 0, BandAlignment::Centre}),
            (Bytes{0x01, 0xCB, 0x00, 0x03, 0x01, 0x21, 0xAA}));
  const Bytes f = BuildTemperatureFile(Screen(3, false, true, 1), 0, {0, 1, BandAlignment::Right});
  EXPECT_EQ(f, (Bytes{0x01, 0xC2, 0x00, 0x12, 0x01, 0x31, 0xAA}));
  // The preview text comes from byte 3 alone, and a byte of 0 gives an empty string.
  EXPECT_EQ(TemperaturePreviewText(f[3]), "温度:32℉");
  EXPECT_EQ(TemperaturePreviewText(0x02), "温度:00℃");
  EXPECT_EQ(TemperaturePreviewText(0x00), "");
  // Models 0 and 1 hide the unit list: a Fahrenheit left selected is not stored.
  EXPECT_EQ(BuildTemperatureFile(Screen(0, false, true), 0, {2, 1, BandAlignment::Left})[3], 0x02);
  EXPECT_EQ(BuildTemperatureFile(Screen(4, false, true), 0, {2, 1, BandAlignment::Left})[3], 0x12);
  // Under style 5 the clock code for item 2 would be 0, so the temperature code becomes 1.
  EXPECT_EQ(BuildTemperatureFile(Screen(2, false, true, 5), 0, {2, 0, BandAlignment::Left})[3], 0x01);
}

class ClockFilesTest : public TempProgramFolderTest {};

// SetTime1 is seeded longer than any clock file, so equality with BuildClockFile shows no old
// bytes survive past the new end. Screen index 0 writes SetTime1 and index 1 writes Temperature2.
// WriteTemperatureFile returns the preview text of the file it wrote.
TEST_F(ClockFilesTest, TheWritersReplaceTheWholeFile) {
  WriteFile("SetTime1", Bytes(40, 0x55));
  WriteClockFile(folder_, 0, Screen(2, true, false), kSunday, 0x14, 1);
  EXPECT_EQ(ReadFile("SetTime1"), BuildClockFile(0, Screen(2, true, false), kSunday, 0x14, 1));
  EXPECT_EQ(WriteTemperatureFile(folder_, Screen(2, false, true), 1, {0, 0, BandAlignment::Left}),
            "温度:00℃");
  EXPECT_EQ(ReadFile("Temperature2"), (Bytes{0x02, 0xC2, 0x00, 0x01, 0x01, 0x11, 0xAA}));
}

TEST_F(ClockFilesTest, NoTemperatureAreaLeavesItsFileAlone) {
  WriteFile("Temperature1", Bytes{1, 2, 3});
  // Without a temperature area the writer returns an empty string, and Temperature1 keeps the
  // three bytes seeded above.
  EXPECT_EQ(WriteTemperatureFile(folder_, Screen(2, true, false), 0, {}), "");
  EXPECT_EQ(ReadFile("Temperature1"), (Bytes{1, 2, 3}));
}

// What the loaders read back, written again, gives the same file: every
// format of each model's list, every alignment, colour and module style.
TEST(ClockSettingsRead, LoadThenSaveIsByteIdentical) {
  // Models 0 to 3 are checked under styles 0 and 1, with the temperature area on for every model
  // except 0. Width 400 widens the screen, since the offered format list depends on width. Model 0
  // is looped over a single colour.
  for (int model = 0; model <= 3; ++model) {
    for (int style = 0; style <= 1; ++style) {
      TScreenRecord rec = Screen(model, true, model > 0);
      rec.SetModuleStyle(static_cast<std::uint8_t>(style));
      rec.SetWidth(400);
      const std::vector<std::string> list = ClockFormats(rec);
      for (const std::string& text : list) {
        for (BandAlignment a : {BandAlignment::Left, BandAlignment::Centre, BandAlignment::Right}) {
          for (int colour = 0; colour < (model == 0 ? 1 : 3); ++colour) {
            const Bytes file =
                BuildClockFile(0, rec, kSunday, ClockFormatCode(text, a), ClockColourCode(colour, style));
            // The reader is given the list length and a colour count of 3 and returns item
            // positions. The check therefore rebuilds the file from the item's text rather than
            // comparing codes.
            const ClockSettingsRead r = ReadClockSettings(rec, file, static_cast<int>(list.size()), 3);
            ASSERT_EQ(r.file, SettingsFile::Read);
            ASSERT_TRUE(r.choice.formatItem && r.choice.alignment);
            const std::string& back = list[static_cast<std::size_t>(*r.choice.formatItem)];
            EXPECT_EQ(BuildClockFile(0, rec, kSunday, ClockFormatCode(back, *r.choice.alignment),
                                     ClockColourCode(r.choice.colourItem, style)),
                      file)
                << "model " << model << " " << text << " colour " << colour << " style " << style;
          }
        }
      }
      for (int colour = 0; colour < 3; ++colour) {
        for (int unit = 0; unit < 2; ++unit) {
          for (BandAlignment a : {BandAlignment::Left, BandAlignment::Centre, BandAlignment::Right}) {
            const Bytes file = BuildTemperatureFile(rec, 0, {colour, unit, a});
            const TemperatureSettingsRead r = ReadTemperatureSettings(rec, file, 3);
            ASSERT_EQ(r.file, SettingsFile::Read);
            ASSERT_TRUE(r.choice.alignment);
            // An unset unit item is taken as 0. Models 0 and 1 do not store a unit when building,
            // so they still rebuild the same bytes.
            const TemperatureChoice back{r.choice.colourItem, r.choice.unitItem.value_or(0),
                                         *r.choice.alignment};
            EXPECT_EQ(BuildTemperatureFile(rec, 0, back), file) << "model " << model << " colour " << colour;
          }
        }
      }
    }
  }
}

TEST(ClockSettingsRead, Model4LoadThenSaveIsByteIdentical) {
  for (int temperature = 0; temperature <= 1; ++temperature) {
    const TScreenRecord rec = Screen(4, true, temperature == 1);
    // Bits 0, 1 and 2 of mask switch date, week and time on. The % spreads keep each part's item
    // and colour inside its list, and clockAlignment takes the enum values 1 to 3 in turn.
    for (int mask = 0; mask < 8; ++mask) {
      for (int item = 0; item < 6; ++item) {
        for (int colour = 0; colour < 3; ++colour) {
          Model4ClockChoice c;
          c.date = {(mask & 1) != 0, item, colour};
          c.week = {(mask & 2) != 0, item % 2, (colour + 1) % 3};
          c.time = {(mask & 4) != 0, item % 4, (colour + 2) % 3};
          c.temperatureUnitItem = item % 2;
          c.temperatureColourItem = colour;
          c.clockAlignment = static_cast<BandAlignment>(1 + item % 3);
          const Bytes file = BuildModel4ClockPacket(0, rec, c, kSunday);
          const Model4SettingsRead r = ReadModel4Settings(file, 3, 3);
          Model4ClockChoice back;
          back.date = r.date;
          back.week = r.week;
          back.time = r.time;
          back.temperatureUnitItem = r.temperatureUnitItem.value_or(0);
          back.temperatureColourItem = r.temperatureColourItem.value_or(0);
          // A button the load does not set keeps its state.
          back.clockAlignment = r.clockAlignment.value_or(c.clockAlignment);
          back.temperatureAlignment = r.temperatureAlignment.value_or(c.temperatureAlignment);
          EXPECT_EQ(BuildModel4ClockPacket(0, rec, back, kSunday), file)
              << mask << " " << item << " " << colour;
        }
      }
    }
  }
}

TEST(ClockSettingsRead, CodesToControls) {
  const TScreenRecord m3 = Screen(3, true, false);
  // 0x35 is right alignment with nibble 5, read back as item 4 on model 3's seven-item list.
  // Colour code 2 reads back as item 2 under style 0.
  Bytes f = BuildClockFile(0, m3, kSunday, 0x35, 2);
  ClockSettingsRead r = ReadClockSettings(m3, f, 7, 3);
  EXPECT_EQ(r.choice.formatItem, 4);
  EXPECT_EQ(r.choice.alignment, BandAlignment::Right);
  EXPECT_EQ(r.choice.colourItem, 2);

  // Model 0's shorter list: "00:00", "Thu", "00时00分", "星期四".
  const TScreenRecord m0 = Screen(0, true, false);
  // Model 0 maps nibble 1 to item 3 and nibble 3 to item 1 of its four-item list.
  EXPECT_EQ(ReadClockSettings(m0, BuildClockFile(0, m0, kSunday, 0x11, 1), 4, 3).choice.formatItem, 3);
  EXPECT_EQ(ReadClockSettings(m0, BuildClockFile(0, m0, kSunday, 0x23, 1), 4, 3).choice.formatItem, 1);
  // Formats model 0 does not offer, and code 0, change nothing.
  for (std::uint8_t code : {0x15, 0x16, 0x17, 0x00, 0x40}) {
    const ClockSettingsRead n = ReadClockSettings(m0, BuildClockFile(0, m0, kSunday, code, 1), 4, 3);
    EXPECT_FALSE(n.choice.formatItem) << int(code);
    EXPECT_FALSE(n.choice.alignment) << int(code);
  }
  // A format nibble with an unknown alignment nibble selects the item only.
  r = ReadClockSettings(m3, BuildClockFile(0, m3, kSunday, 0x04, 1), 7, 3);
  // 0x04 has format nibble 4 and alignment nibble 0, giving item 0 with the alignment left unset.
  EXPECT_EQ(r.choice.formatItem, 0);
  EXPECT_FALSE(r.choice.alignment);

  const TScreenRecord t = Screen(2, false, true);
  // 0x13 gives unit item 1 and colour code 3, read back as colour item 1, and 0x21 gives centre.
  // In the odd file, colour code 1 reads back as item 0, while unit nibble 2 and alignment nibble
  // 4 are unknown, so both stay unset.
  const TemperatureSettingsRead tr = ReadTemperatureSettings(t, Bytes{1, 0xC2, 0, 0x13, 1, 0x21, 0xAA}, 3);
  EXPECT_EQ(tr.choice.alignment, BandAlignment::Centre);
  EXPECT_EQ(tr.choice.colourItem, 1);
  EXPECT_EQ(tr.choice.unitItem, 1);
  const TemperatureSettingsRead odd = ReadTemperatureSettings(t, Bytes{1, 0xC2, 0, 0x21, 1, 0x41, 0xAA}, 3);
  EXPECT_EQ(odd.choice.colourItem, 0);
  EXPECT_FALSE(odd.choice.alignment);
  EXPECT_FALSE(odd.choice.unitItem);
}

TEST(ClockSettingsRead, MissingEmptyAndShortFiles) {
  const TScreenRecord m2 = Screen(2, true, true), m1 = Screen(1, true, true);
  // nullopt reads as Missing with colour item 0 and no format, and zero bytes read as Empty.
  // Models 2 and 3 keep the format at offset 4 and the colour after it, so five bytes read as
  // Unreadable and six as Read.
  const ClockSettingsRead missing = ReadClockSettings(m2, std::nullopt, 7, 3);
  EXPECT_EQ(missing.file, SettingsFile::Missing);
  EXPECT_EQ(missing.choice.colourItem, 0);
  EXPECT_FALSE(missing.choice.formatItem);
  EXPECT_EQ(ReadClockSettings(m2, Bytes{}, 7, 3).file, SettingsFile::Empty);
  EXPECT_EQ(ReadClockSettings(m2, Bytes(5, 0x24), 7, 3).file, SettingsFile::Unreadable);
  EXPECT_EQ(ReadClockSettings(m2, Bytes(6, 0x24), 7, 3).file, SettingsFile::Read);
  // Models 0-1 read the format at offset 12.
  EXPECT_EQ(ReadClockSettings(m1, Bytes(12, 0x24), 7, 3).file, SettingsFile::Unreadable);
  EXPECT_EQ(ReadTemperatureSettings(m2, Bytes{}, 3).file, SettingsFile::Empty);
  // The temperature reader needs the alignment byte at offset 5, so a five-byte file is
  // Unreadable.
  EXPECT_EQ(ReadTemperatureSettings(m2, Bytes{1, 0xC2, 0, 1, 1}, 3).file, SettingsFile::Unreadable);
  EXPECT_EQ(ReadModel4Settings(Bytes{}, 3, 3).file, SettingsFile::Empty);
  // Model 4 keeps the bytes a short file holds.
  const Model4SettingsRead m4 = ReadModel4Settings(Bytes{1, 0xC2, 0x10, 0x02, 0x03}, 3, 3);
  // Stored values 0x02 and 0x03 give date format item 1 and colour item 2. Week and alignment lie
  // past the end, so they read as off and unset.
  EXPECT_EQ(m4.file, SettingsFile::Read);
  EXPECT_TRUE(m4.date.on);
  EXPECT_EQ(m4.date.formatItem, 1);
  EXPECT_EQ(m4.date.colourItem, 2);
  EXPECT_FALSE(m4.week.on);
  EXPECT_FALSE(m4.clockAlignment);
}

// A code the lists cannot show selects the first entry, and the frame built
// from that choice carries a valid code again.
TEST(ClockSettingsRead, BadIndexesSelectTheFirstEntry) {
  const TScreenRecord m2 = Screen(2, true, false);
  // "星期四" (item 6) on a sign narrow enough to offer two formats.
  ClockSettingsRead r = ReadClockSettings(m2, BuildClockFile(0, m2, kSunday, 0x21, 3), 2, 3);
  EXPECT_EQ(r.choice.formatItem, 0);
  // Green on a one-colour list.
  r = ReadClockSettings(m2, BuildClockFile(0, m2, kSunday, 0x24, 2), 7, *ColourItemsOffered(1));
  EXPECT_EQ(r.choice.colourItem, 0);

  // Every byte starts as 0xFF, and the bytes set below are invalid either as a format (0 or too
  // large) or as a colour.
  Bytes m4(20, 0xFF);
  m4[3] = 9, m4[4] = 0;      // date format and colour out of range
  m4[5] = 0, m4[6] = 7;      // week format 0
  m4[7] = 5, m4[8] = 0xFF;   // time format and colour out of range
  m4[9] = 3, m4[10] = 0x40;  // unit and temperature colour out of range
  m4[11] = 2;
  // A part whose bytes are not 0xFF reads as on even when its values are out of range, and then
  // takes item 0 for both format and colour. Alignment byte 2 reads as centre for the clock, since
  // clock parts are on.
  const Model4SettingsRead b = ReadModel4Settings(m4, 3, 3);
  for (const ClockPartChoice* p : {&b.date, &b.week, &b.time}) {
    EXPECT_TRUE(p->on);
    EXPECT_EQ(p->formatItem, 0);
    EXPECT_EQ(p->colourItem, 0);
  }
  EXPECT_EQ(b.temperatureUnitItem, 0);
  EXPECT_EQ(b.temperatureColourItem, 0);
  EXPECT_EQ(b.clockAlignment, BandAlignment::Centre);
  Model4ClockChoice again;
  again.date = b.date, again.week = b.week, again.time = b.time;
  // Building again stores each item 0 as 1, so bytes 3 to 10 all become 1 and valid codes replace
  // the bad ones.
  const Bytes rebuilt = BuildModel4ClockPacket(0, Screen(4, true, true), again, kSunday);
  EXPECT_EQ(Bytes(rebuilt.begin() + 3, rebuilt.begin() + 11), (Bytes{1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(ClockSettingsRead, Model4AlignmentGoesToTheClockOrTheTemperature) {
  // With every clock byte 0xFF, alignment byte 1 goes to the temperature as left, and colour byte
  // 3 reads as item 1. Once time format and colour are set, the same byte goes to the clock and
  // the temperature alignment stays unset.
  Bytes f(20, 0xFF);
  f[9] = 1, f[10] = 3, f[11] = 1;
  Model4SettingsRead r = ReadModel4Settings(f, 3, 3);
  EXPECT_FALSE(r.clockAlignment);
  EXPECT_EQ(r.temperatureAlignment, BandAlignment::Left);
  EXPECT_EQ(r.temperatureColourItem, 1);
  f[7] = 1, f[8] = 1;
  r = ReadModel4Settings(f, 3, 3);
  EXPECT_EQ(r.clockAlignment, BandAlignment::Left);
  EXPECT_FALSE(r.temperatureAlignment);
  // ColourItemsOffered gives no count for 0 and a count of 3 for 2.
  EXPECT_EQ(ColourItemsOffered(0), std::nullopt);
  EXPECT_EQ(ColourItemsOffered(2), 3);
}
