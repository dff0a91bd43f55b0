#pragma once
// The preview of a screen's top band (clock and temperature) and the refresh
// that keeps SetTime<N> and Temperature<N> current: every refresh rebuilds
// both from the controls and the time of the refresh, so a send carries a
// time at most one refresh old. Texts are placed by a fixed metric ("宋体"
// 12 pt, 8 pixels per text byte), the one the card uses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/clock_area.h"
#include "editor/screen_table.h"
#include "platform/clock.h"
#include "platform/work_folder.h"

inline constexpr int kBandHeight = 16, kBandBytePixels = 8;

enum class LedColour : std::uint8_t { Black, Red, Green, Yellow };

// One text drawn at y = 0 of the band, UTF-8.
struct BandRun {
  std::string text;
  LedColour colour = LedColour::Red;
  int x = 0;
  bool operator==(const BandRun&) const = default;
};

// Bytes the text takes in the system code page: the measure of every
// placement on the band.
int BandTextBytes(std::string_view utf8);

// The clock preview of models 0 to 3 for a Comb_DateTime text; weekday names
// from fixed tables. Empty for an unknown format.
std::string ClockPreviewText(std::string_view formatText, const LocalDateTime& t);
// Comb_TimerColor and Comb_Temperature: item 0 red, 1 yellow, others green.
LedColour BandColourOfItem(int item);

// Models 0 to 3: the clock text K and temperature text T placed on a band
// `width` wide. With both, the clock's alignment governs the band.
std::vector<BandRun> PlaceBandTexts(const std::string& clock, LedColour clockColour,
                                    const std::string& temperature, LedColour temperatureColour,
                                    BandAlignment clockAlignment, BandAlignment temperatureAlignment,
                                    int width);

// Model 4: the format patterns of the nine setting bytes (SetTime<N> bytes 3
// to 11), not the current date.
std::vector<BandRun> Model4BandRuns(std::span<const std::uint8_t> settings, int width);

struct BandControls {
  ClockChoice clock;
  TemperatureChoice temperature;
  Model4ClockChoice model4;
};
struct BandRefresh {
  int width = 0;  // the band image's width
  std::vector<BandRun> runs;
  bool temperatureGroupEnabled = true;  // GrpBx_Temperature and its buttons
  // Lbl_TimeColor and Comb_TimerColor, decided when a clock text shows;
  // hidden (model 0) also selects item 0.
  std::optional<bool> clockColourShown;
};
// The refresh: writes SetTime<N> (with a clock area, or always on model 4)
// and Temperature<N> (with a temperature area, models 0 to 3) and returns
// what the band shows. File errors throw IoError.
BandRefresh UpdateTimeTemperatureBand(const WorkFolder& folder, const TScreenRecord& rec, int screenIndex,
                                      const BandControls& controls, const LocalDateTime& now);
