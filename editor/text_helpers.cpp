/*
 * Checks integer text and does small splitting and trimming jobs on text given as
 * std::string_view, each routine standing alone. Results are new strings, except TrimBlanks, which
 * returns a view into the caller's text.
 */
#include "editor/text_helpers.h"

#include <climits>

bool IsIntegerText(std::string_view s) {
  // The standard conversion accepts leading blanks, a sign, and "$"/"0x" hex.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-", "$" or "0x", is rejected here, as is
  // empty text.
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Stopping once v is past 2^32 keeps it far from long long overflow, and any such value
    // already fails both range checks below.
    if (v > 0x1'0000'0000LL) return false;
  }
  if (base == 16) return v <= 0xFFFF'FFFFLL;
  if (negative) v = -v;
  // "-2147483648" gives v = 2147483648, which is negated to INT_MIN and accepted; "2147483648"
  // without the sign fails.
  return v >= INT_MIN && v <= INT_MAX;
}

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Every dot is kept: "v1.2.3a" gives "1.2.3".
    if (c == '.' || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::vector<std::string> SplitFirst(std::string_view text, char separator) {
  const auto p = text.find(separator);
  if (p == std::string_view::npos) return {std::string(text)};
  return {std::string(text.substr(0, p)), std::string(text.substr(p + 1))};
}

std::vector<std::string> SplitAll(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const auto p = text.find(separator);
    if (p == std::string_view::npos) {
      parts.emplace_back(text);
      return parts;
    }
    parts.emplace_back(text.substr(0, p));
    text.remove_prefix(p + 1);
  }
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
