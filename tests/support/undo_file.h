#pragma once
// The undo file a whole write in place keeps, as a test plants one: all of
// the old bytes from offset 0, made for `file` (its device and inode).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "platform/bytes.h"

inline Bytes WholeUndoOf(const std::filesystem::path& file, const Bytes& old) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  Bytes undo = BytesOf("TVUNDO2\n");
  for (const std::uint64_t v : {std::uint64_t{0}, std::uint64_t{old.size()}, std::uint64_t{old.size()},
                                static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  undo.insert(undo.end(), old.begin(), old.end());
  return undo;
}
