// The serial adapter against a pseudo-terminal pair: settings read back from
// the slave, bytes through unchanged, exclusive open, a stop that wakes a
// blocked read, and how COM numbers find their devices.
#include "platform/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/temp_program_folder.h"

namespace {

using ms = std::chrono::milliseconds;

// The master side of a pty, and a second handle on its slave for reading
// the settings the adapter made.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  // Opens the master, unlocks its slave, keeps a second handle on that slave, and turns off input,
  // output and local processing through the master, so the pair starts without any line processing
  // of its own.
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    char name[128] = {};
    ::ptsname_r(master, name, sizeof name);
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios2 t{};
    ::ioctl(master, TCGETS2, &t);
    t.c_iflag = t.c_oflag = t.c_lflag = 0;
    ::ioctl(master, TCSETS2, &t);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  // TCGETS2 is used because it gives the exact numeric rate in c_ospeed, even when the rate has no
  // B-constant.
  termios2 Settings() const {
    termios2 t{};
    ::ioctl(slave, TCGETS2, &t);
    return t;
  }
  // Each wait allows up to two seconds for more bytes. A timeout, error or end of file stops the
  // loop early, so missing bytes show up as a short result that fails the comparison instead of
  // hanging the test.
  Bytes ReadMaster(std::size_t count) const {
    Bytes out;
    while (out.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      std::uint8_t buf[512];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
};

class SerialPortTest : public TempProgramFolderTest {};

TEST_F(SerialPortTest, OpensRawAtAnyRateAndSwitchesStickParity) {
  Pty pty;
  SerialError error;
  auto port = SerialPort::Open(pty.path, 28800, error);
  ASSERT_TRUE(port) << SerialErrorText(error);
  termios2 t = pty.Settings();
  // BOTHER in the speed bits means the rate is taken from c_ospeed and not from a B-constant.
  EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << "28800 has no B-constant";
  EXPECT_EQ(t.c_ospeed, 28800u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // Eight data bits with no parity, one stop bit and no hardware flow control.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // Every byte value passes unchanged, flow-control and line-end bytes included.
  Bytes all(256);
  // The 256 values include XON 0x11, XOFF 0x13 and CR 0x0D, which a cooked terminal would act on.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // The parity is chosen on each write. Mark is CMSPAR with PARODD, and Space is CMSPAR alone.
  ASSERT_TRUE(port->Write(all, SerialParity::Mark, {}).Ok());
  t = pty.Settings();
  // A pty clears PARENB itself (it has no wire); the stick bits stay.
  EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
  EXPECT_EQ(t.c_ospeed, 28800u) << "a parity switch keeps the other settings";
  EXPECT_EQ(pty.ReadMaster(256), all);

  // Space must clear PARODD again, which shows the Mark setting does not stick.
  ASSERT_TRUE(port->Write(Bytes{1, 2}, SerialParity::Space, {}).Ok());
  t = pty.Settings();
  EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR));
  EXPECT_EQ(pty.ReadMaster(2), (Bytes{1, 2}));

  for (int baud : {9600, 57600, 115200}) {
    // The comma operator closes the old port first, which keeps the exclusive open from failing as
    // Busy.
    auto again = (port.reset(), SerialPort::Open(pty.path, baud, error));
    ASSERT_TRUE(again) << SerialErrorText(error);
    EXPECT_EQ(pty.Settings().c_ospeed, static_cast<unsigned>(baud));
    // A fresh open starts with no stick parity, whatever the last write chose.
    EXPECT_EQ(pty.Settings().c_cflag & (CMSPAR | PARODD), 0u) << "opened with no parity";
    port = std::move(again);
  }
}

// Only the first open holds the device. The same open works again as soon as it is released.
TEST_F(SerialPortTest, SecondOpenOfAPortInUseFails) {
  Pty pty;
  SerialError error;
  auto first = SerialPort::Open(pty.path, 9600, error);
  ASSERT_TRUE(first) << SerialErrorText(error);
  SerialError second;
  EXPECT_FALSE(SerialPort::Open(pty.path, 9600, second));
  EXPECT_EQ(second.kind, SerialErrorKind::Busy);
  EXPECT_EQ(PortOpenFailureText(second), "串口 " + pty.path + " 正被其他程序使用");
  first.reset();
  EXPECT_TRUE(SerialPort::Open(pty.path, 9600, error)) << SerialErrorText(error);
}

TEST_F(SerialPortTest, ReadsWhatArrivesAndAStopWakesABlockedRead) {
  Pty pty;
  SerialError error;
  auto port = SerialPort::Open(pty.path, 9600, error);
  ASSERT_TRUE(port) << SerialErrorText(error);
  // A zero byte is sent on purpose. The read must count it as data, so count is 2 and not 1.
  ASSERT_EQ(::write(pty.master, "\x03\x00", 2), 2);
  std::uint8_t buf[16];
  // The read returns as soon as something arrives, without waiting the full two seconds.
  SerialIo io = port->Read(buf, ms(2000), {});
  ASSERT_TRUE(io.Ok());
  ASSERT_EQ(io.count, 2u);
  EXPECT_EQ(buf[0], 3);

  // A timeout with nothing pending counts as success, with zero bytes read.
  io = port->Read(buf, ms(10), {});
  EXPECT_TRUE(io.Ok());
  EXPECT_EQ(io.count, 0u);

  std::stop_source stop;
  SerialIo blocked;
  // 600'000 ms is ten minutes, so only the stop token can end this read in time.
  std::thread reader([&] { blocked = port->Read(buf, ms(600'000), stop.get_token()); });
  // The pause gives the reader time to block before the stop is requested.
  std::this_thread::sleep_for(ms(20));
  stop.request_stop();
  reader.join();  // would hang for ten minutes if the stop did not wake the poll
  EXPECT_TRUE(blocked.stopped);
  EXPECT_EQ(blocked.count, 0u);
}

TEST_F(SerialPortTest, ReportsDevicesThatAreNotThereOrNotSerial) {
  SerialError error;
  const std::string missing = (Dir() / "no-such-tty").string();
  EXPECT_FALSE(SerialPort::Open(missing, 9600, error));
  EXPECT_EQ(error.kind, SerialErrorKind::NoSuchDevice);
  // The kind is used for the message, while the system's own text is kept beside it.
  EXPECT_FALSE(error.system.empty()) << "the system's text is kept beside the kind";
  EXPECT_EQ(PortOpenFailureText(error), "找不到串口 " + missing);

  WriteFile("plain", std::string("x"));
  EXPECT_FALSE(SerialPort::Open(Dir() / "plain", 9600, error));
  EXPECT_EQ(error.kind, SerialErrorKind::NotSerialDevice);
  EXPECT_EQ(PortOpenFailureText(error), (Dir() / "plain").string() + " 不是串口设备");

  // COM200 has no link in the folder and lies beyond 96, the last number the device families
  // cover.
  EXPECT_FALSE(SerialPort::OpenCom(folder_, 200, 9600, error));
  EXPECT_EQ(error.kind, SerialErrorKind::NoSuchDevice);
  EXPECT_EQ(PortOpenFailureText(error), "找不到串口 COM200");

  Pty pty;
  // A rate of 0 is refused as a rate, not as a missing device.
  EXPECT_FALSE(SerialPort::Open(pty.path, 0, error));
  EXPECT_EQ(error.kind, SerialErrorKind::UnsupportedRate);
  EXPECT_EQ(PortOpenFailureText(error), "串口 " + pty.path + " 不支持波特率 0");
}

// The box after a failed open reads in one language: the common causes in
// Chinese whatever the system's locale says, anything else in the system's
// own words only.
TEST(PortErrors, OpenFailureTextsComeFromTheKind) {
  struct Row {
    const char* name;
    int errnoValue;
    SerialErrorKind kind;
    std::string text;
  };
  const Row rows[] = {
      {"no such file", ENOENT, SerialErrorKind::NoSuchDevice, "找不到串口 /dev/ttyS9"},
      {"no device behind the node", ENXIO, SerialErrorKind::NoSuchDevice, "找不到串口 /dev/ttyS9"},
      {"no device", ENODEV, SerialErrorKind::NoSuchDevice, "找不到串口 /dev/ttyS9"},
      {"busy", EBUSY, SerialErrorKind::Busy, "串口 /dev/ttyS9 正被其他程序使用"},
      {"access denied", EACCES, SerialErrorKind::AccessDenied, "没有权限访问串口 /dev/ttyS9"},
      {"not permitted", EPERM, SerialErrorKind::AccessDenied, "没有权限访问串口 /dev/ttyS9"},
      {"not a tty", ENOTTY, SerialErrorKind::NotSerialDevice, "/dev/ttyS9 不是串口设备"},
      {"anything else", EIO, SerialErrorKind::Io, SystemErrorText(EIO)},
  };
  // Each row checks two things: which kind the errno maps to, and which message that kind gives.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SerialErrorKindOf(r.errnoValue), r.kind);
    const SerialError e = MakeSerialError(r.kind, "/dev/ttyS9", r.errnoValue);
    EXPECT_EQ(PortOpenFailureText(e), r.text);
  }
  // After the open, a failure names the port and keeps the system's text.
  EXPECT_EQ(SerialErrorText(MakeSerialError(SerialErrorKind::Io, "/dev/ttyS9", EIO)),
            "串口 /dev/ttyS9 读写失败：" + SystemErrorText(EIO));
  // NoStickParity is built without an errno, and its message is fixed text.
  EXPECT_EQ(SerialErrorText(MakeSerialError(SerialErrorKind::NoStickParity, "/dev/ttyS9")),
            "串口 /dev/ttyS9 不支持标记/空格校验位（第九位），无法与控制卡通信");
}

// Numbers 1–32 map to ttyS(n−1), 33–64 to ttyUSB(n−33) and 65–96 to ttyACM(n−65). For example, 64
// gives ttyUSB31, and 0 and 97 give nothing.
TEST_F(SerialPortTest, ComNumbersFindLinksThenDeviceFamilies) {
  EXPECT_EQ(ComPortPath(folder_, 1), std::filesystem::path("/dev/ttyS0"));
  EXPECT_EQ(ComPortPath(folder_, 32), std::filesystem::path("/dev/ttyS31"));
  EXPECT_EQ(ComPortPath(folder_, 33), std::filesystem::path("/dev/ttyUSB0"));
  EXPECT_EQ(ComPortPath(folder_, 64), std::filesystem::path("/dev/ttyUSB31"));
  EXPECT_EQ(ComPortPath(folder_, 65), std::filesystem::path("/dev/ttyACM0"));
  EXPECT_EQ(ComPortPath(folder_, 96), std::filesystem::path("/dev/ttyACM31"));
  EXPECT_FALSE(ComPortPath(folder_, 0));
  EXPECT_FALSE(ComPortPath(folder_, 97));

  Pty pty;
  std::filesystem::create_directories(Dir() / "COM");
  // The link names differ in case (Com3, com120) and are still found. COM120 lies beyond every
  // family, so only its link makes it exist.
  std::filesystem::create_symlink(pty.path, Dir() / "COM" / "Com3");
  std::filesystem::create_symlink(pty.path, Dir() / "COM" / "com120");
  EXPECT_EQ(ComPortPath(folder_, 3), Dir() / "COM" / "Com3");
  EXPECT_EQ(ComPortPath(folder_, 120), Dir() / "COM" / "com120");
  // The listing reports the ports in upper case as COM plus the number.
  const auto ports = ListComPorts(folder_);
  EXPECT_THAT(ports, ::testing::Contains("COM3"));
  EXPECT_THAT(ports, ::testing::Contains("COM120"));
  // COM3 comes before COM120, so the order is numeric. As plain strings, "COM120" would sort
  // first.
  EXPECT_LT(std::find(ports.begin(), ports.end(), "COM3"), std::find(ports.begin(), ports.end(), "COM120"));

  SerialError error;
  // OpenCom follows the link to the pty, and the rate it sets is read back from the slave.
  auto port = SerialPort::OpenCom(folder_, 3, 57600, error);
  ASSERT_TRUE(port) << SerialErrorText(error);
  EXPECT_EQ(pty.Settings().c_ospeed, 57600u);
}

}  // namespace
