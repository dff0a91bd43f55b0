#include "link/glyph_send_thread.h"

#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

// The glyph file of a size: "Code-12", "Code-18", "Code-24" or "Code-48".
std::string GlyphSendFileName(int size) {
  return "Code-" + std::to_string(size);
}

bool IsGlyphSendSize(int size) {
  return size == 12 || size == 18 || size == 24 || size == 48;
}

using net_send_detail::Failed;
using net_send_detail::Outcome;

// The pause before the header and each cell, as the delay box holds it now.
Clock::Duration GlyphPause(const NetSendJob& job) {
  const int ms = job.glyph.delayMs ? job.glyph.delayMs->load() : kDefaultGlyphDelay;
  return Clock::Duration(ms < 0 ? kDefaultGlyphDelay : ms);
}

Outcome RunGlyphDownload(NetThreadContext& ctx) {
  const NetSendJob& job = ctx.job;
  if (!OpenNetSocket(ctx)) return ctx.stop.stop_requested() ? Outcome::Stopped : Outcome::Failed;
  const auto n = static_cast<std::uint8_t>(ScreenNumber(job.screenIndex));
  // The same intro for every size.
  const std::uint8_t intro[6] = {n, n, kCmdGlyphData, kGlyphCellCount, 0x08, 0x10};
  const std::uint8_t header[3] = {n, kCmdGlyphData, kGlyphCellCount};
  if (const SocketError e = ctx.stream->Send(intro, ctx.stop)) return Failed(ctx, e.kind);
  if (!net_send_detail::Pause(ctx, GlyphPause(job))) return Outcome::Stopped;
  if (const SocketError e = ctx.stream->Send(header, ctx.stop)) return Failed(ctx, e.kind);
  ctx.Post(NetStatusText{"正在" + net_send_detail::SendLabel(job) + "......"});

  if (IsGlyphSendSize(job.glyph.size)) {
    // A set that is not whole would leave the card with a broken font, and
    // one that cannot be stored would leave the glyph file unlike the card:
    // no cell of either is sent.
    if (job.glyph.cells.size() != kGlyphCellCount || !job.glyph.folder) return Failed(ctx);
    Bytes file;
    for (const Bytes& cell : job.glyph.cells) {
      if (!net_send_detail::Pause(ctx, GlyphPause(job))) return Outcome::Stopped;
      if (const SocketError e = ctx.stream->Send(cell, ctx.stop)) return Failed(ctx, e.kind);
      file.insert(file.end(), cell.begin(), cell.end());
    }
    // The file holds exactly what the card got. Its write failing is shown,
    // and the card's answer is still awaited: the card has the cells.
    try {
      job.glyph.folder->WriteWhole(GlyphSendFileName(job.glyph.size), file);
    } catch (const IoError& e) {
      ctx.Post(NetIoFailure{e.what(), e.Path()});
    }
  }

  const auto reply = ReceiveReply(ctx, job.timeoutMs);
  if (!reply || !net_send_detail::ReplyMatches(*reply, job.ipAddress)) return Failed(ctx);
  ctx.Post(NetStatusText{net_send_detail::SendLabel(job) + "成功。"});
  return Outcome::Succeeded;
}

}  // namespace

void GlyphSendThread(NetThreadContext& ctx) {
  net_send_detail::EndStep(ctx, RunGlyphDownload(ctx));
}
