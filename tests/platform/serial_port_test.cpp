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
  termios2 Settings() const {
    termios2 t{};
    ::ioctl(slave, TCGETS2, &t);
    return t;
  }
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
  std::string error;
  auto port = SerialPort::Open(pty.path, 28800, error);
  ASSERT_TRUE(port) << error;
  termios2 t = pty.Settings();
  EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << "28800 has no B-constant";
  EXPECT_EQ(t.c_ospeed, 28800u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // Every byte value passes unchanged, flow-control and line-end bytes included.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(port->Write(all, SerialParity::Mark, {}).Ok());
  t = pty.Settings();
  // A pty clears PARENB itself (it has no wire); the stick bits stay.
  EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
  EXPECT_EQ(t.c_ospeed, 28800u) << "a parity switch keeps the other settings";
  EXPECT_EQ(pty.ReadMaster(256), all);

  ASSERT_TRUE(port->Write(Bytes{1, 2}, SerialParity::Space, {}).Ok());
  t = pty.Settings();
  EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR));
  EXPECT_EQ(pty.ReadMaster(2), (Bytes{1, 2}));

  for (int baud : {9600, 57600, 115200}) {
    auto again = (port.reset(), SerialPort::Open(pty.path, baud, error));
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(pty.Settings().c_ospeed, static_cast<unsigned>(baud));
    EXPECT_EQ(pty.Settings().c_cflag & (CMSPAR | PARODD), 0u) << "opened with no parity";
    port = std::move(again);
  }
}

TEST_F(SerialPortTest, SecondOpenOfAPortInUseFails) {
  Pty pty;
  std::string error;
  auto first = SerialPort::Open(pty.path, 9600, error);
  ASSERT_TRUE(first) << error;
  std::string second;
  EXPECT_FALSE(SerialPort::Open(pty.path, 9600, second));
  EXPECT_THAT(second, ::testing::HasSubstr("正被其他程序使用"));
  first.reset();
  EXPECT_TRUE(SerialPort::Open(pty.path, 9600, error)) << error;
}

TEST_F(SerialPortTest, ReadsWhatArrivesAndAStopWakesABlockedRead) {
  Pty pty;
  std::string error;
  auto port = SerialPort::Open(pty.path, 9600, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(::write(pty.master, "\x03\x00", 2), 2);
  std::uint8_t buf[16];
  SerialIo io = port->Read(buf, ms(2000), {});
  ASSERT_TRUE(io.Ok());
  ASSERT_EQ(io.count, 2u);
  EXPECT_EQ(buf[0], 3);

  io = port->Read(buf, ms(10), {});
  EXPECT_TRUE(io.Ok());
  EXPECT_EQ(io.count, 0u);

  std::stop_source stop;
  SerialIo blocked;
  std::thread reader([&] { blocked = port->Read(buf, ms(600'000), stop.get_token()); });
  std::this_thread::sleep_for(ms(20));
  stop.request_stop();
  reader.join();  // would hang for ten minutes if the stop did not wake the poll
  EXPECT_TRUE(blocked.stopped);
  EXPECT_EQ(blocked.count, 0u);
}

TEST_F(SerialPortTest, ReportsDevicesThatAreNotThereOrNotSerial) {
  std::string error;
  EXPECT_FALSE(SerialPort::Open(Dir() / "no-such-tty", 9600, error));
  EXPECT_THAT(error, ::testing::HasSubstr("no-such-tty"));
  WriteFile("plain", std::string("x"));
  EXPECT_FALSE(SerialPort::Open(Dir() / "plain", 9600, error));
  EXPECT_THAT(error, ::testing::HasSubstr("不是串口"));
  EXPECT_FALSE(SerialPort::OpenCom(200, 9600, error));
  EXPECT_EQ(error, "COM200 不存在");
}

TEST_F(SerialPortTest, ComNumbersFindLinksThenDeviceFamilies) {
  EXPECT_EQ(ComPortPath(1), std::filesystem::path("/dev/ttyS0"));
  EXPECT_EQ(ComPortPath(32), std::filesystem::path("/dev/ttyS31"));
  EXPECT_EQ(ComPortPath(33), std::filesystem::path("/dev/ttyUSB0"));
  EXPECT_EQ(ComPortPath(64), std::filesystem::path("/dev/ttyUSB31"));
  EXPECT_EQ(ComPortPath(65), std::filesystem::path("/dev/ttyACM0"));
  EXPECT_EQ(ComPortPath(96), std::filesystem::path("/dev/ttyACM31"));
  EXPECT_FALSE(ComPortPath(0));
  EXPECT_FALSE(ComPortPath(97));

  Pty pty;
  std::filesystem::create_directories(Dir() / "COM");
  std::filesystem::create_symlink(pty.path, Dir() / "COM" / "Com3");
  std::filesystem::create_symlink(pty.path, Dir() / "COM" / "com120");
  EXPECT_EQ(ComPortPath(3), Dir() / "COM" / "Com3");
  EXPECT_EQ(ComPortPath(120), Dir() / "COM" / "com120");
  const auto ports = ListComPorts();
  EXPECT_THAT(ports, ::testing::Contains("COM3"));
  EXPECT_THAT(ports, ::testing::Contains("COM120"));
  EXPECT_LT(std::find(ports.begin(), ports.end(), "COM3"), std::find(ports.begin(), ports.end(), "COM120"));

  std::string error;
  auto port = SerialPort::OpenCom(3, 57600, error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(pty.Settings().c_ospeed, 57600u);
}

}  // namespace
