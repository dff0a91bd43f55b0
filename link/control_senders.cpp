#include "link/control_senders.h"

#include <array>
#include <vector>

#include "editor/text_helpers.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

using namespace SendSteps;

namespace {
bool AskOkCancel(SendContext& ctx, const char* text) {
  return ctx.prompter->Message(SenderText::kTitle, text, MsgIcon::Warning, MsgButtons::OkCancel) ==
         MsgAnswer::Ok;
}

// Minimum SetPIng<N>: the 12-byte form every model starts with.
constexpr std::size_t kScreenParamsMinSize = 12;
// SignTime<N>: address, code, count, the 28-byte font block, then the areas.
constexpr std::size_t kSignTimeAreasAt = 31;
constexpr int kTimeAreaSlots = 8;
}  // namespace

void SendPowerCommand(SendContext& ctx, int value, int screenIndex, TScreenRecord rec) {
  const bool warned = rec.TimedPowerEnabled() == 1;
  if (warned && !AskOkCancel(ctx, SenderText::kPowerWarning)) return;
  ConfirmImageEdits(ctx);
  const int n = ScreenNumber(screenIndex);
  auto request = MakeTransferRequest(SendOperation::ForcePower, screenIndex, rec, ctx.broadcast,
                                     ForcePowerFrame(n, value), ctx.doc->IPDelay);
  if (!request) return;
  if (request->Via() == Transport::NetHandshake && !warned) {
    // Without timed power the card takes the short intro and answers with
    // its address on every model.
    request->Handshake().netHeader = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n)};
    request->Handshake().expectedReply = static_cast<std::uint8_t>(n);
  }
  StartTransfer(ctx, std::move(*request));
}

bool SendClockSet(SendContext& ctx, TScreenRecord rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  auto request = MakeTransferRequest(SendOperation::ClockSet, screenIndex, rec, ctx.broadcast,
                                     ClockSetFrame(rec, n, Now(ctx)), ctx.doc->IPDelay);
  if (!request) return false;
  return StartTransfer(ctx, std::move(*request));
}

void ClockSetClick(SendContext& ctx, int index) {
  ConfirmImageEdits(ctx);
  const TScreenRecord rec = ctx.doc->Screen(index);
  if (rec.Model() <= 1 && ctx.folder->Exists(WorkFiles::SetTime(ScreenNumber(index)))) {
    SendClockAreaOf(ctx, index);
    return;
  }
  SendClockSet(ctx, rec, index);
}

void ScreenParamsClick(SendContext& ctx, int index) {
  if (!AskOkCancel(ctx, SenderText::kScreenParamsWarning)) return;
  SendScreenParams(ctx, WorkFiles::SetPIng(ScreenNumber(index)), ctx.doc->Screen(index), index);
}

void SendScreenParams(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file || file->size() < kScreenParamsMinSize) {
    ctx.prompter->Warn(SenderText::kTitle, SenderText::kFileNotFound + fileName);
    return;
  }
  // Never broadcast: every card has its own geometry.
  auto request = MakeTransferRequest(SendOperation::ScreenParams, screenIndex, rec, ctx.broadcast, *file,
                                     ctx.doc->IPDelay);
  if (!request) return;
  if (!StartTransfer(ctx, std::move(*request))) return;
  // The card forgets its lock with new parameters. Only SysSetup learns it
  // now; the table in memory keeps its value until it is saved again.
  rec.SetLockedPage(0);
  ctx.folder->PatchAt(kSysSetupName,
                      kSysSetupHeaderSize + static_cast<std::uint64_t>(screenIndex) * kScreenRecordSize,
                      rec.bytes);
}

int PageOfNodeText(const std::string& text) {
  int page = 0;
  for (char c : DigitsOnly(text)) {
    if (c < '0' || c > '9') continue;
    page = page * 10 + (c - '0');
    if (page > 255) return 255;
  }
  return page;
}

