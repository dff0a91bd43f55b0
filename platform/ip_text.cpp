/*
 * Converts dotted IPv4 text to four octets and back. ParseIPString cuts the text at each dot and
 * reads every part through IntegerOctet, while OctetValue is the stricter reader that takes digits
 * only.
 */
#include "platform/ip_text.h"

std::optional<int> OctetValue(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // At most three digits keep v below 1000, so the single check after the loop covers the whole
    // range.
    v = v * 10 + (c - '0');
  }
  if (v > 255) return std::nullopt;
  return v;
}

std::optional<int> IntegerOctet(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Past 255 the number is out of range however long it goes on.
    if (v <= 255) v = v * 10 + (c - '0');
  }
  // A sign is allowed only on zero: "-0" gives 0, "-7" gives nullopt.
  if (v > 255 || (negative && v != 0)) return std::nullopt;
  return v;
}

std::optional<IPOctets> ParseIPString(std::string_view text) {
  IPOctets out{};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t dot = text.find('.');
    const std::string_view part = dot == std::string_view::npos ? text : text.substr(0, dot);
    // Only the part is removed; the dot stays so the check below can see it. On the fourth part
    // nothing after it is ever read.
    if (dot != std::string_view::npos) text.remove_prefix(dot);
    // A part that fails reads as 255: "10.x.0.1" gives 10.255.0.1.
    out[k] = static_cast<std::uint8_t>(IntegerOctet(part).value_or(255));
    if (k == 3) break;
    // The separator must follow; without it the assignment is dropped whole.
    if (text.empty() || text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
  return out;
}

std::string IPOctetsText(const IPOctets& o) {
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
         std::to_string(o[3]);
}
