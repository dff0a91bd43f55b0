#pragma once
// TCP client sockets over POSIX. One type serves both kinds of user:
//  - the UI thread's link (models 0 to 3), which keeps the socket
//    non-blocking and reacts to readiness of Fd() (StartConnect, ReadSome,
//    WriteSome);
//  - the transfer threads (model 4), which wait with a time bound and a stop
//    token (Connect, SendAll, Receive). A stop wakes a blocked wait at once:
//    every wait also watches an eventfd that a stop callback signals.
// Errors are SocketErrors: a kind (a reset is told from an orderly close,
// which is the end of the stream, and from a refusal; Stopped means a stop
// was requested, TimedOut that a time bound ran out) beside the system's
// text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/port_errors.h"

// An IPv4 address in host byte order from strict dotted-decimal text: four
// decimal parts of one to three digits, each 0 to 255, nothing else (no
// blanks, no hex, no shortened forms). A leading zero is decimal, never octal.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);
// "a.b.c.d" in decimal without leading zeros.
std::string DottedQuadText(std::uint32_t address);

class TcpSocket {
 public:
  using Ms = std::chrono::milliseconds;
  // No time bound for Receive.
  static constexpr Ms kNoLimit{-1};

  struct ReadResult {
    std::size_t count = 0;  // bytes read
    bool eof = false;       // the peer closed its side in order
    SocketError error;      // TimedOut, Stopped from the waits
    // Closed for an orderly end of the stream.
    SocketErrorKind Kind() const { return !error && eof ? SocketErrorKind::Closed : error.kind; }
  };
  struct WriteResult {
    std::size_t count = 0;  // bytes the kernel took (0 when its buffer is full)
    SocketError error;
  };
  // Where a non-blocking connect stands: pending, or ended (no error: connected).
  struct ConnectStatus {
    bool pending = false;
    SocketError error;
  };

  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Makes a non-blocking stream socket (closing one held before).
  SocketError Create();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();
  // Sends each write at once: the cards expect every piece as it is written.
  void SetNoDelay();

  // Non-blocking connect: connected at once, pending (the socket turns
  // writable when it ends), or failed.
  ConnectStatus StartConnect(std::uint32_t address, std::uint16_t port);
  // The outcome of a pending connect once the socket is writable.
  ConnectStatus ConnectResult() const;

  // Connect bounded by `timeout`: TimedOut, Stopped or what the connect met.
  SocketError Connect(std::uint32_t address, std::uint16_t port, Ms timeout, std::stop_token stop);
  // Sends every byte; a partial send is continued. `stall` bounds the time
  // without progress (a peer that stops reading): TimedOut, Stopped or what
  // the send met.
  SocketError SendAll(std::span<const std::uint8_t> data, Ms stall, std::stop_token stop);
  // Waits up to `timeout` (kNoLimit: without a bound) until data, the end of
  // the stream or an error is there, then reads what has come, up to
  // into.size() bytes.
  ReadResult Receive(std::span<std::uint8_t> into, Ms timeout, std::stop_token stop);

  // Non-blocking forms. ReadSome reads until the kernel has nothing more or
  // `into` is full; count 0 without eof or error means nothing was there.
  ReadResult ReadSome(std::span<std::uint8_t> into);
  WriteResult WriteSome(std::span<const std::uint8_t> data);

 private:
  // No error when `events` are ready on the socket; TimedOut, Stopped or
  // what the wait met.
  SocketError WaitFor(short events, std::optional<std::chrono::steady_clock::time_point> deadline,
                      std::stop_token& stop);

  int fd_ = -1;
  int wake_ = -1;  // eventfd: readable once a stop was requested during a wait
};
