#pragma once
// The calls a save makes that change one folder on disk, in order, as the
// program made them. This test program defines the C library's file calls
// itself (open, write, pwrite, fsync, rename, unlink, ...), so the program's
// own file code, the standard library's included, runs unchanged and every
// call is seen here on its way to the real one. Only calls on paths under the
// recorded folder are kept, and only while a recording runs.
//
// Symbolic links are modelled as files of their own whose bytes are the
// link's text: one found when the recording starts is taken as the link,
// not the file it points to; rename, link and unlink act on the link's
// name, as the kernel's do; an open through a link (any component of the
// path) is recorded against the file it reaches, the links followed with the
// recorder's own model of the names. What a power cut does to a link: a
// symlink() is a name made in its folder, with its text, and like a create
// it is durable once that folder is synced; its text is never torn.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes.h"

struct FileCall {
  enum Kind {
    Create,       // `name` now names the new file `file`
    Truncate,     // `file` cut or extended to `offset` bytes
    Write,        // `data` written into `file` at `offset`
    SyncFile,     // fsync of `file`: its bytes, mode and owner
    SyncData,     // fdatasync of `file`: its bytes only
    Chmod,        // `file` given the mode `offset`
    Chown,        // `file` given the owner `offset >> 32` and the group `offset & 0xFFFFFFFF`
    SetXattr,     // `file` given the extended attribute `to` (an ACL is one) with the value `data`
    RemoveXattr,  // `file` rid of the extended attribute `to`
    Rename,       // `name` renamed to `to` (replacing what `to` named)
    Link,         // `to` made a second name of the file `name` names
    Symlink,      // `name` now names the new link `file`, whose text is `data`
    Unlink,       // `name` removed
    MakeFolder,   // the folder `name` made
    SyncFolder,   // fsync of the folder `name` ("" the recorded folder)
  };
  // Every member has its default, so a call names only what it needs.
  Kind kind;
  int file = -1;
  std::string name{}, to{};
  std::uint64_t offset = 0;
  Bytes data{};
};

// A file's mode, owner (uid << 32 | gid) and extended attributes (its ACL
// among them): a save must keep them as the user set them, so the states
// model them as they do the bytes.
struct FileMeta {
  std::uint32_t mode = 0;
  std::uint64_t owner = 0;
  std::map<std::string, Bytes> xattrs{};
};

struct FileCallLog {
  // The files of the folder when the recording started, all of them on disk
  // for good; file i of the calls is before[i] (names relative to the
  // folder, '/' between components).
  std::vector<std::pair<std::string, Bytes>> before;
  // The files that are symbolic links, those of before and of the Symlink
  // calls: their bytes are the link's text.
  std::set<int> links;
  // The mode, owner and attributes of every file that is no link: those of
  // before as the recording found them, a created one's as its open made
  // it; Chmod, Chown, SetXattr and RemoveXattr calls change them.
  std::map<int, FileMeta> meta;
  std::vector<FileCall> calls;
  // A change the log cannot describe (a file written through stdio, a call
  // relative to a folder descriptor, a write through a link that leads out
  // of the recorded folder): the states built from it would be wrong, so
  // the test fails on it.
  std::vector<std::string> unrecorded;
};

void StartFileCallLog(const std::filesystem::path& folder);
// Makes the next pwrite calls into the file `name` of the recorded folder
// fail as a failing disk does, one fault per call, in order: 's' writes half
// the bytes and reports that, 'f' writes nothing and fails with EIO. Later
// calls write as usual; a new recording clears what is left.
void FaultWritesInto(const std::string& name, const std::string& faults);
FileCallLog StopFileCallLog();
