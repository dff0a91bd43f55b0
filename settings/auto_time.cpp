/*
 * Checks, formats and stores a screen's daily clock-set time as the dialog's bottom row edits it.
 * WholeNumber turns edit text into a value; CheckRange, PadTwoDigits and SpinTimeText serve the
 * single hour and minute edits. ApplyAutoTimeCheck joins hour and minute with ":", runs
 * CheckTimeText against the other screens and only then writes the record, while DescribeAutoTime
 * splits a stored time back into the row's fields.
 */
#include "settings/auto_time.h"

#include <optional>

#include "editor/text_helpers.h"
#include "platform/prompter.h"

namespace {
std::optional<int> WholeNumber(std::string_view t) {
  t = TrimBlanks(t);
  // Nine digits at most keep v * 10 within int: 999999999 is the largest value it can build.
  if (t.empty() || t.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
bool In(char c, char lo, char hi) {
  return c >= lo && c <= hi;
}
}  // namespace

bool CheckTimeText(std::string_view t, const TScreenTable& table, std::int32_t last, std::int32_t current,
                   Prompter& prompter) {
  // A text failing the digit shape is refused with no message; an unpadded "8:30" is four
  // characters and ends here.
  if (t.size() < 5 || !In(t[0], '0', '2') || !In(t[1], '0', '9') || !In(t[3], '0', '5') ||
      !In(t[4], '0', '9'))
    return false;
  // The shape holds: what is left is 20:00 to 29:59 beyond a day, and
  // anything behind the minutes or in place of the colon.
  const int hour = (t[0] - '0') * 10 + (t[1] - '0');
  // "24:00" passes the shape (digits '2' and '4') but hour 24 is over 23, and "12:345" is too
  // long, so both get the invalid-input warning.
  if (t.size() != 5 || t[2] != ':' || hour > 23) {
    prompter.Message(kWarningTitle, kInvalidTime, MsgIcon::Warning, MsgButtons::Ok);
    return false;
  }
  bool ok = true;
  // Only screens up to both `last` and the table's end are compared, and the loop does not stop at
  // a match, so each screen holding the same time shows its own warning.
  for (std::int32_t i = 0; i <= last && i < static_cast<std::int32_t>(table.size()); ++i) {
    if (i == current) continue;
    if (t != "00:00" && table[static_cast<std::size_t>(i)].AutoTimeCheck() == t) {
      prompter.Message(kWarningTitle, kDuplicateTime, MsgIcon::Warning, MsgButtons::Ok);
      ok = false;
    }
  }
  return ok;
}

bool CheckRange(std::string_view text, int lo, int hi, Prompter& prompter) {
  const auto v = WholeNumber(text);
  if (v && *v >= lo && *v <= hi) return true;
  prompter.Message("", "请输入" + std::to_string(lo) + "到" + std::to_string(hi) + "之间的数字",
                   MsgIcon::None, MsgButtons::Ok);
  return false;
}

std::string PadTwoDigits(std::string_view text) {
  const auto v = WholeNumber(text);
  if (!v) return "00";
  // 7 gives "07" and 12 gives "12"; a value over 99 keeps all its digits.
  return *v > 9 ? std::to_string(*v) : "0" + std::to_string(*v);
}

std::string SpinTimeText(std::string_view text, bool up, int max) {
  std::string_view t = TrimBlanks(text);
  if (t.empty()) t = "00";
  auto v = WholeNumber(t);
  // A text with a "." (which the key filter lets through) is no number to
  // step; it stays for the user to mend.
  if (!v) return std::string(text);
  // The bounds clamp rather than wrap: stepping up at `max` or down at 0 leaves the value as it
  // was.
  if (up && *v < max) ++*v;
  if (!up && *v > 0) --*v;
  return PadTwoDigits(std::to_string(*v));
}

bool ApplyAutoTimeCheck(TScreenTable& table, std::int32_t last, std::int32_t current, bool checked,
                        std::string_view hour, std::string_view minute, Prompter& prompter) {
  if (current < 0 || current >= static_cast<std::int32_t>(table.size())) return false;
  TScreenRecord& record = table[static_cast<std::size_t>(current)];
  if (!checked) {
    record.SetAutoTimeCheck("");
    return true;
  }
  const std::string t = std::string(TrimBlanks(hour)) + ":" + std::string(TrimBlanks(minute));
  if (!CheckTimeText(t, table, last, current, prompter)) return false;
  record.SetAutoTimeCheck(t.substr(0, 5));
  return true;
}

AutoTimeView DescribeAutoTime(const TScreenRecord& record) {
  AutoTimeView v;
  const std::string stored = record.AutoTimeCheck();
  // A blank stored time keeps the defaults: off, "00" and "00".
  if (TrimBlanks(stored).empty()) return v;
  v.on = true;
  const auto parts = SplitAll(stored, ':');
  // A stored value without a colon shows its whole text as the hour and an empty minute.
  v.hour = parts.size() > 0 ? parts[0] : "";
  v.minute = parts.size() > 1 ? parts[1] : "";
  return v;
}
