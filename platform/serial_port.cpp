#include "platform/serial_port.h"

// termios2 comes from the kernel's own header: it is the only way to set a
// rate such as 28800 that has no B-constant (BOTHER), and it clashes with
// glibc's <termios.h>, which therefore must not be included here. tcdrain and
// tcflush are reached through their ioctls for the same reason.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/work_folder.h"

namespace fs = std::filesystem;

const char* SerialParityName(SerialParity p) {
  switch (p) {
    case SerialParity::None: return "none";
    case SerialParity::Mark: return "mark";
    case SerialParity::Space: return "space";
  }
  return "?";
}

namespace {

// "com12" (any case) -> 12; 0 when the name is not of that form.
int ComNumberOfName(std::string_view name) {
  if (name.size() < 4) return 0;
  if (!SameNameNoCase(name.substr(0, 3), "com")) return 0;
  int n = 0;
  for (char c : name.substr(3)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = n * 10 + (c - '0');
    if (n > 9999) return 0;
  }
  return n;
}

struct DeviceRange {
  int firstCom;
  const char* prefix;
};
// COM numbers map to device families in blocks of 32, so a USB adapter or a
// modem-class device works without any link.
constexpr DeviceRange kRanges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
constexpr int kRangeSize = 32;

std::optional<fs::path> LinkOf(const WorkFolder& folder, int com) {
  const fs::path dir = folder.PathOf("Com");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (ComNumberOfName(entry.path().filename().string()) == com) return entry.path();
  }
  return std::nullopt;
}

// A ttyS node exists for every possible 8250 port whether or not there is a
// UART behind it; the driver reports type 0 (unknown) for the empty ones.
bool SerialDevicePresent(const std::string& prefix, int i) {
  const fs::path dev = prefix + std::to_string(i);
  std::error_code ec;
  if (!fs::exists(dev, ec)) return false;
  if (prefix != "/dev/ttyS") return true;
  std::ifstream type("/sys/class/tty/ttyS" + std::to_string(i) + "/type");
  int t = -1;
  if (type >> t) return t != 0;
  return true;
}

void SetRaw(termios2& t, int baud) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY | INPCK | IGNPAR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &=
      ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
#ifdef CMSPAR
  t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

constexpr tcflag_t ParityBits() {
#ifdef CMSPAR
  return PARENB | PARODD | CMSPAR;
#else
  return PARENB | PARODD;
#endif
}

// The parity bits a setting needs; nullopt when the kernel cannot express it.
std::optional<tcflag_t> ParityFlags(SerialParity p) {
  switch (p) {
    case SerialParity::None: return tcflag_t{0};
#ifdef CMSPAR
    case SerialParity::Mark: return static_cast<tcflag_t>(PARENB | CMSPAR | PARODD);
    case SerialParity::Space: return static_cast<tcflag_t>(PARENB | CMSPAR);
#else
    default: return std::nullopt;
#endif
  }
  return std::nullopt;
}

// Unix98 pseudo-terminal slaves. A pty has no wire and its driver clears
// PARENB on every settings change; it keeps CMSPAR and PARODD, which is all a
// card simulator on the master side needs to tell mark from space.
bool IsPtySlave(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m < 144;
}

}  // namespace

std::optional<fs::path> ComPortPath(const WorkFolder& folder, int com) {
  if (auto link = LinkOf(folder, com)) return link;
  for (const auto& r : kRanges) {
    if (com >= r.firstCom && com < r.firstCom + kRangeSize) {
      return fs::path(std::string(r.prefix) + std::to_string(com - r.firstCom));
    }
  }
  return std::nullopt;
}

std::vector<std::string> ListComPorts(const WorkFolder& folder) {
  std::set<int> found;
  const fs::path dir = folder.PathOf("Com");
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (int n = ComNumberOfName(entry.path().filename().string()); n > 0) found.insert(n);
    }
  }
  for (const auto& r : kRanges) {
    for (int i = 0; i < kRangeSize; ++i) {
      if (SerialDevicePresent(r.prefix, i)) found.insert(r.firstCom + i);
    }
  }
  std::vector<std::string> names;
  for (int n : found) names.push_back("COM" + std::to_string(n));
  return names;
}

