// Network transfer speed on loopback.
//  - Model 4: a 1 MiB main-area frame to a card that answers with its
//    address, with a chunk delay of 0 and of 50 ms. The baseline is the sum of
//    the pauses the protocol asks for (1000 ms before the head, the delay
//    before each 1460-byte chunk, 2000 ms before the controls come back);
//    counter overhead_pct is the time spent beyond it.
//  - Models 0 to 3: a 64 KiB frame through the UI thread's non-blocking
//    socket, against one blocking send of the same bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "bench/null_prompter.h"
#include "link/net_link.h"
#include "link/net_link_socket.h"
#include "link/net_send_thread.h"
#include "platform/tcp_socket.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// Accepts one connection per call of Serve, reads `expect` bytes, then
// answers `reply` (none when empty) and waits for the peer to close.
class LoopbackCard {
 public:
  LoopbackCard() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listen_, 4);
    socklen_t len = sizeof sa;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~LoopbackCard() { ::close(listen_); }
  std::uint16_t Port() const { return port_; }

  std::future<std::size_t> Serve(std::size_t expect, Bytes reply) {
    return std::async(std::launch::async, [this, expect, reply] {
      const int fd = ::accept(listen_, nullptr, nullptr);
      std::size_t got = 0;
      std::uint8_t buffer[65536];
      while (got < expect) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
      return got;
    });
  }

 private:
  int listen_ = -1;
  std::uint16_t port_ = 0;
};

Bytes MainAreaFrame(std::size_t size, std::uint8_t pages) {
  Bytes f(size, 0x5A);
  f[0] = 1;
  f[1] = 0xD1;
  f[2] = 0;
  f[3] = 2;
  f[4] = pages;
  f.back() = 0xAA;
  return f;
}

void BM_Model4MainArea1MiB(benchmark::State& state) {
  const int delay = static_cast<int>(state.range(0));
  const std::uint8_t pages = 255;
  const Bytes frame = MainAreaFrame(1 << 20, pages);
  const std::size_t head = 5 + 4 * pages;
  const std::size_t chunks = (frame.size() - head + kNetChunkSize - 1) / kNetChunkSize;
  const NetSendTiming timing;
  const double pausesMs = static_cast<double>(timing.headPause.count() + timing.endPause.count()) +
                          static_cast<double>(chunks) * delay;
  LoopbackCard card;
  double elapsedMs = 0;
  for (auto _ : state) {
    std::promise<void> ended;
    auto endedFuture = ended.get_future();
    std::chrono::steady_clock::time_point start, lastChunk, replied;
    NetSender sender(TheSystemClock(), [&](NetSendEvent e) {
      if (const auto* p = std::get_if<NetProgress>(&e.body); p && p->visible && p->position == p->max)
        lastChunk = std::chrono::steady_clock::now();
      if (std::holds_alternative<NetStatusText>(e.body)) replied = std::chrono::steady_clock::now();
      if (std::holds_alternative<NetTransferEnded>(e.body)) ended.set_value();
    });
    auto served = card.Serve(6 + frame.size(), {127, 0, 0, 1});
    NetSendJob job;
    job.ipAddress = "127.0.0.1";
    job.screenName = "bench";
    job.port = card.Port();
    job.packet = frame;
    job.caption = "主区域数据";
    job.delayMs = delay;
    job.introByte = pages;
    start = std::chrono::steady_clock::now();
    sender.StartNetSend(job);
    endedFuture.wait();
    const auto end = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    elapsedMs = ms;
    using Ms = std::chrono::duration<double, std::milli>;
    // Where the time goes: to the last chunk (1000 ms + the chunk pauses),
    // to the reply, and to the end step (2000 ms after the reply).
    state.counters["last_chunk_ms"] = Ms(lastChunk - start).count();
    state.counters["reply_ms"] = Ms(replied - start).count();
    state.SetIterationTime(ms / 1000.0);
    if (served.get() != 6 + frame.size()) state.SkipWithError("the card did not get the whole frame");
  }
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["pauses_ms"] = pausesMs;
  state.counters["elapsed_ms"] = elapsedMs;
  state.counters["overhead_pct"] = 100.0 * (elapsedMs - pausesMs) / pausesMs;
}
BENCHMARK(BM_Model4MainArea1MiB)
    ->Arg(0)
    ->Arg(50)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The view and the poll loop of the models 0 to 3 link.
class NullView final : public NetLinkView {
 public:
  void ShowConnectionText(const std::string&) override {}
  void ShowStatusText(const std::string&) override {}
  void ApplySendControls(const ControlSteps&) override {}
  void ApplyRecordChange(const NetRecordChange&) override {}
};

void Pump(NetLinkSocket& s, const std::function<bool()>& done) {
  while (!done() && s.Fd() >= 0) {
    pollfd p{s.Fd(), static_cast<short>(POLLIN | (s.WantsWrite() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    if (p.revents & POLLOUT) s.OnWritable();
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) s.OnReadable();
  }
}

constexpr std::size_t kFrame64K = 64 * 1024;

void BM_Model03Frame64KiB(benchmark::State& state) {
  LoopbackCard card;
  NullView view;
  NetLinkSocket socket;
  const ScreenDocument doc;
  NullPrompter prompter;
  NetLink link(view, socket, doc, prompter);
  socket.SetLink(&link);
  const Bytes frame(kFrame64K, 0x33);
  for (auto _ : state) {
    auto served = card.Serve(kFrame64K, {});
    socket.Open("127.0.0.1", card.Port());
    Pump(socket, [&] { return socket.Connected(); });
    const auto start = std::chrono::steady_clock::now();
    socket.Send(frame);
    Pump(socket, [&] { return !socket.WantsWrite(); });
    socket.Close();  // the card has read every byte once the future is ready
    if (served.get() != kFrame64K) state.SkipWithError("the card did not get the whole frame");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrame64K));
}
BENCHMARK(BM_Model03Frame64KiB)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes in one blocking send.
void BM_Baseline_BlockingSend64KiB(benchmark::State& state) {
  LoopbackCard card;
  const Bytes frame(kFrame64K, 0x33);
  for (auto _ : state) {
    auto served = card.Serve(kFrame64K, {});
    TcpSocket s;
    s.Create();
    s.SetNoDelay();
    s.Connect(kLoopback, card.Port(), std::chrono::seconds(2), {});
    const auto start = std::chrono::steady_clock::now();
    s.SendAll(frame, std::chrono::seconds(5), {});
    s.Close();
    if (served.get() != kFrame64K) state.SkipWithError("the card did not get the whole frame");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrame64K));
}
BENCHMARK(BM_Baseline_BlockingSend64KiB)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
