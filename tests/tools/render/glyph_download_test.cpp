// The model-4 glyph download from the sender through the link coordinator:
// the cells that go to the card, and the Code-<size> file the download
// leaves, are what the glyph matrix generator writes for the same font.
#include <gtest/gtest.h>

#include <mutex>

#include "link/control_senders.h"
#include "link/link_coordinator.h"
#include "tests/link/fake_coordinator.h"
#include "tests/link/ui/recording_link_view.h"
#include "tools/render/glyph_render.h"

namespace {

using namespace std::chrono_literals;

// A model-4 card at 127.0.0.1 that takes everything and answers its address.
class RecordingStream final : public NetStream {
 public:
  explicit RecordingStream(std::vector<Bytes>& sent, std::mutex& mutex) : sent_(sent), mutex_(mutex) {}
  SocketError Create() override { return {}; }
  SocketError Connect(std::uint32_t, std::uint16_t, std::chrono::milliseconds, std::stop_token) override {
    return {};
  }
  SocketError Send(std::span<const std::uint8_t> data, std::stop_token) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(data.begin(), data.end());
    return {};
  }
  TcpSocket::ReadResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds,
                                std::stop_token) override {
    const std::uint8_t reply[4] = {127, 0, 0, 1};
    std::copy(std::begin(reply), std::end(reply), into.begin());
    TcpSocket::ReadResult r;
    r.count = 4;
    return r;
  }
  void Close() override {}

 private:
  std::vector<Bytes>& sent_;
  std::mutex& mutex_;
};

// The models 0 to 3 socket, never used by a model-4 screen.
class UnusedTransport final : public NetLinkTransport {
 public:
  void Close() override {}
  bool Open(std::string_view, int) override { return false; }
  bool Connected() const override { return false; }
  void Send(std::span<const std::uint8_t>) override {}
};

class GlyphDownloadTest : public SenderTest {};

TEST_F(GlyphDownloadTest, TheCellsSentAndTheFileWrittenAreTheGeneratorsFile) {
  const QString font = QStringLiteral("宋体");
  BuildFontMatrixFile(folder_, font, 12);
  const Bytes generated = ReadFile("Code-12");
  ASSERT_EQ(generated.size(), 1348u);
  // The sender needs a glyph file to choose the download; the download
  // itself writes Code-12 anew from the cells it sent.
  WriteFile("Code-12", Bytes{1, 2, 3});

  std::mutex mutex;
  std::vector<Bytes> sent;
  RecordingLinkView view;
  UiQueue ui;
  UnusedTransport transport;
  LinkPorts ports;
  ports.netTransport = &transport;
  ports.netStreams = [&] { return std::make_unique<RecordingStream>(sent, mutex); };
  ports.netTiming.endPause = 0ms;
  LinkCoordinator coordinator(view, doc, folder_, prompter_, ui.Poster(), std::move(ports));
  coordinator.SetGlyphSource([&] {
    GlyphDownload download;
    download.size = 12;
    for (int i = 0; i < kGlyphCellCount; ++i) download.cells.push_back(GlyphCellOf(i, font, 12));
    download.delayMs->store(0);
    return download;
  });
  std::vector<TransferResult> results;
  ctx.link = &coordinator;
  ctx.notify = [&](const TransferResult& r) { results.push_back(r); };

  Configure(0, 4, kCommNetwork);
  Rec(0).SetPort(5000);
  SendGlyphData(ctx, "Code-12", Rec(0), 0);
  ASSERT_TRUE(coordinator.IsTransferRunning());
  for (int i = 0; i < 800 && results.empty(); ++i) ui.RunPending(10ms);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  EXPECT_TRUE(view.Shown("向1-屏1发送字模数据成功。"));

  std::lock_guard lock(mutex);
  ASSERT_EQ(sent.size(), 2u + kGlyphCellCount);
  EXPECT_EQ(sent[0], (Bytes{1, 1, 0xD5, 0x2A, 0x08, 0x10}));
  EXPECT_EQ(sent[1], (Bytes{1, 0xD5, 0x2A}));
  Bytes cells;
  for (std::size_t i = 2; i < sent.size(); ++i) cells.insert(cells.end(), sent[i].begin(), sent[i].end());
  EXPECT_EQ(cells, generated);
  EXPECT_EQ(ReadFile("Code-12"), generated);
}

}  // namespace
