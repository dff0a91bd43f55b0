/*
 * Connects the real serial adapter to a simulated card through a pseudo-terminal. PtyPair opens
 * the master raw, keeps its own descriptor on the slave to read back the settings the adapter
 * sets, and can point a Com/com<n> link at the slave. PtyCard's thread polls the master, records
 * each arrival tagged with the slave's parity at that moment, hands the bytes to the card, and
 * writes the card's answers back after each chunk's delay. HangUp may come from the card thread or
 * the destructor; the atomic exchange makes the close happen once.
 */
#include "tests/sim/serial_pty.h"

// As in the adapter: the kernel's termios2, and not glibc's <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/work_folder.h"

namespace {
termios2 SettingsOf(int fd) {
  // The ioctl's result is not checked: on failure every field stays zero, giving None parity, baud
  // 0 and no BOTHER.
  termios2 t{};
  ::ioctl(fd, TCGETS2, &t);
  return t;
}
}  // namespace

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // grantpt and unlockpt must succeed before the slave named by ptsname_r can be opened.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  slavePath_ = name;
  slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeeper_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
  // The master side passes bytes through unchanged.
  termios2 t = SettingsOf(master_);
  // Clearing the input, output and local flags turns off translation, echo and line editing, so
  // bytes pass as written, eight bits each.
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8 | CREAD | CLOCAL;
  ::ioctl(master_, TCSETS2, &t);
}

PtyPair::~PtyPair() {
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  HangUp();
}

void PtyPair::HangUp() {
  // After this MasterFd() returns -1; poll ignores a negative descriptor, so Run just waits out
  // its 20 ms rounds until stopped.
  const int fd = master_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

SerialParity PtyPair::SlaveParity() const {
  const termios2 t = SettingsOf(slaveKeeper_);
  // The pty driver clears PARENB on every change; CMSPAR and PARODD stay.
  if (!(t.c_cflag & CMSPAR)) return SerialParity::None;
  return (t.c_cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
}

unsigned PtyPair::SlaveBaud() const {
  return SettingsOf(slaveKeeper_).c_ospeed;
}

bool PtyPair::SlaveHasBother() const {
  // BOTHER in CBAUD means the speed is the custom value in c_ospeed, not one of the fixed rates.
  return (SettingsOf(slaveKeeper_).c_cflag & CBAUD) == BOTHER;
}

void PtyPair::LinkAsCom(const WorkFolder& folder, int com) const {
  const auto dir = folder.EnsureFolder("Com");
  const auto link = dir / ("com" + std::to_string(com));
  // create_symlink fails on an existing path, so an old link is removed first; a missing one is no
  // error.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(slavePath_, link);
}

PtyCard::PtyCard(PtyPair& pty, SimSerialCard& card)
    : pty_(pty), card_(card), thread_([this](std::stop_token stop) { Run(stop); }) {}

PtyCard::~PtyCard() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void PtyCard::Run(std::stop_token stop) {
  std::uint8_t buffer[4096];
  while (!stop.stop_requested()) {
    pollfd p{pty_.MasterFd(), POLLIN, 0};
    // The 20 ms timeout bounds how long a stop request waits for the loop to notice it.
    if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
    const ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
    if (n <= 0) continue;
    const SerialParity parity = pty_.SlaveParity();
    const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
    {
      std::lock_guard lock(mutex_);
      // Consecutive arrivals with the same parity extend one record, so Received() is already
      // joined by parity.
      if (!received_.empty() && received_.back().parity == parity) {
        received_.back().bytes.insert(received_.back().bytes.end(), bytes.begin(), bytes.end());
      } else {
        received_.push_back(SimWrite{parity, Bytes(bytes.begin(), bytes.end())});
      }
    }
    total_ += bytes.size();
    // Once the total reaches the limit the card hangs up and the thread ends; those last bytes are
    // recorded but never given to the card.
    if (const std::size_t after = hangUpAfter_; after > 0 && total_ >= after) {
      pty_.HangUp();
      return;
    }
    for (const SimChunk& c : card_.OnBytes(parity, bytes)) {
      std::this_thread::sleep_for(c.delay);
      [[maybe_unused]] auto w = ::write(pty_.MasterFd(), c.bytes.data(), c.bytes.size());
    }
  }
}

std::vector<SimWrite> PtyCard::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool PtyCard::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (total_ < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
