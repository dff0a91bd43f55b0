#pragma once
// The choices of the clock and count-time tool window: the style lists built
// from the present moment, the format bytes each style stands for, and the
// colour lists a screen's colour mode allows.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/time_areas.h"
#include "platform/clock.h"

// "0" in front of a text shorter than `width` (one zero at most).
std::string PadZero(std::string_view text, int width);

// The three clock parts, each with its check box and style list.
enum class ClockPart { Day, Week, Hour };

struct ClockStyleLists {
  std::array<std::string, 2> day;   // 2026年03月01日, 2026-03-01
  std::array<std::string, 2> week;  // 星期日, Sun
  std::array<std::string, 4> hour;  // 09时07分30秒, 09:07:30, 09点07分, 09:07
};
ClockStyleLists ClockStyleItems(const LocalDateTime& now);

// The record byte that tells whether an area shows `part`.
TimeFormatByte PartFormatByte(ClockPart part);
// Sets the format bytes of `part` for style `item` of its list.
void SetClockPartFormats(TTimeAreaRecord& area, ClockPart part, int item);
// The list item the record's bytes of `part` stand for; -1 when it does not
// show the part.
int ClockPartItem(const TTimeAreaRecord& area, ClockPart part);

// The caption of a clock area read back from SignTime<N>: the item of the
// style lists `styles` for the last part it shows of date, week and time,
// so it reads the moment the lists were built from; empty when it shows
// none.
std::string ClockAreaCaption(const TTimeAreaRecord& area, const ClockStyleLists& styles);

// "红" only on a single-colour screen, else "红", "绿", "黄".
std::vector<std::string> TimeColourItems(int colourMode);

// A count-time area's display unit set to `unit`: one unit byte, the others 0.
void SetCountUnit(TTimeAreaRecord& area, CountUnit unit);