SerialPort::SerialPort(int fd, int wakeFd, fs::path device)
    : fd_(fd), wakeFd_(wakeFd), device_(std::move(device)), isPty_(IsPtySlave(fd)) {}

SerialPort::~SerialPort() {
  if (fd_ >= 0) {
    // A serial driver's close waits until its queue has gone out (seconds
    // at 9600 baud); what is still queued belongs to no transfer now.
    DiscardOutput();
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<SerialPort> SerialPort::OpenCom(const WorkFolder& folder, int com, int baud,
                                                SerialError& error) {
  auto path = ComPortPath(folder, com);
  if (!path) {
    error = MakeSerialError(SerialErrorKind::NoSuchDevice, "COM" + std::to_string(com));
    return nullptr;
  }
  return Open(*path, baud, error);
}

std::unique_ptr<SerialPort> SerialPort::Open(const fs::path& device, int baud, SerialError& error) {
  const std::string name = device.string();
  auto unsupportedRate = [&] {
    error = MakeSerialError(SerialErrorKind::UnsupportedRate, name);
    error.rate = baud;
  };
  if (baud <= 0) {
    unsupportedRate();
    return nullptr;
  }
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    error = MakeSerialError(SerialErrorKindOf(e), name, e);
    return nullptr;
  }
  auto fail = [&](SerialErrorKind kind, int e) -> std::unique_ptr<SerialPort> {
    ::close(fd);
    error = MakeSerialError(kind, name, e);
    return nullptr;
  };
  // Two programs on one line would mix their frames. TIOCEXCL refuses later
  // opens by other users; the lock also holds against privileged ones.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    return fail(e == EWOULDBLOCK ? SerialErrorKind::Busy : SerialErrorKind::Io, e);
  }
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    const int e = errno;
    // A file, a pipe or a device of another kind answers the settings call
    // with ENOTTY (some drivers with EINVAL).
    return fail(e == ENOTTY || e == EINVAL ? SerialErrorKind::NotSerialDevice : SerialErrorKind::Io, e);
  }
  ::ioctl(fd, TIOCEXCL);
  SetRaw(t, baud);
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    const int e = errno;
    return fail(SerialErrorKind::Io, e);
  }
  termios2 back{};
  if (::ioctl(fd, TCGETS2, &back) != 0) {
    const int e = errno;
    return fail(SerialErrorKind::Io, e);
  }
  // Drivers round to what their divisor can make; more than 3 % off and the
  // card reads garbage, so say so now rather than fail every frame later.
  const long got = static_cast<long>(back.c_ospeed);
  if ((back.c_cflag & CSIZE) != CS8 || got <= 0 || std::labs(got - baud) * 100 > 3L * baud) {
    ::close(fd);
    unsupportedRate();
    return nullptr;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int e = errno;
    return fail(SerialErrorKind::Io, e);
  }
  std::unique_ptr<SerialPort> port(new SerialPort(fd, wake, device));
  // Try the ninth bit once at open: a port that cannot force it would send
  // every header as data.
  for (SerialParity p : {SerialParity::Mark, SerialParity::None}) {
    if (SerialError e = port->SetParity(p)) {
      error = std::move(e);
      return nullptr;
    }
  }
  ::ioctl(fd, TCFLSH, TCIOFLUSH);
  return port;
}

SerialError SerialPort::Error(SerialErrorKind kind, int errnoValue) const {
  return MakeSerialError(kind, device_.string(), errnoValue);
}

SerialError SerialPort::SetParity(SerialParity parity) {
  const auto flags = ParityFlags(parity);
  if (!flags) return Error(SerialErrorKind::NoStickParity);
  termios2 t{};
  if (::ioctl(fd_, TCGETS2, &t) != 0) {
    const int e = errno;
    return Error(SerialErrorKind::Io, e);
  }
  t.c_cflag = (t.c_cflag & ~ParityBits()) | *flags;
  if (::ioctl(fd_, TCSETS2, &t) != 0) {
    const int e = errno;
    return Error(parity != SerialParity::None ? SerialErrorKind::NoStickParity : SerialErrorKind::Io, e);
  }
  termios2 back{};
  const tcflag_t checked = isPty_ ? (ParityBits() & ~static_cast<tcflag_t>(PARENB)) : ParityBits();
  if (::ioctl(fd_, TCGETS2, &back) != 0 || (back.c_cflag & checked) != (*flags & checked)) {
    return Error(SerialErrorKind::NoStickParity);
  }
  parity_ = parity;
  return {};
}

