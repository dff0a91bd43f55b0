#include "netsetter/net_param_datagram.h"

#include <algorithm>

#include "platform/ip_text.h"
#include "platform/udp_socket.h"
#include "platform/work_folder.h"

namespace nodesmith {

namespace {

// Exactly four parts between dots, each a whole number 0..255.
std::optional<IPOctets> FourOctets(std::string_view text) {
  IPOctets octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const auto value = OctetValue(text.substr(0, dot));
    if (!value) return std::nullopt;
    octets[i] = static_cast<std::uint8_t>(*value);
    text = i < 3 ? text.substr(dot + 1) : std::string_view{};
  }
  return octets;
}

}  // namespace

std::optional<NetParamDatagram> BuildNetParamDatagram(std::string_view ip, std::string_view mask,
                                                      std::string_view gateway, std::uint16_t port) {
  const auto a = FourOctets(ip), m = FourOctets(mask), g = FourOctets(gateway);
  if (!a || !m || !g) return std::nullopt;
  NetParamDatagram d{};
  d[0] = 0x00;
  std::copy(a->begin(), a->end(), d.begin() + 1);
  std::copy(m->begin(), m->end(), d.begin() + 5);
  std::copy(g->begin(), g->end(), d.begin() + 9);
  d[13] = static_cast<std::uint8_t>(port & 0xFF);
  d[14] = static_cast<std::uint8_t>(port >> 8);
  std::copy(kNetParamTail.begin(), kNetParamTail.end(), d.begin() + 15);
  return d;
}

void SendNetParams(const NetParamDatagram& datagram, const NetParamRoute& route,
                   const std::function<void(const std::string&)>& show) {
  UdpSocket socket;
  if (const int error = socket.Create()) {
    // Nothing can be bound or sent on a socket that does not exist.
    show(std::to_string(error) + "  Socket创建失败");
    return;
  }
  // A held port is told, and the send still goes out from a port the
  // system picks: the card reads the datagram, not where it came from.
  if (socket.Bind(0, route.localPort) != 0) show("bind fail");
  if (socket.EnableBroadcast() != 0) show("无法进行UDP广播");
  const UdpSocket::SendResult sent = socket.SendTo(datagram, route.destAddress, route.destPort);
  if (sent.error != 0) show("send fail");
  if (sent.error != 0 || sent.count != datagram.size()) show("Not Send all");
  socket.Close();
}

}  // namespace nodesmith
