#pragma once
// Settings of Config.ini that Tessaview reads at start.
#include <cstdint>

class WorkFolder;

inline constexpr std::int32_t kIPDelayWhenMissing = 50;
// "iIPDelay" of section "Main": missing key or file, or an unreadable file,
// give 50; a stored 0 gives 100; any other value (negative ones included) is
// used as read.
std::int32_t ReadIPDelay(const WorkFolder& folder);
