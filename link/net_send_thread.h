#pragma once
// Model-4 network transfers. Each transfer runs on a worker thread of its own
// that opens its own TCP connection to the card, sends the six-byte intro and
// the frame in chunks with a pause before each, waits for the reply that must
// carry the card's own IPv4 address, closes the connection and, 2000 ms
// later, hands the end step to the UI thread. The glyph download (frame code
// 0xD5) sends the 42 glyph cells one by one instead of the frame.
//
// The threads do only socket I/O and pauses (on the Clock they are given).
// Everything they cause on screen or in the screen table is a NetSendEvent
// handed to the sink with the transfer's id; the UI thread applies it. Each
// transfer keeps its own state, so a second start never disturbs a running
// one. Destroying the NetSender (closing the window) stops every thread at
// once, with no further events.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "link/command_frame.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "platform/work_folder.h"

inline constexpr int kDefaultIPDelay = 50;       // Config.ini [Main] iIPDelay when missing
inline constexpr int kNetReplyTimeoutMs = 6000;  // what every sender passes
inline constexpr std::size_t kNetChunkSize = 1460;
inline constexpr int kDefaultGlyphDelay = 100;  // the glyph tool window's delay box

// The glyph download's part of a transfer. The font and size are read once,
// when the download starts, and the cells rendered then (on the UI thread,
// which owns the drawing objects); the pause may change while it runs.
struct GlyphDownload {
  int size = 0;              // 12, 18, 24 or 48; any other size sends no cell
  std::vector<Bytes> cells;  // the 42 GlyphCell records, in file order
  // The delay box's pause before the header and before each cell, in ms; the
  // UI stores a new value when the box holds a whole number (see
  // GlyphDelayFromText) and the thread reads it before each pause.
  std::shared_ptr<std::atomic<int>> delayMs = std::make_shared<std::atomic<int>>(kDefaultGlyphDelay);
  // Required: the program folder the cells sent are stored in (Code-<size>);
  // it outlives every transfer.
  const WorkFolder* folder = nullptr;
};
// The pause a delay box's text gives: a whole number 0 or more; any other
// text keeps `previous`, so the download never goes on with an undefined
// pause.
int GlyphDelayFromText(std::string_view text, int previous);

// Everything one transfer needs, copied when it starts.
struct NetSendJob {
  std::int32_t screenIndex = 0;  // N = screenIndex + 1
  std::string screenName;        // GBK, as in the record
  std::string ipAddress;         // as stored; the reply is compared with it, trimmed
  int port = 0;                  // where to connect (OldPort for re-addressing)
  Bytes packet;                  // the CommandFrame; byte 1 is the command code
  std::string caption;           // UTF-8 operation name for the texts, e.g. "主区域数据"
  int timeoutMs = kNetReplyTimeoutMs;
  int delayMs = kDefaultIPDelay;  // IPDelay; a negative value is read as the default
  std::uint8_t introByte = 0;
  GlyphDownload glyph;  // only for code 0xD5
};
// A job for screen `index` from its record: address, name and the port to
// connect to (the record's OldPort for the re-addressing command 0xD6, which
// goes to the card while it still listens on its old port).
NetSendJob NetSendJobFor(std::int32_t index, const TScreenRecord& record, Bytes packet, std::string caption,
                         int delayMs, std::uint8_t introByte, int timeoutMs = kNetReplyTimeoutMs);

// The limits of the waits. The defaults are the program's; tests shorten
// the socket bounds.
struct NetSendTiming {
  std::chrono::milliseconds headPause{1000};  // intro to head of area data
  std::chrono::milliseconds endPause{2000};   // closed socket to controls back
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds sendStall{10000};  // a card that stops reading
};

// Events, on the worker thread, for the UI thread to apply.
struct NetStatusText {  // status panel 2
  std::string text;
};
struct NetProgress {  // ProgressB_State
  bool visible = false;
  std::size_t max = 0;
  std::size_t position = 0;
};
// The card took its new address: the record of screenIndex takes the address
// and port the frame carried and is rewritten; the screen-parameter dialog,
// when open, shows them as the old address and port.
struct NetReAddressed {
  std::int32_t screenIndex = 0;
  std::string ipAddress;
  int port = 0;
};
// A lock or unlock of models 2-4 was taken: LockedPage of the screen, the
// button caption when that screen is selected, record rewrite.
struct NetLockChanged {
  std::int32_t screenIndex = 0;
  bool locked = false;
  std::int32_t lockedPage = 0;
};
// A file write of the thread failed (the glyph file): the error box.
struct NetIoFailure {
  std::string message;
  std::string path;
};
// The end step, 2000 ms after the socket was closed: NetEndSteps().
struct NetTransferEnded {
  bool succeeded = false;
};
using NetEventBody =
    std::variant<NetStatusText, NetProgress, NetReAddressed, NetLockChanged, NetIoFailure, NetTransferEnded>;
