#pragma once
// The main window's senders of display areas: main area, clock, subtitle,
// temperature, and clock with temperature. Each one checks what it must,
// reads or builds the frame, chooses the transport, and hands the request to
// the link coordinator; it returns as soon as the transfer has started (or
// was refused). Record changes and cleared change flags follow a started
// transfer only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "link/command_frame.h"
#include "link/transfer.h"
#include "link/transport_table.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

// The main window's four change flags (1 = changed since the last send).
struct AreaChangeFlags {
  std::int32_t MainAreaChanged = 0;
  std::int32_t ClockChanged = 0;
  std::int32_t TemperatureChanged = 0;
  std::int32_t SubtitleChanged = 0;
};

// What a sender needs of the main window. Every callback may be empty.
struct SendContext {
  // Required: the screens sent, the records a start changes and IPDelay,
  // the model-4 pause before each network chunk.
  ScreenDocument* doc = nullptr;
  const WorkFolder* folder = nullptr;  // required: the program folder the frames are read from
  Prompter* prompter = nullptr;        // required: the senders' questions and refusals
  TransferCoordinator* link = nullptr;
  bool broadcast = false;  // the menu item "广播模式" is checked
  AreaChangeFlags* flags = nullptr;
  std::function<void(const std::string&)> showStatus;  // status panel 2 (UTF-8)
  std::function<void()> confirmSaveImageEdits;         // resolve pending page-image edits first
  std::function<void()> updateTimeTemperaturePreview;  // rewrites SetTime<N> and Temperature<N>
  std::function<FrameDateTime()> now;                  // the time frames carry; local time when empty
  std::function<void(const TransferResult&)> notify;   // the end of every transfer started here
};

// Texts of the senders (UTF-8).
namespace SenderText {
inline constexpr char kTitle[] = "提示";
inline constexpr char kLoadMainAreaFirst[] = "请先加载主区域数据文件 ";
inline constexpr char kNeedsSensor[] = "使用温度显示控制卡需要外接温度传感器！";
inline constexpr char kNoTemperatureFile[] = "没有找到温度设置文件";
inline constexpr char kPortNotOpened[] = "无法打开串口 ";
inline constexpr char kLinkBusy[] = "正在发送数据，请稍后再试！";
inline constexpr char kNoGlyphCells[] = "没有完整的字模数据，未发送！";
}  // namespace SenderText

// Shared steps of every sender.
namespace SendSteps {
void ConfirmImageEdits(SendContext& ctx);
void Status(SendContext& ctx, const std::string& text);
FrameDateTime Now(SendContext& ctx);
// The check before clock, subtitle, temperature and lock sends: a screen
// with a main area must have sent it first. Shows the message when not.
bool MainAreaSentOrTell(SendContext& ctx, const TScreenRecord& rec);
// The whole work file, or nullopt when it is missing or unreadable.
std::optional<Bytes> ReadWorkFile(SendContext& ctx, const std::string& name);
// A page-data file whose header, page count and entries are all there.
bool PageFileHeaderComplete(const Bytes& file);
// BeginTransfer where the transport needs it (serial and model 4), then
// Start; a refusal is told to the user. True when the transfer started.
bool StartTransfer(SendContext& ctx, TransferRequest request, bool beginTransferAlready = false);
}  // namespace SendSteps

// TFrm_Main.SendMainArea: the record in the document is marked sent.
void SendMainArea(SendContext& ctx, const std::string& fileName, int screenIndex);
// TFrm_Main.SendClock.
void SendClock(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);
// TFrm_Main.SendSubtitle.
void SendSubtitle(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);
// TFrm_Main.SendTemperature (models 1-3).
void SendTemperature(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);
// TFrm_Main.SendTimeTemperature (models 1-3).
void SendTimeTemperature(SendContext& ctx, const std::string& clockFile, const std::string& temperatureFile,
                         int screenIndex, TScreenRecord rec);
// TFrm_Main.N_TemperatureClick: picks one of the three above for the screen
// (the current one).
void TemperatureClick(SendContext& ctx, int screenIndex);
// The clock send controls (TlBtn_TimeClick, N6Click): clock with temperature
// where the screen has both, else the clock area alone.
void SendClockAreaOf(SendContext& ctx, int screenIndex);
