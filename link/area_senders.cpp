/*
 * Sends one display area of a screen to its card. Every sender reads or builds a frame, gets a
 * transfer request from MakeTransferRequest and passes it to StartTransfer. Before that, most of
 * them settle pending image edits, check that the main area was sent first where the screen has
 * one, and turn down a work file that is missing or too short. SendSteps fills in the optional
 * SendContext callbacks, treats a read error as a missing file, and turns a refused start into a
 * warning. Change flags are cleared, and the main-area record is updated, only after a start that
 * succeeded. TemperatureClick and SendClockAreaOf pick a sender from the model and the screen's
 * clock and temperature fields.
 */
#include "link/area_senders.h"

#include <utility>

#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

namespace SendSteps {

void ConfirmImageEdits(SendContext& ctx) {
  if (ctx.confirmSaveImageEdits) ctx.confirmSaveImageEdits();
}

void Status(SendContext& ctx, const std::string& text) {
  if (ctx.showStatus) ctx.showStatus(text);
}

FrameDateTime Now(SendContext& ctx) {
  // An empty `now` callback falls back to the local time, so tests can pin the time a frame
  // carries.
  return ctx.now ? ctx.now() : FrameDateTime::Now();
}

bool MainAreaSentOrTell(SendContext& ctx, const TScreenRecord& rec) {
  // Only the exact values 1 and 0 count here; any other value of either field lets the send go on.
  if (rec.HasMainArea() == 1 && rec.MainAreaSent() == 0) {
    ctx.prompter->Warn(SenderText::kTitle, SenderText::kLoadMainAreaFirst);
    return false;
  }
  return true;
}

std::optional<Bytes> ReadWorkFile(SendContext& ctx, const std::string& name) {
  try {
    return ctx.folder->ReadIfExists(name);
  } catch (const IoError&) {
    // An unreadable file is reported like a missing one: the sender's text
    // says the file could not be had, and nothing is sent.
    return std::nullopt;
  }
}

bool PageFileHeaderComplete(const Bytes& file) {
  // Address, code, layout, kind, page count, one 4-byte entry per page and
  // the end byte at least: the model-4 transfer sends that head on its own,
  // and the serial header takes the page count from byte 4.
  if (file.size() < 6) return false;
  // Example: with a page count of 3 in byte 4, the file needs at least 6 + 4 * 3 = 18 bytes. A
  // 17-byte file is refused.
  return file.size() >= 6 + 4 * static_cast<std::size_t>(file[4]);
}

bool StartTransfer(SendContext& ctx, TransferRequest request, bool beginTransferAlready) {
  // The net handshake transport never gets BeginTransfer from here. A caller that has already
  // called it passes true so it is not called twice.
  if (!beginTransferAlready && request.Via() != Transport::NetHandshake) ctx.link->BeginTransfer();
  // The callback is copied into the request before the request is moved into Start.
  request.notify = ctx.notify;
  // The number, name and port are read now because `request` is moved into Start below and cannot
  // be read once the start is refused.
  const int n = ScreenNumber(request.screenIndex);
  const std::string name = GbkToUtf8(request.screen.Name());
  // A serial request reports the port from its own serial settings; other transports report the
  // port stored in the screen record.
  const int comPort =
      request.Via() == Transport::Serial ? request.Serial().comPort : request.screen.ComPort();
  const StartOutcome out = ctx.link->Start(std::move(request));
  if (out.Started()) return true;
  std::string text;
  // The refusal text: PortNotOpened appends the coordinator's detail, or "COM" plus the port
  // number (port 3 gives "COM3"). NotConnected names the screen as "N-Name". Every other refusal
  // is reported as a busy link.
  switch (out.refusal) {
    case StartRefusal::PortNotOpened:
      text = std::string(SenderText::kPortNotOpened) +
             (out.detail.empty() ? "COM" + std::to_string(comPort) : out.detail);
      break;
    case StartRefusal::NotConnected: text = "请与" + std::to_string(n) + "-" + name + "建立连接！"; break;
    case StartRefusal::NoGlyphCells: text = SenderText::kNoGlyphCells; break;
    default: text = SenderText::kLinkBusy; break;
  }
  ctx.prompter->Warn(SenderText::kTitle, text);
  return false;
}

}  // namespace SendSteps

using namespace SendSteps;

namespace {
bool Serial(const TScreenRecord& rec) {
  // Every comm type other than the network one is treated as serial.
  return rec.CommType() != kCommNetwork;
}

// The length of SetTime<N> as the clock area writes it for each model.
std::size_t ClockFileSize(int model) {
  // Model 0 or 1 needs 14 bytes and model 4 needs 20. Models 2 and 3, and any other value, need
  // 15.
  return model <= 1 ? 14 : model == 4 ? 20 : 15;
}

void ClearFlag(SendContext& ctx, std::int32_t AreaChangeFlags::*flag) {
  // Change flags are optional; with no flags block this does nothing.
  if (ctx.flags) ctx.flags->*flag = 0;
}
}  // namespace

