#pragma once
// A UDP socket over POSIX for one-shot datagrams. The caller names every
// address and port (host byte order), so tests aim the same code at
// loopback that the program aims at its real target. Errors are errno values.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

class UdpSocket {
 public:
  struct SendResult {
    std::size_t count = 0;  // bytes the kernel took
    int error = 0;          // errno; 0 when the send went out
  };

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // A datagram socket (closing one held before). 0 or errno.
  int Create();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();

  // No address reuse: a port another socket holds is refused (EADDRINUSE).
  int Bind(std::uint32_t address, std::uint16_t port);
  // The port bound, 0 when none.
  std::uint16_t LocalPort() const;
  int EnableBroadcast();
  SendResult SendTo(std::span<const std::uint8_t> data, std::uint32_t address, std::uint16_t port);
  // Waits up to `timeout` for one datagram: its size, or -errno (-ETIMEDOUT
  // when none came).
  long ReceiveWithin(std::span<std::uint8_t> into, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};
