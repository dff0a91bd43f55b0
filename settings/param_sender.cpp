/*
 * Builds and starts the parameter dialog's two transfers. SendParamFile reads the file, makes the
 * request with ParamFileRequest and, only after StartTransfer accepts it, patches the screen's
 * record in SysSetup. SendReAddress checks the new and then the old address before touching the
 * record, and hands a request it builds itself to StartTransfer.
 */
#include "settings/param_sender.h"

#include "editor/screen_table.h"
#include "link/command_frame.h"
#include "link/net_send_thread.h"
#include "link/transport_table.h"
#include "platform/prompter.h"
#include "platform/tcp_socket.h"
#include "platform/work_folder.h"

using namespace SendSteps;

namespace {
// A file shorter than this is told as not found, like a missing one.
constexpr std::size_t kParamFileMinSize = 12;
constexpr std::uint8_t kReAddressIntro = 6;

bool PortInRange(int port) {
  return port >= 1 && port <= 65535;
}
}  // namespace

std::optional<TransferRequest> ParamFileRequest(int screenIndex, const TScreenRecord& rec, Bytes file,
                                                int ipDelay) {
  // Every card has its own geometry: never broadcast.
  auto request =
      MakeTransferRequest(SendOperation::ScreenParams, screenIndex, rec, false, std::move(file), ipDelay);
  // Models 0 and 1 and network transports keep what MakeTransferRequest set.
  if (request && request->Via() == Transport::Serial && rec.Model() >= 2) request->Serial().extra = 0;
  return request;
}

bool SendParamFile(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex) {
  const auto file = ReadWorkFile(ctx, fileName);
  if (!file || file->size() < kParamFileMinSize) {
    ctx.prompter->Warn(SenderText::kTitle, SenderText::kFileNotFound + fileName);
    return false;
  }
  // rec is the caller's copy, so the lock change below reaches SysSetup only.
  auto request = ParamFileRequest(screenIndex, rec, *file, ctx.doc->IPDelay);
  if (!request) return false;
  if (!StartTransfer(ctx, std::move(*request))) return false;
  // A card forgets its page lock with new parameters. Only SysSetup learns
  // it now; the table keeps its value, which the dialog's next whole
  // rewrite stores again.
  rec.SetLockedPage(0);
  // SysSetup is a header followed by one fixed-size record per screen: index 3 starts at header
  // plus three record sizes.
  ctx.folder->PatchAt(kSysSetupName,
                      kSysSetupHeaderSize + static_cast<std::uint64_t>(screenIndex) * kScreenRecordSize,
                      rec.bytes);
  return true;
}

std::string ParamLoadResultText(int n, const std::string& nameUtf8, bool succeeded) {
  return std::to_string(n) + "-" + nameUtf8 + (succeeded ? "加载参数成功！" : "加载参数失败！");
}

std::optional<Bytes> ReAddressFrame(int screenIndex, std::string_view newAddress, int newPort) {
  const auto address = ParseDottedQuad(newAddress);
  if (!address || !PortInRange(newPort)) return std::nullopt;
  // The parsed value's high byte becomes ip[0] and its low byte ip[3].
  const std::array<std::uint8_t, 4> ip{
      static_cast<std::uint8_t>(*address >> 24), static_cast<std::uint8_t>(*address >> 16),
      static_cast<std::uint8_t>(*address >> 8), static_cast<std::uint8_t>(*address)};
  return SetNetAddressFrame(ScreenNumber(screenIndex), ip, newPort);
}

ReAddressRefusal SendReAddress(SendContext& ctx, TScreenRecord& record, int screenIndex,
                               std::string_view oldAddress, int oldPort, std::string_view newAddress,
                               int newPort, int ipDelay) {
  auto frame = ReAddressFrame(screenIndex, newAddress, newPort);
  if (!frame) {
    ctx.prompter->Warn(SenderText::kTitle, kBadNewAddress);
    return ReAddressRefusal::BadNewAddress;
  }
  // The old address must also fit the record's address field, since it is written there next; both
  // checks come before any change, so a refusal leaves the record as it was.
  if (!ParseDottedQuad(oldAddress) || !PortInRange(oldPort) ||
      oldAddress.size() > ScreenField::IPAddressRoom) {
    ctx.prompter->Warn(SenderText::kTitle, kBadOldAddress);
    return ReAddressRefusal::BadOldAddress;
  }
  // The card still listens at its old address and port.
  record.SetOldIPAddress(oldAddress);
  record.SetOldPort(oldPort);
  record.SetIPAddress(oldAddress);
  record.SetPort(oldPort);

  // Built by hand rather than through MakeTransferRequest, so the record's model and transport are
  // not consulted: it always carries model-4 parameters with the network reply timeout and the
  // caller's delay.
  TransferRequest request;
  request.screenIndex = screenIndex;
  request.screen = record;
  request.frame = std::move(*frame);
  request.caption = kReAddressCaption;
  Model4Params m4;
  m4.introByte = kReAddressIntro;
  m4.timeoutMs = kNetReplyTimeoutMs;
  m4.delayMs = ipDelay;
  request.params = m4;
  StartTransfer(ctx, std::move(request));
  return ReAddressRefusal::None;
}
