/*
 * Runs one model-4 network transfer on a worker thread and manages those threads.
 * NetSender::StartNetSend copies the job into a NetThreadContext on a new jthread, which runs
 * NetSendThread, or GlyphSendThread for glyph data. NetSendThread opens the stream through
 * OpenNetSocket. It sends the intro, the optional head and the paced chunks, waits in ReceiveReply
 * for four reply bytes, and reports record changes as events. EndStep always follows, whatever the
 * outcome. Every visible change leaves the thread through ctx.Post, so after a stop nothing more
 * is reported.
 */
#include "link/net_send_thread.h"

#include <algorithm>

#include "editor/text_helpers.h"
#include "link/glyph_send_thread.h"
#include "platform/gbk.h"
#include "platform/port_errors.h"

namespace {

// The stream the program uses. Sends go through SendAll, bounded by the stall time fixed when the
// factory was made.
class TcpNetStream final : public NetStream {
 public:
  explicit TcpNetStream(std::chrono::milliseconds sendStall) : sendStall_(sendStall) {}
  SocketError Create() override {
    SocketError e = socket_.Create();
    // No-delay is set only on a socket that was created.
    if (!e) socket_.SetNoDelay();
    return e;
  }
  SocketError Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout,
                      std::stop_token stop) override {
    return socket_.Connect(address, port, timeout, stop);
  }
  SocketError Send(std::span<const std::uint8_t> data, std::stop_token stop) override {
    return socket_.SendAll(data, sendStall_, stop);
  }
  TcpSocket::ReadResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds timeout,
                                std::stop_token stop) override {
    return socket_.Receive(into, timeout, stop);
  }
  void Close() override { socket_.Close(); }

 private:
  std::chrono::milliseconds sendStall_;
  TcpSocket socket_;
};

using net_send_detail::Failed;
using net_send_detail::Outcome;

Outcome RunTransfer(NetThreadContext& ctx) {
  const NetSendJob& job = ctx.job;
  // A stop during the open counts as Stopped, so EndStep posts nothing more.
  if (!OpenNetSocket(ctx)) return ctx.stop.stop_requested() ? Outcome::Stopped : Outcome::Failed;
  const Bytes& packet = job.packet;
  // The intro carries frame bytes 1 to 3; a frame too short for them is not
  // sent at all.
  if (packet.size() < 4) return Failed(ctx);
  const auto n = static_cast<std::uint8_t>(ScreenNumber(job.screenIndex));
  // The screen number is sent twice, then the frame's command code and the two bytes after it,
  // then the caller's intro byte.
  const std::uint8_t intro[6] = {n, n, packet[1], packet[2], packet[3], job.introByte};

  // Area data: the head (frame header and entry table, 5 + 4 bytes a page)
  // goes first, so the pages start a fresh chunk sequence.
  std::size_t headSize = 0;
  // Only the main-area and subtitle codes of model V have a head; byte 4 counts its pages. For
  // example, 3 pages give 3 * 4 + 5 = 17 bytes, capped at the frame's length.
  if ((packet[1] == MainAreaCode(kModelV) || packet[1] == SubtitleCode(kModelV)) && packet.size() >= 5)
    headSize = std::min<std::size_t>(std::size_t{packet[4]} * 4 + 5, packet.size());

  if (const SocketError e = ctx.stream->Send(intro, ctx.stop)) return Failed(ctx, e.kind);
  if (headSize > 0) {
    if (!net_send_detail::Pause(ctx, ctx.timing.headPause)) return Outcome::Stopped;
    if (const SocketError e = ctx.stream->Send(std::span(packet).first(headSize), ctx.stop))
      return Failed(ctx, e.kind);
  }

  const auto rest = std::span(packet).subspan(headSize);
  ctx.Post(NetProgress{true, rest.size(), 0});
  // A negative delay falls back to kDefaultIPDelay.
  const Clock::Duration delay(job.delayMs < 0 ? kDefaultIPDelay : job.delayMs);
  const std::string sending = "正在" + net_send_detail::SendLabel(job) + "......";
  std::size_t sent = 0;
  // Each chunk is preceded by a pause. For example, 3000 bytes after the head go as 1460, 1460 and
  // 80.
  while (sent < rest.size()) {
    if (!net_send_detail::Pause(ctx, delay)) return Outcome::Stopped;
    const std::size_t chunk = std::min(kNetChunkSize, rest.size() - sent);
    if (const SocketError e = ctx.stream->Send(rest.subspan(sent, chunk), ctx.stop))
      return Failed(ctx, e.kind);
    sent += chunk;
    ctx.Post(NetProgress{true, rest.size(), sent});
    // The text does not change from chunk to chunk; once is enough.
    if (sent == chunk) ctx.Post(NetStatusText{sending});
  }

  const auto reply = ReceiveReply(ctx, job.timeoutMs);
  // A missing or mismatched reply is no socket error, so Failed still posts the failure text
  // unless a stop was requested.
  if (!reply || !net_send_detail::ReplyMatches(*reply, job.ipAddress)) return Failed(ctx);
  ctx.Post(NetStatusText{net_send_detail::SendLabel(job) + "成功。"});

  if (packet[1] == kCmdSetNetAddress && packet.size() >= 10) {
    // The record takes what the frame carried: [N, 0xD6, 6, a, b, c, d,
    // port low, port high, 0xAA].
    const std::uint32_t address = (std::uint32_t{packet[3]} << 24) | (std::uint32_t{packet[4]} << 16) |
                                  (std::uint32_t{packet[5]} << 8) | packet[6];
    ctx.Post(NetReAddressed{job.screenIndex, DottedQuadText(address), packet[7] | (packet[8] << 8)});
  } else if (packet[1] == kCmdLock) {
    // [N, 0xC5, 2, 0xFF, page, 0xAA] locks, [N, 0xC5, 2, 0, 0, 0xAA] unlocks.
    const bool locked = packet[3] == 0xFF && packet.size() >= 5;
    ctx.Post(NetLockChanged{job.screenIndex, locked, locked ? packet[4] : 0});
  }
  return Outcome::Succeeded;
}

}  // namespace

