// The TCP link of models 0 to 3 fed a card's side of the conversation: after
// an exchange starts (its opcode, reply byte and frame come first), each
// step of the input is a read event, a socket error, the 700 ms tick, a lost
// connection or a new exchange, in whatever order the fuzzer likes.
#include "editor/screen_document.h"
#include "fuzz/fuzz_support.h"
#include "link/net_link.h"
#include "platform/io_error.h"

namespace {

class Transport final : public NetLinkTransport {
 public:
  void Close() override { connected = false; }
  bool Open(std::string_view, int) override {
    connected = true;
    return true;
  }
  bool Connected() const override { return connected; }
  void Send(std::span<const std::uint8_t>) override {}
  bool connected = true;
};

class View final : public NetLinkView {
 public:
  explicit View(ScreenDocument& doc) : doc_(doc) {}
  void ShowConnectionText(const std::string&) override {}
  void ShowStatusText(const std::string&) override {}
  void ApplySendControls(const ControlSteps&) override {}
  void ApplyRecordChange(const NetRecordChange& change) override {
    ApplyNetRecordChange(FuzzFolder(), doc_, change);
  }

 private:
  ScreenDocument& doc_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  FuzzFolder();
  static ScreenDocument doc;
  doc.LastScreenIndex = 1;
  doc.CurrentScreenIndex = 0;
  for (int i = 0; i < 2; ++i) {
    TScreenRecord& rec = doc.Screen(i);
    rec = DefaultScreenRecord();
    rec.SetModel(static_cast<std::uint8_t>(in.Byte() % 4));
    rec.SetCommType(kCommNetwork);
    rec.SetIPAddress("127.0.0.1");
  }
  SaveScreenSetup(FuzzFolder(), doc.LastScreenIndex, 0, doc.ScreenTable);

  View view(doc);
  Transport transport;
  NetLink link(view, transport, doc, FuzzPrompter());
  link.ConnectScreen(doc.Screen(0));

  auto begin = [&] {
    const int screen = in.Byte() % 3;  // 2: a screen deleted meanwhile
    const std::int32_t opCode = in.Byte() % 17;
    const std::uint8_t reply = in.Byte();
    const auto frame = in.Chunk(16);
    const std::uint8_t n = static_cast<std::uint8_t>(screen + 1);
    const std::uint8_t intro[2] = {n, n};
    link.BeginExchange(screen, Bytes(frame.begin(), frame.end()), reply, opCode, intro);
  };
  begin();
  while (!in.Empty()) {
    try {
      switch (in.Byte() % 8) {
        case 0: {
          int code = 10050 + in.Byte() % 20;
          link.ClientSocketError(code);
          break;
        }
        case 1: link.Timer6Timer(); break;
        case 2: link.ClientSocketDisconnect(); break;
        case 3: begin(); break;
        default: link.ClientSocketRead(in.Chunk(kLongestHandshakeText + 8)); break;
      }
    } catch (const IoError&) {
      // A failed record rewrite goes to the caller's guard.
    }
  }
  return 0;
}
