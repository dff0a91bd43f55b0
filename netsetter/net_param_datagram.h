#pragma once
// The one datagram that gives a card its network settings, and the click
// that sends it: a socket for that click only, the datagram sent once, then
// the delay setting written, whatever became of the send.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class WorkFolder;

namespace nodesmith {

inline constexpr std::size_t kNetParamSize = 22;
using NetParamDatagram = std::array<std::uint8_t, kNetParamSize>;

// The fixed tail after the parameters; the card expects it as it stands.
inline constexpr std::array<std::uint8_t, 7> kNetParamTail{0x00, 0xC0, 0xA8, 0x00, 0x01, 0x01, 0x04};

// 0x00, address, mask, gateway (four octets each, in written order), the
// port low byte first, then the tail. nullopt when an address is not four
// dotted octets 0..255.
std::optional<NetParamDatagram> BuildNetParamDatagram(std::string_view ip, std::string_view mask,
                                                      std::string_view gateway, std::uint16_t port);

// Where the datagram goes from (any interface) and to; host byte order.
struct NetParamRoute {
  std::uint16_t localPort;
  std::uint32_t destAddress;
  std::uint16_t destPort;
};
// Every card on the segment that listens: port 9999 to port 9999.
inline constexpr NetParamRoute kCardBroadcast{9999, 0xFFFFFFFFu, 9999};

// One send: creates the socket, binds the local port, allows broadcast and
// sends the datagram once. Each failing step tells `show` its text and the
// next step still runs, except that no step runs on a socket that could not
// be created.
void SendNetParams(const NetParamDatagram& datagram, const NetParamRoute& route,
                   const std::function<void(const std::string&)>& show);

}  // namespace nodesmith
