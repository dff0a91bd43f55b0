#pragma once
// Drives the UI-thread link socket by hand, as its socket notifiers would in
// the program. Header-only: the socket lives in link_core, which only the
// tests that include this link.
#include <poll.h>

#include "link/net_link_socket.h"

// Waits up to `pollMs` for the socket to become readable (or writable, when
// it has bytes queued) and hands what came to it.
inline void DispatchSocketEvents(NetLinkSocket& socket, int pollMs) {
  pollfd p{socket.Fd(), static_cast<short>(POLLIN | (socket.WantsWrite() ? POLLOUT : 0)), 0};
  if (::poll(&p, 1, pollMs) <= 0) return;
  if (p.revents & POLLOUT) socket.OnWritable();
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) socket.OnReadable();
}
