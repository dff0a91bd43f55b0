/*
 * Runs a scripted TCP peer on loopback: the constructor binds and listens, then one thread in
 * Serve accepts a single connection at a time and has Play walk the script over it, so later
 * connects wait in the listen backlog until the current one ends. Every recv goes through
 * ReadSome, which records the bytes with their arrival time under the mutex and notifies waiters,
 * so Reads, Received and the Wait methods see all connections' bytes in one running tally. A
 * non-blocking eventfd is the stop signal: the destructor writes it once and nothing reads it, so
 * it stays readable and every later poll in Serve, ReadSome and a Pause step returns at once.
 */
#include "sim/tcp_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) throw std::runtime_error("getsockname");
  return ntohs(sa.sin_port);
}

int BindLoopback(std::uint16_t port = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  const sockaddr_in sa = Loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  return fd;
}

// The first port of lowest..highest that is free on loopback.
int BindLoopbackIn(std::uint16_t lowest, std::uint16_t highest) {
  // p is unsigned rather than uint16_t so the loop can end when highest is 65535; a 16-bit counter
  // would wrap to 0 and never pass highest.
  for (unsigned p = lowest; p <= highest; ++p) {
    try {
      // A port that fails to bind is skipped; the first success returns a bound socket that is not
      // yet listening.
      return BindLoopback(static_cast<std::uint16_t>(p));
    } catch (const std::runtime_error&) {
    }
  }
  throw std::runtime_error("no free port in range");
}

}  // namespace

TcpCardScript HandshakeCardScript(std::size_t introSize, Bytes echo, std::size_t frameSize, Bytes reply) {
  // The intro is always taken; an empty echo ends the script there, so the frame is never read and
  // the card stays silent.
  TcpCardScript s{TcpCardStep::Receive(introSize)};
  if (echo.empty()) return s;
  s.push_back(TcpCardStep::Send(std::move(echo)));
  s.push_back(TcpCardStep::Receive(frameSize));
  if (!reply.empty()) s.push_back(TcpCardStep::Send(std::move(reply)));
  return s;
}

TcpCardScript Model4CardScript(std::size_t total, Bytes reply, std::chrono::milliseconds split) {
  TcpCardScript s{TcpCardStep::Receive(total)};
  if (reply.empty()) return s;
  // A negative split (the default) or a one-byte reply goes in one piece; otherwise the first half
  // rounds down, so a 5-byte reply goes as 2 bytes, the pause, then 3.
  if (split.count() >= 0 && reply.size() > 1) {
    const std::size_t half = reply.size() / 2;
    s.push_back(TcpCardStep::Send(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(half))));
    s.push_back(TcpCardStep::Pause(split));
    s.push_back(TcpCardStep::Send(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(half), reply.end())));
  } else {
    s.push_back(TcpCardStep::Send(std::move(reply)));
  }
  return s;
}

TcpCard::TcpCard(TcpCardScript script) : TcpCard(std::move(script), 0, 0) {}

TcpCard::TcpCard(TcpCardScript script, std::uint16_t lowestPort, std::uint16_t highestPort)
    : script_(std::move(script)) {
  // Port 0 lets the kernel pick a free port, which BoundPort then reads back.
  listen_ = lowestPort == 0 ? BindLoopback() : BindLoopbackIn(lowestPort, highestPort);
  if (::listen(listen_, 4) != 0) throw std::runtime_error("listen");
  port_ = BoundPort(listen_);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The thread starts last, once listen_ and wake_ are set, since Serve polls both.
  thread_ = std::thread([this] { Serve(); });
}

TcpCard::~TcpCard() {
  const std::uint64_t one = 1;
  // Any nonzero count makes the eventfd readable; the write's result is ignored because join
  // follows either way.
  [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(listen_);
  ::close(wake_);
}

std::vector<TcpCard::Read> TcpCard::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

Bytes TcpCard::Received() const {
  std::lock_guard lock(mutex_);
  Bytes all;
  for (const Read& r : reads_) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
  return all;
}

int TcpCard::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool TcpCard::WaitConnectionsEnded(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return ended_ >= n; });
}

