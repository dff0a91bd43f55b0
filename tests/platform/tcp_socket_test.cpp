// TCP sockets against peers on 127.0.0.1.
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/bytes.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A loopback listener (or a bound socket that does not listen).
class Peer {
 public:
  // The port in `sa` stays zero, so bind lets the kernel pick a free loopback port, which
  // getsockname then reads back into port_. With `listening` false nobody listens on that port, so
  // connects to it are refused. A backlog of 0 makes the accept queue fill after very few
  // connects.
  explicit Peer(int backlog = 4, bool listening = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    if (listening) {
      EXPECT_EQ(::listen(fd_, backlog), 0);
    }
  }
  ~Peer() {
    if (conn_ >= 0) ::close(conn_);
    ::close(fd_);
  }
  std::uint16_t Port() const { return port_; }
  // Keeps the accepted descriptor so Reset and CloseConnection act on it; both need a successful
  // Accept first.
  int Accept() { return conn_ = ::accept(fd_, nullptr, nullptr); }
  // SO_LINGER on with a zero timeout makes close abort the connection with a reset instead of an
  // orderly shutdown, so the other side sees Reset rather than end of stream.
  void Reset() {
    const linger l{1, 0};
    ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(conn_);
    conn_ = -1;
  }
  void CloseConnection() {
    ::close(conn_);
    conn_ = -1;
  }

 private:
  int fd_ = -1;
  int conn_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace

TEST(DottedQuad, OnlyStrictDecimalAddressesParse) {
  struct Row {
    const char* text;
    std::optional<std::uint32_t> address;
  };
  const std::vector<Row> rows = {
      {"192.168.1.20", 0xC0A80114},    {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF}, {"010.001.000.009", 0x0A010009},  // decimal, never octal
      {"256.1.1.1", std::nullopt},     {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},     {"1..3.4", std::nullopt},
      {" 1.2.3.4", std::nullopt},      {"1.2.3.4 ", std::nullopt},
      {"0x1.2.3.4", std::nullopt},     {"+1.2.3.4", std::nullopt},
      {"1234.1.1.1", std::nullopt},    {"0001.1.1.1", std::nullopt},
      {"16909060", std::nullopt},      {"", std::nullopt},
      {"localhost", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseDottedQuad(row.text), row.address);
  }
  EXPECT_EQ(DottedQuadText(0xC0A80114), "192.168.1.20");
  EXPECT_EQ(DottedQuadText(0x0A000001), "10.0.0.1");
}

TEST(TcpSocket, ARefusedConnectIsReportedAsSuch) {
  Peer notListening(0, false);
  TcpSocket s;
  ASSERT_FALSE(s.Create());
  EXPECT_EQ(s.Connect(kLoopback, notListening.Port(), 2s, {}).kind, SocketErrorKind::Refused);
}

TEST(TcpSocket, AnUnansweredConnectEndsAtItsBoundAndAStopEndsItAtOnce) {
  // A listener whose queue is full drops further connection requests: the
  // connect is left unanswered, as with a card that is switched off.
  Peer full(0);
  // Connected probes are kept open so their connections stay queued at the listener; closing them
  // could free queue slots and let the final connect succeed.
  std::vector<TcpSocket> fillers;
  TcpSocket s;
  SocketErrorKind result = SocketErrorKind::None;
  for (int i = 0; i < 8; ++i) {
    TcpSocket probe;
    ASSERT_FALSE(probe.Create());
    result = probe.Connect(kLoopback, full.Port(), 300ms, {}).kind;
    if (result != SocketErrorKind::None) break;
    fillers.push_back(std::move(probe));
  }
  // At most 8 probes: the first one not answered within 300ms must end with TimedOut.
  ASSERT_EQ(result, SocketErrorKind::TimedOut);

  std::stop_source stop;
  ASSERT_FALSE(s.Create());
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  // The 600s bound is far beyond the 50ms stop, so a Stopped result shows the stop ended the wait,
  // not the bound.
  EXPECT_EQ(s.Connect(kLoopback, full.Port(), 600s, stop.get_token()).kind, SocketErrorKind::Stopped);
  stopper.join();
}

TEST(TcpSocket, AResetIsToldFromAnOrderlyClose) {
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    Peer peer;
    TcpSocket s;
    ASSERT_FALSE(s.Create());
    ASSERT_FALSE(s.Connect(kLoopback, peer.Port(), 2s, {}));
    ASSERT_GE(peer.Accept(), 0);
    reset ? peer.Reset() : peer.CloseConnection();
    std::uint8_t buffer[16];
    const auto r = s.Receive(buffer, 2s, {});
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error.kind, reset ? SocketErrorKind::Reset : SocketErrorKind::None);
    EXPECT_EQ(r.eof, !reset);
  }
}

TEST(TcpSocket, EveryByteOfALargeSendArrivesAndAGonePeerRaisesNoSignal) {
  Peer peer;
  TcpSocket s;
  ASSERT_FALSE(s.Create());
  ASSERT_FALSE(s.Connect(kLoopback, peer.Port(), 2s, {}));
  const int conn = peer.Accept();
  ASSERT_GE(conn, 0);

  // More than the kernel's buffers hold: partial sends must be continued.
  Bytes data(8 << 20);
  // The i / 4096 term shifts the byte pattern for each 4096-byte block, so a reordered or repeated
  // chunk shows up as a mismatch. For example, i = 4096 gives (28672 + 1) mod 256 = 1.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  Bytes got;
  // The peer must read at the same time; otherwise SendAll blocks once the kernel buffers fill and
  // runs into its 5s bound.
  std::thread reader([&] {
    std::uint8_t buffer[4096];
    while (got.size() < data.size()) {
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
  });
  EXPECT_FALSE(s.SendAll(data, 5s, {}));
  reader.join();
  EXPECT_EQ(got, data);

  peer.Reset();
  SocketErrorKind error = SocketErrorKind::None;
  // The first sends after the reset may still be accepted locally before the reset arrives, so
  // sending is repeated until one fails, up to 10 times.
  for (int i = 0; i < 10 && error == SocketErrorKind::None; ++i) error = s.SendAll(data, 1s, {}).kind;
  EXPECT_TRUE(error == SocketErrorKind::Aborted || error == SocketErrorKind::Reset)
      << static_cast<int>(error);
}

TEST(TcpSocket, ReceiveWaitsForItsBoundOrAStop) {
  Peer peer;
  TcpSocket s;
  ASSERT_FALSE(s.Create());
  ASSERT_FALSE(s.Connect(kLoopback, peer.Port(), 2s, {}));
  ASSERT_GE(peer.Accept(), 0);
  std::uint8_t buffer[4];
  // The peer never sends anything, so only the 50ms bound can end this wait.
  EXPECT_EQ(s.Receive(buffer, 50ms, {}).error.kind, SocketErrorKind::TimedOut);

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  // With no time limit, only the stop can end this wait.
  EXPECT_EQ(s.Receive(buffer, TcpSocket::kNoLimit, stop.get_token()).error.kind, SocketErrorKind::Stopped);
  stopper.join();
  // A stop stays: the next wait ends at once too.
  EXPECT_EQ(s.Receive(buffer, TcpSocket::kNoLimit, stop.get_token()).error.kind, SocketErrorKind::Stopped);
}
