#include "link/net_link_socket.h"

#include <exception>

void NetLinkSocket::Close() {
  const bool wasOpen = socket_.IsOpen();
  socket_.Close();
  state_ = State::Closed;
  outbox_.clear();
  outboxSent_ = 0;
  pendingError_ = {};
  if (wasOpen) Changed();
}

bool NetLinkSocket::Open(std::string_view host, int port) {
  Close();
  const auto address = ParseDottedQuad(host);
  if (!address || port < 1 || port > 65535) return false;
  if (socket_.Create()) return false;
  socket_.SetNoDelay();
  TcpSocket::ConnectStatus started = socket_.StartConnect(*address, static_cast<std::uint16_t>(port));
  if (!started.pending && !started.error) {
    state_ = State::Connected;
  } else {
    // A refusal may come at once on loopback; it is reported from the event
    // loop like one that comes later.
    state_ = State::Connecting;
    pendingError_ = std::move(started.error);
  }
  Changed();
  return true;
}

void NetLinkSocket::Send(std::span<const std::uint8_t> bytes) {
  if (state_ == State::Closed || bytes.empty()) return;
  outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  if (state_ == State::Connected && !pendingError_) Flush();
  Changed();
}

bool NetLinkSocket::WantsWrite() const {
  return state_ == State::Connecting || static_cast<bool>(pendingError_) || outboxSent_ < outbox_.size();
}

void NetLinkSocket::Flush() {
  while (outboxSent_ < outbox_.size()) {
    auto w = socket_.WriteSome(std::span<const std::uint8_t>(outbox_).subspan(outboxSent_));
    if (w.error) {
      pendingError_ = std::move(w.error);
      return;
    }
    if (w.count == 0) return;  // the kernel's buffer is full: go on when writable
    outboxSent_ += w.count;
  }
  outbox_.clear();
  outboxSent_ = 0;
}

void NetLinkSocket::Fail(SocketErrorKind error) {
  Close();
  int code = WinSockCodeOf(error);
  if (!link_) return;
  link_->ClientSocketError(code);
  link_->ClientSocketDisconnect();
}

void NetLinkSocket::OnWritable() {
  if (state_ == State::Closed) return;
  if (pendingError_) return Fail(pendingError_.kind);
  if (state_ == State::Connecting) {
    const TcpSocket::ConnectStatus result = socket_.ConnectResult();
    if (result.pending) return;
    if (result.error) return Fail(result.error.kind);
    state_ = State::Connected;
  }
  Flush();
  if (pendingError_) return Fail(pendingError_.kind);
  Changed();
}

void NetLinkSocket::OnReadable() {
  if (state_ == State::Connecting) return OnWritable();
  if (state_ != State::Connected) return;
  // One bounded read: what is left stays in the kernel and raises the next
  // read event, after the event loop has run.
  Bytes text(kMaxReadPerEvent);
  const TcpSocket::ReadResult r = socket_.ReadSome(text);
  text.resize(r.count);

  std::exception_ptr failure;
  if (!text.empty() && link_) {
    try {
      link_->ClientSocketRead(text);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The link may have closed the connection over what it read.
  if (state_ == State::Closed) {
    // nothing more of this connection is reported
  } else if (r.Kind() == SocketErrorKind::Closed) {
    Close();
    if (link_) link_->ClientSocketDisconnect();
  } else if (r.error) {
    Fail(r.error.kind);
  } else if (pendingError_) {
    Changed();
  }
  if (failure) std::rethrow_exception(failure);
}
