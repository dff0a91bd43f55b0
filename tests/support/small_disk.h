#pragma once
// A disk of its own under a test's program folder, to show what a full or a
// read-only disk does to a save: a small memory file system is mounted over
// the folder, carrying the files the folder held. The mount lives in a mount
// namespace of the test's own thread (the one that saves), and goes when the
// object goes. It needs the right to mount (root); without it the test skips.
#include <filesystem>
#include <string>

class SmallDisk {
 public:
  explicit SmallDisk(std::filesystem::path dir);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Empty when the disk is mounted, else why it is not.
  const std::string& Failure() const { return failure_; }

  // No block left: a file can still be made, but no byte written to it.
  void Fill();
  // About `bytes` left (whole pages): a disk nearly full.
  void LeaveRoom(unsigned long long bytes);
  // Room again, for what the test does after the failure.
  void Free();
  // Reads only, or writes again.
  void SetReadOnly(bool readOnly);

 private:
  void Remount(const std::string& options, unsigned long flags);

  std::filesystem::path dir_;
  std::string failure_;
  bool mounted_ = false;
};

// Skips the test when the disk could not be mounted.
#define SKIP_UNLESS_MOUNTED(disk)                                            \
  if (!(disk).Failure().empty()) {                                           \
    GTEST_SKIP() << "no disk of its own for the test: " << (disk).Failure(); \
  }
