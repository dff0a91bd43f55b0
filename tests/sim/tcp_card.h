#pragma once
// TCP cards on 127.0.0.1 for the network link tests. A card listens on a
// port the kernel picks and plays a script on each connection it accepts:
// take so many bytes, answer, pause, reset or close. It records every read
// with the time it came, so a test can see the pieces a sender wrote and the
// pauses between them. Faults are played on purpose: no echo, a wrong reply,
// a split reply, silence, a reset.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bytes.h"

struct TcpCardStep {
  enum class Kind { Receive, Send, Pause, Reset, Close };
  Kind kind = Kind::Receive;
  std::size_t count = 0;  // Receive: bytes to take before the next step
  Bytes bytes;            // Send
  std::chrono::milliseconds pause{0};

  static TcpCardStep Receive(std::size_t n) { return {Kind::Receive, n, {}, {}}; }
  static TcpCardStep Send(Bytes b) { return {Kind::Send, 0, std::move(b), {}}; }
  static TcpCardStep Pause(std::chrono::milliseconds ms) { return {Kind::Pause, 0, {}, ms}; }
  // Ends the connection with a reset (SO_LINGER 0), as a card that restarts.
  static TcpCardStep Reset() { return {Kind::Reset, 0, {}, {}}; }
  // Ends the connection in order.
  static TcpCardStep Close() { return {Kind::Close, 0, {}, {}}; }
};
using TcpCardScript = std::vector<TcpCardStep>;

// Models 0 to 3: the intro, the echo of the address (none when `echo` is
// empty), the frame, the reply (none when empty). The card keeps the
// connection open afterwards.
TcpCardScript HandshakeCardScript(std::size_t introSize, Bytes echo, std::size_t frameSize, Bytes reply);
// Model 4: takes the intro and everything after it (`total` bytes), then
// answers `reply` (empty: silence), in two writes `split` apart when `split`
// is given.
TcpCardScript Model4CardScript(std::size_t total, Bytes reply,
                               std::chrono::milliseconds split = std::chrono::milliseconds(-1));
// The reply of a model-4 card at 127.0.0.1.
inline Bytes LoopbackAddressReply() {
  return {127, 0, 0, 1};
}

class TcpCard {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Read {
    TimePoint time;
    Bytes bytes;
  };

  explicit TcpCard(TcpCardScript script);
  // On the first free port of lowestPort..highestPort (a screen of models 0
  // to 3 keeps its port in 1024..2048).
  TcpCard(TcpCardScript script, std::uint16_t lowestPort, std::uint16_t highestPort);
  ~TcpCard();
  TcpCard(const TcpCard&) = delete;
  TcpCard& operator=(const TcpCard&) = delete;

  std::uint16_t Port() const { return port_; }
  // Every read of every connection, in order.
  std::vector<Read> Reads() const;
  Bytes Received() const;
  int Connections() const;
  // Waits until `n` connections have ended (the script played and the peer
  // closed, or the card closed or reset it).
  bool WaitConnectionsEnded(int n, std::chrono::milliseconds timeout) const;
  // Waits until at least `n` bytes have come in.
  bool WaitReceived(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  void Serve();
  void Play(int fd);
  // Reads what is there (waiting up to `waitMs`); false at the end of the
  // stream, an error or a stop.
  bool ReadSome(int fd, int waitMs, std::size_t max);

  TcpCardScript script_;
  int listen_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Read> reads_;
  std::size_t received_ = 0;
  int connections_ = 0;
  int ended_ = 0;
  std::thread thread_;
};

// A loopback port where nothing listens: a connect is refused. The port
// stays bound (not listening) while the object lives, so nothing else takes
// it meanwhile.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Groups reads that came closer than `gap` to each other: the pieces a
// sender wrote with pauses between them.
std::vector<Bytes> Bursts(const std::vector<TcpCard::Read>& reads, std::chrono::milliseconds gap);