SerialPort::Wait SerialPort::WaitFor(short events, int timeoutMs, std::stop_token& stop) {
  std::stop_callback wake(stop, [this] {
    const std::uint64_t one = 1;
    // A failed write leaves the counter already non-zero: the poll wakes anyway.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  });
  if (stop.stop_requested()) return Wait::Stopped;
  pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Wait::Failed;
    if (r == 0) return Wait::TimedOut;
    // Stopping is final for a port: the wake counter is never cleared.
    if (fds[1].revents != 0) return Wait::Stopped;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      errno = EIO;
      return Wait::Failed;
    }
    return Wait::Ready;
  }
}

bool SerialPort::Drain(std::stop_token stop) {
  // TIOCOUTQ first, in small stop-aware steps: at 9600 baud a full driver
  // buffer takes seconds to leave, and closing must not wait for it. Output
  // that stops going down for the write-stall limit will never leave (a
  // dead adapter): that is a failure, not a wait for ever.
  int last = -1;
  auto progressAt = std::chrono::steady_clock::now();
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (queued != last) {
      last = queued;
      progressAt = now;
    } else if (now - progressAt >= kWriteStallLimit) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd wake{wakeFd_, POLLIN, 0};
    std::stop_callback cb(stop, [this] {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    });
    if (stop.stop_requested()) return false;
    ::poll(&wake, 1, 1);
    if (wake.revents != 0) return false;
  }
  // The last character may still sit in the shift register.
  return ::ioctl(fd_, TCSBRK, 1) == 0;
}

SerialIo SerialPort::Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) {
  SerialIo io;
  if (parity != parity_) {
    if (!Drain(stop)) {
      const int e = errno;
      io.stopped = stop.stop_requested();
      if (!io.stopped) io.error = Error(e == ETIMEDOUT ? SerialErrorKind::TimedOut : SerialErrorKind::Io, e);
      return io;
    }
    if (SerialError e = SetParity(parity)) {
      io.error = std::move(e);
      return io;
    }
  }
  while (io.count < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + io.count, data.size() - io.count);
    if (n > 0) {
      io.count += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      io.error = Error(SerialErrorKind::Io, errno);
      return io;
    }
    switch (WaitFor(POLLOUT, static_cast<int>(kWriteStallLimit.count()), stop)) {
      case Wait::Ready: break;
      case Wait::Stopped: io.stopped = true; return io;
      case Wait::TimedOut: io.error = Error(SerialErrorKind::TimedOut); return io;
      case Wait::Failed: io.error = Error(SerialErrorKind::Io, errno); return io;
    }
  }
  return io;
}

SerialIo SerialPort::Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) {
  SerialIo io;
  switch (WaitFor(POLLIN, static_cast<int>(std::max<Clock::Duration::rep>(0, timeout.count())), stop)) {
    case Wait::Ready: break;
    case Wait::Stopped: io.stopped = true; return io;
    case Wait::TimedOut: return io;
    case Wait::Failed: io.error = Error(SerialErrorKind::Io, errno); return io;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      io.count = static_cast<std::size_t>(n);
      return io;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return io;
    // A read of 0 after POLLIN, or EIO: the device went away (a USB adapter
    // pulled out, the other end of a pseudo-terminal closed).
    io.error = Error(SerialErrorKind::Io, n == 0 ? EIO : errno);
    return io;
  }
}

SerialIo SerialPort::WaitUntilSent(std::stop_token stop) {
  SerialIo io;
  if (Drain(stop)) return io;
  io.stopped = stop.stop_requested();
  if (io.stopped) return io;
  const int e = errno;
  io.error = e == ETIMEDOUT ? Error(SerialErrorKind::TimedOut) : Error(SerialErrorKind::Io, e);
  return io;
}

void SerialPort::PurgeInput() {
  ::ioctl(fd_, TCFLSH, TCIFLUSH);
}

void SerialPort::DiscardOutput() {
  ::ioctl(fd_, TCFLSH, TCOFLUSH);
}