void SendMainArea(SendContext& ctx, const std::string& fileName, int screenIndex) {
  // A reference into the document, unlike the copies the other senders take, so that marking the
  // record sent below changes the stored screen.
  TScreenRecord& rec = ctx.doc->Screen(screenIndex);
  const int n = ScreenNumber(screenIndex);
  ConfirmImageEdits(ctx);

  Bytes frame;
  if (rec.HasMainArea() == 1) {
    const auto file = ReadWorkFile(ctx, fileName);
    if (file && !PageFileHeaderComplete(*file)) {
      // A file cut short cannot be sent as pages; the empty frame would wipe
      // the card's pages instead, so nothing goes out.
      Status(ctx, "没有找到Ping" + std::to_string(n) + ".imf文件！");
      return;
    }
    if (file) {
      frame = *file;
    } else {
      Status(ctx, "没有找到Ping" + std::to_string(n) + ".imf文件！");
      // A missing file stops the send for screens at least 16 rows high. Lower screens get the
      // empty frame instead.
      if (rec.MainHeight() >= 16) return;
      frame = EmptyMainAreaFrame(rec, n);
    }
  } else {
    // A screen without a main area always gets the empty frame built from its layout code.
    frame = EmptyMainAreaFrame(rec, n);
  }

  auto request = MakeTransferRequest(SendOperation::MainArea, screenIndex, rec, ctx.broadcast,
                                     std::move(frame), ctx.doc->IPDelay);
  // When no request can be made, the send ends without any message.
  if (!request) return;
  if (request->Via() == Transport::Serial) request->Serial().showProgress = true;
  if (!StartTransfer(ctx, std::move(*request))) return;

  // The card forgets its lock when its pages are reloaded; marked at the
  // start of the transfer, whatever its outcome.
  rec.SetMainAreaSent(1);
  rec.SetLockedPage(0);
  // The changed record is written back to the screen table in the program folder.
  RewriteScreenRecord(*ctx.folder, ctx.doc->ScreenTable, screenIndex);
  ClearFlag(ctx, &AreaChangeFlags::MainAreaChanged);
}

void SendClock(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  ConfirmImageEdits(ctx);
  if (!MainAreaSentOrTell(ctx, rec)) return;
  // The preview rewrites the clock file before it is read below; reading first would send the
  // previous contents.
  if (ctx.updateTimeTemperaturePreview) ctx.updateTimeTemperaturePreview();
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file || file->size() < ClockFileSize(rec.Model())) {
    Status(ctx, "没有找到SetTime" + std::to_string(n) + "文件！");
    return;
  }
  auto request =
      MakeTransferRequest(SendOperation::ClockArea, screenIndex, rec, ctx.broadcast, *file, ctx.doc->IPDelay);
  if (!request) return;
  if (request->Via() == Transport::Serial) request->Serial().showProgress = true;
  if (StartTransfer(ctx, std::move(*request))) ClearFlag(ctx, &AreaChangeFlags::ClockChanged);
}

void SendSubtitle(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  ConfirmImageEdits(ctx);
  if (!MainAreaSentOrTell(ctx, rec)) return;
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file || !PageFileHeaderComplete(*file)) {
    Status(ctx, "没有找到Title" + std::to_string(n) + ".imf文件！");
    return;
  }
  auto request =
      MakeTransferRequest(SendOperation::Subtitle, screenIndex, rec, ctx.broadcast, *file, ctx.doc->IPDelay);
  if (!request) return;
  if (request->Via() == Transport::Serial) request->Serial().showProgress = true;
  if (StartTransfer(ctx, std::move(*request))) ClearFlag(ctx, &AreaChangeFlags::SubtitleChanged);
}

