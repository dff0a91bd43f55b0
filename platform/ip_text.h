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
// octet 1, 2 or 3; each part is read by IntegerOctet, an empty, non-numeric
// or out-of-range part gives 255, and whatever follows the fourth octet's
// next "." is ignored. "1..3.4" gives 1.255.3.4, "1.2.3.4abc" 1.2.3.255,
// "1.2.3.4.5" 1.2.3.4, "0001.+1.0.4" 1.1.0.4.
std::optional<IPOctets> ParseIPString(std::string_view text);

// A whole number 0 to 255 in one to three decimal digits only (no sign, no
// blanks): what a file or datagram field must hold.
std::optional<int> OctetValue(std::string_view text);

// The octet of a part of an assigned address or of a field's text: an
// integer as written, with an optional sign and any number of leading
// zeros ("0001" and "+1" are 1, "-0" is 0), that lies in 0 to 255.
std::optional<int> IntegerOctet(std::string_view text);

std::string IPOctetsText(const IPOctets& octets);
