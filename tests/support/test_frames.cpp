/*
 * Builds padded frames and page files byte by byte; only the bytes the tests check carry meaning.
 */
#include "support/test_frames.h"

#include <algorithm>

Bytes TestFrame(std::size_t length, std::initializer_list<std::uint8_t> head, std::uint8_t fill) {
  Bytes f(length, fill);
  std::copy_n(head.begin(), std::min(head.size(), length), f.begin());
  if (!f.empty()) f.back() = 0xAA;
  return f;
}

Bytes PageFile(int n, std::uint8_t code, int pages) {
  // Five header bytes, then four bytes per page, eight per page and one end byte, so two pages
  // give 5 + 8 + 16 + 1 = 30 bytes.
  Bytes f{static_cast<std::uint8_t>(n), code, 0, 2, static_cast<std::uint8_t>(pages)};
  for (int p = 0; p < pages; ++p) f.insert(f.end(), {1, 0, 3, 5});
  for (int p = 0; p < pages; ++p) f.insert(f.end(), {0xAA, 0x55, 0xAA, 0xAA, 0x55, 0x00, 0xFF, 0xAA});
  f.push_back(0xAA);
  return f;
}