void SendTemperature(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  // A screen without a temperature area, or a user who cancels the sensor notice, only clears the
  // flag; nothing is sent.
  if (rec.HasTemperature() != 1) {
    ClearFlag(ctx, &AreaChangeFlags::TemperatureChanged);
    return;
  }
  if (ctx.prompter->Message(SenderText::kTitle, SenderText::kNeedsSensor, MsgIcon::Warning,
                            MsgButtons::OkCancel) != MsgAnswer::Ok) {
    ClearFlag(ctx, &AreaChangeFlags::TemperatureChanged);
    return;
  }
  ConfirmImageEdits(ctx);
  if (!MainAreaSentOrTell(ctx, rec)) return;
  const int model = rec.Model();
  if (model < 1 || model > 3) return;  // model 0 has no temperature area; model 4 sends its clock frame
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file || file->size() < kTemperatureFileSize) {
    ctx.prompter->Warn(SenderText::kTitle, SenderText::kNoTemperatureFile);
    return;
  }
  Bytes frame;
  if (model == 1) {
    frame = *file;
    // Only model 1 on the network path reads the file a second time. The serial path sends the
    // first read as it is.
    if (!Serial(rec)) {
      // The network path reads the file once more for its packet.
      const auto again = ReadWorkFile(ctx, fileName);
      if (!again || again->size() < kTemperatureFileSize) {
        Status(ctx, "没有找到Temperature" + std::to_string(n) + "文件！");
        return;
      }
      frame = *again;
    }
  } else {
    // Only serial screens can use a broadcast window; on the network this stays false.
    const bool broadcastWindow =
        Serial(rec) &&
        IsBroadcastWindow(SerialWindowFor(model, ctx.broadcast, TransportRowOf(SendOperation::Temperature)));
    // The size check above guarantees the builder returns a frame, so dereferencing it is sound.
    frame = *TemperatureOnlyFrame23(n, *file, Now(ctx), broadcastWindow);
  }
  auto request = MakeTransferRequest(SendOperation::Temperature, screenIndex, rec, ctx.broadcast,
                                     std::move(frame), ctx.doc->IPDelay);
  if (!request) return;
  // Taken on both paths, and only here: a sender that stopped between this
  // and the start would leave the tool bar off with nothing to end.
  ctx.link->BeginTransfer();
  // True keeps StartTransfer from calling BeginTransfer a second time.
  if (StartTransfer(ctx, std::move(*request), /*beginTransferAlready=*/true))
    ClearFlag(ctx, &AreaChangeFlags::TemperatureChanged);
}

void SendTimeTemperature(SendContext& ctx, const std::string& clockFile, const std::string& temperatureFile,
                         int screenIndex, TScreenRecord rec) {
  const int n = ScreenNumber(screenIndex);
  ConfirmImageEdits(ctx);
  if (!MainAreaSentOrTell(ctx, rec)) return;
  const int model = rec.Model();
  if (model < 1 || model > 3) return;
  if (ctx.updateTimeTemperaturePreview) ctx.updateTimeTemperaturePreview();
  const auto c = ReadWorkFile(ctx, clockFile);
  if (!c || c->size() < ClockFileSize(model)) {
    Status(ctx, "没有找到SetTime" + std::to_string(n) + "文件！");
    return;
  }
  const auto t = ReadWorkFile(ctx, temperatureFile);
  if (!t || t->size() < kTemperatureFileSize) {
    Status(ctx, "没有找到Temperature" + std::to_string(n) + "文件！");
    return;
  }
  auto frame = ClockTemperatureFrame(model, *c, *t);
  // A model the combined frame builder cannot serve, or a short clock file, ends the send without
  // a message.
  if (!frame) return;
  auto request = MakeTransferRequest(SendOperation::ClockTemperature, screenIndex, rec, ctx.broadcast,
                                     std::move(*frame), ctx.doc->IPDelay);
  if (!request) return;
  if (!StartTransfer(ctx, std::move(*request))) return;
  // One combined frame stands for the subtitle, clock and temperature, so all three flags are
  // cleared.
  ClearFlag(ctx, &AreaChangeFlags::SubtitleChanged);
  ClearFlag(ctx, &AreaChangeFlags::ClockChanged);
  ClearFlag(ctx, &AreaChangeFlags::TemperatureChanged);
}

void TemperatureClick(SendContext& ctx, int index) {
  // A copy: none of the senders it calls changes the stored record.
  const TScreenRecord rec = ctx.doc->Screen(index);
  const int n = ScreenNumber(index);
  const int model = rec.Model();
  // Models 1 to 3 with both a clock and a temperature area send the combined frame. Model 4 sends
  // its clock frame. Everything else, including model 0, goes to SendTemperature, which clears the
  // flag for a screen without a temperature area.
  if (model >= 1 && model <= 3 && rec.HasClock() == 1 && rec.HasTemperature() == 1)
    SendTimeTemperature(ctx, WorkFiles::SetTime(n), WorkFiles::Temperature(n), index, rec);
  else if (model == 4)
    SendClock(ctx, WorkFiles::SetTime(n), rec, index);  // the model-4 clock frame carries the temperature
  else
    SendTemperature(ctx, WorkFiles::Temperature(n), rec, index);
}

void SendClockAreaOf(SendContext& ctx, int screenIndex) {
  const TScreenRecord rec = ctx.doc->Screen(screenIndex);
  const int n = ScreenNumber(screenIndex);
  const int model = rec.Model();
  if (model >= 1 && model <= 3 && rec.HasClock() == 1 && rec.HasTemperature() == 1)
    SendTimeTemperature(ctx, WorkFiles::SetTime(n), WorkFiles::Temperature(n), screenIndex, rec);
  else
    SendClock(ctx, WorkFiles::SetTime(n), rec, screenIndex);
}
