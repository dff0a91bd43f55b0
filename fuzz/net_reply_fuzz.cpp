// The model-4 transfer thread fed a card's replies: the frame (its length
// and bytes come first) goes out over a stream that accepts everything, and
// every read returns the next piece of the input until the card "closes".
// The thread's events are applied to the screen table as the UI thread does.
#include <cerrno>
#include <vector>

#include "editor/screen_document.h"
#include "fuzz/fuzz_support.h"
#include "link/net_send_thread.h"
#include "platform/io_error.h"

namespace {

class ReplayStream final : public NetStream {
 public:
  explicit ReplayStream(FuzzBytes& replies) : replies_(replies) {}
  SocketError Create() override { return {}; }
  SocketError Connect(std::uint32_t, std::uint16_t, std::chrono::milliseconds, std::stop_token) override {
    return {};
  }
  SocketError Send(std::span<const std::uint8_t>, std::stop_token) override { return {}; }
  TcpSocket::ReadResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds,
                                std::stop_token) override {
    TcpSocket::ReadResult r;
    if (replies_.Empty()) {
      r.eof = true;
      return r;
    }
    const std::uint8_t control = replies_.Byte();
    if (control == 0xFE) {
      r.error = MakeSocketError(ECONNRESET);
      return r;
    }
    const auto piece = replies_.Chunk(into.size());
    std::copy(piece.begin(), piece.end(), into.begin());
    r.count = piece.size();
    return r;
  }
  void Close() override {}

 private:
  FuzzBytes& replies_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const auto frame = in.Chunk(64);
  FuzzFolder();

  static ScreenDocument doc;
  doc.LastScreenIndex = 0;
  TScreenRecord& rec = doc.Screen(0);
  rec = DefaultScreenRecord();
  rec.SetModel(4);
  rec.SetCommType(kCommNetwork);
  rec.SetIPAddress("127.0.0.1");
  rec.SetPort(5000);
  SaveScreenSetup(FuzzFolder(), 0, 0, doc.ScreenTable);

  VirtualClock clock;
  std::vector<NetSendEvent> events;
  NetThreadContext ctx;
  ctx.job = NetSendJobFor(0, rec, Bytes(frame.begin(), frame.end()), "主区域数据", 0, 0);
  ctx.clock = &clock;
  ctx.sink = [&](NetSendEvent e) { events.push_back(std::move(e)); };
  ctx.streams = [&] { return std::unique_ptr<NetStream>(new ReplayStream(in)); };
  NetSendThread(ctx);

  bool ended = false;
  for (const auto& e : events) {
    try {
      ApplyNetRecordEvent(FuzzFolder(), doc, e.body);
    } catch (const IoError&) {
    }
    ended = ended || std::holds_alternative<NetTransferEnded>(e.body);
  }
  // Every transfer ends with its end step, whatever the card said.
  FUZZ_CHECK(ended);
  return 0;
}