struct NetSendEvent {
  std::uint64_t transferId = 0;
  NetEventBody body;
};
// Called on the worker thread; it must only hand the event on (a queued call
// to the UI thread), never block on the UI thread.
using NetSendSink = std::function<void(NetSendEvent)>;

// Applies the record part of an event on the UI thread: NetReAddressed and
// NetLockChanged change the document's screen table and rewrite the record
// (IoError from the rewrite goes to the caller's guard); others change
// nothing here.
void ApplyNetRecordEvent(const WorkFolder& folder, ScreenDocument& doc, const NetEventBody& body);

// One connection of a transfer thread. The program uses TcpNetStream; tests
// may record what a thread sends.
class NetStream {
 public:
  virtual ~NetStream() = default;
  virtual SocketError Create() = 0;
  virtual SocketError Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout,
                              std::stop_token stop) = 0;
  virtual SocketError Send(std::span<const std::uint8_t> data, std::stop_token stop) = 0;  // every byte
  virtual TcpSocket::ReadResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds timeout,
                                        std::stop_token stop) = 0;
  virtual void Close() = 0;
};
using NetStreamFactory = std::function<std::unique_ptr<NetStream>()>;
NetStreamFactory TcpNetStreams(std::chrono::milliseconds sendStall = std::chrono::milliseconds(10000));

// What a thread works on: its job, its id, and where it reports.
struct NetThreadContext {
  std::uint64_t transferId = 0;
  NetSendJob job;
  Clock* clock = nullptr;
  NetSendSink sink;
  NetStreamFactory streams;
  NetSendTiming timing;
  std::stop_token stop;
  std::unique_ptr<NetStream> stream;

  // Nothing is posted once a stop was requested: the window that would
  // show it is closing.
  // GCC 12 at -O3 warns that the members of the variant's other
  // alternatives "may be used uninitialized" when the body is moved into the
  // event: it follows every alternative's move through the inlined visit.
  // Only the one the variant holds is moved.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  void Post(NetEventBody body) const {
    if (sink && !stop.stop_requested()) sink(NetSendEvent{transferId, std::move(body)});
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
};

// The steps both threads share. OpenNetSocket posts its status texts and
// leaves ctx.stream connected when it returns true. ReceiveReply gathers the
// first four bytes of the reply (a reply split over reads is joined) within
// the time-out; nullopt when fewer came.
bool OpenNetSocket(NetThreadContext& ctx);
std::optional<std::array<std::uint8_t, 4>> ReceiveReply(NetThreadContext& ctx, int timeoutMs);
// The thread procedure of every command but the glyph download
// (GlyphSendThread, glyph_send_thread.h); it returns when done or stopped.
void NetSendThread(NetThreadContext& ctx);

// Shared by both threads.
namespace net_send_detail {
enum class Outcome { Succeeded, Failed, Stopped };
// "向" N "-" Name "发送" Caption, the stem of the thread's texts.
std::string SendLabel(const NetSendJob& job);
// The reply as "a.b.c.d" compared with the screen's address, trimmed.
bool ReplyMatches(const std::array<std::uint8_t, 4>& reply, std::string_view ipAddress);
// Pauses on the thread's clock; false when stopped. A pause of 0 returns at
// once (a clock's sleep of 0 still costs a trip through the timer, which adds
// up over hundreds of chunks).
bool Pause(NetThreadContext& ctx, Clock::Duration d);
// The outcome of a step that failed with `error` (None: no socket error, such
// as a reply that does not match): Stopped for a stop, else Failed after the
// failure text.
Outcome Failed(NetThreadContext& ctx, SocketErrorKind error = SocketErrorKind::None);
// Hides the progress bar, closes the socket, pauses and posts the end step.
void EndStep(NetThreadContext& ctx, Outcome outcome);
}  // namespace net_send_detail

// StartNetSend's home: owns the worker threads of the model-4 transfers.
class NetSender {
 public:
  NetSender(Clock& clock, NetSendSink sink, NetStreamFactory streams = TcpNetStreams(),
            NetSendTiming timing = {});
  // Stops every thread at once and waits for it; no further events.
  ~NetSender();
  NetSender(const NetSender&) = delete;
  NetSender& operator=(const NetSender&) = delete;

  // Starts the transfer on its own thread (GlyphSendThread for code 0xD5,
  // NetSendThread otherwise) and returns its id at once.
  std::uint64_t StartNetSend(NetSendJob job);
  // Transfers whose thread has not ended yet.
  std::size_t Running() const;
  // Waits until every thread has ended (tests).
  void WaitAll();

 private:
  struct Worker {
    std::uint64_t id;
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void Reap();

  Clock& clock_;
  NetSendSink sink_;
  NetStreamFactory streams_;
  NetSendTiming timing_;
  mutable std::mutex mutex_;
  std::list<Worker> workers_;
  std::uint64_t nextId_ = 1;
};
