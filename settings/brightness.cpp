/*
 * Reads and writes one screen's brightness settings in its SetLight file, under a section named by
 * the screen index, keeps the three timed groups in order and sends the brightness command.
 * Reading falls back key by key to the LightSettings defaults; writing loads the file first so
 * that its other lines stay. LightFileMovedTo renames the section when a screen's index shifts.
 * SendBrightness stores the manual level in the screen record, refuses models without the command,
 * and hands the frame from BrightnessCommand to StartTransfer.
 */
#include "settings/brightness.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "editor/screen_document.h"
#include "editor/work_files.h"
#include "link/command_frame.h"
#include "link/transport_table.h"
#include "platform/ini_file.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

using namespace SendSteps;

namespace {

std::string Key(const char* stem, int g) {
  // Keys count groups from 1: group 0 reads "iLightTime1".
  return stem + std::to_string(g + 1);
}

// A digit run of one or two characters, as a time field. Digits only: a
// sign would let "-7" through as an hour the card cannot take.
std::optional<int> Field(std::string_view s) {
  if (s.empty() || s.size() > 2) return std::nullopt;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int v = 0;
  // The digit check before this makes from_chars fail only on an empty field, which the size test
  // has already refused.
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

int Level(const IniFile& ini, const std::string& section, const std::string& key) {
  const int v = ini.ReadInteger(section, key, kLightLevelMax);
  // A value outside 0..15, such as 20 or -1, gives 15 rather than being clamped to the nearer
  // bound.
  return v >= 0 && v <= kLightLevelMax ? v : kLightLevelMax;
}

// One comparison of KeepScheduleInOrder: the changed group against group `other`, with the message
// shown when the order breaks.
struct OrderRule {
  int other;
  bool laterIsWrong;  // true: the changed time may not be later than the other's
  const char* message;
};
// Per changed group, the two comparisons in the order they are made.
// clang-format off
constexpr OrderRule kOrderRules[3][2] = {
  {{1, true, "第一组时间设定不能大于第二组的时间设定。"},
   {2, true, "第一组时间设定不能大于第三组的时间设定。"}},
  {{0, false, "第二组时间设定不能小于第一组的时间设定。"},
   {2, true, "第二组时间设定不能大于第三组的时间设定。"}},
  {{1, false, "第三组时间设定不能小于第二组的时间设定。"},
   {0, false, "第三组时间设定不能小于第一组的时间设定。"}},
};
// clang-format on

}  // namespace

std::string LightTimeText(LightTime t) {
  char text[16];
  // Sixteen bytes hold "HH:MM:00" and its terminator for any parsed time, since hour and minute
  // are at most two digits.
  std::snprintf(text, sizeof text, "%02d:%02d:00", t.hour, t.minute);
  return text;
}

std::optional<LightTime> ParseLightTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    // At the last part npos is passed as the length, taking the rest of the text: "8:00" gives two
    // parts, "08:00:00" three, and "8" one, which is refused.
    parts.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  const auto h = Field(parts[0]);
  const auto m = Field(parts[1]);
  // Seconds are optional and checked up to 59, but LightTime drops them.
  const auto s = parts.size() == 3 ? Field(parts[2]) : std::optional<int>(0);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return LightTime{*h, *m};
}

LightSettings ReadLightSettings(const WorkFolder& folder, int screenIndex) {
  const IniFile ini = IniFile::Load(folder, WorkFiles::SetLight(ScreenNumber(screenIndex)));
  const std::string section = std::to_string(screenIndex);
  LightSettings s;
  const int mode = ini.ReadInteger(section, "iLightMode", 0);
  // A mode outside 0..2 leaves Manual.
  if (mode >= 0 && mode <= 2) s.mode = static_cast<LightMode>(mode);
  s.level = Level(ini, section, "iLightPosition");
  for (int g = 0; g < 3; ++g) {
    LightGroup& group = s.groups[static_cast<std::size_t>(g)];
    // A group missing its key counts as used, and its time stays the default when the key is
    // missing or does not parse.
    group.used = ini.ReadInteger(section, Key("iLightBool", g), 1) != 0;
    if (const auto text = ini.Read(section, Key("iLightTime", g)))
      if (const auto t = ParseLightTime(*text)) group.time = *t;
    group.level = Level(ini, section, Key("iLightPosition", g));
  }
  return s;
}

