#pragma once
// Serial lines. The cards use the parity bit as a ninth bit (an address
// header goes out with parity forced to 1, data with it forced to 0), so
// every write names the parity its bytes carry, and the line switches the
// port's parity only after everything written before has left the wire.
//
// `SerialLine` is what the send procedures run against; `SerialPort` is the
// real device (POSIX termios2), and the card simulator of the tests is
// another implementation.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_errors.h"
#include "platform/work_folder.h"

enum class SerialParity { None, Mark, Space };

const char* SerialParityName(SerialParity p);

// The outcome of one read or write: how many bytes moved, and what failed
// when the line failed (SerialErrorText makes the user's text of it).
// `stopped` is set when a stop request ended the call early; that is not an
// error.
struct SerialIo {
  std::size_t count = 0;
  SerialError error;
  bool stopped = false;
  bool Ok() const { return !error; }
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Writes `data` with `parity` on every byte. A change of parity waits for
  // the bytes already written to leave the port first. Returns the bytes
  // accepted; fewer than asked only with an error or a stop.
  virtual SerialIo Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) = 0;
  // Waits up to `timeout` for input and returns what is there as one chunk
  // (at most buffer.size() bytes). A count of 0 without an error: nothing
  // arrived in time, or a stop was requested.
  virtual SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) = 0;
  // Drops whatever input has arrived and not been read.
  virtual void PurgeInput() = 0;
  // Drops whatever output the driver still holds: an abandoned transfer must
  // not go on reaching the card, nor hold up the close while it drains.
  virtual void DiscardOutput() {}
  // Waits until every byte written so far has left the line. A write returns
  // once the driver holds the bytes, and a driver queues kilobytes: at 9600
  // baud that is seconds of wire time, which a card's answer wait must not
  // count. A line whose writes return only when sent has nothing to wait for.
  virtual SerialIo WaitUntilSent(std::stop_token stop) {
    (void)stop;
    return {};
  }
};

// The device path of COM n: the link "Com/com<n>" of the program folder when
// there is one (matched without regard to case), else COM 1-32 are
// /dev/ttyS0-31, COM 33-64 /dev/ttyUSB0-31 and COM 65-96 /dev/ttyACM0-31.
// nullopt for a number outside 1-96 that has no link.
std::optional<std::filesystem::path> ComPortPath(const WorkFolder& folder, int com);

// The ports a user may choose, as "COM<n>", in ascending order: every link of
// the program folder's "Com" folder and every serial device that exists.
std::vector<std::string> ListComPorts(const WorkFolder& folder);

// A real serial port: 8 data bits, one stop bit, raw, no flow control, held
// exclusively (a second open of the same device fails).
class SerialPort final : public SerialLine {
 public:
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `device` at `baud` with no parity. On failure returns nullptr and
  // says why in `error`. The port must also accept mark and
  // space parity, which the cards need: a driver that refuses them fails the
  // open rather than sending with the wrong ninth bit later.
  static std::unique_ptr<SerialPort> Open(const std::filesystem::path& device, int baud, SerialError& error);
  // Opens COM n of the program folder `folder` (see ComPortPath).
  static std::unique_ptr<SerialPort> OpenCom(const WorkFolder& folder, int com, int baud, SerialError& error);

  SerialIo Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) override;
  SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) override;
  void PurgeInput() override;
  void DiscardOutput() override;
  SerialIo WaitUntilSent(std::stop_token stop) override;

  // Waits until every written byte has left the port. False on a stop, or
  // with errno set when the port fails or its output makes no progress for
  // kWriteStallLimit.
  bool Drain(std::stop_token stop);
  // Switches the parity, keeping every other setting of the port.
  SerialError SetParity(SerialParity parity);
  SerialParity Parity() const { return parity_; }
  const std::filesystem::path& Device() const { return device_; }

  // How long a write may make no progress before it counts as failed.
  static constexpr Clock::Duration kWriteStallLimit{3000};

 private:
  SerialPort(int fd, int wakeFd, std::filesystem::path device);
  enum class Wait { Ready, TimedOut, Stopped, Failed };
  // Waits for `events` on the port or a stop. Failed keeps errno.
  Wait WaitFor(short events, int timeoutMs, std::stop_token& stop);
  SerialError Error(SerialErrorKind kind, int errnoValue = 0) const;

  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd that a stop request signals, so a blocked poll returns at once
  std::filesystem::path device_;
  bool isPty_ = false;
  SerialParity parity_ = SerialParity::None;
};
