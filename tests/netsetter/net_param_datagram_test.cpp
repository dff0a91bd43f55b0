// The network-settings datagram, and its send on loopback and as the real
// broadcast inside a network namespace of the test's own.
#include "netsetter/net_param_datagram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/udp_socket.h"

namespace nodesmith {
namespace {

// The loopback address in this form is given to Bind and to the send routes.
constexpr std::uint32_t kLoopback = 0x7F000001;
using Shown = std::vector<std::string>;

NetParamDatagram Sample() {
  // The optional is dereferenced without a check, because these four valid inputs always produce a
  // datagram. The port is 1026.
  return *BuildNetParamDatagram("192.168.1.50", "255.255.255.0", "192.168.1.1", 1026);
}

TEST(NetParamDatagramTest, LaysOutAddressMaskGatewayPortAndTail) {
  // The whole datagram for Sample. The loop below checks that the port is stored low byte first at
  // indices 13 and 14. For example, 5000 is 0x1388, giving 0x88 and then 0x13; 0 and 65535 cover
  // both ends of the range.
  const NetParamDatagram expected{0x00, 0xC0, 0xA8, 0x01, 0x32, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                                  0x01, 0x01, 0x02, 0x04, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x01, 0x04};
  EXPECT_EQ(Sample(), expected);
  struct Port {
    std::uint16_t port;
    std::uint8_t low, high;
  };
  for (const Port p : {Port{5000, 0x88, 0x13}, Port{0, 0, 0}, Port{65535, 0xFF, 0xFF}}) {
    const auto d = BuildNetParamDatagram("1.2.3.4", "5.6.7.8", "9.10.11.12", p.port);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[13], p.low) << p.port;
    EXPECT_EQ((*d)[14], p.high) << p.port;
  }
}

TEST(NetParamDatagramTest, RefusesAddressesThatAreNotFourOctets) {
  // The cases are: too few octets, too many octets, an octet over 255, an empty octet, a
  // non-digit, and an empty string.
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "1.2.3.x", ""})
    EXPECT_FALSE(BuildNetParamDatagram(bad, "255.255.255.0", "1.1.1.1", 1)) << bad;
}

// Binds to loopback on port 0, so the kernel picks a free port; tests read it back through
// LocalPort.
struct Receiver {
  Receiver() {
    EXPECT_EQ(socket.Create(), 0);
    EXPECT_EQ(socket.Bind(kLoopback, 0), 0);
  }
  std::vector<std::uint8_t> Next(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
    std::vector<std::uint8_t> buf(64);
    const long got = socket.ReceiveWithin(buf, wait);
    // A timeout or error (got <= 0) gives an empty vector. The 64-byte buffer is larger than the
    // datagram.
    buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buf;
  }
  UdpSocket socket;
};

TEST(SendNetParamsTest, SendsTheDatagramOnceAndTellsNothing) {
  Receiver r;
  Shown shown;
  // The route fields are local port, destination address and destination port. A local port of 0
  // lets the kernel choose one.
  SendNetParams(Sample(), {0, kLoopback, r.socket.LocalPort()},
                [&](const std::string& t) { shown.push_back(t); });
  EXPECT_TRUE(shown.empty());
  const auto got = r.Next();
  const NetParamDatagram want = Sample();
  EXPECT_EQ(got, std::vector<std::uint8_t>(want.begin(), want.end()));
  // A second, short receive that gets nothing shows the datagram was sent only once.
  EXPECT_TRUE(r.Next(std::chrono::milliseconds(100)).empty());
}

TEST(SendNetParamsTest, AHeldLocalPortIsToldAndTheSendStillGoesOut) {
  UdpSocket holder;
  ASSERT_EQ(holder.Create(), 0);
  // Binding to port 0 takes a free port. Passing that port as the sender's local port makes its
  // own bind fail.
  ASSERT_EQ(holder.Bind(0, 0), 0);
  Receiver r;
  Shown shown;
  SendNetParams(Sample(), {holder.LocalPort(), kLoopback, r.socket.LocalPort()},
                [&](const std::string& t) { shown.push_back(t); });
  EXPECT_EQ(shown, Shown{"bind fail"});
  // After "bind fail" is reported, the datagram still arrives in full.
  EXPECT_EQ(r.Next().size(), kNetParamSize);
}

TEST(SendNetParamsTest, AFailedSendTellsBothTextsInOrder) {
  Shown shown;
  // Port 0 is no destination: the kernel refuses the send.
  SendNetParams(Sample(), {0, kLoopback, 0}, [&](const std::string& t) { shown.push_back(t); });
  EXPECT_EQ(shown, (Shown{"send fail", "Not Send all"}));
}

