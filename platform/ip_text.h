#pragma once
// Dotted IPv4 text as the IP-address edit takes it from a program: four
// parts, each a number 0 to 255, where a part that is not one reads as 255.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using IPOctets = std::array<std::uint8_t, 4>;

// An assigned address: nullopt (nothing changes) when a "." is missing after
// octet 1, 2 or 3; an empty, non-numeric or out-of-range part gives 255, and
// whatever follows the fourth octet's next "." is ignored. "1..3.4" gives
// 1.255.3.4, "1.2.3.4abc" 1.2.3.255, "1.2.3.4.5" 1.2.3.4.
std::optional<IPOctets> ParseIPString(std::string_view text);

// A part of the address, or a typed field: a whole number 0 to 255 in
// decimal digits only (no sign, no blanks).
std::optional<int> OctetValue(std::string_view text);

std::string IPOctetsText(const IPOctets& octets);