bool TcpCard::WaitReceived(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_ >= n; });
}

void TcpCard::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is checked before accept, so a connection still pending at shutdown is not taken.
    if (fds[1].revents) return;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    // Play blocks for the whole connection, so connections are served strictly one after another.
    Play(fd);
    {
      std::lock_guard lock(mutex_);
      ++ended_;
    }
    changed_.notify_all();
  }
}

bool TcpCard::ReadSome(int fd, int waitMs, std::size_t max) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, waitMs);
  // An interrupted poll counts as an empty wait so the caller loops; any other poll error ends the
  // connection.
  if (ready < 0) return errno == EINTR;
  if (fds[1].revents) return false;
  // A timeout is not an end: the Receive loop polls again in 100 ms slices, so it sees a stop
  // within that time.
  if (ready == 0) return true;
  std::uint8_t buffer[65536];
  // max caps the recv so a Receive step never takes bytes that belong to the next step.
  const ssize_t n = ::recv(fd, buffer, std::min(max, sizeof buffer), 0);
  // Zero means the peer closed and negative an error; both end the connection.
  if (n <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    reads_.push_back({std::chrono::steady_clock::now(), Bytes(buffer, buffer + n)});
    received_ += static_cast<std::size_t>(n);
  }
  changed_.notify_all();
  return true;
}

void TcpCard::Play(int fd) {
  bool open = true;
  for (const TcpCardStep& step : script_) {
    if (!open) break;
    switch (step.kind) {
      case TcpCardStep::Kind::Receive: {
        std::size_t target;
        {
          std::lock_guard lock(mutex_);
          // received_ counts the bytes of every connection, so the target is set relative to the
          // tally when the step starts.
          target = received_ + step.count;
        }
        for (;;) {
          std::size_t have;
          {
            std::lock_guard lock(mutex_);
            have = received_;
          }
          if (have >= target) break;
          // Never read past the step: what follows belongs to the next one.
          if (!ReadSome(fd, 100, target - have)) {
            open = false;
            break;
          }
        }
        break;
      }
      case TcpCardStep::Kind::Send: {
        std::size_t sent = 0;
        while (sent < step.bytes.size()) {
          // send may take only part of the bytes, so the loop resumes at sent; MSG_NOSIGNAL makes
          // a send to a closed peer return an error instead of raising SIGPIPE.
          const ssize_t n = ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) {
            open = false;
            break;
          }
          sent += static_cast<std::size_t>(n);
        }
        break;
      }
      case TcpCardStep::Kind::Pause: {
        pollfd w{wake_, POLLIN, 0};
        // The pause is a poll on the stop signal alone: normally it just times out, while a stop
        // ends the script early.
        if (::poll(&w, 1, static_cast<int>(step.pause.count())) > 0) open = false;
        break;
      }
      case TcpCardStep::Kind::Reset: {
        // Linger on with a zero timeout makes the close drop unsent data and send a reset.
        const linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
        return;
      }
      case TcpCardStep::Kind::Close: ::close(fd); return;
    }
  }
  // The script is over: take whatever else comes until the peer closes.
  while (open && ReadSome(fd, 100, 65536)) {
  }
  ::close(fd);
}

RefusedPort::RefusedPort() {
  fd_ = BindLoopback();
  port_ = BoundPort(fd_);
}

RefusedPort::~RefusedPort() {
  ::close(fd_);
}

std::vector<Bytes> Bursts(const std::vector<TcpCard::Read>& reads, std::chrono::milliseconds gap) {
  std::vector<Bytes> bursts;
  TcpCard::TimePoint last{};
  for (const TcpCard::Read& r : reads) {
    // The gap is measured from the previous read, not from the burst's start: with a 50 ms gap,
    // reads at 0, 30 and 60 ms form one burst, and a read at 120 ms starts a second.
    if (bursts.empty() || r.time - last >= gap) bursts.emplace_back();
    bursts.back().insert(bursts.back().end(), r.bytes.begin(), r.bytes.end());
    last = r.time;
  }
  return bursts;
}