void WriteLightSettings(const WorkFolder& folder, int screenIndex, const LightSettings& s) {
  const std::string name = WorkFiles::SetLight(ScreenNumber(screenIndex));
  // Loading first keeps every line this function does not set.
  IniFile ini = IniFile::Load(folder, name);
  const std::string section = std::to_string(screenIndex);
  ini.WriteInteger(section, "iLightMode", static_cast<int>(s.mode));
  ini.WriteInteger(section, "iLightPosition", s.level);
  for (int g = 0; g < 3; ++g) {
    const LightGroup& group = s.groups[static_cast<std::size_t>(g)];
    ini.WriteInteger(section, Key("iLightBool", g), group.used ? 1 : 0);
    ini.WriteString(section, Key("iLightTime", g), LightTimeText(group.time));
    ini.WriteInteger(section, Key("iLightPosition", g), group.level);
  }
  ini.Save(folder, name);
}

std::optional<std::string> LightFileMovedTo(const WorkFolder& folder, std::string_view name, int fromIndex,
                                            int toIndex) {
  const auto bytes = folder.ReadIfExists(name);
  if (!bytes) return std::nullopt;
  const std::string_view before(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  IniFile ini = IniFile::FromText(before);
  ini.RenameSection(std::to_string(fromIndex), std::to_string(toIndex));
  std::string after = ini.Text();
  // An unchanged text gives nullopt, so the caller has nothing to write.
  if (after == before) return std::nullopt;
  return after;
}

std::vector<std::string> KeepScheduleInOrder(std::array<LightGroup, 3>& groups, int changed) {
  std::vector<std::string> messages;
  if (changed < 0 || changed > 2) return messages;
  LightTime& mine = groups[static_cast<std::size_t>(changed)].time;
  for (const OrderRule& rule : kOrderRules[changed]) {
    const LightGroup& other = groups[static_cast<std::size_t>(rule.other)];
    // An unchecked group is skipped, so the changed time may fall out of order against it.
    if (!other.used) continue;
    // With the defaults 08:00, 11:30 and 17:00 and group 1 changed to 12:00: 12:00 is later than
    // 11:30, so it becomes 11:30 with one message, then 11:30 is not later than 17:00.
    const bool wrong = rule.laterIsWrong ? mine > other.time : mine < other.time;
    if (!wrong) continue;
    messages.emplace_back(rule.message);
    // The correction is made in place, so the second rule compares the moved time.
    mine = other.time;
  }
  return messages;
}

Bytes BrightnessCommand(int screenIndex, LightMode mode, const LightSettings& s) {
  std::array<BrightnessGroup, 3> groups{};
  for (std::size_t g = 0; g < 3; ++g)
    groups[g] = {s.groups[g].used, s.groups[g].time.hour, s.groups[g].time.minute, s.groups[g].level};
  return BrightnessFrame(ScreenNumber(screenIndex), static_cast<int>(mode), s.level, groups);
}

bool SendBrightness(SendContext& ctx, int screenIndex, LightMode mode, const LightSettings& s) {
  TScreenRecord& rec = ctx.doc->Screen(screenIndex);
  // The level goes into the record before the model check, so it changes even when nothing is
  // sent.
  rec.SetBrightness(static_cast<std::uint8_t>(s.level));
  const int model = rec.Model();
  if (model != 3 && model != 4) {
    ctx.prompter->Warn(kLightTitle, kNoBrightnessCommand);
    return false;
  }
  auto request = MakeTransferRequest(SendOperation::Brightness, screenIndex, rec, ctx.broadcast,
                                     BrightnessCommand(screenIndex, mode, s), ctx.doc->IPDelay);
  // No request means no transfer; false is returned with no message here.
  if (!request) return false;
  // A serial transfer that runs is not closed for this one: the coordinator
  // refuses, and the user is told to try again.
  const bool serial = request->Via() == Transport::Serial;
  return StartTransfer(ctx, std::move(*request), /*beginTransferAlready=*/serial);
}
