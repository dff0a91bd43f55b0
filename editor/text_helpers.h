#pragma once
// Small text routines shared across the program.
#include <string>
#include <string_view>
#include <vector>

// True when the text is a valid 32-bit integer as the standard text-to-integer
// conversion reads it (optional sign, decimal digits, or hex as "$.."/"0x..").
bool IsIntegerText(std::string_view text);
// Keeps "." and the digits "0" to "9", in order.
std::string DigitsOnly(std::string_view text);
// The part before the first separator and the rest; the text alone when the
// separator does not occur.
std::vector<std::string> SplitFirst(std::string_view text, char separator);
// The text without leading and trailing blanks and control characters.
std::string_view TrimBlanks(std::string_view text);
// The parts between separators: k separators give k + 1 parts, empty ones kept.
std::vector<std::string> SplitAll(std::string_view text, char separator);
