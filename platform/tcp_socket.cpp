/*
 * Gives a TCP client socket that is always non-blocking, plus helpers that parse and print IPv4
 * addresses in host byte order. It can be driven directly through StartConnect/ConnectResult,
 * ReadSome and WriteSome, or through the bounded calls Connect, SendAll and Receive, which loop
 * over those and block in WaitFor. WaitFor polls the socket together with an eventfd that a stop
 * callback writes, so a stop ends a wait at once. Create must run first; until then the socket
 * calls report EBADF. Close releases only the socket, while the eventfd lives until destruction.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_address.h"

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
      ++at;
      ++digits;
    }
    // No digits catches an empty part such as "1..2.3"; "256" fails the range.
    if (digits == 0 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  // Trailing text such as "1.2.3.4.5" or a final blank fails here.
  if (at != text.size()) return std::nullopt;
  return address;
}

std::string DottedQuadText(std::uint32_t address) {
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Close leaves the eventfd open for reuse, so it is closed here.
TcpSocket::~TcpSocket() {
  Close();
  if (wake_ >= 0) ::close(wake_);
}

// The source keeps -1 in both, so its destructor closes nothing.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_), wake_(other.wake_) {
  other.fd_ = -1;
  other.wake_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    if (wake_ >= 0) ::close(wake_);
    fd_ = other.fd_;
    wake_ = other.wake_;
    other.fd_ = -1;
    other.wake_ = -1;
  }
  return *this;
}

// The eventfd is made only on the first Create and kept after that. If it fails, the new socket is
// closed and fd_ stays -1 from the Close above. errno is saved first because close may change it.
SocketError TcpSocket::Create() {
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return MakeSocketError(errno);
  if (wake_ < 0) {
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
      const int e = errno;
      ::close(fd);
      return MakeSocketError(e);
    }
  }
  fd_ = fd;
  return {};
}

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TcpSocket::SetNoDelay() {
  const int one = 1;
  if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

namespace {
// EINPROGRESS and EALREADY mean still pending; any other value ends the connect with that value's
// error.
TcpSocket::ConnectStatus ConnectStatusOf(int errnoValue) {
  if (errnoValue == EINPROGRESS || errnoValue == EALREADY) return {true, {}};
  return {false, MakeSocketError(errnoValue)};
}
}  // namespace

// A zero return means connected at once: not pending, no error.
TcpSocket::ConnectStatus TcpSocket::StartConnect(std::uint32_t address, std::uint16_t port) {
  if (fd_ < 0) return ConnectStatusOf(EBADF);
  const sockaddr_in sa = SocketAddress(address, port);
  // Reading SO_ERROR also clears it, so ConnectResult gives the outcome once, after the socket
  // turned writable.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return {};
  // An interrupted connect goes on in the background, as a pending one does.
  return ConnectStatusOf(errno == EINTR ? EINPROGRESS : errno);
}

TcpSocket::ConnectStatus TcpSocket::ConnectResult() const {
  if (fd_ < 0) return ConnectStatusOf(EBADF);
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return ConnectStatusOf(errno);
  return ConnectStatusOf(error);
}

SocketError TcpSocket::WaitFor(short events, std::optional<std::chrono::steady_clock::time_point> deadline,
                               std::stop_token& stop) {
  if (fd_ < 0) return MakeSocketError(EBADF);
  // The callback runs at once when the stop came before the wait, so the
  // eventfd is already readable then.
  const int wake = wake_;
  // Captures the descriptor rather than this; writing 1 adds to the eventfd counter and makes it
  // readable for poll.
  std::stop_callback onStop(stop, [wake] {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
  });
  for (;;) {
    if (stop.stop_requested()) return MakeSocketError(ECANCELED);
    int waitMs = -1;
    if (deadline) {
      // Rounds up, so 0.4 ms left waits 1 ms instead of polling with 0 and spinning. The cap keeps
      // the value within int; no deadline leaves -1, which makes poll wait without a bound.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return MakeSocketError(ETIMEDOUT);
      waitMs = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
    // After EINTR or a poll timeout the loop recomputes what is left, so a timed-out poll ends in
    // ETIMEDOUT on the next round.
    const int n = ::poll(fds, 2, waitMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeSocketError(errno);
    }
    // The wake is checked before the socket, so a stop wins even when data is ready.
    if (fds[1].revents != 0 || stop.stop_requested()) return MakeSocketError(ECANCELED);
    // Errors and hang-ups count as ready: the call that follows reports them.
    if (fds[0].revents != 0) return {};
  }
}

SocketError TcpSocket::Connect(std::uint32_t address, std::uint16_t port, Ms timeout, std::stop_token stop) {
  const ConnectStatus started = StartConnect(address, port);
  if (!started.pending) return started.error;
  // The deadline is fixed once from the timeout.
  if (SocketError waited = WaitFor(POLLOUT, std::chrono::steady_clock::now() + timeout, stop)) return waited;
  return ConnectResult().error;
}

// The stall bound restarts at each full buffer, so it limits time without progress, not the whole
// send.
SocketError TcpSocket::SendAll(std::span<const std::uint8_t> data, Ms stall, std::stop_token stop) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (stop.stop_requested()) return MakeSocketError(ECANCELED);
    WriteResult w = WriteSome(data.subspan(sent));
    if (w.error) return std::move(w.error);
    sent += w.count;
    // A partial write loops straight on; only a write that took nothing waits.
    if (w.count == 0) {
      if (SocketError waited = WaitFor(POLLOUT, std::chrono::steady_clock::now() + stall, stop))
        return waited;
    }
  }
  return {};
}

// A negative timeout (kNoLimit) sets no deadline. The deadline is set once, so wake-ups without
// data do not extend it.
TcpSocket::ReadResult TcpSocket::Receive(std::span<std::uint8_t> into, Ms timeout, std::stop_token stop) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout.count() >= 0) deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Reads before waiting, so data already buffered returns without a poll.
    ReadResult r = ReadSome(into);
    if (r.count > 0 || r.eof || r.error) return r;
    if (SocketError waited = WaitFor(POLLIN, deadline, stop)) return ReadResult{0, false, std::move(waited)};
  }
}

TcpSocket::ReadResult TcpSocket::ReadSome(std::span<std::uint8_t> into) {
  ReadResult r;
  if (fd_ < 0) {
    r.error = MakeSocketError(EBADF);
    return r;
  }
  // Keeps reading until `into` is full; bytes read before an end or an error are returned along
  // with it.
  while (r.count < into.size()) {
    const ssize_t n = ::recv(fd_, into.data() + r.count, into.size() - r.count, 0);
    if (n > 0) {
      r.count += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) {
      r.eof = true;
      break;
    }
    if (errno == EINTR) continue;
    // EAGAIN only means the kernel is drained: no error.
    if (errno != EAGAIN && errno != EWOULDBLOCK) r.error = MakeSocketError(errno);
    break;
  }
  return r;
}

TcpSocket::WriteResult TcpSocket::WriteSome(std::span<const std::uint8_t> data) {
  WriteResult w;
  if (fd_ < 0) {
    w.error = MakeSocketError(EBADF);
    return w;
  }
  // Same pattern as ReadSome; a zero-byte send breaks without error.
  while (w.count < data.size()) {
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not a signal
    // that ends the program.
    const ssize_t n = ::send(fd_, data.data() + w.count, data.size() - w.count, MSG_NOSIGNAL);
    if (n > 0) {
      w.count += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) w.error = MakeSocketError(errno);
    break;
  }
  return w;
}
