#pragma once
// The screen-parameter dialog's own send of SetPIng<N> ("加载"), and its
// re-addressing of a model-4 card. Both go through the main window's link
// coordinator like the main window's senders (link/control_senders.h).
#include <cstdint>
#include <optional>
#include <string>

#include "link/area_senders.h"
#include "link/control_senders.h"

// The request for SetPIng<N> from the dialog: the transport of the screen
// parameters, except that the dialog's serial header of models 2 to 4
// carries 0 where the main window's carries 8. Nullopt for a model without
// a path.
std::optional<TransferRequest> ParamFileRequest(int screenIndex, const TScreenRecord& rec, Bytes file,
                                                int ipDelay);

// SendParamFile: sends the file to screen index + 1 and, once the transfer
// has started, writes the record copy with LockedPage 0 over its record in
// SysSetup (the table keeps its own LockedPage). A missing file is told
// ("找不到文件" + name) and nothing is sent; a refusal (port that does not
// open, connection to another screen) is told by StartTransfer. True when a
// transfer started.
bool SendParamFile(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);

// Lbl_State after the serial transfer's end: "<N>-<name>加载参数成功！" or
// "...失败！" (name UTF-8).
std::string ParamLoadResultText(int n, const std::string& nameUtf8, bool succeeded);

// The re-addressing command for the card of screen index + 1: the new
// address and port, checked first. Nullopt for a port outside 1..65535 or
// an address that is not four octets.
std::optional<Bytes> ReAddressFrame(int screenIndex, std::string_view newAddress, int newPort);

enum class ReAddressRefusal { None, BadNewAddress, BadOldAddress };
// RzButton1Click: the record takes the old address and port (where the card
// still listens) as its address and old address, and the command goes to it
// as a model-4 transfer. The record is changed only when the command is
// sent; a bad new or old address or port is refused and changes nothing.
ReAddressRefusal SendReAddress(SendContext& ctx, TScreenRecord& record, int screenIndex,
                               std::string_view oldAddress, int oldPort, std::string_view newAddress,
                               int newPort, int ipDelay);
inline constexpr char kReAddressCaption[] = "重新IP配置请求命令";
inline constexpr char kBadNewAddress[] = "新IP地址或新端口无效，未发送！";
inline constexpr char kBadOldAddress[] = "原IP地址或原端口无效，未发送！";
