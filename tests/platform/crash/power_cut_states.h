#pragma once
// The states a power cut may leave a folder in while a logged save ran.
#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "file_call_log.h"

// An entry of a folder: a file's bytes, mode, owner (uid << 32 | gid) and
// extended attributes, or a symbolic link's text (mode and owner 0, no
// attributes).
struct FolderEntry {
  Bytes bytes;
  bool link = false;
  std::uint32_t mode = 0;
  std::uint64_t owner = 0;
  std::map<std::string, Bytes> xattrs{};
  auto operator<=>(const FolderEntry&) const = default;
};

// A folder as found after the power cut: each entry by its name.
using FolderContent = std::map<std::string, FolderEntry>;

// Calls `check` once for every distinct state a power cut at any moment of
// the logged calls may leave, and returns how many there were. The rules:
// what a completed fsync made durable stays (a file's bytes for a file, the
// names in it for a folder); every later create, symlink, rename and unlink
// may be kept or lost, each on its own (a link with its whole text); of a
// file's later writes any may be lost, and one may be cut short: a prefix of
// it, or its whole length with the part past the cut reading zeros (space
// the file system gave the file but whose bytes never reached the disk), or
// only its second half (the disk wrote the pages out of order); a file's
// later mode and owner changes may be lost until an fsync of it (not an
// fdatasync, which covers only its bytes). Cuts lie at
// 1 byte, the first page boundary, half way and 1 byte before the end.
// `saved` is true for the states of a cut after the last call, once the save
// has returned.
std::size_t ForEachPowerCutState(const FileCallLog& log,
                                 const std::function<void(const FolderContent&, bool saved)>& check);

// A process that has ended: the writer of the temporary files in a state,
// since no process outlives a power cut.
pid_t EndedPid();
