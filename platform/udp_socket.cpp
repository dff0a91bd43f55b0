/*
 * Wraps a blocking UDP datagram socket: Create, then optionally Bind and EnableBroadcast, then
 * SendTo and ReceiveWithin. Errors come back as errno values, negated in ReceiveWithin's size.
 * Because the socket is blocking, ReceiveWithin polls before its recv, so the recv does not wait.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/socket_address.h"

UdpSocket::~UdpSocket() {
  Close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Close runs first, so a failed Create leaves no socket and IsOpen is false.
int UdpSocket::Create() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd_ < 0 ? errno : 0;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int UdpSocket::Bind(std::uint32_t address, std::uint16_t port) {
  const sockaddr_in sa = SocketAddress(address, port);
  // On a socket that was never created, bind gets -1 and the result is its EBADF.
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

// Gives 0 when closed or when getsockname fails, and converts the port from network order.
std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

int UdpSocket::EnableBroadcast() {
  const int on = 1;
  return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : errno;
}

UdpSocket::SendResult UdpSocket::SendTo(std::span<const std::uint8_t> data, std::uint32_t address,
                                        std::uint16_t port) {
  const sockaddr_in sa = SocketAddress(address, port);
  ssize_t sent;
  // Retried only on EINTR; MSG_NOSIGNAL turns a would-be signal into an errno.
  do {
    sent = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                    sizeof sa);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return {0, errno};
  return {static_cast<std::size_t>(sent), 0};
}

long UdpSocket::ReceiveWithin(std::span<std::uint8_t> into, std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do {
    // After EINTR the poll starts again with the full timeout. A negative timeout waits without a
    // bound.
    ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -errno;
  if (ready == 0) return -ETIMEDOUT;
  // Reads one datagram; a datagram longer than `into` is cut to its size.
  const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
  return got < 0 ? -errno : got;
}
