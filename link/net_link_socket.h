#pragma once
// The real transport of the models 0 to 3 link: one non-blocking TCP socket
// on the UI thread. It never blocks: whatever drives it (QSocketNotifier in
// the program, a poll loop in tests) watches Fd() for reading, and for
// writing while WantsWrite(), and calls OnReadable()/OnWritable(). A frame
// that does not fit the kernel's buffer at once is kept and written on as
// soon as the socket is writable again.
//
// Errors reach NetLink::ClientSocketError as the WinSock code of their kind,
// always from OnReadable/OnWritable and with the socket already closed, so a
// message box that runs a nested event loop sees no more events of it. An
// orderly close by the card shows nothing: the 700 ms tick shows the state.
#include <functional>

#include "link/net_link.h"
#include "platform/tcp_socket.h"

class NetLinkSocket final : public NetLinkTransport {
 public:
  NetLinkSocket() = default;
  void SetLink(NetLink* link) { link_ = link; }
  // Called whenever Fd() or WantsWrite() may have changed.
  void SetOnStateChanged(std::function<void()> f) { onStateChanged_ = std::move(f); }

  void Close() override;
  bool Open(std::string_view host, int port) override;
  bool Connected() const override { return state_ == State::Connected; }
  void Send(std::span<const std::uint8_t> bytes) override;

  int Fd() const { return socket_.Fd(); }
  bool WantsWrite() const;
  void OnReadable();
  void OnWritable();

 private:
  enum class State { Closed, Connecting, Connected };
  void Fail(SocketErrorKind error);
  void Flush();
  void Changed() {
    if (onStateChanged_) onStateChanged_();
  }

  NetLink* link_ = nullptr;
  std::function<void()> onStateChanged_;
  TcpSocket socket_;
  State state_ = State::Closed;
  Bytes outbox_;
  std::size_t outboxSent_ = 0;
  SocketError pendingError_;  // found while sending; reported on the next event
};
