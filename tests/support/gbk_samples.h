#pragma once
// GBK text for tests that count bytes: a double-byte character and runs of it.
#include <string>

inline const std::string kGbkZhong = "\xD6\xD0";  // 中

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