void SendLockCommand(SendContext& ctx, int screenIndex, int page, std::string& lockCaption) {
  TScreenRecord& rec = ctx.doc->Screen(screenIndex);
  const int n = ScreenNumber(screenIndex);
  ConfirmImageEdits(ctx);
  if (!MainAreaSentOrTell(ctx, rec)) return;
  if (rec.Model() == kModelM40) return;
  const bool lock = lockCaption == kLockButtonCaption;
  Bytes frame = lock ? LockFrame(rec.Model(), n, page) : UnlockFrame(rec.Model(), n);
  auto request = MakeTransferRequest(SendOperation::LockUnlock, screenIndex, rec, ctx.broadcast,
                                     std::move(frame), ctx.doc->IPDelay);
  if (!request) return;
  if (request->Via() == Transport::Serial) request->Serial().lockValue = std::to_string(page);
  request->effect = lock ? RecordEffect::LockPage : RecordEffect::UnlockPage;
  request->lockPage = lock ? page : 0;
  const bool broadcastWindow =
      request->Via() == Transport::Serial && IsBroadcastWindow(request->Serial().window);
  // On both paths, right before the start (see SendTemperature).
  ctx.link->BeginTransfer();
  if (!StartTransfer(ctx, std::move(*request), /*beginTransferAlready=*/true)) return;
  if (!broadcastWindow) return;  // single cards switch the state when they answer
  // A broadcast awaits no answer: the state switches as the transfer starts.
  if (lock) {
    rec.SetLockedPage(page);
    lockCaption = kUnlockButtonCaption;
  } else {
    rec.SetLockedPage(0);
    lockCaption = kLockButtonCaption;
  }
  RewriteScreenRecord(*ctx.folder, ctx.doc->ScreenTable, screenIndex);
}

void SendResetCommand(SendContext& ctx, int value, TScreenRecord rec, int screenIndex) {
  if (rec.Model() == kModelM40) return;
  if (!AskOkCancel(ctx, SenderText::kResetWarning)) return;
  ConfirmImageEdits(ctx);
  auto request =
      MakeTransferRequest(SendOperation::SystemReset, screenIndex, rec, ctx.broadcast,
                          SystemResetFrame(rec.Model(), ScreenNumber(screenIndex)), ctx.doc->IPDelay);
  if (!request) return;
  StartTransfer(ctx, std::move(*request));
}

std::optional<int> SendSignTime(SendContext& ctx, TScreenRecord rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  if (rec.Model() < 2) return std::nullopt;
  const auto file = ReadWorkFile(ctx, WorkFiles::SignTime(n));
  if (!file || file->size() < kSignTimeAreasAt) return std::nullopt;
  const int count = (*file)[2];
  // The main window holds eight time-area slots; a larger count is not a
  // file this program wrote, and its areas would not fit the slots.
  if (count > kTimeAreaSlots) return std::nullopt;
  if (file->size() < kSignTimeAreasAt + kTimeAreaRecordSize * static_cast<std::size_t>(count))
    return std::nullopt;

  std::vector<std::array<std::uint8_t, kSignTimeItemSize>> items;
  for (int k = 0; k < count; ++k) {
    TTimeAreaRecord area;
    const auto at = file->begin() + static_cast<std::ptrdiff_t>(kSignTimeAreasAt + kTimeAreaRecordSize * k);
    std::copy(at, at + kTimeAreaRecordSize, area.bytes.begin());
    items.push_back(BuildSignTimeItem(area));
  }
  Bytes frame = SignTimeFrame(n, items);
  // A frame file that cannot be written is an error the command reports: the
  // card would otherwise keep its old areas with no word of it.
  ctx.folder->WriteWhole(WorkFiles::SendSignTime(n), frame);
  auto request = MakeTransferRequest(SendOperation::CountTime, screenIndex, rec, false, std::move(frame),
                                     ctx.doc->IPDelay);
  if (request) StartTransfer(ctx, std::move(*request));
  return count;
}

void SendGlyphData(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  ConfirmImageEdits(ctx);
  if (rec.Model() < 2) return;
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file) {
    Status(ctx, SenderText::kGlyphFileNotFound);
    return;
  }
  auto request = MakeTransferRequest(SendOperation::GlyphData, screenIndex, rec, false,
                                     GlyphDataFrame(ScreenNumber(screenIndex), *file), ctx.doc->IPDelay);
  if (!request) return;
  StartTransfer(ctx, std::move(*request));
}

void SendRawFrameFile(SendContext& ctx, RawFrameFile which, int index) {
  const bool countTime = which == RawFrameFile::SetCountTime;
  const std::string name = countTime ? "SetCountTime" : "SetWordMode";
  const auto file = ReadWorkFile(ctx, name);
  if (!file) {
    ctx.prompter->Warn(SenderText::kTitle, SenderText::kFileNotFound + name);
    return;
  }
  auto request = MakeTransferRequest(countTime ? SendOperation::SetCountTime : SendOperation::SetWordMode,
                                     index, ctx.doc->Screen(index), false, *file, ctx.doc->IPDelay);
  if (!request) return;  // models 0-1 have no such command
  StartTransfer(ctx, std::move(*request));
}
