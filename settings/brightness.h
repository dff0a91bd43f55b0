#pragma once
// The brightness of one screen's sign: the settings of SetLight<N>.ini, the
// rule that keeps the day's schedule in order, and the brightness command
// with its send. Models 3 and 4 take the command; the other models have none.
#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/area_senders.h"
#include "platform/bytes.h"

class WorkFolder;

inline constexpr int kLightLevelMax = 15;

enum class LightMode : int { Manual = 0, Timed = 1, Automatic = 2 };

struct LightTime {
  int hour = 0;
  int minute = 0;
  auto operator<=>(const LightTime&) const = default;
};

// One timed level of the day.
struct LightGroup {
  bool used = true;
  LightTime time;
  int level = kLightLevelMax;
  bool operator==(const LightGroup&) const = default;
};

// What a missing file or key gives: manual mode, level 15, the three groups
// on at 08:00, 11:30 and 17:00 with level 15.
struct LightSettings {
  LightMode mode = LightMode::Manual;
  int level = kLightLevelMax;  // the manual level, sent in every mode
  std::array<LightGroup, 3> groups{
      {{true, {8, 0}, kLightLevelMax}, {true, {11, 30}, kLightLevelMax}, {true, {17, 0}, kLightLevelMax}}};
  bool operator==(const LightSettings&) const = default;
};

// The times as SetLight<N>.ini holds them ("08:00:00"); reading also takes
// "8:00". Nullopt for anything that is not a time of day.
std::string LightTimeText(LightTime t);
std::optional<LightTime> ParseLightTime(std::string_view text);

// The section of the screen index (SetLight1.ini holds section "0"). A
// value out of range (a mode other than 0-2, a level beyond 0..15, a time
// that does not read) gives that key's default. An unreadable file throws
// IoError; a missing one gives the defaults.
LightSettings ReadLightSettings(const WorkFolder& folder, int screenIndex);
// Writes every key of the section, the other lines of the file kept.
void WriteLightSettings(const WorkFolder& folder, int screenIndex, const LightSettings& settings);

// The SetLight<N>.ini `name` of screen `fromIndex` as the screen reads it
// once it has index `toIndex` (a screen in front of it was removed): its
// section takes the new index, every other line is kept. Nullopt when there
// is no such file or it needs no change (it has no section of its index);
// an unreadable one throws IoError.
std::optional<std::string> LightFileMovedTo(const WorkFolder& folder, std::string_view name, int fromIndex,
                                            int toIndex);

// Keeps the checked groups' times from falling from group 1 to group 3 after
// the user changed group `changed` (0..2): two comparisons with the other
// groups, each only when that group is checked; a violation moves the
// changed time onto the other group's, and the second comparison sees the
// corrected time. Returns the messages to show, in order.
std::vector<std::string> KeepScheduleInOrder(std::array<LightGroup, 3>& groups, int changed);
inline constexpr char kLightTitle[] = "提示";

// CmdBrightness for screen index + 1 in `mode`: the group bytes carry values
// only in timed mode and only for checked groups.
Bytes BrightnessCommand(int screenIndex, LightMode mode, const LightSettings& settings);

// SendBrightness: the screen's record takes the manual level (in memory; the
// main window stores the table later), then the command goes to the card.
// Serial: the single-card or broadcast window of models 3 and 4, without
// closing a transfer that runs (it is refused and told instead). Network:
// the main window's connection (model 3) or a transfer thread (model 4).
// Models 0 to 2 have no such command: the user is told and nothing is sent.
// True when a transfer started.
bool SendBrightness(SendContext& ctx, int screenIndex, LightMode mode, const LightSettings& settings);
inline constexpr char kNoBrightnessCommand[] = "该型号的控制卡没有亮度调节命令，未发送！";