namespace net_send_detail {

std::string SendLabel(const NetSendJob& job) {
  return "向" + std::to_string(ScreenNumber(job.screenIndex)) + "-" + GbkToUtf8(job.screenName) + "发送" +
         job.caption;
}

bool ReplyMatches(const std::array<std::uint8_t, 4>& reply, std::string_view ipAddress) {
  // reply[0] becomes the first octet of the dotted text.
  const std::uint32_t address = (std::uint32_t{reply[0]} << 24) | (std::uint32_t{reply[1]} << 16) |
                                (std::uint32_t{reply[2]} << 8) | reply[3];
  return DottedQuadText(address) == TrimBlanks(ipAddress);
}

Outcome Failed(NetThreadContext& ctx, SocketErrorKind error) {
  // A stop wins over any error, and no failure text is posted for it.
  if (error == SocketErrorKind::Stopped || ctx.stop.stop_requested()) return Outcome::Stopped;
  ctx.Post(NetStatusText{SendLabel(ctx.job) + "失败。"});
  return Outcome::Failed;
}

bool Pause(NetThreadContext& ctx, Clock::Duration d) {
  // A zero or negative pause never sleeps; it only reports whether a stop was requested.
  if (d.count() <= 0) return !ctx.stop.stop_requested();
  return ctx.clock->SleepFor(d, ctx.stop);
}

void EndStep(NetThreadContext& ctx, Outcome outcome) {
  // The stream is closed first, so the card sees the close before the end pause. A stopped
  // transfer then posts nothing.
  if (ctx.stream) ctx.stream->Close();
  if (outcome == Outcome::Stopped) return;
  ctx.Post(NetProgress{false, 0, 0});
  // A stop during the end pause suppresses NetTransferEnded.
  if (!Pause(ctx, ctx.timing.endPause)) return;
  ctx.Post(NetTransferEnded{outcome == Outcome::Succeeded});
}

}  // namespace net_send_detail

int GlyphDelayFromText(std::string_view text, int previous) {
  // At most nine digits keeps the value within int range. For example, "007" gives 7, while "",
  // "-5" and "12a" keep `previous`.
  if (text.empty() || text.size() > 9) return previous;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return previous;
    value = value * 10 + (c - '0');
  }
  return value;
}

NetSendJob NetSendJobFor(std::int32_t index, const TScreenRecord& record, Bytes packet, std::string caption,
                         int delayMs, std::uint8_t introByte, int timeoutMs) {
  NetSendJob job;
  job.screenIndex = index;
  job.screenName = record.Name();
  job.ipAddress = record.IPAddress();
  // Re-addressing goes to the card while it still listens on its old port.
  const bool readdress = packet.size() > 1 && packet[1] == kCmdSetNetAddress;
  job.port = readdress ? record.OldPort() : record.Port();
  job.packet = std::move(packet);
  job.caption = std::move(caption);
  job.timeoutMs = timeoutMs;
  job.delayMs = delayMs;
  job.introByte = introByte;
  return job;
}

// Events for an index that is not a stored screen are dropped. Alternatives other than these two
// are ignored.
void ApplyNetRecordEvent(const WorkFolder& folder, ScreenDocument& doc, const NetEventBody& body) {
  if (const auto* moved = std::get_if<NetReAddressed>(&body)) {
    if (!doc.IsStoredScreen(moved->screenIndex)) return;
    TScreenRecord& record = doc.Screen(moved->screenIndex);
    record.SetIPAddress(moved->ipAddress);
    record.SetPort(moved->port);
    RewriteScreenRecord(folder, doc.ScreenTable, moved->screenIndex);
  } else if (const auto* lock = std::get_if<NetLockChanged>(&body)) {
    if (!doc.IsStoredScreen(lock->screenIndex)) return;
    doc.Screen(lock->screenIndex).SetLockedPage(lock->lockedPage);
    RewriteScreenRecord(folder, doc.ScreenTable, lock->screenIndex);
  }
}

