#pragma once
// Settings of Config.ini that Tessaview reads at start.
#include <cstdint>
#include <string>

class WorkFolder;

inline constexpr std::int32_t kIPDelayWhenMissing = 50;
// "iIPDelay" of section "Main": missing key or file, or an unreadable file,
// give 50; a stored 0 gives 100; any other value (negative ones included) is
// used as read.
std::int32_t ReadIPDelay(const WorkFolder& folder);

// Why Config.ini is not read at all when it is no regular file (a FIFO, a
// device or a folder in its place, or at its link's end), for the start to
// tell: its settings then take their defaults, as for an unreadable file,
// but the user's own are not there. Empty otherwise.
std::string ConfigIniRefusal(const WorkFolder& folder);
