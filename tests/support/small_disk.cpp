/*
 * Gives a test folder its own tmpfs: inside a private mount namespace it mounts a staging tmpfs,
 * copies the folder's entries onto it and moves that mount over the folder. The later calls only
 * remount the folder with a new size or read-only flag, and the destructor detaches it. Each step
 * that fails stores a reason in failure_ and leaves mounted_ false, so Remount refuses to run.
 */
#include "support/small_disk.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoomy = "size=64m";

std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

SmallDisk::SmallDisk(fs::path dir) : dir_(std::move(dir)) {
  // A namespace of this thread's own: the mount is seen by the saves the
  // test makes and by no other test or process.
  if (::unshare(CLONE_NEWNS) != 0) {
    failure_ = Why("unshare");
    return;
  }
  // Marking every mount private keeps the tmpfs mounted below from propagating back to the mounts
  // outside the namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    failure_ = Why("mount --make-rprivate /");
    return;
  }
  std::string staging = (fs::temp_directory_path() / "tessaview-disk-XXXXXX").string();
  if (!::mkdtemp(staging.data())) {
    failure_ = Why("mkdtemp");
    return;
  }
  if (::mount("tessaview-test", staging.c_str(), "tmpfs", 0, kRoomy) != 0) {
    failure_ = Why("mount tmpfs");
    ::rmdir(staging.c_str());
    return;
  }
  std::error_code ec;
  // The copy comes before the move because once the tmpfs sits over dir_, the folder's own files
  // are hidden under it; symlinks are copied as links, not followed.
  fs::copy(dir_, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec || ::mount(staging.c_str(), dir_.c_str(), nullptr, MS_MOVE, nullptr) != 0) {
    failure_ = ec ? "copy: " + ec.message() : Why("mount --move");
    ::umount2(staging.c_str(), MNT_DETACH);
    ::rmdir(staging.c_str());
    return;
  }
  ::rmdir(staging.c_str());
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

void SmallDisk::Remount(const std::string& options, unsigned long flags) {
  if (!mounted_) throw std::logic_error("SmallDisk: not mounted");
  if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | flags, options.c_str()) != 0)
    throw std::runtime_error(Why("remount " + options));
}

void SmallDisk::Fill() {
  LeaveRoom(0);
}

void SmallDisk::LeaveRoom(unsigned long long bytes) {
  // The file system shrunk to what its files use now, and the room asked.
  struct statvfs st {};
  if (::statvfs(dir_.c_str(), &st) != 0) throw std::runtime_error(Why("statvfs"));
  // Used bytes are used blocks times the fragment size, plus the room asked: 10 used blocks of
  // 4096 bytes and bytes of 0 give size=40960, leaving no free block.
  const unsigned long long size = (st.f_blocks - st.f_bfree) * st.f_frsize + bytes;
  Remount("size=" + std::to_string(size > 0 ? size : st.f_frsize), 0);
}

void SmallDisk::Free() {
  Remount(kRoomy, 0);
}

// Remounting without MS_RDONLY makes the folder writable again; both ways also reset the size to
// the roomy one.
void SmallDisk::SetReadOnly(bool readOnly) {
  Remount(kRoomy, readOnly ? MS_RDONLY : 0);
}
