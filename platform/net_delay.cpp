/*
 * Helpers for the send-delay box. They cover the key filter, reading the delay text, the rate
 * label derived from it, the clamp applied when the box is left, and storing the chosen delay in
 * Config.ini.
 */
#include "platform/net_delay.h"

#include <cstdint>

#include "platform/ini_file.h"
#include "platform/work_folder.h"

namespace {
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}
}  // namespace

bool DelayKeyPasses(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U'.' || c == 8 || c == 13;
}

std::optional<int> DelayValue(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Nine digits at most keep v below 1,000,000,000, inside int, so the loop cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

std::optional<std::string> DelayRateText(std::string_view text) {
  const std::string_view t = Trim(text);
  // The digit-only loop below turns away signs, so "+5" leaves the label as it is. "0" is rejected
  // before DelayValue.
  if (t == "0" || t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  const auto d = DelayValue(t);
  if (!d || *d < 1) return std::nullopt;
  // Integer division comes first. For D = 50: 1000/50 = 20, then 20 × 1460 = 29200, then
  // 29200/1024 = 28, which is kDelayRateDefault.
  const std::int64_t rate = static_cast<std::int64_t>(1000 / *d) * 1460 / 1024;
  return "通讯速率：" + std::to_string(rate) + "KB/S";
}

std::optional<std::string> DelayTextOnExit(std::string_view text) {
  const auto v = DelayValue(text);
  if (!v) return std::nullopt;
  // Values 5 to 300 stay as typed: 400 becomes "200" and 3 becomes "5".
  if (*v > 300) return std::string("200");
  if (*v < 5) return std::string("5");
  return std::nullopt;
}

std::string NotAnIntegerText(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

void WriteIPDelay(const WorkFolder& folder, int delay) {
  IniFile ini = IniFile::Load(folder, "Config.ini");
  ini.WriteInteger("Main", "iIPDelay", delay);
  ini.Save(folder, "Config.ini");
}
