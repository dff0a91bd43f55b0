#pragma once
// The clock and temperature areas of a screen's top band. The card draws the
// time and measures the temperature itself; the editor only tells it which
// format, colour and alignment to use, and keeps each area's settings frame in
// a work file: SetTime<N> (clock, and on model 4 the temperature too) and
// Temperature<N>. The frames are always rebuilt whole from the controls'
// choices, never patched, so a reader that finds a bad code can fall back to
// the first entry and the next refresh stores a valid one.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/screen_table.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/work_folder.h"

enum class BandAlignment : std::uint8_t { None = 0, Left = 1, Centre = 2, Right = 3 };

inline constexpr std::uint8_t kClockAreaCode01 = 0xC1, kClockAreaCode = 0xC2, kClockSetCode = 0xCD;
inline constexpr std::uint8_t kClockFormatClockSet = 0x0E;

// BCD of 0..99: the decimal digits read as hexadecimal (59 -> 0x59).
std::uint8_t BcdOf(int value);
// The decimal value of a BCD byte; nullopt when a nibble is not a digit.
std::optional<int> FromBcd(std::uint8_t bcd);
// Seven BCD bytes: second, minute, hour, day, month, weekday (Monday 1 ..
// Sunday 7), year within its century.
std::array<std::uint8_t, 7> ClockTimeBlock(const LocalDateTime& t);

// The clock frame of the screen at `screenIndex` (N = index + 1):
// models 2-4 with 0xCD the 11-byte clock set, with 0xC2 the 15-byte clock
// area; every other case the 14-byte frame of models 0-1.
Bytes BuildClockPacket(const TScreenRecord& rec, int screenIndex, std::uint8_t command,
                       const LocalDateTime& t, std::uint8_t format, std::uint8_t colour,
                       std::uint8_t areaMode, std::uint8_t temperatureFlag);

// Models 0 to 3: what GrpTime shows.
struct ClockChoice {
  std::string formatText;  // Comb_DateTime, UTF-8
  BandAlignment alignment = BandAlignment::Left;
  int colourItem = 0;  // Comb_TimerColor ("红", "黄", "绿"); -1 none
};
// High nibble the alignment, low nibble the format; 0 for an unknown format
// or no alignment.
std::uint8_t ClockFormatCode(std::string_view formatText, BandAlignment alignment);
// The card's colour numbers follow the module's wiring: style 1 swaps red and
// green. Other styles give 0.
std::uint8_t ClockColourCode(int colourItem, int moduleStyle);

// SetTime<N> of models 0 to 3 from the codes; written whole.
Bytes BuildClockFile(int screenIndex, const TScreenRecord& rec, const LocalDateTime& t, std::uint8_t format,
                     std::uint8_t colour);
void WriteClockFile(const WorkFolder& folder, int screenIndex, const TScreenRecord& rec,
                    const LocalDateTime& t, std::uint8_t format, std::uint8_t colour);

// Model 4: what Grp_TimeE and GrpTemperature show.
struct ClockPartChoice {
  bool on = false;  // Chk_Year, Chk_Week, Chk_Time
  int formatItem = 0;
  int colourItem = 0;  // "红", "绿", "黄"
};
struct Model4ClockChoice {
  ClockPartChoice date, week, time;
  int temperatureUnitItem = 0;                                // Comb_TemperatureMode
  int temperatureColourItem = 0;                              // Comb_Temperature ("红", "黄", "绿")
  BandAlignment clockAlignment = BandAlignment::Left;         // RadbtnAlign1..3
  BandAlignment temperatureAlignment = BandAlignment::Right;  // Rad_TempLeft..Right
};
inline constexpr std::uint8_t kModel4Off = 0xFF;
inline constexpr std::size_t kModel4ClockPacketSize = 20, kModel4SettingsAt = 3, kModel4SettingsCount = 9;
// The 20-byte SetTime<N> of model 4.
Bytes BuildModel4ClockPacket(int screenIndex, const TScreenRecord& rec, const Model4ClockChoice& choice,
                             const LocalDateTime& t);

// Temperature<N>.
struct TemperatureChoice {
  int colourItem = 0;  // Comb_Temperature ("红", "黄", "绿")
  int unitItem = 0;    // Comb_TemperatureMode: 0 Celsius, 1 Fahrenheit
  BandAlignment alignment = BandAlignment::Right;
};
// The unit list is offered on models 2 to 4 only; the others always store
// Celsius.
inline bool TemperatureUnitShown(int model) {
  return model >= 2 && model <= 4;
}
// As the clock colour, but other module styles give 1.
std::uint8_t TemperatureColourCode(int colourItem, int moduleStyle);
Bytes BuildTemperatureFile(const TScreenRecord& rec, int screenIndex, const TemperatureChoice& choice);
// "温度:00℃" for codes 1 to 3, "温度:32℉" for 0x11 to 0x13, else empty (UTF-8).
std::string TemperaturePreviewText(std::uint8_t unitAndColour);
// When the screen has a temperature area: writes Temperature<N> whole and
// returns the preview text; otherwise writes nothing and returns "".
std::string WriteTemperatureFile(const WorkFolder& folder, const TScreenRecord& rec, int screenIndex,
                                 const TemperatureChoice& choice);

// Reading the files back into the controls. A missing file reads as codes
// 0; an empty one ends the whole load (no refresh follows); a file too short
// for the codes it must hold could not be read.
enum class SettingsFile { Read, Missing, Empty, Unreadable };

// How many colour items a list holds for the screen's ColourMode: one-colour
// signs offer red only, two-colour signs all three; nullopt leaves the list
// as it is.
std::optional<int> ColourItemsOffered(int colourMode);

struct ClockFileChoice {
  int colourItem = 0;
  std::optional<int> formatItem;           // Comb_DateTime
  std::optional<BandAlignment> alignment;  // RadioBtn_Left..Right
};
struct ClockSettingsRead {
  SettingsFile file = SettingsFile::Missing;
  ClockFileChoice choice;
};
// Models 0 to 3. Items are checked against the lists as shown: an item the
// list does not hold becomes item 0.
ClockSettingsRead ReadClockSettings(const TScreenRecord& rec, const std::optional<Bytes>& file,
                                    int formatItems, int colourItems);

struct TemperatureFileChoice {
  int colourItem = 0;
  std::optional<int> unitItem;
  std::optional<BandAlignment> alignment;  // Rad_TempLeft..Right
};
struct TemperatureSettingsRead {
  SettingsFile file = SettingsFile::Missing;
  TemperatureFileChoice choice;
};
TemperatureSettingsRead ReadTemperatureSettings(const TScreenRecord& rec, const std::optional<Bytes>& file,
                                                int colourItems);

struct Model4SettingsRead {
  SettingsFile file = SettingsFile::Missing;
  // Parts that are off uncheck their box; the items of parts that are on.
  ClockPartChoice date, week, time;
  std::optional<int> temperatureUnitItem, temperatureColourItem;
  std::optional<BandAlignment> clockAlignment, temperatureAlignment;
};
// Model 4: read failures are silent; bytes not read stay 0xFF.
Model4SettingsRead ReadModel4Settings(const std::optional<Bytes>& file, int partColourItems,
                                      int temperatureColourItems);
