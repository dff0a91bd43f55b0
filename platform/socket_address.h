#pragma once
// An IPv4 socket address from host byte order, for the POSIX socket calls.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

inline sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}
