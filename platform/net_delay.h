#pragma once
// The send delay box that Tessaview's network tab and Nodesmith share: the
// pause in ms before each network piece, and the transfer rate it gives,
// one 1460-byte piece per pause.
#include <optional>
#include <string>
#include <string_view>

class WorkFolder;

// The items of the box, and the text it starts with.
inline constexpr const char* kDelayItems[] = {"5",  "10", "15", "30",  "45",  "50",
                                              "65", "80", "90", "100", "150", "200"};
inline constexpr char kDelayDefaultText[] = "50";
inline constexpr char kDelayRateDefault[] = "通讯速率：28KB/S";

// Key filter: digits, ".", Backspace and Enter pass; every other typed
// character is dropped.
bool DelayKeyPasses(char32_t c);

// The rate label for a delay text: "通讯速率：" + R + "KB/S" with
// R = ((1000 div D) x 1460) div 1024, for a text that is a whole number
// D >= 1 (blanks around it allowed). nullopt otherwise: the label keeps what
// it shows.
std::optional<std::string> DelayRateText(std::string_view text);

// The delay a text converts to (blanks around it allowed, optional sign);
// nullopt when it is no integer.
std::optional<int> DelayValue(std::string_view text);

// Leaving the box: a value above 300 becomes "200", then one below 5 becomes
// "5"; a text that needs no change gives nullopt. A text that is no integer
// gives nullopt too: the caller reports it.
std::optional<std::string> DelayTextOnExit(std::string_view text);

// What the standard error box says of a text that is no integer.
std::string NotAnIntegerText(std::string_view text);

// Config.ini [Main] iIPDelay := delay, kept with the file's other lines; both
// programs store the delay there.
void WriteIPDelay(const WorkFolder& folder, int delay);