NetStreamFactory TcpNetStreams(std::chrono::milliseconds sendStall) {
  // Each call of the factory makes a new, unconnected stream.
  return [sendStall] { return std::make_unique<TcpNetStream>(sendStall); };
}

bool OpenNetSocket(NetThreadContext& ctx) {
  // ctx.stream is kept even when a later step fails, so EndStep can close it.
  ctx.stream = ctx.streams();
  if (!ctx.stream || ctx.stream->Create()) {
    ctx.Post(NetStatusText{"创建Socket套接字失败."});
    return false;
  }
  ctx.Post(NetStatusText{"创建Socket套接字成功."});
  const NetSendJob& job = ctx.job;
  const std::string failed = "连接主机 " + job.ipAddress + " 失败.";
  // Only a strict dotted-decimal address is dialled: "010" is ten, never the
  // octal eight, and anything else fails here rather than reaching some
  // other host.
  const auto address = ParseDottedQuad(TrimBlanks(job.ipAddress));
  if (!address || job.port < 1 || job.port > 65535) {
    ctx.Post(NetStatusText{failed});
    return false;
  }
  const SocketError e = ctx.stream->Connect(*address, static_cast<std::uint16_t>(job.port),
                                            ctx.timing.connectTimeout, ctx.stop);
  if (e) {
    // A connect ended by a stop posts no failure text.
    if (e.kind != SocketErrorKind::Stopped) ctx.Post(NetStatusText{failed});
    return false;
  }
  ctx.Post(NetStatusText{"连接主机 " + job.ipAddress + " 成功."});
  return true;
}

std::optional<std::array<std::uint8_t, 4>> ReceiveReply(NetThreadContext& ctx, int timeoutMs) {
  using namespace std::chrono;
  // The card's answer may come in pieces; only four bytes of it make a reply.
  // An empty or short answer is no reply, whatever the screen's address is.
  std::array<std::uint8_t, 4> reply{};
  std::size_t have = 0;
  // A time-out of 0 or less waits with no limit; the deadline is then never checked.
  const bool bounded = timeoutMs > 0;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  std::uint8_t buffer[kNetChunkSize];
  while (have < reply.size()) {
    milliseconds left = TcpSocket::kNoLimit;
    if (bounded) {
      left = duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
    }
    const auto r = ctx.stream->Receive(buffer, left, ctx.stop);
    // Bytes past the fourth are dropped. For example, reads of 2 and then 3 bytes fill the reply
    // with the first two bytes of the second read.
    const std::size_t take = std::min(r.count, reply.size() - have);
    std::copy_n(buffer, take, reply.begin() + static_cast<std::ptrdiff_t>(have));
    have += take;
    // End of stream or an error before four bytes arrive means no reply. A read that returns no
    // data loops back to the deadline check.
    if (have < reply.size() && (r.eof || r.error)) return std::nullopt;
  }
  return reply;
}

void NetSendThread(NetThreadContext& ctx) {
  // EndStep runs for every outcome, including Stopped.
  net_send_detail::EndStep(ctx, RunTransfer(ctx));
}

NetSender::NetSender(Clock& clock, NetSendSink sink, NetStreamFactory streams, NetSendTiming timing)
    : clock_(clock), sink_(std::move(sink)), streams_(std::move(streams)), timing_(timing) {}

NetSender::~NetSender() {
  // The list is swapped out under the lock. The jthreads then stop and join outside it as the
  // local list is destroyed.
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.request_stop();
  // jthread joins on destruction; every wait of the threads wakes on the stop.
}

std::uint64_t NetSender::StartNetSend(NetSendJob job) {
  // Finished workers are removed first, so the list holds only running or recently ended threads.
  Reap();
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextId_++;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The size check guards packet[1] before the thread is chosen.
  const bool glyph = job.packet.size() > 1 && job.packet[1] == kCmdGlyphData;
  workers_.push_back(Worker{
      id, done, std::jthread([this, id, done, glyph, job = std::move(job)](std::stop_token stop) mutable {
        NetThreadContext ctx;
        ctx.transferId = id;
        ctx.job = std::move(job);
        ctx.clock = &clock_;
        ctx.sink = sink_;
        ctx.streams = streams_;
        ctx.timing = timing_;
        ctx.stop = stop;
        if (glyph)
          GlyphSendThread(ctx);
        else
          NetSendThread(ctx);
        // `done` is set only after the thread procedure returns, so Running counts the transfer
        // until its end step is over.
        done->store(true);
      })});
  return id;
}

std::size_t NetSender::Running() const {
  std::lock_guard lock(mutex_);
  // Workers that are done but not yet reaped are not counted.
  return static_cast<std::size_t>(
      std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

void NetSender::WaitAll() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    // Joining happens outside the lock. A transfer started meanwhile goes into the emptied list
    // and is not waited for.
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
}

void NetSender::Reap() {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        auto next = std::next(it);
        // Finished workers are moved out and joined when `finished` goes out of scope, after the
        // lock is released.
        finished.splice(finished.end(), workers_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  // Joining a thread that has set `done` returns at once.
}
