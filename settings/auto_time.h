#pragma once
// The daily clock-set time of a screen (AutoTimeCheck, "HH:MM", empty when
// off) as the bottom row of the screen-parameter dialog edits it. No two
// screens may share a time, except "00:00".
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/screen_table.h"

class Prompter;

inline constexpr char kWarningTitle[] = "警告";
inline constexpr char kInvalidTime[] = "无效输入！";
inline constexpr char kDuplicateTime[] = "每个显示屏设置自动校时时间不能一致。";

// True when `text` may be stored for screen `current`: hour digit 1 in
// 0..2, 2 a digit, minute digit 1 in 0..5, 2 a digit (else false, silently),
// a time of day (else "无效输入！"), and no other screen up to `last` holds
// the same time unless it is "00:00" (one "每个显示屏..." per such screen).
bool CheckTimeText(std::string_view text, const TScreenTable& table, std::int32_t last, std::int32_t current,
                   Prompter& prompter);

// The range check of the hour edit: the text's integer in lo..hi, else
// "请输入<lo>到<hi>之间的数字" and false.
bool CheckRange(std::string_view text, int lo, int hi, Prompter& prompter);

// "0" + v for a value up to 9, else its decimal text; a text that is no
// number gives "00".
std::string PadTwoDigits(std::string_view text);

// A spin step of an edit: an empty text starts at "00"; the value moves by
// one and stops at 0 and `max`; a text that is no number stays as it is.
std::string SpinTimeText(std::string_view text, bool up, int max);

// ApplyAutoTimeCheck: with the box checked, the shown time when
// CheckTimeText accepts it (true: stored); unchecked, the time is emptied
// (true). False: nothing stored.
bool ApplyAutoTimeCheck(TScreenTable& table, std::int32_t last, std::int32_t current, bool checked,
                        std::string_view hour, std::string_view minute, Prompter& prompter);

// What the bottom row shows for a stored time.
struct AutoTimeView {
  bool on = false;
  std::string hour = "00", minute = "00";
};
AutoTimeView DescribeAutoTime(const TScreenRecord& record);