// Runs `body` in a forked child and gives back what it wrote to its pipe,
// and its exit status.
std::pair<std::string, int> InChild(const std::function<std::string()>& body) {
  int fds[2];
  // If the pipe cannot be made, that is reported with status -1 and nothing is forked.
  if (pipe(fds) != 0) return {"pipe failed", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string out = body();
    (void)!write(fds[1], out.data(), out.size());
    // _exit skips the exit handlers of the forked copy of the test process. Output that starts
    // with "SKIP" exits with 77, which the parent turns into a skipped test.
    _exit(out.rfind("SKIP", 0) == 0 ? 77 : 0);
  }
  // The parent must close its write end, or read below would never see end-of-file after the child
  // exits.
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal is reported as -1.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(SendNetParamsTest, NoSocketMeansNoFurtherSocketSteps) {
  // This runs in a child because a file limit of 0 would break the test process itself. Socket
  // creation then fails with EMFILE, and getting only that text shows that no later socket step
  // ran.
  const auto [out, code] = InChild([] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    std::string shown;
    SendNetParams(Sample(), {0, kLoopback, 9}, [&](const std::string& t) { shown += t + "|"; });
    return shown;
  });
  EXPECT_EQ(out, std::to_string(EMFILE) + "  Socket创建失败|");
}

// Makes the child its own user and network namespace with loopback up and
// the limited broadcast routed to it; "" or the reason it could not.
std::string EnterPrivateNetwork() {
  // The ids are read before unshare, because inside the new user namespace they have no mapping
  // until uid_map is written.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
  auto put = [](const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd >= 0) {
      (void)!write(fd, text.data(), text.size());
      close(fd);
    }
  };
  // An unprivileged process must deny setgroups before it may write gid_map.
  put("/proc/self/setgroups", "deny");
  // Namespace root is mapped to the caller's uid. That gives the capabilities the interface and
  // route ioctls below need inside the new network namespace.
  put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
  put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  // Loopback in a fresh network namespace starts down. Its flags are read, then set again with up
  // and running added.
  if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return std::string("lo flags: ") + std::strerror(errno);
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) return std::string("lo up: ") + std::strerror(errno);
  rtentry route{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  dst->sin_family = AF_INET;
  dst->sin_addr.s_addr = htonl(0xFFFFFFFFu);
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  mask->sin_addr.s_addr = htonl(0xFFFFFFFFu);
  route.rt_flags = RTF_UP | RTF_HOST;
  char dev[] = "lo";
  route.rt_dev = dev;
  if (ioctl(s, SIOCADDRT, &route) != 0) return std::string("broadcast route: ") + std::strerror(errno);
  close(s);
  return "";
}

TEST(SendNetParamsTest, TheRealBroadcastLeavesPort9999ForPort9999) {
  const auto [out, code] = InChild([]() -> std::string {
    if (const std::string why = EnterPrivateNetwork(); !why.empty()) return "SKIP " + why;
    // A capture on loopback sees the datagram with its ports, and holds no
    // UDP port that the sender needs for itself.
    const int cap = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (cap < 0) return std::string("SKIP capture: ") + std::strerror(errno);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(ETH_P_IP);
    ll.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (bind(cap, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) return "capture bind failed";
    std::string shown;
    SendNetParams(Sample(), kCardBroadcast, [&](const std::string& t) { shown += t + "|"; });
    if (!shown.empty()) return "told: " + shown;
    std::uint8_t packet[256];
    // At most eight packets are examined, each waited for up to one second. Packets shorter than
    // 28 bytes (a 20-byte IP header plus an 8-byte UDP header) or not UDP are passed over.
    for (int tries = 0; tries < 8; ++tries) {
      pollfd p{cap, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return "nothing captured";
      const ssize_t n = recv(cap, packet, sizeof packet, 0);
      if (n < 28) continue;
      ip ih;
      std::memcpy(&ih, packet, sizeof ih);
      if (ih.ip_p != IPPROTO_UDP) continue;
      // ip_hl counts 32-bit words, so multiplying by 4 gives the header length in bytes, including
      // any options.
      const std::size_t hl = ih.ip_hl * 4u;
      udphdr uh;
      std::memcpy(&uh, packet + hl, sizeof uh);
      const auto* payload = packet + hl + sizeof uh;
      const std::size_t size = static_cast<std::size_t>(n) - hl - sizeof uh;
      const NetParamDatagram want = Sample();
      char line[128];
      // The line holds the destination, source port>destination port, payload size, and 1 if the
      // payload equals Sample.
      std::snprintf(line, sizeof line, "%s %u>%u %zu %d", inet_ntoa(ih.ip_dst), ntohs(uh.source),
                    ntohs(uh.dest), size,
                    size == want.size() && std::memcmp(payload, want.data(), size) == 0);
      return line;
    }
    return "no UDP captured";
  });
  // substr(5) drops the leading "SKIP " from the child's reason.
  if (code == 77) GTEST_SKIP() << "no network namespace could be made here: " << out.substr(5);
  EXPECT_EQ(out, "255.255.255.255 9999>9999 22 1");
}

}  // namespace
}  // namespace nodesmith
